/*
 * Maps Next colour codes to RGB and loads palettes. Next9Color turns an RRRGGGBBB code into RGB
 * through Intensities, and Next8Color and ConvertPAL build such codes from 8-bit colours and
 * two-byte palette entries. MakePalette uses palette data when there is some and otherwise the
 * default palette, which DefaultPaletteColors reads from a JASC-PAL file and keeps under a mutex.
 */
#include "zx/palette.h"

#include <QFile>
#include <mutex>

#ifndef TB_DEFAULT_PALETTE
#define TB_DEFAULT_PALETTE ":/zx/NextDefault.pal"
#endif

namespace zx {

QRgb Next9Color(int rgb333)
{
    return qRgb(Intensities[(rgb333 >> 6) & 7], Intensities[(rgb333 >> 3) & 7], Intensities[rgb333 & 7]);
}

QRgb Next8Color(uint8_t rgb332)
{
    // Builds the third blue bit from the two stored ones as B1, B0, then B1 OR B0, so stored blue
    // 10 becomes 101.
    const int blue = ((rgb332 & 3) << 1) | ((rgb332 & 2) >> 1) | (rgb332 & 1);
    // Shifting left by one moves RRRGGG to bits 8..3, and the mask drops the shifted blue bits so
    // that the three-bit blue can take their place.
    return Next9Color((rgb332 << 1 & 0x1F8) | blue);
}

TPalette ConvertPAL(const QByteArray& zxPalette)
{
    TPalette result;
    result.reserve(zxPalette.size() / 2);
    for (qsizetype i = 0; i + 1 < zxPalette.size(); i += 2)
        result.append(Next9Color((uint8_t(zxPalette[i]) << 1) | (uint8_t(zxPalette[i + 1]) & 1)));
    return result;
}

QByteArray DefaultPalette()
{
    return {};
}

TPalette ParsePaletteFile(const QByteArray& text, int expected)
{
    if (!text.startsWith("JASC-PAL"))
        return {};
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the newline after the last line ends it, it starts no new one
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (lines.size() < 3)
        return {};
    bool ok = false;
    const int count = lines[2].trimmed().toInt(&ok);
    if (!ok || count != expected || lines.size() != 3 + expected)
        return {};
    TPalette result;
    result.reserve(expected);
    for (int i = 0; i < expected; ++i) {
        // The line is split on single spaces, so two spaces or a tab between the numbers do not
        // give three parts and raise the error.
        const QList<QByteArray> parts = lines[3 + i].split(' ');
        int rgb[3] = {};
        bool good = parts.size() == 3;
        for (int c = 0; good && c < 3; ++c) {
            rgb[c] = parts[c].toInt(&good);
            // Out-of-range values wrap into 0..255 rather than being rejected: -1 becomes 255 and
            // 300 becomes 44.
            rgb[c] = ((rgb[c] % 256) + 256) % 256;
        }
        if (!good)
            throw EPaletteFileError(QString("Palette entry %1 is not three numbers: \"%2\"")
                                        .arg(i + 1)
                                        .arg(QString::fromLatin1(lines[3 + i])));
        result.append(qRgb(rgb[0], rgb[1], rgb[2]));
    }
    return result;
}

TPalette ReadPaletteFile(const QString& path, int expected)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EPaletteFileError(QString("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    return ParsePaletteFile(file.readAll(), expected);
}

QString DefaultPaletteFile()
{
    return QStringLiteral(TB_DEFAULT_PALETTE);
}

TPalette DefaultPaletteColors()
{
    // Read once: conversions of Next pictures ask for it every time.
    static std::mutex lock;
    static TPalette cached;
    std::lock_guard<std::mutex> guard(lock);
    // A failed read leaves the cache empty, so the next call reads the file again. An exception
    // from ReadPaletteFile passes through the lock guard, which still releases the mutex.
    if (cached.isEmpty())
        cached = ReadPaletteFile(DefaultPaletteFile(), 256);
    return cached;
}

TPalette MakePalette(const QByteArray& zxPalette)
{
    return zxPalette.isEmpty() ? DefaultPaletteColors() : ConvertPAL(zxPalette);
}

} // namespace zx
