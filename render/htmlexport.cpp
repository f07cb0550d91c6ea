#include "render/htmlexport.h"

#include "core/document.h"
#include "render/config.h"
#include "render/picturestore.h"
#include "zx/fontfiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

namespace {

// The page's text: 13 pixels high, every character 0.6 em wide (Courier New and the other monospaced fonts, and
// the narrow Spectrum font written with the pages), so one column is 7.8 pixels and the page 80 of them.
constexpr double PagePixels = 13;
constexpr double CellEm = 0.6;
constexpr int PageFontPoints = 10; // the display font's size the renderer sizes the Spectrum font from

QString decodeAttribute(QStringView s)
{
    QString r = s.toString();
    if (!r.contains(QLatin1Char('&')))
        return r;
    r.replace(QLatin1String("&quot;"), QLatin1String("\""));
    r.replace(QLatin1String("&lt;"), QLatin1String("<"));
    r.replace(QLatin1String("&gt;"), QLatin1String(">"));
    r.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return r;
}

QString escape(const QString& s)
{
    return s.toHtmlEscaped();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw EExportError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
}

// Names a file system may refuse or give another meaning, with any extension (Windows device names).
bool isReserved(const QString& stem)
{
    static const QStringList reserved = {"con", "prn", "aux", "nul"};
    if (reserved.contains(stem))
        return true;
    return stem.size() == 4 && (stem.startsWith(QLatin1String("com")) || stem.startsWith(QLatin1String("lpt"))) &&
           stem[3].isDigit();
}

// File names handed out one by one, none equal to another in any letter case: a stem already taken gets "-2",
// "-3", ... after it.
class TFileNames {
public:
    explicit TFileNames(const QStringList& Taken = {})
    {
        for (const QString& t : Taken)
            FTaken.insert(t.toLower());
    }
    QString Take(const QString& Stem)
    {
        const QString stem = Stem.toLower();
        QString name = stem;
        for (int n = 2; FTaken.contains(name) || isReserved(name); ++n)
            name = stem + QLatin1Char('-') + QString::number(n);
        FTaken.insert(name);
        return name;
    }

private:
    QSet<QString> FTaken;
};

class TExporter {
public:
    TExporter(TDocument& Doc, const QString& Dir, const THTMLExportOptions& Options)
        : D(Doc), Folder(Dir), O(Options), Colours(Options.Config ? *Options.Config : CFG)
    {
        R.Style = O.Style;
        R.Config = &Colours;
        R.Pictures = &Store;
        Pages = PageFileNames(D);
    }

    THTMLExportResult Run()
    {
        THTMLExportResult result;
        QString css = StyleSheet();
        // The Spectrum font goes with the pages, so that browsers show Spectrum text as the program does: its
        // narrow form, whose characters are as wide as those of the page's text. It also draws the block
        // graphics and user-defined graphics of plain lines that the text font has no glyph for.
        QFile font(QString::fromLatin1(NarrowSpectrumFontResource));
        if (font.open(QIODevice::ReadOnly)) {
            writeFile(Folder.filePath(QStringLiteral("ZXSpectrumNext.ttf")), font.readAll());
            css.prepend(QStringLiteral("@font-face{font-family:ZXSpectrumNext;src:url(ZXSpectrumNext.ttf)}\n"
                                       "@font-face{font-family:ZXSpectrumGraphics;src:url(ZXSpectrumNext.ttf);"
                                       "unicode-range:U+2580-259F,U+24B6-24CA}\n"));
        }
        for (TNode* n : D.Nodes) {
            writeFile(Folder.filePath(Pages.value(n)), Page(n, css).toUtf8());
            ++result.Pages;
        }
        result.Pictures = int(Written.size());
        return result;
    }

private:
    QString StyleSheet() const
    {
        const TDisplayLook look = DisplayLook(R);
        QString css;
        css += QStringLiteral("body{margin:0;padding:8px;background:%1}\n").arg(HexColor(look.Background));
        // Half a column to spare, so that the rounding of a browser never wraps a line of 80 characters.
        css += QStringLiteral(".page{font-family:\"Courier New\",Courier,ZXSpectrumGraphics,monospace;font-size:%1px;"
                              "width:80.5ch;white-space:pre-wrap;overflow-wrap:anywhere;margin:0 0 12px 0}\n")
                   .arg(PagePixels);
        // Headings are taller, not wider: their characters keep to the columns of the page, as on the Next.
        css += QStringLiteral(".page h1,.page h2,.page h3,.page h4{display:inline-block;margin:0;font-size:1em;"
                              "font-weight:bold;transform-origin:0 46%}\n");
        for (int level = 1; level <= 4; ++level) {
            const QString scale = QString::number(HeadingPointSize(level, PageFontPoints) / double(PageFontPoints));
            css += QStringLiteral(".page h%1{line-height:%2;transform:scaleY(%2)}").arg(level).arg(scale);
        }
        css += QLatin1Char('\n');
        css += QStringLiteral(".page img{max-width:100%;vertical-align:top}\n");
        // Without the Spectrum font the browser keeps to a monospaced one, as the display does.
        css += QStringLiteral(".page font[face=\"ZXSpectrumNext\"]{font-family:ZXSpectrumNext,\"Courier New\","
                              "Courier,monospace}\n");
        css +=
            QStringLiteral("a{color:%1;text-decoration:%2}a:hover{text-decoration:underline}\n")
                .arg(HexColor(look.Link), look.UnderlineOnHover ? QStringLiteral("none") : QStringLiteral("underline"));
        const QRgb text = O.Style == THighlightStyle::Colours ? QRgb(Colours.TextColor) : QRgb(0x000000);
        css += QStringLiteral("nav{font-family:sans-serif;font-size:14px;color:%1;margin:0 0 12px 0}\n"
                              "nav a,nav span{margin-right:1.2em}nav span{opacity:.5}\n")
                   .arg(HexColor(text));
        return css;
    }

