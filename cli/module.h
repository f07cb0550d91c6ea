#pragma once
// The commands that lay out text or make pictures need Qt GUI and all it links (X11, fonts, ...); they live in the
// module tarnbrook-cli-gui.so, so that the others start without loading any of it. The program loads the module
// only for one of its commands or to list every command (--help); its options are parsed by the program as usual.
#include <vector>

#include "cli/cli.h"

class QCoreApplication;

namespace cli {

inline constexpr char GuiModuleFile[] = "tarnbrook-cli-gui.so";
inline constexpr char GuiModuleEntry[] = "tb_cli_gui_module";
// The module's commands, so that the program can name what is missing when the module cannot be loaded.
inline constexpr const char* GuiModuleCommands[] = {"export-html", "from-markdown", "make-screen", "pdf",
                                                    "render",      "screen",        "to-markdown"};

struct GuiModule {
    const std::vector<Command>* commands;
    // The GUI application a command that lays out text runs in (with the fonts; no display needed).
    QCoreApplication* (*makeApplication)(int& argc, char** argv);
};

// The module's entry: extern "C" const GuiModule* tb_cli_gui_module().
using GuiModuleEntryFunction = const GuiModule* (*)();

} // namespace cli
