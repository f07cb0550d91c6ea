#include "core/zipstream.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <zlib.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "core/crc.h"
#include "core/cryptor.h"

namespace {

constexpr uint32_t LocalSignature = 0x04034B50;
constexpr uint32_t CentralSignature = 0x02014B50;
constexpr uint32_t EndSignature = 0x06054B50;
constexpr int LocalSize = 30, CentralSize = 46, EndSize = 22;
constexpr uint16_t FlagEncrypted = 0x0001, FlagDescriptor = 0x0008, FlagUtf8 = 0x0800;
constexpr uint16_t MethodDeflate = 8;
constexpr int CryptHeaderSize = 12;
// Raw deflate turns at most two bits into 258 bytes, so no stream inflates to more than this many times its size.
constexpr int64_t MaxDeflateRatio = 1032;

const char* const ReadError = "Error reading zip file";

[[noreturn]] void Fail(const QString& message)
{
    throw EZipException(message);
}

// ---- little-endian records ------------------------------------------------------------------------------------

void Put16(QByteArray& out, uint16_t v)
{
    const char b[2] = {char(v), char(v >> 8)};
    out.append(b, 2);
}

void Put32(QByteArray& out, uint32_t v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.append(b, 4);
}

// A bounds-checked view of the archive: every read past the end is the reader's error, never a stray access.
struct Reader {
    const uint8_t* data;
    int64_t size;

    void Need(int64_t pos, int64_t count) const
    {
        if (pos < 0 || count < 0 || pos > size || count > size - pos)
            Fail(ReadError);
    }
    uint16_t U16(int64_t pos) const
    {
        Need(pos, 2);
        return uint16_t(data[pos] | data[pos + 1] << 8);
    }
    uint32_t U32(int64_t pos) const
    {
        Need(pos, 4);
        return uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 | uint32_t(data[pos + 2]) << 16 |
               uint32_t(data[pos + 3]) << 24;
    }
};

struct DosStamp {
    uint16_t time, date;
};

DosStamp DosNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    const int year = std::clamp(d.year(), 1980, 2107);
    return {uint16_t(t.hour() << 11 | t.minute() << 5 | t.second() / 2),
            uint16_t((year - 1980) << 9 | d.month() << 5 | d.day())};
}

