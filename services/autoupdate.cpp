#include "services/autoupdate.h"
#include "services/inifiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUuid>
#include <sodium.h>

#include "core/exceptions.h"
#include "services/commandline.h"
#include "services/updatearchive.h"
#include "tarnbrook_version.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString Hex8(quint32 Code)
{
    return QStringLiteral("%1").arg(Code, 8, 16, QLatin1Char('0')).toUpper();
}

// The user the update works for: under pkexec the one who asked for the elevation.
uint UpdateUserId()
{
#ifdef Q_OS_UNIX
    if (geteuid() == 0) {
        bool ok = false;
        const uint asked = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
        if (ok)
            return asked;
    }
    return getuid();
#else
    return 0;
#endif
}

// A folder the user alone owns: made with mode 0700 when missing; refused when it is a link or someone else's.
bool OwnFolder(const QString& Dir)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(QDir::cleanPath(Dir));
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != UpdateUserId())
        return false;
    return (st.st_mode & 077) == 0 || chmod(path.constData(), 0700) == 0;
#else
    return QDir().mkpath(Dir);
#endif
}

QString SamePath(const QString& P)
{
    const QFileInfo fi(P);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

bool SameFile(const QString& A, const QString& B)
{
    return SamePath(A) == SamePath(B);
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

// Replaces Target by Source in one step (a rename, or a copy next to Target and a rename when the two lie on
// different file systems), so Target is never half written. With Keep the source stays where it is.
bool ReplaceFile(const QString& Source, const QString& Target, bool Keep, QString& Error)
{
#ifdef Q_OS_UNIX
    const QByteArray src = QFile::encodeName(Source), dst = QFile::encodeName(Target);
    if (!Keep) {
        if (rename(src.constData(), dst.constData()) == 0)
            return true;
        if (errno != EXDEV) {
            Error = QString::fromLocal8Bit(strerror(errno));
            return false;
        }
    }
    const QString temp = Target + QStringLiteral(".tb-new");
    QFile::remove(temp);
    if (!QFile::copy(Source, temp)) {
        Error = QStringLiteral("cannot copy to ") + temp;
        return false;
    }
    QFile::setPermissions(temp, QFile::permissions(Source));
    if (rename(QFile::encodeName(temp).constData(), dst.constData()) != 0) {
        Error = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(temp);
        return false;
    }
    return Keep || QFile::remove(Source);
#else
    QFile::remove(Target);
    const bool ok = Keep ? QFile::copy(Source, Target) : QFile::rename(Source, Target);
    if (!ok)
        Error = QStringLiteral("cannot replace ") + Target;
    return ok;
#endif
}

// A time stamp at exactly 01:00:00 counts as midnight of its day and one at 23:00:00 as midnight of the next,
// so files whose times differ only by a summer-time hour still count as the same.
QDateTime NormalisedTime(QDateTime T)
{
    const QTime t = T.time();
    if (t == QTime(1, 0))
        T.setTime(QTime(0, 0));
    else if (t == QTime(23, 0))
        T = QDateTime(T.date().addDays(1), QTime(0, 0), T.timeZone());
    return T;
}

QStringList AddedSwitch(const QStringList& Args, const QString& Switch)
{
    QStringList out = Args;
    out << Switch;
    return out;
}

} // namespace

// ---- values ----

QString RegistryGUID(const QString& Text)
{
    const QUuid id = QUuid::fromString(Text.trimmed());
    return id.isNull() ? QString() : id.toString(QUuid::WithBraces).toUpper();
}

double VersionValue(const QString& Version)
{
    QString v = Version.trimmed();
    const qsizetype dot = v.lastIndexOf(u'.');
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
        if (s > 0 && s < 253402300800.0)
            return QDateTime::fromSecsSinceEpoch(qint64(s)).toLocalTime();
        return std::nullopt;
    }
    if (!Value.isString())
        return std::nullopt;
    const QString s = Value.toString().trimmed();
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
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
        const QTime t = QTime::fromString(s, s.count(u':') == 2 ? QStringLiteral("H:mm:ss") : QStringLiteral("H:mm"));
        if (t.isValid())
            return QDateTime(QDate::currentDate(), t);
        return std::nullopt;
    }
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
    if (DownloadSize > 0)
        q += QStringLiteral(" (") + SizeText(DownloadSize) + u')';
    return q;
}

