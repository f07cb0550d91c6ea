#pragma once
// The font files built into the program: the "ZXSpectrumNext" font made from the program's 8x8 glyph table and,
// when the build found them, three weights of Source Code Pro. Resources of this library, so that headless tools
// (the web export) can carry the Spectrum font without the windowing services.

#include <QByteArray>
#include <QString>
#include <QStringList>

// Resource path and family name of one embedded font file.
struct TEmbeddedFont {
    const char* Name;
    const char* Resource;
};
// In the order they are installed.
extern const TEmbeddedFont EmbeddedFonts[4];
// The Spectrum font with characters 0.6 em wide, as wide as those of a monospaced text font (the family name is
// "ZXSpectrumNext" too): for pages that keep every character to one column of the text font.
extern const char* const NarrowSpectrumFontResource;

// Adds the font file Data to this process under Name (the family of its name table), unless a font of that name
// is available already (an installed font wins over the embedded one) or the data is not a font. True when the
// font was added. Needs the GUI application object.
bool AddFont(const QString& Name, const QByteArray& Data);
// Adds the embedded fonts in order (a file the build left out is passed over); the names of those added.
QStringList AddEmbeddedFonts();
