#pragma once
// The traditional PKWARE cipher of ZIP archives (ZipCrypto): three 32-bit keys driven by the plain bytes.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "core/crc.h"

class TCryptor {
public:
    void InitKeys(const QByteArray& APassword);

    static uint32_t UpdateCRC32(uint32_t Key, uint8_t Value) { return CRC32Table()[(Key ^ Value) & 0xFF] ^ (Key >> 8); }

    void UpdateKeys(uint8_t Value)
    {
        FKey[0] = UpdateCRC32(FKey[0], Value);
        FKey[1] = (FKey[1] + (FKey[0] & 0xFF)) * 134775813u + 1;
        FKey[2] = UpdateCRC32(FKey[2], uint8_t(FKey[1] >> 24));
    }

    uint8_t CalcDecryptByte() const
    {
        const uint32_t t = FKey[2] | 2;
        return uint8_t((t * (t ^ 1)) >> 8);
    }

    void EncryptByte(uint8_t& Value)
    {
        const uint8_t k = CalcDecryptByte();
        UpdateKeys(Value);
        Value ^= k;
    }

    void DecryptByte(uint8_t& Value)
    {
        Value ^= CalcDecryptByte();
        UpdateKeys(Value);
    }

    // The same as EncryptByte/DecryptByte over each byte in order, with the keys kept in registers.
    void Encrypt(void* Buffer, size_t Count);
    void Decrypt(void* Buffer, size_t Count);

private:
    uint32_t FKey[3] = {0, 0, 0};
};
