#pragma once
// Keeping the program current: asking the update server for the latest release, checking the signed description
// of that release (its manifest), asking the user, downloading the release into the program's own staging folder
// and handing over to the new copy, which (in its updater role at start-up) puts the files the manifest names
// where the installation keeps them and starts the installed program again with the user's own arguments.
//
// Nothing the server says is believed unless the build's key signed it: the product, the version, the date, the
// size and SHA-256 of the download and every file of the release are in the manifest, and the program decides on
// those alone. The question and the download never wait in a nested loop: each step runs when the network answers,
// under a deadline, so the window keeps taking input.
//
// Headless. Everything that meets the user or the process (questions, settings, progress, starting programs,
// ending the process) arrives as callbacks, so all of it runs in tests without windows. What talks to the network
// or checks signatures (QtNetwork, libsodium) is the update module's (services/updatemodule); the programs load it
// when a check or an updater role needs it (services/updateloader.h), so that they do not link those libraries.
#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QJsonValue;

// The two requests, appended to the server address and followed by the update identifier.
inline constexpr char UpdateQueryPath[] = "Query.asp?ID=";
inline constexpr char UpdateDownloadPath[] = "Download.asp?ID=";

// The words every failed update starts with.
inline constexpr char UnableToUpdate[] = "Unable to update!";

// Text: a GUID in any usual form; result: its registry form ("{8-4-4-4-12}" in upper case), or empty.
QString RegistryGUID(const QString& Text);

// A version text as a number: one digit after the last period counts as two ("1.5" is 1.05, older than 1.12);
// a period or a comma is the decimal separator; anything unreadable ("1.2.3") is 0.
double VersionValue(const QString& Version);

// A date-time value: seconds since 1970 (a number above 0 or a string of digits), "HH:MM", "HH:MM:SS" (today at
// that time), "YYYYMMDD", or ISO 8601; in local time. Nothing for any other value.
std::optional<QDateTime> ReadDateTime(const QJsonValue& Value);

// "05 Jan 2022": English month names, whatever the locale.
QString UpdateDate(const QDateTime& Time);
// "1.50 MiB", "12.00 KiB", "812 bytes" (powers of 1024).
QString SizeText(quint64 Bytes);

// The question put to the user (without its "?").
QString UpdateQuestion(const QString& Latest, const QDateTime& LastUpdate, const QString& Current,
                       const QDateTime& FileTime, quint64 DownloadSize);
// "Tarnbrook 1.12 is the newest version."
QString NewestVersionText(const QString& Version);

// The signed description of a release: a JSON object of these members, signed as it stands.
struct TReleaseManifest {
    QString Product;                 // "Product": the update identifier, registry form
    QString Version;                 // "Version": MAJOR.MINOR
    QDateTime Date;                  // "Date": release time
    quint64 Size = 0;                // "Size": bytes of the download
    QByteArray SHA256;               // "SHA256": of the download, 64 hex digits in the text
    QMap<QString, QByteArray> Files; // "Files": path below the installation prefix -> SHA-256 of the file
};
// Reads a manifest; false with Error (in words) when a member is missing or malformed, or a path could leave the
// installation prefix.
bool ReadManifest(const QByteArray& Bytes, TReleaseManifest& Manifest, QString& Error);

// What the query answer carries: the manifest's bytes and their signature (both Base64 in the answer), nothing
// else. An answer that also claims a version, a date or a size outside the manifest ("FileInfo", "LastUpdate",
// "DownloadSize", as answers of old did) is not believed at all.
struct TQueryAnswer {
    QByteArray Manifest;
    QByteArray Signature;
};
enum class TAnswerRead { Ok, NotAnObject, NotSigned, UnsignedClaims };
TAnswerRead ReadQueryAnswer(const QByteArray& Bytes, TQueryAnswer& Answer);

// The update server of a build.
struct TUpdateServer {
    QString Address;             // base address; empty: no updates, and no updater roles, at all
    QString GUID;                // the product's update identifier, any GUID form
    QByteArray PublicKey;        // Ed25519 key that signs release manifests (32 bytes)
    int QueryDeadlineMs = 30000; // the whole question, however slowly the server answers
    int StallMs = 30000;         // the download gives up when nothing arrives for this long
    QUrl QueryUrl() const;
    QUrl DownloadUrl() const;
};
// The server this build was configured with (TB_UPDATE_URL, TB_UPDATE_GUID, TB_UPDATE_PUBLIC_KEY).
TUpdateServer BuildUpdateServer();

// Where the update keeps its files. BaseDir and TmpDir end with '/'.
struct TUpdatePaths {
    QString BaseDir;         // the user's own folder below the system's temporary folder
    QString TmpDir;          // BaseDir + program name: the staging folder of a release
    QString LogFile;         // BaseDir + "AutoUpdate.LOG"
    bool DevMachine = false; // logging happens only on the developer's machine
};
// The paths for ProgramFile: $TMPDIR (or /tmp) + "/AutoUpdate-<user id>/", and the development folder's test.
TUpdatePaths DefaultUpdatePaths(const QString& ProgramFile);

