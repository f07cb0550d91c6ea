/*
 * Turns the program's screen layers into pictures. Convert checks the data size for the layer code
 * and decodes the bytes into one palette index per pixel. It encodes those indices as a PNG, or as
 * a two-frame GIF for an attribute screen with flashing cells, and IsGIF tells the two apart. The
 * other Convert decodes a Spectrum screen into RGB32 images of both flash phases. Attribute
 * screens use a fixed sixteen-colour palette, LoRes and Layer 2 use MakePalette, and HiRes uses
 * two colours.
 */
#include "zx/screen.h"

#include <array>
#include <vector>

#include "zx/magick.h"
#include "zx/png.h"

namespace zx {
namespace {

// The sixteen Spectrum colours at normal intensity 205, as palette entries by colour index.
const QList<QRgb>& spectrumPalette()
{
    static const QList<QRgb> palette = [] {
        QList<QRgb> p;
        for (int i = 0; i < 16; ++i)
            p.append(ToRgb(WindowsColor(i, NormalIntensity)));
        return p;
    }();
    return palette;
}

// Decodes a 256x192 bitmap with attributes into colour indices for both flash phases; attrAt gives the
// attribute offset of pixel row y, byte column c. Returns whether any cell flashes.
template <typename AttrAt> bool decodeAttributed(const uint8_t* data, uint8_t* frame1, uint8_t* frame2, AttrAt attrAt)
{
    bool flashing = false;
    for (int y = 0; y < 192; ++y) {
        uint8_t* row1 = frame1 + y * 256;
        uint8_t* row2 = frame2 + y * 256;
        for (int c = 0; c < 32; ++c) {
            const uint8_t bits = data[ScreenOffset(y, c)];
            const uint8_t attr = data[attrAt(y, c)];
            // Ink is bits 0..2, paper bits 3..5, and bright (bit 6) adds 8 to both, so attribute
            // 0x47 gives ink 15 and paper 8.
            const int bright = (attr & 0x40) ? 8 : 0;
            const uint8_t ink = uint8_t((attr & 7) | bright), paper = uint8_t(((attr >> 3) & 7) | bright);
            const bool flash = attr & 0x80;
            flashing |= flash;
            for (int b = 0; b < 8; ++b) {
                const bool set = bits & (0x80 >> b);
                row1[c * 8 + b] = set ? ink : paper;
                // The second phase swaps ink and paper in flashing cells only, so without flash
                // both frames are the same.
                row2[c * 8 + b] = (set != flash) ? ink : paper;
            }
        }
    }
    return flashing;
}

bool decodeScreen(const uint8_t* data, uint8_t* frame1, uint8_t* frame2)
{
    // Attributes are the last 768 bytes, one per 8x8 cell. Pixel row y uses attribute row y / 8,
    // so y = 13 and c = 5 read entry 37.
    return decodeAttributed(data, frame1, frame2, [](int y, int c) { return ScreenSize - 768 + (y >> 3) * 32 + c; });
}

bool decodeHiColour(const uint8_t* data, uint8_t* frame1, uint8_t* frame2)
{
    // One attribute byte per 8x1 cell, stored after the bitmap at the same offset as its pixel
    // byte.
    return decodeAttributed(data, frame1, frame2, [](int y, int c) { return BitmapSize + ScreenOffset(y, c); });
}

QByteArray encodeAttributed(const std::vector<uint8_t>& f1, const std::vector<uint8_t>& f2, bool flashing)
{
    if (flashing)
        return EncodeFlashGIF(256, 192, spectrumPalette(), f1.data(), f2.data());
    return EncodePalettePNG(256, 192, 8, spectrumPalette(), f1.data());
}

// Palette of exactly `size` entries; missing entries are black. Empty when there is no palette at all.
QList<QRgb> fitPalette(QList<QRgb> palette, int size)
{
    if (palette.isEmpty())
        return {};
    // resize pads with black or cuts the palette, so a 256-entry palette becomes 16 entries for
    // the 4-bit layer.
    palette.resize(size, qRgb(0, 0, 0));
    return palette;
}

QByteArray convertLayer2(const uint8_t* data, int layer, const QByteArray& zxPalette)
{
    const bool fourBit = layer == LayerL2_640x256;
    const QList<QRgb> palette = fitPalette(MakePalette(zxPalette), fourBit ? 16 : 256);
    if (palette.isEmpty())
        return {};
    // The 256x192 layer is stored row by row, so its bytes are already the indices.
    if (layer == LayerL2)
        return EncodePalettePNG(256, 192, 8, palette, data);
    if (layer == LayerL2_320x256) {
        std::vector<uint8_t> pixels(320 * 256);
        for (int x = 0; x < 320; ++x)
            for (int y = 0; y < 256; ++y)
                pixels[size_t(y) * 320 + x] = data[x * 256 + y];
        return EncodePalettePNG(320, 256, 8, palette, pixels.data());
    }
    // 640x256 at four bits: each byte two pixels, high nibble left; every row shown twice.
    std::vector<uint8_t> pixels(640 * 512);
    for (int c = 0; c < 320; ++c)
        for (int y = 0; y < 256; ++y) {
            const uint8_t v = data[c * 256 + y];
            for (int row : {2 * y, 2 * y + 1}) {
                pixels[size_t(row) * 640 + 2 * c] = v >> 4;
                pixels[size_t(row) * 640 + 2 * c + 1] = v & 15;
            }
        }
    return EncodePalettePNG(640, 512, 4, palette, pixels.data());
}

QByteArray convertHiRes(const QByteArray& data)
{
    // Without the screen-mode byte: white on black. With it: its ink (bits 3..5) on the complementary
    // paper, both bright as the Timex shows them.
    QList<QRgb> palette{qRgb(0, 0, 0), qRgb(255, 255, 255)};
    // Only the longer form has the mode byte, at offset LayerSize just past the bitmap data.
    if (data.size() == HiResModeSize) {
        const int ink = (uint8_t(data[LayerSize]) >> 3) & 7;
        palette = {ToRgb(WindowsColor(7 - ink, true, 255)), ToRgb(WindowsColor(ink, true, 255))};
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    std::vector<uint8_t> pixels(512 * 192);
    for (int y = 0; y < 192; ++y)
        for (int c = 0; c < 32; ++c)
            for (int half = 0; half < 2; ++half) {
                // Each byte column gives 16 pixels: 8 from the first bitmap and then 8 from the
                // second, which starts at BitmapSize.
                const uint8_t bits = bytes[half * BitmapSize + ScreenOffset(y, c)];
                uint8_t* out = pixels.data() + y * 512 + c * 16 + half * 8;
                for (int b = 0; b < 8; ++b)
                    out[b] = (bits >> (7 - b)) & 1;
            }
    return EncodePalettePNG(512, 192, 1, palette, pixels.data());
}

} // namespace

QByteArray Convert(const QByteArray& data, int layer, const QByteArray& zxPalette)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const qsizetype size = data.size();
    switch (layer) {
    case LayerScreen:
    case LayerHiColour: {
        // A standard screen may be longer than ScreenSize, and the extra bytes are ignored;
        // HiColour must be exactly LayerSize.
        if (layer == LayerScreen ? size < ScreenSize : size != LayerSize)
            return {};
        std::vector<uint8_t> f1(256 * 192), f2(256 * 192);
        const bool flashing = layer == LayerScreen ? decodeScreen(bytes, f1.data(), f2.data())
                                                   : decodeHiColour(bytes, f1.data(), f2.data());
        return encodeAttributed(f1, f2, flashing);
    }
    case LayerLoRes: {
        if (size != LayerSize)
            return {};
        const QList<QRgb> palette = fitPalette(MakePalette(zxPalette), 256);
        // LoRes is 128x96 with one index byte per pixel. An empty palette, as from a bad default
        // palette file, gives an empty result.
        return palette.isEmpty() ? QByteArray() : EncodePalettePNG(128, 96, 8, palette, bytes);
    }
    case LayerHiRes:
        return size == LayerSize || size == HiResModeSize ? convertHiRes(data) : QByteArray();
    case LayerL2:
        return size == L2Size ? convertLayer2(bytes, layer, zxPalette) : QByteArray();
    case LayerL2_320x256:
    case LayerL2_640x256:
        return size == L2BigSize ? convertLayer2(bytes, layer, zxPalette) : QByteArray();
    default:
        return {};
    }
}

bool Convert(const QByteArray& data, QImage& b1, QImage& b2)
{
    // Both images are cleared first, so a failure leaves them null, and b2 stays null when no cell
    // flashes.
    b1 = QImage();
    b2 = QImage();
    if (data.size() < ScreenSize)
        return false;
    std::vector<uint8_t> f1(256 * 192), f2(256 * 192);
    const bool flashing = decodeScreen(reinterpret_cast<const uint8_t*>(data.constData()), f1.data(), f2.data());
    auto toImage = [](const std::vector<uint8_t>& frame) {
        QImage img(256, 192, QImage::Format_RGB32);
        for (int y = 0; y < 192; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < 256; ++x)
                line[x] = spectrumPalette()[frame[size_t(y) * 256 + x]];
        }
        return img;
    };
    b1 = toImage(f1);
    if (flashing)
        b2 = toImage(f2);
    return true;
}

bool IsGIF(const QByteArray& picture)
{
    // encodeAttributed writes a GIF only for flashing screens, so this signature tells a caller
    // which format Convert returned.
    return picture.startsWith("GIF8");
}

} // namespace zx
