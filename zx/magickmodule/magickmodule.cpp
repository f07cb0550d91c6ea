// The program's only use of Magick++, built as a module of its own that the program loads on the first picture
// that needs it (zx/magick.cpp): ImageMagick and the dozen libraries under it then cost nothing at start.
// Nothing of ImageMagick crosses the table; every exception ends here and becomes a message.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <Magick++.h>
#pragma GCC diagnostic pop

#include "zx/magickapi.h"

namespace {

// The closest ImageMagick filter for each resample entry. "Project" and "Fant" average the source area a target
// pixel covers, which is the box filter; "None" and the nearest-neighbour entries pick one source pixel.
const Magick::FilterTypes ResampleFilters[19] = {
    Magick::PointFilter,    Magick::TriangleFilter, Magick::HermiteFilter,  Magick::QuadraticFilter,
    Magick::SplineFilter,   Magick::LanczosFilter,  Magick::MitchellFilter, Magick::PointFilter,
    Magick::TriangleFilter, Magick::TriangleFilter, Magick::TriangleFilter, Magick::CatromFilter,
    Magick::BoxFilter,      Magick::BoxFilter,      Magick::PointFilter,    Magick::TriangleFilter,
    Magick::CatromFilter,   Magick::BoxFilter,      Magick::RobidouxFilter};

inline unsigned red(uint32_t c)
{
    return (c >> 16) & 0xFF;
}
inline unsigned green(uint32_t c)
{
    return (c >> 8) & 0xFF;
}
inline unsigned blue(uint32_t c)
{
    return c & 0xFF;
}

void setError(char** error, const char* text)
{
    if (!error)
        return;
    const size_t n = std::strlen(text);
    *error = static_cast<char*>(std::malloc(n + 1));
    if (*error)
        std::memcpy(*error, text, n + 1);
}

// Runs work, turning what it throws into a message.
template <class F> int guarded(char** error, F&& work)
{
    try {
        work();
        return 1;
    } catch (const std::exception& e) {
        setError(error, e.what());
    } catch (...) {
        setError(error, "ImageMagick failed");
    }
    return 0;
}

void copyBlob(const Magick::Blob& blob, unsigned char** out, size_t* size)
{
    *out = static_cast<unsigned char*>(std::malloc(blob.length() ? blob.length() : 1));
    if (!*out)
        throw std::bad_alloc();
    std::memcpy(*out, blob.data(), blob.length());
    *size = blob.length();
}

int init(char** error)
{
    return guarded(error, [] {
        Magick::InitializeMagick(nullptr);
        // The pictures are small: starting worker threads for them costs more than it saves.
        Magick::ResourceLimits::thread(1);
    });
}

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

void fillPaletteImage(MagickCore::Image* image, const uint32_t* palette, int count, const uint8_t* indices)
{
    using namespace MagickCore;
    const size_t colours = size_t(count < 256 ? count : 256);
    if (AcquireImageColormap(image, colours) == MagickFalse)
        throw std::bad_alloc();
    for (size_t i = 0; i < colours; ++i) {
        const uint32_t c = palette[i];
        image->colormap[i].red = Quantum(uint8_t(red(c)) * (QuantumRange / 255));
        image->colormap[i].green = Quantum(uint8_t(green(c)) * (QuantumRange / 255));
        image->colormap[i].blue = Quantum(uint8_t(blue(c)) * (QuantumRange / 255));
        image->colormap[i].opacity = OpaqueOpacity;
    }
    ExceptionInfo* exception = AcquireExceptionInfo();
    PixelPacket* q = QueueAuthenticPixels(image, 0, 0, image->columns, image->rows, exception);
    IndexPacket* index = GetAuthenticIndexQueue(image);
    bool ok = q && index;
    if (ok) {
        const size_t n = image->columns * image->rows;
        for (size_t i = 0; i < n; ++i) {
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

int flashGIF(int width, int height, const uint32_t* palette, int colours, const uint8_t* frame1, const uint8_t* frame2,
             unsigned char** out, size_t* size, char** error)
{
    // The two frames are kept per thread and refilled: a new pixel store for every picture costs more than
    // the rest of the work.
    thread_local std::vector<Magick::Image> frames;
    const int ok = guarded(error, [&] {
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
            fillPaletteImage(frames[size_t(k)].image(), palette, colours, indices[k]);
        }
        Magick::Blob blob;
        Magick::writeImages(frames.begin(), frames.end(), &blob, true);
        copyBlob(blob, out, size);
    });
    if (!ok)
        frames.clear();
    return ok;
}

int toGIF(const unsigned char* data, size_t size, unsigned char** out, size_t* outSize, char** error)
{
    return guarded(error, [&] {
        Magick::Image image(Magick::Blob(data, size));
        image.magick("GIF");
        Magick::Blob blob;
        image.write(&blob);
        copyBlob(blob, out, outSize);
    });
}

int remap(int width, int height, const unsigned char* bgra, const uint32_t* palette, int colours, int dither,
          unsigned char* out, char** error)
{
    return guarded(error, [&] {
        Magick::Image image(size_t(width), size_t(height), "BGRP", Magick::CharPixel, bgra);
        std::vector<uint8_t> swatch(size_t(colours) * 4);
        for (size_t i = 0; i < size_t(colours); ++i) {
            swatch[i * 4] = uint8_t(blue(palette[i]));
            swatch[i * 4 + 1] = uint8_t(green(palette[i]));
            swatch[i * 4 + 2] = uint8_t(red(palette[i]));
            swatch[i * 4 + 3] = 0;
        }
        Magick::Image map(size_t(colours), 1, "BGRP", Magick::CharPixel, swatch.data());
        image.map(map, dither != 0);
        image.write(0, 0, size_t(width), size_t(height), "BGRA", Magick::CharPixel, out);
    });
}

int resize(int width, int height, const unsigned char* bgra, int resample, int toWidth, int toHeight,
           unsigned char* out, char** error)
{
    return guarded(error, [&] {
        if (resample < 0 || resample >= int(std::size(ResampleFilters)))
            throw std::invalid_argument("Unknown resample method");
        Magick::Image image(size_t(width), size_t(height), "BGRP", Magick::CharPixel, bgra);
        image.filterType(ResampleFilters[resample]);
        Magick::Geometry size{size_t(toWidth), size_t(toHeight)};
        size.aspect(true);
        image.resize(size);
        image.write(0, 0, size_t(toWidth), size_t(toHeight), "BGRA", Magick::CharPixel, out);
    });
}

void release(void* p)
{
    std::free(p);
}

const TbMagickApi Api = {TB_MAGICK_API_VERSION, init, flashGIF, toGIF, remap, resize, release};

} // namespace

extern "C" __attribute__((visibility("default"))) const TbMagickApi* tb_magick_api(void)
{
    return &Api;
}
