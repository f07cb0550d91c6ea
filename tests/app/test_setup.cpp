// The Setup window: filled from CFG, live preview through the refresh callback with CFG put back, palette pickers
// painting the panels, Cancel and Reset changing nothing, and CFG written at the end only after a Save.
#include "viewer/setupform.h"

#include <QApplication>

#include "services/application.h"
#include <QCheckBox>
#include <QColorDialog>
#include <QFrame>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "render/config.h"
#include "services/formpos.h"
#include "services/inifiles.h"
#include "zx/palette.h"
#include "zx/ui/paletteform.h"
#include "testutil.h"

namespace {

// A TApplication is made only when no application object exists yet. Its argc and argv are static
// because Qt requires them to stay valid for as long as the application lives. The result is false
// when the existing object is a plain QCoreApplication, which cannot show widgets.
bool EnsureApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "tests_app";
        static char* argv[] = {name, nullptr};
        new TApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Runs Action on the modal window of type T once it is shown (the timer fires inside its event loop); rejects
// it afterwards if it is still open, so that a failing check cannot leave the test waiting.
template <typename T> void WhenModal(std::function<void(T*)> Action, int Tries = testutil::PatientWaitMs / 10)
{
    // With the default Tries the first look happens at once, and each retry waits 10 ms. In all,
    // the retries span about testutil::PatientWaitMs: PatientWaitMs / 10 tries at 10 ms each.
    QTimer::singleShot(Tries == testutil::PatientWaitMs / 10 ? 0 : 10, [Action, Tries] {
        // A modal window of another type casts to null and counts as none yet, so the loop
        // retries.
        T* Modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!Modal) {
            if (Tries > 0)
                WhenModal<T>(Action, Tries - 1);
            // When the tries run out, Action never runs and nothing closes a modal that appears
            // later.
            return;
        }
        Action(Modal);
        // Action may already have closed the window through Save, Cancel or reject. Only a window
        // still shown is rejected here.
        if (Modal->isVisible())
            Modal->reject();
    });
}

// Each test gets its own settings file in a temporary folder and a CFG at its defaults. Old keeps
// a copy of those defaults. TearDown resets CFG so that one test's colours do not reach the next.
class SetupWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping from SetUp also skips the test body.
        if (!EnsureApp())
            GTEST_SKIP() << "needs a QApplication";
        ASSERT_TRUE(Dir.isValid());
        // The INI checks further down read this file, so only what the test itself wrote can be
        // found there.
        UseSettingsFile(Dir.filePath("settings.ini"));
        CFG.Reset();
        Old = CFG;
    }
    void TearDown() override { CFG.Reset(); }

    // A CFG that differs from the defaults everywhere.
    static TConfig Custom()
    {
        // Colour i becomes RGB(10*i, 20, 30), so for example colour 3 is (30, 20, 30). No two of
        // the ten colours are alike.
        TConfig C;
        for (int i = 1; i <= 10; ++i)
            C.SetColor(i, RGB(10 * i, 20, 30));
        C.UnderLineLinks = false;
        return C;
    }

    QTemporaryDir Dir;
    TConfig Old;
};

QRgb PanelRgb(const TSetupForm& F, int Index)
{
    // The mask drops the alpha byte so that the result compares with plain 0xRRGGBB values.
    return F.PanelColor(Index).rgb() & 0xFFFFFF;
}

// A view position on the swatch of a colour in an open chart picker.
QPoint SwatchPos(TPaletteForm* Form, const TPaletteChart& Chart, QRgb Colour)
{
    // The view is searched in 3-pixel steps. ChartPixel maps a view point to a chart pixel and
    // gives a negative x off the chart. The swatch pixel is compared with the colour made opaque.
    // The result is (-1, -1) when no step lands on the colour.
    QWidget* View = Form->ImageView();
    for (int y = 0; y < View->height(); y += 3)
        for (int x = 0; x < View->width(); x += 3) {
            const QPoint P = Form->ChartPixel(QPoint(x, y));
            if (P.x() >= 0 && Chart.Swatches.pixel(P) == (Colour | 0xFF000000u))
                return {x, y};
        }
    return {-1, -1};
}

