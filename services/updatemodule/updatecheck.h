#pragma once
// The updater's network and signature work: asking the server, downloading the release and checking the
// signatures of manifests, for the check and for the updater roles. It is built into the update module
// (tarnbrook-update.so), which the programs load when they need it (services/updateloader.h); the tests link it
// directly. QtNetwork and libsodium.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

#include "services/autoupdate.h"

class QNetworkAccessManager;
class QNetworkReply;

// Ed25519 check of Data against a detached Signature and a 32-byte PublicKey.
bool VerifySignature(const QByteArray& Data, const QByteArray& Signature, const QByteArray& PublicKey);

// Addresses the updater talks to: HTTPS anywhere, plain HTTP only on the loopback address.
bool AllowedUpdateUrl(const QUrl& Url);

struct THttpResult {
    bool Ok = false;
    QByteArray Data;
    QString Error; // in words, for the user
};
// GET of Url into memory without waiting for it: follows only redirects to allowed addresses, refuses more than
// MaxSize bytes, gives up when DeadlineMs have passed since the start (0: no overall deadline) or nothing arrived
// for StallMs, and calls Done once with the result. Progress reports the bytes received and expected (-1 when
// unknown). The returned reply may be aborted to cancel (Done then says so).
QNetworkReply* HttpGet(QNetworkAccessManager& Http, const QUrl& Url, qint64 MaxSize, int DeadlineMs, int StallMs,
                       std::function<void(const THttpResult&)> Done, std::function<void(qint64, qint64)> Progress = {});

// The check, started at once and never waited for: question, signature and version checks, the user's answers
// and, when agreed, Update. Force ("Check for Update") offers a skipped version too and tells the user when there
// is nothing newer or the question failed; RunUpdate takes Yes without asking. Done runs when the check has
// ended without a hand-over. The work belongs to Http: it ends with it.
void CheckUpdate(const TUpdateServer& Server, bool Force, bool RunUpdate, const TRunningProgram& Program,
                 const TUpdateContext& Context, const TUpdateHost& Host, QNetworkAccessManager& Http,
                 std::function<void()> Done = {});

// The updater roles at start-up, before any window ("/AUTOUPDATE=PATH", with "/ELEVATED" in the copy that runs
// with the administrator's rights). Arguments: the command line without the program; Version: the running
// program's own. Returns the exit code when the process has finished its work and must end now; nothing for a
// normal start. The roles exist only when Server has an address; they move only the files the signed manifest
// names, only out of the program's own staging folder, and refuse anything else with a message.
std::optional<int> AutoUpdateStartup(const QStringList& Arguments, const TUpdateServer& Server, const QString& Version,
                                     const TUpdateContext& Context, const TUpdaterHost& Host);
