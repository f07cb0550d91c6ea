/*
 * Writes palette PNGs without Qt's encoder. EncodePalettePNG packs one index per pixel into
 * unfiltered rows and compresses them with a per-thread zlib stream. It then wraps the result in
 * IHDR, PLTE, IDAT and IEND chunks, which chunk frames with a length and a CRC.
 */
#include "zx/png.h"

#include <zlib.h>

#include <vector>

namespace zx {
namespace {

void put32(QByteArray& out, uint32_t v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void chunk(QByteArray& out, const char* type, const uint8_t* data, size_t size)
{
    // The length counts only the data, while the CRC below covers the type and the data, measured
    // from start.
    put32(out, uint32_t(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(reinterpret_cast<const char*>(data), qsizetype(size));
    const uint32_t crc =
        uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(out.size() - start)));
    put32(out, crc);
}

} // namespace

QByteArray EncodePalettePNG(int width, int height, int bitDepth, const QList<QRgb>& palette, const uint8_t* indices)
{
    if (width <= 0 || height <= 0 || !indices || palette.isEmpty() ||
        (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8))
        return {};
    // PLTE gets at most 2^depth entries, so a 256-entry palette at 4 bits writes 16.
    const int colours = std::min<int>(int(palette.size()), 1 << bitDepth);
    // Bytes per row, rounded up: 640 pixels at 4 bits give 320 and 512 pixels at 1 bit give 64.
    // Each row in raw has one extra byte for the filter type.
    const size_t rowBytes = (size_t(width) * bitDepth + 7) / 8;
    thread_local std::vector<uint8_t> raw;
    // Zeroed for every picture because the packing below only ORs bits in.
    raw.assign((rowBytes + 1) * size_t(height), 0);
    const int perByte = 8 / bitDepth;
    const uint8_t mask = uint8_t((1 << bitDepth) - 1);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = raw.data() + (rowBytes + 1) * size_t(y);
        row[0] = 0; // filter: none (palette pictures gain little from the others)
        const uint8_t* src = indices + size_t(y) * width;
        if (bitDepth == 8) {
            std::copy(src, src + width, row + 1);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel takes the highest bits. At 4 bits an even x shifts by 4 and an
            // odd x by 0; at 1 bit x = 0 shifts by 7.
            const int shift = 8 - bitDepth * (x % perByte + 1);
            row[1 + x / perByte] |= uint8_t((src[x] & mask) << shift);
        }
    }
    // One deflate state per thread, reset for each picture: setting one up and freeing it every time
    // costs more than compressing a screen.
    struct Deflater {
        z_stream zs{};
        // Window bits of 15 give the zlib wrapper that IDAT data needs, and Z_RLE searches only
        // for runs of repeated bytes.
        bool ready = deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE) == Z_OK;
        ~Deflater()
        {
            if (ready)
                deflateEnd(&zs);
        }
    };
    thread_local Deflater deflater;
    thread_local std::vector<uint8_t> packed;
    if (!deflater.ready || deflateReset(&deflater.zs) != Z_OK)
        return {};
    // deflateBound sizes the output so that a single Z_FINISH call can complete the stream; any
    // other outcome returns an empty array.
    packed.resize(deflateBound(&deflater.zs, uLong(raw.size())));
    deflater.zs.next_in = raw.data();
    deflater.zs.avail_in = uInt(raw.size());
    deflater.zs.next_out = packed.data();
    deflater.zs.avail_out = uInt(packed.size());
    if (deflate(&deflater.zs, Z_FINISH) != Z_STREAM_END)
        return {};
    // deflateReset zeroes total_out, so this counts this picture's output alone.
    const size_t packedSize = deflater.zs.total_out;

    QByteArray out;
    out.reserve(qsizetype(packedSize) + 3 * colours + 128);
    out.append("\x89PNG\r\n\x1a\n", 8);
    // IHDR holds the big-endian width and height, the bit depth, colour type 3 (palette), and then
    // compression, filter and interlace, all 0.
    const uint8_t ihdr[13] = {uint8_t(width >> 24),
                              uint8_t(width >> 16),
                              uint8_t(width >> 8),
                              uint8_t(width),
                              uint8_t(height >> 24),
                              uint8_t(height >> 16),
                              uint8_t(height >> 8),
                              uint8_t(height),
                              uint8_t(bitDepth),
                              3,
                              0,
                              0,
                              0};
    chunk(out, "IHDR", ihdr, sizeof ihdr);
    std::vector<uint8_t> plte;
    plte.reserve(size_t(colours) * 3);
    for (int i = 0; i < colours; ++i) {
        plte.push_back(uint8_t(qRed(palette[i])));
        plte.push_back(uint8_t(qGreen(palette[i])));
        plte.push_back(uint8_t(qBlue(palette[i])));
    }
    chunk(out, "PLTE", plte.data(), plte.size());
    chunk(out, "IDAT", packed.data(), packedSize);
    chunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace zx
