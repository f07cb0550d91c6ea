// Colours, palettes and Convert for every layer.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "zx/colors.h"
#include "zx/glyphs.h"
#include "zx/palette.h"
#include "zx/screen.h"

using namespace zx;

namespace {

// Lets QImage guess the format from the bytes; an unreadable blob gives a null image.
QImage decode(const QByteArray& bytes)
{
    QImage img;
    img.loadFromData(bytes);
    return img;
}

QList<QImage> gifFrames(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "gif");
    QList<QImage> frames;
    // Reads until the reader returns a null frame; each frame is converted to RGB32 so pixel
    // checks do not depend on the GIF's indexed format.
    for (QImage f = reader.read(); !f.isNull(); f = reader.read())
        frames.append(f.convertToFormat(QImage::Format_RGB32));
    return frames;
}

// A screen with the given attribute everywhere and the bitmap filled with `bits`.
QByteArray screen(uint8_t attr, uint8_t bits = 0)
{
    // The 768 bytes after the bitmap, one per 8x8 cell of the 32 x 24 grid, are all set to attr.
    QByteArray s(ScreenSize, char(bits));
    s.replace(BitmapSize, 768, QByteArray(768, char(attr)));
    return s;
}

bool allPixels(const QImage& img, QRgb colour)
{
    // Alpha is ignored so indexed and RGB32 images compare alike.
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if ((rgb.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF))
                return false;
    return true;
}

} // namespace

TEST(Colours, SpectrumColorTable)
{
    // TColor is 0x00BBGGRR, so 0xCD0000 is blue at index 1 and 0x0000CD is red at 2. Bright
    // colours use 255 and add 8, and both 0x808080 and 0xCDCDCD read as white 7.
    const std::pair<TColor, int> table[] = {{0x000000, 0}, {0x0000CD, 2},  {0x0000FF, 10}, {0x00CD00, 4},
                                            {0x00CDCD, 6}, {0x00FF00, 12}, {0x00FFFF, 14}, {0x808080, 7},
                                            {0xCDCDCD, 7}, {0xCD0000, 1},  {0xCD00CD, 3},  {0xCDCD00, 5},
                                            {0xFF0000, 9}, {0xFF00FF, 11}, {0xFFFF00, 13}, {0xFFFFFF, 15}};
    for (const auto& [colour, index] : table)
        EXPECT_EQ(SpectrumColor(colour), index) << std::hex << colour;
}

TEST(Colours, UnknownColourMessage)
{
    // Both colours must throw; only the first one's message is checked, written with $ and eight
    // hex digits.
    for (TColor bad : {TColor(0x00123456), TColor(0x7F7F7F)}) {
        try {
            SpectrumColor(bad);
            FAIL() << "no error for " << std::hex << bad;
        } catch (const EImageConvertError& e) {
            if (bad == 0x00123456) {
                EXPECT_EQ(e.message(), "Cannot convert color $00123456 into ZX Color");
            }
        }
    }
}

TEST(Colours, AttributeAndWindowsColor)
{
    // The attribute is flash 0x80 | bright 0x40 | paper << 3 | ink. With ink equal to paper the
    // flash bit is dropped. Bright red 0x0000FF (index 10, ink 2) on 0xCDCDCD (paper 7) with
    // bright and flash gives 0xFA.
    EXPECT_EQ(SpectrumColor(0x000000, 0x000000, false, true), 0); // flashing black on black is plain 0
    EXPECT_EQ(SpectrumColor(0x808080, 0x808080, false, false), 0x3F);
    EXPECT_EQ(SpectrumColor(0x0000FF, 0xCDCDCD, true, true), 0x80 | 0x40 | 7 << 3 | 2);
    EXPECT_EQ(WindowsColor(1, false, 205), 0xCD0000u);
    EXPECT_EQ(WindowsColor(6, true, 205), 0x00FFFFu);
    // Indices 8 to 15 are bright and use 255 whatever the level, while 5 at level 219 gives
    // 0xDBDB00.
    EXPECT_EQ(WindowsColor(13, 219), 0xFFFF00u);
    EXPECT_EQ(WindowsColor(5, 219), 0xDBDB00u);
    for (int i = 0; i < 16; ++i)
        if (i != 8) {
            EXPECT_EQ(SpectrumColor(WindowsColor(i, 205)), i);
        }
}

