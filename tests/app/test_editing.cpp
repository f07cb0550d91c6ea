// The main window's editing commands: Edit Node, New Guide, Add Node, Edit Guide, saving and the question
// before unsaved changes are dropped.
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <deque>
#include <unistd.h>

#include "core/docedit.h"
#include "core/document.h"
#include "mainform_fixture.h"
#include "services/prompts.h"
#include "testutil.h"
#include "viewer/addform.h"
#include "viewer/docform.h"
#include "viewer/viewform.h"

using namespace apptest;

namespace {

// Two CRLF nodes: Contents reaches Intro both by @NEXT and by a LINK code, which is why renaming
// Intro asks to update 2 links. Tests compare file bytes with this text to show a file was left
// untouched.
const QByteArray kGuide = "@TITLE Small\r\n@INDEX Contents\r\n"
                          "@NODE Contents\r\n@NEXT Intro\r\nStart at @{\"the intro\" LINK Intro}.\r\n"
                          "@NODE Intro\r\n@TOC Contents\r\n@PREV Contents\r\nHello.\r\n";

// Runs Action on the modal window of type T once it is open, then closes it with Cancel if it is still open.
template <typename T> void OnModal(std::function<void(T*)> Action, int Tries = 300)
{
    // The first try runs at once and each retry after 10 ms, up to 300 retries. If no T ever
    // opens, the action is dropped without a failure. It must be scheduled before the call that
    // opens the modal, because the timer fires inside the modal's event loop.
    QTimer::singleShot(Tries == 300 ? 0 : 10, [Action, Tries] {
        T* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!modal) {
            if (Tries > 0)
                OnModal<T>(Action, Tries - 1);
            return;
        }
        Action(modal);
        // Rejecting a modal the action left open lets exec() return, so a test never blocks.
        if (modal->isVisible())
            modal->reject();
    });
}

// The main window with the save dialog, the unsaved-changes question and the node editor answered by the test.
class EditForm : public TestForm {
public:
    using TMainForm::GuideForm;
    std::deque<QString> SaveNames; // answers of the save dialog ("" cancels)
    QString SaveDir, SaveStart;    // where the last save dialog opened and with which name
    // Each question takes the next answer in order. With none left, the answer is Cancel.
    std::deque<TUnsavedAnswer> Answers;
    // Every question asked, in order, so tests can count them.
    QStringList Questions;
    // Each editor run takes the next answer: the node or text it was given -> the returned text.
    std::deque<std::function<QString(const QString& given)>> Edits;
    QStringList Given;

