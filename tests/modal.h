#pragma once
// Window tests that open a modal window: the checks run from a timer inside the window's own event loop.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>

#include "testutil.h"

namespace testutil {

// Runs Action on the modal window once it is shown, then closes it if the action did not, so that a failing check
// cannot leave the test waiting. Looks every 10 ms, patiently: a loaded machine may be slow to show it.
inline void WhenShown(std::function<void(QWidget*)> Action, int Tries = PatientWaitMs / 10, bool First = true)
{
    QTimer::singleShot(First ? 0 : 10, [Action, Tries] {
        QWidget* Modal = QApplication::activeModalWidget();
        if (!Modal) {
            if (Tries > 0)
                WhenShown(Action, Tries - 1, false);
            return;
        }
        Action(Modal);
        if (Modal->isVisible())
            static_cast<QDialog*>(Modal)->reject();
    });
}

// Waits, handling events, until done() holds or ms have passed; whether it holds.
inline bool WaitFor(const std::function<bool()>& done, int ms = 20000)
{
    return QTest::qWaitFor(done, ms);
}

} // namespace testutil