TEST(Colours, Is256x192x4bit)
{
    // Is256x192x4bit holds only for a 256 x 192 image whose every channel is 0, the given level or
    // 255. Here 205 passes, 219 fails, a single 204 fails, and one extra row fails.
    QImage img(256, 192, QImage::Format_RGB32);
    img.fill(qRgb(205, 0, 255));
    EXPECT_TRUE(Is256x192x4bit(img, 205));
    EXPECT_FALSE(Is256x192x4bit(img, 219));
    img.setPixel(10, 10, qRgb(204, 0, 0));
    EXPECT_FALSE(Is256x192x4bit(img, 205));
    EXPECT_FALSE(Is256x192x4bit(QImage(256, 193, QImage::Format_RGB32), 205));
}

TEST(Colours, PrintDrawsGlyphsAndWraps)
{
    QImage img(256, 24, QImage::Format_RGB32);
    img.fill(Qt::green);
    // Paper 0x0000FF is red as a TColor, so the image shows QRgb 0xFF0000. Column 31 is the last
    // of 32, which sends '!' to column 0 of the next character row.
    PRINT(31, 0, "A!", 0xFFFFFF, 0x0000FF, img); // second character wraps to the next row
    const uint8_t* a = Glyph('A');
    const uint8_t* bang = Glyph('!');
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            // The shift binds tighter than &, so column col tests bit 7 - col; the leftmost pixel
            // is the glyph byte's high bit.
            EXPECT_EQ(img.pixel(248 + col, row) & 0xFFFFFF, (a[row] & 0x80 >> col) ? 0xFFFFFFu : 0xFF0000u);
            EXPECT_EQ(img.pixel(col, 8 + row) & 0xFFFFFF, (bang[row] & 0x80 >> col) ? 0xFFFFFFu : 0xFF0000u);
        }
    EXPECT_EQ(img.pixel(8, 8) & 0xFFFFFF, 0x00FF00u); // nothing drawn past the text
}

TEST(Glyphs, TableCoversPrintableCodes)
{
    // Glyph covers codes 32 to 127 only and gives nullptr outside them.
    EXPECT_EQ(Glyph(31), nullptr);
    EXPECT_EQ(Glyph(128), nullptr);
    EXPECT_EQ(Glyph(32), SpectrumFont[0]);
    // Every printable code but the space draws something, and no two glyphs are equal.
    for (int c = 33; c < 128; ++c) {
        const uint8_t* g = Glyph(c);
        EXPECT_TRUE(std::any_of(g, g + 8, [](uint8_t b) { return b != 0; })) << c;
        for (int d = 33; d < c; ++d)
            EXPECT_FALSE(std::equal(g, g + 8, Glyph(d))) << c << " equals " << d;
    }
}

TEST(Palette, NineBitEntries)
{
    // Entries are two bytes each, so 9 bytes give 4 entries. The second byte's low bit completes
    // blue: 0x03 with 0 gives 219, and with 1 gives 255.
    const QByteArray data("\xFF\x01\xE0\x00\x03\x00\x03\x01\x42", 9); // the odd byte is ignored
    const TPalette p = ConvertPAL(data);
    ASSERT_EQ(p.size(), 4);
    EXPECT_EQ(p[0], qRgb(255, 255, 255));
    EXPECT_EQ(p[1], qRgb(255, 0, 0));
    EXPECT_EQ(p[2], qRgb(0, 0, 219));
    EXPECT_EQ(p[3], qRgb(0, 0, 255));
    EXPECT_EQ(Next8Color(0x03), qRgb(0, 0, 255));
    EXPECT_EQ(Next8Color(0x01), qRgb(0, 0, 109));
    EXPECT_EQ(Next8Color(0xE0), qRgb(255, 0, 0));
}

