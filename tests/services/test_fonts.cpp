/*
 * Checks that InstallFonts, run once for the suite, makes the embedded fixed-pitch family
 * available. It checks which code points that family covers and which it lacks, and how its glyphs
 * are drawn. It also checks that InstallFont refuses empty data, data that is not a font, and a
 * family name already present. Test fonts are built on the fly with BuildBitmapFont, and drawn
 * glyphs are compared as 8x8 text grids from Pixels. Installed fonts stay in the application font
 * database for the rest of the process, so the two tests that install fonts use different family
 * names.
 */
#include "services/fonts.h"
#include "zx/truetype.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <gtest/gtest.h>

namespace {

QByteArray Resource(const QString& path)
{
    QFile f(path);
    // An unreadable resource yields an empty array, which callers test with isEmpty before use.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A font with nothing but the capital letters, standing for a plain Latin font.
QByteArray LatinOnlyFont(const QString& family)
{
    // Every capital gets the same bitmap, so the font covers only A to Z.
    std::vector<TBitmapGlyph> glyphs;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        glyphs.push_back({c, {0x00, 0x3C, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00}});
    return BuildBitmapFont(family, glyphs);
}

// The character drawn at 8 pixels without smoothing: one text row per pixel row, '#' for ink.
QStringList Pixels(const QString& family, QChar ch)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        QFont f(family);
        f.setPixelSize(8);
        // With antialiasing off, each pixel is either ink or paper, so the grey threshold below
        // cannot fall between them.
        f.setStyleStrategy(QFont::NoAntialias);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(0, 7, QString(ch)); // seven rows above the baseline
    }
    QStringList rows;
    for (int y = 0; y < 8; ++y) {
        QString row;
        for (int x = 0; x < 8; ++x)
            row += qGray(img.pixel(x, y)) < 128 ? u'#' : u'.';
        rows << row;
    }
    return rows;
}

struct Fonts : ::testing::Test {
    static void SetUpTestSuite() { InstallFonts(); }
};

} // namespace

TEST_F(Fonts, ZXSpectrumNextIsEmbeddedAndInstalled)
{
    const QByteArray data = Resource(":/fonts/ZXSpectrumNext.ttf");
    ASSERT_FALSE(data.isEmpty());
    // A second copy is loaded only to read the family name the data declares.
    const int id = QFontDatabase::addApplicationFontFromData(data);
    ASSERT_GE(id, 0);
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{"ZXSpectrumNext"});
    // Once this copy is removed, the family must still be listed and fixed-pitch, so the listing
    // comes from InstallFonts' own copy.
    QFontDatabase::removeApplicationFont(id);
    EXPECT_TRUE(QFontDatabase::families().contains("ZXSpectrumNext"));
    EXPECT_TRUE(QFontDatabase::isFixedPitch("ZXSpectrumNext"));
}

TEST_F(Fonts, GlyphsAtTheCharacterSetsPositions)
{
    EXPECT_TRUE(FontHasGlyph("ZXSpectrumNext", QChar(0x259D)));
    for (char16_t c : {0x00A9, 0x2591, 0x2598, 0x2580, 0x2597, 0x2590, 0x259A, 0x259C, 0x2596, 0x259E, 0x258C,
                       0x259B, 0x2584, 0x259F, 0x2599, 0x2588, 0x24B6, 0x24CA, 0x0060, 0x0020, 0x007E})
        EXPECT_TRUE(FontHasGlyph("ZXSpectrumNext", QChar(c))) << std::hex << int(c);
    // These code points must report no glyph in the embedded family.
    for (char16_t c : {0x24CB, 0x00E9, 0x20AC, 0x007F})
        EXPECT_FALSE(FontHasGlyph("ZXSpectrumNext", QChar(c))) << std::hex << int(c);
}

