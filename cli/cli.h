#pragma once
// Sub-commands of tarnbrook-cli register themselves here, one file each under commands/ (those that need no Qt GUI)
// or gui/ (those that lay out text or make pictures: the module tarnbrook-cli-gui.so, see module.h).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace cli {

// A failure the tool reports as one line on stderr with exit code 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
    explicit Failure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct Options {
    QStringList args;                         // positional arguments after the command name
    QStringList flags;                        // remaining "--name" / "--name=value" words, in order
    QString value(const QString& name) const; // value of "--name X" or "--name=X"; empty if absent
    bool has(const QString& name) const;
};

struct Command {
    const char* name;
    const char* usage;      // e.g. "info FILE"
    const char* summary;    // one line for --help
    QStringList valueFlags; // flags that take a value ("--key", "--style", ...)
    std::function<int(const Options&)> run;
    bool gui = false;                   // lays out text: runs with the fonts of a (display-less) GUI application
    std::function<QString()> help = {}; // the options and their values, for "COMMAND --help" (lines ending in "\n")
};

// Every option the command takes: those its usage names, its value flags and the ones all commands take.
QStringList commandOptions(const Command& command);
// "COMMAND --help": the usage, the summary and the command's help text.
void printCommandHelp(const Command& command);

// Registers a command at static-initialisation time; returns true so it can initialise a static.
bool registerCommand(Command command);
// The commands registered so far: those of the program, or in the GUI module those of the module.
std::vector<Command>& registeredCommands();

// message, prefixed with "FILE: " unless it names FILE already.
QString NamingFile(const QString& file, const QString& message);

// The archive key from --key HEX (8 hex digits, the 32-bit value), else the build's key.
uint32_t guideKey(const Options& options);

} // namespace cli

#define TB_CLI_CONCAT2(a, b) a##b
#define TB_CLI_CONCAT(a, b) TB_CLI_CONCAT2(a, b)
#define TB_CLI_COMMAND(...)                                                                                            \
    static const bool TB_CLI_CONCAT(tb_cli_registered_, __LINE__) = ::cli::registerCommand(::cli::Command{__VA_ARGS__})
