/*
 * Does the updater's network and signature work. VerifySignature and AllowedUpdateUrl gate every
 * answer and address, and HttpGet wraps a GET with redirect, size, deadline and stall limits,
 * reporting once through Done. CheckUpdate creates a self-deleting TUpdateJob owned by the HTTP
 * client that runs Start, Answered, Download, Downloaded, and ends through Finish, Fail or a
 * hand-over to the staged copy. AutoUpdateStartup is the updater role: it re-verifies the staged
 * release from disk, asks for elevation when a target folder is protected, moves the signed files
 * into the install prefix and restarts the installed program.
 */
#include "services/updatemodule/updatecheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <memory>
#include <sodium.h>

#include "services/commandline.h"
#include "services/updatearchive.h"

bool VerifySignature(const QByteArray& Data, const QByteArray& Signature, const QByteArray& PublicKey)
{
    // libsodium reads fixed-length buffers from these pointers, so wrong lengths return false
    // before any call.
    if (Signature.size() != crypto_sign_BYTES || PublicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    // sodium_init is negative only on failure; repeated calls after the first are harmless.
    if (sodium_init() < 0)
        return false;
    // The detached check returns 0 only when Signature matches Data under PublicKey.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(Signature.constData()),
                                       reinterpret_cast<const unsigned char*>(Data.constData()), quint64(Data.size()),
                                       reinterpret_cast<const unsigned char*>(PublicKey.constData())) == 0;
}

bool AllowedUpdateUrl(const QUrl& Url)
{
    // A URL without a host, such as a file URL, is refused before the scheme is looked at.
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

namespace {

// A failed request in words.
QString NetworkFailure(const QNetworkReply* Reply, int StallMs)
{
    // Status is 0 when no HTTP answer arrived, so the default branch then gives the generic
    // message.
    const int status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (Reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("The update server refused the connection.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The update server %1 was not found.").arg(Reply->url().host());
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The update server closed the connection before it had sent everything.");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The update server did not answer in time.");
    // HttpGet's own aborts carry their own reason and never reach here, so this wording covers the
    // stall timeout; StallMs 30000 reads "30 seconds".
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Nothing arrived from the update server for %1 seconds.").arg(StallMs / 1000.0);
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The update server's certificate was not accepted.");
    default:
        if (status >= 400)
            return QStringLiteral("The update server answered with the error %1.").arg(status);
        return QStringLiteral("The connection to the update server failed.");
    }
}

} // namespace

QNetworkReply* HttpGet(QNetworkAccessManager& Http, const QUrl& Url, qint64 MaxSize, int DeadlineMs, int StallMs,
                       std::function<void(const THttpResult&)> Done, std::function<void(qint64, qint64)> Progress)
{
    // A refused address still reports through Done, but on a zero-delay timer, so Done runs after
    // HttpGet has returned, as with a network result; the timer dies with Http.
    if (!AllowedUpdateUrl(Url)) {
        THttpResult refused;
        refused.Error = QStringLiteral("The address %1 is refused: only HTTPS is allowed.").arg(Url.toString());
        QTimer::singleShot(0, &Http, [Done, refused] { Done(refused); });
        return nullptr;
    }
    QNetworkRequest request(Url);
    // With this policy each redirect waits for redirectAllowed, which the redirected handler emits
    // only for an allowed target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // StallMs 0 sets no per-request transfer timeout.
    if (StallMs > 0)
        request.setTransferTimeout(StallMs);
    QNetworkReply* reply = Http.get(request);
    // Why this side ended the request, when it did.
    auto why = std::make_shared<QString>();
    QObject::connect(reply, &QNetworkReply::redirected, reply, [why, reply](const QUrl& To) {
        if (AllowedUpdateUrl(To)) {
            emit reply->redirectAllowed();
        } else {
            *why = QStringLiteral("The update server sent the request on to %1, which is refused.").arg(To.toString());
            reply->abort();
        }
    });
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply, [why, reply, MaxSize, Progress](qint64 Received, qint64 Total) {
            // Once a reason is set the reply is being aborted, so later progress is ignored.
            if (!why->isEmpty())
                return;
            // Total is -1 when the length is unknown and never trips this; with MaxSize 1048576 a
            // declared length of 2000000 aborts at the first progress signal.
            if (Received > MaxSize || Total > MaxSize) {
                *why = QStringLiteral("The update server sent more than the %1 bytes expected.").arg(MaxSize);
                reply->abort();
            } else if (Progress) {
                Progress(Received, Total);
            }
        });
    if (DeadlineMs > 0)
        QTimer::singleShot(DeadlineMs, reply, [why, reply, DeadlineMs] {
            if (!why->isEmpty() || reply->isFinished())
                return;
            *why = QStringLiteral("The update server did not answer within %1 seconds.").arg(DeadlineMs / 1000.0);
            reply->abort();
        });
    // finished fires once, after an abort too; the result takes this side's reason first, then
    // Qt's error, then the data.
    QObject::connect(reply, &QNetworkReply::finished, reply, [why, reply, StallMs, Done] {
        THttpResult result;
        if (!why->isEmpty())
            result.Error = *why;
        else if (reply->error() != QNetworkReply::NoError)
            result.Error = NetworkFailure(reply, StallMs);
        else {
            result.Data = reply->readAll();
            result.Ok = true;
        }
        // The reply is freed after this handler returns; holders of a QPointer to it see null
        // afterwards.
        reply->deleteLater();
        Done(result);
    });
    return reply;
}