bool SameEntryName(const QString& a, const QString& b)
{
    // Only the letters A to Z compare without regard to case.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

QString BareName(const QString& name)
{
    return QFileInfo(name).fileName();
}

// Asks the kernel to back a large output buffer with huge pages: filling tens of megabytes page by page costs more
// page faults than the inflating itself on some machines. Only a hint; nothing depends on it.
void AdviseLargeBuffer(char* data, int64_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t Huge = uintptr_t(2) << 20;
    if (size < int64_t(2 * Huge))
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + Huge - 1) & ~(Huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + uintptr_t(size)) & ~(Huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

// Inflates a raw deflate stream that must give exactly `expected` bytes, deciphering it on the way when a cryptor
// is given. The output grows with what really comes out, so a lying header cannot make us allocate. The slower
// path, taken for the precise words of what is wrong with a stream that the fast one (Inflate) refused.
QByteArray InflateStream(const uint8_t* input, int64_t inputSize, int64_t expected, TCryptor* cryptor)
{
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        Fail("Unable to initialise decompression");
    struct Guard {
        z_stream* z;
        ~Guard() { inflateEnd(z); }
    } guard{&z};

    // Deciphered input goes through a small buffer that stays in the cache.
    constexpr int64_t Piece = 64 * 1024;
    QByteArray scratch(cryptor ? qsizetype(Piece) : 0, Qt::Uninitialized);
    // One byte beyond the expected length shows an entry that is longer than its header says.
    const int64_t limit = expected + 1;
    int64_t capacity = std::min(limit, inputSize * MaxDeflateRatio + 1024);
    QByteArray out(qsizetype(capacity), Qt::Uninitialized);
    AdviseLargeBuffer(out.data(), capacity);
    int64_t produced = 0, consumed = 0;
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
        if (produced == capacity) {
            if (capacity >= limit)
                break;
            capacity = std::min(limit, capacity * 2);
            out.resize(qsizetype(capacity));
            AdviseLargeBuffer(out.data(), capacity);
        }
        if (z.avail_in == 0) {
            const int64_t count = std::min<int64_t>(inputSize - consumed, cryptor ? Piece : int64_t(1) << 30);
            if (cryptor) {
                std::memcpy(scratch.data(), input + consumed, size_t(count));
                cryptor->Decrypt(scratch.data(), size_t(count));
                z.next_in = reinterpret_cast<Bytef*>(scratch.data());
            } else {
                z.next_in = const_cast<Bytef*>(input + consumed);
            }
            z.avail_in = uInt(count);
            consumed += count;
        }
        const uInt outChunk = uInt(std::min<int64_t>(capacity - produced, 1 << 30));
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out = outChunk;
        ret = inflate(&z, Z_NO_FLUSH);
        produced += outChunk - z.avail_out;
        if (ret == Z_DATA_ERROR || ret == Z_NEED_DICT || ret == Z_MEM_ERROR)
            Fail("The archive is damaged or the password is wrong: invalid compressed data");
        if (ret == Z_BUF_ERROR && consumed == inputSize && z.avail_in == 0 && z.avail_out != 0)
            Fail("The archive is damaged: its compressed data ends too early");
    }
    if (produced != expected)
        Fail(QString("The archive is damaged: its entry holds %1 bytes where its header says %2")
                 .arg(ret == Z_STREAM_END ? QString::number(produced) : QString("more"))
                 .arg(expected));
    out.resize(qsizetype(produced));
    return out;
}

// The same in one pass over whole buffers: the input is deciphered at once, and libdeflate (faster than zlib at
// inflating) fills an output of the expected size. Anything amiss is handed to InflateStream, which finds the same
// fault and says what it is.
QByteArray Inflate(const uint8_t* input, int64_t inputSize, int64_t expected, TCryptor* cryptor)
{
    const int64_t capacity = std::min(expected, inputSize * MaxDeflateRatio + 1024);
    if (capacity == expected) {
        QByteArray deciphered;
        const uint8_t* in = input;
        TCryptor start;
        if (cryptor) {
            start = *cryptor;
            deciphered = QByteArray(reinterpret_cast<const char*>(input), qsizetype(inputSize));
            TCryptor keys = *cryptor;
            keys.Decrypt(deciphered.data(), size_t(inputSize));
            in = reinterpret_cast<const uint8_t*>(deciphered.constData());
        }
        QByteArray out(qsizetype(expected), Qt::Uninitialized);
        AdviseLargeBuffer(out.data(), expected);
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        if (!d)
            Fail("Unable to initialise decompression");
        size_t usedIn = 0, produced = 0;
        const libdeflate_result result = libdeflate_deflate_decompress_ex(d, in, size_t(inputSize), out.data(),
                                                                          size_t(expected), &usedIn, &produced);
        libdeflate_free_decompressor(d);
        if (result == LIBDEFLATE_SUCCESS && int64_t(produced) == expected)
            return out;
        if (cryptor)
            *cryptor = start;
    }
    return InflateStream(input, inputSize, expected, cryptor);
}

} // namespace

std::optional<uint32_t> ParseGuideKey(const QString& hex)
{
    if (hex.size() != 8)
        return std::nullopt;
    uint32_t value = 0;
    for (QChar c : hex) {
        const int digit = c.isDigit() && c.unicode() < 128           ? c.unicode() - '0'
                          : c.unicode() >= 'A' && c.unicode() <= 'F' ? c.unicode() - 'A' + 10
                          : c.unicode() >= 'a' && c.unicode() <= 'f' ? c.unicode() - 'a' + 10
                                                                     : -1;
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | uint32_t(digit);
    }
    return value;
}

QByteArray ArchivePassword(const QString& name, uint32_t key)
{
    const uint32_t value = CRC32(QLocale().toUpper(BareName(name))) ^ key;
    return QByteArray::number(value, 16).toUpper().rightJustified(8, '0');
}

QString ArchiveEntryName(const QString& name)
{
    const QString bare = BareName(name);
    const qsizetype dot = bare.lastIndexOf('.');
    return dot < 0 ? bare : bare.left(dot);
}

