#pragma once
// One QApplication for the widget tests of this program (made on first use, kept to the end).
#include <QApplication>

namespace apptest {

inline QApplication* App()
{
    static int argc = 1;
    static char name[] = "tests_app";
    static char* argv[] = {name, nullptr};
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return existing;
    return new QApplication(argc, argv);
}

} // namespace apptest
