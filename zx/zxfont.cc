// Build-time generator of the "ZXSpectrumNext" TrueType font: the program's 8x8 glyphs for codes 32 to 127, the
// sixteen block graphics and the user-defined graphics A to U (drawn as the letters, as on a freshly started
// Spectrum), each at the Unicode position the character set gives its code.
// Usage: tb_zxfont OUTPUT.ttf [CELLWIDTH]   (the width of a character in ems, 1 when left out)
#include "core/charset.h"
#include "zx/glyphs.h"
#include "zx/truetype.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>

namespace {

std::array<std::uint8_t, 8> Rows(int code)
{
    std::array<std::uint8_t, 8> rows{};
    if (const std::uint8_t* g = zx::Glyph(code))
        std::copy(g, g + 8, rows.begin());
    return rows;
}

// Block graphic 128 + n: bit 0 upper right, bit 1 upper left, bit 2 lower right, bit 3 lower left.
std::array<std::uint8_t, 8> Block(int n)
{
    std::array<std::uint8_t, 8> rows{};
    for (int r = 0; r < 8; ++r) {
        const bool upper = r < 4;
        const bool right = n & (upper ? 1 : 4);
        const bool left = n & (upper ? 2 : 8);
        rows[r] = std::uint8_t((left ? 0xF0 : 0) | (right ? 0x0F : 0));
    }
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    const double cellWidth = argc == 3 ? std::atof(argv[2]) : 1.0;
    if ((argc != 2 && argc != 3) || cellWidth <= 0 || cellWidth > 2) {
        std::fprintf(stderr, "usage: tb_zxfont OUTPUT.ttf [CELLWIDTH]\n");
        return 2;
    }
    std::vector<TBitmapGlyph> glyphs;
    const auto Add = [&](int code, const std::array<std::uint8_t, 8>& rows) {
        glyphs.push_back({char16_t(ToUniCode(QChar(code)).unicode()), rows});
    };
    for (int code = zx::GlyphFirst; code < zx::GlyphFirst + zx::GlyphCount; ++code)
        Add(code, Rows(code));
    for (int n = 0; n < 16; ++n)
        Add(128 + n, Block(n));
    for (int code = 144; code <= 164; ++code)
        Add(code, Rows('A' + code - 144));

    QFile out(QString::fromLocal8Bit(argv[1]));
    const QByteArray font = BuildBitmapFont(QStringLiteral("ZXSpectrumNext"), glyphs, cellWidth);
    if (!out.open(QIODevice::WriteOnly) || out.write(font) != font.size()) {
        std::fprintf(stderr, "tb_zxfont: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
