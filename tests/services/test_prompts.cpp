/*
 * Drives the blocking prompts through WhenModal, which must be queued before each prompt call. It
 * polls for the active modal widget and acts on it once that widget is visible. The fixture
 * installs the Enter key filter before each test. Afterwards it resets SnapToDefaultButton and
 * checks that RemapEnterKey is back to 0, so every way a prompt ends must restore the counter. The
 * tests pin the answer given by Return, Escape, the close box and each button, and show that
 * keypad Enter counts only inside confirmations and input prompts. They also cover plain-text
 * display, pointer snapping, the Ctrl+C text, button layout, input validation with lists, and the
 * DefaultReply code for each button.
 */
#include "services/prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "testutil.h"

namespace {

// Runs Act on the next modal dialog as soon as it is up (the prompt itself blocks in its own event loop).
void WhenModal(std::function<void(QWidget*)> Act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, Act] {
        QWidget* w = QApplication::activeModalWidget();
        // A modal widget can exist before it is shown, and keys sent then would go to an invisible
        // window.
        if (!w || !w->isVisible())
            return;
        // Stopping before Act means a tick during Act's own event processing (processEvents,
        // qWaitFor) cannot run Act a second time.
        timer->stop();
        timer->deleteLater();
        Act(w);
    });
    timer->start();
}

QWidget* FocusOf(QWidget* w)
{
    // Keys go to the focused child, such as the default button or the edit box, and to the dialog
    // only when nothing has focus.
    return w->focusWidget() ? w->focusWidget() : w;
}

void Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(FocusOf(w), key, mods);
}

void PressKeypadEnter(QWidget* w)
{
    // Keypad Enter is Key_Enter with KeypadModifier, a different key from the main Return.
    Press(w, Qt::Key_Enter, Qt::KeypadModifier);
}

struct Prompts : ::testing::Test {
    void SetUp() override { InstallEnterKeyFilter(); }
    void TearDown() override
    {
        SnapToDefaultButton = false;
        EXPECT_EQ(RemapEnterKey, 0);
    }
};

} // namespace

TEST_F(Prompts, EnterTakesTheDefaultAnswer)
{
    WhenModal([](QWidget* w) { Press(w, Qt::Key_Return); });
    // Return takes the default: false for the DefNo form, true for the DefYes form.
    EXPECT_FALSE(ConfirmDefNo("Ignore this version?"));
    WhenModal([](QWidget* w) { Press(w, Qt::Key_Return); });
    EXPECT_TRUE(ConfirmDefYes("Create Shell Context Menu Extensions"));
}

TEST_F(Prompts, EscAndCloseBoxAnswerNoWithoutAborting)
{
    WhenModal([](QWidget* w) { Press(w, Qt::Key_Escape); });
    EXPECT_FALSE(ConfirmDefYes("Save as UTF-8?"));
    WhenModal([](QWidget* w) { w->close(); });
    // Even with an Abort button present, closing the box answers false rather than throwing.
    EXPECT_FALSE(ConfirmDefYes("Save as UTF-8?", true, mbAbort));
}

TEST_F(Prompts, AbortButtonEndsTheActionQuietly)
{
    WhenModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        box->button(QMessageBox::Abort)->click();
    });
    // Only the Abort button itself ends the call with EAbort.
    EXPECT_THROW(ConfirmDefNo("Go on?", true, mbAbort), EAbort);
}

