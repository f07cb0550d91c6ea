#pragma once
// One QApplication for the widget tests of this program (made on first use, kept to the end).
#include <QApplication>

#include "services/application.h"

#include "services/fonts.h"

namespace apptest {

inline QApplication* App()
{
    static int argc = 1;
    static char name[] = "tests_app";
    static char* argv[] = {name, nullptr};
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return existing;
    auto* app = new TApplication(argc, argv);
    InstallFonts(); // as at start-up: the Spectrum font and the display fonts
    return app;
}

} // namespace apptest
