#pragma once
// Small helpers shared by the test programs.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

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

}  // namespace testutil
