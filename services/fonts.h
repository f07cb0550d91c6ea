#pragma once
// The program's own fonts, installed for this process only: the "ZXSpectrumNext" font made from the program's
// 8x8 glyph table and, when the build found them, three weights of Source Code Pro.
#include <QByteArray>
#include <QChar>
#include <QString>

#include "zx/fontfiles.h"

class QFont;

// Installs the font file Data for this process under Name (the family of its name table). Does nothing when a
// font of that name is already available (an installed font wins over the embedded one) or the data is not a
// font. True when the font was added.
bool InstallFont(const QString& Name, const QByteArray& Data);
// The font module's start-up: installs the embedded fonts in order (needs the application object).
void InstallFonts();
// True when the font F (or the family of that name) can draw CH itself, without falling back to another font.
bool FontHasGlyph(const QFont& F, QChar CH);
bool FontHasGlyph(const QString& Family, QChar CH);
