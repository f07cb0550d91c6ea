#pragma once
// The update check and the updater roles through the update module (tarnbrook-update.so), loaded the first time
// one of them runs, so that the programs do not link QtNetwork and libsodium. LoadProgramModule
// (core/programmodule.h) finds the module.
#include <QString>
#include <functional>
#include <optional>

#include "services/autoupdate.h"

class QObject;
struct TUpdateApi;

inline constexpr char UpdateModuleFile[] = "tarnbrook-update.so";

// The module's table, loaded on the first call, once for the process; null when it cannot be loaded, with the
// reason in Error ("Updates cannot be checked: the module tarnbrook-update.so cannot be loaded: ...").
const TUpdateApi* UpdateModule(QString& Error);

// CheckUpdate (services/updatemodule/updatecheck.h) with the network client the module keeps on Owner. Without
// the module the check fails as a question that failed does: logged, told to the user only when Force, and Done
// runs.
void CheckUpdateWithModule(const TUpdateServer& Server, bool Force, bool RunUpdate, const TRunningProgram& Program,
                           const TUpdateContext& Context, const TUpdateHost& Host, QObject& Owner,
                           std::function<void()> Done = {});

// AutoUpdateStartup: a normal start only cleans up what an earlier update left, without the module; the updater
// roles run in the module: the one beside the running program (the staged release's), else the installed
// program's (a release of the program file alone brings none). Without either the role is refused (exit code
// RefusedCode, the reason reported).
std::optional<int> UpdaterStartup(const QStringList& Arguments, const TUpdateServer& Server, const QString& Version,
                                  const TUpdateContext& Context, const TUpdaterHost& Host);
