#include "cli/module.h"

#include <QGuiApplication>

namespace {
// Fonts need a GUI application; the offscreen platform needs no display.
QCoreApplication* MakeApplication(int& argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
}
} // namespace

extern "C" __attribute__((visibility("default"))) const cli::GuiModule* tb_cli_gui_module()
{
    static const cli::GuiModule module{&cli::registeredCommands(), MakeApplication};
    return &module;
}
