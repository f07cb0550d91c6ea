#pragma once
// The program's application object: its event delivery is the general error handler of every command.
#include <QApplication>

class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    // A command that does not catch its failure ends there and the message is shown in an error box;
    // an abort (EAbort) ends it quietly.
    bool notify(QObject* receiver, QEvent* event) override;
};
