#pragma once
// The per-user settings store: sections, keys and typed values on QSettings, plus folders stored with symbolic
// names so that they survive a move of the user's profile. Headless: QtCore only.
#include <QString>
#include <memory>

class QSettings;

// Company and program name under which the settings live (QSettings organisation and application).
inline constexpr const char* CompanyName = "Wrenmoor";
inline constexpr const char* ProgramName = "Tarnbrook";

// One settings store. A section is a group, a backslash in its name nests groups ("CONFIG\Colours" is the group
// Colours inside CONFIG); the empty key addresses the section's default value.
class TIniFile {
public:
    // Takes ownership of the QSettings object.
    explicit TIniFile(std::unique_ptr<QSettings> settings);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    // Integers stored as text are converted; text that is not a number reads as Default.
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    void WriteInteger(const QString& Section, const QString& Ident, int Value);
    // Booleans are written as "0"/"1" and read as an integer that is true when not 0.
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;
    void WriteBool(const QString& Section, const QString& Ident, bool Value);

    bool ValueExists(const QString& Section, const QString& Ident) const;
    bool SectionExists(const QString& Section) const;
    void DeleteKey(const QString& Section, const QString& Ident);
    void EraseSection(const QString& Section);

    // Folders (the TIniHelper part of the store): WriteDirectory stores EncodeDir(Value); ReadDirectory returns
    // a folder that exists — the stored one or its nearest existing parent, else the fallback made from Default.
    QString ReadDirectory(const QString& Section, const QString& Item, const QString& Default) const;
    void WriteDirectory(const QString& Section, const QString& Item, const QString& Value);

    QSettings& Settings() const { return *FSettings; }
    // The QSettings key of Section/Ident.
    static QString KeyPath(const QString& Section, const QString& Ident);

private:
    std::unique_ptr<QSettings> FSettings;
};

// The one settings object of the process (made on first use: QSettings of "Wrenmoor"/"Tarnbrook", user scope).
TIniFile& INI();
// Makes the settings object on first use; INI() calls it.
TIniFile& DefaultINI();
// Replaces the process's settings object by an INI file at Path (tests, portable use). Not for use while
// references to the old object are held.
void UseSettingsFile(const QString& Path);

QString ReadRegistry(TIniFile& Ini, const QString& Section, const QString& Item, const QString& Default);
void WriteRegistry(TIniFile& Ini, const QString& Section, const QString& Item, const QString& Value);

// Symbolic folders. A folder inside one of the well-known folders is stored as %NAME% + rest.
struct TSymbolicFolder {
    const char* Name;
    bool Writable; // false for an alias understood only when reading
};
// The sixteen names, in the order that decides which one is written.
extern const TSymbolicFolder SymbolicFolders[16];
// Current path of row Index (0-based) with a trailing separator, or empty when this platform has none.
// Asked once per process and kept.
QString GetFolderPath(int Index);

QString EncodeDir(const QString& D);
QString DecodeDir(const QString& D);
// Replaces $(NAME) and then %NAME% references by folder paths or environment variables.
QString ExpandEnvironmentVariable(const QString& S);
// D with exactly one trailing '/' (an empty D stays empty).
QString IncludeTrailingPathDelimiter(const QString& D);
// The program's folder, moved up past trailing folders named Win32 or Debug.
QString ProgramFolder();
// Where file dialogs start before a folder was used: the user's documents folder (the home folder without one).
QString DocumentsFolder();
// Path with a leading "~" (alone or before "/") standing for Home; any other path stays as it is.
QString ExpandHome(const QString& Path, const QString& Home);
// The development folder of advanced mode (the build setting TB_DEV_DIR), with "~" taken as the home folder of
// the user running the program, at every call.
QString DevelopmentFolder();
