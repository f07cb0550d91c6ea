#pragma once
// The program's temporary picture files. They live in one folder of the program's own under the system's
// temporary folder: a sub-folder per run, guarded by a lock file while that run lives. A run removes its own
// sub-folder when it ends; the first use in a later run clears the sub-folders of runs that ended without
// doing so (a crash), while leaving those of programs still running alone.
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>

namespace zx {

class TTempFolder {
public:
    // root: the program's folder (made when missing). Clears what ended runs left behind.
    explicit TTempFolder(const QString& root = DefaultRoot());
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // "<system temporary folder>/tarnbrook-<user>".
    static QString DefaultRoot();
    // The one folder of the process, made on first use.
    static TTempFolder& Instance();

    // A new, empty, uniquely named file whose name ends in "." + extension; it is remembered in TmpFiles.
    // Raises EFileError when no file can be made.
    QString TmpFile(const QString& extension);
    QString TmpBMP() { return TmpFile(QStringLiteral("BMP")); }
    QString TmpGIF() { return TmpFile(QStringLiteral("GIF")); }
    QString TmpPNG() { return TmpFile(QStringLiteral("PNG")); }
    QString TmpSCR() { return TmpFile(QStringLiteral("SCR")); }

    // This run's sub-folder.
    QString Path() const { return FPath; }
    const QStringList& TmpFiles() const { return FTmpFiles; }
    // Deletes every file made so far.
    void Clear();

    // Removes the sub-folders under root whose run has ended (its lock is free or missing).
    static void RemoveStale(const QString& root);

private:
    QString FRoot, FPath;
    std::unique_ptr<QLockFile> FLock;
    QStringList FTmpFiles;
};

} // namespace zx
