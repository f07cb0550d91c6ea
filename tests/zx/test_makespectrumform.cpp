// The conversion window driven as a user would: OK and Cancel, choices changed faster than conversions finish,
// the lists that follow the target, the zoom without smoothing and the remembered choices.
#include "zx/ui/makespectrumform.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "modal.h"
#include "services/formpos.h"
#include "services/inifiles.h"
#include "zx/colors.h"
#include "zx/screen.h"
#include "zx_app.h"

using testutil::WaitFor;

namespace {

// Set TB_GRAB_DIR to look at the window as a user sees it.
void Grab(QWidget* w, const char* name)
{
    if (qEnvironmentVariableIsSet("TB_GRAB_DIR"))
        w->grab().save(QDir(qEnvironmentVariable("TB_GRAB_DIR")).filePath(QLatin1String(name)));
}

QImage Photo(int w = 640, int h = 480)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x ^ y) & 255));
    return img;
}

class MakeSpectrumForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!EnsureApp())
            GTEST_SKIP() << "needs a QApplication";
        UseSettingsFile(FDir.filePath("settings.ini"));
    }
    // Runs Action once the window is shown modally, then closes it with Cancel unless Action closed it.
    void WhenShown(TMakeSpectrumForm& form, std::function<void()> action)
    {
        QTimer::singleShot(0, &form, [&form, action] {
            WaitFor([&form] { return form.isVisible(); });
            action();
            if (form.isVisible())
                form.reject();
        });
    }
    QTemporaryDir FDir;
};

} // namespace

TEST_F(MakeSpectrumForm, OkReturnsTheConversionCancelReturnsNothing)
{
    TMakeSpectrumForm form;
    WhenShown(form, [&form] {
        EXPECT_TRUE(WaitFor([&form] { return !form.Busy() && form.Result(); }));
        Grab(&form, "makespectrumform-9bit.png");
        form.OkBtn()->click();
    });
    const auto result = form.Execute(Photo());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->Target, zx::T320x256x9bit); // the first target while none was chosen before
    EXPECT_EQ(result->Data.size(), 82432);
    EXPECT_EQ(result->Picture.size(), QSize(320, 256));
    EXPECT_FALSE(form.Result()); // handed over

    WhenShown(form, [&form] {
        EXPECT_TRUE(WaitFor([&form] { return !form.Busy() && form.Result(); }));
        form.CancelBtn()->click();
    });
    EXPECT_FALSE(form.Execute(Photo()).has_value());

    // OK straight after a change of choice: the result of that choice, not of the one before.
    WhenShown(form, [&form] {
        EXPECT_TRUE(WaitFor([&form] { return !form.Busy() && form.Result(); }));
        form.TargetRes()->button(zx::T640x256x4bit)->click();
        form.OkBtn()->click();
    });
    const auto quick = form.Execute(Photo());
    ASSERT_TRUE(quick.has_value());
    EXPECT_EQ(quick->Target, zx::T640x256x4bit);
    EXPECT_EQ(quick->Data.size(), 81952);
}

TEST_F(MakeSpectrumForm, NewestChoiceWinsAndListsFollowTheTarget)
{
    TMakeSpectrumForm form;
    int shown = 0;
    QObject::connect(&form, &TMakeSpectrumForm::ResultShown, [&shown] { ++shown; });
    WhenShown(form, [&] {
        // Every target in a row, without waiting: only the last one's result may appear.
        for (int i = 0; i < zx::TargetCount; ++i)
            form.TargetRes()->button(i)->click();
        ASSERT_TRUE(WaitFor([&form] { return !form.Busy(); }));
        ASSERT_TRUE(form.Result());
        EXPECT_EQ(form.Result()->Target, zx::T256x192x4bit);
        EXPECT_EQ(form.Result()->Data.size(), 6912);
        EXPECT_LE(shown, 2); // the first run's result may have landed before the clicks

        // SCREEN$: the short dither list on Floyd-Steinberg, the Spectrum colours at 205.
        EXPECT_EQ(form.DitherMethod()->count(), 3);
        EXPECT_EQ(form.DitherMethod()->currentText(), "Floyd-Steinberg");
        const int blue = form.BoxingColor()->findText("ZX Blue");
        ASSERT_GT(blue, 0);
        EXPECT_EQ(QRgb(form.BoxingColor()->itemData(blue).toUInt()), qRgb(0, 0, 205));
        form.BoxingColor()->setCurrentIndex(blue);
        ASSERT_TRUE(WaitFor([&form] { return !form.Busy(); }));
        EXPECT_EQ(form.Result()->Picture.pixel(0, 0), qRgb(0, 0, 205)); // the bar above the picture
        Grab(&form, "makespectrumform-scr.png");

        // An 8-bit target for a picture that is no Spectrum screen: full dither list, no Spectrum colours, so
        // the boxing colour falls back to the first entry.
        form.TargetRes()->button(zx::T256x192x8bit)->click();
        EXPECT_EQ(form.DitherMethod()->count(), 5);
        EXPECT_EQ(form.DitherMethod()->currentText(), "Floyd-Steinberg");
        EXPECT_EQ(form.BoxingColor()->findText("ZX Blue"), -1);
        EXPECT_EQ(form.BoxingColor()->currentIndex(), 0);
        ASSERT_TRUE(WaitFor([&form] { return !form.Busy(); }));
        EXPECT_EQ(form.Result()->Target, zx::T256x192x8bit);

        // Zoom x3 shows whole pixels, three screen pixels each, unsmoothed.
        form.Zoom()->button(2)->click();
        Grab(&form, "makespectrumform-8bit-x3.png");
        const QImage picture = form.Result()->Picture;
        const QImage view = form.ZXView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(view.size(), picture.size() * 3);
        for (int y = 40; y < 60; ++y)
            for (int x = 100; x < 120; ++x)
                ASSERT_EQ(view.pixel(x, y), picture.pixel(x / 3, y / 3)) << x << "," << y;
    });
    form.Execute(Photo(640, 300)); // wider than the targets: bars above and below
}

