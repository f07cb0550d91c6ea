// Guide to Markdown: each node's lines read back into headings, paragraphs (re-flowed lines joined again), lists,
// tables, code blocks and pictures, with links between nodes as relative links.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include "core/document.h"
#include "core/readingorder.h"
#include "editor/textengine.h"
#include "markdown/markdown.h"
#include "render/htmlexport.h"
#include "zx/makescreen.h"
#include "zx/screen.h"

namespace {

// The word matches without regard to case, and it must end the line or be followed by a space or
// only blanks. So "@code" and "@CODE  " match, but "@CODEX" does not.
bool IsWordLine(const QString& line, QLatin1StringView word)
{
    if (!line.startsWith(word, Qt::CaseInsensitive))
        return false;
    return line.size() == word.size() || line[word.size()] == u' ' ||
           TrimBlanks(QStringView(line).mid(word.size())).isEmpty();
}

bool IsCodeStart(const QString& l)
{
    return IsWordLine(l, QLatin1StringView("@CODE"));
}
bool IsCodeEnd(const QString& l)
{
    return IsWordLine(l, QLatin1StringView("@ENDCODE"));
}
bool IsImage(const QString& l)
{
    // The trailing space is part of the prefix, and Picture reads the argument from character 7
    // on, which relies on this prefix length.
    return l.startsWith(QLatin1StringView("@IMAGE "), Qt::CaseInsensitive);
}

// The heading level of a line that starts (after alignment codes and blanks) with "@{hN}", else 0; rest is the
// text after the code.
int HeadingLevel(const QString& line, QString* rest = nullptr)
{
    // Leading blanks and any number of @{c}, @{r} or @{j} codes may come before one @{hN} with N
    // from 1 to 4. rest keeps those alignment codes before the text, and Inline later shows them
    // as nothing. Example: "@{c}@{h2}Intro" gives level 2 and rest "@{c}Intro".
    static const QRegularExpression re(QStringLiteral("^\\s*((?:@\\{[cCrRjJ]\\})*)@\\{[hH]([1-4])\\}(.*)$"));
    const auto m = re.match(line);
    if (!m.hasMatch())
        return 0;
    if (rest)
        *rest = m.captured(1) + m.captured(3);
    return m.captured(2).toInt();
}

bool IsRule(const QString& line)
{
    // The line must be three or more of a single character from "-", "=", "_" or "*", with
    // optional surrounding whitespace. Mixed characters do not match. Node writes every such rule
    // as "---".
    static const QRegularExpression re(QStringLiteral("^\\s*(-{3,}|={3,}|_{3,}|\\*{3,})\\s*$"));
    return re.match(line).hasMatch();
}

const QRegularExpression& ListItem()
{
    // The captures are: 1, the indent spaces; 2, a bullet or a number of 1 to 9 digits with "." or
    // ")"; 3, an optional task box with its trailing space; 4, the item text. Exactly one space
    // must follow the marker.
    static const QRegularExpression re(QStringLiteral("^( *)([*+-]|[0-9]{1,9}[.)]) (\\[[ xX]\\] )?(.*)$"));
    return re;
}

bool IsTableRule(const QString& line)
{
    // The line is dashes with at least one "-+-" joint, such as "-----+-----". Table reads the
    // column starts from the positions of the "+".
    static const QRegularExpression re(QStringLiteral("^ *-+(-\\+-+)+ *$"));
    return re.match(line).hasMatch();
}

// Markdown's own characters in text are written escaped; "~" stays, as a converted Guide keeps strikethrough as
// "~~".
QString EscapeText(const QString& s, bool lineStart)
{
    QString o;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\\' || c == u'`' || c == u'*' || c == u'_' || c == u'[' || c == u']' || c == u'<' || c == u'>' ||
            c == u'|')
            o += u'\\';
        else if (c == u'&' && i + 1 < s.size() && (s[i + 1].isLetter() || s[i + 1] == u'#'))
            o += u'\\';
        o += c;
    }
    if (lineStart) {
        // At the start of a line, a block marker followed by whitespace or the end of the line
        // gets a backslash before its last character. For example, "1. x" becomes "1\. x", "12) y"
        // becomes "12\) y", and "- z" becomes "\- z".
        static const QRegularExpression block(QStringLiteral("^(\\s*)([#+=-]|[0-9]+[.)])(\\s|$)"));
        const auto m = block.match(o);
        if (m.hasMatch()) {
            const qsizetype at = m.capturedStart(2) + m.capturedLength(2) - 1;
            o.insert(at, u'\\');
        }
    }
    return o;
}

// A code span holding text: as many backticks as needed around it.
QString CodeSpan(const QString& text)
{
    // The fence is one backtick longer than the longest backtick run in the text, so "a``b" gets
    // "```". A space pads both sides when the text starts or ends with a backtick, or has spaces
    // at both ends, because CommonMark strips one space from each side of a span.
    int run = 0, longest = 0;
    for (QChar c : text) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(longest + 1, u'`');
    const bool pad = text.startsWith(u'`') || text.endsWith(u'`') || (text.startsWith(u' ') && text.endsWith(u' '));
    return fence + (pad ? QStringLiteral(" ") : QString()) + text + (pad ? QStringLiteral(" ") : QString()) + fence;
}

// The constructor fixes every node's file name and, in single mode, its anchor; Run then writes
// the nodes. D and O are references, so the document and the options must outlive the writer.
class TWriter {
public:
    TWriter(const TDocument& doc, const TToMarkdownOptions& options, const QString& single)
        : D(doc), O(options), SingleName(single)
    {
        Order = ReadingOrder(doc);
        // "readme" is reserved for the first node. A colliding stem gets "-2", "-3" and so on, so
        // two nodes named "intro" become intro.md and intro-2.md. The comparison is
        // case-sensitive.
        QSet<QString> taken{QStringLiteral("readme")};
        for (const TNode* n : Order) {
            // In single mode every node maps to the one file name, so Files still tells LinkTo
            // which nodes are written.
            if (n == D.FirstNode || O.Single) {
                Files.insert(n, O.Single ? single : QStringLiteral("README.md"));
                continue;
            }
            const QString stem = ReadableFileStem(n->NodeName);
            QString name = stem;
            for (int k = 2; taken.contains(name); ++k)
                name = stem + u'-' + QString::number(k);
            taken.insert(name);
            Files.insert(n, name + QStringLiteral(".md"));
        }
        if (O.Single)
            MakeAnchors();
    }

