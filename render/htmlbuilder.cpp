#include "render/htmlbuilder.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <algorithm>
#include <vector>

namespace {

// H1 to H4, the headings a page uses.
bool IsHeadingTag(QStringView name)
{
    return name.size() == 2 && (name[0] == u'H' || name[0] == u'h') && name[1] >= u'1' && name[1] <= u'4';
}

enum class TTag { Font, Bold, Italic, Heading, Anchor };

struct TOpen {
    TTag Tag;
    QString Name; // upper-case tag name, for matching the closing tag
    QTextCharFormat Change;
};

// The value of attribute Name in the tag text (between "<" and ">"); null when absent.
QString Attribute(QStringView tag, QStringView name)
{
    qsizetype i = 0;
    while (i < tag.size() && !tag[i].isSpace())
        ++i;
    while (i < tag.size()) {
        while (i < tag.size() && (tag[i].isSpace() || tag[i] == u'/'))
            ++i;
        const qsizetype start = i;
        while (i < tag.size() && tag[i] != u'=' && !tag[i].isSpace())
            ++i;
        const QStringView attr = tag.mid(start, i - start);
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        QString value;
        bool hasValue = false;
        if (i < tag.size() && tag[i] == u'=') {
            hasValue = true;
            ++i;
            while (i < tag.size() && tag[i].isSpace())
                ++i;
            if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) {
                const QChar quote = tag[i++];
                const qsizetype end = tag.indexOf(quote, i);
                const qsizetype stop = end < 0 ? tag.size() : end;
                value = tag.mid(i, stop - i).toString();
                i = stop + 1;
            } else {
                const qsizetype s = i;
                while (i < tag.size() && !tag[i].isSpace())
                    ++i;
                value = tag.mid(s, i - s).toString();
            }
        }
        if (!attr.isEmpty() && attr.compare(name, Qt::CaseInsensitive) == 0)
            return hasValue ? value : QStringLiteral("");
        if (attr.isEmpty() && !hasValue)
            ++i;
    }
    return QString();
}

