/*
 * Finds why a named file cannot be read before it is opened, giving an empty string when it can
 * be. The checks run in order: the file exists, it is a regular file, and it is readable. The
 * first check that fails decides the message. On Unix this uses stat and access; elsewhere it uses
 * QFileInfo.
 */
#include "core/inputfile.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString InputFileProblem(const QString& fileName)
{
    const QString shown = QDir::toNativeSeparators(fileName);
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(fileName);
    struct stat st;
    // A stat failure with EACCES means a folder on the path cannot be searched; any other failure
    // is reported as a missing file.
    if (::stat(path.constData(), &st) != 0)
        return errno == EACCES ? QStringLiteral("Cannot read file \"%1\": permission denied").arg(shown)
                               : QStringLiteral("Cannot find file \"%1\"").arg(shown);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(shown);
    // access checks read permission for the real user and group of the process.
    if (::access(path.constData(), R_OK) != 0)
        return QStringLiteral("Cannot read file \"%1\": permission denied").arg(shown);
#else
    const QFileInfo info(fileName);
    if (!info.exists())
        return QStringLiteral("Cannot find file \"%1\"").arg(shown);
    if (!info.isFile())
        return QStringLiteral("%1 is not a regular file").arg(shown);
    if (!info.isReadable())
        return QStringLiteral("Cannot read file \"%1\": permission denied").arg(shown);
#endif
    return {};
}
