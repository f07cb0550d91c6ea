/*
 * Converts between a node's edited text and its fields: SplitTextLines breaks text on CR LF, CR or
 * LF, and SplitNodeText lifts the @NODE, @NEXT, @PREV and @TOC lines out of non-HTML text.
 * ChangeLines and NodeResultText put those lines back in front of the body. Names swap underscores
 * and spaces on the way in and out. The rest serves the editor's controls: link lists, name keys,
 * block graphics and picture lines.
 */
#include "editor/nodetext.h"

#include "core/charset.h"
#include "core/document.h"

#include <algorithm>

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString AtParen = QStringLiteral("@(");
const QChar Copyright(0xA9);

QString trimmed(const QString& s)
{
    return TrimBlanks(s).toString();
}

} // namespace

QString DecodeName(QString s)
{
    return s.replace(u'_', u' ');
}

QString EncodeName(QString s)
{
    return s.replace(u' ', u'_');
}

QStringList SplitTextLines(const QString& s)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << s.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << s.mid(start);
    return lines;
}

TNodeText SplitNodeText(const QString& s, bool isHTML)
{
    TNodeText r;
    const QStringList lines = SplitTextLines(s);
    r.Lines.reserve(lines.size());
    for (QString line : lines) {
        if (isHTML || !line.startsWith(u'@')) {
            r.Lines << line.replace(AtParen, Copyright);
            continue;
        }
        // The word ends at the first space after the @, so "@NEXT" with no value stays an ordinary
        // text line.
        const qsizetype space = line.indexOf(u' ', 1);
        if (space < 0) {
            r.Lines << line.replace(AtParen, Copyright);
            continue;
        }
        // The word is compared in upper case, so "@next Main_Menu" sets Next to "Main Menu"; a
        // repeated directive overwrites the earlier one.
        const QString word = line.mid(1, space - 1).toUpper();
        const QString value = trimmed(line.mid(space + 1));
        if (word == u"NEXT")
            r.Next = DecodeName(value);
        else if (word == u"PREV")
            r.Prev = DecodeName(value);
        else if (word == u"TOC")
            r.TOC = DecodeName(value);
        else if (word == u"NODE")
            r.Name = DecodeName(value);
        else
            r.Lines << line; // any other directive stays as it is
    }
    return r;
}

QStringList ChangeLines(const QString& name, const QString& next, const QString& prev, const QString& toc,
                        const QStringList& memoLines)
{
    QStringList r;
    r.reserve(memoLines.size() + 4);
    // Only the name is trimmed; next, prev and toc go in as given, keep their spaces and are left
    // out only when empty.
    const QString n = trimmed(name);
    if (!n.isEmpty())
        r << QStringLiteral("@NODE ") + n;
    if (!next.isEmpty())
        r << QStringLiteral("@NEXT ") + next;
    if (!prev.isEmpty())
        r << QStringLiteral("@PREV ") + prev;
    if (!toc.isEmpty())
        r << QStringLiteral("@TOC ") + toc;
    r += memoLines;
    return r;
}

QString NodeResultText(const QString& name, const QString& next, const QString& prev, const QString& toc,
                       const QStringList& memoLines)
{
    QString r;
    auto add = [&r](const char* directive, const QString& value) {
        // Each value is trimmed and its spaces become underscores, so "Main Menu" is written
        // "@NODE Main_Menu"; a blank value writes no line.
        const QString v = trimmed(value);
        if (!v.isEmpty())
            r += QLatin1String(directive) + EncodeName(v) + CRLF;
    };
    add("@NODE ", name);
    add("@NEXT ", next);
    add("@PREV ", prev);
    add("@TOC ", toc);
    return r + JoinTextLines(memoLines);
}

QString JoinTextLines(const QStringList& lines)
{
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    QString r;
    r.reserve(size);
    for (const QString& line : lines) {
        r += line;
        r += CRLF;
    }
    return r;
}

QStringList LinkEntries(const TDocument* doc)
{
    QStringList names;
    if (doc) {
        names.reserve(doc->NodeCount());
        for (const TNode* n : doc->Nodes)
            names << trimmed(n->NodeName);
    }
    // The stable sort, which ignores case, keeps names that differ only in case in document order;
    // the none entry is put first only after sorting.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    names.prepend(NoneStr);
    return names;
}

int FindEntry(const QStringList& entries, const QString& value)
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].compare(value, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool NameCharAccepted(QChar c)
{
    // These four control codes are let through so the editing keys named here still reach a name
    // field.
    switch (c.unicode()) {
    case 0x01: // Ctrl+A
    case 0x03: // Ctrl+C
    case 0x08: // Backspace
    case 0x16: // Ctrl+V
        return true;
    default:
        return ValidNameChars(c);
    }
}

QChar BlockGraphic(int code)
{
    return ToUniCode(QChar(code));
}

bool HasBlockGraphics(const QString& text)
{
    // The codes 128 to 143 are checked in the Unicode form that BlockGraphic gives them.
    for (int code = 128; code <= 143; ++code)
        if (text.contains(BlockGraphic(code)))
            return true;
    return false;
}

TQuadrants BlockQuadrants(int b)
{
    // Bits 1 and 0 give the first two quadrants and bits 3 and 2 the last two, so b = 6 gives
    // {true, false, false, true}.
    return {(b & 2) != 0, (b & 1) != 0, (b & 8) != 0, (b & 4) != 0};
}

QString InsertPictureLine(const QString& text, int caret, const QString& name, int& lineStart)
{
    int at = std::clamp(caret, 0, int(text.size()));
    // Walks back over characters from code 32 up to the start of the caret's line, so the @IMAGE
    // line goes in before it: caret 5 in "ab\r\ncdef" stops at 4.
    while (at > 0 && text[at - 1].unicode() >= 32)
        --at;
    lineStart = at;
    QString r = text;
    r.insert(at, QStringLiteral("@IMAGE \"DATA:") + name + QStringLiteral("\"") + CRLF);
    return r;
}
