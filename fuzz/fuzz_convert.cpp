// Convert for every layer, with palettes of any length, and palette files.
// Input: a layer selector byte, a palette length byte, then picture bytes (resized to the layer's size
// unless the selector's top bit asks for the raw length).
#include <cstddef>
#include <cstdint>

#include "zx/palette.h"
#include "zx/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    if (data[0] == 0xFF) {
        try {
            (void)zx::ParsePaletteFile(rest, 256);
            (void)zx::ParsePaletteFile("JASC-PAL\n0100\n4\n" + rest, 4);
        } catch (const zx::EPaletteFileError&) {
        }
        return 0;
    }
    static const int layers[] = {0, 16, 18, 19, 32, 33, 34, 7};
    static const int sizes[] = {6912, 12288, 12289, 12288, 49152, 81920, 81920, 100};
    const int which = data[0] & 7;
    const qsizetype paletteSize = std::min<qsizetype>(data[1] * 4, rest.size());
    const QByteArray palette = rest.left(paletteSize);
    QByteArray picture = rest.mid(paletteSize);
    if (!(data[0] & 0x80) && !picture.isEmpty()) {
        const qsizetype n = picture.size();
        picture.resize(sizes[which]);
        for (qsizetype i = n; i < picture.size(); ++i)
            picture[i] = picture[i % n];
    }
    (void)zx::Convert(picture, layers[which], palette);
    return 0;
}