TEST(Palette, FileForms)
{
    // A JASC file is a signature, a version, a count, then one "R G B" line per entry. Components
    // keep only their low byte, so 256, 257 and -1 become 0, 1 and 255. Structural mismatches
    // return an empty palette, while a non-number or an unreadable file throws.
    QByteArray good = "JASC-PAL\r\n0100\r\n3\r\n1 2 3\r\n256 257 -1\r\n0 0 0\r\n";
    const TPalette p = ParsePaletteFile(good, 3);
    ASSERT_EQ(p.size(), 3);
    EXPECT_EQ(p[1], qRgb(0, 1, 255));
    EXPECT_EQ(ParsePaletteFile(QByteArray(good).replace("\r\n", "\n"), 3), p); // LF ends too
    EXPECT_EQ(ParsePaletteFile(QByteArray(good).chopped(2), 3), p);            // no final line end
    EXPECT_TRUE(ParsePaletteFile(good, 4).isEmpty());                          // count differs
    EXPECT_TRUE(ParsePaletteFile(good + "1 1 1\r\n", 3).isEmpty());            // one line too many
    EXPECT_TRUE(ParsePaletteFile(good.left(good.size() - 7), 3).isEmpty());    // one line short
    EXPECT_TRUE(ParsePaletteFile("JASC-PA" + good.mid(8), 3).isEmpty());       // bad signature
    EXPECT_THROW(ParsePaletteFile(QByteArray(good).replace("1 2 3", "1 x 3"), 3), EPaletteFileError);
    EXPECT_THROW(ReadPaletteFile("/nonexistent/x.pal", 256), EPaletteFileError);
}

TEST(Palette, DefaultPaletteIsTheNextDefault)
{
    // DefaultPalette is empty here, while DefaultPaletteColors fills in the 256 Next8Color
    // entries.
    EXPECT_TRUE(DefaultPalette().isEmpty());
    const TPalette p = DefaultPaletteColors();
    ASSERT_EQ(p.size(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(p[i], Next8Color(uint8_t(i))) << i;
}

TEST(Convert, PlainScreens)
{
    struct Case {
        uint8_t attr, bits;
        QRgb colour;
    } cases[] = {{0x00, 0x00, qRgb(0, 0, 0)},
                 {0x38, 0x00, qRgb(205, 205, 205)},
                 {0x47, 0xFF, qRgb(255, 255, 255)},
                 {0x07, 0xFF, qRgb(205, 205, 205)},
                 {0x4A, 0x00, qRgb(0, 0, 255)}};
    for (const Case& c : cases) {
        const QByteArray out = Convert(screen(c.attr, c.bits), LayerScreen);
        ASSERT_TRUE(out.startsWith("\x89PNG")) << int(c.attr);
        QImage img = decode(out);
        EXPECT_EQ(img.size(), QSize(256, 192));
        EXPECT_EQ(img.format(), QImage::Format_Indexed8);
        EXPECT_TRUE(allPixels(img, c.colour)) << int(c.attr);
    }
}

TEST(Convert, PixelOrderAndAttributes)
{
    QByteArray s = screen(0x38);
    // ScreenOffset turns a pixel row and byte column into the interleaved bitmap offset. Byte 5
    // covers pixels 40 to 47, and 0x81 sets both end bits.
    s[ScreenOffset(100, 5)] = char(0x81);            // row 100, pixels 40 and 47
    // 0x11 is paper 2 (bits 3 to 5) and ink 1, so ink is blue and paper is red in cell row 12,
    // column 5.
    s[BitmapSize + (100 / 8) * 32 + 5] = char(0x11); // blue paper... ink blue on red? ink 1, paper 2
    const QImage img = decode(Convert(s, LayerScreen)).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(40, 100) & 0xFFFFFF, 0x0000CDu); // ink blue
    EXPECT_EQ(img.pixel(47, 100) & 0xFFFFFF, 0x0000CDu);
    EXPECT_EQ(img.pixel(41, 100) & 0xFFFFFF, 0xCD0000u); // paper red
    EXPECT_EQ(img.pixel(41, 99) & 0xFFFFFF, 0xCD0000u);  // same cell, other row
    EXPECT_EQ(img.pixel(48, 100) & 0xFFFFFF, 0xCDCDCDu); // next cell keeps white paper
}

TEST(Convert, ScreenSizes)
{
    // A trailing extra byte is accepted; one byte short gives empty output, false and two null
    // images. A screen with no flashing leaves the second image null.
    EXPECT_FALSE(Convert(screen(0x38) + "x", LayerScreen).isEmpty());
    EXPECT_TRUE(Convert(screen(0x38).chopped(1), LayerScreen).isEmpty());
    QImage b1, b2;
    EXPECT_FALSE(Convert(screen(0x38).chopped(1), b1, b2));
    EXPECT_TRUE(b1.isNull());
    EXPECT_TRUE(b2.isNull());
    ASSERT_TRUE(Convert(screen(0x38), b1, b2));
    EXPECT_EQ(b1.size(), QSize(256, 192));
    EXPECT_TRUE(b2.isNull());
}

TEST(Convert, FlashingCellMakesTwoFrameGif)
{
    QByteArray s = screen(0x38);
    // Attribute 0xB8 is flash with black ink on paper 7. Frame 0 draws the cell normally; frame 1
    // swaps ink and paper only inside the flashing cell.
    s[ScreenOffset(8 * 3 + 2, 4)] = char(0xF0); // cell (4, 3): left half ink
    s[BitmapSize + 3 * 32 + 4] = char(0xB8);
    const QByteArray out = Convert(s, LayerScreen);
    ASSERT_TRUE(IsGIF(out));
    const QList<QImage> frames = gifFrames(out);
    ASSERT_EQ(frames.size(), 2);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool inCell = x / 8 == 4 && y / 8 == 3;
            const bool ink = inCell && y == 26 && x % 8 < 4;
            EXPECT_EQ(frames[0].pixel(x, y) & 0xFFFFFF, ink ? 0u : 0xCDCDCDu) << x << "," << y;
            EXPECT_EQ(frames[1].pixel(x, y) & 0xFFFFFF, inCell != ink ? 0u : 0xCDCDCDu) << x << "," << y;
        }
    // Both frames 40 hundredths, looping forever.
    QBuffer buffer;
    buffer.setData(out);
    QImageReader reader(&buffer, "gif");
    // A loop count of -1 means forever, and the delay is 400 ms (40 hundredths).
    EXPECT_EQ(reader.loopCount(), -1);
    reader.read();
    EXPECT_EQ(reader.nextImageDelay(), 400);
    QImage b1, b2;
    ASSERT_TRUE(Convert(s, b1, b2));
    EXPECT_FALSE(b2.isNull());
    // (32, 24) is the top-left pixel of cell (4, 3), whose row 24 has no ink: paper in b1 and ink
    // in b2.
    EXPECT_EQ(b1.pixel(32, 24) & 0xFFFFFF, 0xCDCDCDu);
    EXPECT_EQ(b2.pixel(32, 24) & 0xFFFFFF, 0u);
}

