#pragma once
// ImageMagick: the command-line program the conversion window needs, and the animated GIF writer (through the
// module zx/magickmodule, loaded on first use).
#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QString>
#include <cstdint>

namespace zx {

// Full path of an installed ImageMagick program ("magick", else "convert" on the search path), or empty.
// Cached for the process once found.
QString Magick();

// Loads the ImageMagick module and initialises ImageMagick, once for the process; safe to call from anywhere, any
// number of times. The picture functions below do it themselves on first use; nothing else loads ImageMagick.
void InitMagick();

// A looping two-frame GIF (40 hundredths of a second per frame) of two pictures given as palette
// indices, one byte per pixel. Empty when writing fails.
QByteArray EncodeFlashGIF(int width, int height, const QList<QRgb>& palette, const uint8_t* frame1,
                          const uint8_t* frame2);

// A picture file's bytes (PNG or GIF) in the other format a file name may ask for: PictureAsPNG gives a GIF's first
// frame as a PNG, PictureAsGIF a still picture as a one-frame GIF; a picture already in the format comes back as it
// is. Empty when it cannot be read or written.
QByteArray PictureAsPNG(const QByteArray& picture);
QByteArray PictureAsGIF(const QByteArray& picture);

} // namespace zx
