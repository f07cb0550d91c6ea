#pragma once
// Small helpers shared by the test programs.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testutil {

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

// Runs tarnbrook-cli with the given arguments and optional standard input.
inline RunResult runCli(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(TB_CLI_PATH, args);
    p.waitForStarted();
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

}  // namespace testutil
