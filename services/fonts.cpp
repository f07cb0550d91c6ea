#include "services/fonts.h"

#include <QDebug>
#include <QFont>
#include <QRawFont>

namespace {
void ReportInstalled(const QString& Name)
{
    qDebug().noquote() << QStringLiteral("Font \"%1\" installed...").arg(Name);
}
} // namespace

bool InstallFont(const QString& Name, const QByteArray& Data)
{
    if (!AddFont(Name, Data))
        return false;
    ReportInstalled(Name);
    return true;
}

void InstallFonts()
{
    for (const QString& name : AddEmbeddedFonts())
        ReportInstalled(name);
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
