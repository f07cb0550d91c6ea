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

// The program prints nothing on a normal run: the notes and warnings of Qt and the libraries under it (fonts
// installed, libpng's complaints about a picture) reach stderr only while the environment variable
// TARNBROOK_DEBUG is set (to anything but "" or "0"). Critical and fatal messages always do, and so do the
// program's own logging categories ("tarnbrook.*"), which QT_LOGGING_RULES must turn on first. Installed first
// thing in main, before the application object, whose own start-up warns too.
void InstallMessageFilter();
// Whether TARNBROOK_DEBUG asks for the library messages.
bool DebugMessages();
