/*
 * Converts between exact colours (TColor, 0x00BBGGRR) and Spectrum colour indices or attribute
 * bytes, tests whether a bitmap holds only Spectrum channel levels, and draws Spectrum glyphs into
 * a QImage. SpectrumColor and WindowsColor at level NormalIntensity undo each other on the listed
 * colours; for example, index 6 gives 0x00CDCD and back.
 */
#include "zx/colors.h"

#include "zx/glyphs.h"

namespace zx {

int SpectrumColor(TColor color)
{
    // Only exact values convert. Both greys give 7, and no colour gives 8, so black is always 0.
    switch (color) {
    case 0x000000:
        return 0;
    case 0x0000CD:
        return 2;
    case 0x0000FF:
        return 10;
    case 0x00CD00:
        return 4;
    case 0x00CDCD:
        return 6;
    case 0x00FF00:
        return 12;
    case 0x00FFFF:
        return 14;
    case 0x808080:
    case 0xCDCDCD:
        return 7;
    case 0xCD0000:
        return 1;
    case 0xCD00CD:
        return 3;
    case 0xCDCD00:
        return 5;
    case 0xFF0000:
        return 9;
    case 0xFF00FF:
        return 11;
    case 0xFFFF00:
        return 13;
    case 0xFFFFFF:
        return 15;
    }
    // The colour is shown as eight upper-case hex digits, for example $00123456.
    throw EImageConvertError(QString("Cannot convert color $%1 into ZX Color")
                                 .arg(QString::number(color, 16).toUpper().rightJustified(8, QChar('0'))));
}

uint8_t SpectrumColor(TColor ink, TColor paper, bool bright, bool flash)
{
    // Only bits 0..2 of each index are used, and BRIGHT comes from the flag. Example: ink 0xFFFFFF
    // (15) on paper 0x0000CD (2) gives 2*8+7 = 23.
    int attr = (SpectrumColor(paper) & 7) * 8 + (SpectrumColor(ink) & 7);
    if (bright)
        attr |= 0x40;
    if (flash)
        attr |= 0x80;
    // The value 0x80 only comes from FLASH with black ink and paper and no BRIGHT.
    return attr == 0x80 ? 0 : uint8_t(attr);
}

TColor WindowsColor(int color, bool bright, int dimmed)
{
    // Example: colour 6 (red and green), not bright, dimmed 205 gives 0x00CDCD.
    const TColor level = bright ? 255 : TColor(dimmed & 0xFF);
    TColor result = 0;
    if (color & 1) // blue
        result |= level << 16;
    if (color & 2) // red
        result |= level;
    if (color & 4) // green
        result |= level << 8;
    return result;
}

TColor WindowsColor(int index, int dimmed)
{
    return WindowsColor(index, (index & 8) != 0, dimmed);
}

bool Is256x192x4bit(const QImage& bitmap, int dimmed)
{
    if (bitmap.width() != 256 || bitmap.height() != 192)
        return false;
    // Converting first lets each scanline be read as QRgb whatever the input format.
    const QImage img = bitmap.convertToFormat(QImage::Format_RGB32);
    auto ok = [dimmed](int v) { return v == 0 || v == 255 || v == dimmed; };
    for (int y = 0; y < 192; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < 256; ++x)
            if (!ok(qRed(line[x])) || !ok(qGreen(line[x])) || !ok(qBlue(line[x])))
                return false;
    }
    return true;
}

void PRINT(int x, int y, const QString& text, TColor ink, TColor paper, QImage& bitmap)
{
    if (bitmap.isNull())
        return;
    // The caller's bitmap is converted in place so that its scanlines can be written as QRgb.
    if (bitmap.format() != QImage::Format_RGB32 && bitmap.format() != QImage::Format_ARGB32)
        bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
    const QRgb inkRgb = ToRgb(ink), paperRgb = ToRgb(paper);
    int px = x * 8, py = y * 8;
    for (const QChar ch : text) {
        // Codes without a glyph are drawn as a blank cell in paper.
        const uint8_t* glyph = Glyph(ch.unicode());
        for (int row = 0; row < 8; ++row) {
            const int yy = py + row;
            if (yy < 0 || yy >= bitmap.height())
                continue;
            QRgb* line = reinterpret_cast<QRgb*>(bitmap.scanLine(yy));
            const uint8_t bits = glyph ? glyph[row] : 0;
            for (int col = 0; col < 8; ++col) {
                const int xx = px + col;
                // Pixels outside the bitmap, including those of negative cells, are skipped one by
                // one, so a bitmap narrower than 256 clips text instead of wrapping it.
                if (xx >= 0 && xx < bitmap.width())
                    line[xx] = (bits & (0x80 >> col)) ? inkRgb : paperRgb;
            }
        }
        px += 8;
        if (px >= 256) {
            px = 0;
            py += 8;
        }
    }
}

} // namespace zx
