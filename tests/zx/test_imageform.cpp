// The image import window and the image picker, driven as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/document.h"
#include "services/prompts.h"
#include "testutil.h"
#include "zx/glyphs.h"
#include "zx/screen.h"
#include "zx/tempfolder.h"
#include "zx/ui/imageform.h"
#include "zx/ui/imgpickform.h"
#include "zx_app.h"
#include "modal.h"

using testutil::WhenShown;

namespace {

// Builds a full Spectrum screen: a bitmap whose bytes change from one to the next, so
// byte-for-byte comparisons of a round trip mean something, followed by a uniform attribute area
// set to attr.
QByteArray scr(uint8_t attr = 0x38)
{
    QByteArray s(zx::ScreenSize, 0);
    for (int i = 0; i < zx::BitmapSize; ++i)
        s[i] = char(i * 7);
    // The last 768 bytes, one per 8x8 cell in 24 rows of 32, are overwritten with the attribute,
    // so a screen built with another attr differs from the default only in that area.
    s.replace(zx::BitmapSize, 768, QByteArray(768, char(attr)));
    return s;
}

// Encodes a solid w by h picture as PNG bytes in memory, so tests can store or write a real
// picture without touching disk.
QByteArray png(int w, int h, QRgb colour = 0xFF2080C0)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives the text of whatever dialog was shown, or a marker string when it was not a message box,
// so a wrong window shows up as a readable mismatch instead of a crash.
QString BoxText(QWidget* w)
{
    auto* box = qobject_cast<QMessageBox*>(w);
    return box ? box->text() : QString("(no message box)");
}

// A Spectrum screen with the program's name over colour bands, drawn with the program's own font.
QByteArray TitleScreen()
{
    QByteArray s(zx::ScreenSize, 0);
    // Writes each character's eight glyph lines into the bitmap through ScreenOffset, which maps a
    // pixel row and column to its bitmap byte, and gives the character's cell one attribute byte.
    auto put = [&](int col, int row, const char* text, uint8_t attr) {
        for (int i = 0; text[i]; ++i) {
            const uint8_t* glyph = zx::Glyph(text[i]);
            for (int line = 0; line < 8; ++line)
                s[zx::ScreenOffset(row * 8 + line, col + i)] = char(glyph[line]);
            s[zx::BitmapSize + row * 32 + col + i] = char(attr);
        }
    };
    for (int row = 0; row < 24; ++row)
        for (int col = 0; col < 32; ++col) {
            // Bands run diagonally: for row 2, col 9 the band is (2 + 9/4) % 8 = 4, so the
            // attribute is 0x40 | 0x20 | 3 = 0x63, with paper and ink always the band and its
            // complement.
            const int band = (row + col / 4) % 8;
            s[zx::BitmapSize + row * 32 + col] = char(0x40 | (band << 3) | (7 - band));
            for (int line = 0; line < 8; ++line)
                s[zx::ScreenOffset(row * 8 + line, col)] = char(line & 1 ? 0x00 : 0x00);
        }
    // A plain block under the two text lines so the lettering stands on one attribute instead of
    // on the bands.
    for (int row = 9; row <= 13; ++row)
        for (int col = 6; col < 26; ++col)
            s[zx::BitmapSize + row * 32 + col] = char(0x47);
    put(11, 10, "TARNBROOK", 0x46);
    put(8, 12, "Guide  pictures", 0x45);
    return s;
}

// Replaces the two modal side effects: the open dialog returns whatever Chosen holds and errors
// pile up in Errors, so tests can check them without a message box blocking the run.
class TTestImageForm : public TImageForm {
public:
    using TImageForm::TImageForm;
    QStringList Errors;
    QString Chosen;

protected:
    QString ExecOpenDialog(const QString&) override { return Chosen; }
    void ReportError(const QString& Message) override { Errors << Message; }
};

// Each test gets its own temporary directory, and the form's temp folder lives inside it.
class ImageWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!EnsureApp())
            GTEST_SKIP() << "needs a QApplication";
        // An empty clipboard at the start keeps the paste button's state from depending on an
        // earlier test.
        QGuiApplication::clipboard()->clear();
    }
    QString put(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        testutil::writeFile(path, bytes);
        return path;
    }
    QTemporaryDir dir;
    // Initialising this from dir works only because dir is declared first, and members are built
    // in declaration order.
    zx::TTempFolder temp{dir.filePath("tmp")};
};

