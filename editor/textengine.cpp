#include "editor/textengine.h"

#include "core/document.h"

#include <QDebug>
#include <QList>
#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcReflow, "tarnbrook.editor.reflow", QtInfoMsg)

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Codes are ASCII; comparing them "in upper case" must not let other scripts' letters fold onto them.
char16_t upperAscii(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') ? char16_t(u - 32) : u;
}

// Whether s holds the upper-case ASCII pattern at pos, ignoring letter case.
bool matchesAt(QStringView s, qsizetype pos, QLatin1StringView pattern)
{
    if (pos < 0 || pos + pattern.size() > s.size())
        return false;
    for (qsizetype i = 0; i < pattern.size(); ++i)
        if (upperAscii(s[pos + i]) != pattern[i].unicode())
            return false;
    return true;
}

bool equalsCI(QStringView s, QLatin1StringView pattern)
{
    return s.size() == pattern.size() && matchesAt(s, 0, pattern);
}

bool equalsCI(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i]))
            return false;
    return true;
}

// Removes trailing characters up to the space (control characters included), as a line trim does.
QString trimRight(QString s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1].unicode() <= 32)
        --end;
    s.truncate(end);
    return s;
}

QString trimRightSpaces(const QString& s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == u' ')
        --end;
    return s.left(end);
}

// The lines of an editing area's text, without their CR LF.
QStringList splitLines(const QString& text)
{
    QStringList lines = text.split(CRLF);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int lineOffset(const QStringList& lines, int y)
{
    int offset = 0;
    for (int i = 0; i < y && i < lines.size(); ++i)
        offset += int(lines[i].size()) + 2;
    return offset;
}

int lineOfOffset(const QString& text, int offset)
{
    return int(QStringView(text).left(std::clamp(offset, 0, int(text.size()))).count(u'\n'));
}

bool isStyleCodeAt(QStringView s, qsizetype p)
{
    return matchesAt(s, p, QLatin1StringView("@{B}")) || matchesAt(s, p, QLatin1StringView("@{I}")) ||
           matchesAt(s, p, QLatin1StringView("@{UB}")) || matchesAt(s, p, QLatin1StringView("@{UI}"));
}

// End of the inline code that starts at p ("@{"): just after its "}" outside double quotes, or the end of t.
qsizetype skipCode(QStringView t, qsizetype p)
{
    const qsizetype n = t.size();
    while (p < n) {
        const QChar c = t[p++];
        if (c == u'"') {
            const qsizetype close = t.indexOf(u'"', p);
            p = close < 0 ? n : close + 1;
        } else if (c == u'}') {
            break;
        }
    }
    return p;
}

// The pieces of a line up to pos: "@@", an inline code (to the next "}" outside double quotes, or the line's
// end), or one character. boundary: pos lies between two pieces; loneAt: the piece before pos is an "@" that is
// not part of "@@" (a code written after it would pair with it into the escape "@@").
struct TPieceEnd {
    bool boundary;
    bool loneAt;
};
TPieceEnd pieceEnd(const QString& text, qsizetype pos)
{
    qsizetype i = pos;
    while (i > 0 && text[i - 1] != u'\n' && text[i - 1] != u'\r')
        --i;
    bool loneAt = false;
    while (i < pos) {
        loneAt = false;
        if (text[i] == u'@' && i + 1 < text.size() && text[i + 1] == u'@') {
            i += 2;
        } else if (text[i] == u'@' && i + 1 < text.size() && text[i + 1] == u'{') {
            bool quoted = false;
            for (i += 2; i < text.size() && text[i] != u'\r' && text[i] != u'\n'; ++i) {
                if (text[i] == u'"')
                    quoted = !quoted;
                else if (!quoted && text[i] == u'}')
                    break;
            }
            if (i < text.size() && text[i] == u'}')
                ++i;
        } else {
            loneAt = text[i] == u'@';
            ++i;
        }
    }
    return {i == pos, loneAt};
}

// Whether a code written at pos reads back as that code and leaves the text around it as it was.
bool codeFitsAt(const QString& text, qsizetype pos)
{
    const TPieceEnd e = pieceEnd(text, pos);
    return e.boundary && !e.loneAt;
}

} // namespace

