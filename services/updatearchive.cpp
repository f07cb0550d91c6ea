/*
 * Parses an update's ZIP archive in memory through its central directory, and refuses it whole at
 * the first suspicious sign by throwing EUpdateArchiveError through Refuse. ReadUpdateArchive
 * locates the end record and walks each directory record. It checks the name with SafeParts, then
 * the entry's type, method and the size budget, finds the data through the local header, inflates
 * it with Inflate and checks its CRC. WriteUpdateEntries puts the resulting list on disk, and
 * ExtractUpdateArchive runs the two in that order, so a refusal while reading comes before any
 * file is touched.
 */
#include "services/updatearchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <zlib.h>

#include "core/crc.h"

namespace {

[[noreturn]] void Refuse(const QString& Why)
{
    throw EUpdateArchiveError(QStringLiteral("The update archive is refused: ") + Why);
}

// Reads a little-endian 16-bit value; no bounds are tested here, so the caller must already know
// that both bytes lie inside b.
quint32 Get16(const QByteArray& b, qint64 at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8;
}

// Combines two 16-bit halves, low half first.
quint32 Get32(const QByteArray& b, qint64 at)
{
    return Get16(b, at) | Get16(b, at + 2) << 16;
}

// The path parts of an entry name, or a refusal when the name could leave the folder it is unpacked into.
QStringList SafeParts(const QString& Name)
{
    // Backslashes count as separators before any test. Example: "a\./b//c" becomes [a, b, c],
    // while "../x", "/x" and "C:x" are refused.
    if (Name.isEmpty())
        Refuse(QStringLiteral("an entry has no name"));
    QString n = Name;
    n.replace(u'\\', u'/');
    if (n.startsWith(u'/'))
        Refuse(QStringLiteral("the entry \"%1\" has an absolute path").arg(Name));
    // Any name whose second character is a colon counts as naming a drive, including a relative
    // one such as "C:x".
    if (n.size() >= 2 && n[1] == u':')
        Refuse(QStringLiteral("the entry \"%1\" names a drive").arg(Name));
    if (n.contains(QChar(0)))
        Refuse(QStringLiteral("an entry name holds a zero character"));
    QStringList parts;
    for (const QString& p : n.split(u'/', Qt::SkipEmptyParts)) {
        if (p == u"..")
            Refuse(QStringLiteral("the entry \"%1\" leads out of its folder").arg(Name));
        if (p != u".")
            parts << p;
    }
    return parts;
}

QByteArray Inflate(const char* Input, qint64 Size, qint64 Expected)
{
    z_stream z{};
    // Negative window bits select raw deflate with no zlib header, which is how ZIP stores method
    // 8 data.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        Refuse(QStringLiteral("cannot start decompression"));
    // The output is sized exactly to the declared size, so the single Z_FINISH call either ends
    // the stream inside the buffer or fills it.
    QByteArray out(qsizetype(Expected), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Input));
    z.avail_in = uInt(Size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(Expected);
    int ret = inflate(&z, Z_FINISH);
    const qint64 produced = Expected - qint64(z.avail_out);
    // A full buffer without the stream's end: one more byte shows whether the entry is longer than it says.
    if (ret != Z_STREAM_END && produced == Expected) {
        char extra;
        z.next_out = reinterpret_cast<Bytef*>(&extra);
        z.avail_out = 1;
        ret = inflate(&z, Z_FINISH);
        if (z.avail_out == 0)
            ret = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    // The data is accepted only when the stream ended and produced exactly Expected bytes. If 100
    // bytes are declared and 90 are inflated, produced is 90 and the archive is refused.
    if (ret != Z_STREAM_END || produced != Expected)
        Refuse(QStringLiteral("an entry's compressed data is damaged"));
    return out;
}

} // namespace

bool IsZipData(const QByteArray& Bytes)
{
    // Only the first four bytes are looked at; ReadUpdateArchive checks the archive's structure.
    return Bytes.startsWith(QByteArrayLiteral("PK\x03\x04"));
}

QList<TUpdateArchiveEntry> ReadUpdateArchive(const QByteArray& Zip, qint64 Limit)
{
    const qint64 size = Zip.size();
    // The end record sits in the last 22 + 65535 bytes.
    qint64 end = -1;
    // Scans backward from the last position where a 22-byte end record fits, going back at most
    // one full comment length. A signature counts only when the record plus its comment length
    // (offset 20) ends exactly at the data's end, so a lookalike inside a comment is passed over.
    // With no comment in 1000 bytes, end is 978; data shorter than 22 bytes never enters the loop
    // and is refused.
    for (qint64 at = size - 22; at >= 0 && at >= size - 22 - 65535; --at)
        if (Get32(Zip, at) == 0x06054b50 && at + 22 + Get16(Zip, at + 20) == size) {
            end = at;
            break;
        }
    if (end < 0)
        Refuse(QStringLiteral("it is not a complete ZIP archive"));
    if (Get16(Zip, end + 4) != 0 || Get16(Zip, end + 6) != 0)
        Refuse(QStringLiteral("it spans several disks"));
    // The entry count, directory size and directory offset come from offsets 10, 12 and 16, and
    // the directory must end before the end record.
    const quint32 count = Get16(Zip, end + 10);
    const qint64 dirSize = Get32(Zip, end + 12), dirStart = Get32(Zip, end + 16);
    if (dirStart + dirSize > end)
        Refuse(QStringLiteral("its directory lies outside the archive"));

    QList<TUpdateArchiveEntry> entries;
    qint64 total = 0;
    qint64 at = dirStart;
    for (quint32 i = 0; i < count; ++i) {
        // Each directory record has 46 fixed bytes followed by its name, extra field and comment;
        // the fixed part and the variable parts must both stay inside the directory.
        if (at + 46 > dirStart + dirSize || Get32(Zip, at) != 0x02014b50)
            Refuse(QStringLiteral("its directory is damaged"));
        // The high byte of the made-by field names the host system. Only 3 (Unix) makes the high
        // half of the external attributes a file mode; otherwise mode stays 0, and the entry is
        // never taken as a link, a mode-marked folder or an executable.
        const quint32 madeBy = Get16(Zip, at + 4) >> 8;
        const quint32 flags = Get16(Zip, at + 8), method = Get16(Zip, at + 10);
        const quint32 crc = Get32(Zip, at + 16);
        const qint64 packed = Get32(Zip, at + 20), unpacked = Get32(Zip, at + 24);
        const qint64 nameLen = Get16(Zip, at + 28), extraLen = Get16(Zip, at + 30), commentLen = Get16(Zip, at + 32);
        const quint32 external = Get32(Zip, at + 38);
        const qint64 local = Get32(Zip, at + 42);
        if (at + 46 + nameLen + extraLen + commentLen > dirStart + dirSize)
            Refuse(QStringLiteral("its directory is damaged"));
        const QByteArray rawName = Zip.mid(at + 46, nameLen);
        // Flag bit 0x800 marks a UTF-8 name; every other name is read as Latin-1.
        const QString name = (flags & 0x800) ? QString::fromUtf8(rawName) : QString::fromLatin1(rawName);
        at += 46 + nameLen + extraLen + commentLen;

        const QStringList parts = SafeParts(name);
        const quint32 mode = madeBy == 3 ? external >> 16 : 0; // Unix file mode
        if ((mode & 0170000) == 0120000)
            Refuse(QStringLiteral("the entry \"%1\" is a symbolic link").arg(name));
        if (flags & 1)
            Refuse(QStringLiteral("the entry \"%1\" is enciphered").arg(name));
        if (method != 0 && method != 8)
            Refuse(QStringLiteral("the entry \"%1\" uses an unknown compression").arg(name));
        // All-ones sizes or offsets mean the real values sit in ZIP64 extra fields, which are not
        // read.
        if (packed == 0xFFFFFFFF || unpacked == 0xFFFFFFFF || local == 0xFFFFFFFF)
            Refuse(QStringLiteral("it is a ZIP64 archive"));
        // The budget adds up declared sizes, folders included, before any data is inflated, so an
        // oversized archive is refused without allocating it.
        total += unpacked;
        if (total > Limit)
            Refuse(QStringLiteral("it unpacks to more than %1 bytes").arg(Limit));

        // The trailing-separator test uses name because SafeParts dropped the separator. A folder
        // whose name reduces to no parts is skipped, while a file with such a name is refused.
        const bool folder = name.endsWith(u'/') || name.endsWith(u'\\') || (mode & 0170000) == 0040000;
        TUpdateArchiveEntry e{parts.join(u'/'), {}, (mode & 0111) != 0};
        if (folder) {
            if (parts.isEmpty())
                continue;
            e.Name += u'/';
            entries << e;
            continue;
        }
        if (parts.isEmpty())
            Refuse(QStringLiteral("an entry has no name"));
        // The local header has 30 fixed bytes, with its own name and extra lengths at 26 and 28.
        // These can differ from the directory's values, so the data offset is taken from here, and
        // both the header and the data must lie before the directory.
        if (local + 30 > dirStart || Get32(Zip, local) != 0x04034b50)
            Refuse(QStringLiteral("the entry \"%1\" is damaged").arg(name));
        const qint64 data = local + 30 + Get16(Zip, local + 26) + Get16(Zip, local + 28);
        if (data + packed > dirStart)
            Refuse(QStringLiteral("the entry \"%1\" is cut off").arg(name));
        // Deflate cannot make more than about 1032 bytes of one, so a bigger claim is a lie not worth allocating.
        if (method == 8 && unpacked > packed * 1032 + 1024)
            Refuse(QStringLiteral("the entry \"%1\" claims an impossible size").arg(name));
        // Stored data must have equal packed and unpacked sizes.
        if (method == 0) {
            if (packed != unpacked)
                Refuse(QStringLiteral("the entry \"%1\" is damaged").arg(name));
            e.Data = Zip.mid(data, packed);
        } else {
            e.Data = Inflate(Zip.constData() + data, packed, unpacked);
        }
        // The CRC covers stored and inflated data alike; folders are never checked.
        if (ZipCRC32(e.Data.constData(), size_t(e.Data.size())) != crc)
            Refuse(QStringLiteral("the entry \"%1\" fails its check sum").arg(name));
        entries << e;
    }
    return entries;
}

void ExtractUpdateArchive(const QByteArray& Zip, const QString& Dir, qint64 Limit)
{
    // Reading, with every check, finishes before WriteUpdateEntries starts.
    WriteUpdateEntries(ReadUpdateArchive(Zip, Limit), Dir);
}

// Entries are written in list order, so a failure part way leaves the earlier files in place. Each
// file's parent folder is made too, so a list without folder entries still works.
void WriteUpdateEntries(const QList<TUpdateArchiveEntry>& entries, const QString& Dir)
{
    const QDir root(Dir);
    if (!root.exists())
        Refuse(QStringLiteral("the folder %1 does not exist").arg(Dir));
    for (const TUpdateArchiveEntry& e : entries) {
        const QString path = root.filePath(e.Name);
        if (e.Name.endsWith(u'/')) {
            if (!root.mkpath(e.Name))
                Refuse(QStringLiteral("cannot make the folder %1").arg(path));
            continue;
        }
        const QString folder = QFileInfo(path).path();
        if (!root.mkpath(root.relativeFilePath(folder)))
            Refuse(QStringLiteral("cannot make the folder %1").arg(folder));
        // Never write through a link that is already there.
        if (QFileInfo(path).isSymLink() && !QFile::remove(path))
            Refuse(QStringLiteral("cannot replace %1").arg(path));
        QFile f(path);
        // Truncate replaces an existing file's contents, and a short write is refused.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(e.Data) != e.Data.size())
            Refuse(QStringLiteral("cannot write %1").arg(path));
        f.close();
        // Read and write for the owner plus read for group and others give 0644; an executable
        // entry adds all three execute bits for 0755.
        QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        if (e.Executable)
            p |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        f.setPermissions(p);
    }
}