TEST_F(SetupWindow, LooksAsDesigned)
{
    // The window has a fixed size, since its minimum and maximum sizes are equal. The tooltips
    // show that the second index of ColourBtn chooses the picker: 1 for the 8-bit, 2 for the 9-bit
    // and 3 for the 24-bit one. The Tag is ten times the row plus that index, so (4, 3) gives 43.
    // Making the form also sets the global SetupForm.
    TSetupForm Form;
    EXPECT_EQ(Form.windowTitle(), "Setup");
    EXPECT_EQ(Form.size(), QSize(412, 428));
    EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
    EXPECT_EQ(Form.ColourBtn(1, 1)->text(), "8");
    EXPECT_EQ(Form.ColourBtn(1, 2)->text(), "9");
    EXPECT_EQ(Form.ColourBtn(7, 3)->text(), "W");
    EXPECT_EQ(Form.ColourBtn(1, 1)->toolTip(), "Select H1 Colour using ZX Spectrum Next 8-bit palette");
    EXPECT_EQ(Form.ColourBtn(7, 2)->toolTip(), "Select Bold Italic Colour using ZX Spectrum Next 9-bit palette");
    EXPECT_EQ(Form.ColourBtn(10, 3)->toolTip(), "Select Link Colour using Full Windows 24-bit palette");
    EXPECT_EQ(Form.ColourBtn(4, 3)->property("Tag").toInt(), 43);
    EXPECT_EQ(Form.Underlined()->text(), "Underlined?");
    EXPECT_EQ(Form.ResetBtn()->text(), "&Reset");
    EXPECT_EQ(Form.CancelBtn()->text(), "&Cancel");
    EXPECT_EQ(Form.SaveBtn()->text(), "&Save");
    EXPECT_EQ(SetupForm, &Form);
}

TEST_F(SetupWindow, ShowsCFGAndSaveCopiesTheWindowBack)
{
    // CFG is set before the form is built, and the window's panels show these values.
    CFG = Custom();
    TSetupForm Form;
    bool Shown = false;
    // Action runs inside the modal loop of Execute. Save ends that loop with a true result.
    WhenModal<TSetupForm>([&](TSetupForm* F) {
        Shown = true;
        for (int i = 1; i <= 10; ++i)
            EXPECT_EQ(PanelRgb(*F, i), ToQColor(CFG.GetColor(i)).rgb() & 0xFFFFFF) << i;
        EXPECT_FALSE(F->Underlined()->isChecked());
        F->Underlined()->click();
        QTest::mouseClick(F->SaveBtn(), Qt::LeftButton);
    });
    EXPECT_TRUE(Form.Execute());
    EXPECT_TRUE(Shown);
    TConfig Expected = Custom();
    Expected.UnderLineLinks = true;
    // Only the underline differs from Custom, because the click turned it back on.
    EXPECT_EQ(CFG, Expected);
    EXPECT_TRUE(Form.SaveCFG());
}

TEST_F(SetupWindow, CancelAndResetThenCancelLeaveCFGUnchanged)
{
    CFG = Custom();
    const TConfig Before = CFG;
    // The form is held in a unique_ptr so that it can be destroyed before the INI is checked at
    // the end.
    auto Form = std::make_unique<TSetupForm>();
    std::vector<TConfig> Previews;
    Form->RefreshNode = [&] { Previews.push_back(CFG); };

    // The first pass leaves through Cancel, the second through Esc. Both must leave CFG as it was.
    for (bool Escape : {false, true}) {
        WhenModal<TSetupForm>([&](TSetupForm* F) {
            // Change a colour through the full-colour picker, then Reset, then leave without saving.
            WhenModal<QColorDialog>([](QColorDialog* D) {
                D->setCurrentColor(QColor(1, 2, 3));
                D->accept();
            });
            F->ColourBtn(2, 3)->click();
            EXPECT_EQ(PanelRgb(*F, 2), 0x010203u);
            F->ResetBtn()->click();
            // Reset puts the default of colour 2 back into its panel. The saved H2 value in the
            // INI test has the same number.
            EXPECT_EQ(PanelRgb(*F, 2), 0x00B600u);
            EXPECT_TRUE(F->Underlined()->isChecked());
            if (Escape)
                QTest::keyClick(F, Qt::Key_Escape);
            else
                QTest::mouseClick(F->CancelBtn(), Qt::LeftButton);
        });
        // Cancel and Esc both make Execute return false.
        EXPECT_FALSE(Form->Execute());
        EXPECT_EQ(CFG, Before);
    }
    // The pick and then Reset previewed, the defaults last, and CFG was put back right after.
    ASSERT_GE(Previews.size(), 4u);
    // Colour 2 is stored in HeadColors[1].
    EXPECT_EQ(Previews.front().HeadColors[1], RGB(1, 2, 3));
    EXPECT_EQ(Previews.back(), TConfig());
    // SaveCFG reports false because no Save was made.
    EXPECT_FALSE(Form->SaveCFG());

    // Nothing is written when the window goes without a Save.
    Form.reset();
    EXPECT_FALSE(INI().SectionExists(ColoursSection));
}