// A word is one inline code, or text up to and including its first space, or text up to a style code glued to
// it; the spaces that follow belong to the word.
QString GetWord(const QString& t, qsizetype& p)
{
    const qsizetype n = t.size();
    while (p < n && t[p] == u' ')
        ++p;
    const qsizetype begin = p;
    if (matchesAt(t, p, QLatin1StringView("@{"))) {
        p = skipCode(t, p);
    } else {
        while (p < n) {
            // The escape "@@" is taken whole: its second "@" starts no code, and an "@" after it may.
            if (matchesAt(t, p, QLatin1StringView("@@"))) {
                p += 2;
                continue;
            }
            if (p > begin && isStyleCodeAt(t, p))
                break;
            // A code glued to the text is taken whole, so a space inside a link's text cannot split the link.
            if (matchesAt(t, p, QLatin1StringView("@{"))) {
                p = skipCode(t, p);
                continue;
            }
            ++p;
            if (t[p - 1] == u' ')
                break;
        }
    }
    while (p < n && t[p] == u' ')
        ++p;
    return t.mid(begin, p - begin);
}

namespace {

void updateFormats(QString& formats, QStringView word)
{
    if (equalsCI(word, QLatin1StringView("@{B}")))
        formats += u'B';
    else if (equalsCI(word, QLatin1StringView("@{I}")))
        formats += u'I';
    else if (equalsCI(word, QLatin1StringView("@{UB}")) && formats.endsWith(u'B'))
        formats.chop(1);
    else if (equalsCI(word, QLatin1StringView("@{UI}")) && formats.endsWith(u'I'))
        formats.chop(1);
}

QString endFormats(const QString& formats)
{
    QString out;
    for (qsizetype i = formats.size() - 1; i >= 0; --i)
        out += formats[i] == u'B' ? QStringLiteral("@{ub}") : QStringLiteral("@{ui}");
    return out;
}

QString startFormats(const QString& formats)
{
    QString out;
    for (QChar f : formats)
        out += f == u'B' ? QStringLiteral("@{b}") : QStringLiteral("@{i}");
    return out;
}

// Offsets of every opening and closing code of x in r: where any tidy pattern for x has to start. One pass over
// the pieces of each line (as pieceEnd reads them), so that a line full of codes costs no more than its length.
void codeOffsets(const QString& r, QChar x, QList<qsizetype>& codes)
{
    codes.clear();
    const QByteArray open = QByteArray("@{") + char(x.unicode()) + '}';
    const QByteArray close = QByteArray("@{U") + char(x.unicode()) + '}';
    const QChar* d = r.constData();
    const qsizetype n = r.size();
    bool loneAt = false; // the piece before i is an "@" that is not part of "@@"
    for (qsizetype i = 0; i < n;) {
        if (d[i] == u'@' && i + 1 < n && d[i + 1] == u'@') {
            loneAt = false;
            i += 2;
        } else if (d[i] == u'@' && i + 1 < n && d[i + 1] == u'{') {
            // A code written after a lone "@" would pair with it into the escape "@@", so it is text there.
            if (!loneAt && (matchesAt(r, i, QLatin1StringView(open)) || matchesAt(r, i, QLatin1StringView(close))))
                codes << i;
            bool quoted = false;
            for (i += 2; i < n && d[i] != u'\r' && d[i] != u'\n'; ++i) {
                if (d[i] == u'"')
                    quoted = !quoted;
                else if (!quoted && d[i] == u'}')
                    break;
            }
            if (i < n && d[i] == u'}')
                ++i;
            loneAt = false;
        } else {
            loneAt = d[i] == u'@';
            ++i;
        }
    }
}

// Replaces every match of pattern (any case) by n spaces, again and again while a replacement joins a new match.
// Matches cannot overlap, so one left-to-right pass per round gives the same text as replacing one at a time.
// codes holds the offsets of the codes of x in r and is kept up to date. The text only shrinks, so it is rewritten
// in place.
void replaceAllCI(QString& r, QChar x, QList<qsizetype>& codes, const QString& pattern, int n)
{
    const QByteArray latin = pattern.toLatin1();
    const QLatin1StringView pat(latin);
    const qsizetype len = pattern.size();
    for (;;) {
        qsizetype read = 0, write = 0;
        QChar* d = nullptr;
        for (qsizetype at : std::as_const(codes)) {
            if (at < read || !matchesAt(r, at, pat))
                continue;
            if (!d)
                d = r.data();
            std::memmove(d + write, d + read, (at - read) * sizeof(QChar));
            write += at - read;
            std::fill(d + write, d + write + n, QChar(u' '));
            write += n;
            read = at + len;
        }
        if (!d)
            return;
        std::memmove(d + write, d + read, (r.size() - read) * sizeof(QChar));
        write += r.size() - read;
        r.truncate(write);
        codeOffsets(r, x, codes);
    }
}

} // namespace

