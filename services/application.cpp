#include "services/application.h"

#include "services/prompts.h"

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