TEST_F(SetupWindow, UnderlinedPreviewsTheWindowAndRestoresCFG)
{
    TSetupForm Form;
    std::vector<TConfig> Previews;
    Form.RefreshNode = [&] { Previews.push_back(CFG); };
    WhenModal<TSetupForm>([&](TSetupForm* F) {
        WhenModal<QColorDialog>([](QColorDialog* D) {
            D->setCurrentColor(QColor(0x12, 0x34, 0x56));
            D->accept();
        });
        F->ColourBtn(10, 3)->click();
        // The click lands 8 pixels in from the left edge, at half the height of the check box.
        QTest::mouseClick(F->Underlined(), Qt::LeftButton, {}, QPoint(8, F->Underlined()->height() / 2));
        // Previews change CFG only while they run. Between them CFG is back at its defaults.
        EXPECT_EQ(CFG, TConfig());
        QTest::mouseClick(F->CancelBtn(), Qt::LeftButton);
    });
    EXPECT_FALSE(Form.Execute());
    // The picked colour showed, then the switch.
    ASSERT_GE(Previews.size(), 2u);
    // The first preview comes from the link colour pick, with underlining still on. The last one
    // has underlining off, keeps the pick, and leaves the other colours at their defaults.
    EXPECT_TRUE(Previews.front().UnderLineLinks);
    EXPECT_EQ(Previews.front().LinkColor, RGB(0x12, 0x34, 0x56));
    EXPECT_FALSE(Previews.back().UnderLineLinks);
    EXPECT_EQ(Previews.back().LinkColor, RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(Previews.back().TextColor, TConfig().TextColor);
    EXPECT_EQ(CFG, TConfig());
}

TEST_F(SetupWindow, ColourPicksShowOnThePageAsTheyAreMade)
{
    TSetupForm Form;
    std::vector<QRgb> Shown; // the bold colour of every preview
    Form.RefreshNode = [&] { Shown.push_back(CFG.BoldColor); };
    const QRgb Picked = zx::Next8Color(0xE3);
    WhenModal<TSetupForm>([&](TSetupForm* F) {
        WhenModal<TPaletteForm>([&](TPaletteForm* P) {
            QTest::mouseClick(P->ImageView(), Qt::LeftButton, {}, SwatchPos(P, Palette8Chart(), Picked));
            // While the chart picker is open, only the preview sees the pick; CFG itself stays at
            // its defaults.
            EXPECT_EQ(CFG, TConfig()); // only the page shows it
            P->close();
        });
        F->ColourBtn(5, 1)->click();
        QTest::mouseClick(F->CancelBtn(), Qt::LeftButton);
    });
    EXPECT_FALSE(Form.Execute());
    // The pick showed while the picker was open; closing it without a choice showed the old colour again.
    ASSERT_GE(Shown.size(), 2u);
    // The first preview shows the pick, and the last shows the default bold colour again after the
    // picker closed without OK.
    EXPECT_EQ(Shown.front(), Picked & 0xFFFFFF);
    EXPECT_EQ(Shown.back(), TConfig().BoldColor);
    EXPECT_EQ(CFG, TConfig());
}

TEST_F(SetupWindow, ChartPickerPaintsThePanelLiveAndKeepsTheChoiceOnOk)
{
    TSetupForm Form;
    const QRgb Picked = zx::Next8Color(0xE3), Dragged = zx::Next8Color(0x1C);
    std::vector<QRgb> Live;
    bool Restored = false;
    WhenModal<TSetupForm>([&](TSetupForm* F) {
        // First run: pick and drag, then close the picker with its close box: the panel gets its colour back.
        WhenModal<TPaletteForm>([&](TPaletteForm* P) {
            const QPoint A = SwatchPos(P, Palette8Chart(), Picked);
            QTest::mouseClick(P->ImageView(), Qt::LeftButton, {}, A);
            // This records the panel right after the click, while the picker is still open.
            Live.push_back(PanelRgb(*F, 5));
            P->close();
        });
        F->ColourBtn(5, 1)->click();
        Restored = PanelRgb(*F, 5) == (ToQColor(TConfig().BoldColor).rgb() & 0xFFFFFF);
        // Second run: press on one swatch, drag to another, OK.
        WhenModal<TPaletteForm>([&](TPaletteForm* P) {
            QWidget* View = P->ImageView();
            const QPoint A = SwatchPos(P, Palette8Chart(), Picked), B = SwatchPos(P, Palette8Chart(), Dragged);
            QTest::mousePress(View, Qt::LeftButton, {}, A);
            Live.push_back(PanelRgb(*F, 5));
            // The move is built by hand with the left button held, so the view treats it as a drag
            // from A to B.
            QMouseEvent Move(QEvent::MouseMove, QPointF(B), View->mapToGlobal(QPointF(B)), Qt::NoButton, Qt::LeftButton,
                             {});
            QApplication::sendEvent(View, &Move);
            Live.push_back(PanelRgb(*F, 5));
            QTest::mouseRelease(View, Qt::LeftButton, {}, B);
            ASSERT_TRUE(P->OkBtn()->isVisible());
            QTest::mouseClick(P->OkBtn(), Qt::LeftButton);
        });
        F->ColourBtn(5, 1)->click();
        QTest::mouseClick(F->SaveBtn(), Qt::LeftButton);
    });
    EXPECT_TRUE(Form.Execute());
    // A click and a press on Picked give two entries, and the drag onto Dragged gives a third, in
    // that order.
    EXPECT_EQ(Live, (std::vector<QRgb>{Picked & 0xFFFFFF, Picked & 0xFFFFFF, Dragged & 0xFFFFFF}));
    EXPECT_TRUE(Restored);
    EXPECT_EQ(CFG.BoldColor, Dragged & 0xFFFFFF);
    // The 8-bit picker was opened and is kept. The 9-bit picker was never opened, and the test
    // expects none for it.
    EXPECT_NE(Form.PaletteForm(1), nullptr);
    EXPECT_EQ(Form.PaletteForm(2), nullptr);
}

TEST_F(SetupWindow, SaveThenProgramEndWritesAllElevenKeys)
{
    {
        // The block ends with the form's destruction, which is when the saved values are written.
        TSetupForm Form;
        WhenModal<TSetupForm>([](TSetupForm* F) { QTest::mouseClick(F->SaveBtn(), Qt::LeftButton); });
        EXPECT_TRUE(Form.Execute());
        // Save by itself writes nothing to the INI.
        EXPECT_FALSE(INI().SectionExists(ColoursSection)); // not before the end
    }
    // There are ten colours plus the underline switch, making eleven keys.
    const QStringList Keys = {"H1",         "H2",         "H3",   "H4",   "Bold",          "Italic",
                              "BoldItalic", "Background", "Text", "Link", "UnderlineLinks"};
    for (const QString& Key : Keys)
        EXPECT_TRUE(INI().ValueExists(ColoursSection, Key)) << Key.toStdString();
    // The default H1 is written by its name, H2 as a $-prefixed hex number, and the underline
    // switch as "1".
    EXPECT_EQ(INI().ReadString(ColoursSection, "H1", ""), "Lime");
    EXPECT_EQ(INI().ReadString(ColoursSection, "H2", ""), "$0000B600");
    EXPECT_EQ(INI().ReadString(ColoursSection, "UnderlineLinks", ""), "1");
}

TEST_F(SetupWindow, OpensOnTheMainWindowAndRemembersItsPlace)
{
    QWidget Main;
    Main.setGeometry(100, 80, 900, 700);
    Main.show();
    QPoint Shown;
    {
        TSetupForm Form(&Main);
        WhenModal<TSetupForm>([&](TSetupForm* F) {
            // The centre is noted first. The window is then moved by (40, 30) and closed without
            // Save, and its place is kept even so.
            Shown = F->frameGeometry().center();
            F->move(F->pos() + QPoint(40, 30));
            F->reject();
        });
        Form.Execute();
    }
    // The window opens centred on Main, within 2 pixels as measured by Manhattan length.
    EXPECT_LE((Shown - Main.frameGeometry().center()).manhattanLength(), 2);
    EXPECT_TRUE(INI().ValueExists(ScreenConfigSection(), "SetupFormPos"));
    TSetupForm Again(&Main);
    QPoint Reopened;
    WhenModal<TSetupForm>([&](TSetupForm* F) {
        Reopened = F->frameGeometry().center();
        F->reject();
    });
    Again.Execute();
    // The second window opens where the first one was moved to, within the same 2 pixels.
    EXPECT_LE((Reopened - (Shown + QPoint(40, 30))).manhattanLength(), 2);
}

} // namespace
