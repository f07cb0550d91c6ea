// The palette windows: charts that hold every palette colour, picking by click and drag, the OK button, the zoom
// menu and the 24-bit picker, all driven the way a user would under the offscreen platform.
#include "zx/ui/paletteform.h"

#include "zx/palette.h"
#include "testutil.h"
#include "zx_app.h"
#include "modal.h"

#include <QApplication>
#include <QColorDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <set>

using testutil::WhenShown;

namespace {

using TColor = TPaletteForm::TColor;

// Each test is skipped, not failed, when no QApplication can be made.
class PaletteWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!EnsureApp())
            GTEST_SKIP() << "needs a QApplication";
    }
};

// The view position of the centre of the first swatch pixel of the given colour.
QPoint ViewPosOf(TPaletteForm& Form, const TPaletteChart& Chart, QRgb Colour)
{
    // Scans the swatch image on every second pixel for the first opaque pixel of the colour. It
    // then tries every view point through ChartPixel and takes the first one landing at least 4
    // chart pixels right of and below that pixel, still on the same colour, so the click falls
    // inside the swatch rather than on its top or left edge. If that swatch gives no such point,
    // the outer scan goes on to the next matching pixel.
    for (int y = 0; y < Chart.Swatches.height(); y += 2)
        for (int x = 0; x < Chart.Swatches.width(); x += 2) {
            // Swatch pixels are opaque, so the alpha bits are forced on to match a colour given
            // with or without them.
            if (Chart.Swatches.pixel(x, y) != (Colour | 0xFF000000u))
                continue;
            // Search nearby view points that map back into this swatch.
            for (int vy = 0; vy < Form.ImageView()->height(); ++vy)
                for (int vx = 0; vx < Form.ImageView()->width(); ++vx) {
                    const QPoint P = Form.ChartPixel(QPoint(vx, vy));
                    if (P.x() >= x + 4 && P.y() >= y + 4 && Chart.Swatches.pixel(P) == (Colour | 0xFF000000u))
                        return QPoint(vx, vy);
                }
        }
    // No swatch of this colour could be reached from the view; the callers check for a negative x
    // before clicking.
    return {-1, -1};
}

// The chart has a fixed size, and its opaque Swatches pixels must give exactly the palette's
// colour set, with none missing and none extra; each one must also show unchanged in Picture.
// Alpha is masked off on both sides because Swatches uses it to mark swatch pixels.
TEST_F(PaletteWindows, ChartsShowEveryPaletteColourAsSwatch)
{
    struct Case {
        const TPaletteChart& Chart;
        QSize Size;
        int Count;
        // A captureless lambda converts to this function pointer, which is how Next8Color and its
        // uint8_t parameter fit beside Next9Color.
        QRgb (*Colour)(int);
    } Cases[] = {{Palette8Chart(), {1750, 1000}, 256, [](int i) { return zx::Next8Color(uint8_t(i)); }},
                 {Palette9Chart(), {1850, 1200}, 512, zx::Next9Color}};
    for (const Case& C : Cases) {
        EXPECT_EQ(C.Chart.Picture.size(), C.Size);
        std::set<QRgb> Found;
        for (int y = 0; y < C.Chart.Swatches.height(); ++y)
            for (int x = 0; x < C.Chart.Swatches.width(); ++x) {
                const QRgb P = C.Chart.Swatches.pixel(x, y);
                // Transparent pixels are gaps between swatches and are not part of any colour.
                if (qAlpha(P)) {
                    Found.insert(P & 0xFFFFFF);
                    // A swatch is flat: the picture shows exactly its colour.
                    ASSERT_EQ(C.Chart.Picture.pixel(x, y) & 0xFFFFFF, P & 0xFFFFFF);
                }
            }
        std::set<QRgb> Palette;
        for (int i = 0; i < C.Count; ++i)
            Palette.insert(C.Colour(i) & 0xFFFFFF);
        EXPECT_EQ(Found, Palette);
    }
}

