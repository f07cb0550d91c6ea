#include "services/fonts.h"

#include <QDebug>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>

bool InstallFont(const QString& Name, const QByteArray& Data)
{
    if (QFontDatabase::families().contains(Name, Qt::CaseInsensitive))
        return false;
    if (Data.isEmpty() || QFontDatabase::addApplicationFontFromData(Data) < 0)
        return false;
    qDebug().noquote() << QStringLiteral("Font \"%1\" installed...").arg(Name);
    return true;
}

void InstallFonts()
{
    for (const TEmbeddedFont& f : EmbeddedFonts) {
        QFile file(QString::fromLatin1(f.Resource));
        if (file.open(QIODevice::ReadOnly)) // the Source Code Pro files are left out of builds without them
            InstallFont(QString::fromLatin1(f.Name), file.readAll());
    }
}

bool FontHasGlyph(const QFont& F, QChar CH)
{
    // The raw font is the font itself, not the chain of fallbacks the text layout would use.
    const QRawFont raw = QRawFont::fromFont(F);
    return raw.isValid() && raw.supportsCharacter(CH);
}

bool FontHasGlyph(const QString& Family, QChar CH)
{
    return FontHasGlyph(QFont(Family), CH);
}
