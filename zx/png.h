#pragma once
// A small PNG writer for palette pictures: Qt writes indexed pictures only at 1 or 8 bits per pixel and
// goes through a general path that is slower than the screens need.
#include <QByteArray>
#include <QList>
#include <QRgb>
#include <cstdint>

namespace zx {

// Writes a palette PNG of the given bit depth (1, 2, 4 or 8) from one palette index per pixel, row by row.
// The palette is cut to the entries the depth can address. Returns an empty array on bad arguments.
QByteArray EncodePalettePNG(int width, int height, int bitDepth, const QList<QRgb>& palette, const uint8_t* indices);

} // namespace zx