void TidyUp(QString& r, QChar x)
{
    x = QChar(upperAscii(x));
    const QString open = QStringLiteral("@{") + x + u'}';
    const QString close = QStringLiteral("@{U") + x + u'}';
    QList<qsizetype> codes;
    codeOffsets(r, x, codes);
    for (int n = 0; n <= 5; ++n) {
        const QString spaces(n, u' ');
        replaceAllCI(r, x, codes, close + spaces + open, n);
        replaceAllCI(r, x, codes, open + spaces + close, n);
    }
}

namespace {

// "@" and a letter: a directive such as @IMAGE, which running text must never swallow.
bool isBodyDirective(const QString& line)
{
    if (line.size() < 2 || line[0] != u'@')
        return false;
    const char16_t c = upperAscii(line[1]);
    return c >= u'A' && c <= u'Z';
}

QString showBreaks(QString s)
{
    s.replace(CRLF, QStringLiteral("<BR>"));
    s.replace(u'\r', QStringLiteral("<BR>"));
    return s;
}

TBeepHandler& beepHandler()
{
    static TBeepHandler handler;
    return handler;
}

} // namespace

bool StartsWithNodeDirective(const QString& s)
{
    if (!s.startsWith(u'@'))
        return false;
    return !matchesAt(s, 0, QLatin1StringView("@{R}")) && !matchesAt(s, 0, QLatin1StringView("@{C}")) &&
           !matchesAt(s, 0, QLatin1StringView("@{J}")) && !s.startsWith(QStringLiteral("@@"));
}

bool StartsWithStyleDirective(const QString& s)
{
    return isStyleCodeAt(s, 0);
}

int TTextEngine::CharCount(const QString& s)
{
    const qsizetype n = s.size();
    int count = 0;
    qsizetype i = 0;
    while (i < n) {
        if (s[i] == u'@' && i + 1 < n && s[i + 1] == u'@') {
            ++count;
            i += 2;
        } else if (s[i] == u'@' && i + 1 < n && s[i + 1] == u'{') {
            // Only the quoted parts of a code are shown (a link's text).
            i += 2;
            bool quoted = false;
            while (i < n) {
                const QChar c = s[i++];
                if (c == u'"')
                    quoted = !quoted;
                else if (quoted)
                    ++count;
                else if (c == u'}')
                    break;
            }
        } else {
            ++count;
            ++i;
        }
    }
    qCDebug(lcReflow).noquote() << QStringLiteral("CharCount(\"%1\")=%2").arg(s, QString::number(count));
    return count;
}

void SystemBeep()
{
    if (const TBeepHandler& handler = beepHandler())
        handler();
}

TBeepHandler SetBeepHandler(TBeepHandler handler)
{
    TBeepHandler old = std::move(beepHandler());
    beepHandler() = std::move(handler);
    return old;
}

