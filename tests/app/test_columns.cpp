// 80 columns in the window: a node with a line of every kind is drawn, and the screenshot shows each line on
// one row, from the first to the eightieth column of the display font, centred and right-aligned text in place.
#include <QDir>
#include <QFontMetricsF>
#include <QRadioButton>

#include "columns.h"
#include "mainform_fixture.h"
#include "testutil.h"
#include "viewer/display.h"
#include "looks.h"

using namespace apptest;

TEST_F(MainFormTest, EightyColumnsFitInTheWindowInEveryStyle)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("columns.gde"));
    ASSERT_TRUE(testutil::writeFile(file, columns::Guide()));
    CFG.UnderLineLinks = false; // an underline would stand apart from its text as a row of its own
    TestForm& f = Start();
    f.resize(f.width(), 1900);
    f.Load(file, QString());
    ASSERT_TRUE(f.Errors.isEmpty()) << f.Errors.join(u'\n').toStdString();
    TDisplay* page = f.Page();
    // The page: 80 characters of the display font after the display's left margin.
    const double column = QFontMetricsF(page->font()).horizontalAdvance(QLatin1Char(' '));
    const double left = page->document()->documentMargin();

    for (QRadioButton* style : {f.StyleFont, f.StyleColors}) {
        style->click();
        const QImage shot = page->viewport()->grab().toImage();
        ASSERT_GT(shot.height(), page->document()->size().height()) << "the whole node must be on the screenshot";
        Keep(shot, QStringLiteral("columns-%1.png").arg(style->text()));
        const QRgb background = page->PageColor().rgb();
        const auto bands = columns::Bands(shot, shot.rect(), background);
        const QStringList faults = columns::Check(bands, left, column);
        EXPECT_TRUE(faults.isEmpty()) << style->text().toStdString() << ":\n" << faults.join(u'\n').toStdString();
        EXPECT_TRUE(columns::GraphicsInTheSpectrumFont(shot, bands, background)) << style->text().toStdString();
    }
}