    QString NavLink(const QString& caption, const TNode* target) const
    {
        if (!target)
            return QStringLiteral("<span>") + caption + QStringLiteral("</span>");
        return QStringLiteral("<a href=\"") + escape(Pages.value(target)) + QStringLiteral("\">") + caption +
               QStringLiteral("</a>");
    }

    QString Nav(const TNode* n) const
    {
        const auto node = [this](const QString& name) -> const TNode* {
            return name.isEmpty() ? nullptr : D.GetNode(name);
        };
        return QStringLiteral("<nav>") + NavLink(QStringLiteral("&lt;&lt; Previous"), node(n->PrevNode)) +
               NavLink(QStringLiteral("Next &gt;&gt;"), node(n->NextNode)) +
               NavLink(QStringLiteral("Contents"), node(n->TOCNode)) + NavLink(QStringLiteral("Index"), node(D.Index)) +
               NavLink(QStringLiteral("Main"), n == D.FirstNode ? nullptr : D.FirstNode) + QStringLiteral("</nav>");
    }

    QString Page(TNode* n, const QString& css)
    {
        const QString html = ToHTML(n, R);
        QString title = D.Title.trimmed();
        title = title.isEmpty() ? n->NodeName : title + QStringLiteral(" - ") + n->NodeName;

        QString page;
        page.reserve(html.size() + css.size() + 1024);
        page += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") + escape(title) +
                QStringLiteral("</title>\n<style>\n") + css + QStringLiteral("</style>\n</head>\n");
        const qsizetype bodyEnd = html.indexOf(QLatin1Char('>')) + 1;
        const QString nav = Nav(n);
        page += QStringView(html).left(bodyEnd);
        page += QLatin1Char('\n') + nav + QStringLiteral("\n<div class=\"page\">");
        page += Rewrite(QStringView(html).mid(bodyEnd, html.size() - bodyEnd - 7));
        page += QStringLiteral("</div>\n") + nav + QStringLiteral("\n</BODY>\n</html>\n");
        return page;
    }

