#include "amigaguide.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <vector>

#include "core/document.h"

namespace {

char16_t upperAscii(char16_t c)
{
    return (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c;
}

char16_t code(QChar c)
{
    return c.unicode();
}
char16_t code(char c)
{
    return uchar(c);
}

// Whether s begins with the ASCII word (given in upper case), in any letter case.
template <class View> bool startsWord(View s, QLatin1StringView word)
{
    if (s.size() < word.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (upperAscii(code(s[i])) != char16_t(word[i].unicode()))
            return false;
    return true;
}

template <class View> bool isAmigaGuide(View text)
{
    qsizetype at = 0;
    const qsizetype n = text.size();
    while (at < n) {
        qsizetype end = at;
        while (end < n && code(text[end]) != '\n' && code(text[end]) != '\r')
            ++end;
        if (end > at && code(text[at]) == '@') {
            const View line = text.sliced(at, end - at);
            const QLatin1StringView word("@DATABASE");
            return startsWord(line, word) && (line.size() == word.size() || code(line[word.size()]) <= 32);
        }
        at = end + 1;
    }
    return false;
}

bool is(QStringView v, QLatin1StringView word)
{
    return v.compare(word, Qt::CaseInsensitive) == 0;
}

QStringView unquote(QStringView v)
{
    v = TrimBlanks(v);
    if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"')
        return v.sliced(1, v.size() - 2);
    return v;
}

// The first argument of v (a quoted text or a word) and what follows it.
QStringView firstArg(QStringView v, QStringView* rest = nullptr)
{
    v = TrimBlanks(v);
    qsizetype end;
    QStringView arg;
    if (v.startsWith(u'"')) {
        const qsizetype q = v.indexOf(u'"', 1);
        end = q < 0 ? v.size() : q + 1;
        arg = v.sliced(1, (q < 0 ? v.size() : q) - 1);
    } else {
        end = 0;
        while (end < v.size() && !IsBlank(v[end]))
            ++end;
        arg = v.first(end);
    }
    if (rest)
        *rest = TrimBlanks(v.sliced(end));
    return arg;
}

// The end of the code that starts at s[at] == '@', s[at + 1] == '{' (just past its "}"), and its width.
qsizetype codeEnd(QStringView s, qsizetype at, int& width)
{
    qsizetype i = at + 2;
    width = 0;
    if (i < s.size() && s[i] == u'"') {
        const qsizetype q = s.indexOf(u'"', i + 1);
        if (q >= 0) {
            width = int(q - i - 1);
            i = q + 1;
        }
    }
    const qsizetype close = s.indexOf(u'}', i);
    return close < 0 ? s.size() : close + 1;
}

// Greedy re-flow of one paragraph of Guide text to the wrap width; the paragraph's indentation stays on its
// first line. A word wider than a line stands alone on its line.
void wrapParagraph(QStringView p, QStringList& out)
{
    qsizetype i = 0;
    while (i < p.size() && p[i] == u' ')
        ++i;
    if (i == p.size()) {
        out << QString();
        return;
    }
    QString line = p.first(i).toString();
    int width = int(i);
    bool empty = true;
    while (i < p.size()) {
        while (i < p.size() && p[i] == u' ')
            ++i;
        if (i == p.size())
            break;
        const qsizetype from = i;
        int w = 0;
        // A word without codes or at signs is as wide as it is long.
        qsizetype end = p.indexOf(u' ', i);
        if (end < 0)
            end = p.size();
        if (!p.sliced(i, end - i).contains(u'@')) {
            w = int(end - i);
            i = end;
        }
        while (i < p.size() && p[i] != u' ') {
            if (p[i] == u'@' && i + 1 < p.size() && p[i + 1] == u'{') {
                int cw;
                i = codeEnd(p, i, cw);
                w += cw;
            } else if (p[i] == u'@' && i + 1 < p.size() && p[i + 1] == u'@') {
                i += 2;
                ++w;
            } else {
                ++i;
                ++w;
            }
        }
        const QStringView word = p.sliced(from, i - from);
        if (empty) {
            line += word;
            width += w;
            empty = false;
        } else if (width + 1 + w <= AmigaGuideWrapWidth) {
            line += u' ';
            line += word;
            width += 1 + w;
        } else {
            out << line;
            line = word.toString();
            width = w;
        }
    }
    out << line;
}

enum class TWrap { None, Word, Smart };

// A file name compared as the Amiga does (letter case does not count) and as the Guide reader leaves it
// ("_" is read as a space).
QString fileKey(QStringView name)
{
    return TrimBlanks(name).toString().replace(u'_', u' ').toUpper();
}

// The path of the file called name in the folder of guideFile, as fileKey compares names.
std::optional<QString> fileBeside(const QString& guideFile, QStringView name)
{
    name = TrimBlanks(name);
    if (guideFile.isEmpty() || name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(u':') ||
        name == u"." || name == u"..")
        return std::nullopt;
    const QDir dir = QFileInfo(guideFile).absoluteDir();
    const QString key = fileKey(name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Readable | QDir::Hidden);
    for (const QString& e : entries)
        if (fileKey(e) == key)
            return dir.filePath(e);
    return std::nullopt;
}

class TAmigaReader {
public:
    TAmigaReader(TDocument& doc, TReadLog* log) : D(doc), Log(log) {}

    void Run(QStringView text)
    {
        int lineNo = 0;
        qsizetype at = 0;
        const qsizetype n = text.size();
        while (at < n) {
            qsizetype end = at;
            // A search for a single character runs vectorised.
            const qsizetype lf = text.indexOf(u'\n', at);
            end = lf < 0 ? n : lf;
            const qsizetype cr = QStringView(text.data(), end).indexOf(u'\r', at);
            if (cr >= 0)
                end = cr;
            ++lineNo;
            Line(text.sliced(at, end - at), lineNo);
            at = end + 1;
            if (end < n && text[end] == u'\r' && at < n && text[at] == u'\n')
                ++at;
        }
        EndNode();
        Finish();
    }

private:
    struct TNodeInfo {
        TNode* Node;
        bool Next = false, Prev = false, TOC = false;
        QString Title;
    };

    void Note(int line, const QString& text)
    {
        if (Log)
            Log->Notes.push_back({line, text});
    }

    QString Fixed(QStringView raw, TReadLog::Kind kind, int line)
    {
        bool removed = false;
        // Trimmed once more: an underscore at either end turns into a blank.
        QString name = FixNodeName(raw, removed);
        if (!name.isEmpty() && (IsBlank(name.front()) || IsBlank(name.back())))
            name = TrimBlanks(name).toString();
        if (removed) {
            D.NameFix = true;
            if (Log)
                Log->Fixes.push_back({line, kind, TrimBlanks(raw).toString(), name});
        }
        return name;
    }

    // "@" and a letter, "$VER:" or "(C)" at the start of a line; "@{" begins text with a code, and an "@" before
    // anything else is text.
    static bool IsDirective(QStringView s)
    {
        if (s.size() < 2 || s[0] != u'@')
            return false;
        const char16_t c = upperAscii(s[1].unicode());
        return (c >= 'A' && c <= 'Z') || c == '$' || c == '(';
    }

    void Line(QStringView s, int lineNo)
    {
        if (IsDirective(s)) {
            Directive(s, lineNo);
            return;
        }
        if (!Current)
            return; // text outside nodes is not shown by AmigaGuide either
        Raw.push_back(ConvertText(s, lineNo));
    }

    void Directive(QStringView s, int lineNo)
    {
        QStringView body = s.sliced(1);
        QString word;
        QStringView value;
        if (startsWord(body, QLatin1StringView("$VER:"))) {
            word = QStringLiteral("$VER:");
            value = body.sliced(5);
        } else if (startsWord(body, QLatin1StringView("(C)"))) {
            word = QStringLiteral("(C)");
            value = body.sliced(3);
        } else {
            qsizetype e = 0;
            while (e < body.size() && !IsBlank(body[e]))
                ++e;
            word = body.first(e).toString().toUpper();
            value = body.sliced(e);
        }
        value = TrimBlanks(value);

        if (word == u"NODE") {
            EndNode();
            StartNode(value, lineNo);
        } else if (word == u"ENDNODE") {
            EndNode();
            // Another directive may follow on the same line.
            if (IsDirective(value))
                Directive(value, lineNo);
        } else if (word == u"DATABASE") {
            if (!SeenDatabase) {
                SeenDatabase = true;
                Database = unquote(value).toString();
                Note(lineNo, QStringLiteral("AmigaGuide database read as a Guide"));
            }
        } else if (word == u"AUTHOR") {
            D.Author = unquote(value).toString();
        } else if (word == u"(C)") {
            D.Copyright = unquote(value).toString();
        } else if (word == u"$VER:") {
            D.Version = unquote(value).toString();
        } else if (word == u"REM" || word == u"REMARK") {
        } else if (word == u"WORDWRAP" || word == u"SMARTWRAP") {
            (Current ? NodeWrap : GlobalWrap) = word == u"WORDWRAP" ? TWrap::Word : TWrap::Smart;
        } else if (word == u"INDEX") {
            const QStringView target = firstArg(value);
            if (target.contains(u'/'))
                Note(lineNo, QStringLiteral("@INDEX into another file ignored: \"%1\"").arg(target));
            else if (!target.isEmpty() && (!Current || D.Index.isEmpty())) {
                D.Index = Fixed(target, TReadLog::Kind::Link, lineNo);
                if (Log)
                    Log->IndexLine = lineNo;
            }
        } else if (Current && word == u"TITLE") {
            Info.back().Title = unquote(value).toString();
        } else if (Current && (word == u"NEXT" || word == u"PREV" || word == u"TOC")) {
            LinkDirective(word, firstArg(value), lineNo);
        } else {
            Note(lineNo, QStringLiteral("AmigaGuide directive ignored: @%1").arg(word));
        }
    }

    void StartNode(QStringView value, int lineNo)
    {
        QStringView rest;
        const QStringView raw = firstArg(value, &rest);
        TNode* node;
        try {
            node = D.AddNode(Fixed(raw, TReadLog::Kind::Node, lineNo));
        } catch (const EDuplicateError& e) {
            throw EParserError(e.message(), lineNo);
        }
        Current = node;
        Info.push_back(TNodeInfo{node, false, false, false, unquote(rest).toString()});
        NodeWrap = GlobalWrap;
        Bold = Italic = Underline = ShownBold = ShownItalic = false;
    }

    void LinkDirective(const QString& word, QStringView target, int lineNo)
    {
        TNodeInfo& info = Info.back();
        (word == u"NEXT" ? info.Next : word == u"PREV" ? info.Prev : info.TOC) = true;
        if (target.contains(u'/')) {
            Note(lineNo, QStringLiteral("@%1 into another file ignored: \"%2\"").arg(word, target));
            return;
        }
        const TReadLog::Kind kind = word == u"NEXT"   ? TReadLog::Kind::Next
                                    : word == u"PREV" ? TReadLog::Kind::Prev
                                                      : TReadLog::Kind::TOC;
        const QString name = Fixed(target, kind, lineNo);
        if (name.isEmpty() || name == NoneStr)
            return;
        (kind == TReadLog::Kind::Next   ? Current->NextNode
         : kind == TReadLog::Kind::Prev ? Current->PrevNode
                                        : Current->TOCNode) = name;
        if (Log)
            Log->Refs.push_back({lineNo, kind, name});
    }

    // ---- Text

    // Characters the Guide format reads as Spectrum graphics: the control codes 127 to 159 are dropped and a
    // no-break space becomes a space.
    static bool IsSpecial(char16_t c) { return c == '@' || c == '\\' || c == '\t' || (c >= 0x7F && c <= 0xA0); }

    void AddText(QString& out, QChar c)
    {
        if (c.unicode() >= 0x7F && c.unicode() < 0xA0)
            return;
        if (c.unicode() == 0xA0)
            c = u' ';
        if (c == u'@') {
            out += QLatin1StringView("@@");
            ++Col;
            AfterAt = true;
            return;
        }
        if (c == u'\t') {
            const int spaces = 8 - Col % 8;
            out += QString(spaces, u' ');
            Col += spaces;
        } else {
            BeforeText(out, c);
            out += c;
            ++Col;
        }
        AfterAt = false;
    }

    // A literal "{" right after a literal at sign ("@@") would make the Guide reader see the "@{" of a code in
    // them; an empty code between the two keeps them apart.
    void BeforeText(QString& out, QChar first)
    {
        if (AfterAt && first == u'{')
            out += QLatin1StringView("@{}");
    }

    void AddText(QString& out, QStringView s)
    {
        for (QChar c : s)
            AddText(out, c);
    }

    // Bold, and italic for both italic and underline (the Next has no underline).
    void ApplyStyle(QString& out)
    {
        if (Bold != ShownBold) {
            out += Bold ? QLatin1StringView("@{b}") : QLatin1StringView("@{ub}");
            ShownBold = Bold;
            AfterAt = false;
        }
        const bool italic = Italic || Underline;
        if (italic != ShownItalic) {
            out += italic ? QLatin1StringView("@{i}") : QLatin1StringView("@{ui}");
            ShownItalic = italic;
            AfterAt = false;
        }
    }

    // One line of node text as Guide text; "\n" marks a line break asked for by @{line} or @{par}.
    QString ConvertText(QStringView s, int lineNo)
    {
        QString out;
        out.reserve(s.size() + 8);
        Col = 0;
        AfterAt = false;
        const qsizetype n = s.size();
        qsizetype i = 0;
        while (i < n) {
            // Plain runs go over in one piece.
            qsizetype run = i;
            while (run < n && !IsSpecial(s[run].unicode()))
                ++run;
            if (run > i) {
                BeforeText(out, s[i]);
                AfterAt = false;
                out += s.sliced(i, run - i);
                Col += int(run - i);
                i = run;
                if (i == n)
                    break;
            }
            const QChar c = s[i];
            if (c == u'\\' && i + 1 < n && (s[i + 1] == u'\\' || s[i + 1] == u'@')) {
                AddText(out, s[i + 1]);
                i += 2;
            } else if (c == u'@' && i + 1 < n && s[i + 1] == u'{') {
                i = Code(s, i, out, lineNo);
            } else {
                AddText(out, c);
                ++i;
            }
        }
        return out;
    }

    // The code at s[at] ("@{"); returns the position after it.
    qsizetype Code(QStringView s, qsizetype at, QString& out, int lineNo)
    {
        // The closing brace outside double quotes.
        qsizetype j = at + 2;
        bool quoted = false;
        for (; j < s.size(); ++j) {
            if (s[j] == u'"')
                quoted = !quoted;
            else if (s[j] == u'}' && !quoted)
                break;
        }
        if (j >= s.size()) {
            AddText(out, s.sliced(at)); // never closed: the rest of the line as it stands
            return s.size();
        }
        const QStringView code = TrimBlanks(s.sliced(at + 2, j - at - 2));
        const qsizetype next = j + 1;
        if (code.startsWith(u'"')) {
            QuotedCode(s.sliced(at, next - at), code, out, lineNo);
            return next;
        }
        qsizetype e = 0;
        while (e < code.size() && !IsBlank(code[e]))
            ++e;
        const QStringView word = code.first(e);
        if (is(word, QLatin1StringView("B")))
            Bold = true;
        else if (is(word, QLatin1StringView("UB")))
            Bold = false;
        else if (is(word, QLatin1StringView("I")))
            Italic = true;
        else if (is(word, QLatin1StringView("UI")))
            Italic = false;
        else if (is(word, QLatin1StringView("U")))
            Underline = true;
        else if (is(word, QLatin1StringView("UU")))
            Underline = false;
        else if (is(word, QLatin1StringView("PLAIN")))
            Bold = Italic = Underline = false;
        else if (is(word, QLatin1StringView("LINE"))) {
            out += u'\n';
            Col = 0;
            AfterAt = false;
            Breaks = true;
        } else if (is(word, QLatin1StringView("PAR"))) {
            out += QLatin1StringView("\n\n");
            Col = 0;
            AfterAt = false;
            Breaks = true;
        } else if (is(word, QLatin1StringView("TAB")))
            AddText(out, QChar(u'\t'));
        // Colour codes (fg, bg, apen, bpen) and the layout codes of later AmigaGuide versions are left out.
        ApplyStyle(out);
        return next;
    }

    void QuotedCode(QStringView whole, QStringView code, QString& out, int lineNo)
    {
        const qsizetype q = code.indexOf(u'"', 1);
        if (q < 0) {
            AddText(out, whole);
            return;
        }
        const QStringView label = code.sliced(1, q - 1);
        QStringView rest = TrimBlanks(code.sliced(q + 1));
        qsizetype e = 0;
        while (e < rest.size() && !IsBlank(rest[e]))
            ++e;
        const QStringView command = rest.first(e);
        const QStringView target = firstArg(rest.sliced(e));
        if ((!is(command, QLatin1StringView("LINK")) && !is(command, QLatin1StringView("ALINK"))) || target.isEmpty()) {
            // Anything else would run a program, a script or a window command on the Amiga: shown, never run.
            AddText(out, whole);
            Note(lineNo, QStringLiteral("%1 command shown as text, never run: %2")
                             .arg(command.isEmpty() ? QStringLiteral("empty") : command.toString().toUpper(), whole));
            return;
        }
        QString name;
        const qsizetype slash = target.lastIndexOf(u'/');
        if (slash >= 0) {
            const QStringView file = target.first(slash);
            const QString node = Fixed(target.sliced(slash + 1), TReadLog::Kind::Link, lineNo);
            if (!FileExists(file)) {
                AddText(out, label);
                Note(lineNo, QStringLiteral("link into another file shown as text (no such file beside the Guide): "
                                            "\"%1\"")
                                 .arg(target));
                return;
            }
            name = file.toString() + u'/' + node;
        } else {
            name = Fixed(target, TReadLog::Kind::Link, lineNo);
            if (Log)
                Log->Refs.push_back({lineNo, TReadLog::Kind::Link, name});
        }
        // The label as the renderer takes it: text between the quotes, no escapes, no closing brace.
        out += QLatin1StringView("@{\"");
        AfterAt = false;
        for (QChar c : label) {
            if (c.unicode() >= 0x7F && c.unicode() < 0xA0)
                continue;
            out += c == u'}' ? QChar(u')') : c == u'{' ? QChar(u'(') : c.unicode() == 0xA0 ? QChar(u' ') : c;
        }
        out += QLatin1StringView("\" LINK ");
        out += name;
        out += u'}';
        Col += int(label.size());
    }

    bool FileExists(QStringView file)
    {
        const QString key = file.toString();
        auto it = Files.constFind(key);
        if (it == Files.constEnd())
            it = Files.insert(key, fileBeside(D.FileName, file).has_value());
        return *it;
    }

    // ---- Nodes

    void EndNode()
    {
        if (!Current)
            return;
        QStringList& text = Current->Text;
        const auto addLines = [&text](QStringView s) {
            qsizetype from = 0;
            for (qsizetype nl; (nl = s.indexOf(u'\n', from)) >= 0; from = nl + 1)
                text << s.sliced(from, nl - from).toString();
            text << s.sliced(from).toString();
        };
        const auto wrap = [&text](QStringView s) {
            qsizetype from = 0;
            for (qsizetype nl; (nl = s.indexOf(u'\n', from)) >= 0; from = nl + 1)
                wrapParagraph(s.sliced(from, nl - from), text);
            wrapParagraph(s.sliced(from), text);
        };
        switch (NodeWrap) {
        case TWrap::None:
            text.reserve(text.size() + qsizetype(Raw.size()));
            for (const QString& r : Raw)
                if (Breaks && r.contains(u'\n'))
                    addLines(r);
                else
                    text << r;
            break;
        case TWrap::Word:
            for (const QString& r : Raw)
                wrap(r);
            break;
        case TWrap::Smart: {
            // Paragraphs are separated by empty lines; the lines of one paragraph flow together.
            QString para;
            bool open = false;
            for (const QString& r : Raw) {
                const QStringView t = TrimBlanks(r);
                if (t.isEmpty()) {
                    if (open)
                        wrap(para);
                    open = false;
                    text << QString();
                    continue;
                }
                if (!open) {
                    para = TrimBlanksRight(r).toString();
                    open = true;
                } else {
                    para += u' ';
                    para += t;
                }
            }
            if (open)
                wrap(para);
            break;
        }
        }
        // A Guide line that begins with "@" is a directive; text that begins with an at sign ("@@") is kept as
        // text behind an empty code.
        for (QString& line : text) {
            const qsizetype keep = TrimBlanksRight(line).size();
            if (keep != line.size())
                line.truncate(keep);
            if (line.startsWith(QLatin1StringView("@@")))
                line.prepend(QLatin1StringView("@{}"));
        }
        Raw.clear();
        Breaks = false;
        Current = nullptr;
    }

    void Finish()
    {
        // AmigaGuide opens at the node called MAIN; its Browse buttons go through the nodes in file order and
        // its Contents button goes to MAIN unless a node names another.
        TNode* main = D.GetNode(u"MAIN");
        if (main)
            D.FirstNode = main;
        for (size_t k = 0; k < Info.size(); ++k) {
            TNodeInfo& info = Info[k];
            TNode* n = info.Node;
            // A node called "<None>" cannot be linked to: that value means no link.
            if (!info.Next && k + 1 < Info.size() && Info[k + 1].Node->NodeName != NoneStr)
                n->NextNode = Info[k + 1].Node->NodeName;
            if (!info.Prev && k > 0 && Info[k - 1].Node->NodeName != NoneStr)
                n->PrevNode = Info[k - 1].Node->NodeName;
            if (!info.TOC && main && n != main)
                n->TOCNode = main->NodeName;
            const auto cmd = [n](QLatin1StringView word, const QString& value) {
                if (!value.isEmpty())
                    n->CMDs << QStringLiteral("@") + word + u' ' + QString(value).replace(u' ', u'_');
            };
            cmd(QLatin1StringView("NEXT"), n->NextNode);
            cmd(QLatin1StringView("PREV"), n->PrevNode);
            cmd(QLatin1StringView("TOC"), n->TOCNode);
        }
        QString title;
        if (D.FirstNode)
            for (const TNodeInfo& info : Info)
                if (info.Node == D.FirstNode)
                    title = info.Title;
        D.Title = title.isEmpty() ? Database : title;
    }

    TDocument& D;
    TReadLog* Log;
    TNode* Current = nullptr;
    std::vector<TNodeInfo> Info; // every node, in file order
    std::vector<QString> Raw;    // the current node's text lines as Guide text, before wrapping
    TWrap GlobalWrap = TWrap::None, NodeWrap = TWrap::None;
    bool Bold = false, Italic = false, Underline = false, ShownBold = false, ShownItalic = false;
    int Col = 0;
    bool Breaks = false;  // the current node's text holds "\n" line breaks
    bool AfterAt = false; // the last text written was a literal at sign
    bool SeenDatabase = false;
    QString Database;
    QHash<QString, bool> Files; // file names of file links: whether they lie beside the Guide
};

} // namespace

bool IsAmigaGuide(QStringView text)
{
    return isAmigaGuide(text);
}

bool IsAmigaGuide(QByteArrayView bytes)
{
    return isAmigaGuide(bytes);
}

void ReadAmigaGuide(TDocument& doc, QStringView text, TReadLog* log)
{
    TAmigaReader(doc, log).Run(text);
    if (doc.Nodes.IsEmpty())
        throw EParserError(NoNodesMessage(doc.FileName));
}

std::optional<TFileLink> FileLinkTarget(const QString& guideFile, QStringView target)
{
    const qsizetype slash = target.lastIndexOf(u'/');
    if (slash <= 0)
        return std::nullopt;
    const std::optional<QString> path = fileBeside(guideFile, target.first(slash));
    if (!path)
        return std::nullopt;
    return TFileLink{*path, TrimBlanks(target.sliced(slash + 1)).toString()};
}