TAnswerRead ReadQueryAnswer(const QByteArray& Bytes, TQueryAnswer& Answer)
{
    Answer = TQueryAnswer();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Bytes, &error);
    if (Bytes.isEmpty() || error.error != QJsonParseError::NoError || !doc.isObject())
        return TAnswerRead::NotAnObject;
    const QJsonObject o = doc.object();
    const std::optional<QDateTime> last = ReadDateTime(o.value(QStringLiteral("LastUpdate")));
    if (!last)
        return TAnswerRead::NoLastUpdate;
    Answer.LastUpdate = *last;
    const QJsonValue info = o.value(QStringLiteral("FileInfo"));
    if (info.isObject()) {
        Answer.HasFileInfo = true;
        const QJsonValue v = info.toObject().value(QStringLiteral("ProductVersion"));
        if (v.isString())
            Answer.ProductVersion = v.toString().trimmed();
    }
    const QJsonValue size = o.value(QStringLiteral("DownloadSize"));
    if (size.isDouble() && size.toDouble() >= 0 && size.toDouble() <= 4294967295.0)
        Answer.DownloadSize = quint64(size.toDouble());
    else if (size.isString()) {
        bool ok = false;
        const quint32 n = size.toString().trimmed().toUInt(&ok);
        if (ok)
            Answer.DownloadSize = n;
    }
    const QJsonValue sig = o.value(QStringLiteral("Signature"));
    if (sig.isString()) {
        const auto decoded = QByteArray::fromBase64Encoding(sig.toString().trimmed().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            Answer.Signature = *decoded;
    }
    return TAnswerRead::Ok;
}

bool VerifySignature(const QByteArray& Data, const QByteArray& Signature, const QByteArray& PublicKey)
{
    if (Signature.size() != crypto_sign_BYTES || PublicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    if (sodium_init() < 0)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(Signature.constData()),
                                       reinterpret_cast<const unsigned char*>(Data.constData()), quint64(Data.size()),
                                       reinterpret_cast<const unsigned char*>(PublicKey.constData())) == 0;
}

bool AllowedUpdateUrl(const QUrl& Url)
{
    if (!Url.isValid() || Url.host().isEmpty())
        return false;
    const QString scheme = Url.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    const QString host = Url.host().toLower();
    if (host == u"localhost")
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

THttpResult HttpGet(QNetworkAccessManager& Http, const QUrl& Url, qint64 MaxSize, int TimeoutMs)
{
    THttpResult result;
    if (!AllowedUpdateUrl(Url)) {
        result.Error = QStringLiteral("Refused to ask %1: only HTTPS is allowed").arg(Url.toString());
        return result;
    }
    QNetworkRequest request(Url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(TimeoutMs);
    QNetworkReply* reply = Http.get(request);
    QString refused;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&, reply](const QUrl& To) {
        if (AllowedUpdateUrl(To)) {
            emit reply->redirectAllowed();
        } else {
            refused = QStringLiteral("Refused to follow a redirect to %1").arg(To.toString());
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&, reply](qint64 Received, qint64 Total) {
        if ((Received > MaxSize || Total > MaxSize) && refused.isEmpty()) {
            refused = QStringLiteral("The download from %1 is larger than %2 bytes").arg(Url.toString()).arg(MaxSize);
            reply->abort();
        }
    });
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!refused.isEmpty())
        result.Error = refused;
    else if (reply->error() != QNetworkReply::NoError)
        result.Error = reply->errorString();
    else {
        result.Data = reply->readAll();
        result.Ok = true;
    }
    reply->deleteLater();
    return result;
}

