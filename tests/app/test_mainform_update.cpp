// The main window's update commands and its shell registration button.
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "mainform_fixture.h"
#include "testutil.h"

using namespace apptest;

namespace {

// Answers the next question box with Button and keeps its text.
void AnswerNextQuestion(QMessageBox::StandardButton Button, QString* Text)
{
    // Polls every 5 ms for a visible modal QMessageBox; on the first one found the timer stops and
    // deletes itself, so each call answers one question.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, Button, Text] {
        // The active modal widget may be another window or nothing yet; such ticks are ignored and
        // polling goes on.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        *Text = box->text();
        box->button(Button)->click();
    });
    timer->start();
}

} // namespace

TEST_F(MainFormTest, OptionsMenuHoldsTheUpdateCommandsOnlyWithAServer)
{
    TestForm& f = Start();
    QStringList items;
    // Separators are recorded as "-" so the expected list shows where they fall.
    for (QAction* a : f.OptionsMenu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"Auto-Update", "Check for Update", "-", "Keep Layout When Saving", "Setup"}));
    EXPECT_TRUE(f.AutoUpdateItem->isCheckable());
    EXPECT_TRUE(f.AutoUpdateItem->isChecked()); // checked by default
    // Both update items are visible only in builds where updates are enabled.
    EXPECT_EQ(f.AutoUpdateItem->isVisible(), TMainForm::UpdatesEnabled());
    EXPECT_EQ(f.CheckForUpdateItem->isVisible(), TMainForm::UpdatesEnabled());
    if (!TMainForm::UpdatesEnabled()) {
        EXPECT_FALSE(f.AskUpdate()); // a build without a server never asks
    }

    // Triggering unchecks the item, which is saved as "0" under CONFIG/AutoUpdate.
    f.AutoUpdateItem->trigger();
    EXPECT_FALSE(f.GetAutoUpdate());
    EXPECT_EQ(INI().ReadString("CONFIG", "AutoUpdate", "?"), "0");
}

TEST_F(MainFormTest, RegistrationButtonAsksAndRegistersForTheUser)
{
    QTemporaryDir data;
    // Registration writes under XDG_DATA_HOME, so it is pointed at a temporary folder and the old
    // value is kept for restoring.
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    TestForm& f = Start();
    ASSERT_TRUE(f.ContextMenuBtn->isVisible());
    EXPECT_EQ(f.ContextMenuBtn->toolTip(), "Register file extensions for this program");

    QString asked;
    // The answer is set up before the click, since the click blocks in the modal question until
    // answered.
    AnswerNextQuestion(QMessageBox::No, &asked);
    f.ContextMenuBtn->click();
    EXPECT_EQ(asked, "Create Shell Context Menu Extensions");
    // Answering No writes nothing at all.
    EXPECT_FALSE(QDir(data.filePath("applications")).exists());

    AnswerNextQuestion(QMessageBox::Yes, &asked);
    f.ContextMenuBtn->click();
    // Yes writes a desktop entry and a MIME package for the user.
    EXPECT_TRUE(QFile::exists(data.filePath("applications/tarnbrook-OpenGuide-text-x-zxnext-guide.desktop")));
    EXPECT_TRUE(QFile::exists(data.filePath("mime/packages/tarnbrook-gde.xml")));
    qputenv("XDG_DATA_HOME", old);
}

TEST(ProgramStart, ContextMenuSwitchOnlyRegistersAndEnds)
{
    QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data.path());
    // The offscreen platform lets the child process run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(TB_APP_PATH, {"/CONTEXTMENU"});
    // The switch should register and exit on its own; the wait allows up to a minute.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(data.filePath("applications/tarnbrook-OpenGuide-text-x-zxnext-guide.desktop")));
    // The switch does not write a MIME package for the gdz extension.
    EXPECT_FALSE(QFile::exists(data.filePath("mime/packages/tarnbrook-gdz.xml")));
}

// The updater roles run in the update module the program loads (lib/tarnbrook/modules beside its bin folder). A
// copy of the program without the module says so for a role and starts as ever otherwise.
TEST(ProgramStart, UpdaterRolesGoThroughTheUpdateModule)
{
    QTemporaryDir data, dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Runs a program in the prepared environment and returns its exit code with what it wrote to
    // standard error.
    const auto run = [&env](const QString& Program, const QStringList& Args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(Program, Args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::pair{p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
    };
    const QStringList role{"/AUTOUPDATE=" + dir.filePath("bin/tarnbrook")};
    // A build without updates refuses the role itself, exiting with code 2.
    if (!TMainForm::UpdatesEnabled()) {
        const auto [code, err] = run(TB_APP_PATH, role);
        EXPECT_EQ(code, 2);
        EXPECT_EQ(err, "tarnbrook: Unable to update! This build does not update itself: /AUTOUPDATE and /ELEVATED are "
                       "refused.\n");
    }

    // The copy sits in a new bin folder with nothing around it, so the update module cannot be
    // found.
    ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
    const QString copy = dir.filePath("bin/tarnbrook");
    ASSERT_TRUE(QFile::copy(TB_APP_PATH, copy));
    const auto [code, err] = run(copy, role);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(err.startsWith("tarnbrook: Unable to update! Updates cannot be checked: the module "
                               "tarnbrook-update.so cannot be loaded: "))
        << err.toStdString();
    // The same copy still runs the /CONTEXTMENU switch and exits with code 0.
    EXPECT_EQ(run(copy, {"/CONTEXTMENU"}).first, 0);
    EXPECT_TRUE(QFile::exists(data.filePath("applications/tarnbrook-OpenGuide-text-x-zxnext-guide.desktop")));
}
