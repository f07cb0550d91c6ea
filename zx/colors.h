#pragma once
// Spectrum colours and their RGB values, the screen test and the Spectrum-style text printer.
#include <QImage>
#include <QString>
#include <cstdint>

#include "core/exceptions.h"

namespace zx {

// Raised by picture conversion and import; the message is shown to the user as it is.
TB_DECLARE_EXCEPTION(EImageConvertError, TException);

// A colour as 0x00BBGGRR (red in the low byte).
using TColor = uint32_t;

// The normal (not BRIGHT) channel intensity of Spectrum colours.
constexpr int NormalIntensity = 205;

// Spectrum colour index (0..15, bit 3 BRIGHT) of an exact colour; raises EImageConvertError for others.
int SpectrumColor(TColor color);
// Attribute byte of ink and paper colours; flashing black on black gives 0.
uint8_t SpectrumColor(TColor ink, TColor paper, bool bright, bool flash);

// Colour of a Spectrum colour number (bits 0..2 used) at 255 when bright, else at dimmed.
TColor WindowsColor(int color, bool bright, int dimmed);
// The same with BRIGHT taken from bit 3 of the index.
TColor WindowsColor(int index, int dimmed);

// Conversions between TColor and Qt's 0xAARRGGBB (opaque).
inline QRgb ToRgb(TColor c)
{
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline TColor FromRgb(QRgb c)
{
    return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
}

// True when the bitmap is 256x192 and every channel of every pixel is 0, dimmed or 255.
bool Is256x192x4bit(const QImage& bitmap, int dimmed);

// Draws text in the Spectrum character set at character cell (x, y); wraps at pixel column 256.
void PRINT(int x, int y, const QString& text, TColor ink, TColor paper, QImage& bitmap);

} // namespace zx
