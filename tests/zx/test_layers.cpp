// Convert for the Next and Timex layers.
#include <gtest/gtest.h>

#include <QImage>

#include "zx/palette.h"
#include "zx/screen.h"

using namespace zx;

namespace {
// Normalises whatever PNG form Convert wrote (1-bit, 4-bit, indexed) to RGB32 so pixels compare
// directly; bytes that fail to load give a null image, which the size assertions catch.
QImage decode(const QByteArray& bytes)
{
    QImage img;
    img.loadFromData(bytes);
    return img.convertToFormat(QImage::Format_RGB32);
}
// Masks off alpha so only the colour is compared.
QRgb px(const QImage& img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFF;
}
QRgb rgb(int r, int g, int b)
{
    return qRgb(r, g, b) & 0xFFFFFF;
}
} // namespace

// Each layer accepts only its exact size, and unknown layer numbers give an empty result.
TEST(Layers, SizesMustFit)
{
    const struct {
        int layer, size;
    } cases[] = {{LayerLoRes, LayerSize}, {LayerHiRes, LayerSize},      {LayerHiColour, LayerSize},
                 {LayerL2, L2Size},       {LayerL2_320x256, L2BigSize}, {LayerL2_640x256, L2BigSize}};
    for (const auto& c : cases) {
        EXPECT_FALSE(Convert(QByteArray(c.size, 0), c.layer).isEmpty()) << c.layer;
        EXPECT_TRUE(Convert(QByteArray(c.size - 1, 0), c.layer).isEmpty()) << c.layer;
        // HiRes alone accepts one extra byte, the screen-mode byte used in HiResTimexLayout, but
        // two extra bytes are still refused.
        if (c.layer != LayerHiRes) {
            EXPECT_TRUE(Convert(QByteArray(c.size + 1, 0), c.layer).isEmpty()) << c.layer;
        }
    }
    EXPECT_TRUE(Convert(QByteArray(LayerSize + 2, 0), LayerHiRes).isEmpty());
    for (int layer : {1, 17, 20, 35, 255})
        EXPECT_TRUE(Convert(QByteArray(L2Size, 0), layer).isEmpty()) << layer;
}

TEST(Layers, LoResUsesDefaultPalette)
{
    QByteArray d(LayerSize, 0);
    d[0] = char(0xE0);
    // One byte per pixel, row-major over 128x96: 128*95+127 is the last pixel (127,95). Under the
    // default palette 0xE0 shows pure red and 0x03 pure blue, as asserted below.
    d[128 * 95 + 127] = char(0x03);
    const QImage img = decode(Convert(d, LayerLoRes));
    ASSERT_EQ(img.size(), QSize(128, 96));
    EXPECT_EQ(px(img, 0, 0), rgb(255, 0, 0));
    EXPECT_EQ(px(img, 127, 95), rgb(0, 0, 255));
    EXPECT_EQ(px(img, 1, 0), rgb(0, 0, 0));
}

TEST(Layers, Layer2RowMajorWithGivenPalette)
{
    QByteArray d(L2Size, 0);
    d[256 * 10 + 20] = 1;
    const QImage def = decode(Convert(d, LayerL2));
    ASSERT_EQ(def.size(), QSize(256, 192));
    EXPECT_EQ(px(def, 20, 10), rgb(0, 0, 109)); // default palette entry 1
    // A given palette takes two bytes per entry, so these four bytes define entries 0 and 1, here
    // black and white.
    const QImage own = decode(Convert(d, LayerL2, QByteArray("\x00\x00\xFF\x01", 4)));
    EXPECT_EQ(px(own, 20, 10), rgb(255, 255, 255));
    EXPECT_EQ(px(own, 21, 10), rgb(0, 0, 0));
    d[0] = 7; // beyond the two given entries: black
    EXPECT_EQ(px(decode(Convert(d, LayerL2, QByteArray("\xFF\x01\xFF\x01", 4))), 0, 0), rgb(0, 0, 0));
}

