#include "document.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#ifdef __unix__
#include <sys/mman.h>
#include <unistd.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/amigaguide.h"
#include "core/charset.h"
#include "core/inlinecodes.h"
#include "core/inputfile.h"
#include "core/layout.h"
#include "core/zipstream.h"

namespace {

const QDate kDateZero(1899, 12, 30);

bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// Whether s, upper-cased character by character, begins with the ASCII text prefix.
bool StartsUpper(QStringView s, QLatin1StringView prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const char16_t c = s[i].unicode();
        const char16_t up = (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c < 128 ? c : QChar::toUpper(char32_t(c));
        if (up != char16_t(prefix[i].unicode()))
            return false;
    }
    return true;
}

bool EqualsUpper(QStringView s, QLatin1StringView word)
{
    return s.size() == word.size() && StartsUpper(s, word);
}

// "@CODE"/"@ENDCODE" lines: the word followed by a space, or the word alone once right blanks are cut.
bool IsBlockLine(QStringView s, QLatin1StringView word, QLatin1StringView wordSpace)
{
    return StartsUpper(s, wordSpace) || EqualsUpper(TrimBlanksRight(s), word);
}

// Body lines that begin with "@" but are kept: inline codes, code-block marks and image lines.
bool IsKeptAtLine(QStringView s)
{
    return s.startsWith(u"@{") || IsBlockLine(s, QLatin1StringView("@CODE"), QLatin1StringView("@CODE ")) ||
           IsBlockLine(s, QLatin1StringView("@ENDCODE"), QLatin1StringView("@ENDCODE ")) ||
           StartsUpper(s, QLatin1StringView("@IMAGE "));
}

// A directive line: "@", an ASCII letter, and a space somewhere. Gives the word (upper-cased) and the value.
bool SplitDirective(QStringView s, QString& word, QStringView& value)
{
    if (s.size() < 2 || s[0] != u'@' || !IsAsciiLetter(s[1]))
        return false;
    const qsizetype sp = s.indexOf(u' ');
    if (sp < 0)
        return false;
    word = s.mid(1, sp - 1).toString().toUpper();
    value = s.mid(sp + 1);
    return true;
}

// Parses "yyyy-mm-dd" or "yyyy/mm/dd" (the same separator twice, independent of the locale); surrounding blanks
// are allowed.
bool ParseGuideDate(QStringView s, QDate& date)
{
    s = TrimBlanks(s);
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    QChar separator;
    for (QChar c : s) {
        if (c == u'-' || c == u'/') {
            if (separator.isNull())
                separator = c;
            if (c != separator || ++part > 2)
                return false;
        } else if (c >= u'0' && c <= u'9') {
            if (++digits[part] > 4)
                return false;
            parts[part] = parts[part] * 10 + (c.unicode() - '0');
        } else {
            return false;
        }
    }
    if (part != 2 || digits[0] == 0 || digits[1] == 0 || digits[1] > 2 || digits[2] == 0 || digits[2] > 2)
        return false;
    const QDate d(parts[0], parts[1], parts[2]);
    if (!d.isValid())
        return false;
    date = d;
    return true;
}

// The name fixing of the document reader: trim, "_" to space, drop characters outside ValidNameChars.
QString FixName(QStringView raw, bool& removed)
{
    raw = TrimBlanks(raw);
    QString out(raw.size(), Qt::Uninitialized);
    QChar* to = out.data();
    for (QChar c : raw) {
        if (c == u'_')
            *to++ = u' ';
        else if (ValidNameChar(c))
            *to++ = c;
        else
            removed = true;
    }
    out.truncate(to - out.constData());
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Helpers of the format

bool ValidNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 32 && u <= 125 && u != 95;
}

QStringView TrimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QStringView TrimBlanksRight(QStringView s)
{
    qsizetype e = s.size();
    while (e > 0 && IsBlank(s[e - 1]))
        --e;
    return s.first(e);
}

qsizetype FindCode(QStringView s, qsizetype from)
{
    // A search for the single character runs vectorised; "@" is rare enough in body text.
    for (qsizetype at = s.indexOf(u'@', from); at >= 0; at = s.indexOf(u'@', at + 1))
        if (at + 1 < s.size() && s[at + 1] == u'{')
            return at;
    return -1;
}

QString NameKey(QStringView name)
{
    return TrimBlanks(name).toString().toUpper();
}

qsizetype FindLink(QStringView T)
{
    // Positions count from 1. The last position tested leaves room for one character of target and the closing
    // "}" after " LINK ", so a one-letter target is a link too.
    const qsizetype L = T.size();
    qsizetype I = 1;
    while (I <= L - 7) {
        if (T.mid(I - 1, 6) == u" LINK ")
            return I;
        if (T[I - 1] == u'"') {
            do {
                ++I;
                if (I >= L)
                    return 0;
            } while (T[I - 1] != u'"');
        }
        ++I;
    }
    return 0;
}

QString MIME(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64());
}

namespace {

template <class Char> void DeMIMEAppendChars(const Char* src, qsizetype n, QByteArray& out)
{
    static const auto table = [] {
        std::array<int8_t, 256> t;
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[uchar(alphabet[i])] = int8_t(i);
        return t;
    }();
    const qsizetype start = out.size();
    out.resize(start + n * 3 / 4 + 3);
    char* dst = out.data() + start;
    uint32_t acc = 0;
    int bits = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = std::make_unsigned_t<Char>(src[i]);
        if (c >= 256 || table[c] < 0)
            continue;
        acc = (acc << 6) | uint32_t(table[c]);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *dst++ = char((acc >> bits) & 0xFF);
        }
    }
    out.resize(dst - out.data());
}

void DeMIMEAppendBytes(QByteArrayView s, QByteArray& out)
{
    DeMIMEAppendChars(s.data(), s.size(), out);
}

} // namespace

