#pragma once
// Opening Guides from the file manager: per-user registration through the freedesktop means, no administrator
// rights needed. For each extension a shared-mime-info package gives the files their type (unless another type
// already owns the extension), and a desktop entry offers "View Guide" for that type; the user's default
// application for a type is never touched, so the entry is added beside it. Headless: QtCore only.
#include <QString>
#include <QStringList>

inline constexpr char GuideMimeType[] = "text/x-zxnext-guide";
inline constexpr char BinaryGuideMimeType[] = "application/x-zxnext-guide-binary";

// Where registrations go and where existing types are looked up.
struct TShellPaths {
    QString DataHome;     // $XDG_DATA_HOME, usually ~/.local/share
    QStringList DataDirs; // folders whose mime/globs2 tell which type owns an extension (DataHome first)
    bool RunTools = true; // run update-mime-database and update-desktop-database when present
};
TShellPaths DefaultShellPaths();

// The result codes of AddContextMenu: the number of the first step that failed.
enum TContextMenuResult {
    cmOK = 0,
    cmNoAdmin = 1,          // kept for its number; a per-user registration never needs it
    cmNoMimeFolder = 2,     // the MIME package folder cannot be made
    cmMimeNotWritten = 3,   // the MIME package cannot be written
    cmNoAppFolder = 5,      // the applications folder cannot be made
    cmEntryNotWritten = 10, // the desktop entry cannot be written
};

// Registers the verb KeyName (captioned Caption) with the desktop command Command for files *.FileExtension of
// the type MimeType. Writing the same registration again gives the same files.
int AddContextMenu(const QString& FileExtension, const QString& MimeType, const QString& KeyName,
                   const QString& Command, const QString& Caption, const TShellPaths& Paths);

// The desktop command that opens a file with ProgramFile (quoted as desktop entries want), followed by Extra.
QString ShellCommand(const QString& ProgramFile, const QString& Extra = QString());

// "View Guide" for .gde and .guide, and in advanced mode for .gdz with "/IMAGES"; then the MIME and desktop
// databases are brought up to date. Returns the first result that was not cmOK (the program does not look).
int CreateContextMenuItem(bool AdvancedMode, const QString& ProgramFile, const TShellPaths& Paths);

// The registration start: when the first argument is exactly "/CONTEXTMENU" (letter case included), registers
// and returns true, and the program then ends without a window.
bool ContextMenuStart(const QStringList& Arguments, bool AdvancedMode, const QString& ProgramFile,
                      const TShellPaths& Paths);

// The type the MIME database gives *.Extension, looked up in the globs2 files of Dirs; empty when none.
QString ExistingMimeType(const QString& Extension, const QStringList& Dirs);