bool TTextEngine::GetParagraph(int& start, int& len) const
{
    const QString text = FEditor.Text();
    const QStringList lines = splitLines(text);
    const int count = int(lines.size());
    auto line = [&](int y) { return y >= 0 && y < count ? lines[y] : QString(); };

    int y = FEditor.CaretLine();
    if (trimRight(line(y)).isEmpty() || StartsWithNodeDirective(line(y)))
        return false;
    // Up to an empty line or just below a directive line; the first line of the text may be a directive.
    if (y > 0) {
        for (;;) {
            if (StartsWithNodeDirective(line(y))) {
                ++y;
                break;
            }
            --y;
            if (line(y).isEmpty()) {
                ++y;
                break;
            }
            if (y == 0)
                break;
        }
    }
    while (y < count && StartsWithNodeDirective(lines[y]))
        ++y;
    start = lineOffset(lines, y);
    // Down to the line before an empty line or a body directive (@IMAGE, @CODE, ...), or to the end of the text.
    // Lines that begin with an inline code go on: a re-flow starts lines with the bold and italic it carries over.
    for (;;) {
        ++y;
        if (y >= count) {
            y = count;
            break;
        }
        if (lines[y].isEmpty() || isBodyDirective(lines[y])) {
            --y;
            break;
        }
    }
    if (y >= count) {
        len = int(text.size()) - start;
    } else {
        const int end = lineOffset(lines, y) + int(lines[y].size());
        len = std::min(end - start + 2, int(text.size()) - start);
    }
    return true;
}

bool TTextEngine::GetMarkedLines(int& start, int& len) const
{
    const QString text = FEditor.Text();
    const QStringList lines = splitLines(text);
    int first, last;
    if (FEditor.SelLength() > 0) {
        first = lineOfOffset(text, FEditor.SelStart());
        last = lineOfOffset(text, FEditor.SelStart() + FEditor.SelLength() - 1);
    } else {
        first = last = FEditor.CaretLine();
    }
    start = std::min(lineOffset(lines, first), int(text.size()));
    const int end = std::min(lineOffset(lines, last + 1), int(text.size()));
    len = std::max(0, end - start);
    return true;
}

bool TTextEngine::GetMarkedText(int& start, int& len) const
{
    len = FEditor.SelLength();
    if (len <= 0) {
        start = 0;
        len = 0;
        return false;
    }
    start = FEditor.SelStart() + 1;
    return true;
}

QString TTextEngine::Reflow(const QString& paragraph, int width)
{
    QString p = paragraph;
    qCDebug(lcReflow).noquote() << "Pre-Paragraph:" << QString(p).replace(u'\r', QStringLiteral("<BR>"));

    // Lines without outer spaces (the first line keeps its indent) and without their alignment codes.
    p.replace(CRLF, QStringLiteral("\r"));
    QStringList parts = p.split(u'\r');
    bool seenJ = false, seenC = false, seenR = false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString& part = parts[i];
        if (i + 1 < parts.size())
            part = trimRightSpaces(part);
        if (i > 0) {
            qsizetype lead = 0;
            while (lead < part.size() && part[lead] == u' ')
                ++lead;
            part.remove(0, lead);
        }
        qsizetype at = 0;
        for (;;) {
            if (matchesAt(part, at, QLatin1StringView("@{J}")))
                seenJ = true;
            else if (matchesAt(part, at, QLatin1StringView("@{C}")))
                seenC = true;
            else if (matchesAt(part, at, QLatin1StringView("@{R}")))
                seenR = true;
            else
                break;
            at += 4;
        }
        part.remove(0, at);
    }
    // The running text: line breaks become spaces, runs of spaces one space.
    QString t;
    {
        const QString joined = parts.join(u' ');
        t.reserve(joined.size());
        for (QChar c : joined)
            if (c != u' ' || !t.endsWith(u' '))
                t += c;
    }
    qCDebug(lcReflow).noquote() << "Post-Paragraph:" << t;

    QString j;
    if (int(seenJ) + int(seenC) + int(seenR) == 1)
        j = seenC ? QStringLiteral("@{c}") : seenR ? QStringLiteral("@{r}") : QStringLiteral("@{j}");

    QString r, l, formats;
    auto complete = [&](bool carryFormats) {
        if (!j.isEmpty()) {
            if (r.isEmpty())
                r = j;
            else
                r.insert(r.lastIndexOf(u'\n') + 1, j);
        }
        QString line = trimRightSpaces(l);
        // A lone "@" at the end would pair with the closing code's "@": write it as the escape it stands for.
        if (carryFormats && !formats.isEmpty() && !line.isEmpty() && pieceEnd(line, line.size()).loneAt)
            line += u'@';
        r += line;
        if (carryFormats)
            r += endFormats(formats);
        r += CRLF;
        if (carryFormats)
            r += startFormats(formats);
    };
    qsizetype pos = 0;
    while (pos < t.size()) {
        const QString w = GetWord(t, pos);
        const QString trimmed = trimRightSpaces(w);
        if (CharCount(l + trimmed) > width) {
            if (!l.isEmpty())
                complete(true);
            l = w;
        } else {
            l += w;
        }
        // Also for a code that starts a new line: a span closed there must not stay open in the list.
        updateFormats(formats, trimmed);
    }
    if (j == QStringLiteral("@{j}"))
        j.clear(); // the last line of a paragraph is never fully justified
    if (!l.isEmpty())
        complete(false);
    qCDebug(lcReflow).noquote() << "Fixed:" << showBreaks(r);

    TidyUp(r, u'B');
    TidyUp(r, u'I');
    // A removed empty span at a line end ("word @{b}@{ub}") leaves the space before it.
    for (qsizetype brk = r.indexOf(CRLF); brk >= 0; brk = r.indexOf(CRLF, brk + 2)) {
        qsizetype first = brk;
        while (first > 0 && r[first - 1] == u' ')
            --first;
        r.remove(first, brk - first);
        brk = first;
    }

    return r;
}