void DeMIMEAppend(QStringView s, QByteArray& out)
{
    DeMIMEAppendChars(s.utf16(), s.size(), out);
}

QByteArray DeMIME(QStringView s)
{
    QByteArray out;
    DeMIMEAppend(s, out);
    return out;
}

bool RefersToBLOB(QStringView line, QStringView name)
{
    if (!StartsUpper(line, QLatin1StringView("@IMAGE ")))
        return false;
    QStringView a = TrimBlanks(line.mid(6));
    if (a.size() >= 2 && a.startsWith(u'"') && a.endsWith(u'"'))
        a = a.mid(1, a.size() - 2);
    else if (a.size() == 1 && a[0] == u'"')
        a = QStringView();
    if (!StartsUpper(a, QLatin1StringView("DATA:")))
        return false;
    return a.mid(5).toString().toUpper() == name.toString().toUpper();
}

// ---------------------------------------------------------------------------------------------------------------
// Text decoding

namespace {

// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
bool IsValidUtf8(const uchar* p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i < len)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

bool HasHighBytes(const uchar* p, qsizetype n)
{
    qsizetype i = 0;
    // 64 bytes at a time, looked at once: the compiler turns the eight words into vector operations.
    for (; i + 64 <= n; i += 64) {
        uint64_t w[8];
        std::memcpy(w, p + i, 64);
        if ((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) & 0x8080808080808080ULL)
            return true;
    }
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ULL)
            return true;
    }
    for (; i < n; ++i)
        if (p[i] & 0x80)
            return true;
    return false;
}

} // namespace

namespace {

// How Guide bytes are to be decoded, and how many bytes of byte-order mark come first.
enum class TextKind { Latin1, Utf8, Utf16LE, Utf16BE };

TextKind DetectText(const QByteArray& bytes, qsizetype& mark)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    mark = 0;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        mark = 3;
        return TextKind::Utf8;
    }
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
        mark = 2;
        return p[0] == 0xFF ? TextKind::Utf16LE : TextKind::Utf16BE;
    }
    // No mark: ISO 8859-1, which keeps every Spectrum code as its own character. A file that is valid UTF-8
    // with at least one multi-byte sequence was written by a UTF-8 editor that left the mark out.
    if (HasHighBytes(p, n) && IsValidUtf8(p, n))
        return TextKind::Utf8;
    return TextKind::Latin1;
}

} // namespace

QString DecodeGuideText(const QByteArray& bytes)
{
    qsizetype mark;
    const TextKind kind = DetectText(bytes, mark);
    const QByteArrayView body = QByteArrayView(bytes).sliced(mark);
    switch (kind) {
    case TextKind::Utf8:
        return QString::fromUtf8(body);
    case TextKind::Utf16LE:
    case TextKind::Utf16BE: {
        QStringDecoder decoder(kind == TextKind::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        return decoder.decode(body);
    }
    case TextKind::Latin1:
        break;
    }
    return QString::fromLatin1(body);
}

namespace {

template <class Line, class Char> std::vector<Line> SplitLines(const Char* s, qsizetype n)
{
    std::vector<Line> lines;
    lines.reserve(size_t(n / 40 + 1));
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const Char c = s[i];
        if (c != Char('\n') && c != Char('\r'))
            continue;
        lines.emplace_back(s + start, i - start);
        if (c == Char('\r') && i + 1 < n && s[i + 1] == Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.emplace_back(s + start, n - start);
    return lines;
}

// Position of the first CR or LF in s[from, n), or n.
qsizetype FindLineEnd(const char* s, qsizetype from, qsizetype n)
{
    const void* lf = std::memchr(s + from, '\n', size_t(n - from));
    const qsizetype end = lf ? static_cast<const char*>(lf) - s : n;
    const void* cr = std::memchr(s + from, '\r', size_t(end - from));
    return cr ? static_cast<const char*>(cr) - s : end;
}

qsizetype FindLineEnd(const char16_t* s, qsizetype from, qsizetype n)
{
    const QStringView all(s, n);
    qsizetype end = all.indexOf(u'\n', from);
    if (end < 0)
        end = n;
    const qsizetype cr = all.first(end).indexOf(u'\r', from);
    return cr < 0 ? end : cr;
}

bool HasAt(QByteArrayView l)
{
    return std::memchr(l.data(), '@', size_t(l.size())) != nullptr;
}

bool HasAt(QStringView l)
{
    return l.contains(u'@');
}

// Whether a line of a node is read as a directive: "@" first, but not the "@{" of a code.
template <class Line> bool IsDirectiveLine(Line l)
{
    return !l.isEmpty() && l[0] == u'@' && !(l.size() > 1 && l[1] == u'{');
}

// Whether the name fixing would remove a character from one of the line's link targets (web addresses get none).
bool LinksNeedNameFixing(const QString& line)
{
    bool needed = false;
    MapLinkTargets(line, [&](QStringView target) {
        if (!needed && !IsWebTarget(target)) {
            target = TrimBlanks(target);
            needed =
                std::any_of(target.cbegin(), target.cend(), [](QChar c) { return c != u'_' && !ValidNameChar(c); });
        }
        return QString();
    });
    return needed;
}

uchar AsciiLower(uchar c)
{
    return c >= 'A' && c <= 'Z' ? uchar(c + 32) : c;
}

// Whether the ISO 8859-1 text l holds the ASCII word w, letter case ignored (no other character of the set folds to
// an ASCII one). The places of the word's first letter are found sixteen bytes at a time.
bool HoldsAsciiWord(QByteArrayView l, QByteArrayView w)
{
    const qsizetype n = l.size(), m = w.size();
    if (m == 0)
        return true;
    if (n < m)
        return false;
    const auto* s = reinterpret_cast<const uchar*>(l.data());
    const auto* word = reinterpret_cast<const uchar*>(w.data());
    const uchar first = AsciiLower(word[0]);
    const auto matchAt = [&](qsizetype at) {
        for (qsizetype k = 1; k < m; ++k)
            if (AsciiLower(s[at + k]) != AsciiLower(word[k]))
                return false;
        return true;
    };
    const qsizetype last = n - m; // the last place the word can begin
    qsizetype i = 0;
#ifdef __SSE2__
    // With the 0x20 bit set, only the two cases of a letter equal its lower case.
    const bool letter = first >= 'a' && first <= 'z';
    const __m128i want = _mm_set1_epi8(char(first)), fold = _mm_set1_epi8(letter ? 0x20 : 0);
    for (; i + 16 <= last + 1; i += 16) {
        const __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), fold);
        for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want))); mask; mask &= mask - 1)
            if (matchAt(i + std::countr_zero(mask)))
                return true;
    }
