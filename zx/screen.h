#pragma once
// Spectrum and Next picture memories to ordinary picture files held in memory.
#include <QByteArray>
#include <QImage>

#include "zx/colors.h"
#include "zx/palette.h"

namespace zx {

// Layer codes of the picture kinds Convert knows.
enum TLayer : int {
    LayerScreen = 0,      // Spectrum screen, 256x192, 6912 bytes (more are ignored)
    LayerLoRes = 16,      // 128x96, one palette index per pixel
    LayerHiRes = 18,      // Timex 512x192, two interleaved bitmaps (+ optional screen-mode byte)
    LayerHiColour = 19,   // Timex 256x192, bitmap and 8x1 attributes
    LayerL2 = 32,         // Layer 2 256x192, row-major
    LayerL2_320x256 = 33, // Layer 2 320x256, column-major
    LayerL2_640x256 = 34, // Layer 2 640x256 at 4 bits, column-major, shown 640x512
};

constexpr int ScreenSize = 6912;     // bitmap and attributes of a Spectrum screen
constexpr int BitmapSize = 6144;     // the bitmap part
constexpr int LayerSize = 12288;     // LoRes, HiRes, HiColour
constexpr int HiResModeSize = 12289; // HiRes followed by the Timex screen-mode byte
constexpr int L2Size = 49152;        // Layer 2 256x192
constexpr int L2BigSize = 81920;     // Layer 2 320x256 and 640x256

// Offset of the bitmap byte of pixel row y (0..191), byte column c (0..31) in the Spectrum's row order.
constexpr int ScreenOffset(int y, int c)
{
    return (y >> 6) * 2048 + (y & 7) * 256 + ((y >> 3) & 7) * 32 + c;
}

// Converts picture bytes of a layer into a PNG file (a GIF for a screen with flashing cells), held in
// memory. The result is empty ("nothing") when the size does not fit the layer, for unknown layers and when
// encoding fails. zxPalette is Next palette data (two bytes an entry) or empty for the default palette.
// A missing default palette file raises EPaletteFileError.
QByteArray Convert(const QByteArray& data, int layer, const QByteArray& zxPalette = DefaultPalette());

// Decodes a Spectrum screen into its picture (b1) and, when any cell flashes, the second phase (b2);
// otherwise b2 is null. False with both null when data holds fewer than 6912 bytes.
bool Convert(const QByteArray& data, QImage& b1, QImage& b2);

// Whether converted bytes are a GIF (an animated screen) rather than a PNG.
bool IsGIF(const QByteArray& picture);

} // namespace zx
