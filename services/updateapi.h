#pragma once
// The table of functions the update module (services/updatemodule, tarnbrook-update.so) gives the programs. Qt
// types cross it (both sides use the same Qt); QtNetwork's and libsodium's do not, so the programs link neither.
#include <QStringList>
#include <functional>
#include <optional>

#include "services/autoupdate.h"

class QObject;

// Raised whenever the table changes; a module of another version is not used.
#define TB_UPDATE_API_VERSION 1
#define TB_UPDATE_API_SYMBOL "tb_update_api"

struct TUpdateApi {
    int Version;
    // CheckUpdate with the network client the module keeps on Owner (made on the first check); the work ends
    // with Owner.
    void (*CheckUpdate)(const TUpdateServer& Server, bool Force, bool RunUpdate, const TRunningProgram& Program,
                        const TUpdateContext& Context, const TUpdateHost& Host, QObject& Owner,
                        std::function<void()> Done);
    // AutoUpdateStartup.
    std::optional<int> (*AutoUpdateStartup)(const QStringList& Arguments, const TUpdateServer& Server,
                                            const QString& Version, const TUpdateContext& Context,
                                            const TUpdaterHost& Host);
};
