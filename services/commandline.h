#pragma once
// The command line as positional parameters, boolean switches and value switches ("/NAME", "/NAME+", "/NAME-",
// "/NAME=value", "/NAME:value"), read by one character-by-character state machine. Headless: QtCore only.
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class TCommandLineParser {
public:
    // Makes a parser for CommandLine (the arguments without the program) and parses it. ProgramPath becomes
    // Parms[0]; by default the running program's file.
    explicit TCommandLineParser(const QString& CommandLine, const QString& ProgramPath = DefaultProgramPath());

    // Parses CommandLine; Parms is rebuilt, the switch dictionaries keep what earlier parses stored.
    void Parse(const QString& CommandLine);
    // Takes arguments as the system passed them, one item each: an item in switch form ("/NAME", "/NAME+",
    // "/NAME-", "/NAME=value", "/NAME:value") is stored as that switch, any other item is a parameter exactly as
    // it stands (quotes, blanks and all). Parms is rebuilt, the switches kept as by Parse.
    void SetArguments(const QStringList& Arguments);

    // Parms[Index] when Index is 0..last, otherwise Default. Index 0 is the program path.
    QString ParamStr(int Index, const QString& Default = QString()) const;
    // The value stored for the switch Name (names ignore case), otherwise Default.
    QString ParamStr(const QString& Name, const QString& Default = QString()) const;
    QString ParamStr(const char* Name, const QString& Default = QString()) const
    {
        return ParamStr(QString::fromUtf8(Name), Default);
    }
    // The boolean stored for the switch Name, otherwise Default.
    bool Switch(const QString& Name, bool Default = false) const;
    // Adds a letter whose switch value follows directly ("/Ovalue") and parses CmdLine again.
    void SingleCharParm(QChar Letter);

    int ParamCount() const { return int(Parms.size()) - 1; }
    QStringList Switches() const; // names of the boolean switches
    QStringList Params() const;   // names of the value switches

    // The value of a switch given without one ("/IMAGES"): the single character with code 1.
    static const QChar Marker;
    static QString DefaultProgramPath();

    QString CmdLine;
    QStringList Parms;
    std::optional<QHash<QString, bool>> BooleanSwitches; // upper-case name -> value; made on first use
    std::optional<QHash<QString, QString>> ValueSwitches;
    QString SingleCharParms;

private:
    QString FProgramPath;
};

// The parser of the process's own command line; null until InitCommandLine ran.
extern std::unique_ptr<TCommandLineParser> CommandLine;

// Builds CommandLine from the process arguments (Arguments[0] is the program, as QCoreApplication::arguments()),
// each argument taken as the system passed it.
void InitCommandLine(const QStringList& Arguments);
// The one-line form of arguments that the parser reads back as the same parameters and switches: an argument
// that is a switch ("/NAME", "/NAME+", "/NAME=value") stays one, with its value quoted when needed; any other
// argument that the parser would split or read as a switch (blanks, slashes, quotes) is quoted.
QString JoinArguments(const QStringList& Arguments);
// The Windows form: a full command line with the program path removed (a leading quoted part or the text up
// to the first blank).
QString StripProgramPath(const QString& Line);

// Removes leading and trailing blanks and control characters (all codes up to 32), so the marker value of a
// switch without a value trims to an empty text.
QString Trim(const QString& S);

// Shorthands on CommandLine: Default (false for Switch) while there is no parser.
QString ParamStr(const QString& SwitchName, const QString& Default = QString());
QString ParamStr(int Index, const QString& Default = QString());
bool Switch(const QString& Name, bool Default = false);
