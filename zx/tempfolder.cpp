/*
 * Manages this run's temporary folder. The constructor makes the root and restricts it to its
 * owner. It then sweeps out the sub-folders of ended runs and takes a lock file named after a
 * fresh run id before making the matching sub-folder. TmpFile creates files in that sub-folder and
 * records them, so Clear and the destructor can delete them. The destructor then removes the
 * sub-folder and releases the lock, and Instance shares one folder per process.
 */
#include "zx/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUuid>

#include "core/document.h"

namespace zx {

namespace {

const QLatin1StringView RunPrefix("run-");
const QLatin1StringView LockSuffix(".lock");

} // namespace

QString TTempFolder::DefaultRoot()
{
    // USER is tried first, then USERNAME. Every character other than a letter, digit, underscore
    // or hyphen is removed so the name is usable in a path, and an empty result becomes "user".
    QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    user.removeIf([](QChar c) { return !c.isLetterOrNumber() && c != u'_' && c != u'-'; });
    return QDir::tempPath() + QStringLiteral("/tarnbrook-") + (user.isEmpty() ? QStringLiteral("user") : user);
}

TTempFolder& TTempFolder::Instance()
{
    static TTempFolder folder;
    return folder;
}

TTempFolder::TTempFolder(const QString& root) : FRoot(root)
{
    QDir().mkpath(FRoot);
    // Owner read, write and enter only.
    QFile::setPermissions(FRoot, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The sweep runs before this run's lock exists, so it never meets this run's own entries.
    RemoveStale(FRoot);
    // The lock comes first, so that a folder without one always belongs to an ended run.
    const QString run = RunPrefix + QUuid::createUuid().toString(QUuid::Id128);
    FLock = std::make_unique<QLockFile>(FRoot + u'/' + run + LockSuffix);
    // The same rule as in RemoveStale, so a later run's sweep cannot take this lock however long
    // this run lasts.
    FLock->setStaleLockTime(0);
    FLock->tryLock(0);
    // The sub-folder is the lock path without ".lock", the pairing RemoveStale relies on.
    FPath = FRoot + u'/' + run;
    QDir().mkpath(FPath);
}

TTempFolder::~TTempFolder()
{
    // The recorded files go first, then whatever else is left in the sub-folder.
    Clear();
    QDir(FPath).removeRecursively();
    if (FLock)
        FLock->unlock();
}

void TTempFolder::RemoveStale(const QString& root)
{
    QDir dir(root);
    // Every entry starting with "run-", hidden ones included, both lock files and folders.
    for (const QFileInfo& info : dir.entryInfoList({RunPrefix + u'*'}, QDir::Dirs | QDir::Files | QDir::Hidden)) {
        if (info.isDir()) {
            // A folder whose lock is gone belongs to no living run.
            if (!QFileInfo::exists(info.filePath() + LockSuffix))
                QDir(info.filePath()).removeRecursively();
        } else if (info.fileName().endsWith(LockSuffix)) {
            QLockFile lock(info.filePath());
            lock.setStaleLockTime(0); // only a dead owner makes a lock stale, never its age
            // The lock is taken only when no living process holds it. Unlocking afterwards deletes
            // the lock file too.
            if (lock.tryLock(0)) {
                QString folder = info.filePath();
                folder.chop(LockSuffix.size());
                QDir(folder).removeRecursively();
                lock.unlock();
            }
        }
    }
}

QString TTempFolder::TmpFile(const QString& extension)
{
    // The sub-folder is remade on each call, so one removed since construction does not make every
    // later call fail.
    QDir().mkpath(FPath);
    QTemporaryFile file(FPath + QStringLiteral("/XXXXXXXX.") + extension);
    // The file outlives the QTemporaryFile object; from here on only FTmpFiles tracks it.
    file.setAutoRemove(false);
    if (!file.open())
        throw EFileError(QStringLiteral("Cannot make a temporary file in \"%1\"").arg(QDir::toNativeSeparators(FPath)));
    const QString name = file.fileName();
    FTmpFiles << name;
    return name;
}

void TTempFolder::Clear()
{
    // Failed removals are not reported, and the list is emptied regardless.
    for (const QString& f : std::as_const(FTmpFiles))
        QFile::remove(f);
    FTmpFiles.clear();
}

} // namespace zx