QByteArray ZipStream(const QByteArray& text, const QString& name, uint32_t key, QRandomGenerator* random)
{
    if (text.size() > MaxGuideSize)
        Fail(QString("The Guide is too large to be packed (more than %1 MiB)").arg(MaxGuideSize >> 20));
    const QByteArray password = ArchivePassword(name, key);
    if (password.isEmpty())
        throw EZipNoPassword("no password");
    const QByteArray entry = ArchiveEntryName(name).toUtf8();
    if (entry.size() > 0xFFFF)
        Fail("The file name is too long");
    const uint16_t n = uint16_t(entry.size());
    const uint32_t crc = ZipCRC32(text.constData(), size_t(text.size()));
    const DosStamp stamp = DosNow();
    constexpr uint16_t flags = FlagEncrypted | FlagUtf8;

    // Deflate straight into the archive, behind room for the local header and the encryption header. zlib packs:
    // libdeflate is faster at the same level but its archives of Guide text came out larger (bench/deflate_choice.sh).
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        Fail("Unable to initialise compression");
    const int64_t dataStart = LocalSize + n;
    const int64_t bound = int64_t(deflateBound(&z, uLong(text.size())));
    QByteArray archive(qsizetype(dataStart + CryptHeaderSize + bound), Qt::Uninitialized);
    AdviseLargeBuffer(archive.data(), archive.size());
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(archive.data() + dataStart + CryptHeaderSize);
    z.avail_out = uInt(bound);
    const int ret = deflate(&z, Z_FINISH);
    const int64_t deflated = int64_t(z.total_out);
    deflateEnd(&z);
    if (ret != Z_STREAM_END)
        Fail("Unable to compress the Guide");

    // The encryption header: eleven random bytes and the top byte of the CRC as the password check.
    uint8_t* header = reinterpret_cast<uint8_t*>(archive.data() + dataStart);
    if (!random)
        random = QRandomGenerator::global();
    for (int i = 0; i < CryptHeaderSize - 1; ++i)
        header[i] = uint8_t(random->bounded(256));
    header[CryptHeaderSize - 1] = uint8_t(crc >> 24);
    TCryptor cryptor;
    cryptor.InitKeys(password);
    cryptor.Encrypt(header, size_t(CryptHeaderSize + deflated));
    const uint32_t compressed = uint32_t(CryptHeaderSize + deflated);
    archive.resize(qsizetype(dataStart + compressed));

    // The local and the central header share the run from "version needed" to "extra field length".
    const auto putEntryFields = [&](QByteArray& out) {
        Put16(out, 20);
        Put16(out, flags);
        Put16(out, MethodDeflate);
        Put16(out, stamp.time);
        Put16(out, stamp.date);
        Put32(out, crc);
        Put32(out, compressed);
        Put32(out, uint32_t(text.size()));
        Put16(out, n);
        Put16(out, 0); // extra field
    };
    QByteArray local;
    Put32(local, LocalSignature);
    putEntryFields(local);
    local += entry;
    std::memcpy(archive.data(), local.constData(), size_t(local.size()));

    archive.reserve(archive.size() + CentralSize + n + EndSize + qsizetype(sizeof(GuideArchiveComment)));
    Put32(archive, CentralSignature);
    Put16(archive, 20); // version made by
    putEntryFields(archive);
    Put16(archive, 0); // file comment
    Put16(archive, 0); // disk number start
    Put16(archive, 0); // internal attributes
    Put32(archive, 0); // external attributes
    Put32(archive, 0); // offset of the local header
    archive += entry;

    const QByteArray comment(GuideArchiveComment);
    Put32(archive, EndSignature);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, 1);
    Put16(archive, 1);
    Put32(archive, uint32_t(CentralSize + n));
    Put32(archive, uint32_t(dataStart + compressed));
    Put16(archive, uint16_t(comment.size()));
    archive += comment;
    return archive;
}

