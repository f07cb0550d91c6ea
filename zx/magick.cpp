#include "zx/magick.h"

#include <QStandardPaths>
#include <mutex>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <Magick++.h>
#pragma GCC diagnostic pop

namespace zx {

QString Magick()
{
    static std::mutex lock;
    static QString cached;
    std::lock_guard<std::mutex> guard(lock);
    if (cached.isEmpty()) {
        cached = QStandardPaths::findExecutable("magick");
        if (cached.isEmpty())
            cached = QStandardPaths::findExecutable("convert");
    }
    return cached;
}

void InitMagick()
{
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

QByteArray EncodeFlashGIF(int width, int height, const QList<QRgb>& palette, const uint8_t* frame1,
                          const uint8_t* frame2)
{
    if (width <= 0 || height <= 0 || !frame1 || !frame2 || palette.isEmpty())
        return {};
    InitMagick();
    try {
        std::vector<Magick::Image> frames;
        std::vector<uint8_t> rgb(size_t(width) * height * 3);
        for (const uint8_t* indices : {frame1, frame2}) {
            for (size_t i = 0, n = size_t(width) * height; i < n; ++i) {
                const QRgb c = indices[i] < palette.size() ? palette[indices[i]] : qRgb(0, 0, 0);
                rgb[3 * i] = uint8_t(qRed(c));
                rgb[3 * i + 1] = uint8_t(qGreen(c));
                rgb[3 * i + 2] = uint8_t(qBlue(c));
            }
            Magick::Image frame(size_t(width), size_t(height), "RGB", Magick::CharPixel, rgb.data());
            frame.animationDelay(40);
            frame.animationIterations(0);
            frame.gifDisposeMethod(Magick::NoneDispose);
            frames.push_back(std::move(frame));
        }
        Magick::Blob blob;
        frames.front().magick("GIF");
        Magick::writeImages(frames.begin(), frames.end(), &blob, true);
        return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace zx