TEST(Convert, SuccessiveFlashingScreensKeepTheirOwnPictures)
{
    // The GIF writer reuses its frames; each result must still show only its own screen.
    const QByteArray blue = screen(0x80 | 0x08 | 0x01, 0x0F);       // flashing blue ink on blue paper
    const QByteArray red = screen(0x80 | 0x10 | 0x02 | 0x40, 0xF0); // flashing bright red
    // Converting the two screens alternately, twice over, shows whether one result's frames leak
    // into the other. Ink equals paper in both, so each frame stays one flat colour.
    for (int round = 0; round < 2; ++round) {
        const QList<QImage> b = gifFrames(Convert(blue, LayerScreen));
        const QList<QImage> r = gifFrames(Convert(red, LayerScreen));
        ASSERT_EQ(b.size(), 2);
        ASSERT_EQ(r.size(), 2);
        EXPECT_TRUE(allPixels(b[0], qRgb(0, 0, 205)));
        EXPECT_TRUE(allPixels(r[0], qRgb(255, 0, 0)));
        EXPECT_TRUE(allPixels(r[1], qRgb(255, 0, 0)));
    }
    const QByteArray mixed = screen(0x38 | 0x80, 0xF0); // black ink on white, flashing
    const QList<QImage> m = gifFrames(Convert(mixed, LayerScreen));
    ASSERT_EQ(m.size(), 2);
    // Bits 0xF0 put ink on pixels 0 to 3, so pixel 0 is black in frame 0 and pixel 7 turns black
    // in frame 1.
    EXPECT_EQ(m[0].pixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(m[1].pixel(0, 0) & 0xFFFFFF, 0xCDCDCDu);
    EXPECT_EQ(m[0].pixel(7, 0) & 0xFFFFFF, 0xCDCDCDu);
    EXPECT_EQ(m[1].pixel(7, 0) & 0xFFFFFF, 0u);
}