TEST_F(Prompts, KeypadEnterWorksInsideAConfirmationOnly)
{
    int remapSeen = -1;
    WhenModal([&](QWidget* w) {
        // The counter reads 1 while a confirmation is open.
        remapSeen = RemapEnterKey;
        PressKeypadEnter(w);
    });
    EXPECT_TRUE(ConfirmDefYes("Delete?"));
    EXPECT_EQ(remapSeen, 1);

    // An error box ignores the keypad Enter; the main Enter closes it.
    bool stillOpen = false;
    WhenModal([&](QWidget* w) {
        PressKeypadEnter(w);
        // Processing events lets the keypad Enter take effect before the box is checked for still
        // being open.
        QCoreApplication::processEvents();
        stillOpen = QApplication::activeModalWidget() == w && w->isVisible();
        remapSeen = RemapEnterKey;
        Press(w, Qt::Key_Return);
    });
    ErrorMsg("Unable to update!");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(remapSeen, 0);

    // So does an ordinary window.
    QDialog window;
    auto* ok = new QPushButton("OK", &window);
    ok->setDefault(true);
    QSignalSpy clicked(ok, &QPushButton::clicked);
    window.show();
    // In an ordinary dialog, keypad Enter does not click the default button, while Return does.
    PressKeypadEnter(&window);
    EXPECT_EQ(clicked.count(), 0);
    Press(&window, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(Prompts, QuestionShowsAmpersandAsTyped)
{
    QString shown;
    WhenModal([&](QWidget* w) {
        if (auto* label = w->findChild<QLabel*>("qt_msgbox_label"))
            shown = label->text();
        // Plain-text format is what lets '<' and '&' appear exactly as passed.
        EXPECT_EQ(qobject_cast<QLabel*>(w->findChild<QLabel*>("qt_msgbox_label"))->textFormat(), Qt::PlainText);
        Press(w, Qt::Key_Escape);
    });
    ConfirmDefNo("Save <Guide> & quit?");
    EXPECT_EQ(shown, "Save <Guide> & quit?");
}

TEST_F(Prompts, PointerSnapsToTheDefaultButton)
{
    SnapToDefaultButton = true;
    // Starting the pointer far from the buttons makes the snap observable.
    QCursor::setPos(1, 1);
    QPoint expected, actual;
    WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        QAbstractButton* no = box->button(QMessageBox::No);
        expected = no->mapToGlobal(no->rect().center());
        (void)QTest::qWaitFor([&] { return QCursor::pos() == expected; }, testutil::PatientWaitMs);
        actual = QCursor::pos();
        Press(w, Qt::Key_Escape);
    });
    ConfirmDefNo("Ignore this version?");
    EXPECT_EQ(actual, expected);

    WhenModal([&](QWidget* w) {
        // Ask's last argument is 2, so Button_2 is the default and the pointer's target.
        auto* b = w->findChild<QPushButton*>("Button_2");
        ASSERT_TRUE(b);
        expected = b->mapToGlobal(b->rect().center());
        (void)QTest::qWaitFor([&] { return QCursor::pos() == expected; }, testutil::PatientWaitMs);
        actual = QCursor::pos();
        Press(w, Qt::Key_Escape);
    });
    Ask("Anchor", "Which?", {"One", "Two", "Three"}, 0, 2);
    EXPECT_EQ(actual, expected);
}

TEST_F(Prompts, AnswerButtons)
{
    const QStringList values{"&Replace", "&Keep", "Cancel"};
    WhenModal([](QWidget* w) { Press(w, Qt::Key_Escape); });
    // The fourth argument is the answer that Escape or the close box gives; the fifth selects the
    // default button that Return presses.
    EXPECT_EQ(Ask("Markup Codes encountered", "What now?", values, 2, 0), 2);
    WhenModal([](QWidget* w) { w->close(); });
    EXPECT_EQ(Ask("Markup Codes encountered", "What now?", values, 2, 0), 2);
    WhenModal([](QWidget* w) { Press(w, Qt::Key_Return); });
    EXPECT_EQ(Ask("Markup Codes encountered", "What now?", values, 2, 1), 1);
    WhenModal([](QWidget* w) { w->findChild<QPushButton*>("Button_0")->click(); });
    EXPECT_EQ(Ask("Markup Codes encountered", "What now?", values, 2, 1), 0);
    // The keypad Enter does nothing here.
    bool stillOpen = false;
    WhenModal([&](QWidget* w) {
        PressKeypadEnter(w);
        QCoreApplication::processEvents();
        stillOpen = w->isVisible();
        Press(w, Qt::Key_Escape);
    });
    // With -1 as the Escape answer, Escape returns -1.
    EXPECT_EQ(Ask("Markup Codes encountered", "What now?", values, -1, 1), -1);
    EXPECT_TRUE(stillOpen);
}

TEST_F(Prompts, AnswerButtonsLayoutAndNames)
{
    TMessageForm form("Caption", "A prompt\nof two lines", {"&Yes", "&No"}, 1, 0);
    ASSERT_TRUE(form.findChild<QLabel*>("Message"));
    ASSERT_TRUE(form.findChild<QLabel*>("Image"));
    auto* b0 = form.findChild<QPushButton*>("Button_0");
    auto* b1 = form.findChild<QPushButton*>("Button_1");
    ASSERT_TRUE(b0 && b1);
    EXPECT_EQ(b0->property("tag").toInt(), 0);
    EXPECT_EQ(b1->property("tag").toInt(), 1);
    // The fifth argument, 0, makes Button_0 the default.
    EXPECT_TRUE(b0->isDefault());
    EXPECT_EQ(b0->width(), b1->width());
    EXPECT_EQ(b0->y(), b1->y());
    EXPECT_GT(b0->y(), form.findChild<QLabel*>("Message")->geometry().bottom());
    // The row of buttons is centred.
    EXPECT_NEAR(b0->x(), form.width() - (b1->x() + b1->width()), 1);
}

TEST_F(Prompts, CtrlCCopiesTheDialogText)
{
    QGuiApplication::clipboard()->clear();
    WhenModal([](QWidget* w) {
        Press(w, Qt::Key_C, Qt::ControlModifier);
        Press(w, Qt::Key_Escape);
    });
    Ask("Make Anchor (Link)", "Link to which node?", {"&OK", "Save && Go", "&Cancel"}, 2, 0);
    // The copied text is a 27-dash line ending in CRLF around each part. Each caption has its
    // ampersands removed and is followed by three spaces, so "Save && Go" becomes "Save  Go".
    const QString d = QString(27, '-') + "\r\n";
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              d + "Make Anchor (Link)\r\n" + d + "Link to which node?\r\n" + d + "OK   Save  Go   Cancel   \r\n" + d);
}

