// The main window's update commands (Options > Auto-Update, Check for Update, the check at start) and its shell
// registration button. The work itself is the services' (autoupdate, shellintegration); this file hands them the
// program, the settings and the prompts.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSettings>
#include <QToolButton>

#include "services/autoupdate.h"
#include "services/inifiles.h"
#include "services/prompts.h"
#include "services/shellintegration.h"
#include "tarnbrook_update.h"
#include "viewer/mainform.h"

namespace {

const char* const ConfigSection = "CONFIG";
const char* const UpdateSection = "AutoUpdate";

TUpdateServer BuildServer()
{
    TUpdateServer s;
    s.Address = QStringLiteral(TB_UPDATE_URL);
    s.GUID = QStringLiteral(TB_UPDATE_GUID);
    s.PublicKey = QByteArray::fromBase64(QByteArrayLiteral(TB_UPDATE_PUBLIC_KEY));
    return s;
}

} // namespace

bool TMainForm::UpdatesEnabled()
{
    return !QStringLiteral(TB_UPDATE_URL).isEmpty();
}

bool TMainForm::GetAutoUpdate() const
{
    return INI().ReadBool(QLatin1String(ConfigSection), QStringLiteral("AutoUpdate"), true);
}

void TMainForm::SetAutoUpdate(bool value)
{
    INI().WriteBool(QLatin1String(ConfigSection), QStringLiteral("AutoUpdate"), value);
}

void TMainForm::BuildUpdateItems()
{
    AutoUpdateItem = OptionsMenu->addAction(QStringLiteral("Auto-Update"));
    AutoUpdateItem->setCheckable(true);
    AutoUpdateItem->setChecked(GetAutoUpdate());
    connect(AutoUpdateItem, &QAction::triggered, this, &TMainForm::AutoUpdateItemClick);
    CheckForUpdateItem =
        OptionsMenu->addAction(QStringLiteral("Check for Update"), this, &TMainForm::CheckForUpdateItemClick);
    UpdateSeparator = OptionsMenu->addSeparator();
    for (QAction* a : {AutoUpdateItem, CheckForUpdateItem, UpdateSeparator})
        a->setVisible(UpdatesEnabled());
}

void TMainForm::AutoUpdateItemClick()
{
    SetAutoUpdate(AutoUpdateItem->isChecked());
}

void TMainForm::CheckForUpdateItemClick()
{
    DoUpdate(true);
}

void TMainForm::DoUpdate(bool Force)
{
    if (!UpdatesEnabled())
        return;
    const QString file = QCoreApplication::applicationFilePath();
    TUpdateContext context{file, DefaultUpdatePaths(file)};
    TRunningProgram program;
    program.Version = QStringLiteral(TB_PRODUCT_VERSION);
    program.FileTime = QFileInfo(file).lastModified();
    program.Arguments = QCoreApplication::arguments().mid(1);
    program.PackageManaged = PackageManagedProgram(file);

    TUpdateHost host;
    host.ConfirmDefYes = [](const QString& Q) { return ConfirmDefYes(Q); };
    host.ConfirmDefNo = [](const QString& Q) { return ConfirmDefNo(Q); };
    host.ErrorMsg = [](const QString& M) { ErrorMsg(M); };
    host.Information = [](const QString& M) { Information(M); };
    host.ReadIgnoreVersion = [] {
        return INI().ReadString(QLatin1String(UpdateSection), QStringLiteral("IgnoreVersion"), QString());
    };
    host.WriteIgnoreVersion = [](const QString& V) {
        INI().WriteString(QLatin1String(UpdateSection), QStringLiteral("IgnoreVersion"), V);
    };
    host.UnderDebugger = [] { return RunningUnderDebugger(); };
    host.StartDetached = [](const QString& P, const QStringList& A, const QString& D) {
        return QProcess::startDetached(P, A, D);
    };
    // The new copy takes over: the settings are written out and the program ends as soon as this command returns.
    host.Terminate = [] {
        INI().Settings().sync();
        QCoreApplication::exit(0);
    };
    QNetworkAccessManager http;
    CheckUpdate(BuildServer(), Force, false, program, context, host, http);
}

void TMainForm::ContextMenuBtnClick()
{
    if (!ConfirmDefYes(QStringLiteral("Create Shell Context Menu Extensions")))
        return;
    // A registration for this user needs no elevation, so it happens here rather than in a second copy.
    CreateContextMenuItem(AdvancedMode(), QCoreApplication::applicationFilePath(), DefaultShellPaths());
}