void TTextEngine::Wrap()
{
    int start, len;
    if (!GetParagraph(start, len)) {
        SystemBeep();
        return;
    }
    const QString text = FEditor.Text();
    const QString pre = text.left(start);
    const QString post = text.mid(start + len);
    const QString r = Reflow(text.mid(start, len));
    FEditor.SetText(trimRight(pre + r + post));
    MoveTo(start + int(r.size()) - 2, 0);
}

void TTextEngine::Strip(QString& s, const QString& t)
{
    QString kept;
    while (s.startsWith(QStringLiteral("@{"))) {
        const qsizetype close = s.indexOf(u'}');
        if (close < 0)
            break;
        const QString token = s.left(close + 1);
        s.remove(0, close + 1);
        if (!equalsCI(token, t))
            kept += token;
    }
    s.prepend(kept);
}

void TTextEngine::TagLines(const QString& code, const QStringList& replaced, bool placeCaret)
{
    int start, len;
    GetMarkedLines(start, len);
    QString text = FEditor.Text();
    const QString block = text.mid(start, len);
    QString tagged;
    qsizetype pos = 0;
    while (pos < block.size()) {
        const qsizetype brk = block.indexOf(CRLF, pos);
        QString line = brk < 0 ? block.mid(pos) : block.mid(pos, brk - pos);
        pos = brk < 0 ? block.size() : brk + 2;
        line = trimRight(line);
        for (const QString& t : replaced)
            Strip(line, t);
        tagged += code + line + CRLF;
    }
    text.replace(start, len, tagged);
    FEditor.SetText(text);
    FEditor.Changed();
    if (placeCaret) {
        FEditor.SetFocus();
        FEditor.Select(start + int(tagged.size()), 0);
    }
}

void TTextEngine::Justify(QChar token)
{
    const QChar t = token.toLower();
    if (t != u'c' && t != u'r' && t != u'j')
        return;
    TagLines(QStringLiteral("@{") + t + u'}', {QStringLiteral("@{c}"), QStringLiteral("@{r}"), QStringLiteral("@{j}")},
             true);
}

void TTextEngine::HeaderBtnClick(int tag)
{
    if (tag < 1 || tag > 4)
        return;
    TagLines(QStringLiteral("@{h%1}").arg(tag),
             {QStringLiteral("@{h1}"), QStringLiteral("@{h2}"), QStringLiteral("@{h3}"), QStringLiteral("@{h4}")},
             false);
}

