// Converting pictures to Spectrum and Next screens: stored sizes and layouts that the program's own screen reader
// reads back, exact results where one exists, and dithers that help rather than hurt.
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QSet>
#include <cmath>

#include "zx/colors.h"
#include "zx/makescreen.h"
#include "zx/palette.h"
#include "zx/screen.h"

using namespace zx;

namespace {

// A busy colourful picture of any size: gradients, discs and stripes.
QImage busyPicture(int w, int h)
{
    // The antialiased discs add in-between colours at their edges, so the converters face soft
    // borders as well as gradients.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x * y / 7 + (x ^ y)) & 255));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(240, 30, 90));
    p.drawEllipse(QPointF(w * 0.3, h * 0.4), w * 0.15, h * 0.2);
    p.setBrush(QColor(20, 200, 220));
    p.drawEllipse(QPointF(w * 0.7, h * 0.6), w * 0.12, h * 0.25);
    return img;
}

// The picture the program's screen reader draws from the stored form.
QImage readBack(const TConversion& c)
{
    // Splits Data into the PaletteBytes prefix and the pixels, then decodes them with the layer
    // reader. The tests therefore check what the program's screen reader shows, not the
    // converter's own preview.
    const TTargetInfo& info = TargetInfo(c.Target);
    const QByteArray palette = c.Data.left(info.PaletteBytes);
    const QByteArray pixels = c.Data.mid(info.PaletteBytes);
    QImage img;
    img.loadFromData(Convert(pixels, info.Layer, palette));
    return img.convertToFormat(QImage::Format_RGB32);
}

// Near the borders fewer neighbours are averaged, because n counts only pixels inside the image: a
// corner uses 9 pixels, not 25.
QImage blurred(const QImage& img)
{
    // 5x5 box blur: roughly what the eye does from a distance.
    QImage out(img.size(), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= img.width() || yy >= img.height())
                        continue;
                    const QRgb c = img.pixel(xx, yy);
                    r += qRed(c), g += qGreen(c), b += qBlue(c), ++n;
                }
            out.setPixel(x, y, qRgb(r / n, g / n, b / n));
        }
    return out;
}

// A failed conversion records a test failure and returns an empty TConversion, so the calling test
// keeps running and reports its own checks.
TConversion convert(const QImage& src, TTarget target, int dither, int resample = ResampleBicubic,
                    QRgb boxing = qRgb(0, 0, 0))
{
    const auto r = MakeScreen(src, {target, dither, resample, boxing});
    EXPECT_TRUE(r.has_value());
    return r.value_or(TConversion{});
}

} // namespace

// Pixels is at the target's own size (640x256 for the 4-bit Next target), while the read-back
// picture can be larger (640x512). The read-back must equal the conversion's Picture for every
// dither.
TEST(MakeScreen, EveryTargetStoresItsLayoutAndReadsBack)
{
    const QImage src = busyPicture(640, 480);
    const struct {
        TTarget target;
        int stored;
        QSize shown;
    } cases[] = {{T320x256x9bit, 82432, {320, 256}}, {T320x256x8bit, 81920, {320, 256}},
                 {T256x192x9bit, 49664, {256, 192}}, {T256x192x8bit, 49152, {256, 192}},
                 {T640x256x4bit, 81952, {640, 512}}, {T256x192x4bit, 6912, {256, 192}}};
    for (const auto& c : cases)
        for (int dither : {int(ditherNone), int(ditherFloydSteinberg), int(ditherRiemersma)}) {
            SCOPED_TRACE(TargetInfo(c.target).Name + std::string(" dither ") + std::to_string(dither));
            const TConversion r = convert(src, c.target, dither);
            EXPECT_EQ(r.Data.size(), c.stored);
            EXPECT_EQ(TargetInfo(c.target).StoredSize, c.stored);
            EXPECT_EQ(r.Pixels.size(), QSize(TargetInfo(c.target).Width, TargetInfo(c.target).Height));
            const QImage back = readBack(r);
            ASSERT_EQ(back.size(), c.shown);
            EXPECT_EQ(back, r.Picture.convertToFormat(QImage::Format_RGB32));
        }
}

TEST(MakeScreen, NinePaletteAndFourBitPaletteHoldOnlyChosenColours)
{
    const QImage src = busyPicture(400, 300);
    const TConversion nine = convert(src, T320x256x9bit, ditherNone);
    // 256 entries of two bytes fill the 512-byte palette, and each following byte indexes one
    // entry.
    const QList<QRgb> pal9 = ConvertPAL(nine.Data.left(512));
    QSet<QRgb> used;
    for (int i = 512; i < nine.Data.size(); ++i)
        used.insert(pal9[uint8_t(nine.Data[i])]);
    EXPECT_GT(used.size(), 128); // a colourful picture uses most of its 256 entries

    const TConversion four = convert(src, T640x256x4bit, ditherFloydSteinberg);
    QSet<int> nibbles;
    // The 4-bit palette is 32 bytes (16 entries of two); after it every byte carries two nibble
    // indices.
    for (int i = 32; i < four.Data.size(); ++i)
        nibbles << (uint8_t(four.Data[i]) >> 4) << (uint8_t(four.Data[i]) & 15);
    EXPECT_GT(nibbles.size(), 8);
    EXPECT_LE(nibbles.size(), 16);
}