QUrl TUpdateServer::QueryUrl() const
{
    return QUrl(Address + QLatin1String(UpdateQueryPath) + RegistryGUID(GUID));
}

QUrl TUpdateServer::DownloadUrl() const
{
    return QUrl(Address + QLatin1String(UpdateDownloadPath) + RegistryGUID(GUID));
}

// ---- folders and the log ----

TUpdatePaths DefaultUpdatePaths(const QString& ProgramFile)
{
    TUpdatePaths p;
    p.BaseDir = QDir::tempPath() + QStringLiteral("/AutoUpdate-") + QString::number(UpdateUserId()) + u'/';
    p.TmpDir = p.BaseDir + QFileInfo(ProgramFile).completeBaseName() + u'/';
    p.LogFile = p.BaseDir + QStringLiteral("AutoUpdate.LOG");
    p.DevMachine = QDir(DevelopmentFolder()).exists();
    return p;
}

void TUpdateContext::LOG(const QString& Text) const
{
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
    if (!OwnFolder(Paths.BaseDir) || !OwnFolder(Paths.TmpDir))
        return QString();
    return Paths.TmpDir;
}

bool IsZipFile(const QString& FileName)
{
    QFile f(FileName);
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
    if (!d.exists())
        return !QFileInfo(Dir).isSymLink() || QFile::remove(Dir);
    const QFileInfoList entries =
        d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries) {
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
    return !Remove || d.rmdir(d.absolutePath());
}

bool Cleanup(const TUpdateContext& Context)
{
    const QString tmp = Context.Paths.TmpDir + QFileInfo(Context.ProgramFile).fileName();
    bool ok = !QFileInfo::exists(tmp) || SameFile(tmp, Context.ProgramFile) || QFile::remove(tmp);
    if (ok && !Context.Paths.DevMachine && QFileInfo::exists(Context.Paths.LogFile))
        ok = QFile::remove(Context.Paths.LogFile);
    return ok;
}

bool MoveFile(const QString& Source, const QString& Target, const TUpdateContext& Context)
{
    if (SameFile(Source, Target) || SameFile(Source, Context.Paths.LogFile) || SameFile(Target, Context.ProgramFile))
        return true;
    QString error;
    if (SameFile(Source, Context.ProgramFile)) {
        Context.LOG(QStringLiteral("Copy ") + Source + QStringLiteral(" -> ") + Target);
        if (!ReplaceFile(Source, Target, true, error)) {
            Context.LOG(QStringLiteral("  Failed: ") + error);
            return false;
        }
        return true;
    }
    const QFileInfo s(Source), t(Target);
    if (s.exists() && t.exists() && s.size() == t.size() &&
        qAbs(NormalisedTime(s.lastModified()).secsTo(NormalisedTime(t.lastModified()))) <= 2) {
        Context.LOG(QStringLiteral("Unchanged ") + Target);
        return DeleteSingleFile(Source, Context);
    }
    Context.LOG(QStringLiteral("Move ") + Source + QStringLiteral(" -> ") + Target);
    if (!ReplaceFile(Source, Target, false, error)) {
        Context.LOG(QStringLiteral("  Failed: ") + error);
        return false;
    }
    return true;
}

bool MoveFiles(const QString& SourceDir, const QString& TargetDir, const TUpdateContext& Context)
{
    QDir source(SourceDir);
    if (!source.exists())
        return false;
    // A build folder's Debug/Release and Win32/Win64 levels hold only the program; the rest belongs above them.
    QString adjusted = QDir::cleanPath(TargetDir);
    const auto Up = [&adjusted](std::initializer_list<const char*> Names) {
        const QString last = QFileInfo(adjusted).fileName();
        for (const char* n : Names)
            if (last.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) {
                adjusted = QFileInfo(adjusted).path();
                return;
            }
    };
    Up({"Debug", "Release"});
    Up({"Win32", "Win64"});
    if (!QDir().mkpath(TargetDir))
        return false;
    const QString program = QFileInfo(Context.ProgramFile).fileName();
    const QFileInfoList entries =
        source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries) {
        if (e.isSymLink())
            continue; // nothing that came out of an update archive is a link
        bool ok;
        if (e.isDir())
            ok = MoveFiles(e.filePath(), QDir(adjusted).filePath(e.fileName()), Context);
        else if (e.fileName() == program)
            ok = MoveFile(e.filePath(), QDir(TargetDir).filePath(e.fileName()), Context);
        else
            ok = QDir().mkpath(adjusted) && MoveFile(e.filePath(), QDir(adjusted).filePath(e.fileName()), Context);
        if (!ok)
            return false;
    }
    return true;
}

