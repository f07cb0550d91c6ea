// The conversion to Spectrum and Next screens on any picture: odd sizes, alpha, one pixel, damaged files; and
// the reading back of stored forms that a Guide's BLOBs may hold.
// Input: target byte (top bit: the rest is raw ARGB pixels, not a picture file), dither byte, resample byte,
// width byte (raw pixels only), then the bytes.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zx/colors.h"
#include "zx/makescreen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));
    try {
        (void)zx::StoredPicture(rest);
    } catch (const TException&) {
    }

    QImage picture;
    if (data[0] & 0x80) {
        const int w = 1 + data[3] % 64;
        const int h = int(rest.size() / 4 / w);
        if (h < 1 || h > 128)
            return 0;
        picture = QImage(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            std::memcpy(picture.scanLine(y), rest.constData() + qsizetype(y) * w * 4, size_t(w) * 4);
    } else {
        QBuffer buffer;
        buffer.setData(rest);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize shape = reader.size();
        // Small pictures: the conversion's work is in the target's grid, which is the same for any source.
        if (!shape.isValid() || shape.width() > 128 || shape.height() > 128)
            return 0;
        picture = reader.read();
        if (picture.isNull())
            return 0;
    }
    const zx::TTarget target = zx::TTarget((data[0] & 0x7F) % zx::TargetCount);
    const QList<zx::TListEntry> dithers = zx::DitherList(zx::FullDitherList(target));
    const QList<zx::TListEntry> resamples = zx::ResampleList();
    const zx::TConvertOptions options{target, dithers[data[1] % dithers.size()].Code,
                                      resamples[data[2] % resamples.size()].Code, qRgb(data[1], data[2], data[3])};
    const auto result = zx::MakeScreen(picture, options);
    if (!result || result->Data.size() != zx::TargetInfo(target).StoredSize)
        __builtin_trap();
    return 0;
}
