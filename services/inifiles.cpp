/*
 * Keeps the program's settings as sections, keys and string, integer, boolean or folder values on
 * top of one QSettings object, and converts folder paths to and from a form that starts with a
 * symbolic %NAME% prefix. KeyPath turns Section and Ident into a QSettings key, and every write is
 * synced to storage at once. DefaultINI lazily creates the one process-wide store, and
 * UseSettingsFile can replace it. EncodeDir looks up each symbolic row's current path through
 * GetFolderPath, which asks the platform once per row and caches the answer. DecodeDir reverses
 * that and then expands $(NAME) and %NAME% references. ReadDirectory walks from a missing folder
 * up to its nearest existing parent.
 */
#include "services/inifiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcessEnvironment>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <array>
#include <optional>

#include "tarnbrook_version.h"

namespace {

// File names differ by case only where the file system says so; a prefix that matched without regard to case on
// a case-sensitive system would store one folder under another folder's symbolic name.
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
constexpr Qt::CaseSensitivity FileNameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity FileNameCase = Qt::CaseSensitive;
#endif

// Both separators are accepted, because a stored or hand-typed path may use either one.
bool IsSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

QString ExcludeTrailingPathDelimiter(QString D)
{
    // At least one character is kept, so the root "/" stays "/"; "C:/a//" becomes "C:/a".
    while (D.size() > 1 && IsSeparator(D.back()))
        D.chop(1);
    return D;
}

QString AbsolutePath(const QString& D)
{
    // An empty D stands for the current folder; cleanPath leaves no trailing separator, so "/a/b/"
    // gives "/a/b".
    return QDir::cleanPath(QFileInfo(D.isEmpty() ? QDir::currentPath() : D).absoluteFilePath());
}

bool DirectoryExists(const QString& D)
{
    // An empty path never counts as a folder, so the walks in ReadDirectory cannot stop on "".
    return !D.isEmpty() && QFileInfo(D).isDir();
}

// The parent of an absolute, clean path; empty at the root.
QString ParentFolder(const QString& D)
{
    // "/home/u/a/" gives "/home/u"; at "/" or "C:/", QFileInfo::path returns the same text, and
    // the comparison turns that into the empty result that ends the upward walks.
    const QString path = QDir::cleanPath(ExcludeTrailingPathDelimiter(D));
    const QString parent = QFileInfo(path).path();
    return parent == path ? QString() : parent;
}

// Stays null until DefaultINI or UseSettingsFile fills it.
std::unique_ptr<TIniFile> SettingsINI;

} // namespace

// ---- TIniFile ------------------------------------------------------------------------------------------------

TIniFile::TIniFile(std::unique_ptr<QSettings> settings) : FSettings(std::move(settings)) {}

// Defaulted here, where QSettings is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TIniFile::~TIniFile() = default;

// "CONFIG\Colours" with "Back" gives "CONFIG/Colours/Back"; an empty Section with an empty Ident
// gives just "Default".
QString TIniFile::KeyPath(const QString& Section, const QString& Ident)
{
    QString group = Section;
    group.replace(u'\\', u'/');
    // QSettings has no empty key; "Default" is the name under which it reaches a registry key's default value.
    const QString key = Ident.isEmpty() ? QStringLiteral("Default") : Ident;
    return group.isEmpty() ? key : group + u'/' + key;
}

QString TIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const
{
    // An invalid QVariant means the key is absent; an empty string that is present is returned as
    // it is, not as Default.
    const QVariant v = FSettings->value(KeyPath(Section, Ident));
    if (!v.isValid())
        return Default;
    // An INI file edited by hand may hold a text with commas unquoted, which QSettings reads as a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(u',');
    return v.toString();
}

void TIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    // A value the file already holds is not written again (the program writes its own path at every start).
    const QString key = KeyPath(Section, Ident);
    const QVariant old = FSettings->value(key);
    // Only an existing value of string type can match, so a value stored by WriteInteger, or read
    // as a list, is written again as text.
    if (old.typeId() == QMetaType::QString && old.toString() == Value)
        return;
    FSettings->setValue(key, Value);
    FSettings->sync();
}