    // Node anchors become links to pages (or plain text when the node is missing), picture names become
    // picture files, font sizes become points, and line ends move inside the <BR> tag so that the page can
    // keep every space of the text.
    QString Rewrite(QStringView html)
    {
        QString r;
        r.reserve(html.size() + html.size() / 8);
        bool skipClose = false;
        qsizetype i = 0;
        while (i < html.size()) {
            const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
            if (lt < 0) {
                r += html.mid(i);
                break;
            }
            r += html.mid(i, lt - i);
            const qsizetype gt = html.indexOf(QLatin1Char('>'), lt);
            if (gt < 0) {
                r += html.mid(lt);
                break;
            }
            const QStringView tag = html.mid(lt, gt - lt + 1);
            i = gt + 1;
            if (tag.startsWith(QLatin1String("<A HREF=\"#"))) {
                const TNode* target = D.GetNode(decodeAttribute(tag.mid(10, tag.size() - 12)));
                skipClose = !target;
                if (target)
                    r += QStringLiteral("<A HREF=\"") + escape(Pages.value(target)) + QStringLiteral("\">");
            } else if (tag == QLatin1String("</A>")) {
                if (!skipClose)
                    r += tag;
                skipClose = false;
            } else if (tag.startsWith(QLatin1String("<IMG SRC=\""))) {
                const QString name = decodeAttribute(tag.mid(10, tag.size() - 12));
                r += QStringLiteral("<IMG SRC=\"") + escape(PictureFile(name)) + QStringLiteral("\" ALT=\"") +
                     escape(name) + QStringLiteral("\">");
            } else if (tag == QLatin1String("<BR>")) {
                r += QStringLiteral("<BR\n>");
                if (html.mid(i, 2) == QLatin1String("\r\n"))
                    i += 2;
            } else if (tag.startsWith(QLatin1String("<FONT ")) && tag.contains(QLatin1String(" SIZE="))) {
                // A smaller font keeps to the columns of the page: its characters are spaced out to them.
                const qsizetype at = tag.indexOf(QLatin1String(" SIZE="));
                const QStringView size = tag.mid(at + 6, tag.size() - at - 7);
                const double pixels = size.toDouble() * 96 / 72;
                r += tag.left(at);
                r += QStringLiteral(" STYLE=\"font-size:%1pt;letter-spacing:%2px\">")
                         .arg(size)
                         .arg(CellEm * (PagePixels - pixels), 0, 'f', 3);
            } else {
                r += tag;
            }
        }
        return r;
    }

    // Each BLOB is written once, under a name made from its key.
    QString PictureFile(const QString& name)
    {
        const QString key = NameKey(name);
        auto it = Written.constFind(key);
        if (it != Written.constEnd())
            return *it;
        const TPicture* p = Store.Find(name);
        QString file;
        if (p) {
            QByteArray bytes = p->Gif;
            QString ext = QStringLiteral(".gif");
            if (bytes.isEmpty()) {
                QBuffer buf(&bytes);
                buf.open(QIODevice::WriteOnly);
                p->Image.save(&buf, "PNG");
                ext = QStringLiteral(".png");
            }
            file = PictureNames.Take(QStringLiteral("pic-") + ReadableFileStem(name)) + ext;
            writeFile(Folder.filePath(file), bytes);
        }
        Written.insert(key, file);
        return file;
    }

    TDocument& D;
    QDir Folder;
    const THTMLExportOptions& O;
    TConfig Colours;
    TRenderOptions R;
    TMemoryPictureStore Store;
    QHash<const TNode*, QString> Pages;
    QHash<QString, QString> Written; // BLOB key -> picture file
    TFileNames PictureNames;
};

} // namespace

QString ReadableFileStem(const QString& Name)
{
    // Accents go (é becomes e), letters and digits stay in lower case, every other run of characters becomes
    // one "-".
    const QString decomposed = Name.normalized(QString::NormalizationForm_KD);
    QString stem;
    stem.reserve(decomposed.size());
    bool gap = false;
    for (QChar c : decomposed) {
        const ushort u = c.unicode();
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
            if (gap && !stem.isEmpty())
                stem += QLatin1Char('-');
            stem += QChar(u >= 'A' && u <= 'Z' ? u + 32 : u);
            gap = false;
        } else {
            gap = true;
        }
    }
    if (stem.size() > 100) {
        stem.truncate(100);
        while (stem.endsWith(QLatin1Char('-')))
            stem.chop(1);
    }
    return stem.isEmpty() ? QStringLiteral("page") : stem;
}

QHash<const TNode*, QString> PageFileNames(const TDocument& Doc)
{
    // The first node is the site's index page; the others follow in the document's order, so the same Guide
    // always gets the same names.
    QHash<const TNode*, QString> pages;
    TFileNames names({QStringLiteral("index")});
    for (const TNode* n : Doc.Nodes)
        pages.insert(n, n == Doc.FirstNode ? QStringLiteral("index.html")
                                           : names.Take(ReadableFileStem(n->NodeName)) + QStringLiteral(".html"));
    return pages;
}

QString PageFileName(const TDocument& Doc, const TNode* Node)
{
    return PageFileNames(Doc).value(Node);
}

THTMLExportResult ExportHTML(TDocument& Doc, const QString& Dir, const THTMLExportOptions& Options)
{
    QDir dir(Dir);
    if (dir.exists() && !Options.Force &&
        !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        throw EExportError(
            QStringLiteral("%1 is not empty (use --force to write into it)").arg(QDir::toNativeSeparators(Dir)));
    if (QFileInfo(Dir).exists() && !QFileInfo(Dir).isDir())
        throw EExportError(QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(Dir)));
    if (!dir.exists() && !QDir().mkpath(Dir))
        throw EExportError(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(Dir)));
    TExporter e(Doc, Dir, Options);
    return e.Run();
}
