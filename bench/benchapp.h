#pragma once
// The application object of the window benchmarks, made once under the offscreen platform, with as much of the
// program's start as a benchmark needs.
#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "app/help/builtin_guide.h"
#include "services/commandline.h"
#include "services/fonts.h"
#include "services/inifiles.h"
#include "viewer/mainform.h"

enum class TBenchStart {
    Bare,      // the application object only
    Fonts,     // and the program's fonts
    MainWindow // and what the main window needs: a settings file of its own, the command line, the built-in Guide
};

// A folder for the benchmark's files, removed at exit.
inline QTemporaryDir& BenchTempDir()
{
    static QTemporaryDir dir;
    return dir;
}

inline void EnsureBenchApp(const char* name, TBenchStart start)
{
    if (QApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QByteArray program(name);
    static int argc = 1;
    static char* argv[] = {program.data(), nullptr};
    new QApplication(argc, argv);
    if (start == TBenchStart::Bare)
        return;
    InstallFonts();
    if (start == TBenchStart::Fonts)
        return;
    UseSettingsFile(BenchTempDir().filePath(QStringLiteral("settings.ini")));
    InitCommandLine({QString::fromLatin1(name)});
    TMainForm::SetBuiltInGuide(BuiltInGuideData());
}
