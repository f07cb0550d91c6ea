// The general error handler: a failure that leaves a command is shown in an error box, an abort is quiet.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app_env.h"
#include "testutil.h"
#include "services/prompts.h"

namespace {

// Raises a failure from inside an event; collects the texts of the error boxes it causes and answers them.
void BoxesAfterThrowing(std::function<void()> raise, QStringList& texts)
{
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&texts] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts << box->text();
            box->buttons().first()->click();
        }
    });
    answer.start();
    bool done = false;
    QTimer::singleShot(0, [raise] { raise(); });
    QTimer::singleShot(150, [&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, testutil::PatientWaitMs);
}

} // namespace

TEST(GeneralErrorHandler, ShowsTheMessageOfAFailedCommand)
{
    ASSERT_NE(dynamic_cast<TApplication*>(apptest::App()), nullptr);
    QStringList texts;
    BoxesAfterThrowing([] { throw TException("Cannot do that"); }, texts);
    EXPECT_EQ(texts, QStringList{"Cannot do that"});
}

TEST(GeneralErrorHandler, AbortEndsTheCommandQuietly)
{
    ASSERT_NE(dynamic_cast<TApplication*>(apptest::App()), nullptr);
    QStringList texts;
    BoxesAfterThrowing([] { throw EAbort("aborted"); }, texts);
    EXPECT_TRUE(texts.isEmpty());
}
