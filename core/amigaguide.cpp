#include "amigaguide.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/document.h"
#include "core/inlinecodes.h"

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

// Scans of UTF-16 text go eight units at a time with SSE2 (four, in a 64-bit word, elsewhere) past units that
// cannot stop them. In the 64-bit form Lanes holds 1 in each 16-bit lane; masks mark lanes that may stop a scan,
// and are exact for the lowest lane they mark.
#ifdef __SSE2__
__m128i load8(const char16_t* d)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
}
__m128i equal8(__m128i v, char16_t c)
{
    return _mm_cmpeq_epi16(v, _mm_set1_epi16(short(c)));
}
#else
constexpr uint64_t Lanes = 0x0001000100010001u, LaneHighs = 0x8000800080008000u;
constexpr bool LittleEndian = std::endian::native == std::endian::little;

// Lanes of v that hold c (a borrow may also mark lanes above a marked one).
constexpr uint64_t lanesEqual(uint64_t v, char16_t c)
{
    const uint64_t x = v ^ (Lanes * c);
    return (x - Lanes) & ~x & LaneHighs;
}

// Lanes of v that hold c, exactly.
constexpr uint64_t lanesEqualExact(uint64_t v, char16_t c)
{
    constexpr uint64_t Low = ~LaneHighs;
    const uint64_t x = v ^ (Lanes * c);
    return ~(((x & Low) + Low) | x) & LaneHighs;
}

uint64_t load4(const char16_t* d)
{
    uint64_t v;
    std::memcpy(&v, d, sizeof v);
    return v;
}
#endif

// Where a word of Guide text ends, or a code or an at sign in it begins: a blank or an at sign.
struct TWordStop {
    static bool Is(char16_t c) { return c == u' ' || c == u'@'; }
#ifdef __SSE2__
    static __m128i Lanes8(__m128i v)
    {
        return _mm_or_si128(equal8(v, u' '), equal8(v, u'@'));
    }
#else
    static uint64_t Lanes4(uint64_t v)
    {
        return lanesEqual(v, u' ') | lanesEqual(v, u'@');
    }
#endif
};

// What the conversion of AmigaGuide text cannot copy as it stands: an at sign, a backslash, a tab, and the codes
// that the Guide format reads as Spectrum graphics (the control codes 127 to 159 are dropped and a no-break space
// becomes a space). The masks mark every code from 0x7F up.
struct TSpecialStop {
    static bool Is(char16_t c) { return c == '@' || c == '\\' || c == '\t' || (c >= 0x7F && c <= 0xA0); }
#ifdef __SSE2__
    static __m128i Lanes8(__m128i v)
    {
        const __m128i from7F = _mm_xor_si128(
            _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(0x7E)), _mm_setzero_si128()), _mm_set1_epi16(-1));
        return _mm_or_si128(_mm_or_si128(equal8(v, u'@'), equal8(v, u'\\')), _mm_or_si128(equal8(v, u'\t'), from7F));
    }
#else
    static uint64_t Lanes4(uint64_t v)
    {
        return lanesEqual(v, u'@') | lanesEqual(v, u'\\') | lanesEqual(v, u'\t') |
               (((v + Lanes * 0x7F81u) | v) & LaneHighs);
    }
#endif
};

// The first position in d[i, n) that holds a unit of Stop, n when there is none.
template <class Stop> qsizetype scanTo(const char16_t* d, qsizetype i, qsizetype n)
{
#ifdef __SSE2__
    while (i + 8 <= n) {
        const int m = _mm_movemask_epi8(Stop::Lanes8(load8(d + i)));
        if (m == 0) {
            i += 8;
            continue;
        }
        i += std::countr_zero(unsigned(m)) / 2;
        if (Stop::Is(d[i]))
            return i;
        ++i;
    }
#else
    if constexpr (LittleEndian) {
        while (i + 4 <= n) {
            const uint64_t m = Stop::Lanes4(load4(d + i));
            if (m == 0) {
                i += 4;
                continue;
            }
            i += std::countr_zero(m) / 16;
            if (Stop::Is(d[i]))
                return i;
            ++i;
        }
    }
#endif
    while (i < n && !Stop::Is(d[i]))
        ++i;
    return i;
}