TEST_F(ImageWindows, NewImportNeedsAPictureThenANameThatIsFree)
{
    TDocument doc;
    // Takes the name "TAKEN" so that typing it in another case can be checked as a clash.
    doc.AddBLOB(png(2, 2), "TAKEN");
    TTestImageForm form(nullptr, &temp);
    const QString logo = put("LOGO.scr", scr());
    QString result = "unset";
    // The callback drives the window while Execute below runs it, and must close it, here with
    // F10, or Execute would not return.
    WhenShown([&](QWidget*) {
        // With no picture loaded, a typed name changes neither the message nor the OK button; the
        // picture is checked first.
        EXPECT_EQ(form.ErrLbl->text(), "No Image Loaded");
        EXPECT_FALSE(form.OkBtn->isEnabled());
        form.ImageName->setText("Typed");
        EXPECT_EQ(form.ErrLbl->text(), "No Image Loaded");
        form.ImageName->clear();

        form.BrowseFile(logo);
        // The name comes from the file name without its extension.
        EXPECT_EQ(form.ImageName->text(), "LOGO");
        EXPECT_TRUE(form.ShownAtOwnSize());
        EXPECT_EQ(form.Picture().size(), QSize(256, 192));
        EXPECT_EQ(form.ErrLbl->text(), "");
        EXPECT_TRUE(form.OkBtn->isEnabled());

        form.ImageName->setText("taken");
        EXPECT_EQ(form.ErrLbl->text(), "Document already has BLOB with that name");
        EXPECT_FALSE(form.OkBtn->isEnabled());
        form.ImageName->setText("   ");
        EXPECT_EQ(form.ErrLbl->text(), "No Image Name");
        // Sixteen characters cannot go into the box.
        form.ImageName->setText("ABCDEFGHIJKLMNOP");
        // The box holds at most 15 characters, so the 16th is dropped.
        EXPECT_EQ(form.ImageName->text(), "ABCDEFGHIJKLMNO");

        // F10 presses OK.
        QTest::keyClick(form.ImageName, Qt::Key_F10);
    });
    // Execute gives back the path of a file holding the chosen picture, which for a .scr is its
    // bytes unchanged.
    result = form.Execute(&doc);
    EXPECT_EQ(testutil::readFile(result), scr());
    EXPECT_EQ(form.ImageName->text(), "ABCDEFGHIJKLMNO");
    EXPECT_TRUE(form.FileName().isEmpty()); // the view is cleared afterwards
    EXPECT_EQ(doc.BLOBs().size(), 1);       // the window itself changes no document
}

TEST_F(ImageWindows, BadFilesAreReportedAndTheViewKeepsItsPicture)
{
    TDocument doc;
    TTestImageForm form(nullptr, &temp);
    const QString good = put("a_rather_long_picture_name.png", png(40, 30));
    const QString fake = put("fake.png", "not a picture");
    const QString tape = put("empty.tap", QByteArray());
    WhenShown([&](QWidget*) {
        form.BrowseFile(good);
        // The 30-character stem is cut to the box's 15.
        EXPECT_EQ(form.ImageName->text(), "a_rather_long_p");
        // A 40 by 30 picture is not shown at its own size, unlike a 256 by 192 screen.
        EXPECT_FALSE(form.ShownAtOwnSize());
        const QString before = form.FileName();
        form.ImageName->clear();
        form.BrowseFile(fake);
        form.BrowseFile(tape);
        // Two failed loads give two errors: one for bytes that do not decode, one for a tape with
        // no screen in it.
        ASSERT_EQ(form.Errors.size(), 2);
        EXPECT_TRUE(form.Errors[0].contains("is not a picture that can be imported"));
        EXPECT_EQ(form.Errors[1], "No recognizable SCREEN$ in that .TAP file");
        // Neither failure replaces the loaded file or picture; only the cleared name stays
        // cleared.
        EXPECT_EQ(form.FileName(), before);
        EXPECT_EQ(form.Picture().size(), QSize(40, 30));
        EXPECT_EQ(form.ImageName->text(), "");
        // Ctrl+W cancels.
        QTest::keyClick(form.ImageName, Qt::Key_W, Qt::ControlModifier);
    });
    // A cancelled window returns an empty string.
    EXPECT_EQ(form.Execute(&doc), "");
}

