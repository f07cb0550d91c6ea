// The program's entry: the updater role, the services in their start-up order, the registration start, then
// every window once and the message loop.
#include <QApplication>
#include <QFileInfo>

#include "app/help/builtin_guide.h"
#include "render/config.h"
#include "services/application.h"
#include "services/autoupdate.h"
#include "services/commandline.h"
#include "services/fonts.h"
#include "services/prompts.h"
#include "services/shellintegration.h"
#include "services/updateloader.h"
#include "tarnbrook_update.h"
#include "viewer/lazyiconstyle.h"
#include "viewer/mainform.h"
#include "viewer/setupform.h"

int main(int argc, char* argv[])
{
    InstallMessageFilter();
    // The updater role runs before the application object: an elevated copy has no display to connect to.
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        const TUpdateContext context{program, DefaultUpdatePaths(program)};
        if (const std::optional<int> code = UpdaterStartup(
                arguments, BuildUpdateServer(), QStringLiteral(TB_PRODUCT_VERSION), context, SystemUpdaterHost()))
            return *code;
    }

    TApplication app(argc, argv);
    QApplication::setStyle(new TLazyIconStyle);
    QApplication::setOrganizationName(QStringLiteral("Wrenmoor"));
    QApplication::setApplicationName(QStringLiteral("Tarnbrook"));
    QApplication::setDesktopFileName(QStringLiteral("com.wrenmoor.Tarnbrook"));

    InstallEnterKeyFilter();
    InitCommandLine(QApplication::arguments());
    CFG.Reset();
    InstallFonts();
    TMainForm::SetBuiltInGuide(BuiltInGuideData());

    // "/CONTEXTMENU" (exactly) only registers the file types and ends.
    if (ContextMenuStart(QApplication::arguments().mid(1), TMainForm::AdvancedMode(),
                         QApplication::applicationFilePath(), DefaultShellPaths()))
        return 0;

    // Every window once, the main window first; the others live as its children until the program ends.
    TMainForm mainForm;
    auto* setupForm = new TSetupForm(&mainForm);
    setupForm->RefreshNode = [&mainForm] { mainForm.RefreshNode(); };
    mainForm.show();
    return app.exec();
}