bool ProtectedDirectory(const QString& Dir)
{
#ifdef Q_OS_UNIX
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name;
    for (int i = 0; i < 8; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
    const QByteArray path = QFile::encodeName(QDir(Dir).filePath(name + QStringLiteral(".$$$")));
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    close(fd);
    unlink(path.constData());
    return false;
#else
    QFile f(QDir(Dir).filePath(QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".$$$")));
    if (!f.open(QIODevice::NewOnly | QIODevice::ReadWrite))
        return true;
    f.remove();
    return false;
#endif
}

bool RunningAsAdmin()
{
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}

bool RunningUnderDebugger()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toInt() != 0;
    return false;
}

bool PackageManagedProgram(const QString& ProgramFile)
{
    const QString path = SamePath(ProgramFile);
    return path.startsWith(QStringLiteral("/usr/")) && !path.startsWith(QStringLiteral("/usr/local/"));
}

// ---- the check and the download ----

void CheckUpdate(const TUpdateServer& Server, bool Force, bool RunUpdate, const TRunningProgram& Program,
                 const TUpdateContext& Context, TUpdateHost& Host, QNetworkAccessManager& Http)
{
    const QUrl query = Server.QueryUrl();
    Context.LOG(QStringLiteral("CheckUpdate(%1, %2, %3)")
                    .arg(RegistryGUID(Server.GUID), Force ? QStringLiteral("True") : QStringLiteral("False"),
                         RunUpdate ? QStringLiteral("True") : QStringLiteral("False")));
    const THttpResult got = HttpGet(Http, query, 1 << 20, Server.TimeoutMs);
    if (!got.Ok)
        Context.LOG(QStringLiteral("Exception ENetworkError: ") + got.Error + QStringLiteral(" (") + query.toString() +
                    u')');
    TQueryAnswer answer;
    switch (ReadQueryAnswer(got.Data, answer)) {
    case TAnswerRead::NotAnObject:
        return;
    case TAnswerRead::NoLastUpdate:
        Context.LOG(QStringLiteral("Unable to read LastUpdate field"));
        return;
    case TAnswerRead::Ok:
        break;
    }
    Context.LOG(QStringLiteral("LastUpdate = ") + answer.LastUpdate.toString(Qt::ISODate));

    bool update = false;
    QString latest;
    if (answer.HasFileInfo) {
        latest = answer.ProductVersion;
        if (latest.isEmpty()) {
            Context.LOG(QStringLiteral("Unable to read ProductVersion field from FileInfo Element"));
        } else {
            Context.LOG(QStringLiteral("Current = ") + Program.Version + QStringLiteral(", Latest = ") + latest);
            const double current = VersionValue(Program.Version), newest = VersionValue(latest);
            if (current < newest)
                update = true;
            else if (current == newest && Host.UnderDebugger && Host.UnderDebugger())
                update = Host.ConfirmDefYes(QStringLiteral("Update Current v") + Program.Version +
                                            QStringLiteral(" despite the same version online?"));
            if (!Force) {
                const QString ignore = Host.ReadIgnoreVersion ? Host.ReadIgnoreVersion() : QString();
                if (!ignore.isEmpty())
                    Context.LOG(QStringLiteral("IgnoreVersion = ") + ignore);
                if (update && latest == ignore)
                    update = false;
            }
        }
    } else {
        Context.LOG(QStringLiteral("Unable to read FileInfo Element"));
        Context.LOG(QStringLiteral("EXE TimeStamp: ") + Program.FileTime.toString(Qt::ISODate));
        update = Program.FileTime < answer.LastUpdate;
    }
    if (!update) {
        Context.LOG(QStringLiteral("Not updating"));
        return;
    }

    const QString question =
        UpdateQuestion(latest, answer.LastUpdate, Program.Version, Program.FileTime, answer.DownloadSize);
    Context.LOG(QString(question).replace(u'\n', u' '));

    // A program the package manager installed leaves installing to it.
    if (Program.PackageManaged) {
        Host.Information(question.left(question.lastIndexOf(QStringLiteral("\n\n"))) +
                         QStringLiteral("\n\nPlease install it with your system's package manager."));
        if (Host.ConfirmDefNo(QStringLiteral("Ignore this version?")))
            Host.WriteIgnoreVersion(latest);
        return;
    }
    if (RunUpdate || Host.ConfirmDefYes(question + u'?')) {
        if (!Update(Server, answer, Program, Context, Host, Http))
            Host.ErrorMsg(QStringLiteral("Unable to update!"));
    } else if (Host.ConfirmDefNo(QStringLiteral("Ignore this version?"))) {
        Host.WriteIgnoreVersion(latest);
    }
}