// Decodes the entity starting at html[i] ("&"); sets length to the characters used. Null when unknown.
QString Entity(const QString& html, qsizetype i, qsizetype& length)
{
    const qsizetype end = html.indexOf(u';', i + 1);
    if (end < 0 || end - i > 10)
        return QString();
    const QStringView name(html.constData() + i + 1, end - i - 1);
    length = end - i + 1;
    if (name == u"nbsp")
        return QString(QChar(0xA0));
    if (name == u"lt")
        return QStringLiteral("<");
    if (name == u"gt")
        return QStringLiteral(">");
    if (name == u"amp")
        return QStringLiteral("&");
    if (name == u"quot")
        return QStringLiteral("\"");
    if (name == u"apos")
        return QStringLiteral("'");
    if (name == u"copy")
        return QString(QChar(0xA9));
    if (name.size() > 1 && name[0] == u'#') {
        bool ok = false;
        const uint code = (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
        if (ok && code > 0 && code <= 0x10FFFF && QChar::isPrint(char32_t(code)))
            return QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    }
    return QString();
}

// Every character takes one column of the display font, whatever its style, size or font, as on the Next's
// 80-column text screen: a wider font (a heading, the Spectrum font) is condensed to the column, a narrower one
// (the smaller Spectrum font) spaced out to it. So 80 characters of any kind fill the 80-column page exactly and
// the spaces that centre or right-align a line line up with the text of every other line.
class TColumnFitter {
public:
    explicit TColumnFitter(const QFont& Base)
        : FBase(Base), FColumn(QFontMetricsF(Base).horizontalAdvance(QLatin1Char(' ')))
    {
    }

    // Format with the stretch and letter spacing that put its characters on the column grid.
    void Fit(QTextCharFormat& Format)
    {
        // Only the family, size, weight and slant change the width of a character; a key made of them is far
        // cheaper than the font itself.
        const QString key = Format.fontFamilies().toStringList().join(QLatin1Char('|')) + QLatin1Char('/') +
                            QString::number(Format.fontPointSize()) + QLatin1Char('/') +
                            QString::number(Format.fontWeight()) + (Format.fontItalic() ? u'i' : u'n');
        auto it = FFormatFits.constFind(key);
        if (it == FFormatFits.constEnd())
            it = FFormatFits.insert(key, FitOf(Format.font().resolve(FBase)));
        const TFit& fit = *it;
        if (fit.Stretch != 100)
            Format.setFontStretch(fit.Stretch);
        if (fit.Spacing != 0) {
            Format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            Format.setFontLetterSpacing(fit.Spacing);
        }
    }

    // What decides, character by character, whether text of a format takes the Spectrum font: block graphics
    // and user-defined graphics outside code, which the format's own font cannot draw but the Spectrum font
    // can, take it (fitted to the column) instead of a fallback font of another width.
    class TGlyphTest {
    public:
        bool NeedsSpectrumFont(QChar C) const
        {
            return C.unicode() >= 0x80 && !(Own.isValid() && Own.supportsCharacter(C)) && Spectrum.isValid() &&
                   Spectrum.supportsCharacter(C);
        }
        QRawFont Own, Spectrum;
    };
    TGlyphTest GlyphTest(const QTextCharFormat& Format)
    {
        const QFont font = Format.font().resolve(FBase);
        const QString key = font.key();
        auto it = FRaw.find(key);
        if (it == FRaw.end())
            it = FRaw.insert(key, QRawFont::fromFont(font));
        if (!FSpectrumLooked) {
            FSpectrumLooked = true;
            const QRawFont raw = QRawFont::fromFont(QFont(SpectrumFont()));
            if (raw.isValid() && raw.familyName() == SpectrumFont())
                FSpectrum = raw;
        }
        return {*it, FSpectrum};
    }

    // Format with the Spectrum font in place of its own.
    QTextCharFormat SpectrumFormat(const QTextCharFormat& Format)
    {
        QTextCharFormat f = Format;
        f.setFontFamilies(QStringList{SpectrumFont()});
        f.clearProperty(QTextFormat::FontStretch);
        f.clearProperty(QTextFormat::FontLetterSpacing);
        f.clearProperty(QTextFormat::FontLetterSpacingType);
        Fit(f);
        return f;
    }

private:
    struct TFit {
        int Stretch = 100;
        qreal Spacing = 0;
    };

    static QString SpectrumFont() { return QStringLiteral("ZXSpectrumNext"); }

    const TFit& FitOf(const QFont& font)
    {
        const QString key = font.key();
        auto it = FFits.constFind(key);
        if (it != FFits.constEnd())
            return *it;
        TFit fit;
        QFont f = font;
        qreal advance = QFontMetricsF(f).horizontalAdvance(QLatin1Char('M'));
        if (advance > FColumn + 0.01 && advance > 0) {
            fit.Stretch = qBound(1, int(100 * FColumn / advance), 100);
            f.setStretch(fit.Stretch);
            advance = QFontMetricsF(f).horizontalAdvance(QLatin1Char('M'));
        }
        if (qAbs(advance - FColumn) > 0.01)
            fit.Spacing = FColumn - advance;
        return *FFits.insert(key, fit);
    }

    QFont FBase;
    qreal FColumn;
    QHash<QString, TFit> FFits;       // by the font's key
    QHash<QString, TFit> FFormatFits; // by the format's family, size, weight and slant
    QHash<QString, QRawFont> FRaw;
    QRawFont FSpectrum;
    bool FSpectrumLooked = false;
};

} // namespace

QColor BuildHTMLDocument(QTextDocument* Doc, const QString& HTML, const THTMLBuildStyle& Style)
{
    Doc->clear();
    QTextCursor cursor(Doc);
    // One edit: the document tells its layout of the change once, and the cursor does not work out its place on
    // the screen after every line.
    cursor.beginEditBlock();
    const QColor page = InsertHTML(cursor, HTML, Style);
    cursor.endEditBlock();
    return page;
}