TEST(MakeScreen, NineBitIsLosslessForAtMost256RGB333Colours)
{
    QImage src(320, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 320; ++x)
            src.setPixel(x, y, Next9Color(((x / 20) * 16 + y / 16) * 2 % 512)); // 256 distinct colours
    for (int dither : {int(ditherNone), int(ditherFloydSteinberg), int(ditherRiemersma)}) {
        const TConversion r = convert(src, T320x256x9bit, dither);
        EXPECT_EQ(SquaredError(r.Pixels, src), 0.0) << dither;
        EXPECT_EQ(readBack(r), src);
    }
    // Smaller than the target: boxed, not scaled, and still exact.
    const QImage small = src.copy(0, 0, 256, 192);
    const TConversion r = convert(small, T256x192x9bit, ditherNone);
    EXPECT_EQ(r.Pixels, small);
}

TEST(MakeScreen, EightBitWithoutDitherIsNearestFixedColour)
{
    const QImage src = busyPicture(256, 192);
    const TConversion r = convert(src, T256x192x8bit, ditherNone);
    for (int y = 0; y < 192; y += 7)
        for (int x = 0; x < 256; x += 5) {
            const QRgb p = src.pixel(x, y);
            // Brute-force search of all 256 fixed colours. The test compares distances rather than
            // indices, so a tie between equally near colours still passes.
            int best = INT32_MAX;
            for (int i = 0; i < 256; ++i) {
                const QRgb c = Next8Color(uint8_t(i));
                best = std::min(best, (qRed(p) - qRed(c)) * (qRed(p) - qRed(c)) +
                                          (qGreen(p) - qGreen(c)) * (qGreen(p) - qGreen(c)) +
                                          (qBlue(p) - qBlue(c)) * (qBlue(p) - qBlue(c)));
            }
            const QRgb got = r.Pixels.pixel(x, y);
            EXPECT_EQ((qRed(p) - qRed(got)) * (qRed(p) - qRed(got)) +
                          (qGreen(p) - qGreen(got)) * (qGreen(p) - qGreen(got)) +
                          (qBlue(p) - qBlue(got)) * (qBlue(p) - qBlue(got)),
                      best)
                << x << "," << y;
        }
}

TEST(MakeScreen, ScreenOfASpectrumScreenGivesTheSameScreen)
{
    QByteArray screen(ScreenSize, '\0');
    for (int i = 0; i < BitmapSize; ++i)
        screen[i] = char((i * 37) ^ (i >> 5));
    for (int i = 0; i < 768; ++i)
        screen[BitmapSize + i] = char((i * 13) & 0x7F); // no flashing
    QImage picture, second;
    ASSERT_TRUE(Convert(screen, picture, second));
    // The decoded screen must be recognised as a Spectrum picture, or the round trip below would
    // not take the exact path.
    ASSERT_TRUE(Is256x192x4bit(picture, NormalIntensity));
    for (int dither : {int(ditherNone), int(ditherFloydSteinberg), int(ditherRiemersma)}) {
        const TConversion r = convert(picture, T256x192x4bit, dither);
        QImage again;
        ASSERT_TRUE(Convert(r.Data, again, second));
        EXPECT_EQ(again, picture) << dither;
    }
}

TEST(MakeScreen, TwoSpectrumColoursPerCellAreReproducedExactly)
{
    // Every cell its own pair of Spectrum colours (bright or not) in a pattern, drawn as RGB.
    QImage src(256, 192, QImage::Format_RGB32);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x) {
            const int cell = (y / 8) * 32 + x / 8;
            const bool bright = cell % 3 == 0;
            // Ink and paper can coincide when cell%8 equals (cell/8+3)%8, which gives a
            // single-colour cell that must also come out exact.
            const int ink = cell % 8, paper = (cell / 8 + 3) % 8;
            const bool set = ((x * 3 + y * 5 + cell) % 7) < 3;
            src.setPixel(x, y, ToRgb(WindowsColor(set ? ink : paper, bright, NormalIntensity)));
        }
    const TConversion r = convert(src, T256x192x4bit, ditherNone);
    EXPECT_EQ(SquaredError(r.Picture, src), 0.0);
}