TEST_F(Fonts, GlyphShapes)
{
    // The expected grid has ink only in the right half of the top four rows.
    EXPECT_EQ(Pixels("ZXSpectrumNext", QChar(0x259D)), QStringList({"....####", "....####", "....####", "....####",
                                                                    "........", "........", "........", "........"}));
    EXPECT_EQ(Pixels("ZXSpectrumNext", QChar(0x259A)), QStringList({"####....", "####....", "####....", "####....",
                                                                    "....####", "....####", "....####", "....####"}));
    EXPECT_EQ(Pixels("ZXSpectrumNext", QChar(0x2588)), QStringList(8, "########"));
    // The user-defined graphics show the letters, as on a freshly started Spectrum.
    EXPECT_EQ(Pixels("ZXSpectrumNext", QChar(0x24B6)), Pixels("ZXSpectrumNext", u'A'));
    // Without this check, two blank grids would let the previous comparison pass.
    EXPECT_NE(Pixels("ZXSpectrumNext", u'A'), QStringList(8, "........"));
}

TEST_F(Fonts, NarrowSpectrumFontIsAsWideAsATextFont)
{
    // The web pages' copy: characters 0.6 em wide, the full block filling its cell, the same family name.
    const QRawFont narrow(Resource(NarrowSpectrumFontResource), 100);
    ASSERT_TRUE(narrow.isValid());
    EXPECT_EQ(narrow.familyName(), QStringLiteral("ZXSpectrumNext"));
    const QList<quint32> glyphs = narrow.glyphIndexesForString(QStringLiteral("\u2588M"));
    ASSERT_EQ(glyphs.size(), 2);
    for (const QPointF& advance : narrow.advancesForGlyphIndexes(glyphs))
        EXPECT_NEAR(advance.x(), 60, 0.1);
    const QRectF block = narrow.boundingRect(glyphs[0]);
    EXPECT_NEAR(block.left(), 0, 0.1);
    EXPECT_NEAR(block.width(), 60, 0.1);
    EXPECT_NEAR(block.height(), 100, 1.5); // rounded to whole pixels
    EXPECT_TRUE(narrow.supportsCharacter(QChar(0x24B6)));
}

TEST_F(Fonts, PlainLatinFontLacksTheBlockGraphics)
{
    // InstallFont returns true when the family name is new.
    ASSERT_TRUE(InstallFont("TarnbrookLatinOnly", LatinOnlyFont("TarnbrookLatinOnly")));
    EXPECT_TRUE(FontHasGlyph("TarnbrookLatinOnly", u'A'));
    EXPECT_FALSE(FontHasGlyph("TarnbrookLatinOnly", QChar(0x259D)));
    QFont f("TarnbrookLatinOnly");
    // The QFont overload must agree with the family-name overload.
    EXPECT_FALSE(FontHasGlyph(f, QChar(0x259D)));
}

TEST_F(Fonts, AnInstalledFontOfTheSameNameWins)
{
    ASSERT_TRUE(InstallFont("TarnbrookFirst", LatinOnlyFont("TarnbrookFirst")));
    // A second font under a name already available is not loaded: the first one stays in use.
    QByteArray zx = Resource(":/fonts/ZXSpectrumNext.ttf");
    // It is refused, and the glyph check that follows shows the name still resolves to the first,
    // Latin-only data.
    EXPECT_FALSE(InstallFont("TarnbrookFirst", zx));
    EXPECT_FALSE(FontHasGlyph("TarnbrookFirst", QChar(0x259D)));
    EXPECT_FALSE(InstallFont("ZXSpectrumNext", zx)); // installed at start-up already
    EXPECT_FALSE(InstallFont("Broken", QByteArray("not a font")));
    EXPECT_FALSE(InstallFont("Empty", QByteArray()));
}

TEST_F(Fonts, SourceCodeProWhenTheBuildHasIt)
{
    if (!QFile::exists(":/fonts/SourceCodePro-Regular.ttf"))
        GTEST_SKIP() << "built without the Source Code Pro files";
    EXPECT_TRUE(QFontDatabase::families().contains("Source Code Pro"));
    EXPECT_TRUE(FontHasGlyph("Source Code Pro", u'A'));
    EXPECT_TRUE(QFontDatabase::isFixedPitch("Source Code Pro"));
}