#endif
    for (; i <= last; ++i)
        if (AsciiLower(s[i]) == first && matchAt(i))
            return true;
    return false;
}

// Whether l holds one of the ASCII words, letter case ignored.
bool HoldsWord(QByteArrayView l, const QList<QByteArray>& words)
{
    return std::any_of(words.cbegin(), words.cend(), [&](const QByteArray& w) { return HoldsAsciiWord(l, w); });
}

bool HoldsWord(QStringView l, const QList<QByteArray>& words)
{
    return std::any_of(words.cbegin(), words.cend(),
                       [&](const QByteArray& w) { return l.contains(QLatin1StringView(w), Qt::CaseInsensitive); });
}

// Set while the text being read is a file mapped into memory (page aligned, read only).
thread_local bool gDropPassed = false;

// The lines of a text, cut as they are asked for. The reader walks them strictly in order (index i, then i or
// i + 1), so no table of all lines is needed.
template <class Line, class Char> class LazyLines {
public:
    LazyLines(const Char* s, qsizetype n) : FText(s), FSize(n) { Load(); }
    bool has(qsizetype i)
    {
        Seek(i);
        return FHas;
    }
    Line at(qsizetype i)
    {
        Seek(i);
        return FLine;
    }

private:
    void Seek(qsizetype i)
    {
        while (FIndex < i && FHas) {
            FPos = FNext;
            ++FIndex;
            Load();
        }
        Q_ASSERT(FIndex == i || !FHas);
    }
    void Load()
    {
        FHas = FPos < FSize;
        if constexpr (sizeof(Char) == 1)
            if (gDropPassed && FPos - FDropped >= DropStep)
                DropPassed();
        if (!FHas)
            return;
        const qsizetype end = FindLineEnd(FText, FPos, FSize);
        FLine = Line(FText + FPos, end - FPos);
        FNext = end + 1;
        if (end + 1 < FSize && FText[end] == Char('\r') && FText[end + 1] == Char('\n'))
            ++FNext;
    }

    // A file that is mapped need not stay in memory behind the reader: the pages it has passed are given back (a
    // later look at them reads them from the file again), so that the file and what is read from it are not both
    // held whole.
    static constexpr qsizetype DropStep = qsizetype(4) << 20;
    void DropPassed()
    {
#ifdef MADV_DONTNEED
        const auto page = qsizetype(sysconf(_SC_PAGESIZE));
        const qsizetype upTo = FPos / page * page;
        if (upTo > FDropped)
            madvise(const_cast<Char*>(FText) + FDropped, size_t(upTo - FDropped), MADV_DONTNEED);
        FDropped = upTo;
#endif
    }

    const Char* FText;
    qsizetype FSize, FPos = 0, FNext = 0, FIndex = 0, FDropped = 0;
    Line FLine;
    bool FHas = false;
};

// Lines held in a list.
class ListLines {
public:
    explicit ListLines(const QStringList& l) : FList(l) {}
    bool has(qsizetype i) const { return i < FList.size(); }
    QStringView at(qsizetype i) const { return FList[i]; }

private:
    const QStringList& FList;
};

} // namespace

std::vector<QStringView> SplitGuideLines(QStringView text)
{
    return SplitLines<QStringView>(text.utf16(), text.size());
}

namespace {

// The strings the reader keeps (a Guide of some megabytes is hundreds of thousands of lines) are cut from shared
// blocks instead of each taking an allocation of its own: every line holds a reference to its block, as a copy of
// a string would, and ends in the NUL that every QString's text ends in. Changing a line copies it first (the
// block is shared), so the lines behave as any other strings; a block goes when its last line goes.
class TLineBlocks {
public:
    TLineBlocks() = default;
    TLineBlocks(const TLineBlocks&) = delete;
    TLineBlocks& operator=(const TLineBlocks&) = delete;
    ~TLineBlocks() { Release(); }

    // A string of n characters whose text fill writes to the pointer it is given.
    template <class Fill> QString Make(qsizetype n, Fill fill)
    {
        if (n == 0 || n > BlockSize / 4) {
            QString out(n, Qt::Uninitialized);
            fill(reinterpret_cast<char16_t*>(out.data()));
            return out;
        }
        if (FEnd - FCur < n + 1)
            NewBlock();
        char16_t* at = FCur;
        fill(at);
        at[n] = 0;
        FCur += n + 1;
        FBlock->ref();
        return QString(QString::DataPointer(FBlock, at, n));
    }

private:
    static constexpr qsizetype BlockSize = 32 * 1024; // characters
    void NewBlock()
    {
        Release();
        auto [block, data] = QTypedArrayData<char16_t>::allocate(BlockSize);
        FBlock = block;
        FCur = data;
        FEnd = data + BlockSize;
    }
    void Release()
    {
        if (FBlock && !FBlock->deref())
            QTypedArrayData<char16_t>::deallocate(FBlock);
        FBlock = nullptr;
    }

