// The main window's update commands (Options > Auto-Update, Check for Update, the check at start) and its shell
// registration button. The work itself is the services' (autoupdate, shellintegration) and the update module's;
// this file hands them the program, the settings and the prompts.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QSettings>
#include <QToolButton>
#include <memory>

#include "services/autoupdate.h"
#include "services/inifiles.h"
#include "services/prompts.h"
#include "services/shellintegration.h"
#include "services/updateloader.h"
#include "tarnbrook_update.h"
#include "viewer/mainform.h"

namespace {

const char* const ConfigSection = "CONFIG";
const char* const UpdateSection = "AutoUpdate";

TUpdateContext ThisProgram()
{
    const QString file = QCoreApplication::applicationFilePath();
    return TUpdateContext{file, DefaultUpdatePaths(file)};
}

} // namespace

bool TMainForm::UpdatesEnabled()
{
    return !BuildUpdateServer().Address.isEmpty();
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
    // A program started again after a failed update says why, and does not ask again at once.
    const QString failed = TakeUpdateFailure(ThisProgram());
    if (!failed.isEmpty()) {
        ErrorMsg(QLatin1String(UnableToUpdate) + QStringLiteral("\n\n") + failed);
        return;
    }
    if (!Force && !FAskUpdate)
        return;
    // One check at a time; it runs on this object (the module keeps its network client there) while the window
    // goes on taking input.
    auto* http = findChild<QObject*>(QStringLiteral("UpdateHttp"), Qt::FindDirectChildrenOnly);
    if (!http) {
        http = new QObject(this);
        http->setObjectName(QStringLiteral("UpdateHttp"));
    }
    if (http->property("checking").toBool())
        return;
    http->setProperty("checking", true);

    const TUpdateContext context = ThisProgram();
    TRunningProgram program;
    program.Version = QStringLiteral(TB_PRODUCT_VERSION);
    program.FileTime = QFileInfo(context.ProgramFile).lastModified();
    program.Arguments = QCoreApplication::arguments().mid(1);
    program.PackageManaged = PackageManagedProgram(context.ProgramFile);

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
    // The download shows its progress beside the window, which stays usable; Cancel ends it.
    auto progress = std::make_shared<QPointer<QProgressDialog>>();
    host.DownloadStarted = [this, progress](std::function<void()> Cancel) {
        auto* dialog =
            new QProgressDialog(QStringLiteral("Downloading the new version..."), QStringLiteral("Cancel"), 0, 0, this);
        dialog->setWindowTitle(QStringLiteral("Check for Update"));
        dialog->setWindowModality(Qt::NonModal);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setMinimumDuration(0);
        connect(dialog, &QProgressDialog::canceled, dialog, [Cancel] { Cancel(); });
        dialog->show();
        *progress = dialog;
    };
    host.DownloadProgress = [progress](qint64 Received, qint64 Total) {
        if (QProgressDialog* dialog = *progress) {
            // QProgressDialog counts in int: kilobytes are enough for its bar.
            dialog->setMaximum(Total > 0 ? int(Total / 1024) + 1 : 0);
            dialog->setValue(int(Received / 1024));
        }
    };
    host.DownloadEnded = [progress] {
        if (QProgressDialog* dialog = *progress)
            dialog->deleteLater();
    };
    host.StartDetached = [](const QString& P, const QStringList& A, const QString& D) {
        return QProcess::startDetached(P, A, D);
    };
    // The new copy takes over: the settings are written out and the program ends.
    host.Terminate = [] {
        INI().Settings().sync();
        QCoreApplication::exit(0);
    };
    QPointer<QObject> client(http);
    CheckUpdateWithModule(BuildUpdateServer(), Force, false, program, context, host, *http, [client] {
        if (client)
            client->setProperty("checking", false);
    });
}

void TMainForm::ContextMenuBtnClick()
{
    if (!ConfirmDefYes(QStringLiteral("Create Shell Context Menu Extensions")))
        return;
    // A registration for this user needs no elevation, so it happens here rather than in a second copy.
    CreateContextMenuItem(AdvancedMode(), QCoreApplication::applicationFilePath(), DefaultShellPaths());
}
