/*
 * Loads the update module's table on first use and sends the update check and the updater start-up
 * through it. UpdateModule caches the table or the failure reason in a function-local static, so
 * every caller sees the same outcome. CheckUpdateWithModule hands off to the table, or without it
 * fails as a failed question does. UpdaterStartup cleans up on a normal start without loading
 * anything; otherwise it tries the module beside the running copy, then the installed program's.
 */
#include "services/updateloader.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

#include "core/programmodule.h"
#include "services/updateapi.h"

namespace {

// State of the single load: the once flag, the table found and, on failure, its reason.
struct TModule {
    std::once_flag Once;
    const TUpdateApi* Api = nullptr;
    QString Error;
};

// The table of the module at File; null with the reason in words.
const TUpdateApi* loadTable(const QString& File, QString& Error)
{
    const QString cannot = QStringLiteral("Updates cannot be checked: the module %1 cannot be loaded: ")
                               .arg(QLatin1String(UpdateModuleFile));
    QString why;
    const TUpdateApi* api = LoadModuleTable<TUpdateApi>(File, TB_UPDATE_API_SYMBOL, TB_UPDATE_API_VERSION, why);
    if (!api)
        Error = cannot + why;
    return api;
}

// The installed program an updater role works for (/AUTOUPDATE=PATH), or empty.
QString InstalledProgram(const QStringList& Arguments)
{
    for (const QString& a : Arguments)
        if (a.startsWith(QLatin1String("/AUTOUPDATE"), Qt::CaseInsensitive) && a.size() > 12 &&
            (a[11] == u'=' || a[11] == u':'))
            return QDir::cleanPath(a.mid(12).trimmed());
    return QString();
}

} // namespace

const TUpdateApi* UpdateModule(QString& Error)
{
    static TModule m;
    // call_once runs the load at most once, even with concurrent callers; every later call copies
    // the same table and error.
    std::call_once(m.Once, [] { m.Api = loadTable(ProgramModuleFile(QLatin1String(UpdateModuleFile)), m.Error); });
    Error = m.Error;
    return m.Api;
}

void CheckUpdateWithModule(const TUpdateServer& Server, bool Force, bool RunUpdate, const TRunningProgram& Program,
                           const TUpdateContext& Context, const TUpdateHost& Host, QObject& Owner,
                           std::function<void()> Done)
{
    QString why;
    if (const TUpdateApi* api = UpdateModule(why))
        return api->CheckUpdate(Server, Force, RunUpdate, Program, Context, Host, Owner, std::move(Done));
    Context.LOG(QLatin1String(UnableToUpdate) + u' ' + why);
    if (Force)
        Host.ErrorMsg(QLatin1String(UnableToUpdate) + QStringLiteral("\n\n") + why);
    if (Done)
        Done();
}

std::optional<int> UpdaterStartup(const QStringList& Arguments, const TUpdateServer& Server, const QString& Version,
                                  const TUpdateContext& Context, const TUpdaterHost& Host)
{
    if (WithoutUpdateSwitches(Arguments).size() == Arguments.size()) {
        // A normal start: what an earlier update left behind goes.
        Cleanup(Context);
        return std::nullopt;
    }
    QString why, installedWhy;
    const TUpdateApi* api = UpdateModule(why);
    // A release of the program file alone brings no module: the installed program's serves its new copy.
    const QString installed = InstalledProgram(Arguments);
    // Tried only when the module beside the running copy is missing and /AUTOUPDATE named an
    // absolute path; this second load is not cached.
    if (!api && QFileInfo(installed).isAbsolute())
        api = loadTable(ModuleFileOf(installed, QLatin1String(UpdateModuleFile)), installedWhy);
    if (api)
        return api->AutoUpdateStartup(Arguments, Server, Version, Context, Host);
    Context.LOG(QLatin1String(UnableToUpdate) + u' ' + why);
    if (Host.Report)
        Host.Report(QLatin1String(UnableToUpdate) + u' ' + why);
    return RefusedCode;
}
