/*
 * Installs the embedded font files from the program's resources into the process font database, in
 * table order. AddFont refuses a family that is already known, so an installed font of the same
 * name wins, and AddEmbeddedFonts reports only the names it actually added.
 */
#include "zx/fontfiles.h"

#include <QFile>
#include <QFontDatabase>

const TEmbeddedFont EmbeddedFonts[4] = {
    {"ZXSpectrumNext", ":/fonts/ZXSpectrumNext.ttf"},
    {"Source Code Pro", ":/fonts/SourceCodePro-Regular.ttf"},
    {"Source Code Pro Black", ":/fonts/SourceCodePro-Black.ttf"},
    {"Source Code Pro Medium", ":/fonts/SourceCodePro-Medium.ttf"},
};

const char* const NarrowSpectrumFontResource = ":/fonts/ZXSpectrumNext-Narrow.ttf";

bool AddFont(const QString& Name, const QByteArray& Data)
{
    if (QFontDatabase::families().contains(Name, Qt::CaseInsensitive))
        return false;
    return !Data.isEmpty() && QFontDatabase::addApplicationFontFromData(Data) >= 0;
}

QStringList AddEmbeddedFonts()
{
    QStringList added;
    for (const TEmbeddedFont& f : EmbeddedFonts) {
        QFile file(QString::fromLatin1(f.Resource));
        // A resource that cannot be opened is skipped, as is a font that AddFont rejects.
        if (file.open(QIODevice::ReadOnly) && AddFont(QString::fromLatin1(f.Name), file.readAll()))
            added << QString::fromLatin1(f.Name);
    }
    return added;
}
