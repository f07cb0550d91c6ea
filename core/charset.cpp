#include "charset.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace {

// Spectrum code to Unicode: the copyright sign and the sixteen block graphics (code 128 + n: bit 0 upper right,
// bit 1 upper left, bit 2 lower right, bit 3 lower left). The empty block is LIGHT SHADE so it stays visible.
constexpr std::array<std::pair<uint8_t, char16_t>, 17> kPairs{{
    {127, 0x00A9},
    {128, 0x2591},
    {129, 0x259D},
    {130, 0x2598},
    {131, 0x2580},
    {132, 0x2597},
    {133, 0x2590},
    {134, 0x259A},
    {135, 0x259C},
    {136, 0x2596},
    {137, 0x259E},
    {138, 0x258C},
    {139, 0x259B},
    {140, 0x2584},
    {141, 0x259F},
    {142, 0x2599},
    {143, 0x2588},
}};

// User-defined graphics A-U and the circled capitals they are shown as.
constexpr char16_t kUdgFirst = 144, kUdgLast = 164, kUdgOffset = 0x2426;

struct Tables {
    std::array<char16_t, 256> forward{};            // Spectrum code -> Unicode, 0 where unmapped
    std::unordered_map<char16_t, char16_t> reverse; // Unicode -> Spectrum code
};

std::once_flag tablesBuilt;
Tables* tables = nullptr;

const Tables& theTables()
{
    std::call_once(tablesBuilt, [] {
        static Tables t;
        for (const auto& [code, uni] : kPairs)
            t.forward[code] = uni;
        // The reverse table comes from the forward one, so the two can never disagree.
        for (unsigned code = 0; code < 256; ++code)
            if (t.forward[code])
                t.reverse.emplace(t.forward[code], char16_t(code));
        tables = &t;
    });
    return *tables;
}

// A flat table for the string functions: one lookup per character, no branches on ranges.
struct FastTables {
    std::array<char16_t, 256> toUni{};
    FastTables()
    {
        for (unsigned c = 0; c < 256; ++c)
            toUni[c] = ToUniCode(QChar(char16_t(c))).unicode();
    }
};

const FastTables& fast()
{
    static const FastTables f;
    return f;
}

} // namespace

void InitUnicode()
{
    theTables();
}

QChar ToUniCode(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= kUdgFirst && u <= kUdgLast)
        return QChar(char16_t(u + kUdgOffset));
    const Tables& t = theTables();
    if (u < 256 && t.forward[u])
        return QChar(t.forward[u]);
    return c;
}

QChar FromUniCode(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= kUdgFirst + kUdgOffset && u <= kUdgLast + kUdgOffset)
        return QChar(char16_t(u - kUdgOffset));
    const Tables& t = theTables();
    if (auto it = t.reverse.find(u); it != t.reverse.end())
        return QChar(it->second);
    return c;
}

QString FromZX(QStringView s)
{
    const auto& table = fast().toUni;
    QString out(s.size(), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const char16_t* src = s.utf16();
    for (qsizetype i = 0, n = s.size(); i < n; ++i) {
        const char16_t c = src[i];
        dst[i] = c < 256 ? table[c] : c;
    }
    return out;
}

QString ToZX(QStringView s)
{
    QString out(s.size(), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const char16_t* src = s.utf16();
    for (qsizetype i = 0, n = s.size(); i < n; ++i) {
        const char16_t c = src[i];
        // Plain ASCII below 127 never maps; skip the table lookups for it.
        dst[i] = c < 127 ? c : FromUniCode(QChar(c)).unicode();
    }
    return out;
}
