#pragma once
// A main window for tests: the open dialog and the error report answer from the test, settings live in a
// temporary file, and modal message boxes are answered and recorded.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "app/help/builtin_guide.h"
#include "app_env.h"
#include "services/commandline.h"
#include "services/inifiles.h"
#include "render/config.h"
#include "viewer/display.h"
#include "viewer/mainform.h"

namespace apptest {

class TestForm : public TMainForm {
public:
    QString NextFile;   // what the open dialog answers
    QString DialogDir;  // the folder it was opened in
    QStringList Errors; // messages of the general error report
    QString ExecOpenDialog(const QString& Dir) override
    {
        DialogDir = Dir;
        return NextFile;
    }
    void ReportError(const QString& Message) override { Errors << Message; }
    // The offer to open a Guide anyway: recorded, answered with OpenAnyway.
    QStringList Questions;
    bool OpenAnyway = false;
    bool AskOpenAnyway(const QString& Question) override
    {
        Questions << Question;
        return OpenAnyway;
    }
};

// Answers every modal dialog that opens while it lives with its first button, keeping the dialog's text.
class ModalAnswerer : public QObject {
public:
    QStringList Texts;
    ModalAnswerer()
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                Texts << box->text();
            } else {
                QStringList parts;
                for (QLabel* l : w->findChildren<QLabel*>())
                    if (!l->text().isEmpty())
                        parts << l->text();
                Texts << parts.join(u'\n');
            }
            const auto buttons = w->findChildren<QAbstractButton*>();
            if (!buttons.isEmpty())
                buttons.first()->click();
            else if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
        });
        FTimer.start();
    }

private:
    QTimer FTimer;
};

// The viewport rectangle of the first occurrence of text in the display.
inline QRect TextRect(TDisplay* page, const QString& text)
{
    const QTextCursor found = page->document()->find(text);
    if (found.isNull())
        return {};
    QTextCursor start(page->document());
    start.setPosition(found.selectionStart());
    QTextCursor end(page->document());
    end.setPosition(found.selectionEnd());
    const QRect a = page->cursorRect(start), b = page->cursorRect(end);
    return QRect(a.topLeft(), QPoint(b.right(), qMax(a.bottom(), b.bottom())));
}

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(FSettingsDir.isValid());
        UseSettingsFile(FSettingsDir.filePath(QStringLiteral("settings.ini")));
        CFG.Reset();
        TMainForm::SetBuiltInGuide(BuiltInGuideData());
        SetArguments({});
    }
    void TearDown() override { form.reset(); }

    static void SetArguments(const QStringList& args)
    {
        InitCommandLine(QStringList{QStringLiteral("tarnbrook")} + args);
    }

    // Makes the window and runs its first activation.
    TestForm& Start()
    {
        form = std::make_unique<TestForm>();
        form->show();
        form->FormActivate();
        return *form;
    }

    std::unique_ptr<TestForm> form;
    QTemporaryDir FSettingsDir;
};

} // namespace apptest