// The first position in d[from, to) that holds an at sign or a blank right after a blank (0 < from, to <= n),
// to when there is none. Units up to n may be read.
qsizetype firstIrregular(const char16_t* d, qsizetype from, qsizetype to, [[maybe_unused]] qsizetype n)
{
    qsizetype i = from;
#ifdef __SSE2__
    // The last eight units may reach past to, and are masked.
    for (; i < to && i + 8 <= n; i += 8) {
        const __m128i v = load8(d + i);
        const __m128i blanks = _mm_and_si128(equal8(v, u' '), equal8(load8(d + i - 1), u' '));
        unsigned m = unsigned(_mm_movemask_epi8(_mm_or_si128(equal8(v, u'@'), blanks)));
        if (to - i < 8)
            m &= (1u << (2 * (to - i))) - 1;
        if (m != 0)
            return i + std::countr_zero(m) / 2;
    }
    if (i > to)
        return to;
#else
    if constexpr (LittleEndian) {
        uint64_t before = d[i - 1] == u' ' ? 0x8000u : 0; // the blank before, in the place of lane 0
        for (; i + 4 <= to; i += 4) {
            const uint64_t v = load4(d + i);
            const uint64_t blanks = lanesEqualExact(v, u' ');
            const uint64_t m = lanesEqualExact(v, u'@') | (blanks & ((blanks << 16) | before));
            if (m != 0)
                return i + std::countr_zero(m) / 16;
            before = blanks >> 48;
        }
    }
#endif
    for (; i < to; ++i)
        if (d[i] == u'@' || (d[i] == u' ' && d[i - 1] == u' '))
            return i;
    return to;
}

// The end of the code that starts at s[at] == '@', s[at + 1] == '{' (just past its "}"), and its width. Codes
// are short: plain loops, no library search.
qsizetype codeEnd(QStringView s, qsizetype at, int& width)
{
    const char16_t* d = s.utf16();
    const qsizetype n = s.size();
    qsizetype i = at + 2;
    width = 0;
    if (i < n && d[i] == u'"') {
        qsizetype q = i + 1;
        while (q < n && d[q] != u'"')
            ++q;
        if (q < n) {
            width = int(q - i - 1);
            i = q + 1;
        }
    }
    while (i < n && d[i] != u'}')
        ++i;
    return i < n ? i + 1 : n;
}

enum class TWrap { None, Word, Smart };

// Text put together a piece at a time: a plain buffer whose growth check is inline, where QString calls into the
// library for every piece.
class TText {
public:
    qsizetype Size() const { return N; }
    QStringView View() const { return QStringView(D.get(), N); }
    void Clear() { N = 0; }
    TText& operator+=(char16_t c)
    {
        Room(1);
        D[N++] = c;
        return *this;
    }
    TText& operator+=(QChar c) { return *this += c.unicode(); }
    TText& operator+=(QStringView s)
    {
        Room(s.size());
        std::copy_n(s.utf16(), s.size(), D.get() + N);
        N += s.size();
        return *this;
    }
    TText& operator+=(QLatin1StringView s)
    {
        Room(s.size());
        for (const char c : s)
            D[N++] = uchar(c);
        return *this;
    }
    void Fill(char16_t c, qsizetype count)
    {
        Room(count);
        std::fill_n(D.get() + N, count, c);
        N += count;
    }

private:
    void Room(qsizetype more)
    {
        if (Capacity - N < more)
            Grow(more);
    }
    void Grow(qsizetype more)
    {
        Capacity = std::max(2 * Capacity, N + more + 1024);
        auto d = std::make_unique_for_overwrite<char16_t[]>(size_t(Capacity));
        std::copy_n(D.get(), N, d.get());
        D = std::move(d);
    }

    std::unique_ptr<char16_t[]> D;
    qsizetype N = 0, Capacity = 0;
};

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
        Lines(text.utf16(), text.size(),
              [this](const char16_t* s, qsizetype n, int lineNo) { Line(QStringView(s, n), lineNo); });
    }

    // ISO 8859-1 bytes go over to Unicode a line at a time, into one buffer that stays in the cache, in place of
    // a copy of the whole file at twice its size.
    void Run(QByteArrayView bytes)
    {
        QString buffer;
        Lines(bytes.data(), bytes.size(), [this, &buffer](const char* s, qsizetype n, int lineNo) {
            buffer.resize(0); // keeps the buffer
            buffer.append(QLatin1StringView(s, n));
            Line(buffer, lineNo);
        });
    }

