#pragma once
// The two CRCs of the program. Both use the reflected polynomial 0xEDB88320 and start from 0xFFFFFFFF; the ZIP
// CRC-32 inverts its result at the end, CRC32 (CRC-32/JAMCRC) does not, so CRC32(x) == ~ZipCRC32(x).
#include <QString>
#include <cstddef>
#include <cstdint>

// The 256-entry table of the reflected polynomial 0xEDB88320 (the one zlib uses).
const uint32_t* CRC32Table();

// ZIP CRC-32 of raw bytes; pass a previous result as Crc to continue over more bytes.
uint32_t ZipCRC32(const void* Buffer, size_t Size, uint32_t Crc = 0);

// CRC-32/JAMCRC of raw bytes ("123456789" gives 0x340BC6D9).
uint32_t CRC32(const void* Buffer, size_t Size);
// CRC-32/JAMCRC of the UTF-8 bytes of Text.
uint32_t CRC32(const QString& Text);