// ---- the check and the download ----

namespace {

// One check, from the question to the hand-over; it lives on the HTTP client and ends itself.
class TUpdateJob : public QObject {
public:
    TUpdateJob(const TUpdateServer& Server, bool Force, bool RunUpdate, const TRunningProgram& Program,
               const TUpdateContext& Context, const TUpdateHost& Host, QNetworkAccessManager& Http,
               std::function<void()> Done)
        : QObject(&Http), FServer(Server), FForce(Force), FRunUpdate(RunUpdate), FProgram(Program), FContext(Context),
          FHost(Host), FHttp(Http), FDone(std::move(Done))
    {
    }

    void Start()
    {
        FContext.LOG(QStringLiteral("CheckUpdate(%1, %2, %3)")
                         .arg(RegistryGUID(FServer.GUID), FForce ? QStringLiteral("True") : QStringLiteral("False"),
                              FRunUpdate ? QStringLiteral("True") : QStringLiteral("False")));
        QPointer<TUpdateJob> self(this);
        // The answer is capped at 1 MiB and has the server's overall deadline but no stall timer;
        // the QPointer makes the callback do nothing once the job is gone.
        HttpGet(FHttp, FServer.QueryUrl(), 1 << 20, FServer.QueryDeadlineMs, 0, [self](const THttpResult& Got) {
            if (self)
                self->Answered(Got);
        });
    }

private:
    // The question failed: logged; told only to the user who asked for the check.
    void QuestionFailed(const QString& Why)
    {
        FContext.LOG(QLatin1String(UnableToUpdate) + u' ' + Why);
        if (FForce)
            FHost.ErrorMsg(QLatin1String(UnableToUpdate) + QStringLiteral("\n\n") + Why);
        Finish();
    }

