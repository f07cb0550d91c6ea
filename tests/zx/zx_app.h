#pragma once
// One QApplication for the window tests of the picture library (made on first use, kept to the end).
#include <QApplication>

// False when another kind of application object exists already.
inline bool EnsureApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "tests_zx";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}