    QTypedArrayData<char16_t>* FBlock = nullptr;
    char16_t* FCur = nullptr;
    char16_t* FEnd = nullptr;
};

thread_local TLineBlocks* gLineBlocks = nullptr; // the blocks of the reading in progress on this thread

// The reader's operations on its two kinds of line: decoded text, and ISO 8859-1 bytes where each byte is the
// character of the same code.
QString LineFromZX(QStringView l)
{
    return FromZX(l);
}
// Each byte's character: the Spectrum mapping of the ISO 8859-1 character of the same code.
void FillFromZX(QByteArrayView l, char16_t* dst)
{
    static const auto table = [] {
        std::array<char16_t, 256> t;
        for (unsigned c = 0; c < 256; ++c)
            t[c] = ToUniCode(QChar(char16_t(c))).unicode();
        return t;
    }();
    const auto* src = reinterpret_cast<const uchar*>(l.data());
    const qsizetype n = l.size();
    qsizetype i = 0;
#ifdef __SSE2__
    // Codes below 127 are their own characters, and most text is only these: sixteen at a time are widened as
    // they stand.
    const __m128i zero = _mm_setzero_si128(), del = _mm_set1_epi8(127);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, del))) != 0) {
            for (qsizetype k = i; k < i + 16; ++k)
                dst[k] = table[src[k]];
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < n; ++i)
        dst[i] = table[src[i]];
}

QString LineFromZX(QByteArrayView l)
{
    auto fill = [&](char16_t* dst) { FillFromZX(l, dst); };
    if (gLineBlocks)
        return gLineBlocks->Make(l.size(), fill);
    QString out(l.size(), Qt::Uninitialized);
    fill(reinterpret_cast<char16_t*>(out.data()));
    return out;
}

// The same into a string that is used again for the next line: a line of bytes only looked at takes no memory.
void LineFromZXInto(QStringView l, QString& out)
{
    out = FromZX(l);
}
void LineFromZXInto(QByteArrayView l, QString& out)
{
    out.resize(l.size());
    FillFromZX(l, reinterpret_cast<char16_t*>(out.data()));
}

QStringView LineTrimRight(QStringView l)
{
    return TrimBlanksRight(l);
}
QByteArrayView LineTrimRight(QByteArrayView l)
{
    qsizetype e = l.size();
    while (e > 0 && uchar(l[e - 1]) <= 32)
        --e;
    return l.first(e);
}

bool LineStartsWith(QStringView l, QLatin1StringView prefix)
{
    return l.startsWith(prefix);
}
bool LineStartsWith(QByteArrayView l, QLatin1StringView prefix)
{
    return l.startsWith(QByteArrayView(prefix.data(), prefix.size()));
}

bool LineStartsUpper(QStringView l, QLatin1StringView prefix)
{
    return StartsUpper(l, prefix);
}
// No character of ISO 8859-1 above 127, nor what the Spectrum mapping makes of it, upper-cases to ASCII.
bool LineStartsUpper(QByteArrayView l, QLatin1StringView prefix)
{
    if (l.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        char c = l[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
        if (c != prefix[i].toLatin1())
            return false;
    }
    return true;
}

void LineDeMIMEAppend(QStringView l, QByteArray& out)
{
    DeMIMEAppend(l, out);
}
void LineDeMIMEAppend(QByteArrayView l, QByteArray& out)
{
    DeMIMEAppendBytes(l, out);
}

} // namespace

QString ReaderErrorText(const QString& fileName, const EParserError& error)
{
    const QString name = QFileInfo(fileName).fileName();
    if (error.Line() <= 0 || name.isEmpty())
        return error.message();
    return QStringLiteral("%1, line %2: %3").arg(name).arg(error.Line()).arg(error.message());
}

bool IsWebTarget(QStringView target)
{
    target = TrimBlanks(target);
    return target.startsWith(u"http://", Qt::CaseInsensitive) || target.startsWith(u"https://", Qt::CaseInsensitive);
}

namespace {

// Whether the line, past its indentation and without its codes, is one word: a word wider than the page (a long
// web address) wraps wherever it stands, so no edit of the line can help.
bool SingleWord(QStringView s)
{
    bool text = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'@' && i + 1 < s.size() && s[i + 1] == u'{') {
            const qsizetype close = s.indexOf(u'}', i);
            if (close < 0)
                return false;
            i = close;
        } else if (s[i] == u' ' || s[i] == u'\t') {
            if (text)
                return false;
        } else {
            text = true;
        }
    }
    return true;
}

// Whether the line holds a code that begins with a quote ("@{\"").
bool HasQuotedCode(QStringView s)
{
    for (qsizetype at = FindCode(s); at >= 0; at = FindCode(s, at + 1))
        if (at + 2 < s.size() && s[at + 2] == u'"')
            return true;
    return false;
}

// What check reports about a body line: quoted codes the page shows otherwise than written, and its width.
// verbatim: a line of a code block, whose codes show as they are written.
void LogTextLine(QStringView s, int line, TReadLog& log, bool verbatim)
{
    if (!verbatim && HasQuotedCode(s))
        for (QString& warning : QuotedCodeWarnings(s))
            log.Notes.push_back({line, std::move(warning)});
    if (s.size() > 80 && (verbatim || VisibleWidth(s) > 80) && !SingleWord(s))
        log.WideLines.push_back(line);
}

QString TooLargeMessage(const QString& fileName, qint64 size)
{
    const QString name = QFileInfo(fileName).fileName();
    return QStringLiteral("%1 is too large for a Guide: %2 MiB (at most %3 MiB)")
        .arg(name.isEmpty() ? QStringLiteral("The text") : name)
        .arg((size + (1 << 20) - 1) >> 20)
        .arg(MaxGuideSize >> 20);
}
} // namespace

QString NoNodesMessage(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    return QStringLiteral("%1 holds no nodes: it is not a Guide")
        .arg(name.isEmpty() ? QStringLiteral("The text") : name);
}

bool IsBinaryGuideName(const QString& fileName)
{
    return QFileInfo(fileName).fileName().endsWith(QLatin1StringView(".gdz"), Qt::CaseInsensitive);
}