    void Answered(const THttpResult& Got)
    {
        if (!Got.Ok)
            return QuestionFailed(Got.Error);
        TQueryAnswer answer;
        // Only a well-formed, signed answer with no unsigned claims goes on.
        switch (ReadQueryAnswer(Got.Data, answer)) {
        case TAnswerRead::NotAnObject:
            return QuestionFailed(QStringLiteral("The update server's answer cannot be read."));
        case TAnswerRead::NotSigned:
            return QuestionFailed(QStringLiteral("The update server's answer is not signed."));
        case TAnswerRead::UnsignedClaims:
            return QuestionFailed(QStringLiteral("The update server's answer holds versions or dates that are not "
                                                 "signed."));
        case TAnswerRead::Ok:
            break;
        }
        // The raw manifest bytes are verified before ReadManifest parses them, so unsigned content
        // never fills FManifest.
        if (!VerifySignature(answer.Manifest, answer.Signature, FServer.PublicKey))
            return QuestionFailed(QStringLiteral("The release's signature does not match this program's key."));
        QString error;
        if (!ReadManifest(answer.Manifest, FManifest, error))
            return QuestionFailed(error);
        // A validly signed manifest for another product under the same key is refused.
        if (FManifest.Product != RegistryGUID(FServer.GUID))
            return QuestionFailed(QStringLiteral("The release is for another product."));
        // The exact signed bytes are kept to be staged, so that the updater role can verify them
        // again.
        FSignature = answer.Signature;
        FManifestBytes = answer.Manifest;
        FContext.LOG(QStringLiteral("LastUpdate = ") + FManifest.Date.toString(Qt::ISODate));

        // Only the signed version decides, and only a newer one is offered.
        const QString latest = FManifest.Version;
        FContext.LOG(QStringLiteral("Current = ") + FProgram.Version + QStringLiteral(", Latest = ") + latest);
        bool update = VersionValue(FProgram.Version) < VersionValue(latest);
        // Without Force a version the user chose to ignore is not offered; Force offers it anyway.
        if (update && !FForce) {
            const QString ignore = FHost.ReadIgnoreVersion ? FHost.ReadIgnoreVersion() : QString();
            if (!ignore.isEmpty())
                FContext.LOG(QStringLiteral("IgnoreVersion = ") + ignore);
            if (latest == ignore)
                update = false;
        }
        if (!update) {
            FContext.LOG(QStringLiteral("Not updating"));
            // Only a check the user asked for hears that nothing is newer; an automatic one ends
            // silently.
            if (FForce && VersionValue(FProgram.Version) >= VersionValue(latest))
                FHost.Information(NewestVersionText(FProgram.Version));
            return Finish();
        }

        const QString question =
            UpdateQuestion(latest, FManifest.Date, FProgram.Version, FProgram.FileTime, FManifest.Size);
        FContext.LOG(QString(question).replace(u'\n', u' '));
        // A program the package manager installed leaves installing to it.
        if (FProgram.PackageManaged) {
            // The question's last paragraph, after the final blank line, is replaced by the
            // package-manager hint.
            FHost.Information(question.left(question.lastIndexOf(QStringLiteral("\n\n"))) +
                              QStringLiteral("\n\nPlease install it with your system's package manager."));
            if (FHost.ConfirmDefNo(QStringLiteral("Ignore this version?")))
                FHost.WriteIgnoreVersion(latest);
            return Finish();
        }
        // RunUpdate downloads without asking; declining offers to ignore this version from now on.
        if (FRunUpdate || FHost.ConfirmDefYes(question + u'?'))
            return Download();
        if (FHost.ConfirmDefNo(QStringLiteral("Ignore this version?")))
            FHost.WriteIgnoreVersion(latest);
        Finish();
    }

    void Download()
    {
        FContext.LOG(QStringLiteral("Update(%1, %2)").arg(RegistryGUID(FServer.GUID), FContext.ProgramFile));
        // TmpDir() returns empty when the folder cannot be made or is not the user's own.
        FStaging = FContext.TmpDir();
        if (FStaging.isEmpty())
            return Fail(QStringLiteral("The staging folder %1 cannot be made, or it is not the user's own.")
                            .arg(FContext.Paths.TmpDir));
        // Emptied first, so that the staged tree holds only this release.
        if (!KillTree(FStaging, false, FContext))
            return Fail(QStringLiteral("The staging folder %1 cannot be emptied.").arg(FStaging));
        QPointer<TUpdateJob> self(this);
        // Nothing downloaded reaches the disk before it matches the signed manifest.
        FReply = HttpGet(
            FHttp, FServer.DownloadUrl(), qint64(FManifest.Size), 0, FServer.StallMs,
            [self](const THttpResult& Got) {
                if (self)
                    self->Downloaded(Got);
            },
            [self](qint64 Received, qint64 Total) {
                if (self && self->FHost.DownloadProgress)
                    self->FHost.DownloadProgress(Received, Total);
            });
        // The host gets a cancel action; FCancelled lets Downloaded take the resulting abort as
        // the user's choice rather than a failure.
        if (FHost.DownloadStarted)
            FHost.DownloadStarted([self] {
                if (self && self->FReply) {
                    self->FCancelled = true;
                    self->FReply->abort();
                }
            });
    }