TEST_F(MakeSpectrumForm, SpectrumScreenSourceListsTheSpectrumColoursForEveryTarget)
{
    QByteArray screen(zx::ScreenSize, char(0x3C));
    QImage picture, second;
    zx::Convert(screen, picture, second);
    TMakeSpectrumForm form;
    WhenShown(form, [&form] {
        EXPECT_TRUE(form.IsSCR());
        const int blue = form.BoxingColor()->findText("ZX Blue");
        ASSERT_GT(blue, 0);
        EXPECT_EQ(QRgb(form.BoxingColor()->itemData(blue).toUInt()), qRgb(0, 0, 219));
        EXPECT_TRUE(WaitFor([&form] { return !form.Busy(); }));
    });
    form.Execute(picture);
}

TEST_F(MakeSpectrumForm, RemembersItsChoices)
{
    INI().WriteString("CONFIG", "DitherMethod", "Sharpest");
    INI().WriteString("CONFIG", "ResampleMethod", "Blurriest");
    INI().WriteString("CONFIG", "BoxingColor", "ZX Blue");
    {
        TMakeSpectrumForm form;
        EXPECT_EQ(form.DitherMethod()->currentText(), "None");
        EXPECT_EQ(form.ResampleMethod()->currentText(), "Bicubic");
        WhenShown(form, [&form] {
            EXPECT_EQ(form.BoxingColor()->currentIndex(), 1); // no Spectrum colours listed: the second entry
            EXPECT_EQ(form.BoxingColor()->currentText(), "Black");
            form.ResampleMethod()->setCurrentIndex(form.ResampleMethod()->findText("Lanczos3"));
            form.BoxingColor()->setCurrentIndex(form.BoxingColor()->findText("Navy"));
            QAbstractButton* target = form.TargetRes()->button(zx::T256x192x4bit);
            QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(8, target->height() / 2));
            EXPECT_TRUE(WaitFor([&form] { return !form.Busy(); }));
        });
        form.Execute(Photo(100, 100));
    }
    {
        // A new window starts on the target chosen last time, and is called what it does.
        TMakeSpectrumForm form;
        EXPECT_EQ(form.windowTitle(), "Convert Picture");
        WhenShown(form, [&form] {
            EXPECT_EQ(form.TargetRes()->checkedId(), int(zx::T256x192x4bit));
            EXPECT_TRUE(WaitFor([&form] { return !form.Busy(); }));
        });
        form.Execute(Photo(100, 100));
    }
    EXPECT_EQ(INI().ReadString("CONFIG", "ResampleMethod", ""), "Lanczos3");
    EXPECT_EQ(INI().ReadString("CONFIG", "BoxingColor", ""), "Navy");
    EXPECT_EQ(INI().ReadString("CONFIG", "DitherMethod", ""), "Floyd-Steinberg");
    EXPECT_TRUE(INI().ValueExists(ScreenConfigSection(), "Splitter"));
}

TEST_F(MakeSpectrumForm, OneWindowServesEveryCall)
{
    QWidget owner;
    for (int run = 0; run < 2; ++run) {
        QTimer::singleShot(0, [] {
            ASSERT_TRUE(WaitFor([] { return ::MakeSpectrumForm() && ::MakeSpectrumForm()->isVisible(); }));
            TMakeSpectrumForm* form = ::MakeSpectrumForm();
            ASSERT_TRUE(WaitFor([form] { return !form->Busy() && form->Result(); }));
            form->TargetRes()->button(zx::T256x192x4bit)->click();
            ASSERT_TRUE(WaitFor([form] { return !form->Busy(); }));
            form->OkBtn()->click();
        });
        TMakeSpectrumForm* before = ::MakeSpectrumForm();
        const auto result = MakeSpectrum(Photo(320, 240), &owner);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->Data.size(), 6912);
        if (run == 1) {
            EXPECT_EQ(::MakeSpectrumForm(), before);
        }
    }
}