bool Update(const TUpdateServer& Server, const TQueryAnswer& Answer, const TRunningProgram& Program,
            const TUpdateContext& Context, TUpdateHost& Host, QNetworkAccessManager& Http)
{
    const QString exe = Context.ProgramFile;
    Context.LOG(QStringLiteral("Update(%1, %2)").arg(RegistryGUID(Server.GUID), exe));
    const QString tmpDir = Context.TmpDir();
    if (tmpDir.isEmpty() || !KillTree(tmpDir, false, Context))
        return false;

    // Nothing downloaded reaches the disk before its signature has been checked.
    const THttpResult got = HttpGet(Http, Server.DownloadUrl(), MaxUpdateSize, Server.TimeoutMs);
    if (!got.Ok)
        throw TException(got.Error);
    if (!VerifySignature(got.Data, Answer.Signature, Server.PublicKey)) {
        Context.LOG(QStringLiteral("  Signature check failed"));
        return false;
    }

    const QString name = QFileInfo(exe).fileName();
    const QString N = tmpDir + name;
    if (IsZipData(got.Data)) {
        Context.LOG(QStringLiteral("UnZipping"));
        try {
            ExtractUpdateArchive(got.Data, tmpDir);
        } catch (const EUpdateArchiveError& e) {
            Context.LOG(QStringLiteral("Exception EUpdateArchiveError: ") + e.message());
            KillTree(tmpDir, true, Context);
            return false;
        }
        if (!QFileInfo(N).isFile()) {
            KillTree(tmpDir, true, Context);
            return false;
        }
        QFile::setPermissions(N, QFile::permissions(N) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    } else {
        QFile f(N);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(got.Data) != got.Data.size())
            return false;
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                         QFile::ReadOther | QFile::ExeOther);
    }

    // The user's own arguments, then the switch that names the program to replace.
    const QStringList args = AddedSwitch(Program.Arguments, QStringLiteral("/AUTOUPDATE=") + exe);
    Context.LOG(N + u' ' + JoinArguments(args));
    if (Host.StartDetached(N, args, QFileInfo(exe).absolutePath())) {
        Context.LOG(QStringLiteral("Terminating 1"));
        Host.Terminate();
        return true;
    }
    Context.LOG(QStringLiteral("  Failed: ") + Hex8(0) + QStringLiteral(": the new copy could not be started"));
    return false;
}

// ---- the updater role ----

