/*
 * Reads a tape image into a list of typed blocks. Each TAP constructor ends in read, which walks
 * the length-prefixed records from the stream's current position. For each record it peeks at the
 * flag byte to choose a header or a data block, then lets the block's Load take the flag, data and
 * parity and check the XOR. The TAP owns the blocks through unique_ptr, and GetBlock numbers them
 * from 1.
 */
#include "zx/tap.h"

#include <QBuffer>
#include <QFile>

#include "core/inputfile.h"

namespace zx {
namespace {
const char* const LoadError = "Cannot load block";
}

int TTAPBlock::GetWord(int offset) const
{
    // Both bytes must lie inside Bytes. In a 17-byte header, offset 15 (P2) reads bytes 15 and 16,
    // while offset 16 gives 0.
    if (offset < 0 || offset + 1 >= Bytes.size())
        return 0;
    return uint8_t(Bytes[offset]) | uint8_t(Bytes[offset + 1]) << 8;
}

void TTAPBlock::Load(QIODevice& stream, int length)
{
    // A block holds at least its flag and parity bytes.
    if (length < 2)
        throw ETapeLoadingError(LoadError);
    char flag = 0;
    if (!stream.getChar(&flag))
        throw ETapeLoadingError(LoadError);
    Flag = uint8_t(flag);
    // Taken after the flag has been read, so it is the position of the first data byte.
    Position = stream.pos();
    Bytes = stream.read(length - 2);
    char parity = 0;
    if (Bytes.size() != length - 2 || !stream.getChar(&parity))
        throw ETapeLoadingError(LoadError);
    ParityByte = uint8_t(parity);
    // The parity is the XOR of the flag and every data byte. For example, flag 0xFF with data 0x01
    // 0x02 needs parity 0xFC.
    uint8_t sum = Flag;
    for (const char b : std::as_const(Bytes))
        sum ^= uint8_t(b);
    if (sum != ParityByte)
        throw ETapeLoadingError(LoadError);
}

QString THeaderBlock::Name() const
{
    // Bytes 1 to 10 follow the type byte; Latin-1 maps each byte to exactly one character.
    return QString::fromLatin1(Bytes.mid(1, 10));
}

TAP::TAP(QIODevice& stream)
{
    read(stream);
}

TAP::TAP(const QString& fileName)
{
    if (const QString problem = InputFileProblem(fileName); !problem.isEmpty())
        throw ETapeLoadingError(problem);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ETapeLoadingError(LoadError);
    read(file);
}

TAP::TAP(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    read(buffer);
}

void TAP::read(QIODevice& stream)
{
    const qint64 size = stream.size();
    qint64 p = stream.pos();
    // At least two bytes must remain for a length word, so one trailing byte is ignored.
    while (p < size - 1) {
        // Seeking to p each round keeps the next length read on the computed record boundary.
        if (!stream.seek(p))
            throw ETapeLoadingError(LoadError);
        uchar lenBytes[2];
        if (stream.read(reinterpret_cast<char*>(lenBytes), 2) != 2)
            throw ETapeLoadingError(LoadError);
        const int length = lenBytes[0] | lenBytes[1] << 8;
        if (p + 2 + length > size)
            break; // claims more than the tape holds: dropped with whatever follows
        std::unique_ptr<TTAPBlock> block;
        char flag = 1;
        // 19 bytes is a flag, 17 header bytes and a parity byte. peek leaves the flag in the
        // stream for Load to read.
        if (length == 19 && stream.peek(&flag, 1) == 1 && flag == 0)
            block = std::make_unique<THeaderBlock>();
        else
            block = std::make_unique<TDataBlock>();
        block->Load(stream, length);
        Blocks.push_back(std::move(block));
        // The record's 2-byte length plus the flag, data and parity it counts.
        p += 2 + length;
    }
}

} // namespace zx