    // Records where the dialog would open, then returns the next queued name. An empty queue
    // returns an empty name, which the form treats as a cancelled dialog.
    QString ExecSaveDialog(const QString& Dir, const QString& Name) override
    {
        SaveDir = Dir;
        SaveStart = Name;
        if (SaveNames.empty())
            return QString();
        QString n = SaveNames.front();
        SaveNames.pop_front();
        return n;
    }
    // Reaches the real question window past the override, for the test of its buttons.
    TUnsavedAnswer RealQuestion(const QString& Q) { return TestForm::AskSaveChanges(Q); }
    // Reaches the real save dialog past the override.
    QString RealSaveDialog(const QString& Dir, const QString& Name) { return TestForm::ExecSaveDialog(Dir, Name); }
    TUnsavedAnswer AskSaveChanges(const QString& Question) override
    {
        Questions << Question;
        if (Answers.empty())
            return TUnsavedAnswer::Cancel;
        TUnsavedAnswer a = Answers.front();
        Answers.pop_front();
        return a;
    }
    QString ExecNodeEditor(TNode* N) override
    {
        if (Real)
            return TestForm::ExecNodeEditor(N);
        // The editor is given the node's command lines then its text, joined by CRLF with a
        // trailing CRLF. Contents gives the string checked in
        // EditNodeAppliesTheTextAndMarksTheGuideChanged.
        return Edit((N->CMDs + N->Text).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
    QString ExecTextEditor(const QString& S, bool IsHTML, TDocument* Doc) override
    {
        // The HTML source view always uses the real editor, so it can be tested with OnModal.
        if (IsHTML || Real)
            return TestForm::ExecTextEditor(S, IsHTML, Doc);
        return Edit(S);
    }
    bool Real = false; // use the real node editor window

private:
    // With no queued edit, the result is an empty string, which the callers take as Cancel.
    QString Edit(const QString& given)
    {
        Given << given;
        if (Edits.empty())
            return QString();
        auto e = Edits.front();
        Edits.pop_front();
        QString out = e(given);
        // What the window would have shown while the user typed.
        if (!out.isEmpty())
            GuideChanged(out.split(QStringLiteral("\r\n")));
        return out;
    }
};

// Makes an editor answer that ignores what it was given.
auto Returns(const QString& text)
{
    return [text](const QString&) { return text; };
}

class Editing : public MainFormTest {
protected:
    void TearDown() override
    {
        // The window is destroyed before the base fixture tears down.
        edit.reset();
        MainFormTest::TearDown();
    }
    EditForm& StartEdit()
    {
        // Replaces any earlier window, so a loop can start afresh each round.
        edit = std::make_unique<EditForm>();
        edit->show();
        edit->FormActivate();
        return *edit;
    }
    // Starts with kGuide loaded through the Load button.
    EditForm& StartLoaded()
    {
        EditForm& f = StartEdit();
        const QString file = Dir.filePath(QStringLiteral("small.gde"));
        EXPECT_TRUE(testutil::writeFile(file, kGuide));
        // NextFile is what the Load button opens here, and it goes through the same path as a
        // user's load.
        f.NextFile = file;
        f.LoadBtn->click();
        EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join(u'\n').toStdString();
        return f;
    }
    QByteArray FileBytes(const char* name) { return testutil::readFile(Dir.filePath(QLatin1String(name))); }

    std::unique_ptr<EditForm> edit;
    QTemporaryDir Dir;
};

TEST_F(Editing, EditNodeAppliesTheTextAndMarksTheGuideChanged)
{
    EditForm& f = StartLoaded();
    EXPECT_TRUE(f.NodeEditBtn->isVisible());
    EXPECT_TRUE(f.AddBtn->isVisible());
    EXPECT_TRUE(f.GuideEditBtn->isVisible());
    EXPECT_TRUE(f.LinkBtn->isVisible());
    EXPECT_TRUE(f.OrderBtn->isVisible());
    EXPECT_FALSE(f.SaveBtn->isVisible());
    const QString title = f.windowTitle();

    // Cancelled: nothing changes, the node is shown again.
    f.Edits.push_back(Returns(QString()));
    f.NodeEditBtn->click();
    EXPECT_EQ(f.Given.value(0), "@NODE Contents\r\n@NEXT Intro\r\nStart at @{\"the intro\" LINK Intro}.\r\n");
    EXPECT_FALSE(f.Modified());

    f.Edits.push_back(Returns("@NODE Contents\r\n@NEXT Intro\r\nNow @{b}bold@{ub}.\r\n"));
    f.NodeEditBtn->click();
    EXPECT_EQ(f.Node()->Text, QStringList{"Now @{b}bold@{ub}."});
    EXPECT_TRUE(f.SaveBtn->isVisible());
    EXPECT_TRUE(f.SaveBtn->isEnabled());
    EXPECT_EQ(f.windowTitle(), "*" + title);
    EXPECT_TRUE(f.Page()->HTML().contains("bold"));
    EXPECT_FALSE(f.Editing());
}

// The editing windows are made when first opened; the page shows the editor's font from the start all the same.
TEST_F(Editing, ThePageHasTheEditorsFontBeforeTheEditorIsMade)
{
    EditForm& f = StartLoaded();
    // No node editor window exists yet, and the page still uses the editor font.
    EXPECT_EQ(f.findChild<TViewForm*>(), nullptr);
    const QFont font = StoredEditorFont();
    EXPECT_EQ(f.Page()->font().family(), font.family());
    EXPECT_EQ(f.Page()->document()->defaultFont().family(), font.family());
    // Asking for the Guide form creates it on first use.
    f.GuideForm();
    EXPECT_NE(f.findChild<TDocForm*>(), nullptr);
}

TEST_F(Editing, RenameToATakenNameKeepsTheEditorOpenWithTheText)
{
    EditForm& f = StartLoaded();
    // INTRO differs from Intro only in case, so the rename is refused.
    const QString refused = "@NODE INTRO\r\nmy new words\r\n";
    f.Edits.push_back(Returns(refused));
    // The second run is given the refused text again and confirms it unchanged, so a second error
    // is raised.
    f.Edits.push_back([](const QString& given) { return given; }); // the user gives up... by confirming again
    f.Edits.push_back(Returns(QString()));                         // ...and then cancels
    f.NodeEditBtn->click();
    ASSERT_EQ(f.Given.size(), 3);
    EXPECT_EQ(f.Given[1], refused);
    EXPECT_EQ(f.Errors.size(), 2);
    EXPECT_TRUE(f.Errors.value(0).contains("already a node called \"Intro\"")) << f.Errors.value(0).toStdString();
    EXPECT_EQ(f.Node()->NodeName, "Contents");
    EXPECT_EQ(f.Document()->GetNode(u"Intro")->Text, QStringList{"Hello."});
    EXPECT_FALSE(f.Modified());
}

TEST_F(Editing, RenameAsksToUpdateTheLinksAndTheHistoryFollows)
{
    EditForm& f = StartLoaded();
    f.Show(QStringLiteral("Intro"), true);
    TNode* intro = f.Node();
    f.Edits.push_back(Returns("@NODE Welcome\r\n@TOC Contents\r\nHello.\r\n"));
    // Answers Yes and records the question's text.
    ModalAnswerer yes; // the question's first button is Yes
    f.NodeEditBtn->click();
    ASSERT_EQ(yes.Texts.size(), 1);
    // Contents: @NEXT and one link code.
    EXPECT_EQ(yes.Texts[0], "Update 2 links to Intro?");
    // The lookup is case-insensitive and finds the same node object under its new name.
    EXPECT_EQ(f.Document()->GetNode(u"welcome"), intro);
    EXPECT_EQ(f.Document()->GetNode(u"Contents")->NextNode, "Welcome");
    // Back then Next returns to the renamed node, so the history holds the node and not its old
    // name.
    f.BackBtn->click();
    f.NextBtn->click();
    EXPECT_EQ(f.Node(), intro);
    // A link written with the new name resolves without an error.
    f.PageAnchorClick("#Welcome");
    EXPECT_TRUE(f.Errors.isEmpty());
}

TEST_F(Editing, SaveWritesTheFileRemembersTheFolderAndClearsTheMark)
{
    EditForm& f = StartLoaded();
    f.Edits.push_back(Returns("@NODE Contents\r\nChanged.\r\n"));
    f.NodeEditBtn->click();
    ASSERT_TRUE(f.Modified());

    // Cancelled dialog: nothing.
    f.SaveBtn->click();
    EXPECT_EQ(f.SaveStart, "small") << "the dialog starts in the Guide's folder without .gde";
    EXPECT_TRUE(f.Modified());

    // The name has no extension, and the file is written as copy.gde.
    f.SaveNames.push_back(Dir.filePath("copy"));
    f.SaveBtn->click();
    EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(FileBytes("copy.gde").contains("Changed."));
    EXPECT_FALSE(f.Modified());
    EXPECT_TRUE(f.SaveBtn->isVisible());
    EXPECT_FALSE(f.windowTitle().startsWith("*"));
    EXPECT_EQ(f.Document()->FileName, Dir.filePath("copy.gde"));
    EXPECT_EQ(f.LastFile(), Dir.filePath("copy.gde"));
    // The folder of the last save is stored in the INI file.
    EXPECT_EQ(QDir(INI().ReadDirectory("CONFIG", "SaveDir", "")), QDir(Dir.path()));

    // Ctrl+S saves to the same file without asking; with nothing to save it only beeps.
    f.Edits.push_back(Returns("@NODE Contents\r\nAgain.\r\n"));
    f.NodeEditBtn->click();
    QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(FileBytes("copy.gde").contains("Again."));
    EXPECT_FALSE(f.Modified());
    // Ctrl+S wrote to the current file without opening the dialog.
    EXPECT_TRUE(f.SaveNames.empty());
}

TEST_F(Editing, SavingKeepsTheAuthorsLayoutUnlessTheOptionIsOff)
{
    EditForm& f = StartEdit();
    // The layout has LF line ends, lower-case commands, a @REM line, @-- separators and extra
    // spaces, and all of them must survive a save.
    const QByteArray authored = "@REM mine\n@title Small\n\n@-- contents\n@node Contents\nStart.\n\n"
                                "@-- intro\n@node Intro\n@prev  Contents \nHello.\n";
    const QString file = Dir.filePath(QStringLiteral("authored.gde"));
    ASSERT_TRUE(testutil::writeFile(file, authored));
    f.NextFile = file;
    f.LoadBtn->click();
    ASSERT_TRUE(f.Errors.isEmpty()) << f.Errors.join(u'\n').toStdString();
    ASSERT_TRUE(f.KeepLayoutItem->isCheckable());
    EXPECT_TRUE(f.KeepLayoutItem->isChecked()); // on by default

    f.Edits.push_back(Returns("@NODE Contents\r\nStarted.\r\n"));
    f.NodeEditBtn->click();
    QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
    // With the option on, only the edited text differs, byte for byte.
    EXPECT_EQ(FileBytes("authored.gde"), QByteArray(authored).replace("Start.", "Started."));

    // Turning the option off is stored as "0".
    f.KeepLayoutItem->trigger();
    EXPECT_EQ(INI().ReadString("CONFIG", "KeepLayout", "?"), "0");
    f.Edits.push_back(Returns("@NODE Contents\r\nStarted again.\r\n"));
    f.NodeEditBtn->click();
    QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
    const QByteArray normalised = FileBytes("authored.gde");
    // With the option off, the file is rewritten with upper-case commands and CRLF, and the @REM
    // line is dropped.
    EXPECT_TRUE(normalised.startsWith("@TITLE Small\r\n")) << normalised.toStdString();
    EXPECT_FALSE(normalised.contains("@REM"));
    f.KeepLayoutItem->trigger(); // the next test starts with the default
}

TEST_F(Editing, BinaryTargetsNeedAdvancedModeAndBLOBsNeedABinaryTarget)
{
    EditForm& f = StartLoaded();
    f.Edits.push_back(Returns("@NODE Contents\r\nChanged.\r\n"));
    f.NodeEditBtn->click();
    ModalAnswerer answerer;
    // A binary name without advanced mode is refused with the first message.
    f.SaveNames.push_back(Dir.filePath("copy.gdz"));
    f.SaveBtn->click();
    // A BLOB makes a text target refused with the second message.
    f.Document()->AddBLOB(QByteArray("x"), "pic");
    f.SaveNames.push_back(Dir.filePath("other.gde"));
    f.SaveBtn->click();
    EXPECT_EQ(answerer.Texts, (QStringList{"This version does not support saving binary Guide Files",
                                           "Guide Files with BLOBs can only be saved as binary files"}));
    EXPECT_FALSE(QFile::exists(Dir.filePath("copy.gdz")));
    EXPECT_FALSE(QFile::exists(Dir.filePath("other.gde")));
    EXPECT_TRUE(f.Modified());
}

// Answers each message box with the button Button (the first when it has none), keeping the boxes' texts.
class BoxAnswerer : public QObject {
public:
    QStringList Texts;
    explicit BoxAnswerer(QMessageBox::StandardButton Button)
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this, Button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            Texts << box->text();
            QAbstractButton* b = box->button(Button);
            (b ? b : box->buttons().first())->click();
        });
        FTimer.start();
    }

