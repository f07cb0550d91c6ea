/*
 * Seeds the three keys from a password and runs the cipher over buffers. InitKeys comes first,
 * feeding each password byte through UpdateKeys; Encrypt and Decrypt share one loop and carry the
 * keys on from where the last call left them.
 */
#include "core/cryptor.h"

void TCryptor::InitKeys(const QByteArray& APassword)
{
    FKey[0] = 0x12345678;
    FKey[1] = 0x23456789;
    FKey[2] = 0x34567890;
    for (char c : APassword)
        UpdateKeys(uint8_t(c));
}

namespace {
// One cipher pass; Decrypting decides whether the keys follow the input or the output byte.
template <bool Decrypting> void Run(uint32_t* key, uint8_t* p, size_t count)
{
    const uint32_t* table = CRC32Table();
    uint32_t k0 = key[0], k1 = key[1], k2 = key[2];
    for (size_t i = 0; i < count; ++i) {
        const uint32_t t = k2 | 2;
        const uint8_t mask = uint8_t((t * (t ^ 1)) >> 8);
        // The keys always follow the plain byte: when decrypting, the input with the mask removed;
        // when encrypting, the input itself.
        const uint8_t plain = Decrypting ? uint8_t(p[i] ^ mask) : p[i];
        p[i] ^= mask;
        k0 = table[(k0 ^ plain) & 0xFF] ^ (k0 >> 8);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = table[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8);
    }
    key[0] = k0;
    key[1] = k1;
    key[2] = k2;
}
} // namespace

void TCryptor::Encrypt(void* Buffer, size_t Count)
{
    Run<false>(FKey, static_cast<uint8_t*>(Buffer), Count);
}

void TCryptor::Decrypt(void* Buffer, size_t Count)
{
    Run<true>(FKey, static_cast<uint8_t*>(Buffer), Count);
}