    void Downloaded(const THttpResult& Got)
    {
        // The reply is already queued for deletion; a cancel after this point finds no reply and
        // does nothing.
        FReply = nullptr;
        if (FHost.DownloadEnded)
            FHost.DownloadEnded();
        // A cancel removes the staging folder and ends without an error message.
        if (FCancelled) {
            FContext.LOG(QStringLiteral("Download cancelled"));
            KillTree(FStaging, true, FContext);
            return Finish();
        }
        if (!Got.Ok)
            return Fail(Got.Error);
        // The whole download must have the signed size and SHA-256 before anything is unpacked.
        if (quint64(Got.Data.size()) != FManifest.Size || Sha256(Got.Data) != FManifest.SHA256)
            return Fail(QStringLiteral("The download does not match the release's signed manifest."));

        // Running /opt/x/bin/tool, for example, makes the release hold "bin/tool".
        const QString program = QStringLiteral("bin/") + QFileInfo(FContext.ProgramFile).fileName();
        if (!FManifest.Files.contains(program))
            return Fail(QStringLiteral("The release does not hold the program %1.").arg(program));
        QList<TUpdateArchiveEntry> entries;
        if (IsZipData(Got.Data)) {
            FContext.LOG(QStringLiteral("UnZipping"));
            try {
                entries = ReadUpdateArchive(Got.Data);
            } catch (const EUpdateArchiveError& e) {
                return Fail(e.message());
            }
            // Folder entries, whose names end in '/', are dropped, because the manifest names
            // files only.
            entries.removeIf([](const TUpdateArchiveEntry& E) { return E.Name.endsWith(u'/'); });
        } else {
            // Data that is not a zip is the bare program file, staged under the program's name.
            entries << TUpdateArchiveEntry{program, Got.Data, true};
        }
        // The archive holds exactly the files of the manifest, each as signed.
        QMap<QString, QByteArray> found;
        for (const TUpdateArchiveEntry& e : entries)
            found.insert(e.Name, Sha256(e.Data));
        // The map collapses duplicate names, so the size check catches an archive that repeats a
        // file; map equality rejects any extra, missing or differently hashed file.
        if (found != FManifest.Files || found.size() != entries.size())
            return Fail(QStringLiteral("The release holds other files than its signed manifest names."));
        // The program always gets the executable bit, whatever the archive said.
        for (TUpdateArchiveEntry& e : entries)
            if (e.Name == program)
                e.Executable = true;
        const QString tree = FStaging + QLatin1String(StagedTree);
        try {
            if (!QDir().mkpath(tree))
                throw EUpdateArchiveError(QStringLiteral("The folder %1 cannot be made.").arg(tree));
            WriteUpdateEntries(entries, tree);
        } catch (const EUpdateArchiveError& e) {
            return Fail(e.message());
        }
        // The manifest and signature go beside the tree, where ReadStagedRelease looks for them.
        if (!WriteAll(FStaging + QLatin1String(StagedManifest), FManifestBytes) ||
            !WriteAll(FStaging + QLatin1String(StagedSignature), FSignature))
            return Fail(QStringLiteral("The staging folder %1 cannot be written.").arg(FStaging));

        // The user's own arguments, then the switch that names the program to replace.
        const QString copy = FContext.StagedProgram();
        // /AUTOUPDATE names the running program as the file to replace; the staged copy reads it
        // back in AutoUpdateStartup.
        const QStringList args = AddedSwitch(FProgram.Arguments, QStringLiteral("/AUTOUPDATE=") + FContext.ProgramFile);
        FContext.LOG(copy + u' ' + JoinArguments(args));
        // The staged copy starts in the installed program's folder.
        if (!FHost.StartDetached(copy, args, QFileInfo(FContext.ProgramFile).absolutePath()))
            return Fail(QStringLiteral("The new copy %1 could not be started.").arg(copy));
        FContext.LOG(QStringLiteral("Terminating 1"));
        // On a hand-over FDone is not called; the host ends this process.
        FHost.Terminate();
        deleteLater();
    }