private:
    QTimer FTimer;
};

// Text the Spectrum has codes for is saved as its bytes without a question; a character it has none for asks, and
// No says that nothing was saved and why.
TEST_F(Editing, SpectrumCharactersSaveAsSpectrumBytesAndNoSaysWhyNothingWasSaved)
{
    EditForm& f = StartLoaded();
    f.Edits.push_back(Returns(QString("@NODE Contents\r\nBlocks \u2588\u259d and \u24b6.\r\n")));
    f.NodeEditBtn->click();
    {
        BoxAnswerer no(QMessageBox::No);
        f.SaveNames.push_back(Dir.filePath("zx.gde"));
        QTest::mouseClick(f.SaveBtn, Qt::LeftButton);
        // Text with Spectrum codes asks nothing.
        EXPECT_TRUE(no.Texts.isEmpty()) << no.Texts.join(u'\n').toStdString();
    }
    EXPECT_FALSE(f.Modified());
    const QByteArray zx = FileBytes("zx.gde");
    EXPECT_FALSE(zx.startsWith("\xef\xbb\xbf"));
    // The expected bytes are what the Spectrum character set gives for the three symbols.
    EXPECT_TRUE(zx.contains("Blocks \x8f\x81 and \x90.\r\n")) << zx.toHex().constData();

    // é has no Spectrum code, so saving asks whether to use UTF-8.
    f.Edits.push_back(Returns(QString("@NODE Contents\r\nCaf\u00e9 \u2588.\r\n")));
    f.NodeEditBtn->click();
    {
        BoxAnswerer no(QMessageBox::No);
        f.SaveNames.push_back(Dir.filePath("pc.gde"));
        QTest::mouseClick(f.SaveBtn, Qt::LeftButton);
        // There are two boxes: the UTF-8 question, then, after No, the reason nothing was saved.
        ASSERT_EQ(no.Texts.size(), 2);
        EXPECT_TRUE(no.Texts[0].startsWith("Text contains at least one PC character (\u00e9). Save as UTF-8?"));
        EXPECT_EQ(no.Texts[1], QString("The Guide was not saved: \"\u00e9\" has no code in the ZX Spectrum Next's "
                                       "character set, so only a UTF-8 file can keep it."));
    }
    EXPECT_FALSE(QFile::exists(Dir.filePath("pc.gde")));
    EXPECT_TRUE(f.Modified());
}