int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const
{
    const QVariant v = FSettings->value(KeyPath(Section, Ident));
    if (!v.isValid())
        return Default;
    bool ok = false;
    // The value goes through toString, so both an int variant and text such as " 42 " read as 42;
    // "12abc" reads as Default.
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : Default;
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    // Stored as an integer variant; ReadInteger accepts this as well as text.
    FSettings->setValue(KeyPath(Section, Ident), Value);
    FSettings->sync();
}

bool TIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const
{
    // With Default true the fallback is 1; a stored "0" reads as false, and "yes" is not a number,
    // so it reads as Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value)
{
    // Written as text, so WriteString can skip a value that is unchanged.
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::ValueExists(const QString& Section, const QString& Ident) const
{
    return FSettings->contains(KeyPath(Section, Ident));
}

bool TIniFile::SectionExists(const QString& Section) const
{
    QString group = Section;
    group.replace(u'\\', u'/');
    // beginGroup must be paired with endGroup before any other call, or later keys would resolve
    // inside this group. allKeys also counts keys in subgroups, so a section that holds only
    // subsections still exists.
    FSettings->beginGroup(group);
    const bool exists = !FSettings->allKeys().isEmpty();
    FSettings->endGroup();
    return exists;
}

void TIniFile::DeleteKey(const QString& Section, const QString& Ident)
{
    FSettings->remove(KeyPath(Section, Ident));
    FSettings->sync();
}

void TIniFile::EraseSection(const QString& Section)
{
    QString group = Section;
    group.replace(u'\\', u'/');
    // QSettings::remove on a group name drops all of its keys and subgroups; an empty Section
    // clears every key of the store.
    FSettings->remove(group);
    FSettings->sync();
}

QString TIniFile::ReadDirectory(const QString& Section, const QString& Item, const QString& Default) const
{
    // The fallback: Default decoded and walked up to an existing folder, else the program's folder.
    QString fallback;
    // A blank Default leaves the fallback empty, so a missing stored folder then reads as "".
    if (!Default.trimmed().isEmpty()) {
        fallback = AbsolutePath(DecodeDir(Default));
        // For example, "%PERSONAL%/Old/Proj" decodes to "/home/u/Documents/Old/Proj"; while that
        // is missing the walk goes to ".../Old" and then to "/home/u/Documents". If it reaches the
        // root without finding a folder, the program's folder is used.
        while (!DirectoryExists(fallback)) {
            fallback = ParentFolder(fallback);
            if (fallback.isEmpty()) {
                fallback = ProgramFolder();
                break;
            }
        }
        fallback = IncludeTrailingPathDelimiter(fallback);
    }

    const QString stored = ReadString(Section, Item, QString());
    // A blank stored value falls back without any walk.
    if (stored.trimmed().isEmpty())
        return fallback;
    QString dir = AbsolutePath(DecodeDir(stored));
    // The walk stops once ParentFolder reports the root, and the fallback is used after that.
    while (!dir.isEmpty()) {
        if (DirectoryExists(dir))
            return IncludeTrailingPathDelimiter(dir);
        dir = ParentFolder(dir);
    }
    return fallback;
}

void TIniFile::WriteDirectory(const QString& Section, const QString& Item, const QString& Value)
{
    // Because the text is encoded first, a folder under a well-known folder is stored with its
    // %NAME% prefix.
    WriteString(Section, Item, EncodeDir(Value));
}

// ---- the process's settings object ---------------------------------------------------------------------------

TIniFile& DefaultINI()
{
    if (!SettingsINI)
        SettingsINI = std::make_unique<TIniFile>(
            std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(CompanyName),
                                        QString::fromLatin1(ProgramName)));
    return *SettingsINI;
}

TIniFile& INI()
{
    return DefaultINI();
}

void UseSettingsFile(const QString& Path)
{
    // Any earlier TIniFile is destroyed here; the INI format is used on every platform.
    SettingsINI = std::make_unique<TIniFile>(std::make_unique<QSettings>(Path, QSettings::IniFormat));
}

QString ReadRegistry(TIniFile& Ini, const QString& Section, const QString& Item, const QString& Default)
{
    return Ini.ReadString(Section, Item, Default);
}

void WriteRegistry(TIniFile& Ini, const QString& Section, const QString& Item, const QString& Value)
{
    Ini.WriteString(Section, Item, Value);
}

// ---- symbolic folders ----------------------------------------------------------------------------------------

const TSymbolicFolder SymbolicFolders[16] = {
    {"SYSTEM", true},
    {"WINDOWS", true},
    {"ADMINTOOLS", true},
    {"COMMON_ADMINTOOLS", true},
    {"APPDATA", true},
    {"COMMON_APPDATA", true},
    {"COMMON_DOCUMENTS", true},
    {"COOKIES", true},
    {"HISTORY", true},
    {"INTERNET_CACHE", true},
    {"LOCAL_APPDATA", true},
    {"MYPICTURES", true},
    {"PERSONAL", true},
    {"PROGRAM_FILES", true},
    {"PROGRAM_FILES_COMMON", true},
    {"PICTURES", false}, // alias of MYPICTURES
};

namespace {

QString StandardFolder(QStandardPaths::StandardLocation location)
{
    // Empty when Qt knows no such location on this platform.
    return QStandardPaths::writableLocation(location);
}

#ifdef Q_OS_WIN
QString EnvironmentFolder(const char* name)
{
    // Converts backslashes to '/'; an unset variable gives an empty string.
    return QDir::fromNativeSeparators(qEnvironmentVariable(name));
}
#endif

// This platform's counterpart of each row; empty where there is none.
QString QueryFolder(int Index)
{
    // Rows without a case (2, 3, 7 and 8 everywhere, and 0, 1, 5, 6, 13 and 14 off Windows) return
    // empty. EncodeDir and Variables skip them, so their names stay unexpanded.
    switch (Index) {
#ifdef Q_OS_WIN
    case 0:
        // An unset SystemRoot gives an empty result rather than "/System32".
        return EnvironmentFolder("SystemRoot").isEmpty() ? QString() : EnvironmentFolder("SystemRoot") + "/System32";
    case 1:
        return EnvironmentFolder("SystemRoot");
    case 5:
        return EnvironmentFolder("ProgramData");
    case 6:
        return EnvironmentFolder("PUBLIC").isEmpty() ? QString() : EnvironmentFolder("PUBLIC") + "/Documents";
    case 13:
        return EnvironmentFolder("ProgramFiles");
    case 14:
        return EnvironmentFolder("CommonProgramFiles");
    case 4:
        return EnvironmentFolder("APPDATA");
#else
    case 4:
        return StandardFolder(QStandardPaths::GenericConfigLocation);
#endif
    case 9:
        return StandardFolder(QStandardPaths::GenericCacheLocation);
    case 10:
        return StandardFolder(QStandardPaths::GenericDataLocation);
    case 11:
    case 15:
        return StandardFolder(QStandardPaths::PicturesLocation);
    case 12:
        return StandardFolder(QStandardPaths::DocumentsLocation);
    default:
        return {};
    }
}

} // namespace

QString GetFolderPath(int Index)
{
    // An empty optional means "not asked yet", which differs from "asked and found none" (an empty
    // string), so each row is queried at most once.
    static std::array<std::optional<QString>, 16> cache;
    if (Index < 0 || Index >= 16)
        return {};
    // Maps the alias to its row, so the alias and MYPICTURES share one cache entry.
    if (Index == 15) // PICTURES shares the cached value of MYPICTURES
        Index = 11;
    if (!cache[Index]) {
        const QString path = QueryFolder(Index);
        // cleanPath removes any trailing separator and exactly one '/' is then added back.
        cache[Index] = path.isEmpty() ? QString() : IncludeTrailingPathDelimiter(QDir::cleanPath(path));
    }
    return *cache[Index];
}

QString IncludeTrailingPathDelimiter(const QString& D)
{
    // A path that already ends in a backslash is kept unchanged, so the result can end in '\'
    // rather than '/'.
    if (D.isEmpty() || IsSeparator(D.back()))
        return D;
    return D + u'/';
}

QString DocumentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when Qt reports no documents folder or that folder does not
    // exist.
    return !docs.isEmpty() && QDir(docs).exists() ? docs : QDir::homePath();
}

