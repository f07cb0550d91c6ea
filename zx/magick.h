#pragma once
// ImageMagick: the command-line program the conversion window needs, and the animated GIF writer.
#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QString>
#include <cstdint>

namespace zx {

// Full path of an installed ImageMagick program ("magick", else "convert" on the search path), or empty.
// Cached for the process once found.
QString Magick();

// Initialises Magick++ once for the process; safe to call from anywhere, any number of times.
void InitMagick();

// A looping two-frame GIF (40 hundredths of a second per frame) of two pictures given as palette
// indices, one byte per pixel. Empty when writing fails.
QByteArray EncodeFlashGIF(int width, int height, const QList<QRgb>& palette, const uint8_t* frame1,
                          const uint8_t* frame2);

} // namespace zx