// Ctrl+S on a text Guide that now holds pictures explains once that they need a binary Guide and offers Save As
// with the binary type; No leaves everything as it was.
TEST_F(Editing, CtrlSOnATextGuideWithPicturesOffersABinaryGuide)
{
    // Advanced mode allows binary saving. It is reset at the end so later tests get the default.
    TMainForm::OverrideAdvancedMode(true);
    EditForm& f = StartLoaded();
    f.Document()->AddBLOB(QByteArray("pic"), "pic");
    // Marking the Guide modified gives Ctrl+S something to save.
    f.SetModified();
    {
        BoxAnswerer no(QMessageBox::No);
        // The shortcut is sent to the page widget and still reaches the form.
        QTest::keyClick(f.Page(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(no.Texts, QStringList{"This Guide holds pictures, and only a binary Guide (.gdz) can keep them."
                                        "\r\n\r\nSave it as a binary Guide?"});
    }
    EXPECT_TRUE(f.SaveStart.isEmpty()) << "No: no save dialog";
    EXPECT_TRUE(f.Modified());
    {
        BoxAnswerer yes(QMessageBox::Yes);
        f.SaveNames.push_back(Dir.filePath("small.gdz"));
        QTest::keyClick(f.Page(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(yes.Texts.size(), 1);
    }
    // Yes opens the save dialog already on the .gdz name.
    EXPECT_EQ(f.SaveStart, "small.gdz") << "the dialog starts on the binary type";
    EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join(u'\n').toStdString();
    EXPECT_FALSE(f.Modified());
    EXPECT_EQ(f.Document()->FileName, Dir.filePath("small.gdz"));
    EXPECT_TRUE(QFile::exists(Dir.filePath("small.gdz")));
    // The text Guide stays as loaded, and only the binary copy is written.
    EXPECT_EQ(FileBytes("small.gde"), kGuide);
    TMainForm::OverrideAdvancedMode(std::nullopt);
}

TEST_F(Editing, FailedSaveKeepsTheOldFileAndTheChanges)
{
    EditForm& f = StartLoaded();
    const QString file = Dir.filePath("small.gde");
    f.Edits.push_back(Returns("@NODE Contents\r\nChanged.\r\n"));
    f.NodeEditBtn->click();

    // A folder that refuses writing (not testable as root, who may write anywhere).
    QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool refuses = !QFile(Dir.filePath("probe")).open(QIODevice::WriteOnly);
    if (refuses) {
        QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(f.Errors.size(), 1);
        EXPECT_EQ(FileBytes("small.gde"), kGuide);
        EXPECT_TRUE(f.Modified());
    }
    // Write permission is restored so the probe and the folder can be removed.
    QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::remove(Dir.filePath("probe"));

    // A folder that went away.
    const QString gone = Dir.filePath("gone/small.gde");
    // Points the Guide at a folder that does not exist, so Ctrl+S must fail and name that path.
    f.Document()->FileName = gone;
    f.Errors.clear();
    QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(f.Errors.size(), 1);
    EXPECT_TRUE(f.Errors[0].contains(gone));
    EXPECT_TRUE(f.Modified());

    // Closing asks; a save that fails keeps the window open.
    f.Answers.push_back(TUnsavedAnswer::Save);
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(FileBytes("small.gde"), kGuide);
}

TEST_F(Editing, UnsavedChangesAreNotDroppedWithoutAsking)
{
    EditForm& f = StartLoaded();
    f.Edits.push_back(Returns("@NODE Contents\r\nChanged.\r\n"));
    f.NodeEditBtn->click();
    TDocument* doc = f.Document();
    const QString other = Dir.filePath("other.gde");
    ASSERT_TRUE(testutil::writeFile(other, "@NODE Other\r\nx\r\n"));

    // Cancel keeps everything: close, load, Ctrl+R, New Guide.
    EXPECT_FALSE(f.close());
    f.NextFile = other;
    f.LoadBtn->click();
    QTest::keyClick(&f, Qt::Key_R, Qt::ControlModifier);
    f.NewBtn->click();
    EXPECT_EQ(f.Questions, QStringList(4, "Save changes to small.gde?"));
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.Document(), doc);
    EXPECT_TRUE(f.Modified());

    // Save goes on after saving; Discard goes on at once.
    f.Answers = {TUnsavedAnswer::Save};
    // Save writes small.gde before the other Guide is loaded.
    f.Load(other, QString());
    EXPECT_TRUE(FileBytes("small.gde").contains("Changed."));
    EXPECT_EQ(f.Document()->FirstNode->NodeName, "Other");
    f.Edits.push_back(Returns("@NODE Other\r\ny\r\n"));
    f.NodeEditBtn->click();
    // Discard closes at once and leaves other.gde as written.
    f.Answers = {TUnsavedAnswer::Discard};
    EXPECT_TRUE(f.close());
    EXPECT_EQ(FileBytes("other.gde"), "@NODE Other\r\nx\r\n");
}

TEST_F(Editing, TheQuestionOffersSaveDiscardAndCancel)
{
    EditForm& f = StartEdit();
    const struct {
        const char* button;
        TUnsavedAnswer answer;
    } cases[] = {{"&Save", TUnsavedAnswer::Save},
                 {"&Discard", TUnsavedAnswer::Discard},
                 {"&Cancel", TUnsavedAnswer::Cancel},
                 {nullptr, TUnsavedAnswer::Cancel}};
    for (const auto& c : cases) {
        QStringList buttons;
        OnModal<TMessageForm>([&](TMessageForm* m) {
            for (QPushButton* b : m->findChildren<QPushButton*>()) {
                buttons << b->text();
                if (c.button && b->text() == c.button)
                    b->click();
            }
        });
        EXPECT_EQ(f.RealQuestion("Save changes to x.gde?"), c.answer) << (c.button ? c.button : "Esc");
        EXPECT_EQ(buttons, (QStringList{"&Save", "&Discard", "&Cancel"}));
    }
}

TEST_F(Editing, NewGuideCancelledAtAnyStepLeavesTheOldDocument)
{
    // Step 0 cancels the Guide form, step 1 the node name form, and step 2 the node editor. Every
    // step must leave the loaded Guide as it was.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        EditForm& f = StartLoaded();
        TDocument* doc = f.Document();
        TNode* node = f.Node();
        const QString html = f.Page()->HTML();
        OnModal<TDocForm>([step](TDocForm* d) {
            if (step == 0)
                return;
            // A new Guide starts with no nodes, so the index choices are off, and OK waits for a
            // title.
            EXPECT_TRUE(d->DocIndex->count() == 0 && !d->DocIndex->isEnabled() && !d->MainLbl->isEnabled());
            EXPECT_FALSE(d->OkBtn->isEnabled());
            d->DocTitle->setText("New");
            EXPECT_TRUE(d->OkBtn->isEnabled());
            d->OkBtn->click();
            // Registered inside the first action because the node name form opens only after the
            // Guide form's OK.
            OnModal<TAddForm>([step](TAddForm* a) {
                if (step == 1)
                    return;
                a->NodeName->setText("First");
                a->OkBtn->click();
            });
        });
        // Only step 2 reaches the editor, which is given just the new node's header.
        f.Edits.push_back([](const QString& given) {
            EXPECT_EQ(given, "@NODE First\r\n");
            return QString();
        });
        f.NewBtn->click();
        EXPECT_EQ(f.Given.size(), step == 2 ? 1 : 0);
        EXPECT_EQ(f.Document(), doc);
        EXPECT_EQ(f.Node(), node);
        // The page must go back to the old HTML, not keep the new Guide's preview.
        EXPECT_EQ(f.Page()->HTML(), html) << "the preview is gone";
        EXPECT_FALSE(f.Modified());
        // The window is destroyed so the next step's StartLoaded makes and loads a fresh one.
        edit.reset();
    }
}

TEST_F(Editing, AddNodeRefusesTakenNamesInAnyCase)
{
    EditForm& f = StartLoaded();
    bool checked = false;
    OnModal<TAddForm>([&checked](TAddForm* a) {
        EXPECT_EQ(a->NextNode->itemText(0), "<None>");
        // The list holds <None> plus the two nodes.
        EXPECT_EQ(a->NextNode->count(), 3);
        // Each of these names is refused, so OK stays disabled.
        for (const char* name : {"intro", "CONTENTS", "<none>", "  ", "intro_"}) {
            a->NodeName->setText(name);
            EXPECT_FALSE(a->OkBtn->isEnabled()) << name;
        }
        a->NodeName->setText("Third");
        EXPECT_TRUE(a->OkBtn->isEnabled());
        a->NextNode->setCurrentText("Intro");
        checked = true;
        a->OkBtn->click();
    });
    f.Edits.push_back(Returns("@NODE Third\r\n@NEXT Intro\r\nNew.\r\n"));
    f.AddBtn->click();
    ASSERT_TRUE(checked);
    TNode* third = f.Document()->GetNode(u"Third");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->NextNode, "Intro");
    EXPECT_EQ(f.Node(), third);
    // The editor opens on the header lines made from the form, before any text is added.
    EXPECT_EQ(f.Given.value(0), "@NODE Third\r\n@NEXT Intro\r\n") << "the editor opens on the new node";
    EXPECT_TRUE(f.Modified());
    EXPECT_EQ(f.Path().size(), 1);
}

TEST_F(Editing, DocumentPropertiesEditInPlace)
{
    EditForm& f = StartLoaded();
    OnModal<TDocForm>([](TDocForm* d) {
        EXPECT_EQ(d->DocTitle->text(), "Small");
        // A Guide without @DATE shows today's date.
        EXPECT_EQ(d->DocDate->date(), QDate::currentDate()) << "no date: today";
        EXPECT_EQ(d->DocIndex->currentText(), "Contents");
        EXPECT_EQ(d->DocMain->currentText(), "Contents");
        // The surrounding spaces are trimmed when the author is stored, as checked at 875.
        d->DocAuthor->setText(" Me ");
        d->DocMain->setCurrentText("Intro");
        // Index 0 means no index, so Index becomes empty and the Index button turns off.
        d->DocIndex->setCurrentIndex(0);
        d->OkBtn->click();
    });
    f.GuideEditBtn->click();
    EXPECT_EQ(f.Document()->Author, "Me");
    EXPECT_EQ(f.Document()->FirstNode, f.Document()->GetNode(u"Intro"));
    EXPECT_EQ(f.Document()->Index, "");
    EXPECT_EQ(f.Document()->DateValue(), QDate::currentDate());
    EXPECT_FALSE(f.IndexBtn->isEnabled());
    EXPECT_TRUE(f.Modified());
}

TEST_F(Editing, DocumentPropertiesKeepAnUnreadableDateUnlessItIsChanged)
{
    // The date text is kept as written, but its date value stays 0.
    auto doc = TDocument::FromBytes("@TITLE T\r\n@DATE 10 Dec 2020\r\n@NODE N\r\nx\r\n", QString());
    ASSERT_EQ(doc->DateText, "10 Dec 2020");
    TDocForm form;
    OnModal<TDocForm>([](TDocForm* d) {
        d->DocAuthor->setText("Me");
        d->OkBtn->click();
    });
    // Execute returns the same document when OK is clicked.
    ASSERT_EQ(form.Execute(doc.get()), doc.get());
    EXPECT_EQ(doc->Author, "Me");
    EXPECT_EQ(doc->DateText, "10 Dec 2020");
    EXPECT_EQ(doc->Date, 0);

    OnModal<TDocForm>([](TDocForm* d) {
        // Changing the date replaces the unread text with a real date value.
        d->DocDate->setDate(QDate(2021, 3, 4));
        d->OkBtn->click();
    });
    ASSERT_EQ(form.Execute(doc.get()), doc.get());
    EXPECT_EQ(doc->DateText, "");
    EXPECT_EQ(doc->DateValue(), QDate(2021, 3, 4));
}

TEST_F(Editing, CopyrightButtonGoesThroughTheClipboardAndPutsItBack)
{
    EditForm& f = StartEdit();
    TDocForm* d = f.GuideForm();
    ASSERT_NE(d, nullptr);
    QApplication::clipboard()->setText("kept");
    d->DocCopyright->setText("abcdef");
    // This selects "bcd", which the button replaces with ©, leaving © selected.
    d->DocCopyright->setSelection(1, 3);
    d->CopyrightBtnClick();
    EXPECT_EQ(d->DocCopyright->text(), "a\u00a9ef");
    EXPECT_EQ(d->DocCopyright->selectedText(), "\u00a9");
    // With no selection, © is inserted at the cursor and the cursor moves past it.
    d->DocCopyright->setCursorPosition(0);
    d->CopyrightBtnClick();
    EXPECT_EQ(d->DocCopyright->text(), "\u00a9a\u00a9ef");
    EXPECT_EQ(d->DocCopyright->cursorPosition(), 1);
    EXPECT_FALSE(d->DocCopyright->hasSelectedText());
    // The button used the clipboard but put its earlier text back.
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

TEST_F(Editing, TheRealNodeEditorAndTheHTMLSource)
{
    EditForm& f = StartLoaded();
    // Uses the real node editor window instead of the queued edits.
    f.Real = true;
    OnModal<TViewForm>([](TViewForm* v) {
        auto* memo = v->findChild<QPlainTextEdit*>();
        ASSERT_NE(memo, nullptr);
        memo->appendPlainText("Typed line.");
        v->accept();
    });
    f.NodeEditBtn->click();
    EXPECT_EQ(f.Node()->Text.last(), "Typed line.");
    EXPECT_TRUE(f.Modified());
    EXPECT_TRUE(f.Page()->HTML().contains("Typed line."));

    // Renaming in the name box: the window writes underscores, the node gets its name with spaces.
    f.Show(QStringLiteral("Intro"), true);
    TNode* intro = f.Node();
    OnModal<TViewForm>([](TViewForm* v) {
        // A name with a space, typed into the name box.
        v->NodeName->setText("Hello World");
        v->accept();
    });
    {
        ModalAnswerer yes;
        f.NodeEditBtn->click();
        EXPECT_EQ(yes.Texts, QStringList{"Update 2 links to Intro?"});
    }
    EXPECT_EQ(f.Document()->GetNode(u"hello world"), intro);
    EXPECT_EQ(f.Document()->GetNode(u"Contents")->NextNode, "Hello World");
    // The rename leaves the node's other commands in place.
    EXPECT_EQ(intro->TOCNode, "Contents");

    // The HTML source: the edited HTML is shown, the document stays; Cancel puts the page back.
    const QString page = f.Page()->HTML();
    OnModal<TViewForm>([](TViewForm* v) {
        v->findChild<QPlainTextEdit*>()->setPlainText("<P>changed</P>");
        v->accept();
    });
    // Accepting the edited source changes only the page, not the node's text.
    f.ViewHTMLSourceItem->trigger();
    EXPECT_TRUE(f.Page()->HTML().contains("<P>changed</P>"));
    EXPECT_EQ(intro->Text, QStringList{"Hello."});
    // The action does not accept, so OnModal rejects the window and the page keeps the last
    // accepted HTML.
    OnModal<TViewForm>([](TViewForm* v) { v->findChild<QPlainTextEdit*>()->setPlainText("<P>gone</P>"); });
    f.ViewHTMLSourceItem->trigger();
    EXPECT_TRUE(f.Page()->HTML().contains("<P>changed</P>"));
}

TEST_F(Editing, SaveDialogOffersTheTypesAndFollowsTheTypeChange)
{
    TMainForm::OverrideAdvancedMode(true);
    EditForm& f = StartEdit();
    QStringList filters;
    QString typed, start;
    OnModal<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters();
        auto* box = d->findChild<QLineEdit*>("fileNameEdit");
        auto* types = d->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_TRUE(box && types);
        start = box->text();
        box->setText("manual.gde");
        // setCurrentIndex does not emit activated, which comes only from user input, so it is
        // emitted by hand to make the dialog follow.
        types->setCurrentIndex(1);
        emit types->activated(1);
        typed = box->text();
        types->setCurrentIndex(2);
        emit types->activated(2);
        EXPECT_EQ(box->text(), typed) << "All Files leaves the name";
        d->reject();
    });
    // A rejected dialog returns an empty name.
    EXPECT_EQ(f.RealSaveDialog(Dir.path(), "guide.gdz"), "");
    EXPECT_EQ(filters, (QStringList{"Guide File (*.gde *.guide)", "Binary Guide File (*.gdz)", "All Files (*)"}));
    EXPECT_EQ(start, "guide.gdz");
    // Choosing the binary type changed the typed name's extension from .gde to .gdz.
    EXPECT_EQ(typed, "manual.gdz");
    TMainForm::OverrideAdvancedMode(std::nullopt);
}

