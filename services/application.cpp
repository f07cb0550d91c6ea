#include "services/application.h"

#include "services/prompts.h"

#include <cstdio>
#include <cstring>

namespace {

void FilterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The program's own categories ("tarnbrook.*") are off unless QT_LOGGING_RULES turns them on, so they pass.
    const bool own = context.category && std::strncmp(context.category, "tarnbrook.", 10) == 0;
    if ((type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) && !own && !DebugMessages())
        return;
    // Straight to stderr, terminal or not (Qt's own handler may send it to the system log instead).
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

bool DebugMessages()
{
    const QByteArray value = qgetenv("TARNBROOK_DEBUG");
    return !value.isEmpty() && value != "0";
}

void InstallMessageFilter()
{
    qInstallMessageHandler(FilterMessage);
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const EAbort&) {
    } catch (const TException& e) {
        ErrorMsg(e.message());
    } catch (const std::exception& e) {
        ErrorMsg(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
