/*
 * Keeps a +3DOS file header as 128 raw bytes and reads and writes its fields in place,
 * little-endian. The setters change only their own bytes, so Finalize must follow them before the
 * checksum byte matches and Valid accepts the record.
 */
#include "zx/plus3dos.h"

#include <QBuffer>
#include <QFile>
#include <cstring>

namespace zx {

void T3DOS::Reset()
{
    Bytes.fill(0);
    std::memcpy(Bytes.data(), "PLUS3DOS", 8);
    Bytes[8] = 26;
    Bytes[9] = 1;
    Bytes[10] = 0;
    Finalize();
}

uint8_t T3DOS::Checksum() const
{
    unsigned sum = 0;
    // Byte sum of bytes 0..126; the truncation on return makes it modulo 256.
    for (int i = 0; i < 127; ++i)
        sum += Bytes[i];
    return uint8_t(sum);
}

void T3DOS::Finalize()
{
    Bytes[127] = Checksum();
}

bool T3DOS::Valid() const
{
    return std::memcmp(Bytes.data(), "PLUS3DOS", 8) == 0 && Bytes[8] == 26 && Checksum() == Bytes[127];
}

bool T3DOS::Read(QIODevice& stream)
{
    const qint64 start = stream.pos();
    bool ok = false;
    // The strict comparison requires data after the header, so a stream of exactly 128 bytes fails
    // and leaves a fresh header.
    if (start + Size < stream.size())
        ok = stream.read(reinterpret_cast<char*>(Bytes.data()), Size) == Size && Valid();
    if (!ok) {
        stream.seek(start);
        Reset();
    }
    return ok;
}

bool T3DOS::Read(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Reset();
        return false;
    }
    return Read(file);
}

bool T3DOS::Read(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return Read(buffer);
}

uint32_t T3DOS::Length() const
{
    // Byte 14 is widened first because, shifted as an int, a value of 0x80 or more would reach the
    // sign bit.
    return Bytes[11] | Bytes[12] << 8 | Bytes[13] << 16 | uint32_t(Bytes[14]) << 24;
}

T3HDR T3DOS::Header() const
{
    T3HDR h;
    h.DataType = Bytes[15];
    h.FileLen = uint16_t(Bytes[16] | Bytes[17] << 8);
    h.LoadAddr = uint16_t(Bytes[18] | Bytes[19] << 8);
    h.Param2 = uint16_t(Bytes[20] | Bytes[21] << 8);
    h.Waste = Bytes[22];
    return h;
}

void T3DOS::SetLength(uint32_t length)
{
    for (int i = 0; i < 4; ++i)
        Bytes[11 + i] = uint8_t(length >> (8 * i));
}

void T3DOS::SetHeader(const T3HDR& h)
{
    Bytes[15] = h.DataType;
    Bytes[16] = uint8_t(h.FileLen);
    Bytes[17] = uint8_t(h.FileLen >> 8);
    Bytes[18] = uint8_t(h.LoadAddr);
    Bytes[19] = uint8_t(h.LoadAddr >> 8);
    Bytes[20] = uint8_t(h.Param2);
    Bytes[21] = uint8_t(h.Param2 >> 8);
    Bytes[22] = h.Waste;
}

} // namespace zx
