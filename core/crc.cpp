/*
 * Builds the reflected-polynomial table at compile time for callers that step the CRC byte by
 * byte, and computes the ZIP CRC-32 through libdeflate; CRC32 is its bitwise complement, over raw
 * bytes or a string's UTF-8.
 */
#include "core/crc.h"

#include <QByteArray>
#include <array>
#include <libdeflate.h>

namespace {
constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> Table = MakeTable();
} // namespace

const uint32_t* CRC32Table()
{
    return Table.data();
}

uint32_t ZipCRC32(const void* Buffer, size_t Size, uint32_t Crc)
{
    // libdeflate's crc32 is the same CRC (as zlib's is), computed with the processor's carry-less multiply.
    return libdeflate_crc32(Crc, Buffer, Size);
}

uint32_t CRC32(const void* Buffer, size_t Size)
{
    return ~ZipCRC32(Buffer, Size);
}

uint32_t CRC32(const QString& Text)
{
    const QByteArray utf8 = Text.toUtf8();
    return CRC32(utf8.constData(), size_t(utf8.size()));
}