TEST_F(ImageWindows, PasteFollowsTheClipboard)
{
    TDocument doc;
    TTestImageForm form(nullptr, &temp);
    WhenShown([&](QWidget*) {
        EXPECT_FALSE(form.PasteBtn->isEnabled());
        QGuiApplication::clipboard()->setText("only text");
        // Calling the timer handler directly checks at once that text alone does not enable Paste.
        form.TimerTimer();
        EXPECT_FALSE(form.PasteBtn->isEnabled());
        QImage picture(7, 5, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QGuiApplication::clipboard()->setImage(picture);
        // QTRY polls and processes events for up to 2 s, letting the form's own timer see the
        // image on the clipboard.
        QTRY_VERIFY_WITH_TIMEOUT(form.PasteBtn->isEnabled(), 2000); // the 500 ms timer
        form.PasteBtn->click();
        // A pasted picture is saved as a PNG file, and the window then has a picture but still no
        // name.
        EXPECT_TRUE(form.FileName().endsWith(".PNG"));
        EXPECT_EQ(QImage(form.FileName()).size(), QSize(7, 5));
        EXPECT_EQ(form.ErrLbl->text(), "No Image Name");
        // An empty image counts as no picture and is reported, not loaded.
        form.Paste(QImage());
        EXPECT_EQ(form.Errors, QStringList{"The clipboard holds no picture"});
        form.ImageName->setText("Pasted");
        form.OkBtn->click();
    });
    EXPECT_TRUE(form.Execute(&doc).endsWith(".PNG"));
}

TEST_F(ImageWindows, EditingAStoredPicture)
{
    TDocument doc;
    TBLOB* pic = doc.AddBLOB(png(12, 8), "PIC");
    TTestImageForm form(nullptr, &temp);
    WhenShown([&](QWidget*) {
        EXPECT_EQ(form.ImageName->text(), "PIC");
        EXPECT_EQ(form.Picture().size(), QSize(12, 8));
        // An unchanged stored picture gives nothing to accept, so the window says so.
        EXPECT_EQ(form.ErrLbl->text(), "No editing done");
        form.ImageName->setText("pic");
        // The blob's own name in another case is not a clash, unlike a name held by another blob.
        EXPECT_EQ(form.ErrLbl->text(), "");
        form.OkBtn->click();
    });
    // Only renamed: no file comes back, so the caller keeps the data.
    EXPECT_EQ(form.Execute(pic), "");

    // A stored screen comes back as a file right away.
    TBLOB* screen = doc.AddBLOB(scr(), "SCREEN");
    // The same form is used again, now on a stored screen, which is ready to accept at once.
    WhenShown([&](QWidget*) {
        EXPECT_EQ(form.ErrLbl->text(), "");
        form.OkBtn->click();
    });
    EXPECT_EQ(testutil::readFile(form.Execute(screen)), scr());
}

TEST_F(ImageWindows, ConversionGoesThroughTheConvertCall)
{
    TDocument doc;
    TTestImageForm form(nullptr, &temp);
    const QString picture = put("photo.png", png(64, 48));
    QImage given;
    // The hook receives the loaded picture and returns the screen bytes, their extension and a 256
    // by 192 preview; nothing here does a real conversion.
    TImageForm::SetConvertCall([&](const QImage& source, QWidget*) -> std::optional<TImageConversion> {
        given = source;
        QImage shown(256, 192, QImage::Format_RGB32);
        shown.fill(Qt::black);
        return TImageConversion{scr(0x07), "SCR", shown};
    });
    WhenShown([&](QWidget*) {
        form.BrowseFile(picture);
        form.ZXBtnClick();
        EXPECT_EQ(given.size(), QSize(64, 48));
        EXPECT_TRUE(form.ShownAtOwnSize());
        // The converted result is written as a .SCR file, but the name box keeps the source's
        // stem.
        EXPECT_TRUE(form.FileName().endsWith(".SCR"));
        EXPECT_EQ(form.ImageName->text(), "photo");
        form.OkBtn->click();
    });
    EXPECT_EQ(testutil::readFile(form.Execute(&doc)), scr(0x07));
    // The hook is static, so it is cleared here or later tests would still use this lambda.
    TImageForm::SetConvertCall({});
}

TEST_F(ImageWindows, PickerChoosesAndConvertsScreens)
{
    TDocument doc;
    // When no blob decodes, the picker shows a message box instead of its list, and Execute
    // returns empty.
    doc.AddBLOB("not a picture", "JUNK");
    TImgPickForm picker;
    QString message;
    WhenShown([&](QWidget* w) { message = BoxText(w); });
    EXPECT_EQ(picker.Execute(&doc), "");
    EXPECT_EQ(message, "No recognizable images in the current document");

    doc.AddBLOB(png(300, 100), "WIDE");
    doc.AddBLOB(scr(), "LOGO");
    // LOGO_1 and LOGO_2 are taken, so the first free numbered name after LOGO is LOGO_3.
    doc.AddBLOB("x", "LOGO_1");
    doc.AddBLOB("x", "LOGO_2");
    // A picture is chosen as it is.
    WhenShown([&](QWidget*) {
        // Only the two decodable blobs are listed; "JUNK" and the "x" blobs are left out.
        EXPECT_EQ(picker.Count(), 2);
        // OK stays disabled until a row is selected.
        EXPECT_FALSE(picker.OkBtn->isEnabled());
        EXPECT_EQ(picker.ThumbView->iconSize(), QSize(256, 192));
        picker.ThumbView->setCurrentRow(0);
        EXPECT_TRUE(picker.OkBtn->isEnabled());
        picker.OkBtn->click();
    });
    EXPECT_EQ(picker.Execute(&doc), "WIDE");

    // A screen, with Yes to the question, becomes a new picture under the first free number.
    QString question;
    WhenShown([&](QWidget*) {
        picker.ThumbView->setCurrentRow(1);
        // A second WhenShown inside the first handles the question box that OK opens for a screen.
        WhenShown([&](QWidget* box) {
            question = BoxText(box);
            if (auto* b = qobject_cast<QMessageBox*>(box); b && b->button(QMessageBox::Yes))
                b->button(QMessageBox::Yes)->click();
        });
        picker.OkBtn->click();
    });
    // Yes adds the converted picture to the document under the new name, and that name is
    // returned.
    EXPECT_EQ(picker.Execute(&doc), "LOGO_3");
    EXPECT_EQ(question, "The selected image is a ZX Spectrum Image...\r\nConvert to GIF/PNG?");
    ASSERT_TRUE(doc.GetBLOB(u"LOGO_3"));

    // No keeps the screen.
    WhenShown([&](QWidget*) {
        picker.ThumbView->setCurrentRow(1);
        // Rejecting the box counts as No, so the screen's own name comes back and nothing is
        // added.
        WhenShown([&](QWidget* box) { static_cast<QDialog*>(box)->reject(); });
        picker.OkBtn->click();
    });
    EXPECT_EQ(picker.Execute(&doc), "LOGO");
}

// Set TB_GRAB_DIR to look at the window as a user sees it.
TEST_F(ImageWindows, RefusedNameShownInRed)
{
    TDocument doc;
    TTestImageForm form(nullptr, &temp);
    // With the variable set, the grab shows a readable title screen; otherwise any screen will do.
    const QString logo = put("LOGO.scr", qEnvironmentVariableIsSet("TB_GRAB_DIR") ? TitleScreen() : scr(0x29));
    WhenShown([&](QWidget*) {
        form.BrowseFile(logo);
        form.ImageName->setText("logo");
        // The clash is created after the name is typed, so no text change re-runs the check;
        // AllowOK is called to run it.
        doc.AddBLOB("x", "LOGO");
        form.AllowOK();
        EXPECT_EQ(form.ErrLbl->text(), "Document already has BLOB with that name");
        EXPECT_EQ(form.ErrLbl->palette().color(QPalette::WindowText), QColor(Qt::red));
        if (qEnvironmentVariableIsSet("TB_GRAB_DIR")) {
            QCoreApplication::processEvents();
            // Events are processed before and after the resize so layout and painting are done
            // before the grab.
            form.resize(560, 380);
            QCoreApplication::processEvents();
            form.grab().save(QDir(qEnvironmentVariable("TB_GRAB_DIR")).filePath("imageform.png"));
        }
    });
    form.Execute(&doc);
}

} // namespace