std::unique_ptr<TDocument> LoadGuide(const QString& fileName, uint32_t key, TReadLog* log, const TReadOptions& options)
{
    if (!IsBinaryGuideName(fileName))
        return std::make_unique<TDocument>(fileName, log, options);
    if (const QString problem = InputFileProblem(fileName); !problem.isEmpty())
        throw EFileError(problem);
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    const QByteArray archive = f.readAll();
    f.close();
    auto doc = TDocument::FromBytes(UnzipStream(archive, QFileInfo(fileName).fileName(), key), fileName, log, options);
    doc->Layout.reset(); // a binary Guide is written in the writer's own form
    return doc;
}

// ---------------------------------------------------------------------------------------------------------------
// TNode

TNode::TNode(const QString& name) : NodeName(TrimBlanks(name).toString())
{
    if (!NodeName.isEmpty())
        CMDs << QStringLiteral("@NODE ") + NodeName;
}

void TNode::Assign(const TNode& source)
{
    NodeName = source.NodeName;
    NextNode = source.NextNode;
    PrevNode = source.PrevNode;
    TOCNode = source.TOCNode;
    CMDs = source.CMDs;
    Text = source.Text;
}

void TNode::Trim()
{
    auto trimList = [](QStringList& list) {
        while (!list.isEmpty() && TrimBlanksRight(list.constLast()).isEmpty())
            list.removeLast();
        for (QString& line : list) {
            const qsizetype keep = TrimBlanksRight(line).size();
            if (keep != line.size())
                line.truncate(keep);
        }
    };
    trimList(CMDs);
    trimList(Text);
}

void TNode::Parse(const QStringList& lines, bool isZX)
{
    if (lines.isEmpty())
        throw EParserError(QStringLiteral("No text found to parse"));
    auto take = [&](qsizetype i) { return isZX ? FromZX(lines[i]) : lines[i]; };
    const QString first = take(0);
    if (!StartsUpper(first, QLatin1StringView("@NODE ")))
        throw EParserError(QStringLiteral("Expected @NODE at first line"), 1);
    TNode temp(TrimBlanks(QStringView(first).mid(5, 255)).toString());
    const bool lenient = Document && Document->Lenient;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString s = take(i);
        if (s.isEmpty() || s.at(0) != u'@') { // at(): reading must not copy the shared line
            s.replace(QChar(0xA9), QStringLiteral("@("));
            temp.Text << s;
            continue;
        }
        if (IsKeptAtLine(s)) {
            temp.Text << s;
            continue;
        }
        QString word;
        QStringView value;
        if (!SplitDirective(s, word, value))
            continue;
        if (lenient && word == u"PREVIOUS")
            word = QStringLiteral("PREV");
        QString* link = word == u"NEXT"   ? &temp.NextNode
                        : word == u"PREV" ? &temp.PrevNode
                        : word == u"TOC"  ? &temp.TOCNode
                                          : nullptr;
        if (!link && lenient) {
            if (!TrimBlanks(value).isEmpty())
                temp.CMDs << s;
            continue;
        }
        if (!link)
            throw EUnknownDirective(QStringLiteral("Unknown node token: ") + word, int(i + 1));
        *link = TrimBlanks(value).toString();
        temp.CMDs << QStringLiteral("@") + word + u' ' + value.toString();
    }
    Assign(temp);
}

// ---------------------------------------------------------------------------------------------------------------
// TBLOB

TBLOB::TBLOB(TDocument* doc, const QByteArray& data, const QString& name) : Name(name), Data(data), Document(doc) {}

std::unique_ptr<TBLOB> TBLOB::FromFile(TDocument* doc, const QString& localName, const QString& fileName)
{
    if (const QString problem = InputFileProblem(fileName); !problem.isEmpty())
        throw EFileError(problem);
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    const QString name = localName.isEmpty() ? QFileInfo(fileName).completeBaseName() : localName;
    return std::make_unique<TBLOB>(doc, f.readAll(), name);
}

// ---------------------------------------------------------------------------------------------------------------
// TDocument

TDocument::TDocument(const QStringList& lines, const QString& fileName, TReadLog* log, const TReadOptions& options)
    : FileName(fileName)
{
    UseOptions(options);
    ListLines list(lines);
    Read<QStringView>(list, log);
}

TDocument::TDocument(QIODevice* stream, const QString& fileName, TReadLog* log, const TReadOptions& options)
    : FileName(fileName)
{
    UseOptions(options);
    if (!stream)
        return;
    if (!stream->isSequential())
        stream->seek(0);
    if (!stream->isSequential() && stream->size() > MaxGuideSize)
        throw EParserError(TooLargeMessage(fileName, stream->size()));
    ReadBytes(stream->readAll(), log, options.Encoding);
}

TDocument::TDocument(const QString& fileName, TReadLog* log, const TReadOptions& options) : FileName(fileName)
{
    UseOptions(options);
    if (fileName.isEmpty())
        return;
    if (const QString problem = InputFileProblem(fileName); !problem.isEmpty())
        throw EFileError(problem);
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    // Mapped rather than copied: large Guides are mostly BLOB lines that are decoded straight from the file.
    const qint64 size = f.size();
    // The same bound as for the text inside a binary Guide: the reader's memory grows with the text.
    if (size > MaxGuideSize)
        throw EFileError(TooLargeMessage(fileName, size));
    if (uchar* mapped = size > 0 ? f.map(0, size) : nullptr) {
#ifdef MADV_POPULATE_READ
        // Every byte is looked at first (DetectText): mapping the file in one call costs less than a fault every
        // few pages.
        madvise(mapped, size_t(size), MADV_POPULATE_READ);
#endif
        struct Dropping {
            Dropping() { gDropPassed = true; }
            ~Dropping() { gDropPassed = false; }
        } dropping;
        ReadBytes(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size)), log,
                  options.Encoding);
        if (Layout)
            Layout->Bytes.detach(); // the mapping ends with this constructor
        return;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, f.errorString()));
    ReadBytes(bytes, log, options.Encoding);
}