// OK starts hidden and appears after the first pick. A right-button press is ignored. A press and
// a drag with the left button each report one colour, and a move with no button held reports none,
// so Heard ends as red then blue and Execute returns the last pick.
TEST_F(PaletteWindows, ClickAndDragNotifyAndOkReturnsTheLastPick)
{
    TPal8Form Form;
    std::vector<TColor> Heard;
    bool OkHiddenBeforePick = false, OkShownAfterPick = false;
    const QRgb Red = zx::Next8Color(0xE0), Blue = zx::Next8Color(0x03), Green = zx::Next8Color(0x1C);
    WhenShown([&](QWidget* Modal) {
        ASSERT_EQ(Modal, &Form);
        QWidget* View = Form.ImageView();
        OkHiddenBeforePick = Form.OkBtn()->isHidden();
        const QPoint R = ViewPosOf(Form, Palette8Chart(), Red), B = ViewPosOf(Form, Palette8Chart(), Blue),
                     G = ViewPosOf(Form, Palette8Chart(), Green);
        ASSERT_GE(R.x(), 0);
        ASSERT_GE(B.x(), 0);
        // A right-button press picks nothing.
        QTest::mousePress(View, Qt::RightButton, {}, R);
        QTest::mouseRelease(View, Qt::RightButton, {}, R);
        EXPECT_TRUE(Heard.empty());
        EXPECT_TRUE(Form.OkBtn()->isHidden());
        // Press on red, drag over blue, release, then move over green without the button: two picks.
        QTest::mousePress(View, Qt::LeftButton, {}, R);
        // The move is sent directly with LeftButton in its buttons state, so the view sees a drag
        // rather than a hover.
        QMouseEvent Move(QEvent::MouseMove, QPointF(B), View->mapToGlobal(QPointF(B)), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(View, &Move);
        QTest::mouseRelease(View, Qt::LeftButton, {}, B);
        QMouseEvent Hover(QEvent::MouseMove, QPointF(G), View->mapToGlobal(QPointF(G)), Qt::NoButton, {}, {});
        QApplication::sendEvent(View, &Hover);
        OkShownAfterPick = Form.OkBtn()->isVisible();
        const QRect Ok = Form.OkBtn()->geometry();
        // geometry().right() is left + width - 1, so this is the gap between the button and the
        // window's right edge.
        EXPECT_EQ(Form.width() - Ok.right() - 1, 8);
        EXPECT_EQ(Form.height() - Ok.bottom() - 1, 8);
        QTest::mouseClick(Form.OkBtn(), Qt::LeftButton);
    });
    // Execute starts on colour 0, feeds each pick to the listener and blocks until the window
    // closes.
    const TColor Result = Form.Execute(
        0, [&](TColor C) { Heard.push_back(C); }, nullptr);
    EXPECT_TRUE(OkHiddenBeforePick);
    EXPECT_TRUE(OkShownAfterPick);
    const std::vector<TColor> Expected{TPaletteForm::FromQColor(QColor(Red)), TPaletteForm::FromQColor(QColor(Blue))};
    EXPECT_EQ(Heard, Expected);
    EXPECT_EQ(Result, TPaletteForm::FromQColor(QColor(Blue)));
    EXPECT_EQ(Result, 0xFF0000u); // blue 111 as 0x00BBGGRR
}

// The same window is run twice, each time closed by its close box after a pick. The pick still
// reaches the listener, once per run (two in all), but Execute returns NoColor. OK is hidden again
// at the start of the second run.
TEST_F(PaletteWindows, ClosingWithoutOkReturnsNoColourAndReopeningHidesOk)
{
    TPal9Form Form;
    int Heard = 0;
    for (int Run = 0; Run < 2; ++Run) {
        bool OkHidden = false;
        WhenShown([&](QWidget*) {
            OkHidden = Form.OkBtn()->isHidden();
            const QPoint P = ViewPosOf(Form, Palette9Chart(), zx::Next9Color(0x1FF));
            QTest::mouseClick(Form.ImageView(), Qt::LeftButton, {}, P);
            Form.close(); // the close box
        });
        EXPECT_EQ(Form.Execute(
                      0, [&](TColor) { ++Heard; }, nullptr),
                  TPaletteForm::NoColor);
        EXPECT_TRUE(OkHidden) << "run " << Run;
    }
    EXPECT_EQ(Heard, 2);
    // The picker works without a listener too.
    WhenShown([&](QWidget*) { QTest::mouseClick(Form.ImageView(), Qt::LeftButton, {}, QPoint(200, 150)); });
    EXPECT_EQ(Form.Execute(0, nullptr, nullptr), TPaletteForm::NoColor);
}

TEST_F(PaletteWindows, ZoomMenuChecksTheShownScaleAndResizesTheWindow)
{
    TPal8Form Form;
    Form.show();
    EXPECT_EQ(Form.size(), QSize(875, 500));
    EXPECT_EQ(Form.CheckedZoom(), QString("50%"));
    Form.Zoom(100);
    EXPECT_EQ(Form.size(), QSize(1750, 1000));
    EXPECT_EQ(Form.CheckedZoom(), QString("100%"));
    Form.Zoom(66);
    EXPECT_EQ(Form.size(), QSize(1155, 660));
    EXPECT_EQ(Form.CheckedZoom(), QString("66%"));
    QStringList Entries;
    for (QAction* A : Form.PopupMenu()->actions())
        Entries << A->text();
    EXPECT_EQ(Entries, QStringList({"25%", "50%", "66%", "75%", "100%", "125%", "150%"}));
    Form.resize(1000, 600);
    EXPECT_EQ(Form.CheckedZoom(), QString());
}

TEST_F(PaletteWindows, WheelZoomKeepsThePointUnderThePointerAndPicksWhatIsShown)
{
    TPal8Form Form;
    std::vector<TColor> Heard;
    WhenShown([&](QWidget*) {
        QWidget* View = Form.ImageView();
        const QPoint InForm(300, 200);
        // Form coordinates are mapped into the view each time because zooming moves and resizes
        // the view under the same form point.
        const QPoint Before = Form.ChartPixel(View->mapFrom(&Form, InForm));
        for (int i = 0; i < 3; ++i) {
            const QPoint At = View->mapFrom(&Form, InForm);
            // An angle delta of 120 is one standard wheel notch; three notches in the same place
            // must keep the chart pixel under the pointer within 2 pixels, which allows for
            // rounding.
            QWheelEvent Wheel(QPointF(At), QPointF(View->mapToGlobal(At)), {}, {0, 120}, Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(View, &Wheel);
        }
        // Lets the resizes caused by the wheel settle before positions are mapped again.
        QApplication::processEvents();
        EXPECT_GT(View->width(), 1000);
        const QPoint At = View->mapFrom(&Form, InForm);
        const QPoint After = Form.ChartPixel(At);
        EXPECT_LE((After - Before).manhattanLength(), 2);
        // A wheel zoom lands on a scale that is not a menu entry, so nothing is checked until
        // Zoom(50) picks one again.
        EXPECT_EQ(Form.CheckedZoom(), QString());
        // A pick on the zoomed chart takes the swatch under the pointer.
        const QPoint Swatch = At + QPoint(30, 30);
        const QRgb Shown = Palette8Chart().Swatches.pixel(Form.ChartPixel(Swatch));
        ASSERT_NE(qAlpha(Shown), 0);
        QTest::mouseClick(View, Qt::LeftButton, {}, Swatch);
        EXPECT_EQ(Heard, std::vector<TColor>{zx::FromRgb(Shown)});
        Form.Zoom(50);
        EXPECT_EQ(Form.CheckedZoom(), QString("50%"));
    });
    Form.Execute(
        0, [&](TColor C) { Heard.push_back(C); }, nullptr);
}

// TPal24Form shows a QColorDialog as its modal. Colours are 0x00BBGGRR, so the start 0x0000B649
// opens as RGB 49, B6, 00, and the dialog's 12, 34, 56 comes back as 0x563412. The listener hears
// each current colour, even from a dialog that is then rejected.
TEST_F(PaletteWindows, FullColourPickerStartsOnTheColourAndReportsEveryCurrentColour)
{
    TPal24Form Form;
    std::vector<TColor> Heard;
    QColor Start;
    WhenShown([&](QWidget* Modal) {
        auto* Dialog = qobject_cast<QColorDialog*>(Modal);
        ASSERT_NE(Dialog, nullptr);
        Start = Dialog->currentColor();
        Dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
        Dialog->accept();
    });
    EXPECT_EQ(Form.Execute(
                  0x0000B649, [&](TColor C) { Heard.push_back(C); }, nullptr),
              0x563412u);
    EXPECT_EQ(Start, QColor(0x49, 0xB6, 0x00));
    EXPECT_EQ(Heard, std::vector<TColor>{0x563412u});

    WhenShown([&](QWidget* Modal) {
        // The cast relies on the qobject_cast check made in the first run.
        static_cast<QColorDialog*>(Modal)->setCurrentColor(Qt::green);
        static_cast<QColorDialog*>(Modal)->reject();
    });
    EXPECT_EQ(Form.Execute(
                  0xFF, [&](TColor C) { Heard.push_back(C); }, nullptr),
              TPaletteForm::NoColor);
    EXPECT_EQ(Heard.back(), 0x00FF00u);
}

} // namespace
