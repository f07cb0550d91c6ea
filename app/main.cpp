// The program's entry: the services in their start-up order, then every window once, then the message loop.
#include <QApplication>

#include "app/help/builtin_guide.h"
#include "services/application.h"
#include "services/commandline.h"
#include "services/fonts.h"
#include "services/prompts.h"
#include "render/config.h"
#include "viewer/mainform.h"
#include "viewer/setupform.h"

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Wrenmoor"));
    QApplication::setApplicationName(QStringLiteral("Tarnbrook"));

    InstallEnterKeyFilter();
    InitCommandLine(QApplication::arguments());
    CFG.Reset();
    InstallFonts();
    TMainForm::SetBuiltInGuide(BuiltInGuideData());

    // Every window once, the main window first; the others live as its children until the program ends.
    TMainForm mainForm;
    auto* setupForm = new TSetupForm(&mainForm);
    setupForm->RefreshNode = [&mainForm] { mainForm.RefreshNode(); };
    mainForm.show();
    return app.exec();
}
