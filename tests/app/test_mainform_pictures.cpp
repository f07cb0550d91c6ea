// The main window's picture commands: Import Image and View BLOBs with the windows behind them.
#include <QBuffer>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/blobs.h"
#include "core/document.h"
#include "mainform_fixture.h"
#include "testutil.h"
#include "viewer/blobsform.h"
#include "viewer/viewform.h"
#include "zx/screen.h"
#include "zx/ui/imageform.h"
#include "zx/ui/imgpickform.h"
#include "zx/ui/makespectrumform.h"
#include "modal.h"
#include <QPlainTextEdit>

using namespace apptest;

using testutil::WhenShown;

namespace {

// Joins the name onto the viewer folder under the TB_TEST_DATA directory, so every test here loads
// its documents from the same place.
QString Fixture(const char* name)
{
    return QDir(TB_TEST_DATA).filePath(QStringLiteral("viewer/") + QLatin1String(name));
}

// Answers the next question with Yes (or No), keeping its text.
void Answer(QString* text, bool yes)
{
    // The handler is registered ahead of time for the next widget shown, so Answer has to be
    // called before the step that raises the question; the assertion fails the test if that widget
    // is not a QMessageBox.
    WhenShown([text, yes](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        *text = box->text();
        // The button is looked up by its standard role, so the box is expected to offer both Yes
        // and No.
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
}

// Set TB_GRAB_DIR to look at the windows as a user sees them.
void MaybeGrab(QWidget* w, const char* name)
{
    // Without the variable nothing is grabbed, so ordinary runs write no image files.
    if (!qEnvironmentVariableIsSet("TB_GRAB_DIR"))
        return;
    // Pending events are handled first so that layout and painting are current when the widget is
    // grabbed.
    QCoreApplication::processEvents();
    w->grab().save(QDir(qEnvironmentVariable("TB_GRAB_DIR")).filePath(QLatin1String(name)));
}

// Encodes a solid w-by-h image as PNG bytes; the tests compare stored BLOB data with a fresh call
// such as Png(30, 20), relying on the same size encoding to the same bytes.
QByteArray Png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Main form tests with helpers that seed a document with pictures and read back the rows of the
// BLOB window.
class PictureCommands : public MainFormTest {
protected:
    // noindex.gde with the pictures LOGO (shown twice in A and once in B) and PIC (in C).
    TestForm& StartWithPictures()
    {
        TestForm& f = Start();
        f.Load(Fixture("noindex.gde"), QString());
        TDocument* doc = f.Document();
        // The references differ in quoting and letter case ("DATA:LOGO", "data:logo",
        // "DATA:Logo"), which later tests use to show that names are matched without regard to
        // case.
        doc->GetNode(u"A")->Text << "@IMAGE \"DATA:LOGO\""
                                 << "@image data:logo";
        doc->GetNode(u"B")->Text << "@IMAGE DATA:Logo";
        doc->GetNode(u"C")->Text << "@IMAGE \"DATA:PIC\"";
        // The two pictures have different sizes, so a data or row-size comparison tells which one
        // is stored.
        doc->AddBLOB(Png(20, 10), "LOGO");
        doc->AddBLOB(Png(2048, 2), "PIC");
        return f;
    }
    // Looks the window up among the main form's children by object name, giving null if there is
    // none.
    TBLOBsForm* BLOBsForm() { return form->findChild<TBLOBsForm*>(QStringLiteral("BLOBsForm")); }
    // Gathers each row's display text in list order, for comparison with BLOBRow strings.
    QStringList RowTexts()
    {
        QStringList texts;
        for (const auto& row : BLOBsForm()->Rows())
            texts << row.Text;
        return texts;
    }
};

TEST_F(PictureCommands, ButtonsStayHiddenOutsideAdvancedMode)
{
    TestForm& f = Start();
    f.Load(Fixture("noindex.gde"), QString());
    // The assertions below only hold when advanced mode is off, so the test is skipped rather than
    // failed.
    if (TMainForm::AdvancedMode())
        GTEST_SKIP() << "advanced mode is on for this machine";
    EXPECT_FALSE(f.ImportImageBtn->isVisible());
    EXPECT_FALSE(f.ViewBLOBsBtn->isVisible());
    // The button is disabled as well as hidden because the loaded document has no BLOBs.
    EXPECT_FALSE(f.ViewBLOBsBtn->isEnabled()); // no BLOBs
    // Without pictures the picker only beeps.
    EXPECT_EQ(f.PickPicture(f.Document()), "");
    // Tooltips are checked even though the buttons are hidden.
    EXPECT_EQ(f.ImportImageBtn->toolTip(), "Import an image into the document");
    EXPECT_EQ(f.ViewBLOBsBtn->toolTip(), "View imported BLOBs (Binary Large OBjects - Images)");
}

TEST_F(PictureCommands, ImportAddsTheChosenPictureUnderItsName)
{
    TestForm& f = Start();
    f.Load(Fixture("noindex.gde"), QString());
    QTemporaryDir dir;
    const QString file = dir.filePath("photo.png");
    testutil::writeFile(file, Png(30, 20));
    ASSERT_TRUE(ImageForm);
    // Drives the import window: picks the file, types a name with spaces around it and confirms.
    WhenShown([&](QWidget* w) {
        ASSERT_EQ(w, ImageForm.data());
        ImageForm->BrowseFile(file);
        ImageForm->ImageName->setText("  Photo ");
        ImageForm->OkBtn->click();
    });
    f.ImportImageBtnClick();
    TBLOB* b = f.Document()->GetBLOB(u"Photo");
    ASSERT_TRUE(b);
    // The stored name is "Photo", so the surrounding spaces were trimmed.
    EXPECT_EQ(b->Name, "Photo");
    EXPECT_EQ(b->Data, Png(30, 20));
    // A successful import counts as a change of the document: the save button appears and is
    // enabled.
    EXPECT_TRUE(f.SaveBtn->isVisibleTo(&f));
    EXPECT_TRUE(f.SaveBtn->isEnabled());
    EXPECT_TRUE(f.ViewBLOBsBtn->isEnabled());

    // Cancel adds nothing.
    WhenShown([&](QWidget*) { ImageForm->CancelBtn->click(); });
    f.ImportImageBtnClick();
    // Still one BLOB: the cancelled import added nothing.
    EXPECT_EQ(f.Document()->BLOBs().size(), 1);
}

TEST_F(PictureCommands, BLOBWindowRenamesReplacesAndDeletes)
{
    TestForm& f = StartWithPictures();
    TDocument* doc = f.Document();
    TBLOBsForm* blobs = BLOBsForm();
    ASSERT_TRUE(blobs);
    QTemporaryDir dir;
    const QString replacement = dir.filePath("new.png");
    testutil::writeFile(replacement, Png(5, 5));
    // This hook stands in for the interactive edit; returning an accepted edit with a file and a
    // name means replace the picture and rename it. It is expected to be called only for PIC.
    blobs->EditImage = [&](TBLOB* b) {
        EXPECT_EQ(b->Name, "PIC");
        return TBLOBsForm::TImageEdit{true, replacement, "Photo"};
    };
    QString question;
    WhenShown([&](QWidget*) {
        EXPECT_EQ(blobs->windowTitle(), "Imported BLOBs");
        // Rows are listed in the order LOGO, PIC, each with the size of its data.
        EXPECT_EQ(RowTexts(), (QStringList{BLOBRow("LOGO", Png(20, 10).size()), BLOBRow("PIC", Png(2048, 2).size())}));
        blobs->ListBox->setCurrentRow(1);
        MaybeGrab(blobs, "blobsform.png");
        // The double click edits the current row, here PIC, and the row updates at once to the new
        // name and size.
        blobs->ListBoxDblClick();
        EXPECT_EQ(RowTexts()[1], BLOBRow("Photo", Png(5, 5).size()));
        blobs->ListBox->setCurrentRow(0);
        // The handler goes in before the Delete key, since the key brings up the question.
        Answer(&question, true);
        QTest::keyClick(blobs->ListBox, Qt::Key_Delete);
        EXPECT_EQ(RowTexts().size(), 1);
        // After row 0 is deleted the remaining row becomes row 0 and stays current.
        EXPECT_EQ(blobs->ListBox->currentRow(), 0);
        // Nothing has changed in the document yet.
        EXPECT_TRUE(doc->GetBLOB(u"LOGO"));
        // OK applies the pending deletion, rename and replacement to the document.
        blobs->OkBtn->click();
    });
    f.ViewBLOBsBtnClick();
    // Every referencing node is named once (A holds two references) and the names are joined with
    // "and"; the wording is plural for more than one node.
    EXPECT_EQ(question, "BLOB \"LOGO\" is referenced in nodes \"A\" and \"B\".\r\n\r\n"
                        "Deleting this BLOB will remove these references.\r\n\r\nOK?");
    EXPECT_FALSE(doc->GetBLOB(u"LOGO"));
    // Deleting the BLOB also removed every line in A and B that referred to it, whatever its case
    // or quoting.
    EXPECT_FALSE(doc->GetNode(u"A")->Text.join('\n').contains("LOGO", Qt::CaseInsensitive));
    EXPECT_FALSE(doc->GetNode(u"B")->Text.join('\n').contains("LOGO", Qt::CaseInsensitive));
    // The rename rewrote C's reference to the new name in the quoted form.
    EXPECT_EQ(doc->GetNode(u"C")->Text.last(), "@IMAGE \"DATA:Photo\"");
    // The lowercase lookup finds "Photo", so BLOB lookup ignores case.
    ASSERT_TRUE(doc->GetBLOB(u"photo"));
    EXPECT_EQ(doc->GetBLOB(u"photo")->Data, Png(5, 5));
    // Once applied, the replacement sits in Data and NewData is left empty.
    EXPECT_TRUE(doc->GetBLOB(u"photo")->NewData.isEmpty());
    EXPECT_TRUE(f.SaveBtn->isEnabled());
}

TEST_F(PictureCommands, F2EditsTheRowWithTheFocus)
{
    TestForm& f = StartWithPictures();
    TBLOBsForm* blobs = BLOBsForm();
    QStringList edited;
    blobs->EditImage = [&](TBLOB* b) {
        edited << b->Name;
        return TBLOBsForm::TImageEdit{};
    };
    WhenShown([&](QWidget*) {
        // The focus on a row that the keys have not selected yet.
        blobs->ListBox->clearSelection();
        // NoUpdate moves the current row without selecting it, so F2 has to act on the focused
        // row, not on a selection.
        blobs->ListBox->setCurrentRow(1, QItemSelectionModel::NoUpdate);
        // Ctrl+F2 must not start an edit; only plain F2 does, which is why the hook sees PIC
        // exactly once.
        QTest::keyClick(blobs->ListBox, Qt::Key_F2, Qt::ControlModifier);
        QTest::keyClick(blobs->ListBox, Qt::Key_F2);
        blobs->CancelBtn->click();
    });
    f.ViewBLOBsBtnClick();
    EXPECT_EQ(edited, QStringList{"PIC"});
}

TEST_F(PictureCommands, CancelOrNoChangeKeepsEverything)
{
    TestForm& f = StartWithPictures();
    TDocument* doc = f.Document();
    TBLOBsForm* blobs = BLOBsForm();
    QString question;
    WhenShown([&](QWidget*) {
        blobs->ListBox->setCurrentRow(0);
        Answer(&question, true);
        // Deleting by the method rather than the key leads to the same question and the same row
        // removal.
        blobs->DeleteBLOB();
        EXPECT_EQ(RowTexts().size(), 1);
        // Cancel throws away the row deleted above.
        blobs->CancelBtn->click();
    });
    f.ViewBLOBsBtnClick();
    EXPECT_TRUE(doc->GetBLOB(u"LOGO"));
    EXPECT_EQ(doc->GetNode(u"A")->Text.filter("logo", Qt::CaseInsensitive).size(), 2);
    // The save button stays hidden because nothing reached the document.
    EXPECT_FALSE(f.SaveBtn->isVisibleTo(&f));

    // No to the question keeps the row; OK without a change applies nothing.
    WhenShown([&](QWidget*) {
        blobs->ListBox->setCurrentRow(1);
        // No keeps the row, so OK below finds nothing to apply.
        Answer(&question, false);
        blobs->DeleteBLOB();
        EXPECT_EQ(RowTexts().size(), 2);
        blobs->OkBtn->click();
    });
    f.ViewBLOBsBtnClick();
    // With a single referencing node the question uses the singular wording.
    EXPECT_EQ(question, "BLOB \"PIC\" is referenced in node \"C\".\r\n\r\n"
                        "Deleting this BLOB will remove the reference.\r\n\r\nOK?");
    EXPECT_FALSE(f.SaveBtn->isVisibleTo(&f));
    EXPECT_EQ(doc->BLOBs().size(), 2);
}

TEST_F(PictureCommands, RenamingOntoAnotherPictureIsRefused)
{
    TestForm& f = StartWithPictures();
    TDocument* doc = f.Document();
    TBLOBsForm* blobs = BLOBsForm();
    // The hook accepts with no file and the name "pic", which matches PIC when case is ignored.
    blobs->EditImage = [](TBLOB*) { return TBLOBsForm::TImageEdit{true, QString(), "pic"}; };
    QString message;
    WhenShown([&](QWidget*) {
        blobs->ListBox->setCurrentRow(0);
        // Registered inside the outer handler so that it catches the refusal shown during the
        // double click.
        WhenShown([&](QWidget* box) { message = qobject_cast<QMessageBox*>(box)->text(); });
        blobs->ListBoxDblClick();
        // The refused edit leaves the row as it was and does not mark the window as edited.
        EXPECT_EQ(RowTexts()[0], BLOBRow("LOGO", Png(20, 10).size()));
        EXPECT_FALSE(blobs->Edited);
        blobs->OkBtn->click();
    });
    f.ViewBLOBsBtnClick();
    // The message quotes the other BLOB's name in its stored case.
    EXPECT_EQ(message, "Another BLOB is already named \"PIC\"; choose a different name");
    EXPECT_EQ(doc->GetBLOB(u"LOGO")->Data, Png(20, 10));
    EXPECT_EQ(doc->GetBLOB(u"PIC")->Data, Png(2048, 2));

    // A new name alone (OK without a new picture) renames, in any letter case.
    blobs->EditImage = [](TBLOB*) { return TBLOBsForm::TImageEdit{true, QString(), "Logo"}; };
    WhenShown([&](QWidget*) {
        blobs->ListBox->setCurrentRow(0);
        blobs->ListBoxDblClick();
        blobs->OkBtn->click();
    });
    f.ViewBLOBsBtnClick();
    EXPECT_EQ(doc->GetBLOB(u"LOGO")->Name, "Logo");
    // Both references in A, which differed in case and quoting, now read the same quoted line.
    EXPECT_EQ(doc->GetNode(u"A")->Text.filter("logo", Qt::CaseInsensitive),
              (QStringList{"@IMAGE \"DATA:Logo\"", "@IMAGE \"DATA:Logo\""}));
    EXPECT_EQ(doc->GetNode(u"B")->Text.last(), "@IMAGE \"DATA:Logo\"");
}

TEST_F(PictureCommands, NodeEditorPicksAPictureThenWritesTheImageLine)
{
    TestForm& f = StartWithPictures();
    // The editor is a child of the form, which owns and deletes it.
    auto* editor = new TViewForm(&f);
    // The editor's mode hook is forced on, whatever the machine's setting that the first test
    // checks.
    editor->AdvancedMode = [] { return true; };
    f.WirePicturePicker();
    TDocument* doc = f.Document();
    // A third BLOB of zx::ScreenSize bytes, added after the fixture's two, so it is the third
    // thumbnail.
    QByteArray screen(zx::ScreenSize, 0x55);
    doc->AddBLOB(screen, "SCREEN");
    QString result;
    QString question;
    WhenShown([&](QWidget*) {
        editor->Memo->moveCursor(QTextCursor::End);
        // The picker: the screen (third thumbnail), converted on the way.
        WhenShown([&](QWidget* picker) {
            ASSERT_EQ(picker, ImgPickForm.data());
            EXPECT_EQ(ImgPickForm->Count(), 3);
            ImgPickForm->ThumbView->setCurrentRow(2);
            MaybeGrab(ImgPickForm, "imgpickform.png");
            // Answered before OK, since OK on this picture asks whether to convert it.
            Answer(&question, true);
            ImgPickForm->OkBtn->click();
        });
        QTest::keyClick(editor->Memo, Qt::Key_P, Qt::ControlModifier);
        // The converted picture is stored under a new name with a "_1" suffix, and the inserted
        // line refers to that name.
        EXPECT_TRUE(editor->Memo->toPlainText().contains("@IMAGE \"DATA:SCREEN_1\""));
        editor->OkBtn->click();
    });
    // Execute returns the node text the editor ends with.
    result = editor->Execute(doc->GetNode(u"C"), {});
    EXPECT_TRUE(result.contains("@IMAGE \"DATA:SCREEN_1\""));
    ASSERT_TRUE(doc->GetBLOB(u"SCREEN_1"));
    EXPECT_EQ(question, "The selected image is a ZX Spectrum Image...\r\nConvert to GIF/PNG?");
    // The new picture is a change of the document.
    EXPECT_TRUE(f.SaveBtn->isEnabled());
    EXPECT_TRUE(f.SaveBtn->isVisibleTo(&f));
}

} // namespace

namespace {

// From a PNG to a Next picture in the Guide: Import Image, ZX, the conversion window's OK, the import's OK.
TEST_F(PictureCommands, ImportThroughTheConversionWindowStoresTheNextForm)
{
    TestForm& f = Start();
    f.Load(Fixture("noindex.gde"), QString());
    QTemporaryDir dir;
    const QString file = dir.filePath("sky.png");
    // A gradient picture, so the conversion has varied colours to work on.
    QImage sky(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            sky.setPixel(x, y, qRgb(x * 4, y * 5, 200));
    sky.save(file);
    // Without a convert call the ZX path cannot run, so the test stops here.
    ASSERT_TRUE(TImageForm::HasConvertCall());
    bool converted = false;
    WhenShown([&](QWidget*) {
        ImageForm->BrowseFile(file);
        ImageForm->ZXBtn->setEnabled(true); // whether ImageMagick's program is installed does not matter here
        WhenShown([&](QWidget* w) {
            auto* make = qobject_cast<TMakeSpectrumForm*>(w);
            ASSERT_TRUE(make);
            // Waits up to 20 seconds for the conversion to produce a result and finish before
            // confirming.
            QTRY_VERIFY_WITH_TIMEOUT(make->Result().has_value() && !make->Busy(), 20000);
            make->OkBtn()->click();
            converted = true;
        });
        ImageForm->ZXBtnClick();
        // After conversion the import window points at the converted .NXI file instead of the PNG.
        EXPECT_TRUE(ImageForm->FileName().endsWith(".NXI"));
        ImageForm->OkBtn->click();
    });
    f.ImportImageBtnClick();
    ASSERT_TRUE(converted);
    // The BLOB is named after the chosen file's base name, "sky".
    TBLOB* b = f.Document()->GetBLOB(u"sky");
    ASSERT_TRUE(b);
    // The stored size is compared with a fixed total, not with the size of the PNG.
    EXPECT_EQ(b->Data.size(), 512 + 81920);
}

} // namespace
