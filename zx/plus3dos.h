#pragma once
// The 128-byte header that +3DOS puts in front of a file.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <array>
#include <cstdint>

namespace zx {

// Bytes 15..22 of the header: what BASIC's header block holds.
struct T3HDR {
    uint8_t DataType = 0; // 3 screen, 4 LoRes/HiRes/HiColour, 5 Layer 2
    uint16_t FileLen = 0; // length of the data after the header
    uint16_t LoadAddr = 0;
    uint16_t Param2 = 0;
    uint8_t Waste = 0;
};

class T3DOS {
public:
    static constexpr int Size = 128;
    T3DOS() { Reset(); }

    // A fresh header: zeros, the signature, soft EOF 26, issue 1, version 0 and the checksum.
    void Reset();
    // Stores the checksum of bytes 0..126 into byte 127.
    void Finalize();
    // Reads and validates a header at the current position. On success the stream stands behind it;
    // otherwise the position is restored and the record is fresh. Needs more than 128 bytes left.
    bool Read(QIODevice& stream);
    bool Read(const QString& fileName);
    bool Read(const QByteArray& data);

    bool Valid() const;
    uint32_t Length() const;
    T3HDR Header() const;
    void SetLength(uint32_t length);
    void SetHeader(const T3HDR& header);
    uint8_t ChkSum() const { return Bytes[127]; }
    uint8_t Checksum() const; // computed over bytes 0..126

    std::array<uint8_t, Size> Bytes{};
};

} // namespace zx