QByteArray UnzipStream(const QByteArray& archive, const QString& name, uint32_t key)
{
    const QByteArray password = ArchivePassword(name, key);
    const QString entryName = ArchiveEntryName(name);
    const Reader r{reinterpret_cast<const uint8_t*>(archive.constData()), archive.size()};

    // The end record is the last occurrence of its signature; its comment is never looked at.
    int64_t end = -1;
    for (int64_t pos = r.size - EndSize; pos >= 0; --pos)
        if (r.data[pos] == 0x50 && r.U32(pos) == EndSignature) {
            end = pos;
            break;
        }
    if (end < 0)
        Fail(ReadError);
    const uint16_t entries = r.U16(end + 10);
    int64_t central = r.U32(end + 16);

    bool found = false;
    QStringList names; // of the entries seen, for the message when none matches
    uint16_t flags = 0, method = 0, time = 0;
    uint32_t crc = 0, compressed = 0, uncompressed = 0, localOffset = 0;
    for (int i = 0; i < entries && !found; ++i) {
        if (r.U32(central) != CentralSignature)
            Fail("Invalid Zip Central Header signature");
        const uint16_t entryFlags = r.U16(central + 8);
        const uint16_t n = r.U16(central + 28);
        const int64_t skip = CentralSize + n + r.U16(central + 30) + r.U16(central + 32);
        r.Need(central + CentralSize, n);
        const char* raw = reinterpret_cast<const char*>(r.data + central + CentralSize);
        const QString candidate = (entryFlags & FlagUtf8) ? QString::fromUtf8(raw, n) : QString::fromLatin1(raw, n);
        names << candidate;
        if (SameEntryName(candidate, entryName)) {
            found = true;
            flags = entryFlags;
            method = r.U16(central + 10);
            time = r.U16(central + 12);
            crc = r.U32(central + 16);
            compressed = r.U32(central + 20);
            uncompressed = r.U32(central + 24);
            localOffset = r.U32(central + 42);
        }
        central += skip;
    }
    if (!found) {
        // The entry is named after the file the archive was packed as; the bare reader's words alone send users
        // looking for a missing file.
        const QString which = names.size() == 1 ? QString("The archive's entry \"%1\" does not match").arg(names[0])
                                                : QString("No entry of the archive matches");
        Fail(QString("The specified file was not found. %1 its file name \"%2\": the file was renamed after packing, "
                     "or packed under another name.")
                 .arg(which, BareName(name)));
    }

    const int64_t local = localOffset;
    if (r.U32(local) != LocalSignature)
        Fail("Invalid Zip Local Header signature");
    const uint16_t localFlags = r.U16(local + 6);
    const bool descriptor = (flags | localFlags) & FlagDescriptor;
    if (!descriptor) {
        // Without a data descriptor the local header has the final values.
        time = r.U16(local + 10);
        crc = r.U32(local + 14);
        compressed = r.U32(local + 18);
        uncompressed = r.U32(local + 22);
    }
    const int64_t dataStart = local + LocalSize + r.U16(local + 26) + r.U16(local + 28);
    r.Need(dataStart, compressed);
    if (method != MethodDeflate)
        Fail(QString("Unsupported compression method %1").arg(method));
    if (uncompressed > MaxGuideSize)
        Fail(QString("The archive claims an entry of %1 bytes, more than the %2 MiB a Guide may have")
                 .arg(uncompressed)
                 .arg(MaxGuideSize >> 20));

    const uint8_t* input = r.data + dataStart;
    int64_t inputSize = compressed;
    TCryptor cryptor;
    const bool encrypted = (flags | localFlags) & FlagEncrypted;
    if (encrypted) {
        if (password.isEmpty())
            throw EZipNoPassword("no password");
        if (inputSize < CryptHeaderSize)
            throw EZipInvalidPassword("invalid password");
        uint8_t header[CryptHeaderSize];
        std::memcpy(header, input, CryptHeaderSize);
        cryptor.InitKeys(password);
        cryptor.Decrypt(header, CryptHeaderSize);
        // With a data descriptor the writer may not know the CRC yet and checks against the time instead.
        const uint8_t check = header[CryptHeaderSize - 1];
        if (check != uint8_t(crc >> 24) && !(descriptor && check == uint8_t(time >> 8)))
            throw EZipInvalidPassword("invalid password");
        input += CryptHeaderSize;
        inputSize -= CryptHeaderSize;
    }
    QByteArray text = Inflate(input, inputSize, uncompressed, encrypted ? &cryptor : nullptr);
    if (ZipCRC32(text.constData(), size_t(text.size())) != crc)
        Fail("The archive is damaged: the CRC-32 of its entry does not match");
    return text;
}
