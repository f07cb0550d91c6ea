#pragma once
// Keeping the program current: asking the update server for the latest release, comparing versions, asking the
// user, downloading a signed release into the program's temporary folder and handing over to the new copy, which
// (in its updater role at start-up) moves its files over the installed ones and starts the installed program
// again with the user's own arguments.
//
// Headless: QtCore, QtNetwork and libsodium. Everything that meets the user or the process (questions, settings,
// starting programs, ending the process) arrives as callbacks, so all of it runs in tests without windows.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QJsonValue;
class QNetworkAccessManager;

// The two requests, appended to the server address and followed by the update identifier.
inline constexpr char UpdateQueryPath[] = "Query.asp?ID=";
inline constexpr char UpdateDownloadPath[] = "Download.asp?ID=";

// Text: a GUID in any usual form; result: its registry form ("{8-4-4-4-12}" in upper case), or empty.
QString RegistryGUID(const QString& Text);

// A version text as a number: one digit after the last period counts as two ("1.5" is 1.05, older than 1.12);
// a period or a comma is the decimal separator; anything unreadable ("1.2.3") is 0.
double VersionValue(const QString& Version);

// A date-time member of the query answer: seconds since 1970 (a number above 0 or a string of digits), "HH:MM",
// "HH:MM:SS" (today at that time), "YYYYMMDD", or ISO 8601; in local time. Nothing for any other value.
std::optional<QDateTime> ReadDateTime(const QJsonValue& Value);

// "05 Jan 2022": English month names, whatever the locale.
QString UpdateDate(const QDateTime& Time);
// "1.50 MiB", "12.00 KiB", "812 bytes" (powers of 1024).
QString SizeText(quint64 Bytes);

// The question put to the user (without its "?").
QString UpdateQuestion(const QString& Latest, const QDateTime& LastUpdate, const QString& Current,
                       const QDateTime& FileTime, quint64 DownloadSize);

// What the query answer says.
struct TQueryAnswer {
    QDateTime LastUpdate;
    bool HasFileInfo = false;
    QString ProductVersion; // empty when FileInfo has none
    quint64 DownloadSize = 0;
    QByteArray Signature; // decoded from "Signature"; empty when missing or not Base64
};
enum class TAnswerRead { Ok, NotAnObject, NoLastUpdate };
TAnswerRead ReadQueryAnswer(const QByteArray& Bytes, TQueryAnswer& Answer);

// Ed25519 check of Data against a detached Signature and a 32-byte PublicKey.
bool VerifySignature(const QByteArray& Data, const QByteArray& Signature, const QByteArray& PublicKey);

// Addresses the updater talks to: HTTPS anywhere, plain HTTP only on the loopback address.
bool AllowedUpdateUrl(const QUrl& Url);

struct THttpResult {
    bool Ok = false;
    QByteArray Data;
    QString Error;
};
// GET of Url into memory, following only redirects to allowed addresses, refusing more than MaxSize bytes and
// giving up when nothing arrives for TimeoutMs. Waits in a local event loop that repaints but takes no input.
THttpResult HttpGet(QNetworkAccessManager& Http, const QUrl& Url, qint64 MaxSize, int TimeoutMs);

// The update server of this build.
struct TUpdateServer {
    QString Address;      // base address; empty: no updates at all
    QString GUID;         // the product's update identifier, any GUID form
    QByteArray PublicKey; // Ed25519 key that signs releases (32 bytes)
    int TimeoutMs = 15000;
    QUrl QueryUrl() const;
    QUrl DownloadUrl() const;
};

// Where the update keeps its files. BaseDir and TmpDir end with '/'.
struct TUpdatePaths {
    QString BaseDir;         // the user's own folder below the system's temporary folder
    QString TmpDir;          // BaseDir + program name: the download and the new copy
    QString LogFile;         // BaseDir + "AutoUpdate.LOG"
    bool DevMachine = false; // logging happens only on the developer's machine
};
// The paths for ProgramFile: $TMPDIR (or /tmp) + "/AutoUpdate-<user id>/", and the development folder's test.
TUpdatePaths DefaultUpdatePaths(const QString& ProgramFile);

// The running program and the update folders, shared by every step.
struct TUpdateContext {
    QString ProgramFile; // the running program file
    TUpdatePaths Paths;
    // Appends "date time text" to the log file on the developer's machine; nothing elsewhere.
    void LOG(const QString& Text) const;
    // The temporary folder, made when missing (owner only, and only when the base folder is the user's own and
    // no link); empty when that fails.
    QString TmpDir() const;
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
    std::function<bool()> UnderDebugger;
    // Starts Program detached in Dir; false when it cannot be started.
    std::function<bool(const QString& Program, const QStringList& Args, const QString& Dir)> StartDetached;
    // Ends the process at once with exit code 0 (tests record it and return).
    std::function<void()> Terminate;
};

// The check: question, comparison, the user's answers and, when agreed, Update. Force offers a skipped version
// too; RunUpdate takes Yes without asking. A failed download request throws TException with its message.
void CheckUpdate(const TUpdateServer& Server, bool Force, bool RunUpdate, const TRunningProgram& Program,
                 const TUpdateContext& Context, TUpdateHost& Host, QNetworkAccessManager& Http);

// Download, signature check, unpacking into the temporary folder and hand-over to the new copy. Returns false on
// the failures the user is told about as "Unable to update!"; after a successful hand-over it calls
// Host.Terminate and returns true. A failed download request throws TException.
bool Update(const TUpdateServer& Server, const TQueryAnswer& Answer, const TRunningProgram& Program,
            const TUpdateContext& Context, TUpdateHost& Host, QNetworkAccessManager& Http);

// The updater role's access to the process.
struct TUpdaterHost {
    std::function<bool()> RunningAsAdmin;
    std::function<bool(const QString& Dir)> ProtectedDirectory;
    std::function<bool(const QString& Program, const QStringList& Args, const QString& Dir)> StartDetached;
    // Runs Program with administrator rights and waits; its exit code, or -1 when it could not run or the user
    // declined.
    std::function<int(const QString& Program, const QStringList& Args)> RunElevated;
};
// The real process: geteuid, ProtectedDirectory, QProcess::startDetached and pkexec.
TUpdaterHost SystemUpdaterHost();

// The updater role at start-up, before any window. Arguments: the command line without the program. Returns the
// exit code when the process has finished its work and must end now; nothing for a normal start.
std::optional<int> AutoUpdateStartup(const QStringList& Arguments, const TUpdateContext& Context,
                                     const TUpdaterHost& Host);

// Arguments without the hand-over switches "/AUTOUPDATE" (with its value) and "/ELEVATED".
QStringList WithoutUpdateSwitches(const QStringList& Arguments);

// The pieces of the updater role.
bool Cleanup(const TUpdateContext& Context);
bool MoveFiles(const QString& SourceDir, const QString& TargetDir, const TUpdateContext& Context);
bool MoveFile(const QString& Source, const QString& Target, const TUpdateContext& Context);
bool KillTree(const QString& Dir, bool Remove, const TUpdateContext& Context);
bool IsZipFile(const QString& FileName);
bool DeleteSingleFile(const QString& FileName, const TUpdateContext& Context);
// True when no new file can be made in Dir.
bool ProtectedDirectory(const QString& Dir);
bool RunningAsAdmin();
// True while a debugger is attached to the process.
bool RunningUnderDebugger();
// True for a program file that the system's package manager installed (below /usr, but not /usr/local).
bool PackageManagedProgram(const QString& ProgramFile);
