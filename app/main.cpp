// The program's entry: the services in their start-up order, then every window once, then the message loop.
#include <QApplication>

#include "app/help/builtin_guide.h"
#include "services/commandline.h"
#include "viewer/config.h"
#include "viewer/mainform.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Wrenmoor"));
    QApplication::setApplicationName(QStringLiteral("Tarnbrook"));

    InitCommandLine(QApplication::arguments());
    CFG.Reset();
    TMainForm::SetBuiltInGuide(BuiltInGuideData());

    TMainForm mainForm;
    mainForm.show();
    return app.exec();
}
