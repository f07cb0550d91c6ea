#pragma once
// Next palettes: the 9-bit entries of palette data, the text palette files and the default 256 colours.
#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QString>
#include <array>
#include <cstdint>

#include "core/exceptions.h"

namespace zx {

// Raised when the palette file cannot be opened or holds an entry that is not three numbers.
TB_DECLARE_EXCEPTION(EPaletteFileError, TException);

using TPalette = QList<QRgb>;

// 3-bit channel level to 8-bit value (round(n * 255 / 7)).
constexpr std::array<uint8_t, 8> Intensities = {0, 36, 73, 109, 146, 182, 219, 255};

// A 9-bit colour RRRGGGBBB.
QRgb Next9Color(int rgb333);
// An 8-bit colour RRRGGGBB; the missing lowest blue bit is B1 OR B0, as the hardware does.
QRgb Next8Color(uint8_t rgb332);

// Entries of Next palette data: two bytes each (RRRGGGBB, then bit 0 = lowest blue bit); an odd byte is ignored.
TPalette ConvertPAL(const QByteArray& zxPalette);

// The empty palette, which stands for the Next's default palette.
QByteArray DefaultPalette();

// A JASC-PAL text palette with exactly `expected` entries, or an empty palette when the signature, the
// count or the number of entry lines is wrong. A non-numeric entry raises EPaletteFileError.
TPalette ParsePaletteFile(const QByteArray& text, int expected);
// The same read from a file; a file that cannot be opened raises EPaletteFileError.
TPalette ReadPaletteFile(const QString& path, int expected);

// Where the default palette file is (a build setting; a Qt resource path by default).
QString DefaultPaletteFile();
// The 256 colours of the default palette file (read once per process), or empty when the file is bad.
TPalette DefaultPaletteColors();

// ConvertPAL of zxPalette when it is not empty, else the default palette colours.
TPalette MakePalette(const QByteArray& zxPalette);

} // namespace zx