    std::vector<TMarkdownFile> Run()
    {
        std::vector<TMarkdownFile> out;
        QString all;
        for (const TNode* n : Order) {
            QString md;
            if (O.Single) {
                // A node without its own heading gets one made from its name, which is the anchor
                // MakeAnchors took from NodeName for it.
                if (!StartsWithHeading(n))
                    md += QStringLiteral("## ") + EscapeText(n->NodeName, false) + QStringLiteral("\n\n");
            }
            md += Node(n);
            if (O.Single)
                all += (all.isEmpty() ? QString() : QStringLiteral("\n")) + md;
            else
                out.push_back({Files.value(n), md.toUtf8()});
        }
        if (O.Single)
            out.push_back({SingleName, all.toUtf8()});
        // Picture files come after the Markdown, in the order Node first met them. They only exist
        // once the loop above has run.
        for (auto& p : PictureFiles)
            out.push_back(std::move(p));
        return out;
    }

private:
    bool StartsWithHeading(const TNode* n) const
    {
        // The first non-blank line decides. A node with no such line counts as having no heading.
        for (const QString& l : n->Text)
            if (!TrimBlanks(l).isEmpty())
                return HeadingLevel(l) > 0;
        return false;
    }

    // In one file, a node is reached through its first heading's anchor (or the heading made from its name).
    void MakeAnchors()
    {
        // Slugs are counted like GitHub's duplicate anchors: "intro", then "intro-1", "intro-2".
        // They are taken in the order the file shows headings: the made heading first, then real
        // headings outside code blocks. If this order differs from Run and Node, the numbering no
        // longer matches.
        QHash<QString, int> counts;
        auto take = [&](const QString& text) {
            const QString slug = HeadingSlug(text);
            const int seen = counts.value(slug, 0);
            counts[slug] = seen + 1;
            return seen == 0 ? slug : slug + u'-' + QString::number(seen);
        };
        for (const TNode* n : Order) {
            QString first;
            if (!StartsWithHeading(n))
                first = take(n->NodeName);
            bool code = false;
            for (const QString& l : n->Text) {
                // A start line sets the flag and an end line clears it. Both marker lines are
                // skipped.
                if (IsCodeStart(l) || IsCodeEnd(l)) {
                    code = IsCodeStart(l);
                    continue;
                }
                QString rest;
                if (!code && HeadingLevel(l, &rest) > 0) {
                    const QString slug = take(PlainText(rest));
                    if (first.isEmpty())
                        first = slug;
                }
            }
            Anchors.insert(n, first);
        }
    }

