// The commands that need Qt GUI live in the module tarnbrook-cli-gui.so (lib/tarnbrook/modules beside the program's
// bin folder); the program loads it only for them and for the list of every command.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "cli/module.h"
#include "tempfiles.h"
#include "testutil.h"

namespace {

class CliGuiModule : public TempFilesTest {};

// The module's command names, which the program keeps to name what is missing, are the module's commands.
TEST_F(CliGuiModule, TheProgramKnowsTheModulesCommands)
{
    const auto r = testutil::runCli({"--help"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.out.contains("Unavailable"));
    for (const char* name : cli::GuiModuleCommands) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(r.out.contains(QByteArray("\n  ") + name + " "));
        const auto help = testutil::runCli({name, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.startsWith(QByteArray("Usage: tarnbrook-cli ") + name)) << help.out.constData();
    }
}

// A program without the module beside it runs the commands of the core and names the module and why it is missing
// for the others.
TEST_F(CliGuiModule, WithoutTheModule)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
    const QString cli = dir.filePath("bin/tarnbrook-cli");
    ASSERT_TRUE(QFile::copy(TB_CLI_PATH, cli));
    auto run = [&cli](const QStringList& args) { return testutil::runCli(args, {}, cli); };
    const QString guide = write("tiny.gde", "@NODE A\r\nhello\r\n");

    auto r = run({"info", guide});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("Nodes:       1\n"));
    r = run({"search", guide, "hello"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();

    const QStringList commands[] = {{"pdf", guide, dir.filePath("out.pdf")},
                                    {"render", guide},
                                    {"screen", guide},
                                    {"to-markdown", guide, dir.filePath("md")},
                                    {"render", "--help"}};
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.join(' ').toStdString());
        r = run(args);
        EXPECT_EQ(r.exitCode, 1);
        const QByteArray start = "tarnbrook-cli: \"" + args[0].toUtf8() +
                                 "\" needs the module tarnbrook-cli-gui.so, which cannot be loaded: ";
        EXPECT_TRUE(r.err.startsWith(start)) << r.err.constData();
        EXPECT_TRUE(r.err.contains("tarnbrook-cli-gui.so: cannot open shared object file")) << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("out.pdf")));

    r = run({"nonsense"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tarnbrook-cli: unknown command \"nonsense\" (see tarnbrook-cli --help)\n");

    r = run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("\n  info FILE ")) << r.out.constData();
    EXPECT_FALSE(r.out.contains("\n  pdf ")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("\nUnavailable: export-html, from-markdown, make-screen, pdf, render, screen, "
                               "to-markdown; they need the module tarnbrook-cli-gui.so, which cannot be loaded: "))
        << r.out.constData();
}

} // namespace