// A Guide written from nothing, saved as a binary Guide and read again, shows the same pages.
TEST_F(Editing, NewGuideToBinaryGuideAndBack)
{
    TMainForm::OverrideAdvancedMode(true);
    EditForm& f = StartEdit();
    OnModal<TDocForm>([](TDocForm* d) {
        d->DocTitle->setText("From Nothing");
        d->DocAuthor->setText("Tester");
        d->OkBtn->click();
        // The node name form opens after the Guide form's OK, so it is registered inside that
        // action.
        OnModal<TAddForm>([](TAddForm* a) {
            a->NodeName->setText("First");
            a->OkBtn->click();
        });
    });
    f.Edits.push_back(Returns("@NODE First\r\n@{h1}Start\r\nSome @{b}bold@{ub} text and a @{\"link\" LINK Second} "
                              "and \u2588\u259d.\r\n"));
    f.NewBtn->click();
    ASSERT_NE(f.Document(), nullptr);
    EXPECT_EQ(f.Document()->Title, "From Nothing");
    EXPECT_EQ(f.Node()->NodeName, "First");
    EXPECT_TRUE(f.Modified());
    EXPECT_TRUE(f.NodeEditBtn->isVisible());

    OnModal<TAddForm>([](TAddForm* a) {
        a->NodeName->setText("Second");
        a->PrevNode->setCurrentText("First");
        a->OkBtn->click();
    });
    // The second node's editor text is its header with one line of text added.
    f.Edits.push_back([](const QString& given) { return given + "The @{i}second@{ui} page.\r\n"; });
    f.AddBtn->click();
    ASSERT_EQ(f.Document()->NodeCount(), 2);

    QMap<QString, QString> pages;
    // Each page's HTML is kept by node name, to compare after reloading.
    for (TNode* n : f.Document()->Nodes)
        pages[n->NodeName] = f.ToHTML(n);
    EXPECT_TRUE(pages["First"].contains("HREF=\"#SECOND\"", Qt::CaseInsensitive))
        << pages["First"].toStdString() << f.Document()->FirstNode->Text.join("|").toStdString();

    ModalAnswerer yes; // the block graphics have Spectrum codes: no question
    f.SaveNames.push_back(Dir.filePath("nothing.gdz"));
    f.SaveBtn->click();
    ASSERT_TRUE(f.Errors.isEmpty()) << f.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(yes.Texts.isEmpty()) << yes.Texts.join(u'\n').toStdString();
    EXPECT_FALSE(f.Modified());
    // A Guide never saved gives the dialog no starting name.
    EXPECT_EQ(f.SaveStart, "") << "a new Guide has no name yet";

    f.Load(Dir.filePath("nothing.gdz"), QString());
    ASSERT_TRUE(f.Errors.isEmpty()) << f.Errors.join(u'\n').toStdString();
    EXPECT_EQ(f.Document()->Title, "From Nothing");
    EXPECT_EQ(f.Document()->FirstNode->NodeName, "First");
    ASSERT_EQ(f.Document()->NodeCount(), 2);
    // After the binary round trip, every node must render the same HTML as before saving.
    for (TNode* n : f.Document()->Nodes)
        EXPECT_EQ(f.ToHTML(n), pages.value(n->NodeName)) << n->NodeName.toStdString();
    TMainForm::OverrideAdvancedMode(std::nullopt);
}