    // What a Guide line shows, without its codes (for anchors).
    static QString PlainText(const QString& line)
    {
        QString o;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == u'@' && i + 1 < line.size()) {
                const QChar c = line[i + 1];
                if (c == u'@') {
                    o += u'@';
                    ++i;
                    continue;
                }
                if (c == u'(') {
                    o += QChar(0xA9);
                    ++i;
                    continue;
                }
                if (c == u'{') {
                    const qsizetype close = line.indexOf(u'}', i);
                    if (close < 0)
                        break;
                    const QString code = line.mid(i + 2, close - i - 2);
                    if (code.startsWith(u'"')) {
                        const qsizetype q = code.indexOf(u'"', 1);
                        o += code.mid(1, q < 0 ? -1 : q - 1);
                    }
                    i = close;
                    continue;
                }
            }
            o += line[i];
        }
        return o.simplified();
    }

    QString LinkTo(const QString& target) const
    {
        // The result is empty when the target is not a node or is not in the reading order.
        // Otherwise it is "#anchor" in single mode or the node's file name.
        const TNode* n = D.GetNode(target);
        if (!n || !Files.contains(n))
            return {};
        if (O.Single)
            return u'#' + Anchors.value(n);
        return Files.value(n);
    }

    // One Guide line's text as Markdown inline text.
    QString Inline(const QString& line, bool lineStart)
    {
        // Bold and italic codes push their kind and the output position where they open. Closing
        // wraps what has been written since then, moving the markers inward past whitespace, and
        // drops spans that are empty. Closing a kind also closes everything opened after it:
        // "@{b}x@{i}y@{ub}" gives "**x*y***".
        QString o;
        struct TOpen {
            QChar Kind;
            qsizetype Pos;
        };
        std::vector<TOpen> open;
        auto close = [&](size_t index) {
            while (open.size() > index) {
                const TOpen t = open.back();
                open.pop_back();
                const QString marker = t.Kind == u'B' ? QStringLiteral("**") : QStringLiteral("*");
                const QString content = o.mid(t.Pos);
                const QString core = content.trimmed();
                if (core.isEmpty())
                    continue;
                const qsizetype lead = content.indexOf(core);
                o = o.left(t.Pos) + content.left(lead) + marker + core + marker + content.mid(lead + core.size());
            }
        };
        QString text; // plain text waiting to be escaped
        // Plain text is escaped as line-start text only while nothing but blanks has been written,
        // so block markers are escaped only at the real start of the line.
        auto flush = [&] {
            if (!text.isEmpty())
                o += EscapeText(text, lineStart && o.trimmed().isEmpty());
            text.clear();
        };
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            // An "@" at the end of the line, or before anything other than "@", "(" or "{", is
            // kept literally.
            if (c != u'@' || i + 1 >= line.size()) {
                text += c;
                continue;
            }
            const QChar next = line[i + 1];
            if (next == u'@') {
                text += u'@';
                ++i;
                continue;
            }
            if (next == u'(') {
                text += QChar(0xA9);
                ++i;
                continue;
            }
            if (next != u'{') {
                text += c;
                continue;
            }
            const qsizetype closeAt = line.indexOf(u'}', i);
            // An "@{" with no closing brace keeps the rest of the line as plain text.
            if (closeAt < 0) {
                text += line.mid(i);
                break;
            }
            const QString code = line.mid(i + 2, closeAt - i - 2).trimmed();
            const QString upper = code.toUpper();
            i = closeAt;
            flush();
            // The shown text is what lies inside the first quotes. When FindLink gives no position
            // above 0, or LinkTo finds no written node, only the escaped shown text is written.
            // Otherwise a Markdown link is written, with spaces in its address as "%20".
            if (code.startsWith(u'"')) {
                const qsizetype q = code.indexOf(u'"', 1);
                const QString shown =
                    code.mid(1, q < 0 ? -1 : q - 1).replace(QStringLiteral("@@"), QStringLiteral("@"));
                const QString whole = QStringLiteral("@{") + code + u'}';
                const qsizetype at = FindLink(whole);
                const QString target = at > 0 ? whole.mid(at + 5).chopped(1).trimmed() : QString();
                const QString href = target.isEmpty() ? QString() : LinkTo(target);
                if (href.isEmpty())
                    o += EscapeText(shown, false);
                else
                    o += u'[' + EscapeText(shown, false) + QStringLiteral("](") +
                         QString(href).replace(u' ', QStringLiteral("%20")) + u')';
            } else if (upper == u"B" || upper == u"I") {
                open.push_back({upper[0], o.size()});
            } else if (upper == u"UB" || upper == u"UI") {
                // The matching open code is searched from the newest down. A closing code with no
                // open match is ignored.
                for (size_t k = open.size(); k-- > 0;)
                    if (open[k].Kind == upper[1]) {
                        close(k);
                        break;
                    }
            } else if (upper == u"X") {
                // Spectrum-font text: a code span up to "@{ux}" or the line's end.
                qsizetype end = line.indexOf(QStringLiteral("@{ux}"), i + 1, Qt::CaseInsensitive);
                // The raw text is not escaped and other codes inside it are kept literally. i is
                // set to the closing "}" of "@{ux}", and the loop's increment steps past it.
                QString raw = line.mid(i + 1, end < 0 ? -1 : end - i - 1);
                raw.replace(QStringLiteral("@@"), QStringLiteral("@"));
                o += CodeSpan(raw);
                i = end < 0 ? line.size() : end + 4;
            }
            // Alignment and heading codes, and codes this program does not know, show nothing.
        }
        // Emphasis still open at the end of the line is closed here, so markers never span lines.
        flush();
        close(0);
        return o;
    }

    QString Picture(const QString& line)
    {
        // The argument starts after "@IMAGE " and may be quoted. Without a "DATA:" prefix it is
        // written as an image link with the path left as it is.
        QString a = TrimBlanks(QStringView(line).mid(7)).toString();
        if (a.startsWith(u'"')) {
            const qsizetype q = a.indexOf(u'"', 1);
            a = a.mid(1, q < 0 ? -1 : q - 1);
        }
        if (!a.startsWith(QStringLiteral("DATA:"), Qt::CaseInsensitive))
            return QStringLiteral("![](") + a + u')';
        const QString name = a.mid(5).trimmed();
        const TBLOB* blob = D.GetBLOB(name);
        // When the BLOB is missing or no image can be decoded, the escaped name is written as text
        // instead.
        if (!blob)
            return EscapeText(name, true);
        // Each BLOB (by NameKey) is converted to PNG once, and later lines showing it reuse the
        // same file.
        QString file = PictureNames.value(NameKey(name));
        if (file.isEmpty()) {
            QImage image;
            try {
                // The decoders are tried in order: zx::Convert for exactly 6912 bytes, then Qt's
                // own format detection, then zx::StoredPicture. A TException from any of them ends
                // the attempts.
                if (blob->Data.size() == 6912)
                    image.loadFromData(zx::Convert(blob->Data, zx::LayerScreen));
                if (image.isNull())
                    image.loadFromData(blob->Data);
                if (image.isNull())
                    image.loadFromData(zx::StoredPicture(blob->Data));
            } catch (const TException&) {
            }
            if (image.isNull())
                return EscapeText(name, true);
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            image.save(&buf, "PNG");
            const QString stem = QStringLiteral("pic-") + ReadableFileStem(name);
            file = stem + QStringLiteral(".png");
            // Files are named "pic-STEM.png", with "-2", "-3" and so on added when the name is
            // already taken.
            for (int k = 2; PictureTaken.contains(file); ++k)
                file = stem + u'-' + QString::number(k) + QStringLiteral(".png");
            PictureTaken.insert(file);
            PictureNames.insert(NameKey(name), file);
            PictureFiles.push_back({file, png});
        }
        return QStringLiteral("![") + EscapeText(name, false) + QStringLiteral("](") + file + u')';
    }

    // The place in line where col characters are shown, past the codes that end the text before it.
    static qsizetype AtColumn(const QString& line, int col)
    {
        // The position found is the first index whose preceding text shows col characters, as
        // CharCount counts them. The loop then skips any "@{u...}" codes, so codes closing the
        // text before stay with the cell before.
        qsizetype i = 0;
        while (i < line.size() && TTextEngine::CharCount(line.left(i)) < col)
            ++i;
        while (line.mid(i).startsWith(QStringLiteral("@{u"), Qt::CaseInsensitive) && line.indexOf(u'}', i) > 0)
            i = line.indexOf(u'}', i) + 1;
        return std::min(i, line.size());
    }

    // Whether the break after line a is a re-flow's: the next line's first word would not have fitted after it.
    static bool Reflowed(const QString& a, const QString& b)
    {
        // Example: a line showing 30 characters before a 12-character word needs 43 columns. The
        // break counts as a re-flow only when LineWidth is below 43.
        const QString next = b.trimmed();
        qsizetype p = 0;
        const QString word = GetWord(next, p).trimmed();
        return TTextEngine::CharCount(a) + 1 + TTextEngine::CharCount(word) > LineWidth;
    }

    QString Node(const TNode* n)
    {
        const QStringList& L = n->Text;
        QStringList blocks;
        qsizetype i = 0;
        // The kind tests run in order: code, picture, heading, rule, table, list item, paragraph.
        // Table, List and Paragraph move i forward through the reference they take.
        while (i < L.size()) {
            const QString line = L[i];
            const QString trimmed = TrimBlanksRight(line).toString();
            if (trimmed.isEmpty()) {
                ++i;
                continue;
            }
            if (IsCodeStart(line)) {
                QStringList code;
                // Code lines are copied without escaping. An @CODE without an end runs to the end
                // of the node, and the ++i after the loop steps past the end line.
                for (++i; i < L.size() && !IsCodeEnd(L[i]); ++i)
                    code << L[i];
                ++i;
                int longest = 0;
                for (const QString& c : code) {
                    static const QRegularExpression ticks(QStringLiteral("^\\s*(`{3,})"));
                    const auto m = ticks.match(c);
                    if (m.hasMatch())
                        longest = std::max(longest, int(m.capturedLength(1)));
                }
                // The fence has at least three backticks and is longer than any run of three or
                // more starting a code line. For example, a "````" line inside gives a
                // five-backtick fence.
                const QString fence(std::max(3, longest + 1), u'`');
                blocks << fence + u'\n' + code.join(u'\n') + (code.isEmpty() ? QString() : QStringLiteral("\n")) +
                              fence;
                continue;
            }
            if (IsImage(line)) {
                blocks << Picture(line);
                ++i;
                continue;
            }
            QString rest;
            if (const int level = HeadingLevel(trimmed, &rest)) {
                blocks << QString(level, u'#') + u' ' + Inline(rest, false).trimmed();
                ++i;
                continue;
            }
            if (IsRule(trimmed)) {
                blocks << QStringLiteral("---");
                ++i;
                continue;
            }
            // A line is a table header only when it contains " | " and the next line is a table
            // rule.
            if (i + 1 < L.size() && trimmed.contains(QStringLiteral(" | ")) && IsTableRule(L[i + 1])) {
                blocks << Table(L, i);
                continue;
            }
            if (ListItem().match(trimmed).hasMatch()) {
                blocks << List(L, i);
                continue;
            }
            blocks << Paragraph(L, i);
        }
        return blocks.join(QStringLiteral("\n\n")) + u'\n';
    }

    // Lines up to a blank line or a line of another kind.
    static bool EndsParagraph(const QString& line)
    {
        // A table rule is not listed here, so Paragraph checks for it separately.
        return TrimBlanks(line).isEmpty() || IsCodeStart(line) || IsImage(line) || HeadingLevel(line) > 0 ||
               IsRule(line) || ListItem().match(line).hasMatch();
    }

    QString Paragraph(const QStringList& L, qsizetype& i)
    {
        QStringList lines;
        // The first line is always taken, so the loop in Node always moves forward.
        lines << L[i++];
        while (i < L.size() && !EndsParagraph(L[i]) && !IsTableRule(L[i]))
            lines << L[i++];
        return JoinLines(lines);
    }

    // Lines of one paragraph: a re-flow's breaks become soft breaks, the others stay as hard breaks. The first
    // line's text starts after skip characters (a list item's marker).
    QString JoinLines(const QStringList& lines, qsizetype skip = 0)
    {
        QString md;
        for (qsizetype k = 0; k < lines.size(); ++k) {
            // Each line is trimmed and rendered by Inline. skip drops the list marker and task box
            // from the first line, because List passes the start of capture 4.
            const QString text = TrimBlanks(QStringView(lines[k]).mid(k == 0 ? skip : 0)).toString();
            md += Inline(text, true);
            if (k + 1 < lines.size())
                md += Reflowed(TrimBlanksRight(lines[k]).toString(), lines[k + 1]) ? QStringLiteral("\n")
                                                                                   : QStringLiteral("\\\n");
        }
        return md;
    }

    QString List(const QStringList& L, qsizetype& i)
    {
        struct TLevel {
            int GuideIndent;
            int MdIndent;
            int Width;
        };
        // The levels stack maps Guide indentation to Markdown indentation. A deeper item indents
        // by the parent's MdIndent plus the parent's marker width. Example: "* a" at indent 0
        // gives level {0, 0, 2}, and "  1. b" at indent 2 opens MdIndent 2.
        std::vector<TLevel> levels;
        QStringList out;
        while (i < L.size()) {
            const auto m = ListItem().match(TrimBlanksRight(L[i]).toString());
            if (!m.hasMatch())
                break;
            const int indent = int(m.capturedLength(1));
            while (!levels.empty() && levels.back().GuideIndent > indent)
                levels.pop_back();
            if (levels.empty() || levels.back().GuideIndent < indent) {
                const int md = levels.empty() ? 0 : levels.back().MdIndent + levels.back().Width;
                levels.push_back({indent, md, 0});
            }
            const QString marker = m.captured(2);
            levels.back().Width = int(marker.size()) + 1;
            // content is the column where the item text starts. Example: "- [x] done" gives 0 + 1
            // + 1 + 4 = 6, and continuation lines need at least that many leading spaces.
            const int content = indent + int(marker.size()) + 1 + int(m.capturedLength(3));
            QStringList lines{TrimBlanksRight(L[i]).toString()};
            for (++i; i < L.size(); ++i) {
                const QString l = TrimBlanksRight(L[i]).toString();
                qsizetype lead = 0;
                while (lead < l.size() && l[lead] == u' ')
                    ++lead;
                // A continuation stops at a blank line, a less indented line, a new item or a line
                // of another block kind.
                if (l.isEmpty() || lead < content || ListItem().match(l).hasMatch() || EndsParagraph(l))
                    break;
                lines << l;
            }
            QString first = QString(levels.back().MdIndent, u' ') + marker + u' ' + m.captured(3);
            QString body = JoinLines(lines, m.capturedStart(4));
            // Further paragraphs of the item: blank-separated lines indented as far as its text.
            auto indented = [&](qsizetype at) {
                if (at >= L.size() || ListItem().match(L[at]).hasMatch() || EndsParagraph(L[at]))
                    return false;
                qsizetype lead = 0;
                while (lead < L[at].size() && L[at][lead] == u' ')
                    ++lead;
                return lead >= content;
            };
            // Further paragraphs of the item are a blank line followed by lines indented at least
            // to content.
            while (i + 1 < L.size() && TrimBlanks(L[i]).isEmpty() && indented(i + 1)) {
                QStringList more;
                for (++i; i < L.size() && indented(i); ++i)
                    more << L[i];
                body += QStringLiteral("\n\n") + JoinLines(more);
            }
            // Every line after the first is indented to the item's text so it stays inside the
            // item. Lines left holding only spaces are then emptied.
            body.replace(u'\n', u'\n' + QString(levels.back().MdIndent + levels.back().Width, u' '));
            body.replace(QRegularExpression(QStringLiteral("\n +\n")), QStringLiteral("\n\n"));
            out << first + body;
            // A blank line inside a list keeps it going when an item follows.
            if (i + 1 < L.size() && TrimBlanks(L[i]).isEmpty() && ListItem().match(L[i + 1]).hasMatch()) {
                out << QString();
                ++i;
            }
        }
        return out.join(u'\n');
    }

    // A table as the conversion lays it out: columns at the places of the rule's "+", rows whose first cell is
    // empty continue the row above (its cells wrapped).
    QString Table(const QStringList& L, qsizetype& i)
    {
        const QString rule = L[i + 1];
        // Column k starts two past the k-th "+". Example: the rule "-----+-----" gives starts {0,
        // 7}, and the bar is expected at shown column 4, with its "|" under the "+".
        std::vector<qsizetype> starts{0};
        for (qsizetype p = rule.indexOf(u'+'); p >= 0; p = rule.indexOf(u'+', p + 1))
            starts.push_back(p + 2);
        // A row's first line: cells end at the " | " that stands at a column's end (columns count what the line
        // shows). The lines of its wrapped cells have spaces there instead.
        auto bars = [&](const QString& line) {
            std::vector<qsizetype> at;
            qsizetype from = 0;
            for (size_t k = 1; k < starts.size(); ++k) {
                qsizetype bar = line.indexOf(QStringLiteral(" | "), from);
                while (bar >= 0 && TTextEngine::CharCount(line.left(bar)) < starts[k] - 3)
                    bar = line.indexOf(QStringLiteral(" | "), bar + 1);
                if (bar < 0 || TTextEngine::CharCount(line.left(bar)) != starts[k] - 3)
                    return std::vector<qsizetype>{};
                at.push_back(bar);
                from = bar + 3;
            }
            return at;
        };
        auto split = [&](const QString& line, std::vector<qsizetype> at) {
            if (at.empty()) // a wrapped line: the columns' places, after the codes that close the text before
                for (size_t k = 1; k < starts.size(); ++k)
                    at.push_back(AtColumn(line, starts[k] - 3));
            QStringList c;
            qsizetype from = 0;
            for (qsizetype end : at) {
                c << line.mid(from, std::max<qsizetype>(0, end - from)).trimmed();
                from = std::min(line.size(), end + 3);
            }
            c << line.mid(from).trimmed();
            return c;
        };
        // The header row comes from line i, and i += 2 skips the rule. Rows then run until a blank
        // line or a line of another kind.
        std::vector<QStringList> rows{split(L[i], bars(L[i]))};
        i += 2;
        for (; i < L.size() && !TrimBlanks(L[i]).isEmpty() && !EndsParagraph(L[i]); ++i) {
            const std::vector<qsizetype> at = bars(L[i]);
            const QStringList cells = split(L[i], at);
            // A wrapped line is appended cell by cell to the row above. This happens only once
            // there is a body row and more than one column, so a wrapped line straight after the
            // header becomes its own row.
            if (rows.size() > 1 && at.empty() && starts.size() > 1) {
                for (qsizetype k = 0; k < cells.size(); ++k)
                    if (!cells[k].isEmpty())
                        rows.back()[k] = (rows.back()[k] + u' ' + cells[k]).trimmed();
                continue;
            }
            rows.push_back(cells);
        }
        QStringList out;
        auto row = [&](const QStringList& cells) {
            QStringList md;
            // Cells are rendered without line-start escaping. EscapeText escapes "|" so cell text
            // cannot split a cell.
            for (const QString& c : cells)
                md << Inline(c, false);
            out << QStringLiteral("| ") + md.join(QStringLiteral(" | ")) + QStringLiteral(" |");
        };
        row(rows[0]);
        // The separator has one "---" per column, matching the cell count split gives.
        out << QStringLiteral("|") + QStringLiteral(" --- |").repeated(qsizetype(starts.size()));
        for (size_t r = 1; r < rows.size(); ++r)
            row(rows[r]);
        return out.join(u'\n');
    }

    const TDocument& D;
    const TToMarkdownOptions& O;
    QString SingleName;
    QList<TNode*> Order;
    QHash<const TNode*, QString> Files;
    QHash<const TNode*, QString> Anchors;
    // The keys are BLOB names passed through NameKey, so names that give the same key share one
    // PNG.
    QHash<QString, QString> PictureNames; // BLOB key -> file
    QSet<QString> PictureTaken;
    std::vector<TMarkdownFile> PictureFiles;
};

} // namespace

std::vector<TMarkdownFile> ToMarkdown(const TDocument& doc, const TToMarkdownOptions& options, const QString& single)
{
    // The writer is temporary and lives only for this call, so its references to doc and options
    // stay valid.
    return TWriter(doc, options, single).Run();
}

void WriteMarkdownFiles(const std::vector<TMarkdownFile>& files, const QString& dir)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(dir))
        throw EMarkdownError(QStringLiteral("%1: cannot create the folder").arg(dir));
    for (const TMarkdownFile& f : files) {
        // QSaveFile replaces the target only on commit, so a failed write leaves that file as it
        // was. Files written before the failure stay written.
        QSaveFile out(QDir(dir).filePath(f.Name));
        if (!out.open(QIODevice::WriteOnly) || out.write(f.Data) != f.Data.size() || !out.commit())
            throw EMarkdownError(QStringLiteral("%1: cannot write: %2").arg(out.fileName(), out.errorString()));
    }
}