TEST_F(Prompts, InputPromptValidation)
{
    QString value = "bad name";
    int rejected = 0;
    // The validator counts rejections, so the test can see that exactly one OK click was refused.
    const TValidateFunc validate = [&](const QString& s) {
        if (s.contains(' ')) {
            ++rejected;
            return false;
        }
        return true;
    };
    bool stayedOpen = false;
    int remapSeen = -1;
    WhenModal([&](QWidget* w) {
        remapSeen = RemapEnterKey;
        auto* edit = w->findChild<QLineEdit*>("Edit");
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text(), "bad name");
        // The value contains a space, so the validator refuses it and the dialog must stay open.
        w->findChild<QPushButton*>("OKBtn")->click();
        stayedOpen = w->isVisible();
        edit->setText("Good_Name");
        PressKeypadEnter(w); // accepted inside an input prompt
    });
    EXPECT_TRUE(Ask("Make Anchor (Link)", "Name:", value, csSimple, validate));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(remapSeen, 1);
    EXPECT_EQ(value, "Good_Name");

    WhenModal([](QWidget* w) {
        w->findChild<QLineEdit*>("Edit")->setText("changed");
        Press(w, Qt::Key_Escape);
    });
    // Escape leaves the caller's value untouched even after the edit box text was changed.
    EXPECT_FALSE(Ask("Caption", "Name:", value));
    EXPECT_EQ(value, "Good_Name");
}

TEST_F(Prompts, InputPromptLists)
{
    // A fixed list: the value is added and selected when missing; the entry is the selected item.
    QString value = "Extra";
    WhenModal([](QWidget* w) {
        auto* combo = w->findChild<QComboBox*>("Combo");
        ASSERT_TRUE(combo);
        EXPECT_FALSE(combo->isEditable());
        EXPECT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->currentText(), "Extra");
        // The list is at least 242 pixels wide.
        EXPECT_GE(combo->width(), 2 * 121);
        combo->setCurrentIndex(1);
        Press(w, Qt::Key_Return);
    });
    // "Extra" is not among the values, so it is added, making three items, and preselected.
    EXPECT_TRUE(Ask("Caption", "Pick:", value, csDropDownList, {}, {"One", "Two"}));
    EXPECT_EQ(value, "Two");

    // Nothing selected in a fixed list: the entry is empty, which the validator sees.
    QString seen = "?";
    WhenModal([](QWidget* w) {
        w->findChild<QComboBox*>("Combo")->setCurrentIndex(-1);
        // The validator refuses the empty entry, so OK leaves the dialog open and Cancel ends it.
        w->findChild<QPushButton*>("OKBtn")->click();
        if (w->isVisible())
            w->findChild<QPushButton*>("CancelBtn")->click();
    });
    value = "One";
    EXPECT_FALSE(Ask("Caption", "Pick:", value, csDropDownList,
                     [&](const QString& s) {
                         seen = s;
                         return !s.isEmpty();
                     },
                     {"One", "Two"}));
    EXPECT_EQ(seen, "");
    EXPECT_EQ(value, "One");

    // An editable list takes the typed text; style 1 or no values give a text box.
    WhenModal([](QWidget* w) {
        auto* combo = w->findChild<QComboBox*>("Combo");
        ASSERT_TRUE(combo);
        EXPECT_TRUE(combo->isEditable());
        EXPECT_EQ(combo->currentText(), "One");
        combo->setEditText("Typed");
        Press(w, Qt::Key_Return);
    });
    // The editable style starts with the current value and returns whatever text was typed.
    EXPECT_TRUE(Ask("Caption", "Pick:", value, csDropDown, {}, {"One", "Two"}));
    EXPECT_EQ(value, "Typed");
    WhenModal([](QWidget* w) {
        EXPECT_TRUE(w->findChild<QLineEdit*>("Edit"));
        EXPECT_FALSE(w->findChild<QComboBox*>("Combo"));
        Press(w, Qt::Key_Escape);
    });
    // The csSimple style gives a line edit even when values are supplied.
    Ask("Caption", "Pick:", value, csSimple, {}, {"One", "Two"});
}

TEST(DefaultReply, Table)
{
    // The table pins the reply code for all twelve buttons listed.
    const std::pair<TMsgDlgBtn, int> cases[] = {{mbYes, 6},      {mbNo, 7},        {mbOK, 1},     {mbCancel, 2},
                                                {mbAbort, 3},    {mbRetry, 4},     {mbIgnore, 5}, {mbAll, 12},
                                                {mbNoToAll, 13}, {mbYesToAll, 14}, {mbHelp, 9},   {mbClose, 8}};
    for (auto [b, r] : cases)
        EXPECT_EQ(DefaultReply(b), r);
}
