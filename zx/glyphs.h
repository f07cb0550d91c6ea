#pragma once
// The program's own 8x8 character set for codes 32 to 127, drawn in the Spectrum's style: one byte per
// pixel row from the top, most significant bit leftmost. Code 96 is the pound sign, 127 the copyright sign.
// PRINT draws with it and the "ZXSpectrumNext" font is generated from it, so it lives only here.
#include <cstdint>

namespace zx {

constexpr int GlyphFirst = 32; // first code with a glyph
constexpr int GlyphCount = 96; // codes 32..127
constexpr int GlyphHeight = 8; // rows per glyph (and pixels per row)

using TSpectrumFont = uint8_t[GlyphCount][GlyphHeight];
extern const TSpectrumFont SpectrumFont;

// The eight rows of a code's glyph, or nullptr for codes outside 32..127.
const uint8_t* Glyph(int code);

} // namespace zx