QColor InsertHTML(QTextCursor& cursor, const QString& HTML, const THTMLBuildStyle& Style)
{
    QColor page;
    const int basePoints = Style.Font.pointSize() > 0 ? Style.Font.pointSize() : 10;

    std::vector<TOpen> open;
    QTextCharFormat format;
    bool formatDirty = false;
    TColumnFitter fitter(Style.Font);
    auto current = [&]() -> const QTextCharFormat& {
        if (formatDirty) {
            format = QTextCharFormat();
            for (const TOpen& o : open)
                format.merge(o.Change);
            fitter.Fit(format);
            formatDirty = false;
        }
        return format;
    };
    QString text;
    bool wide = false; // text holds characters from U+0080 on
    auto insert = [&](const QString& text, const QTextCharFormat& f) {
        if (!wide) {
            cursor.insertText(text, f);
        } else {
            // Runs of characters for the format's font and for the Spectrum font.
            const QStringView v(text);
            const auto test = fitter.GlyphTest(f);
            qsizetype from = 0;
            while (from < v.size()) {
                const bool spectrum = test.NeedsSpectrumFont(v[from]);
                qsizetype to = from + 1;
                while (to < v.size() && test.NeedsSpectrumFont(v[to]) == spectrum)
                    ++to;
                cursor.insertText(v.mid(from, to - from).toString(), spectrum ? fitter.SpectrumFormat(f) : f);
                from = to;
            }
        }
    };
    static const QRegularExpression webAddress(QStringLiteral(R"(https?://[^\s<>"\x{a0}]*[^\s<>"\x{a0}.,;:!?)\]}'])"),
                                               QRegularExpression::CaseInsensitiveOption);
    auto flush = [&] {
        if (text.isEmpty())
            return;
        const QTextCharFormat& f = current();
        if (!Style.WebLinks || f.isAnchor() || !text.contains(u"://")) {
            insert(text, f);
        } else {
            qsizetype from = 0;
            for (auto it = webAddress.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                if (m.capturedStart() > from)
                    insert(text.mid(from, m.capturedStart() - from), f);
                // A closing bracket ends the address only when it closes nothing in it: ".../Foo_(bar)".
                qsizetype end = m.capturedEnd();
                for (qsizetype unclosed = m.capturedView().count(u'(') - m.capturedView().count(u')');
                     unclosed > 0 && end < text.size() && text[end] == u')'; --unclosed)
                    ++end;
                const QString address = text.mid(m.capturedStart(), end - m.capturedStart());
                QTextCharFormat link = f;
                link.setAnchor(true);
                link.setAnchorHref(Style.LinkHref ? Style.LinkHref(address) : address);
                link.setForeground(Style.Link);
                link.setFontUnderline(Style.UnderlineLinks);
                insert(address, link);
                from = end;
            }
            if (from < text.size())
                insert(text.mid(from), f);
        }
        text.clear();
        wide = false;
    };
    auto push = [&](TTag tag, QStringView name, const QTextCharFormat& change) {
        flush();
        open.push_back({tag, name.toString().toUpper(), change});
        formatDirty = true;
    };

    const qsizetype n = HTML.size();
    qsizetype i = 0;
    text.reserve(256);
    while (i < n) {
        const QChar c = HTML[i];
        if (c == u'\r' || c == u'\n') {
            ++i;
            continue;
        }
        if (c == u'&') {
            qsizetype length = 1;
            const QString e = Entity(HTML, i, length);
            if (e.isNull()) {
                text += c;
                ++i;
            } else {
                text += e;
                wide = wide || e.front().unicode() >= 0x80;
                i += length;
            }
            continue;
        }
        if (c != u'<') {
            text += c;
            wide = wide || c.unicode() >= 0x80;
            ++i;
            continue;
        }
        const qsizetype end = HTML.indexOf(u'>', i + 1);
        if (end < 0) {
            text += c;
            ++i;
            continue;
        }
        const QStringView tag(HTML.constData() + i + 1, end - i - 1);
        i = end + 1;
        const THTMLTagName tagName = HTMLTagName(tag);
        const QStringView name = tagName.Name;
        const bool closing = tagName.Closing;
        auto is = [&](QStringView what) { return name.compare(what, Qt::CaseInsensitive) == 0; };

        if (closing) {
            for (auto it = open.rbegin(); it != open.rend(); ++it)
                if (name.compare(it->Name, Qt::CaseInsensitive) == 0) {
                    flush();
                    open.erase(std::next(it).base());
                    formatDirty = true;
                    break;
                }
            continue;
        }
        if (is(u"BR")) {
            flush();
            cursor.insertBlock(QTextBlockFormat(), current());
        } else if (is(u"B")) {
            QTextCharFormat f;
            f.setFontWeight(QFont::Bold);
            push(TTag::Bold, name, f);
        } else if (is(u"I")) {
            QTextCharFormat f;
            f.setFontItalic(true);
            push(TTag::Italic, name, f);
        } else if (IsHeadingTag(name)) {
            QTextCharFormat f;
            f.setFontWeight(QFont::Bold);
            f.setFontPointSize(HeadingPointSize(name[1].unicode() - u'0', basePoints));
            push(TTag::Heading, name, f);
        } else if (is(u"FONT")) {
            QTextCharFormat f;
            const QString color = Attribute(tag, u"COLOR");
            if (!color.isEmpty() && QColor::isValidColorName(color))
                f.setForeground(QColor::fromString(color));
            const QString face = Attribute(tag, u"FACE");
            if (!face.isEmpty())
                f.setFontFamilies(QStringList{face});
            bool ok = false;
            const int size = Attribute(tag, u"SIZE").toInt(&ok);
            if (ok && size > 0)
                f.setFontPointSize(size);
            push(TTag::Font, name, f);
        } else if (is(u"A")) {
            QTextCharFormat f;
            const QString href = Attribute(tag, u"HREF");
            if (!href.isNull()) {
                const QString target = Style.LinkHref ? Style.LinkHref(href) : href;
                if (!target.isEmpty()) {
                    f.setAnchor(true);
                    f.setAnchorHref(target);
                }
                const QString problem = Style.LinkProblem ? Style.LinkProblem(href) : QString();
                if (problem.isEmpty()) {
                    f.setForeground(Style.Link);
                    f.setFontUnderline(Style.UnderlineLinks);
                } else {
                    f.setForeground(QColor(128, 128, 128));
                    f.setUnderlineStyle(QTextCharFormat::DotLine);
                    f.setToolTip(problem);
                }
            }
            push(TTag::Anchor, name, f);
        } else if (is(u"IMG")) {
            const QString src = Attribute(tag, u"SRC");
            if (!src.isEmpty()) {
                flush();
                QTextImageFormat image;
                image.merge(current());
                // A picture is not a character: it takes its own width, with no spacing after it.
                image.clearProperty(QTextFormat::FontLetterSpacing);
                image.clearProperty(QTextFormat::FontLetterSpacingType);
                image.setName(src);
                cursor.insertImage(image);
            }
        } else if (is(u"BODY")) {
            const QString bg = Attribute(tag, u"BGCOLOR");
            if (!bg.isEmpty() && QColor::isValidColorName(bg))
                page = QColor::fromString(bg);
        }
    }
    flush();
    return page;
}

