/*
 * Splits names into a folder part and a file-name part with NameParts, which every extension
 * helper shares, and applies the save dialog's rules to them. Both slash and backslash count as
 * folder breaks, and a period counts as the extension's start only when it lies in the file-name
 * part.
 */
#include "core/savetarget.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Start of the file-name part and position of its last period (-1 when none).
void NameParts(const QString& name, qsizetype& base, qsizetype& dot)
{
    // Example: for "a.b/c", base is 4 and the period at 1 lies before it, so dot becomes -1. A
    // name without a separator gets base 0.
    base = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1;
    dot = name.lastIndexOf(u'.');
    if (dot < base)
        dot = -1;
}

bool HasFolder(const QString& name)
{
    return name.contains(u'/') || name.contains(u'\\');
}

QString SameFolderKey(const QString& dir)
{
    // Normalises separators and "." or ".." parts, drops trailing slashes (except a lone "/") and
    // lower-cases, so "C:\Docs\" and "c:/docs" give the same key.
    QString d = QDir::cleanPath(QDir::fromNativeSeparators(dir));
    while (d.size() > 1 && d.endsWith(u'/'))
        d.chop(1);
    return d.toLower();
}

} // namespace

bool HasExtension(const QString& name, const QString& ext)
{
    qsizetype base, dot;
    NameParts(name, base, dot);
    if (dot < 0)
        return ext.isEmpty();
    // A trailing period, as in "x.", leaves an empty extension that matches no ext, and an empty
    // ext never matches a name that has a period.
    return QStringView(name).sliced(dot + 1).compare(ext, Qt::CaseInsensitive) == 0 && !ext.isEmpty();
}

QString ChangeExtension(const QString& name, const QString& ext)
{
    qsizetype base, dot;
    NameParts(name, base, dot);
    const QString stem = dot < 0 ? name : name.left(dot);
    // Examples: "notes.gde" with "" gives "notes", and "a.b/c" with "gde" gives "a.b/c.gde".
    return ext.isEmpty() ? stem : stem + u'.' + ext;
}

QString SaveDialogStartName(const QString& fileName, const QString& dir)
{
    QString n = fileName;
    // A blank name is returned unchanged.
    if (n.trimmed().isEmpty())
        return n;
    const QFileInfo info(n);
    if (HasFolder(n) && SameFolderKey(info.path()) == SameFolderKey(dir))
        n = info.fileName();
    if (HasExtension(n, QStringLiteral("gde")))
        n = ChangeExtension(n, QString());
    return n;
}

QString SaveTargetName(const QString& chosen, QString& dir, bool advanced, bool hasBLOBs)
{
    QString n = chosen;
    if (!HasFolder(n)) {
        n = dir.isEmpty() ? n : QDir(dir).filePath(n);
    } else {
        // dir is also an output: the caller's folder becomes the chosen name's folder.
        dir = QFileInfo(n).path();
        if (!dir.endsWith(u'/'))
            dir += u'/';
    }
    qsizetype base, dot;
    NameParts(n, base, dot);
    if (dot < 0)
        n = ChangeExtension(n, advanced && hasBLOBs ? QStringLiteral("gdz") : QStringLiteral("gde"));
    return n;
}

QString TypeChangedName(const QString& typed, const QString& mask)
{
    // Only the mask's first pattern counts, with leading stars and periods stripped. So
    // "*.gde;*.guide" gives "gde", and "*.*" gives "*", which means all files.
    QString x = mask.section(u';', 0, 0);
    while (x.startsWith(u'*'))
        x.remove(0, 1);
    while (x.startsWith(u'.'))
        x.remove(0, 1);
    if (x == u"*" || x.isEmpty() || typed.trimmed().isEmpty())
        return QString();
    qsizetype base, dot;
    NameParts(typed, base, dot);
    // typed.mid(base) drops any folder the user typed, so the box gets a bare name.
    return ChangeExtension(typed.mid(base), x);
}