std::unique_ptr<TDocument> TDocument::FromBytes(const QByteArray& bytes, const QString& fileName, TReadLog* log,
                                                const TReadOptions& options)
{
    auto doc = std::make_unique<TDocument>();
    doc->FileName = fileName;
    doc->UseOptions(options);
    doc->ReadBytes(bytes, log, options.Encoding);
    return doc;
}

void TDocument::ReadBytes(const QByteArray& bytes, TReadLog* log, const QByteArray& encoding)
{
    if (bytes.size() > MaxGuideSize)
        throw EParserError(TooLargeMessage(FileName, bytes.size()));
    qsizetype mark;
    const TextKind kind = DetectText(bytes, mark);
    // Room for a reference every 40 bytes, more than Guides hold, so that the list of references seldom needs its
    // old and its new copy at once; only the part that is used takes memory.
    if (log)
        log->Refs.reserve(size_t(bytes.size() / 40));
    if (!encoding.isEmpty() && mark == 0 && IsAmigaGuide(QByteArrayView(bytes))) {
        QStringDecoder decoder(encoding.constData());
        if (!decoder.isValid())
            throw EParserError(QStringLiteral("Unknown character set \"%1\"").arg(QString::fromLatin1(encoding)));
        const QString text = decoder.decode(bytes);
        ReadAmigaGuide(*this, text, log);
        return;
    }
    if (kind == TextKind::Latin1) {
        if (IsAmigaGuide(QByteArrayView(bytes))) {
            ReadAmigaGuide(*this, QByteArrayView(bytes).sliced(mark), log);
            return;
        }
        LazyLines<QByteArrayView, char> lines(bytes.constData(), bytes.size());
        TLineBlocks blocks;
        struct UseBlocks {
            explicit UseBlocks(TLineBlocks* b) : Was(gLineBlocks) { gLineBlocks = b; }
            ~UseBlocks() { gLineBlocks = Was; }
            TLineBlocks* Was;
        } useBlocks(&blocks);
        if (!TNoLayoutScope::Recording()) {
            Read<QByteArrayView>(lines, log);
            return;
        }
        TLayoutRecorder rec(TGuideLayout::Encoding::Latin1, bytes.size());
        Read<QByteArrayView>(lines, log, &rec, bytes.constData());
        rec.Finish(*this, QByteArray(), bytes, QString());
        return;
    }
    const QString text = DecodeGuideText(bytes);
    if (IsAmigaGuide(QStringView(text))) {
        ReadAmigaGuide(*this, text, log);
        return;
    }
    LazyLines<QStringView, char16_t> lines(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
    if (!TNoLayoutScope::Recording()) {
        Read<QStringView>(lines, log);
        return;
    }
    const TGuideLayout::Encoding kept = kind == TextKind::Utf8      ? TGuideLayout::Encoding::Utf8
                                        : kind == TextKind::Utf16LE ? TGuideLayout::Encoding::Utf16LE
                                                                    : TGuideLayout::Encoding::Utf16BE;
    TLayoutRecorder rec(kept, text.size());
    Read<QStringView>(lines, log, &rec, text.utf16());
    rec.Finish(*this, bytes.first(mark), bytes, text);
}

TNode* TDocument::FindNode(QStringView name) const
{
    if (TNode* node = GetNode(name))
        return node;
    return GetNode(name.toString().replace(u'_', u' '));
}

void TDocument::UseOptions(const TReadOptions& options)
{
    Lenient = options.Lenient;
    FNodeText = options.NodeText;
    FTextOf = options.TextOf;
    FTextWords.clear();
    for (const QString& w : options.TextWords) {
        const bool ascii = std::all_of(w.cbegin(), w.cend(), [](QChar c) { return c.unicode() < 128; });
        if (!ascii || w.isEmpty()) { // a word of other letters is looked for in the decoded text only
            FTextWords.clear();
            return;
        }
        FTextWords << w.toLatin1();
    }
}

TDocument::~TDocument()
{
    // BLOBs first, then nodes.
    vBLOBs = TBLOBs();
    Nodes = TNodes();
}

namespace {

// Where a line stands in the text it was cut from, in characters of that text.
template <class Line> qsizetype UnitOffset(Line l, const void* base)
{
    return qsizetype(reinterpret_cast<const char*>(l.data()) - static_cast<const char*>(base)) /
           qsizetype(sizeof(*l.data()));
}

} // namespace

template <class Line, class Lines> void TDocument::Read(Lines& L, TReadLog* log, TLayoutRecorder* rec, const void* base)
{
    qsizetype i = 0; // index of the first line not consumed; its file line is i + 1

    auto fixName = [&](QStringView raw, TReadLog::Kind kind, int line) {
        bool removed = false;
        QString name = FixName(raw, removed);
        if (removed) {
            NameFix = true;
            if (log)
                log->Fixes.push_back({line, kind, TrimBlanks(raw).toString(), name});
        }
        return name;
    };

    // 1. Header.
    while (L.has(i)) {
        const Line raw = L.at(i);
        // Only directives count here: other lines are passed over without being decoded (a text without line
        // breaks would otherwise be copied whole).
        if (raw.isEmpty() || raw[0] != u'@') {
            ++i;
            if (rec) // only whether the line is blank matters for its layout
                rec->HeaderLine(UnitOffset(raw, base), raw.size(),
                                LineTrimRight(raw).isEmpty() ? QStringView() : QStringView(u"text"));
            continue;
        }
        const QString s = LineFromZX(raw);
        if (StartsUpper(s, QLatin1StringView("@NODE ")))
            break;
        ++i;
        if (rec)
            rec->HeaderLine(UnitOffset(raw, base), raw.size(), s);
        QString word;
        QStringView value;
        if (!SplitDirective(s, word, value) || word == u"REM")
            continue;
        if (word == u"TITLE")
            Title = value.toString();
        else if (word == u"AUTHOR")
            Author = value.toString();
        else if (word == u"VERSION")
            Version = value.toString();
        else if (word == u"COPYRIGHT")
            Copyright = value.toString();
        else if (word == u"BUILD")
            Build = value.toString();
        else if (word == u"INDEX") {
            Index = value.toString();
            if (log)
                log->IndexLine = int(i);
        } else if (word == u"DATE") {
            QDate d;
            if (ParseGuideDate(value, d)) {
                SetDateValue(d);
            } else if (!TrimBlanks(value).isEmpty()) {
                DateText = value.toString();
                if (log)
                    log->UnreadDates.emplace_back(int(i), DateText);
            }
        } else if (Lenient) {
            const bool drop = TrimBlanks(value).isEmpty();
            if (log)
                log->Unknowns.push_back({int(i), true, word, QString(), s, drop});
            if (!drop)
                HeaderCMDs << s;
        } else
            throw EUnknownDirective(QStringLiteral("Unknown document token: ") + word, int(i));
    }

    // 2. Nodes.
    QSet<QString> targets; // link targets logged so far
    // Their copies lie side by side, so that looking a name up among thousands stays in the processor's cache.
    TLineBlocks targetBlocks;
    const auto logTarget = [&](const QString& target) -> const QString& {
        if (auto it = targets.constFind(target); it != targets.constEnd())
            return *it;
        return *targets.insert(targetBlocks.Make(
            target.size(), [&](char16_t* to) { std::copy(target.utf16(), target.utf16() + target.size(), to); }));
    };
    QString scratch;      // a line only looked at
    QStringList gathered; // the body of the node being read, moved to the node at its end to take no spare room
    while (L.has(i)) {
        Line raw = L.at(i);
        QString s = LineFromZX(raw);
        if (!StartsUpper(s, QLatin1StringView("@NODE ")))
            break;
        ++i;
        const int nodeLine = int(i);
        TNode* node;
        try {
            node = AddNode(fixName(QStringView(s).mid(5, 255), TReadLog::Kind::Node, nodeLine));
        } catch (const EDuplicateError& e) {
            throw EParserError(e.message(), nodeLine);
        }
        if (rec)
            rec->NodeLine(UnitOffset(raw, base), raw.size(), s, node);
        const bool keepText =
            FNodeText && (!FTextOf || (FTextOf->isEmpty() ? node == FirstNode : FindNode(*FTextOf) == node));
        bool inCode = false; // between "@CODE" and "@ENDCODE" the page shows codes as they are written
        // The layout's record counts the node's lines as they come.
        QStringList& text = rec ? node->Text : gathered;
        while (L.has(i)) {
            raw = L.at(i);
            // A line that is no directive holds text, codes and links only. Where nothing but the document is asked
            // for, and its text is not (info) or only the lines a search word is in (search), such a line is not
            // decoded: without text only whether one of its link targets needs the name fixing counts, and one no
            // search word can be found in keeps its place, empty.
            if (!rec && !log && (!keepText || !FTextWords.isEmpty()) && !IsDirectiveLine(raw)) {
                if (!keepText || !HoldsWord(raw, FTextWords)) {
                    if (!keepText && !inCode && !NameFix && HasAt(raw)) {
                        LineFromZXInto(raw, scratch);
                        NameFix = LinksNeedNameFixing(scratch);
                    }
                    ++i;
                    if (keepText)
                        text << QString();
                    continue;
                }
            }
            // Without node text, a line with no "@" matters to the log only when it is wider than the page.
            if (!rec && !keepText && raw.size() <= 80 && !HasAt(raw)) {
                ++i;
                continue;
            }
            s = LineFromZX(raw);
            if (StartsUpper(s, QLatin1StringView("@NODE ")) || StartsUpper(s, QLatin1StringView("@DATA ")))
                break;
            ++i;
            const int line = int(i);
            if (rec)
                rec->NodeLine(UnitOffset(raw, base), raw.size(), s, node);
            const bool verbatim = inCode;
            if (IsBlockLine(s, QLatin1StringView("@CODE"), QLatin1StringView("@CODE ")))
                inCode = true;
            else if (IsBlockLine(s, QLatin1StringView("@ENDCODE"), QLatin1StringView("@ENDCODE ")))
                inCode = false;
            // Link targets in inline codes get the name fixing; in a code block they are text, kept as written.
            for (qsizetype p = verbatim ? -1 : FindCode(s); p >= 0; p = FindCode(s, p)) {
                const qsizetype close = s.indexOf(u'}', p);
                if (close < 0)
                    break;
                const QStringView T = QStringView(s).mid(p, close - p + 1);
                const qsizetype at = FindLink(T);
                if (at == 0) {
                    p = close + 1;
                    continue;
                }
                const qsizetype from = p + (at - 1) + 6;
                if (IsWebTarget(QStringView(s).mid(from, close - from))) { // a web address is no node name
                    p = close + 1;
                    continue;
                }
                const QString target = fixName(QStringView(s).mid(from, close - from), TReadLog::Kind::Link, line);
                if (log) // a node is the target of many links: they share one copy of its name
                    log->Refs.push_back({line, TReadLog::Kind::Link, logTarget(target)});
                if (target.size() == close - from) // mostly "_" read as a space: s was just made and is no one
                    // else's yet, so it is changed where it stands rather than copied out of its shared block
                    std::copy(target.cbegin(), target.cend(), const_cast<QChar*>(s.constData()) + from);
                else
                    s.replace(from, close - from, target);
                p = from + target.size() + 1;
            }
            if (s.isEmpty() || s[0] != u'@' || IsKeptAtLine(s)) {
                if (log && StartsUpper(s, QLatin1StringView("@IMAGE ")))
                    log->Refs.push_back({line, TReadLog::Kind::Image, s});
                else if (log)
                    LogTextLine(s, line, *log, verbatim);
                if (keepText)
                    text << s;
                continue;
            }
            QString word;
            QStringView value;
            if (!SplitDirective(s, word, value))
                continue;
            QString* link = nullptr;
            TReadLog::Kind kind = TReadLog::Kind::Next;
            if (word == u"NEXT")
                link = &node->NextNode;
            else if (word == u"PREV")
                link = &node->PrevNode, kind = TReadLog::Kind::Prev;
            else if (word == u"TOC")
                link = &node->TOCNode, kind = TReadLog::Kind::TOC;
            else if (!Lenient)
                throw EUnknownDirective(QStringLiteral("Unknown node token: ") + word, line);
            else if (word == u"PREVIOUS") {
                if (log)
                    log->Unknowns.push_back({line, false, word, QStringLiteral("PREV"), s});
                link = &node->PrevNode, kind = TReadLog::Kind::Prev, word = QStringLiteral("PREV");
            } else {
                const bool drop = TrimBlanks(value).isEmpty();
                if (log)
                    log->Unknowns.push_back({line, false, word, QString(), s, drop});
                if (!drop)
                    node->CMDs << s;
                continue;
            }
            if (value == NoneStr) {
                link->clear();
            } else {
                *link = fixName(value, kind, line);
                if (log)
                    log->Refs.push_back({line, kind, *link});
            }
            node->CMDs << QStringLiteral("@") + word + u' ' + value.toString();
        }
        if (&text == &gathered && !gathered.isEmpty()) {
            node->Text.reserve(gathered.size());
            for (QString& l : gathered)
                node->Text.append(std::move(l));
            gathered.clear(); // keeps its room for the next node
        }
    }

    // A text without a single node is no Guide (an empty file, a renamed text or picture): reading it as an empty
    // document would replace the one the user had open with a blank page.
    if (Nodes.IsEmpty())
        throw EParserError(NoNodesMessage(FileName));

    // 3. Blank lines before the BLOB section.
    while (L.has(i) && LineTrimRight(L.at(i)).isEmpty())
        ++i;

    // 4. BLOBs. The first "@DATA " may be in any case; after a BLOB, lines are skipped up to the next "@DATA ".
    // Data lines hold Base64 only, so they are decoded as they stand: the character mapping changes no character
    // of the Base64 alphabet, and decoding skips every other one.
    bool first = true;
    while (L.has(i)) {
        const Line head = LineTrimRight(L.at(i));
        if (first) {
            if (!LineStartsUpper(head, QLatin1StringView("@DATA ")))
                return; // the rest of the file is not part of the Guide
            first = false;
        } else if (!LineStartsWith(head, QLatin1StringView("@DATA "))) {
            ++i;
            continue;
        }
        ++i;
        const int blobLine = int(i);
        if (rec)
            rec->Blob(UnitOffset(head, base));
        QString name = LineFromZX(head.sliced(6));
        if (name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.size() >= 2 ? name.mid(1, name.size() - 2) : QString();
        QByteArray data;
        while (L.has(i) && !L.at(i).isEmpty() && !LineStartsWith(L.at(i), QLatin1StringView("@DATA "))) {
            LineDeMIMEAppend(L.at(i), data);
            ++i;
        }
        try {
            AddBLOB(data, name);
        } catch (const EDuplicateError& e) {
            throw EParserError(e.message(), blobLine);
        }
    }
}

TNode* TDocument::AddNode(const QString& name)
{
    auto node = std::make_unique<TNode>(name);
    node->NodeName = name;
    node->Document = this;
    TNode* p = Nodes.Add(name, std::move(node));
    if (!FirstNode)
        FirstNode = p;
    return p;
}

TBLOB* TDocument::AddBLOB(std::unique_ptr<TBLOB> blob)
{
    const QString name = blob->Name;
    return vBLOBs.Add(name, std::move(blob));
}

TBLOB* TDocument::AddBLOB(const QByteArray& data, const QString& name)
{
    return AddBLOB(std::make_unique<TBLOB>(this, data, name));
}

TBLOB* TDocument::AddBLOBFromFile(const QString& fileName, const QString& localName)
{
    return AddBLOB(TBLOB::FromFile(this, localName, fileName));
}

QList<TBLOB*> TDocument::BLOBs() const
{
    QList<TBLOB*> list;
    list.reserve(vBLOBs.Count());
    for (TBLOB* b : vBLOBs)
        list << b;
    return list;
}

QList<TNode*> TDocument::BLOBReferences(QStringView name) const
{
    QList<TNode*> list;
    for (TNode* node : Nodes)
        for (const QString& line : node->Text)
            if (RefersToBLOB(line, name)) {
                list << node;
                break;
            }
    return list;
}

bool TDocument::Delete(TBLOB* b)
{
    if (!b || vBLOBs.Get(b->Name) != b)
        return false;
    const QString name = b->Name;
    for (TNode* node : Nodes)
        node->Text.removeIf([&](const QString& line) { return RefersToBLOB(line, name); });
    vBLOBs.Remove(name);
    return true;
}

QDate TDocument::DateValue() const
{
    return Date > 0 ? kDateZero.addDays(qint64(Date)) : QDate();
}

void TDocument::SetDateValue(const QDate& date)
{
    Date = date.isValid() ? double(kDateZero.daysTo(date)) : 0;
    DateText.clear();
}

QString FixNodeName(QStringView raw, bool& removed)
{
    return FixName(raw, removed);
}

bool SplitGuideDirective(QStringView s, QString& word, QStringView& value)
{
    return SplitDirective(s, word, value);
}

bool ReadsAsUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    return HasHighBytes(p, bytes.size()) && IsValidUtf8(p, bytes.size());
}