QStringList WithoutUpdateSwitches(const QStringList& Arguments)
{
    static const QRegularExpression autoUpdate(QStringLiteral("^/AUTOUPDATE([:=].*)?$"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
    QStringList out;
    for (const QString& a : Arguments)
        if (!autoUpdate.match(a).hasMatch() && a != u"/ELEVATED")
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
        if (pkexec.isEmpty())
            return -1;
        const int code = QProcess::execute(pkexec, QStringList{Program} + Args);
        // pkexec: 126 when the user dismissed the dialog, 127 when not authorised.
        return code == 126 || code == 127 || code < 0 ? -1 : code;
    };
    return host;
}

std::optional<int> AutoUpdateStartup(const QStringList& Arguments, const TUpdateContext& Context,
                                     const TUpdaterHost& Host)
{
    try {
        Context.LOG(QStringLiteral("INITIALIZATION"));
        const QStringList CMD = Arguments;
        const QString Source = Context.ProgramFile;
        TCommandLineParser parser(JoinArguments(CMD), Source);
        QString Target = Trim(parser.ParamStr(QStringLiteral("AUTOUPDATE")));
        const bool elevated = CMD.contains(QStringLiteral("/ELEVATED")) && Host.RunningAsAdmin();
        // The elevated copy runs with another user's environment; its own folder is the download folder.
        const QString TMP = elevated ? Source : Context.Paths.TmpDir + QFileInfo(Source).fileName();
        Context.LOG(QStringLiteral("Source = ") + Source);
        Context.LOG(QStringLiteral("Target = ") + Target);
        Context.LOG(QStringLiteral("TMP = ") + TMP);

        if (Target.isEmpty()) {
            Cleanup(Context);
            return std::nullopt;
        }
        if (QFileInfo(TMP).isFile() && !SameFile(TMP, Source) && FileHash(TMP) == FileHash(Source)) {
            Cleanup(Context);
            return std::nullopt;
        }
        if (QFileInfo(Target).isDir())
            Target = QDir(Target).filePath(QFileInfo(Source).fileName());
        Target = QFileInfo(Target).absoluteFilePath();
        const QString targetDir = QFileInfo(Target).absolutePath();
        const QStringList userArgs = WithoutUpdateSwitches(CMD);

        if (Host.ProtectedDirectory(targetDir) && !Host.RunningAsAdmin()) {
            const QStringList args = AddedSwitch(CMD, QStringLiteral("/ELEVATED"));
            Context.LOG(Source + u' ' + JoinArguments(args));
            // The elevated copy only moves the files; this copy, still the user's, then starts the program.
            const int code = Host.RunElevated(Source, args);
            if (code != 0) {
                Context.LOG(QStringLiteral("Elevated copy ended with %1").arg(code));
                return std::nullopt;
            }
            Context.LOG(Target + u' ' + JoinArguments(userArgs));
            Context.LOG(Host.StartDetached(Target, userArgs, targetDir) ? QStringLiteral("Terminating 2")
                                                                        : QStringLiteral("Failed!"));
            return 0;
        }

        const QString tmpDir = QFileInfo(TMP).absolutePath();
        Context.LOG(tmpDir + QStringLiteral(" -> ") + targetDir);
        if (MoveFiles(tmpDir, targetDir, Context)) {
            Context.LOG(QStringLiteral("AUTOUPDATE detected"));
            Context.LOG(JoinArguments(userArgs));
            if (elevated)
                return 0; // the user's copy that asked for the elevation starts the program
            const bool started = Host.StartDetached(Target, userArgs, targetDir);
            Context.LOG(started ? QStringLiteral("Terminating 2") : QStringLiteral("Failed!"));
            return 0;
        }
        Context.LOG(QStringLiteral("Move failed: ") + Hex8(quint32(errno)) + QStringLiteral(": ") +
                    QString::fromLocal8Bit(strerror(errno)));
        Context.LOG(QStringLiteral("Removing ") + tmpDir);
        KillTree(tmpDir, true, Context);
        // An elevated copy never opens a window; the copy that waits for it starts normally instead.
        if (elevated)
            return 1;
        return std::nullopt;
    } catch (const std::exception& e) {
        Context.LOG(QStringLiteral("Exception ") + QString::fromLocal8Bit(e.what()));
        return std::nullopt;
    }
}
