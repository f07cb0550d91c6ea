/*
 * Reads the signed update data, formats the question put to the user, and does the file work of
 * the updater role, all without any network code. ReadQueryAnswer splits a server answer into
 * manifest bytes and a signature. ReadManifest turns the manifest into a TReleaseManifest, whose
 * Files map later drives MoveFiles; MoveFiles calls MakeFolders and then MoveFile for each entry,
 * leaving the program file for last. OwnFolder and IsOwnFolder compare a folder's owner with
 * UpdateUserId, so under pkexec the folders of the user who asked are the ones that count.
 * TUpdateContext carries the paths that LOG, Cleanup, KillTree and TakeUpdateFailure work from.
 */
#include "services/autoupdate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "services/commandline.h"
#include "services/updatearchive.h"
#include "tarnbrook_version.h"

uint UpdateUserId()
{
    // PKEXEC_UID is read only when running as root, so a non-root process cannot take on another
    // user's id through its environment.
    if (geteuid() == 0) {
        bool ok = false;
        // An unset or non-numeric value leaves ok false and falls through to getuid, which is 0
        // under pkexec.
        const uint asked = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
        if (ok)
            return asked;
    }
    return getuid();
}

namespace {

QString SystemError()
{
    // Reads errno, so it must be called before any other call can change errno.
    return QString::fromLocal8Bit(strerror(errno));
}

// A folder the user alone owns: made with mode 0700 when missing; refused when it is a link or someone else's.
bool OwnFolder(const QString& Dir)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(Dir));
    // An existing entry (EEXIST) is accepted here and checked next; lstat rather than stat makes a
    // link to a folder fail S_ISDIR.
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != UpdateUserId())
        return false;
    // An own folder that is open to group or others is narrowed: for example 0755 becomes 0700.
    // Any other failure refuses it.
    return (st.st_mode & 077) == 0 || chmod(path.constData(), 0700) == 0;
}

} // namespace

