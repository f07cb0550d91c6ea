/*
 * Checks the two-way mapping between ZX codes and Unicode, one character at a time with ToUniCode
 * and FromUniCode and whole strings with FromZX and ToZX. Codes 127 to 143 go through a fixed
 * table, 144 to 164 map onto a consecutive Unicode run, and the sampled codes outside these ranges
 * pass unchanged, so string length is kept.
 */
#include <gtest/gtest.h>

#include "core/charset.h"

namespace {

QString codes(std::initializer_list<char16_t> cs)
{
    QString s;
    for (char16_t c : cs)
        s += QChar(c);
    return s;
}

// Each code indexes expected at code minus 127, so 128 must give 0x2591 and 0x2591 must come back
// as 128.
TEST(Charset, FixedTableBothWays)
{
    const char16_t expected[] = {0x00A9, 0x2591, 0x259D, 0x2598, 0x2580, 0x2597, 0x2590, 0x259A, 0x259C,
                                 0x2596, 0x259E, 0x258C, 0x259B, 0x2584, 0x259F, 0x2599, 0x2588};
    for (int code = 127; code <= 143; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ToUniCode(QChar(char16_t(code))).unicode(), expected[code - 127]);
        EXPECT_EQ(FromUniCode(QChar(expected[code - 127])).unicode(), code);
    }
}

TEST(Charset, UserDefinedGraphicsRange)
{
    EXPECT_EQ(ToUniCode(QChar(char16_t(144))).unicode(), 0x24B6);
    EXPECT_EQ(ToUniCode(QChar(char16_t(164))).unicode(), 0x24CA);
    // 165 lies just past the range and so passes through, as does 0x24CB on the way back.
    EXPECT_EQ(ToUniCode(QChar(char16_t(165))).unicode(), 165);
    EXPECT_EQ(FromUniCode(QChar(char16_t(0x24B6))).unicode(), 144);
    EXPECT_EQ(FromUniCode(QChar(char16_t(0x24CA))).unicode(), 164);
    EXPECT_EQ(FromUniCode(QChar(char16_t(0x24CB))).unicode(), 0x24CB);
}

TEST(Charset, UnmappedCharactersPassUnchanged)
{
    for (char16_t c : {char16_t(' '), char16_t(96), char16_t(126), char16_t(169), char16_t(0xE9), char16_t(255),
                       char16_t(0x2580), char16_t(0x017F), char16_t(0x20AC)}) {
        SCOPED_TRACE(int(c));
        EXPECT_EQ(FromZX(codes({c})), codes({c}));
    }
    EXPECT_EQ(ToZX(codes({0xE9, 0x20AC, ' ', 96})), codes({0xE9, 0x20AC, ' ', 96}));
}

// Every code from 0 to 255 except 169 makes the full round trip; 169 is left out because Unicode
// 169 converts to 127, as checked below.
TEST(Charset, StringFunctionsKeepLengthAndRoundTrip)
{
    QString zx;
    for (char16_t c = 0; c < 256; ++c)
        if (c != 169)
            zx += QChar(c);
    const QString uni = FromZX(zx);
    EXPECT_EQ(uni.size(), zx.size());
    EXPECT_EQ(ToZX(uni), zx);
    EXPECT_EQ(ToZX(ToZX(uni)), zx); // idempotent
    EXPECT_EQ(ToZX(FromZX(codes({169}))), codes({127}));
    EXPECT_EQ(FromZX(codes({128})), codes({0x2591}));
    EXPECT_TRUE(FromZX(QString()).isEmpty());
    EXPECT_TRUE(ToZX(QString()).isEmpty());
    // A no-break space is the Spectrum code of the graphic Q, so it does not survive the round trip.
    EXPECT_EQ(FromZX(ToZX(codes({0xA0}))), codes({0x24C6}));
}

} // namespace