QString ExpandHome(const QString& Path, const QString& Home)
{
    // "~/x" with Home "/home/u" gives "/home/u/x"; "~user/x" and "a/~" are returned unchanged.
    if (Path == u"~" || Path.startsWith(QLatin1String("~/")))
        return Home + Path.mid(1);
    return Path;
}

QString DevelopmentFolder()
{
    return ExpandHome(QStringLiteral(TB_DEV_DIR), QDir::homePath());
}

QString ProgramFolder()
{
    // Before a QCoreApplication exists, the current folder is used instead.
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    dir = QDir::cleanPath(dir);
    // "/opt/tb/Win32/Debug" goes up to "/opt/tb/Win32" and then to "/opt/tb"; the loop stops at
    // the root or at the first other name.
    for (;;) {
        const QString name = QFileInfo(dir).fileName();
        const QString parent = ParentFolder(dir);
        if (parent.isEmpty() || (name.compare(QLatin1String("Win32"), Qt::CaseInsensitive) != 0 &&
                                 name.compare(QLatin1String("Debug"), Qt::CaseInsensitive) != 0))
            break;
        dir = parent;
    }
    return IncludeTrailingPathDelimiter(dir);
}

QString EncodeDir(const QString& D)
{
    // The trailing separator lets the folder itself match the folder + '/' prefix test below.
    const QString dir = IncludeTrailingPathDelimiter(AbsolutePath(D));
    // The first writable row that matches wins, so the array order decides which name is written.
    for (int i = 0; i < 16; ++i) {
        if (!SymbolicFolders[i].Writable)
            continue;
        const QString folder = ExcludeTrailingPathDelimiter(GetFolderPath(i));
        // An empty or root path stands for no usable folder.
        if (folder.isEmpty() || folder == QLatin1String("/"))
            continue;
        // The folder itself or something below it; a sibling that merely shares the leading text does not count.
        if (dir.startsWith(folder + u'/', FileNameCase))
            return u'%' + QLatin1String(SymbolicFolders[i].Name) + u'%' + dir.mid(folder.size());
    }
    // With no match, the absolute path with a trailing separator is stored.
    return dir;
}

