#pragma once
// A minimal TrueType writer for 8x8 bitmap fonts: every set pixel becomes part of a rectangular outline, each
// glyph fills an 8x8 cell (seven rows above the baseline, one below) and all glyphs are equally wide. Headless.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

struct TBitmapGlyph {
    char16_t Unicode;
    std::array<std::uint8_t, 8> Rows; // top row first, most significant bit leftmost
};

// The font file: the glyph table with .notdef first and the glyphs in the order given; Family is the family
// name of the font's name table. Duplicate code points keep the first glyph. CellWidth is the width of a
// character in ems: 1 gives square pixels, 0.6 the narrow characters of a monospaced text font.
QByteArray BuildBitmapFont(const QString& Family, const std::vector<TBitmapGlyph>& Glyphs, double CellWidth = 1.0);
