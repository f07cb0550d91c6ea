/*
 * Finds the ImageMagick command-line program and wraps the ImageMagick module's function table.
 * MagickModule loads the module once per process through a once_flag and keeps either the table or
 * the reason for failure in one shared TModule. Each picture function calls it first and gives
 * empty bytes when the table is null. Bytes from the module are copied into a QByteArray and
 * handed back to its Free.
 */
#include "zx/magick.h"

#include <QBuffer>
#include <QImage>
#include <QStandardPaths>
#include <mutex>
#include <stdexcept>

#include "core/programmodule.h"
#include "zx/magickloader.h"

namespace zx {

QString Magick()
{
    static std::mutex lock;
    static QString cached;
    // The mutex guards the cache across threads. An empty result is not kept, so a missing program
    // is searched for again on every call.
    std::lock_guard<std::mutex> guard(lock);
    if (cached.isEmpty()) {
        cached = QStandardPaths::findExecutable("magick");
        if (cached.isEmpty())
            cached = QStandardPaths::findExecutable("convert");
    }
    return cached;
}

namespace {

struct TModule {
    std::once_flag Once;
    const TbMagickApi* Api = nullptr;
    QString Error;
};

TModule& module()
{
    static TModule m;
    return m;
}

void load(TModule& m)
{
    QString why;
    const TbMagickApi* api = LoadModuleTable<TbMagickApi>(ProgramModuleFile(QStringLiteral("tarnbrook-magick.so")),
                                                          TB_MAGICK_API_SYMBOL, TB_MAGICK_API_VERSION, why);
    if (!api) {
        m.Error = QStringLiteral("ImageMagick cannot be loaded: %1").arg(why);
        return;
    }
    char* error = nullptr;
    if (!api->Init(&error)) {
        // The module's message is copied into Error before it is freed.
        m.Error = QStringLiteral("ImageMagick cannot be started: %1").arg(QString::fromUtf8(error));
        api->Free(error);
        return;
    }
    m.Api = api;
}

// The bytes a module function gave, copied and given back to the module.
QByteArray takeBytes(const TbMagickApi* api, unsigned char* bytes, size_t size)
{
    // The bytes must come from the module, because they go back to its Free once copied.
    const QByteArray copy(reinterpret_cast<const char*>(bytes), qsizetype(size));
    api->Free(bytes);
    return copy;
}

} // namespace

const TbMagickApi* MagickModule()
{
    TModule& m = module();
    std::call_once(m.Once, [&m] { load(m); });
    return m.Api;
}

QString MagickModuleError()
{
    // Loading first makes sure Error is filled in before it is read.
    MagickModule();
    return module().Error;
}

void CheckMagick(int ok, char* error)
{
    if (ok)
        return;
    const TbMagickApi* api = MagickModule();
    if (!api)
        throw std::runtime_error(MagickModuleError().toStdString());
    // A null message gets a fixed text, and the module's own message is freed before the throw.
    const std::string text = error ? error : "ImageMagick failed";
    api->Free(error);
    throw std::runtime_error(text);
}

void InitMagick()
{
    MagickModule();
}

QByteArray EncodeFlashGIF(int width, int height, const QList<QRgb>& palette, const uint8_t* frame1,
                          const uint8_t* frame2)
{
    // Bad sizes, null frames or an empty palette give empty without loading the module. Passing
    // nullptr for error below drops the module's message.
    if (width <= 0 || height <= 0 || !frame1 || !frame2 || palette.isEmpty())
        return {};
    const TbMagickApi* api = MagickModule();
    unsigned char* bytes = nullptr;
    size_t size = 0;
    if (!api ||
        !api->FlashGIF(width, height, palette.constData(), int(palette.size()), frame1, frame2, &bytes, &size, nullptr))
        return {};
    return takeBytes(api, bytes, size);
}

QByteArray PictureAsPNG(const QByteArray& picture)
{
    if (picture.startsWith("\x89PNG"))
        return picture;
    QImage image;
    // Qt decodes the picture, not the module, so PNG output works without ImageMagick.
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
    const TbMagickApi* api = MagickModule();
    unsigned char* bytes = nullptr;
    size_t size = 0;
    if (!api || !api->ToGIF(reinterpret_cast<const unsigned char*>(picture.constData()), size_t(picture.size()), &bytes,
                            &size, nullptr))
        return {};
    return takeBytes(api, bytes, size);
}

} // namespace zx
