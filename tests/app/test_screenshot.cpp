// Renders the first node of the built-in Guide in both highlight styles and looks at the pixels, so that a
// display that shows nothing (or the wrong colours) cannot pass.
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>

#include "core/document.h"
#include "mainform_fixture.h"
#include "testutil.h"
#include "viewer/display.h"
#include "looks.h"

using namespace apptest;

namespace {

// Pixels within a small distance of the colour (text edges are smoothed, pictures may be quantised).
int CountColour(const QImage& image, const QRect& area, QRgb colour, int tolerance = 0)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qAbs(qRed(p) - qRed(colour)) <= tolerance && qAbs(qGreen(p) - qGreen(colour)) <= tolerance &&
                 qAbs(qBlue(p) - qBlue(colour)) <= tolerance;
        }
    return n;
}

} // namespace

TEST_F(MainFormTest, BuiltInGuideIsDrawnInBothStyles)
{
    TestForm& f = Start();
    f.resize(f.width(), 600);
    TDisplay* page = f.Page();

    // Font Styles: white page, black heading.
    QImage shot = page->viewport()->grab().toImage();
    Keep(f.grab().toImage(), QStringLiteral("builtin-fonts.png"));
    const QRect bottom(0, shot.height() - 20, shot.width(), 10);
    EXPECT_EQ(CountColour(shot, bottom, 0xFFFFFF), bottom.width() * bottom.height());
    const QRect heading = TextRect(page, QStringLiteral("Tarnbrook Help"));
    ASSERT_TRUE(heading.isValid());
    EXPECT_GT(CountColour(shot, heading, 0x000000), 20);
    // The banner picture: its red stripe shows above the heading.
    EXPECT_GT(CountColour(shot, QRect(0, 0, shot.width(), heading.top()), 0xFF0000, 40), 50);

    // Colours: the default dark grey page and the first heading colour.
    f.StyleColors->click();
    shot = page->viewport()->grab().toImage();
    Keep(f.grab().toImage(), QStringLiteral("builtin-colours.png"));
    EXPECT_EQ(CountColour(shot, bottom, 0x494949), bottom.width() * bottom.height());
    EXPECT_GT(CountColour(shot, TextRect(page, QStringLiteral("Tarnbrook Help")), 0x00FF00, 60), 20);
    EXPECT_EQ(CountColour(shot, TextRect(page, QStringLiteral("Tarnbrook Help")), 0x000000), 0);
}

TEST_F(MainFormTest, RealGuideOpensAndShowsItsNodes)
{
    if (!testutil::hasCorpus())
        GTEST_SKIP() << "no corpus";
    TestForm& f = Start();
    f.resize(f.width(), 600);
    f.Load(testutil::corpus(QStringLiteral("guides/kounch-knloader_en.gde")), QString());
    ASSERT_TRUE(f.Errors.isEmpty()) << f.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(f.IndexBtn->isEnabled());
    Keep(f.grab().toImage(), QStringLiteral("knloader-main.png"));
    f.IndexBtn->click();
    EXPECT_EQ(f.Node()->NodeName, QStringLiteral("INDEX"));
    Keep(f.grab().toImage(), QStringLiteral("knloader-index.png"));
    f.StyleColors->click();
    Keep(f.grab().toImage(), QStringLiteral("knloader-index-colours.png"));
}

TEST_F(MainFormTest, CodeBlocksUseTheSpectrumFont)
{
    TestForm& f = Start();
    f.resize(f.width(), 600);
    f.Show(QStringLiteral("KEYS"), true);
    ASSERT_EQ(f.Node()->NodeName, QStringLiteral("KEYS"));
    Keep(f.grab().toImage(), QStringLiteral("builtin-keys.png"));
    const QTextCursor found = f.Page()->document()->find(QStringLiteral("Load Guide"));
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(found.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("ZXSpectrumNext"));
}