TEST(MakeScreen, FloydSteinbergBeatsNoDitherOnAGradientOnceBlurred)
{
    QImage src(320, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 320; ++x)
            src.setPixel(x, y, qRgb(x * 255 / 319, 128 + y / 4, 255 - y));
    for (TTarget target : {T320x256x8bit, T256x192x4bit, T640x256x4bit}) {
        SCOPED_TRACE(TargetInfo(target).Name);
        const TConversion plain = convert(src, target, ditherNone);
        const TConversion fs = convert(src, target, ditherFloydSteinberg);
        const TConversion rm = convert(src, target, ditherRiemersma);
        // The reference is the blurred Source of the undithered conversion, so both dithers are
        // judged against the same image.
        const QImage reference = blurred(plain.Source);
        const double plainErr = SquaredError(blurred(plain.Pixels), reference);
        EXPECT_LT(SquaredError(blurred(fs.Pixels), reference), plainErr);
        EXPECT_LT(SquaredError(blurred(rm.Pixels), reference), plainErr);
    }
}

TEST(MakeScreen, BoxingResamplingAndOff)
{
    // A wide red picture on a 256x192 target: bars above and below in the boxing colour.
    QImage wide(512, 128, QImage::Format_RGB32);
    wide.fill(qRgb(255, 0, 0));
    // 512x128 fits 256x192 as 256x64, centred with (192-64)/2 = 64-row bars, so row 10 and row 180
    // are bar and row 96 is picture.
    const QImage fitted = ResampleFor(wide, T256x192x8bit, ResampleBicubic, qRgb(0, 0, 255));
    EXPECT_EQ(fitted.pixel(128, 10), qRgb(0, 0, 255));
    EXPECT_EQ(fitted.pixel(128, 96), qRgb(255, 0, 0));
    EXPECT_EQ(fitted.pixel(128, 180), qRgb(0, 0, 255));

    // 640x256 pixels are twice as tall: a square picture is 512 pixels wide and 256 high.
    QImage square(100, 100, QImage::Format_RGB32);
    square.fill(qRgb(255, 255, 255));
    // With pixels twice as tall the square becomes 512x256, centred with (640-512)/2 = 64 black
    // columns on each side: x = 64 to 575 are white.
    const QImage hires = ResampleFor(square, T640x256x4bit, ResampleBicubic, qRgb(0, 0, 0));
    EXPECT_EQ(hires.pixel(63, 128), qRgb(0, 0, 0));
    EXPECT_EQ(hires.pixel(64, 0), qRgb(255, 255, 255));
    EXPECT_EQ(hires.pixel(575, 255), qRgb(255, 255, 255));
    EXPECT_EQ(hires.pixel(576, 128), qRgb(0, 0, 0));

    // "Off": one source pixel per target pixel, centred and cut.
    const QImage off = ResampleFor(wide, T256x192x8bit, ResampleOff, qRgb(0, 255, 0));
    EXPECT_EQ(off.pixel(0, 95), qRgb(255, 0, 0));
    EXPECT_EQ(off.pixel(0, 10), qRgb(0, 255, 0));

    // Transparent parts show the boxing colour; a one-pixel picture works.
    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_EQ(ResampleFor(clear, T256x192x8bit, ResampleBicubic, qRgb(1, 2, 3)).pixel(128, 96), qRgb(1, 2, 3));
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(qRgb(255, 255, 0));
    // A one-pixel source still yields the full stored size on every target with the default
    // dither.
    for (int i = 0; i < TargetCount; ++i)
        EXPECT_EQ(convert(dot, TTarget(i), ditherFloydSteinberg, ResampleBicubic).Data.size(),
                  TargetInfo(TTarget(i)).StoredSize);

    // Every resample entry gives a picture.
    for (const TListEntry& e : ResampleList())
        EXPECT_EQ(ResampleFor(wide, T320x256x9bit, e.Code, 0).size(), QSize(320, 256)) << e.Text.toStdString();
}

// The bars around a picture of another shape are one flat colour whatever the dither, also when the boxing
// colour is none of the target's.
TEST(MakeScreen, BoxingBarsAreFlat)
{
    QImage wide(640, 160, QImage::Format_RGB32);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 640; ++x)
            wide.setPixel(x, y, qRgb(x * 255 / 639, (x + y) % 256, 255 - y));
    // Every dither each target offers is tried, including the imaging library's own. 640x160 fits
    // 256x192 as 256x64 and 320x256 as 320x80, so the top 8 rows lie in a bar either way.
    for (int t = 0; t < TargetCount; ++t)
        for (const TListEntry& d : DitherList(FullDitherList(TTarget(t)))) {
            SCOPED_TRACE(TargetInfo(TTarget(t)).Name + std::string(" ") + d.Text.toStdString());
            const TConversion r = convert(wide, TTarget(t), d.Code, ResampleBicubic, qRgb(90, 30, 200));
            // The top rows lie in the bar on every target.
            QSet<QRgb> bar;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < r.Pixels.width(); ++x)
                    bar.insert(r.Pixels.pixel(x, y));
            EXPECT_EQ(bar.size(), 1);
        }
}