// The staging folder's parts: the release tree (as below the installation prefix), the manifest and its signature.
inline constexpr char StagedTree[] = "release/";
inline constexpr char StagedManifest[] = "release.manifest";
inline constexpr char StagedSignature[] = "release.sig";
// Where the updater leaves the reason of a failure for the installed program to show.
inline constexpr char FailureFile[] = "AutoUpdate.failed";

// The running program and the update folders, shared by every step.
struct TUpdateContext {
    QString ProgramFile; // the running program file
    TUpdatePaths Paths;
    // Appends "date time text" to the log file on the developer's machine; nothing elsewhere.
    void LOG(const QString& Text) const;
    // The staging folder, made when missing (owner only, and only when the base folder is the user's own and
    // no link); empty when that fails.
    QString TmpDir() const;
    // The new copy's program file in the staging folder: TmpDir + "release/bin/" + the program's name.
    QString StagedProgram() const;
};

// The program that checks for updates.
struct TRunningProgram {
    QString Version;             // its product version ("1.12")
    QDateTime FileTime;          // the program file's modification time
    QStringList Arguments;       // its command line without the program
    bool PackageManaged = false; // installed by the system's package manager: never replaced by itself
};

// Everything that meets the user and the process.
struct TUpdateHost {
    std::function<bool(const QString&)> ConfirmDefYes, ConfirmDefNo;
    std::function<void(const QString&)> ErrorMsg, Information;
    std::function<QString()> ReadIgnoreVersion;
    std::function<void(const QString&)> WriteIgnoreVersion;
    // The download: started (with the way to cancel it), progress (bytes, total or -1), ended.
    std::function<void(std::function<void()> Cancel)> DownloadStarted;
    std::function<void(qint64, qint64)> DownloadProgress;
    std::function<void()> DownloadEnded;
    // Starts Program detached in Dir; false when it cannot be started.
    std::function<bool(const QString& Program, const QStringList& Args, const QString& Dir)> StartDetached;
    // Ends the process at once with exit code 0 (tests record it and return).
    std::function<void()> Terminate;
};

// The updater role's access to the process.
struct TUpdaterHost {
    std::function<bool()> RunningAsAdmin;
    std::function<bool(const QString& Dir)> ProtectedDirectory;
    std::function<bool(const QString& Program, const QStringList& Args, const QString& Dir)> StartDetached;
    // Runs Program with administrator rights and waits; its exit code, ElevationDeclined or ElevationMissing.
    std::function<int(const QString& Program, const QStringList& Args)> RunElevated;
    // Tells the person at the terminal why a role was refused (standard error).
    std::function<void(const QString&)> Report;
};
inline constexpr int ElevationDeclined = -1, ElevationMissing = -2;
// The exit codes of an updater role that failed: the files could not be moved; the role was refused.
inline constexpr int MoveFailedCode = 1, RefusedCode = 2;
// The real process: geteuid, ProtectedDirectory, QProcess::startDetached, pkexec and standard error.
TUpdaterHost SystemUpdaterHost();

// The reason of a failed update that the updater left for the installed program (removed as it is read), or empty.
QString TakeUpdateFailure(const TUpdateContext& Context);

// Arguments without the hand-over switches "/AUTOUPDATE" (with its value) and "/ELEVATED".
QStringList WithoutUpdateSwitches(const QStringList& Arguments);

// The pieces of the updater role.
// At a normal start: removes the staging folder (unless this program runs from it) and, off the developer's
// machine, the log.
bool Cleanup(const TUpdateContext& Context);
// Puts every file of Files (path below the prefix -> its SHA-256) from SourceDir into Prefix, the program's own
// file last; false with Error at the first failure. Each file takes the owner and permissions of the one it
// replaces, or of its folder when new; new folders take those of the folder above them.
bool MoveFiles(const QString& SourceDir, const QString& Prefix, const QMap<QString, QByteArray>& Files,
               const TUpdateContext& Context, QString& Error);
// Replaces Target by a copy of Source in one step (a new file beside Target renamed over it), owned and permitted
// as the file it replaces, or as its folder when Target is new (without the execute bits unless Source has them).
// The bytes must have the SHA-256 given (unless it is empty); a Target that already has them stays untouched.
bool MoveFile(const QString& Source, const QString& Target, const QByteArray& SHA256, const TUpdateContext& Context,
              QString& Error);
bool KillTree(const QString& Dir, bool Remove, const TUpdateContext& Context);
bool IsZipFile(const QString& FileName);
bool DeleteSingleFile(const QString& FileName, const TUpdateContext& Context);
// True when no new file can be made in Dir.
bool ProtectedDirectory(const QString& Dir);
bool RunningAsAdmin();
// True for a program file that the system's package manager installed (below /usr, but not /usr/local).
bool PackageManagedProgram(const QString& ProgramFile);

// Pieces the update module shares with the rest.
// The user the update works for: under pkexec the one who asked for the elevation.
uint UpdateUserId();
// True for a folder the user alone owns (mode 0700, no link): what the updater role demands of the staging folder.
bool IsOwnFolder(const QString& Dir);
bool SameFile(const QString& A, const QString& B);
QByteArray Sha256(const QByteArray& Data);
// SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray FileHash(const QString& Path);
QStringList AddedSwitch(const QStringList& Args, const QString& Switch);