TEST(Layers, Layer2_320x256IsColumnMajor)
{
    QByteArray d(L2BigSize, 0);
    // Column-major: the offset is column*256 + row, so 3*256+200 lands at (3,200) and its mirror
    // (200,3) stays black.
    d[3 * 256 + 200] = char(0xE0); // column 3, row 200
    const QImage img = decode(Convert(d, LayerL2_320x256));
    ASSERT_EQ(img.size(), QSize(320, 256));
    EXPECT_EQ(px(img, 3, 200), rgb(255, 0, 0));
    EXPECT_EQ(px(img, 200, 3), rgb(0, 0, 0));
}

TEST(Layers, Layer2_640x256DoublesRowsAtFourBits)
{
    QByteArray d(L2BigSize, 0);
    for (int i = 0; i < d.size(); ++i)
        d[i] = char(i * 37 % 251);
    const QByteArray png = Convert(d, LayerL2_640x256);
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    // Byte 24 is the IHDR bit depth: 8 signature bytes, then 4 length, 4 type, 4 width and 4
    // height bytes.
    EXPECT_EQ(uint8_t(png[24]), 4); // IHDR bit depth
    QImage img = decode(png);
    ASSERT_EQ(img.size(), QSize(640, 512));
    const TPalette pal = DefaultPaletteColors();
    for (int y = 0; y < 256; ++y)
        for (int c = 0; c < 320; c += 7) {
            const uint8_t v = uint8_t(d[c * 256 + y]);
            // Each byte holds two pixels, the high nibble on the left; every stored row becomes
            // two picture rows, hence 640x512.
            EXPECT_EQ(px(img, 2 * c, 2 * y), pal[v >> 4] & 0xFFFFFF);
            EXPECT_EQ(px(img, 2 * c + 1, 2 * y), pal[v & 15] & 0xFFFFFF);
        }
    for (int y = 0; y < 512; y += 2)
        ASSERT_EQ(img.copy(0, y, 640, 1), img.copy(0, y + 1, 640, 1)) << y;
}

TEST(Layers, HiResTimexLayout)
{
    QByteArray d(LayerSize, 0);
    // The two bitmaps interleave byte by byte: column byte k of the first covers x = 16k..16k+7
    // and of the second 16k+8..16k+15. For k = 2 that puts 0x80 at x = 32 and 0x01 at x = 40+7 =
    // 47.
    d[ScreenOffset(70, 2)] = char(0x80);              // first bitmap: pixel 32 of row 70
    d[BitmapSize + ScreenOffset(70, 2)] = char(0x01); // second bitmap: pixel 47 of row 70
    const QByteArray png = Convert(d, LayerHiRes);
    EXPECT_EQ(uint8_t(png[24]), 1); // a one-bit PNG
    const QImage img = decode(png);
    ASSERT_EQ(img.size(), QSize(512, 192));
    EXPECT_EQ(px(img, 32, 70), rgb(255, 255, 255));
    EXPECT_EQ(px(img, 47, 70), rgb(255, 255, 255));
    EXPECT_EQ(px(img, 33, 70), rgb(0, 0, 0));
    EXPECT_EQ(px(img, 32, 71), rgb(0, 0, 0));
    // The screen-mode byte names the ink; the paper is its complement.
    const QImage blue = decode(Convert(d + char(1 << 3 | 6), LayerHiRes));
    EXPECT_EQ(px(blue, 32, 70), rgb(0, 0, 255));
    EXPECT_EQ(px(blue, 33, 70), rgb(255, 255, 0));
}

TEST(Layers, HiColourUsesEightByOneAttributes)
{
    QByteArray d(LayerSize, 0);
    // The second half holds one attribute per bitmap byte, so colours change every pixel row
    // (8x1), not every 8 rows.
    d.replace(BitmapSize, BitmapSize, QByteArray(BitmapSize, char(0x38)));
    d[ScreenOffset(9, 1)] = char(0xFF);
    d[BitmapSize + ScreenOffset(9, 1)] = char(0x42); // bright red ink
    const QImage img = decode(Convert(d, LayerHiColour));
    ASSERT_EQ(img.size(), QSize(256, 192));
    EXPECT_EQ(px(img, 8, 9), rgb(255, 0, 0));
    // Row 10 keeps the default attribute filled above, so it shows plain paper at 205 grey.
    EXPECT_EQ(px(img, 8, 10), rgb(205, 205, 205));
}