// A Spectrum screen on a 9-bit Next screen: error diffusion must not push flat colours off their palette entries.
TEST(MakeScreen, FlatColoursKeepTheirEntries)
{
    QByteArray screen(ScreenSize, '\0');
    for (int i = 0; i < BitmapSize; ++i)
        screen[i] = char(i % 64 < 32 ? 0x00 : 0xFF);
    for (int i = 0; i < 768; ++i)
        screen[BitmapSize + i] = char(((i / 32) % 8) << 3 | (i % 8) | (i % 3 == 0 ? 0x40 : 0));
    QImage picture, second;
    ASSERT_TRUE(Convert(screen, picture, second));
    for (TTarget target : {T256x192x9bit, T320x256x9bit, T640x256x4bit})
        for (int dither : {int(ditherFloydSteinberg), int(ditherRiemersma), int(ditherNone)}) {
            SCOPED_TRACE(TargetInfo(target).Name + std::string(" ") + std::to_string(dither));
            // Resampling off keeps those colours unblended, so any difference from the undithered
            // result comes from the dither alone.
            const TConversion r = convert(picture, target, dither, ResampleOff);
            const TConversion plain = convert(picture, target, ditherNone, ResampleOff);
            EXPECT_EQ(r.Pixels, plain.Pixels); // each colour its nearest entry, every pixel
        }
}

TEST(MakeScreen, ListsChoicesAndRefusals)
{
    EXPECT_EQ(DitherList(false).size(), 3);
    // DitherList(true) adds the library dithers in front of the three own dithers.
    EXPECT_EQ(DitherList(true).first().Text, "ErrorDiffusion");
    EXPECT_EQ(ResampleList().size(), 20);
    EXPECT_EQ(ResampleCode("Bicubic"), 11);
    EXPECT_EQ(ResampleCode("Off"), ResampleOff);
    EXPECT_EQ(DitherCode("Floyd-Steinberg"), ditherFloydSteinberg);
    // Targets are found by a short name or by the full list text, and an unknown name gives an
    // empty result.
    EXPECT_EQ(TargetByName("scr"), T256x192x4bit);
    EXPECT_EQ(TargetByName("256x192x4bit (SCREEN$)"), T256x192x4bit);
    EXPECT_FALSE(TargetByName("128x96"));

    // The imaging library's own dithers exist only for the fixed-colour and 4-bit targets.
    const QImage src = busyPicture(100, 80);
    for (int dither : {int(ditherErrorDiffusion), int(ditherSolid)}) {
        EXPECT_EQ(convert(src, T256x192x8bit, dither).Data.size(), 49152);
        EXPECT_EQ(convert(src, T640x256x4bit, dither).Data.size(), 81952);
        // The 9-bit target refuses the library dithers, and a null source is refused whatever the
        // options.
        EXPECT_THROW(MakeScreen(src, {T320x256x9bit, dither, ResampleBicubic, 0}), EImageConvertError);
    }
    EXPECT_THROW(MakeScreen(QImage(), {}), EImageConvertError);

    // Spectrum boxing colours: SCREEN$ target or a Spectrum screen source; dim at 205 or 219.
    EXPECT_EQ(BoxingColors(T320x256x9bit, false).first().Name, "Black");
    // The second argument switches the list to Spectrum-named colours; index 1 is blue at 205 for
    // a SCREEN$ target and 219 with a Spectrum source.
    EXPECT_EQ(BoxingColors(T320x256x9bit, true).first().Name, "ZX Black");
    EXPECT_EQ(BoxingColors(T256x192x4bit, false)[1].Color, qRgb(0, 0, 205));
    EXPECT_EQ(BoxingColors(T256x192x8bit, true)[1].Color, qRgb(0, 0, 219));
    EXPECT_EQ(BoxingColors(T256x192x8bit, true)[8].Color, qRgb(0, 0, 255)); // "ZX Bright Blue"
}

TEST(MakeScreen, CancellingStopsWithNothing)
{
    int polls = 0;
    // The cancel check answers true on its third poll, so the conversion must poll during its work
    // and then return an empty result instead of a partial one.
    const auto r = MakeScreen(busyPicture(640, 480), {T320x256x9bit, ditherRiemersma, ResampleBicubic, 0},
                              [&polls] { return ++polls > 2; });
    EXPECT_FALSE(r.has_value());
}