private:
    // The position of c in text[from, n), n when there is none.
    static qsizetype find(const char* text, qsizetype from, qsizetype n, char c)
    {
        const void* p = std::memchr(text + from, c, size_t(n - from));
        return p ? static_cast<const char*>(p) - text : n;
    }
    static qsizetype find(const char16_t* text, qsizetype from, qsizetype n, char c)
    {
        const qsizetype at = QStringView(text, n).indexOf(QChar(QLatin1Char(c)), from);
        return at < 0 ? n : at;
    }

    // Calls line for each line of the text (ended by CR LF, LF or CR) with its number.
    template <class Char, class F> void Lines(const Char* text, qsizetype n, F line)
    {
        int lineNo = 0;
        qsizetype at = 0;
        // The next LF and CR at or after at, each searched for again only once passed.
        qsizetype lf = -1, cr = -1;
        while (at < n) {
            if (lf < at)
                lf = find(text, at, n, '\n');
            if (cr < at)
                cr = find(text, at, n, '\r');
            const qsizetype end = std::min(lf, cr);
            ++lineNo;
            line(text + at, end - at, lineNo);
            at = end + 1;
            if (end < n && text[end] == Char('\r') && at < n && text[at] == Char('\n'))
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
        ConvertText(s, lineNo);
        const qsizetype from = Spans.empty() ? 0 : Spans.back().Next;
        const qsizetype to = Buf.Size();
        // A blank after a line that ends in none, so that the lines of a paragraph can flow together as they lie.
        if (to > from && Buf.View()[to - 1] != u' ')
            Buf += u' ';
        Spans.push_back({from, to, Buf.Size()});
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
            Current->Title = Info.back().Title;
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
        node->Title = Info.back().Title;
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

    void AddText(TText& out, QChar c)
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
            out.Fill(u' ', spaces);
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
    void BeforeText(TText& out, QChar first)
    {
        if (AfterAt && first == u'{')
            out += QLatin1StringView("@{}");
    }

    void AddText(TText& out, QStringView s)
    {
        for (QChar c : s)
            AddText(out, c);
    }

    // Bold, and italic for both italic and underline (the Next has no underline).
    void ApplyStyle(TText& out)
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

    // One line of node text as Guide text, added to Buf; "\n" marks a line break asked for by @{line} or @{par}.
    void ConvertText(QStringView s, int lineNo)
    {
        TText& out = Buf;
        Col = 0;
        AfterAt = false;
        const qsizetype n = s.size();
        qsizetype i = 0;
        while (i < n) {
            // Plain runs go over in one piece.
            const qsizetype run = scanTo<TSpecialStop>(s.utf16(), i, n);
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
    }

    // The code at s[at] ("@{"); returns the position after it.
    qsizetype Code(QStringView s, qsizetype at, TText& out, int lineNo)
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
        switch (CodeWord(word)) {
        case TCode::B:
            Bold = true;
            break;
        case TCode::UB:
            Bold = false;
            break;
        case TCode::I:
            Italic = true;
            break;
        case TCode::UI:
            Italic = false;
            break;
        case TCode::U:
            Underline = true;
            break;
        case TCode::UU:
            Underline = false;
            break;
        case TCode::Plain:
            Bold = Italic = Underline = false;
            break;
        case TCode::Line:
            out += u'\n';
            Col = 0;
            AfterAt = false;
            Breaks = true;
            break;
        case TCode::Par:
            out += QLatin1StringView("\n\n");
            Col = 0;
            AfterAt = false;
            Breaks = true;
            break;
        case TCode::Tab:
            AddText(out, QChar(u'\t'));
            break;
        case TCode::Other:
            // Colour codes (fg, bg, apen, bpen) and the layout codes of later AmigaGuide versions are left out.
            break;
        }
        ApplyStyle(out);
        return next;
    }

    enum class TCode { B, UB, I, UI, U, UU, Plain, Line, Par, Tab, Other };

    // The code word in any letter case. Most codes are a letter or two: told apart without a library call.
    static TCode CodeWord(QStringView word)
    {
        const qsizetype n = word.size();
        if (n == 0 || n > 5)
            return TCode::Other;
        char16_t u[5];
        for (qsizetype k = 0; k < n; ++k) {
            if (word[k].unicode() >= 0x80)
                return CodeWordSlow(word); // letters outside ASCII may fold to ASCII ones
            u[k] = upperAscii(word[k].unicode());
        }
        switch (n) {
        case 1:
            return u[0] == 'B' ? TCode::B : u[0] == 'I' ? TCode::I : u[0] == 'U' ? TCode::U : TCode::Other;
        case 2:
            if (u[0] != 'U')
                return TCode::Other;
            return u[1] == 'B' ? TCode::UB : u[1] == 'I' ? TCode::UI : u[1] == 'U' ? TCode::UU : TCode::Other;
        case 3:
            if (u[0] == 'P' && u[1] == 'A' && u[2] == 'R')
                return TCode::Par;
            if (u[0] == 'T' && u[1] == 'A' && u[2] == 'B')
                return TCode::Tab;
            return TCode::Other;
        case 4:
            return u[0] == 'L' && u[1] == 'I' && u[2] == 'N' && u[3] == 'E' ? TCode::Line : TCode::Other;
        default:
            return u[0] == 'P' && u[1] == 'L' && u[2] == 'A' && u[3] == 'I' && u[4] == 'N' ? TCode::Plain
                                                                                           : TCode::Other;
        }
    }

    static TCode CodeWordSlow(QStringView word)
    {
        if (is(word, QLatin1StringView("B")))
            return TCode::B;
        else if (is(word, QLatin1StringView("UB")))
            return TCode::UB;
        else if (is(word, QLatin1StringView("I")))
            return TCode::I;
        else if (is(word, QLatin1StringView("UI")))
            return TCode::UI;
        else if (is(word, QLatin1StringView("U")))
            return TCode::U;
        else if (is(word, QLatin1StringView("UU")))
            return TCode::UU;
        else if (is(word, QLatin1StringView("PLAIN")))
            return TCode::Plain;
        else if (is(word, QLatin1StringView("LINE")))
            return TCode::Line;
        else if (is(word, QLatin1StringView("PAR")))
            return TCode::Par;
        else if (is(word, QLatin1StringView("TAB")))
            return TCode::Tab;
        return TCode::Other;
    }

    void QuotedCode(QStringView whole, QStringView code, TText& out, int lineNo)
    {
        // The label may hold quotation marks of its own: @{""Word"" LINK X} shows "Word".
        TQuotedCode q;
        if (!ReadQuotedCode(code, q)) {
            AddText(out, whole);
            return;
        }
        const QStringView label = q.Label;
        const QStringView command = q.Command;
        const QStringView target = firstArg(q.Target);
        if ((!is(command, QLatin1StringView("LINK")) && !is(command, QLatin1StringView("ALINK"))) || target.isEmpty()) {
            // Anything else would run a program, a script or a window command on the Amiga: never run. A command
            // that opens a web address (SYSTEM "OpenURL https://...", RUN, RX) becomes a link to it.
            const QString name = command.isEmpty() ? QStringLiteral("empty") : command.toString().toUpper();
            // The characters of a web address (RFC 3986): quotes, braces, blanks and control characters end it.
            static const QRegularExpression web(QStringLiteral(R"(https?://[A-Za-z0-9\-._~:/?#\[\]@!$&()*+,;=%]+)"),
                                                QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch address =
                name == u"SYSTEM" || name == u"RUN" || name == u"RX" || name == u"RXS" ? web.match(q.Target)
                                                                                       : QRegularExpressionMatch();
            if (address.hasMatch()) {
                AddLink(out, label, address.captured());
                Note(lineNo,
                     QStringLiteral("%1 command shown as a link to %2: %3").arg(name, address.captured(), whole));
                return;
            }
            AddText(out, label);
            Note(lineNo, QStringLiteral("%1 command never run, its label shown as text: %2").arg(name, whole));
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
        AddLink(out, label, name);
    }

    void AddLink(TText& out, QStringView label, QStringView target)
    {
        // The label as the renderer takes it: text between the quotes, no escapes, no closing brace.
        out += QLatin1StringView("@{\"");
        AfterAt = false;
        for (QChar c : label) {
            if (c.unicode() >= 0x7F && c.unicode() < 0xA0)
                continue;
            out += c == u'}' ? QChar(u')') : c == u'{' ? QChar(u'(') : c.unicode() == 0xA0 ? QChar(u' ') : c;
        }
        out += QLatin1StringView("\" LINK ");
        out += target;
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
        const QStringView buf = Buf.View();
        const auto line = [this, buf](size_t k) { return buf.sliced(Spans[k].From, Spans[k].To - Spans[k].From); };
        const auto wrap = [this, &text](QStringView p) {
            EachLine(p, [this, &text](QStringView l) { Wrap(l, text); });
        };
        switch (NodeWrap) {
        case TWrap::None:
            text.reserve(text.size() + qsizetype(Spans.size()));
            for (size_t k = 0; k < Spans.size(); ++k)
                if (Breaks)
                    EachLine(line(k), [&text](QStringView l) { AddLine(text, l); });
                else
                    AddLine(text, line(k));
            break;
        case TWrap::Word:
            for (size_t k = 0; k < Spans.size(); ++k)
                wrap(line(k));
            break;
        case TWrap::Smart:
            // Paragraphs are separated by empty lines; the lines of one paragraph flow together.
            text.reserve(text.size() + qsizetype(Spans.size()));
            for (size_t k = 0; k < Spans.size();) {
                if (TrimBlanks(line(k)).isEmpty()) {
                    text << QString();
                    ++k;
                    continue;
                }
                // The paragraph is read where it lies in Buf, when only blanks (" ") stand between its lines: the
                // re-flow takes blanks between words as one. Otherwise it is put together in Para, its lines
                // trimmed and one blank apart.
                const size_t first = k;
                bool asItLies = true;
                for (; k < Spans.size(); ++k) {
                    const QStringView r = line(k);
                    const QStringView t = TrimBlanks(r);
                    if (t.isEmpty())
                        break;
                    if (!OnlySpaces(r.sliced(t.end() - r.begin())) ||
                        (k > first && !OnlySpaces(r.first(t.begin() - r.begin()))))
                        asItLies = false;
                }
                if (asItLies) {
                    wrap(buf.sliced(Spans[first].From, Spans[k - 1].To - Spans[first].From));
                    continue;
                }
                Para.resize(0); // keeps the buffer for the next paragraph
                Para += TrimKeepingBreaks(line(first), false);
                for (size_t j = first + 1; j < k; ++j) {
                    // A break asked for by @{line} at the end of a line stays a break.
                    if (Para.isEmpty() || Para.back() != u'\n')
                        Para += u' ';
                    Para += TrimKeepingBreaks(line(j), true);
                }
                wrap(Para);
            }
            break;
        }
        Buf.Clear();
        Spans.clear();
        Breaks = false;
        Current = nullptr;
    }

    // Blanks trimmed except the line breaks of @{line} and @{par} (the left end only with left).
    static QStringView TrimKeepingBreaks(QStringView s, bool left)
    {
        qsizetype a = 0, b = s.size();
        while (left && a < b && IsBlank(s[a]) && s[a] != u'\n')
            ++a;
        while (b > a && IsBlank(s[b - 1]) && s[b - 1] != u'\n')
            --b;
        return s.sliced(a, b - a);
    }

    static bool OnlySpaces(QStringView s)
    {
        for (const QChar c : s)
            if (c != u' ')
                return false;
        return true;
    }

    // Calls f for each part of s between "\n" line breaks.
    template <class F> static void EachLine(QStringView s, F f)
    {
        qsizetype from = 0;
        for (qsizetype nl; (nl = s.indexOf(u'\n', from)) >= 0; from = nl + 1)
            f(s.sliced(from, nl - from));
        f(s.sliced(from));
    }

    // Adds a line of node text without blanks at its end. A Guide line that begins with "@" is a directive; text
    // that begins with an at sign ("@@") is kept as text behind an empty code.
    static void AddLine(QStringList& text, QStringView line)
    {
        line = TrimBlanksRight(line);
        if (line.size() >= 2 && line[0] == u'@' && line[1] == u'@') {
            QString s(line.size() + 3, Qt::Uninitialized);
            QChar* d = s.data();
            d[0] = u'@';
            d[1] = u'{';
            d[2] = u'}';
            std::copy(line.begin(), line.end(), d + 3);
            text << std::move(s);
        } else {
            text << line.toString();
        }
    }

    // Greedy re-flow of one paragraph of Guide text to the wrap width; the paragraph's indentation stays on its
    // first line. A word wider than a line stands alone on its line. A line whose words are one blank apart in the
    // paragraph is taken from it as it stands; others are put together in LineBuf.
    void Wrap(QStringView p, QStringList& out)
    {
        qsizetype i = 0;
        while (i < p.size() && p[i] == u' ')
            ++i;
        if (i == p.size()) {
            out << QString();
            return;
        }
        const char16_t* const d = p.utf16();
        const qsizetype n = p.size();
        qsizetype start = 0, end = i; // the line is p[start, end) while it is not in LineBuf
        qsizetype length = 0;         // its length in LineBuf
        bool inBuf = false;
        const auto add = [&] {
            AddLine(out, inBuf ? QStringView(LineBuf).first(length) : p.sliced(start, end - start));
        };
        int width = int(i);
        bool empty = true;
        while (i < n) {
            // Plain words one blank apart are taken together, as many as fit: from the blank after the line up
            // to the last word end within the room left, and before any at sign or second blank.
            if (!empty && !inBuf && i == end && i + 1 < n && d[i] == u' ' && d[i + 1] != u' ' &&
                width + 2 <= AmigaGuideWrapWidth) {
                const qsizetype room = AmigaGuideWrapWidth - width - 1;
                const qsizetype to = std::min(n, i + 2 + room);
                const qsizetype q = firstIrregular(d, i + 1, to, n);
                qsizetype e = q < to ? q - 1 : std::min(n, i + 1 + room);
                while (e > i + 1 && !((e == n || d[e] == u' ') && d[e - 1] != u' '))
                    --e;
                if (e > i + 1) {
                    width += int(e - i);
                    end = i = e;
                    continue;
                }
            }
            while (i < n && d[i] == u' ')
                ++i;
            if (i == n)
                break;
            const qsizetype from = i;
            int w = 0;
            // One pass over the word, four units at a time up to a blank or an at sign.
            for (;;) {
                const qsizetype plain = scanTo<TWordStop>(d, i, n);
                w += int(plain - i);
                i = plain;
                if (i == n || d[i] == u' ')
                    break;
                if (i + 1 < n && d[i + 1] == u'{') {
                    int cw;
                    i = codeEnd(p, i, cw);
                    w += cw;
                } else if (i + 1 < n && d[i + 1] == u'@') {
                    i += 2;
                    ++w;
                } else {
                    ++i;
                    ++w;
                }
            }
            if (empty) {
                end = i;
                width += w;
                empty = false;
            } else if (width + 1 + w <= AmigaGuideWrapWidth) {
                width += 1 + w;
                if (!inBuf && from == end + 1) {
                    end = i;
                } else {
                    if (!inBuf) {
                        // A line is never longer than the paragraph.
                        if (LineBuf.size() < n)
                            LineBuf.resize(n);
                        std::copy(d + start, d + end, LineBuf.data());
                        length = end - start;
                        inBuf = true;
                    }
                    QChar* const line = LineBuf.data();
                    line[length++] = u' ';
                    std::copy(d + from, d + i, line + length);
                    length += i - from;
                }
            } else {
                add();
                start = from;
                end = i;
                inBuf = false;
                width = w;
            }
        }
        add();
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
            // "@WORD value", put together in place: one string for each line.
            const auto cmd = [n](QLatin1StringView word, const QString& value) {
                if (value.isEmpty())
                    return;
                QString line(1 + word.size() + 1 + value.size(), Qt::Uninitialized);
                QChar* d = line.data();
                *d++ = u'@';
                for (const char c : word)
                    *d++ = QLatin1Char(c);
                *d++ = u' ';
                for (const QChar c : value)
                    *d++ = c == u' ' ? QChar(u'_') : c;
                n->CMDs << std::move(line);
            };
            n->CMDs.reserve(n->CMDs.size() + 3);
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
    TText Buf;                   // the current node's text lines as Guide text, before wrapping, back to back
    // Where each of those lines lies in Buf: From and To, and Next, where the next one begins (To, or one more
    // after the blank put between them).
    struct TSpan {
        qsizetype From, To, Next;
    };
    std::vector<TSpan> Spans;
    QString Para, LineBuf; // work buffers of the re-flow, kept from paragraph to paragraph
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

void ReadAmigaGuide(TDocument& doc, QByteArrayView latin1, TReadLog* log)
{
    TAmigaReader(doc, log).Run(latin1);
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