QString DecodeDir(const QString& D)
{
    QString result = D;
    for (int i = 0; i < 16; ++i) {
        const QString name = u'%' + QLatin1String(SymbolicFolders[i].Name) + u'%';
        // Names are matched without regard to case, and only at the start of D.
        if (!D.startsWith(name, Qt::CaseInsensitive))
            continue;
        const QString folder = ExcludeTrailingPathDelimiter(GetFolderPath(i));
        // A row with no folder on this platform is skipped; its "%NAME%" then passes to the
        // expansion, which finds no entry for it either.
        if (folder.isEmpty())
            continue;
        const QString rest = D.mid(name.size());
        // A separator is added when the rest lacks one: "%PERSONAL%Proj" gives
        // ".../Documents/Proj", and "%PERSONAL%" alone gives ".../Documents/".
        result = folder + (rest.isEmpty() || !IsSeparator(rest.front()) ? QStringLiteral("/") : QString()) + rest;
        break;
    }
    // Also resolves other references such as "$(HOME)/x" or "%TEMP%".
    result = ExpandEnvironmentVariable(result);
    // Only a folder that exists is normalised; a missing one is returned as expanded, and
    // ReadDirectory walks it upward.
    if (DirectoryExists(result))
        result = IncludeTrailingPathDelimiter(AbsolutePath(result));
    return result;
}