// After New Guide the title names the new Guide, not the file open before it, also while Save was showing.
TEST_F(Editing, NewGuideTitleNamesTheNewGuide)
{
    EditForm& f = StartLoaded();
    const QString loaded = f.windowTitle();
    ASSERT_TRUE(loaded.endsWith(" - small.gde")) << loaded.toStdString();
    // Save is visible before New Guide, and it must not keep the old file's name in the title.
    f.SetModified(); // unsaved changes: Save shows before and after
    // Answers the unsaved-changes question that New Guide asks first.
    f.Answers.push_back(TUnsavedAnswer::Discard);
    OnModal<TDocForm>([](TDocForm* d) {
        d->DocTitle->setText("Fresh");
        d->OkBtn->click();
        OnModal<TAddForm>([](TAddForm* a) {
            a->NodeName->setText("First");
            a->OkBtn->click();
        });
    });
    f.Edits.push_back(Returns("@NODE First\r\nNew text.\r\n"));
    f.NewBtn->click();
    ASSERT_EQ(f.Node()->NodeName, "First");
    // The title without the old file name, so both checks can add their own suffix.
    const QString base = loaded.chopped(QStringLiteral(" - small.gde").size());
    EXPECT_EQ(f.windowTitle(), "*" + base + " - untitled");
    f.SaveNames.push_back(Dir.filePath("fresh.gde"));
    f.SaveBtn->click();
    EXPECT_EQ(f.windowTitle(), base + " - fresh.gde");
}

} // namespace