QString THTMLSlice::Text(const QString& HTML) const
{
    if (FirstLine == 0)
        return HTML.left(OverlapTo);
    QString r;
    r.reserve(Open.size() + 4 + OverlapTo - From);
    r += Open;
    r += QLatin1String("<BR>");
    r += QStringView(HTML).mid(From, OverlapTo - From);
    return r;
}

std::vector<THTMLSlice> SliceHTML(const QString& HTML, int LinesPerSlice)
{
    // The tags are read as InsertHTML reads them: only those it keeps open (B, I, H1-H4, FONT and A) matter.
    struct TOpenTag {
        QStringView Name, Text;
    };
    std::vector<TOpenTag> open;
    std::vector<THTMLSlice> slices(1);
    LinesPerSlice = std::max(LinesPerSlice, 1);
    int line = 0; // lines ended so far
    qsizetype i = 0;
    while ((i = HTML.indexOf(u'<', i)) >= 0) {
        const qsizetype end = HTML.indexOf(u'>', i + 1);
        if (end < 0)
            break;
        const QStringView tag(HTML.constData() + i + 1, end - i - 1);
        const QStringView text(HTML.constData() + i, end - i + 1);
        i = end + 1;
        const THTMLTagName tagName = HTMLTagName(tag);
        const QStringView name = tagName.Name;
        auto is = [&](QStringView what) { return name.compare(what, Qt::CaseInsensitive) == 0; };
        if (tagName.Closing) {
            for (auto it = open.rbegin(); it != open.rend(); ++it)
                if (name.compare(it->Name, Qt::CaseInsensitive) == 0) {
                    open.erase(std::next(it).base());
                    break;
                }
        } else if (is(u"BR")) {
            ++line;
            // The first line of the newest run is the overlap of the one before.
            if (slices.size() >= 2 && slices[slices.size() - 2].OverlapTo < 0)
                slices[slices.size() - 2].OverlapTo = i;
            THTMLSlice& last = slices.back();
            if (line - last.FirstLine == LinesPerSlice) {
                last.Lines = LinesPerSlice;
                last.OverlapTo = -1;
                THTMLSlice next;
                next.From = i;
                next.FirstLine = line;
                for (const TOpenTag& o : open)
                    next.Open += o.Text;
                slices.push_back(std::move(next));
            }
        } else if (is(u"B") || is(u"I") || is(u"FONT") || is(u"A") || IsHeadingTag(name)) {
            open.push_back({name, text});
        }
    }
    for (THTMLSlice& s : slices)
        if (s.OverlapTo < 0)
            s.OverlapTo = HTML.size();
    THTMLSlice& last = slices.back();
    last.OverlapTo = HTML.size();
    last.Lines = line + 1 - last.FirstLine;
    return slices;
}

THTMLTagName HTMLTagName(QStringView Tag)
{
    const bool closing = !Tag.isEmpty() && Tag[0] == u'/';
    const qsizetype start = closing ? 1 : 0;
    qsizetype end = start;
    while (end < Tag.size() && Tag[end].isLetterOrNumber())
        ++end;
    return {Tag.mid(start, end - start), closing};
}

QFont DisplayFont(int Points)
{
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Source Code Pro"),
                      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                      QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(Points);
    // Every character on its own column: the text needs no shaping (scripts that do are still shaped), and
    // shaping was most of the time a page of tens of thousands of lines takes to lay out.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}