namespace {

using TVariables = QHash<QString, QString>; // upper-case name -> value

// The folder names and the process's environment, read afresh for each expansion.
TVariables Variables()
{
    TVariables t;
    // Folder names go in first and environment names cannot replace them. All keys are upper case,
    // so a lookup ignores case.
    for (int i = 0; i < 16; ++i) {
        const QString path = GetFolderPath(i);
        if (!path.isEmpty())
            t.insert(QLatin1String(SymbolicFolders[i].Name), path);
    }
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        if (!t.contains(key.toUpper()))
            t.insert(key.toUpper(), env.value(key));
    return t;
}

// Declared ahead of Lookup because the two functions call each other.
QString Expand(const TVariables& table, const QString& S, const QSet<QString>& active);

// Looks a name up; a name being expanded further out is not expanded again, so self-references cannot loop.
std::optional<QString> Lookup(const TVariables& table, const QString& name, const QSet<QString>& active)
{
    // With A="%B%x" and B="%A%", expanding A expands B, which finds A active and leaves "%A%" as
    // it is, so A gives "%A%x".
    const QString key = name.toUpper();
    if (active.contains(key))
        return std::nullopt;
    const auto it = table.constFind(key);
    if (it == table.constEnd())
        return std::nullopt;
    QSet<QString> inner = active;
    inner.insert(key);
    return Expand(table, *it, inner);
}

QString Expand(const TVariables& table, const QString& S, const QSet<QString>& active)
{
    // First every $(NAME); the pieces inserted are final and are not scanned for %NAME% again.
    struct Piece {
        QString text;
        bool expanded;
    };
    QList<Piece> pieces;
    QString literal;
    qsizetype i = 0;
    while (i < S.size()) {
        if (S.mid(i, 2) == QLatin1String("$(")) {
            const qsizetype close = S.indexOf(u')', i + 2);
            // An unclosed "$(" and an unknown name are both copied as literal text, one character
            // at a time.
            if (close > 0) {
                if (const auto value = Lookup(table, S.mid(i + 2, close - i - 2), active)) {
                    pieces.append({literal, false});
                    literal.clear();
                    QString v = *value;
                    i = close + 1;
                    // Prevents a doubled separator: "$(PERSONAL)/Proj" gives
                    // "/home/u/Documents/Proj", not ".../Documents//Proj".
                    if (!v.isEmpty() && IsSeparator(v.back()) && i < S.size() && IsSeparator(S[i]))
                        v.chop(1);
                    pieces.append({v, true});
                    continue;
                }
            }
        }
        literal += S[i++];
    }
    // The last literal piece is always appended, even when it is empty.
    pieces.append({literal, false});

    // Then every %NAME% in the text that was there already.
    QString out;
    for (const Piece& p : pieces) {
        if (p.expanded) {
            out += p.text;
            continue;
        }
        const QString& t = p.text;
        qsizetype k = 0;
        while (k < t.size()) {
            const qsizetype open = t.indexOf(u'%', k);
            const qsizetype close = open < 0 ? -1 : t.indexOf(u'%', open + 1);
            if (close < 0) {
                out += t.mid(k);
                break;
            }
            out += t.mid(k, open - k);
            if (const auto value = Lookup(table, t.mid(open + 1, close - open - 1), active)) {
                out += *value;
                k = close + 1;
            } else {
                out += u'%';
                // In "a%x%TEMP%", the unknown name "x" gives "a%", and scanning resumes at the
                // second '%', which then opens "%TEMP%".
                k = open + 1; // the closing % may open the next reference
            }
        }
    }
    return out;
}

} // namespace

QString ExpandEnvironmentVariable(const QString& S)
{
    // The table is rebuilt on every call, so changes to the environment are picked up.
    return Expand(Variables(), S, {});
}