bool IsOwnFolder(const QString& Dir)
{
    struct stat st {};
    // Only checks and never creates or narrows, so a 0750 folder that OwnFolder would accept after
    // a chmod is refused here.
    return lstat(QFile::encodeName(QDir::cleanPath(Dir)).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == UpdateUserId() && (st.st_mode & 077) == 0;
}

namespace {

QString SamePath(const QString& P)
{
    const QFileInfo fi(P);
    const QString canonical = fi.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so two missing paths are compared
    // by their cleaned absolute text.
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

} // namespace

bool SameFile(const QString& A, const QString& B)
{
    return SamePath(A) == SamePath(B);
}

QByteArray Sha256(const QByteArray& Data)
{
    return QCryptographicHash::hash(Data, QCryptographicHash::Sha256);
}

QByteArray FileHash(const QString& Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

QStringList AddedSwitch(const QStringList& Args, const QString& Switch)
{
    QStringList out = Args;
    // Appends even when Switch is already in Args.
    out << Switch;
    return out;
}

namespace {

// A manifest path: relative, '/' between parts, no empty, "." or ".." part.
bool SafeReleasePath(const QString& Path)
{
    // Refuses absolute paths, backslashes and NUL characters before looking at the parts.
    if (Path.isEmpty() || Path.startsWith(u'/') || Path.contains(u'\\') || Path.contains(QChar(0)))
        return false;
    // Splitting on '/' turns "a//b" or a trailing '/' into an empty part, so both are refused, as
    // is "a/../b".
    for (const QString& part : Path.split(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    return true;
}

// Makes the folders of Relative below Prefix that are missing, each owned and permitted as the folder above it.
bool MakeFolders(const QString& Prefix, const QString& Relative, QString& Error)
{
    QString path = QDir::cleanPath(Prefix);
    // Empty parts are skipped, so an empty Relative makes no folder and succeeds.
    for (const QString& part : Relative.split(u'/', Qt::SkipEmptyParts)) {
        const QString parent = path;
        path += u'/' + part;
        const QByteArray p = QFile::encodeName(path);
        struct stat st {};
        // An existing entry is used as it stands; lstat means a link, even one to a folder, is
        // refused rather than followed.
        if (lstat(p.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                Error = QStringLiteral("%1 is not a folder.").arg(path);
                return false;
            }
            continue;
        }
        struct stat up {};
        // The parent is the folder made or checked one step before (the prefix at first). The new
        // folder starts at 0700 so it is never open before it takes the parent's permissions.
        if (stat(QFile::encodeName(parent).constData(), &up) != 0 || mkdir(p.constData(), 0700) != 0) {
            Error = QStringLiteral("The folder %1 cannot be made: %2.").arg(path, SystemError());
            return false;
        }
        // chown only runs when the parent's owner differs from the effective ids. Permissions copy
        // only the parent's 0777 bits, so setgid and sticky bits are not carried over.
        if (((up.st_uid != geteuid() || up.st_gid != getegid()) && chown(p.constData(), up.st_uid, up.st_gid) != 0) ||
            chmod(p.constData(), up.st_mode & 0777) != 0) {
            Error = QStringLiteral("The folder %1 cannot take the owner of %2: %3.").arg(path, parent, SystemError());
            // A folder that cannot take the parent's owner or mode is removed again; folders made
            // in earlier steps stay.
            rmdir(p.constData());
            return false;
        }
    }
    return true;
}

} // namespace

// ---- values ----

QString RegistryGUID(const QString& Text)
{
    const QUuid id = QUuid::fromString(Text.trimmed());
    // QUuid accepts the form with or without braces; an unreadable text gives a null id and so an
    // empty result.
    return id.isNull() ? QString() : id.toString(QUuid::WithBraces).toUpper();
}

double VersionValue(const QString& Version)
{
    QString v = Version.trimmed();
    const qsizetype dot = v.lastIndexOf(u'.');
    // Pads a single digit after the last period: "1.5" (period at index 1, size 3) becomes "1.05",
    // while "1.12" stays as it is.
    if (dot >= 0 && dot == v.size() - 2)
        v.insert(dot + 1, u'0');
    v.replace(u',', u'.');
    // Plain decimal only: digits with at most one separator.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!decimal.match(v).hasMatch())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

std::optional<QDateTime> ReadDateTime(const QJsonValue& Value)
{
    if (Value.isDouble()) {
        const double s = Value.toDouble();
        // Numbers outside the open range give nothing; fractions of a second are cut off.
        if (s > 0 && s < 253402300800.0)
            return QDateTime::fromSecsSinceEpoch(qint64(s)).toLocalTime();
        return std::nullopt;
    }
    if (!Value.isString())
        return std::nullopt;
    const QString s = Value.toString().trimmed();
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    // Eight digits are tried as yyyyMMdd first; an eight-digit text that is not a valid date falls
    // through and is read as seconds.
    if (s.size() == 8 && digits.match(s).hasMatch()) {
        const QDate d = QDate::fromString(s, QStringLiteral("yyyyMMdd"));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    if (digits.match(s).hasMatch()) {
        bool ok = false;
        const qint64 secs = s.toLongLong(&ok);
        if (ok && secs > 0 && secs < 253402300800LL)
            return QDateTime::fromSecsSinceEpoch(secs).toLocalTime();
        return std::nullopt;
    }
    static const QRegularExpression clock(QStringLiteral("^\\d{1,2}:\\d{2}(:\\d{2})?$"));
    if (clock.match(s).hasMatch()) {
        // The format follows the number of colons: "9:30" is read with "H:mm", and "9:30:15" with
        // "H:mm:ss".
        const QTime t = QTime::fromString(s, s.count(u':') == 2 ? QStringLiteral("H:mm:ss") : QStringLiteral("H:mm"));
        if (t.isValid())
            return QDateTime(QDate::currentDate(), t);
        return std::nullopt;
    }
    // Tried in turn: ISO with milliseconds, plain ISO, then an ISO date alone taken at midnight
    // local time.
    QDateTime iso = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!iso.isValid())
        iso = QDateTime::fromString(s, Qt::ISODate);
    if (!iso.isValid()) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (!d.isValid())
            return std::nullopt;
        iso = QDateTime(d, QTime(0, 0));
    }
    return iso.toLocalTime();
}

QString UpdateDate(const QDateTime& Time)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = Time.date();
    // A valid date guarantees a month from 1 to 12, so months[d.month() - 1] stays in range.
    if (!d.isValid())
        return QString();
    return QStringLiteral("%1 %2 %3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString SizeText(quint64 Bytes)
{
    if (Bytes < 1024)
        return QString::number(Bytes) + QStringLiteral(" bytes");
    static const char units[] = "KMGTPE";
    double size = double(Bytes);
    int unit = -1;
    // Once in kilobytes or above, a value that would round to 1024.00 is divided again: 1048575
    // bytes gives 1023.999 KiB, then "1.00 MiB". The unit < 5 limit stops at EiB.
    while ((size >= 1024 || (unit >= 0 && size >= 1023.995)) && unit < 5) {
        size /= 1024;
        ++unit;
    }
    return QString::number(size, 'f', 2) + u' ' + QLatin1Char(units[unit]) + QStringLiteral("iB");
}

QString UpdateQuestion(const QString& Latest, const QDateTime& LastUpdate, const QString& Current,
                       const QDateTime& FileTime, quint64 DownloadSize)
{
    QString q = QStringLiteral("New version ") + Latest + QStringLiteral(" was released on ") + UpdateDate(LastUpdate) +
                QStringLiteral(".\n\n(You're currently running v") + Current + QStringLiteral(" from ") +
                UpdateDate(FileTime) + QStringLiteral(")\n\nDownload & Install");
    // A size of 0 leaves the size out of the question.
    if (DownloadSize > 0)
        q += QStringLiteral(" (") + SizeText(DownloadSize) + u')';
    return q;
}

QString NewestVersionText(const QString& Version)
{
    return QStringLiteral("Tarnbrook %1 is the newest version.").arg(Version);
}

bool ReadManifest(const QByteArray& Bytes, TReleaseManifest& Manifest, QString& Error)
{
    // Members are filled in as they are read, so after a failure Manifest holds what was read
    // before the bad member.
    Manifest = TReleaseManifest();
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(Bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        Error = QStringLiteral("The release manifest is not a JSON object.");
        return false;
    }
    const QJsonObject o = doc.object();
    const auto Bad = [&Error](const char* Member) {
        Error = QStringLiteral("The release manifest has no usable \"%1\".").arg(QLatin1String(Member));
        return false;
    };
    const auto Hash = [](const QJsonValue& V) {
        // Exactly 64 hex digits, which gives 32 bytes; any other value is returned empty and
        // counts as missing.
        static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
        return V.isString() && hex.match(V.toString()).hasMatch() ? QByteArray::fromHex(V.toString().toLatin1())
                                                                  : QByteArray();
    };
    Manifest.Product = RegistryGUID(o.value(QStringLiteral("Product")).toString());
    if (Manifest.Product.isEmpty())
        return Bad("Product");
    Manifest.Version = o.value(QStringLiteral("Version")).toString().trimmed();
    if (VersionValue(Manifest.Version) <= 0)
        return Bad("Version");
    const std::optional<QDateTime> date = ReadDateTime(o.value(QStringLiteral("Date")));
    if (!date)
        return Bad("Date");
    Manifest.Date = *date;
    const QJsonValue size = o.value(QStringLiteral("Size"));
    // Size must be a JSON number from 1 to MaxUpdateSize and whole: 12.5 fails because
    // qint64(12.5) is 12.
    if (!size.isDouble() || size.toDouble() < 1 || size.toDouble() > double(MaxUpdateSize) ||
        size.toDouble() != double(qint64(size.toDouble())))
        return Bad("Size");
    Manifest.Size = quint64(size.toDouble());
    Manifest.SHA256 = Hash(o.value(QStringLiteral("SHA256")));
    if (Manifest.SHA256.isEmpty())
        return Bad("SHA256");
    const QJsonValue files = o.value(QStringLiteral("Files"));
    if (!files.isObject() || files.toObject().isEmpty())
        return Bad("Files");
    const QJsonObject list = files.toObject();
    // Every path and hash is checked; the first bad entry fails the whole manifest.
    for (auto it = list.begin(); it != list.end(); ++it) {
        const QByteArray h = Hash(it.value());
        if (!SafeReleasePath(it.key()) || h.isEmpty()) {
            Error = QStringLiteral("The release manifest names the file \"%1\", which is refused.").arg(it.key());
            return false;
        }
        Manifest.Files.insert(it.key(), h);
    }
    return true;
}

TAnswerRead ReadQueryAnswer(const QByteArray& Bytes, TQueryAnswer& Answer)
{
    Answer = TQueryAnswer();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Bytes, &error);
    // Empty bytes are refused outright, together with text that is not valid JSON or not an
    // object.
    if (Bytes.isEmpty() || error.error != QJsonParseError::NoError || !doc.isObject())
        return TAnswerRead::NotAnObject;
    const QJsonObject o = doc.object();
    const auto Base64 = [&o](const char* Name) {
        const QJsonValue v = o.value(QLatin1String(Name));
        if (!v.isString())
            return QByteArray();
        // With AbortOnBase64DecodingErrors, any character that is not Base64 gives nothing, so the
        // member counts as empty and the answer as NotSigned.
        const auto decoded =
            QByteArray::fromBase64Encoding(v.toString().trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? *decoded : QByteArray();
    };
    Answer.Manifest = Base64("Manifest");
    Answer.Signature = Base64("Signature");
    if (Answer.Manifest.isEmpty() || Answer.Signature.isEmpty())
        return TAnswerRead::NotSigned;
    // Checked only once both signed parts are present; any of these members, whatever its value,
    // rejects the answer.
    for (const char* claim : {"FileInfo", "LastUpdate", "DownloadSize"})
        if (o.contains(QLatin1String(claim)))
            return TAnswerRead::UnsignedClaims;
    return TAnswerRead::Ok;
}

QUrl TUpdateServer::QueryUrl() const
{
    // An unreadable GUID gives an empty registry form, so the address then ends with "ID=".
    return QUrl(Address + QLatin1String(UpdateQueryPath) + RegistryGUID(GUID));
}

QUrl TUpdateServer::DownloadUrl() const
{
    return QUrl(Address + QLatin1String(UpdateDownloadPath) + RegistryGUID(GUID));
}

// ---- folders and the log ----

void TUpdateContext::LOG(const QString& Text) const
{
    // OwnFolder may create the base folder here. Failures to open or write the log are ignored.
    if (!Paths.DevMachine || !OwnFolder(Paths.BaseDir))
        return;
    QFile f(Paths.LogFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u' ' + Text +
             QStringLiteral("\r\n"))
                .toUtf8());
}

QString TUpdateContext::TmpDir() const
{
    // The base folder is checked first because the staging folder lies inside it.
    if (!OwnFolder(Paths.BaseDir) || !OwnFolder(Paths.TmpDir))
        return QString();
    return Paths.TmpDir;
}

QString TUpdateContext::StagedProgram() const
{
    // Built from Paths.TmpDir as text; unlike TmpDir(), no folder is made or checked.
    return Paths.TmpDir + QLatin1String(StagedTree) + QStringLiteral("bin/") + QFileInfo(ProgramFile).fileName();
}

bool IsZipFile(const QString& FileName)
{
    QFile f(FileName);
    // Only the first four bytes are read and passed to IsZipData.
    return f.open(QIODevice::ReadOnly) && IsZipData(f.read(4));
}

bool DeleteSingleFile(const QString& FileName, const TUpdateContext& Context)
{
    const bool ok = QFile::remove(FileName);
    Context.LOG((ok ? QStringLiteral("Deleted ") : QStringLiteral("Unable to delete ")) + FileName);
    return ok;
}

bool KillTree(const QString& Dir, bool Remove, const TUpdateContext& Context)
{
    QDir d(Dir);
    // A missing folder counts as removed. A link whose target is missing is deleted as a link.
    if (!d.exists())
        return !QFileInfo(Dir).isSymLink() || QFile::remove(Dir);
    const QFileInfoList entries =
        d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries) {
        // Real subfolders are removed whole. Links and files are deleted one by one (a link is
        // removed, not followed), and the log file is left in place.
        if (e.isDir() && !e.isSymLink()) {
            if (!QDir(e.filePath()).removeRecursively()) {
                Context.LOG(QStringLiteral("Unable to remove ") + e.filePath());
                return false;
            }
            Context.LOG(QStringLiteral("Removed ") + e.filePath());
        } else if (!SameFile(e.filePath(), Context.Paths.LogFile)) {
            if (!DeleteSingleFile(e.filePath(), Context))
                return false;
        }
    }
    // With Remove false the emptied folder stays; otherwise rmdir must also succeed.
    return !Remove || d.rmdir(d.absolutePath());
}

bool Cleanup(const TUpdateContext& Context)
{
    bool ok = true;
    // A program that runs from the staging folder is the new copy itself; its folder stays.
    if (QFileInfo(Context.Paths.TmpDir).isDir() &&
        !SamePath(Context.ProgramFile).startsWith(SamePath(Context.Paths.TmpDir) + u'/'))
        ok = KillTree(Context.Paths.TmpDir, true, Context);
    // The log is removed only when the staging step succeeded and only off the developer's
    // machine.
    if (ok && !Context.Paths.DevMachine && QFileInfo::exists(Context.Paths.LogFile))
        ok = QFile::remove(Context.Paths.LogFile);
    return ok;
}

bool MoveFile(const QString& Source, const QString& Target, const QByteArray& SHA256, const TUpdateContext& Context,
              QString& Error)
{
    const QByteArray dst = QFile::encodeName(Target);
    struct stat old {};
    const bool replacing = lstat(dst.constData(), &old) == 0;
    // Because lstat is used, a link or folder at Target is refused instead of being written
    // through.
    if (replacing && !S_ISREG(old.st_mode)) {
        Error = QStringLiteral("%1 is not a plain file.").arg(Target);
        return false;
    }
    // With a hash given and a Target that already matches, nothing is written, so its owner, mode
    // and times stay.
    if (replacing && !SHA256.isEmpty() && FileHash(Target) == SHA256) {
        Context.LOG(QStringLiteral("Unchanged ") + Target);
        return true;
    }
    // O_NOFOLLOW makes a link as Source fail to open; fstat then checks the file that was actually
    // opened.
    const int in = open(QFile::encodeName(Source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat src {};
    if (in < 0 || fstat(in, &src) != 0 || !S_ISREG(src.st_mode)) {
        Error = QStringLiteral("The new file %1 cannot be read.").arg(Source);
        if (in >= 0)
            close(in);
        return false;
    }
    // The owner and permissions the file will have: those of the one it replaces, else its folder's.
    const QString folder = QFileInfo(Target).absolutePath();
    uid_t uid;
    gid_t gid;
    mode_t mode;
    if (replacing) {
        uid = old.st_uid;
        gid = old.st_gid;
        mode = old.st_mode & 0777;
    } else {
        struct stat dir {};
        if (stat(QFile::encodeName(folder).constData(), &dir) != 0) {
            Error = QStringLiteral("The folder %1 cannot be read: %2.").arg(folder, SystemError());
            close(in);
            return false;
        }
        uid = dir.st_uid;
        gid = dir.st_gid;
        // A new file takes its folder's bits, masked to 0666 unless Source has an execute bit:
        // folder 0755 with source 0644 gives 0644, with source 0755 gives 0755.
        mode = dir.st_mode & ((src.st_mode & 0111) ? 0777 : 0666);
    }
    Context.LOG(QStringLiteral("Copy ") + Source + QStringLiteral(" -> ") + Target);

    // The temporary file sits in the target's own folder, so the final rename stays within one
    // file system.
    const QString temp = folder + QStringLiteral("/.") + QFileInfo(Target).fileName() + QStringLiteral(".tb-new");
    const QByteArray tmp = QFile::encodeName(temp);
    unlink(tmp.constData());
    // A leftover from an earlier run is unlinked first; O_EXCL with O_NOFOLLOW then fails on
    // anything else put there, rather than writing through it. It stays 0600 until its final mode
    // is set.
    const int out = open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        Error = QStringLiteral("%1 cannot be written: %2.").arg(temp, SystemError());
        close(in);
        return false;
    }
    const auto Fail = [&](const QString& Why) {
        Error = Why;
        close(in);
        close(out);
        unlink(tmp.constData());
        return false;
    };
    // The bytes are checked as they are copied, so nothing can be swapped in between the check and the copy.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0)
            return Fail(QStringLiteral("The new file %1 cannot be read: %2.").arg(Source, SystemError()));
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer, n));
        // write may take fewer bytes than asked, so it repeats until the whole chunk is written.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, size_t(n - done));
            if (w < 0)
                return Fail(QStringLiteral("%1 cannot be written: %2.").arg(temp, SystemError()));
            done += w;
        }
    }
    if (!SHA256.isEmpty() && hash.result() != SHA256)
        return Fail(QStringLiteral("The new file %1 does not match the signed manifest.").arg(Source));
    // Owner first and mode afterwards, so the mode set last is the one the file keeps.
    if ((uid != geteuid() || gid != getegid()) && fchown(out, uid, gid) != 0)
        return Fail(
            QStringLiteral("%1 cannot be given the owner of the file it replaces: %2.").arg(Target, SystemError()));
    // fsync before the rename, so the name never points at a file whose bytes are not yet on disk.
    if (fchmod(out, mode) != 0 || fsync(out) != 0)
        return Fail(QStringLiteral("%1 cannot be written: %2.").arg(temp, SystemError()));
    close(in);
    // rename swaps the file in one step. On failure the temporary file is removed and Target is
    // left as it was.
    if (close(out) != 0 || rename(tmp.constData(), dst.constData()) != 0) {
        Error = QStringLiteral("%1 cannot be replaced: %2.").arg(Target, SystemError());
        unlink(tmp.constData());
        return false;
    }
    return true;
}

bool MoveFiles(const QString& SourceDir, const QString& Prefix, const QMap<QString, QByteArray>& Files,
               const TUpdateContext& Context, QString& Error)
{
    // The program itself comes last, so that a failure on the way leaves the old one in place.
    const QString program = QStringLiteral("bin/") + QFileInfo(Context.ProgramFile).fileName();
    // QMap iterates in key order, so the files go in sorted path order, with the program file
    // appended at the end.
    QStringList order;
    for (auto it = Files.begin(); it != Files.end(); ++it)
        if (it.key() != program)
            order << it.key();
    if (Files.contains(program))
        order << program;
    for (const QString& f : order) {
        if (!SafeReleasePath(f)) {
            Error = QStringLiteral("The file name \"%1\" is refused.").arg(f);
            return false;
        }
        // QFileInfo gives "." as the path of a top-level name such as "readme", so no folder is
        // made for it; "lib/x.so" makes "lib".
        if (!MakeFolders(Prefix, QFileInfo(f).path() == u"." ? QString() : QFileInfo(f).path(), Error) ||
            !MoveFile(QDir(SourceDir).filePath(f), QDir(Prefix).filePath(f), Files.value(f), Context, Error)) {
            Context.LOG(QStringLiteral("  Failed: ") + Error);
            return false;
        }
    }
    return true;
}

bool ProtectedDirectory(const QString& Dir)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name;
    // Eight random characters plus ".$$$"; the file is made with O_EXCL, so an existing file is
    // never reused.
    for (int i = 0; i < 8; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
    const QByteArray path = QFile::encodeName(QDir(Dir).filePath(name + QStringLiteral(".$$$")));
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Any failure to create the file counts as protected, whatever the reason.
    if (fd < 0)
        return true;
    close(fd);
    // The probe file is removed at once; only whether it could be made matters.
    unlink(path.constData());
    return false;
}

bool RunningAsAdmin()
{
    return geteuid() == 0;
}

bool PackageManagedProgram(const QString& ProgramFile)
{
    // The resolved path is tested, so a link outside /usr whose target is under /usr counts as
    // package-managed.
    const QString path = SamePath(ProgramFile);
    return path.startsWith(QStringLiteral("/usr/")) && !path.startsWith(QStringLiteral("/usr/local/"));
}

// ---- the updater role ----

QStringList WithoutUpdateSwitches(const QStringList& Arguments)
{
    // Matches "/AUTOUPDATE" alone or followed by ':' or '=' and any value, in any letter case;
    // DotMatchesEverything lets a value that contains line breaks still match.
    static const QRegularExpression autoUpdate(QStringLiteral("^/AUTOUPDATE([:=].*)?$"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
    QStringList out;
    for (const QString& a : Arguments)
        if (!autoUpdate.match(a).hasMatch() && a.compare(u"/ELEVATED", Qt::CaseInsensitive) != 0)
            out << a;
    return out;
}

TUpdaterHost SystemUpdaterHost()
{
    TUpdaterHost host;
    host.RunningAsAdmin = [] { return RunningAsAdmin(); };
    host.ProtectedDirectory = [](const QString& Dir) { return ProtectedDirectory(Dir); };
    host.StartDetached = [](const QString& Program, const QStringList& Args, const QString& Dir) {
        return QProcess::startDetached(Program, Args, Dir);
    };
    host.RunElevated = [](const QString& Program, const QStringList& Args) {
        const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        // No pkexec on the PATH gives ElevationMissing, without starting anything.
        if (pkexec.isEmpty())
            return ElevationMissing;
        // QProcess::execute waits for pkexec and returns a negative code when it cannot start or
        // crashes; those negative codes also count as declined.
        const int code = QProcess::execute(pkexec, QStringList{Program} + Args);
        // pkexec: 126 when the user dismissed the dialog, 127 when not authorised.
        return code == 126 || code == 127 || code < 0 ? ElevationDeclined : code;
    };
    host.Report = [](const QString& Text) { std::fprintf(stderr, "tarnbrook: %s\n", Text.toLocal8Bit().constData()); };
    return host;
}

QString TakeUpdateFailure(const TUpdateContext& Context)
{
    // The failure file is read only from a base folder that passes IsOwnFolder, and never through
    // a link.
    if (!IsOwnFolder(Context.Paths.BaseDir))
        return QString();
    QFile f(Context.Paths.BaseDir + QLatin1String(FailureFile));
    if (QFileInfo(f.fileName()).isSymLink() || !f.open(QIODevice::ReadOnly))
        return QString();
    // At most 4096 bytes are read; the file is removed after reading, even when it is empty.
    const QString why = QString::fromUtf8(f.read(4096)).trimmed();
    f.remove();
    return why;
}
