/*
 * Registers per-user file-manager entries for Guide files by writing freedesktop files below the
 * data home. CreateContextMenuItem calls AddContextMenu once per extension. Each call first asks
 * ExistingMimeType whether some type already claims the extension, and writes a shared-mime-info
 * package only when no type or our own does. It then writes a desktop entry whose Exec line
 * ShellCommand built. Every file goes through WriteIfChanged, so a repeated registration leaves
 * identical files untouched, and the MIME and desktop databases are refreshed afterwards by
 * external tools when they are present.
 */
#include "services/shellintegration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Escapes the characters that would break XML text or an attribute value; '&' goes first so the
// entities added by the later replacements are not escaped again.
QString XmlEscape(QString S)
{
    return S.replace(u'&', QLatin1String("&amp;"))
        .replace(u'<', QLatin1String("&lt;"))
        .replace(u'>', QLatin1String("&gt;"))
        .replace(u'"', QLatin1String("&quot;"));
}

// A value of a desktop entry's string type.
QString DesktopString(QString S)
{
    // Backslash goes first, so the backslashes added for newline, tab and return are not doubled
    // again; the backslashes ShellCommand puts into the Exec value are doubled here, as a string
    // value inside a desktop entry needs.
    return S.replace(u'\\', QLatin1String("\\\\"))
        .replace(u'\n', QLatin1String("\\n"))
        .replace(u'\t', QLatin1String("\\t"))
        .replace(u'\r', QLatin1String("\\r"));
}

// What the MIME database should know about our own types.
QString TypeDetails(const QString& MimeType)
{
    // Our two types get a description and a parent type; any other type gets only its own escaped
    // name as comment. The binary type is also recognised by content: a ZIP local header at the
    // start, then the given text within the offset range shown.
    if (MimeType == QLatin1String(GuideMimeType))
        return QStringLiteral("    <comment>ZX Spectrum Next Guide</comment>\n"
                              "    <sub-class-of type=\"text/plain\"/>\n");
    if (MimeType == QLatin1String(BinaryGuideMimeType))
        return QStringLiteral("    <comment>Binary ZX Spectrum Next Guide</comment>\n"
                              "    <sub-class-of type=\"application/zip\"/>\n"
                              "    <magic priority=\"60\">\n"
                              "      <match type=\"string\" value=\"PK\\003\\004\" offset=\"0\">\n"
                              "        <match type=\"string\" value=\"Binary ZX Spectrum Next Guide\" "
                              "offset=\"30:65535\"/>\n"
                              "      </match>\n"
                              "    </magic>\n");
    return QStringLiteral("    <comment>%1</comment>\n").arg(XmlEscape(MimeType));
}

// Returns true without writing when the file already holds exactly Bytes, so timestamps stay and a
// repeated registration changes nothing. Otherwise QSaveFile writes to a temporary file and
// replaces the target only on commit, so a failed write leaves any old file as it was.
bool WriteIfChanged(const QString& Path, const QByteArray& Bytes)
{
    QFile existing(Path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == Bytes)
        return true;
    QSaveFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size() && f.commit();
}

void RunTool(const QString& Tool, const QStringList& Args)
{
    // A tool that is not on the search path is skipped silently, and the caller gets no result
    // either way.
    const QString path = QStandardPaths::findExecutable(Tool);
    if (path.isEmpty())
        return;
    QProcess p;
    // All output is discarded, and the wait is capped at one minute, after which the process is
    // killed.
    p.setStandardErrorFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(path, Args);
    if (!p.waitForFinished(60000))
        p.kill();
}

} // namespace

TShellPaths DefaultShellPaths()
{
    TShellPaths p;
    p.DataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    p.DataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    return p;
}

// The files of Dirs are searched in order and the first matching line wins, so with DataHome first
// the user's own registrations come before system ones. Both sides are lowercased: Extension "GDE"
// becomes glob "*.gde", and a line "50:text/plain:*.gde" returns "text/plain". Only a literal
// "*.ext" glob matches; wider patterns are not evaluated.
QString ExistingMimeType(const QString& Extension, const QStringList& Dirs)
{
    const QByteArray glob = "*." + Extension.toLower().toUtf8();
    for (const QString& dir : Dirs) {
        QFile f(QDir(dir).filePath(QStringLiteral("mime/globs2")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // "weight:type:glob[:flags]"; globs match regardless of case unless flagged.
        while (!f.atEnd()) {
            // A blank line splits into a single part and fails the size check below.
            const QByteArray line = f.readLine().trimmed();
            if (line.startsWith('#'))
                continue;
            const QList<QByteArray> parts = line.split(':');
            if (parts.size() >= 3 && parts[2].toLower() == glob)
                return QString::fromUtf8(parts[1]);
        }
    }
    return QString();
}

// Percent signs are doubled first so the launcher does not read them as field codes. Example:
// "/opt/my app/tb" holds a space and becomes "\"/opt/my app/tb\" %f", while a path without
// reserved characters stays bare.
QString ShellCommand(const QString& ProgramFile, const QString& Extra)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString arg = ProgramFile;
    arg.replace(u'%', QLatin1String("%%"));
    bool quote = false;
    for (const QChar c : arg)
        quote = quote || reserved.contains(c);
    if (quote) {
        QString q;
        for (const QChar c : arg) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                q += u'\\';
            q += c;
        }
        arg = u'"' + q + u'"';
    }
    QString command = arg + QStringLiteral(" %f");
    if (!Extra.isEmpty())
        command += u' ' + Extra;
    return command;
}