void TTextEngine::HeaderItemClick(const QString& caption)
{
    if (!caption.isEmpty())
        HeaderBtnClick(caption.back().digitValue());
}

void TTextEngine::Mark(QChar token)
{
    const QChar t = token.toLower();
    if (t != u'b' && t != u'i')
        return;
    int start, len;
    if (!GetMarkedText(start, len)) {
        SystemBeep();
        return;
    }
    const int at = start - 1;
    QString text = FEditor.Text();
    if (!codeFitsAt(text, at) || !codeFitsAt(text, at + len)) {
        SystemBeep(); // the codes would break a code or an "@@" and change what the text shows
        return;
    }
    text.insert(at + len, QStringLiteral("@{u") + t + u'}');
    text.insert(at, QStringLiteral("@{") + t + u'}');
    const int top = FEditor.TopLine();
    FEditor.SetText(text);
    FEditor.SetTopLine(top);
    MoveTo(at + 4, len);
}

void TTextEngine::Anchor(const QStringList& nodeNames, const TAnchorPrompts& prompts)
{
    int start, len;
    if (!GetMarkedText(start, len)) {
        FEditor.Select(0, int(FEditor.Text().size()));
        return;
    }
    const int at = start - 1;
    QString text = FEditor.Text();
    if (!codeFitsAt(text, at) || !codeFitsAt(text, at + len)) {
        SystemBeep(); // the selection begins or ends inside a code or an "@@"
        return;
    }
    QString m = text.mid(at, len);
    text.remove(at, len);

    // What the selection shows: codes taken out (to the next "}" outside double quotes; an "@{" without one
    // alone), "@@" as its "@", since a link shows its text as written.
    QString bare;
    bool codes = false;
    for (qsizetype i = 0; i < m.size();) {
        if (m[i] == u'@' && i + 1 < m.size() && m[i + 1] == u'@') {
            bare += u'@';
            i += 2;
        } else if (m[i] == u'@' && i + 1 < m.size() && m[i + 1] == u'{') {
            codes = true;
            qsizetype j = i + 2;
            bool quoted = false;
            while (j < m.size() && (quoted || m[j] != u'}')) {
                if (m[j] == u'"')
                    quoted = !quoted;
                ++j;
            }
            i = j < m.size() ? j + 1 : i + 2;
        } else {
            bare += m[i++];
        }
    }
    // The link text ends at the first double quote, and a link code cannot run over a line break.
    if (bare.contains(u'"') || bare.contains(u'\r') || bare.contains(u'\n')) {
        SystemBeep();
        if (prompts.Refused)
            prompts.Refused(AnchorRefusal);
        return;
    }

    if (codes) {
        const int answer = prompts.AskButtons
                               ? prompts.AskButtons(QStringLiteral("Markup Codes encountered"),
                                                    QStringLiteral("Anchor Text contains Markup Codes! This is "
                                                                   "not supported!"),
                                                    {QStringLiteral("Strip"), QStringLiteral("Cancel")})
                               : -1;
        if (answer != 0)
            return;
    }
    m = bare;

    QString target;
    if (!prompts.AskList ||
        !prompts.AskList(QStringLiteral("Make Anchor (Link)"), QStringLiteral("Node to link to:"), target, nodeNames))
        return;
    if (target.trimmed().isEmpty())
        return; // a link needs a target

    text.insert(at, QStringLiteral("@{\"") + m + QStringLiteral("\" LINK ") + target + u'}');
    const int top = FEditor.TopLine();
    FEditor.SetText(text);
    FEditor.SetTopLine(top);
    MoveTo(at + 3, int(m.size()));
}

void TTextEngine::Anchor(const TDocument& doc, const TAnchorPrompts& prompts)
{
    QStringList names;
    for (const TNode* node : doc.Nodes)
        names << node->NodeName;
    Anchor(names, prompts);
}

void TTextEngine::MoveTo(int caretPos, int selLength)
{
    FEditor.Select(caretPos, selLength);
    FEditor.Changed();
}
