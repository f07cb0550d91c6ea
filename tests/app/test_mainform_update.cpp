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
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, Button, Text] {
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
    for (QAction* a : f.OptionsMenu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"Auto-Update", "Check for Update", "-", "Keep Layout When Saving", "Setup"}));
    EXPECT_TRUE(f.AutoUpdateItem->isCheckable());
    EXPECT_TRUE(f.AutoUpdateItem->isChecked()); // checked by default
    EXPECT_EQ(f.AutoUpdateItem->isVisible(), TMainForm::UpdatesEnabled());
    EXPECT_EQ(f.CheckForUpdateItem->isVisible(), TMainForm::UpdatesEnabled());
    if (!TMainForm::UpdatesEnabled()) {
        EXPECT_FALSE(f.AskUpdate()); // a build without a server never asks
    }

    f.AutoUpdateItem->trigger();
    EXPECT_FALSE(f.GetAutoUpdate());
    EXPECT_EQ(INI().ReadString("CONFIG", "AutoUpdate", "?"), "0");
}

TEST_F(MainFormTest, RegistrationButtonAsksAndRegistersForTheUser)
{
    QTemporaryDir data;
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    TestForm& f = Start();
    ASSERT_TRUE(f.ContextMenuBtn->isVisible());
    EXPECT_EQ(f.ContextMenuBtn->toolTip(), "Register file extensions for this program");

    QString asked;
    AnswerNextQuestion(QMessageBox::No, &asked);
    f.ContextMenuBtn->click();
    EXPECT_EQ(asked, "Create Shell Context Menu Extensions");
    EXPECT_FALSE(QDir(data.filePath("applications")).exists());

    AnswerNextQuestion(QMessageBox::Yes, &asked);
    f.ContextMenuBtn->click();
    EXPECT_TRUE(QFile::exists(data.filePath("applications/tarnbrook-OpenGuide-text-x-zxnext-guide.desktop")));
    EXPECT_TRUE(QFile::exists(data.filePath("mime/packages/tarnbrook-gde.xml")));
    qputenv("XDG_DATA_HOME", old);
}

TEST(ProgramStart, ContextMenuSwitchOnlyRegistersAndEnds)
{
    QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(TB_APP_PATH, {"/CONTEXTMENU"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(data.filePath("applications/tarnbrook-OpenGuide-text-x-zxnext-guide.desktop")));
    EXPECT_FALSE(QFile::exists(data.filePath("mime/packages/tarnbrook-gdz.xml")));
}