    static bool WriteAll(const QString& Path, const QByteArray& Data)
    {
        QFile f(Path);
        // Succeeds only when the file opens and every byte is written.
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Data) == Data.size();
    }

    // A failed update: said in words, the staging folder cleaned, the program carries on.
    void Fail(const QString& Why)
    {
        FContext.LOG(QLatin1String(UnableToUpdate) + u' ' + Why);
        // FStaging is empty when the failure came before a staging folder was chosen.
        if (!FStaging.isEmpty())
            KillTree(FStaging, true, FContext);
        // Unlike QuestionFailed, a failed download is always shown, Force or not.
        FHost.ErrorMsg(QLatin1String(UnableToUpdate) + QStringLiteral("\n\n") + Why);
        Finish();
    }

    // Every path except the hand-over ends here; deleteLater keeps the job alive until the current
    // callback returns.
    void Finish()
    {
        if (FDone)
            FDone();
        deleteLater();
    }

    TUpdateServer FServer;
    bool FForce, FRunUpdate;
    TRunningProgram FProgram;
    TUpdateContext FContext;
    TUpdateHost FHost;
    QNetworkAccessManager& FHttp;
    std::function<void()> FDone;
    TReleaseManifest FManifest;
    QByteArray FManifestBytes, FSignature;
    QString FStaging;
    // Turns null when the reply is deleted, so the cancel action cannot reach a freed reply.
    QPointer<QNetworkReply> FReply;
    bool FCancelled = false;
};

} // namespace

void CheckUpdate(const TUpdateServer& Server, bool Force, bool RunUpdate, const TRunningProgram& Program,
                 const TUpdateContext& Context, const TUpdateHost& Host, QNetworkAccessManager& Http,
                 std::function<void()> Done)
{
    (new TUpdateJob(Server, Force, RunUpdate, Program, Context, Host, Http, std::move(Done)))->Start();
}

// ---- the updater role ----

namespace {

// The staged release, checked as the updater finds it: the staging folder is the user's own, this program runs
// from it, and the manifest there is signed for this product and this very version.
bool RunsFromOwnStaging(const TUpdateContext& Context, QString& Error)
{
    // The updater role runs only as the staged copy itself.
    if (!SameFile(Context.ProgramFile, Context.StagedProgram())) {
        Error = QStringLiteral("The updater runs only as %1.").arg(Context.StagedProgram());
        return false;
    }
    // Both the base folder and the staging folder must belong to the user.
    if (!IsOwnFolder(Context.Paths.BaseDir) || !IsOwnFolder(Context.Paths.TmpDir)) {
        Error = QStringLiteral("The staging folder %1 is not the user's own (mode 0700).").arg(Context.Paths.TmpDir);
        return false;
    }
    return true;
}

bool ReadStagedRelease(const TUpdateServer& Server, const QString& Version, const TUpdateContext& Context,
                       TReleaseManifest& Manifest, QString& Error)
{
    const QString staging = Context.Paths.TmpDir;
    QFile m(staging + QLatin1String(StagedManifest)), s(staging + QLatin1String(StagedSignature));
    if (!m.open(QIODevice::ReadOnly) || !s.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("The staging folder holds no signed manifest.");
        return false;
    }
    // At most 1 MiB of manifest and 1024 bytes of signature are read; a signature of the wrong
    // length fails VerifySignature.
    const QByteArray manifest = m.read(1 << 20);
    if (!VerifySignature(manifest, s.read(1024), Server.PublicKey)) {
        Error = QStringLiteral("The staged manifest is not signed with this program's key.");
        return false;
    }
    if (!ReadManifest(manifest, Manifest, Error))
        return false;
    // The release must be this running copy's own version, so a staged copy cannot install some
    // other staged release.
    if (Manifest.Product != RegistryGUID(Server.GUID) || VersionValue(Manifest.Version) != VersionValue(Version)) {
        Error = QStringLiteral("The staged release is not this program's version.");
        return false;
    }
    if (!Manifest.Files.contains(QStringLiteral("bin/") + QFileInfo(Context.ProgramFile).fileName())) {
        Error = QStringLiteral("The staged release does not hold this program.");
        return false;
    }
    // Every file is checked before the first one moves (and again as it is copied).
    for (auto it = Manifest.Files.begin(); it != Manifest.Files.end(); ++it)
        if (FileHash(staging + QLatin1String(StagedTree) + it.key()) != it.value()) {
            Error = QStringLiteral("The staged file %1 does not match the signed manifest.").arg(it.key());
            return false;
        }
    return true;
}

// The nearest folder that exists on the way to Path.
QString ExistingFolder(QString Path)
{
    // Walks up parent paths until one is a folder or the path stops changing at the root; with
    // prefix /opt/x and key "share/x/data" it stops at the first existing parent, such as
    // /opt/x/share.
    while (!QFileInfo(Path).isDir() && Path != QFileInfo(Path).path())
        Path = QFileInfo(Path).path();
    return Path;
}

} // namespace