int AddContextMenu(const QString& FileExtension, const QString& MimeType, const QString& KeyName,
                   const QString& Command, const QString& Caption, const TShellPaths& Paths)
{
    // The extension is lowercased for both the glob and the package file name, so "GDE" and "gde"
    // share one package.
    const QString ext = FileExtension.toLower();
    const QString prog = QStringLiteral("tarnbrook");
    // An extension that another type already owns keeps it; the verb joins that type.
    QString type = ExistingMimeType(ext, Paths.DataDirs);
    // When another type owns the extension, no package is written and the desktop entry below
    // lists that other type instead.
    if (type.isEmpty() || type == MimeType) {
        type = MimeType;
        const QString folder = QDir(Paths.DataHome).filePath(QStringLiteral("mime/packages"));
        if (!QDir().mkpath(folder))
            return cmNoMimeFolder;
        const QString package = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<mime-info xmlns=\"http://www.freedesktop.org/standards/"
                                               "shared-mime-info\">\n"
                                               "  <mime-type type=\"%1\">\n%2"
                                               "    <glob pattern=\"*.%3\"/>\n"
                                               "  </mime-type>\n"
                                               "</mime-info>\n")
                                    .arg(XmlEscape(type), TypeDetails(type), XmlEscape(ext));
        // One package per extension, such as tarnbrook-gde.xml below mime/packages, so .gde and
        // .guide get two packages for the same type.
        if (!WriteIfChanged(QDir(folder).filePath(prog + u'-' + ext + QStringLiteral(".xml")), package.toUtf8()))
            return cmMimeNotWritten;
    }

    const QString apps = QDir(Paths.DataHome).filePath(QStringLiteral("applications"));
    if (!QDir().mkpath(apps))
        return cmNoAppFolder;
    // The type, with '/' turned into '-', names the desktop file. For example .gde and .guide,
    // both of GuideMimeType, share tarnbrook-OpenGuide-text-x-zxnext-guide.desktop, and the second
    // write finds equal content and skips.
    QString id = type;
    id.replace(u'/', u'-');
    // An empty Caption falls back to KeyName.
    const QString name = !Caption.isEmpty() && Caption != KeyName ? Caption : KeyName;
    // NoDisplay hides the entry from application menus, while the MimeType line still offers it
    // for files of that type.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Version=1.4\n"
                                         "Name=%1\n"
                                         "Comment=Open the Guide in Tarnbrook\n"
                                         "Icon=com.wrenmoor.Tarnbrook\n"
                                         "Exec=%2\n"
                                         "Terminal=false\n"
                                         "NoDisplay=true\n"
                                         "MimeType=%3;\n")
                              .arg(DesktopString(name), DesktopString(Command), DesktopString(type));
    const QString file = QDir(apps).filePath(prog + u'-' + KeyName + u'-' + id + QStringLiteral(".desktop"));
    if (!WriteIfChanged(file, entry.toUtf8()))
        return cmEntryNotWritten;
    return cmOK;
}

int CreateContextMenuItem(bool AdvancedMode, const QString& ProgramFile, const TShellPaths& Paths)
{
    const QString key = QStringLiteral("OpenGuide"), caption = QStringLiteral("View Guide");
    int first = cmOK;
    const auto Add = [&](const char* Ext, const char* Type, const QString& Command) {
        const int r = AddContextMenu(QLatin1String(Ext), QLatin1String(Type), key, Command, caption, Paths);
        if (first == cmOK)
            first = r;
    };
    Add("gde", GuideMimeType, ShellCommand(ProgramFile));
    if (AdvancedMode)
        Add("gdz", BinaryGuideMimeType, ShellCommand(ProgramFile, QStringLiteral("/IMAGES")));
    Add("guide", GuideMimeType, ShellCommand(ProgramFile));
    // The database tools run even when a registration failed, so whatever was written still
    // becomes visible.
    if (Paths.RunTools) {
        RunTool(QStringLiteral("update-mime-database"), {QDir(Paths.DataHome).filePath(QStringLiteral("mime"))});
        RunTool(QStringLiteral("update-desktop-database"),
                {QDir(Paths.DataHome).filePath(QStringLiteral("applications"))});
    }
    return first;
}

bool ContextMenuStart(const QStringList& Arguments, bool AdvancedMode, const QString& ProgramFile,
                      const TShellPaths& Paths)
{
    // The flag is compared exactly: "/contextmenu", or the flag in a later argument, starts the
    // program normally. The registration's result code is not looked at.
    if (Arguments.isEmpty() || Arguments.first() != QLatin1String("/CONTEXTMENU"))
        return false;
    CreateContextMenuItem(AdvancedMode, ProgramFile, Paths);
    return true;
}
