#pragma once
// Small helpers shared by the test programs.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testutil {

// Bound of a wait for something that happens by itself (a timer, a window, another thread). The wait ends as soon
// as it happens; the bound only stops a test that would hang, so it lies far above what a busy machine needs.
constexpr int PatientWaitMs = 60000;

inline QString corpus(const QString& relative) { return QDir(TB_CORPUS).filePath(relative); }
inline bool hasCorpus() { return QDir(TB_CORPUS).exists(); }
inline QString data(const QString& relative) { return QDir(TB_TEST_DATA).filePath(relative); }

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct RunResult {
    int exitCode = -1;
    QByteArray out, err;
};

// Runs tarnbrook-cli (or a copy of it) with the given arguments and optional standard input.
inline RunResult runCli(const QStringList& args, const QByteArray& input = {}, const QString& program = TB_CLI_PATH)
{
    QProcess p;
    p.start(program, args);
    p.waitForStarted();
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Runs one test of this test program (its full name) again, in a copy of the program in a folder of its own with no
// modules beside it; the environment variable name, set to value, tells the test it is that run. The run's output
// is out and err together.
inline RunResult runThisTestWithoutModules(const QString& test, const QString& name, const QString& value)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("bin/" + QFileInfo(QFile::symLinkTarget("/proc/self/exe")).fileName());
    if (!QDir(dir.path()).mkpath("bin") || !QFile::copy(QFile::symLinkTarget("/proc/self/exe"), copy))
        return {-1, {}, "cannot copy the test program to " + copy.toUtf8()};
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(name, value);
    p.setProcessEnvironment(env);
    p.start(copy, {"--gtest_filter=" + test});
    if (!p.waitForFinished(PatientWaitMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, "the run did not end: " + p.readAllStandardOutput() + p.readAllStandardError()};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, {},
            p.readAllStandardOutput() + p.readAllStandardError()};
}

}  // namespace testutil