std::optional<int> AutoUpdateStartup(const QStringList& Arguments, const TUpdateServer& Server, const QString& Version,
                                     const TUpdateContext& Context, const TUpdaterHost& Host)
{
    const QStringList CMD = Arguments;
    const QStringList userArgs = WithoutUpdateSwitches(CMD);
    // WithoutUpdateSwitches removes the updater switches, so an unchanged count means a normal
    // start.
    if (userArgs.size() == CMD.size()) {
        // A normal start: what an earlier update left behind goes.
        Cleanup(Context);
        return std::nullopt;
    }
    // A refusal leaves the installed program untouched and exits with RefusedCode.
    const auto Refuse = [&](const QString& Why) {
        Context.LOG(QLatin1String(UnableToUpdate) + u' ' + Why);
        if (Host.Report)
            Host.Report(QLatin1String(UnableToUpdate) + u' ' + Why);
        return std::optional<int>(RefusedCode);
    };
    // Without a server address this build has no updater roles.
    if (Server.Address.isEmpty())
        return Refuse(QStringLiteral("This build does not update itself: /AUTOUPDATE and /ELEVATED are refused."));
    try {
        Context.LOG(QStringLiteral("INITIALIZATION"));
        const QString Source = Context.ProgramFile;
        // The installed program's path as it was passed, whatever characters it holds.
        static const QRegularExpression autoUpdate(QStringLiteral("^/AUTOUPDATE[:=](.*)$"),
                                                   QRegularExpression::CaseInsensitiveOption |
                                                       QRegularExpression::DotMatchesEverythingOption);
        QString Target;
        for (const QString& a : CMD)
            if (const QRegularExpressionMatch m = autoUpdate.match(a); m.hasMatch())
                Target = QDir::cleanPath(Trim(m.captured(1)));
        const bool elevated = CMD.contains(QStringLiteral("/ELEVATED"), Qt::CaseInsensitive);
        Context.LOG(QStringLiteral("Source = ") + Source);
        Context.LOG(QStringLiteral("Target = ") + Target);
        // /ELEVATED is accepted only in a process that really has the administrator's rights.
        if (elevated && !Host.RunningAsAdmin())
            return Refuse(QStringLiteral("/ELEVATED belongs to the copy that runs with the administrator's rights."));
        TReleaseManifest manifest;
        QString why;
        if (!RunsFromOwnStaging(Context, why))
            return Refuse(why);
        // The installed program: PREFIX/bin/NAME, as "cmake --install" put it.
        const QFileInfo target(Target);
        // The target must be an absolute regular file, not a symlink, with the running copy's
        // name, in a folder named bin; /usr/local/bin/tool gives the prefix /usr/local.
        if (!target.isAbsolute() || !target.isFile() || target.isSymLink() ||
            target.fileName() != QFileInfo(Source).fileName() || QFileInfo(target.path()).fileName() != u"bin")
            return Refuse(QStringLiteral("/AUTOUPDATE must name the installed program, PREFIX/bin/%1.")
                              .arg(QFileInfo(Source).fileName()));
        const QString targetDir = target.path();
        const QString prefix = QFileInfo(targetDir).path();
        const QString tree = Context.Paths.TmpDir + QLatin1String(StagedTree);

        // Failures of the user's copy: the reason is left for the installed program, which starts again as it was.
        const auto Fail = [&](const QString& Why) {
            Context.LOG(QLatin1String(UnableToUpdate) + u' ' + Why);
            if (IsOwnFolder(Context.Paths.BaseDir)) {
                QFile f(Context.Paths.BaseDir + QLatin1String(FailureFile));
                if (!QFileInfo(f.fileName()).isSymLink() && f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    f.write(Why.toUtf8());
            }
            if (IsOwnFolder(Context.Paths.TmpDir))
                KillTree(Context.Paths.TmpDir, true, Context);
            if (Host.StartDetached(Target, userArgs, targetDir))
                return 0;
            if (Host.Report)
                Host.Report(QLatin1String(UnableToUpdate) + u' ' + Why);
            return MoveFailedCode;
        };

        if (!ReadStagedRelease(Server, Version, Context, manifest, why))
            return elevated ? Refuse(why) : Fail(why);

        bool needsAdmin = false;
        // Stops at the first file whose nearest existing folder is protected.
        for (auto it = manifest.Files.begin(); it != manifest.Files.end() && !needsAdmin; ++it)
            needsAdmin = Host.ProtectedDirectory(ExistingFolder(QDir(prefix).filePath(it.key())));
        if (needsAdmin && !Host.RunningAsAdmin()) {
            const QStringList args = AddedSwitch(CMD, QStringLiteral("/ELEVATED"));
            Context.LOG(Source + u' ' + JoinArguments(args));
            // The elevated copy only moves the files; this copy, still the user's, then starts the program.
            const int code = Host.RunElevated(Source, args);
            Context.LOG(QStringLiteral("Elevated copy ended with %1").arg(code));
            if (code == ElevationDeclined)
                return Fail(QStringLiteral("The administrator's permission was not given."));
            if (code == ElevationMissing)
                return Fail(QStringLiteral("pkexec, which asks for the administrator's permission, is not installed."));
            if (code == RefusedCode)
                return Fail(QStringLiteral("The copy with the administrator's rights refused the staged release."));
            if (code != 0)
                return Fail(QStringLiteral("The new files could not be put in place (exit code %1).").arg(code));
            // After a successful elevated move the user's copy starts the program and returns 0,
            // whether or not the start worked.
            Context.LOG(Target + u' ' + JoinArguments(userArgs));
            Context.LOG(Host.StartDetached(Target, userArgs, targetDir) ? QStringLiteral("Terminating 2")
                                                                        : QStringLiteral("Failed!"));
            return 0;
        }

        Context.LOG(tree + QStringLiteral(" -> ") + prefix);
        // Only the files named in the signed manifest move from the staged tree into the prefix.
        if (!MoveFiles(tree, prefix, manifest.Files, Context, why)) {
            // An elevated copy reports and returns MoveFailedCode; the user's copy then turns that
            // nonzero code into its own Fail.
            if (elevated) {
                if (Host.Report)
                    Host.Report(QLatin1String(UnableToUpdate) + u' ' + why);
                return MoveFailedCode;
            }
            return Fail(why);
        }
        Context.LOG(QStringLiteral("AUTOUPDATE detected"));
        Context.LOG(JoinArguments(userArgs));
        if (elevated)
            return 0; // the user's copy that asked for the elevation starts the program
        const bool started = Host.StartDetached(Target, userArgs, targetDir);
        Context.LOG(started ? QStringLiteral("Terminating 2") : QStringLiteral("Failed!"));
        return 0;
    } catch (const std::exception& e) {
        // Any std::exception during the role becomes a refusal with its message.
        return Refuse(QStringLiteral("Exception ") + QString::fromLocal8Bit(e.what()));
    }
}
