#include "zx/magick.h"

#include <QBuffer>
#include <QImage>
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
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        // The pictures are small: starting worker threads for them costs more than it saves.
        Magick::ResourceLimits::thread(1);
    });
}

namespace {

// Palette pictures made directly from indices: ImageMagick then writes their colour map as it is instead of
// quantising a true-colour picture, which is most of the cost of a GIF.
Magick::Image newPaletteImage(int width, int height)
{
    using namespace MagickCore;
    ImageInfo* info = AcquireImageInfo();
    MagickCore::Image* image = AcquireImage(info);
    DestroyImageInfo(info);
    if (!image)
        throw std::bad_alloc();
    Magick::Image result(image); // owns it from here
    image->columns = size_t(width);
    image->rows = size_t(height);
    return result;
}

void fillPaletteImage(MagickCore::Image* image, const QList<QRgb>& palette, const uint8_t* indices)
{
    using namespace MagickCore;
    const size_t colours = size_t(std::min<qsizetype>(palette.size(), 256));
    if (AcquireImageColormap(image, colours) == MagickFalse)
        throw std::bad_alloc();
    for (size_t i = 0; i < colours; ++i) {
        const QRgb c = palette[qsizetype(i)];
        image->colormap[i].red = Quantum(uint8_t(qRed(c)) * (QuantumRange / 255));
        image->colormap[i].green = Quantum(uint8_t(qGreen(c)) * (QuantumRange / 255));
        image->colormap[i].blue = Quantum(uint8_t(qBlue(c)) * (QuantumRange / 255));
        image->colormap[i].opacity = OpaqueOpacity;
    }
    ExceptionInfo* exception = AcquireExceptionInfo();
    PixelPacket* q = QueueAuthenticPixels(image, 0, 0, image->columns, image->rows, exception);
    IndexPacket* index = GetAuthenticIndexQueue(image);
    bool ok = q && index;
    if (ok) {
        const size_t count = image->columns * image->rows;
        for (size_t i = 0; i < count; ++i) {
            const size_t v = indices[i] < colours ? indices[i] : 0;
            index[i] = IndexPacket(v);
            q[i] = image->colormap[v];
        }
        ok = SyncAuthenticPixels(image, exception) != MagickFalse;
    }
    DestroyExceptionInfo(exception);
    if (!ok)
        throw std::runtime_error("pixels");
}

} // namespace

QByteArray EncodeFlashGIF(int width, int height, const QList<QRgb>& palette, const uint8_t* frame1,
                          const uint8_t* frame2)
{
    if (width <= 0 || height <= 0 || !frame1 || !frame2 || palette.isEmpty())
        return {};
    InitMagick();
    // The two frames are kept per thread and refilled: a new pixel store for every picture costs more than
    // the rest of the work.
    thread_local std::vector<Magick::Image> frames;
    try {
        if (frames.size() != 2 || frames[0].columns() != size_t(width) || frames[0].rows() != size_t(height)) {
            frames.clear();
            for (int k = 0; k < 2; ++k) {
                Magick::Image frame = newPaletteImage(width, height);
                frame.animationDelay(40);
                frame.animationIterations(0);
                frame.magick("GIF");
                frames.push_back(std::move(frame));
            }
        }
        const uint8_t* indices[2] = {frame1, frame2};
        for (int k = 0; k < 2; ++k) {
            frames[size_t(k)].modifyImage();
            fillPaletteImage(frames[size_t(k)].image(), palette, indices[k]);
        }
        Magick::Blob blob;
        Magick::writeImages(frames.begin(), frames.end(), &blob, true);
        return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    } catch (const std::exception&) {
        frames.clear();
        return {};
    }
}
QByteArray PictureAsPNG(const QByteArray& picture)
{
    if (picture.startsWith("\x89PNG"))
        return picture;
    QImage image;
    if (!image.loadFromData(picture)) // a GIF reads as its first frame
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") ? png : QByteArray();
}

QByteArray PictureAsGIF(const QByteArray& picture)
{
    if (picture.startsWith("GIF8"))
        return picture;
    InitMagick();
    try {
        Magick::Image image(Magick::Blob(picture.constData(), size_t(picture.size())));
        image.magick("GIF");
        Magick::Blob blob;
        image.write(&blob);
        return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace zx
