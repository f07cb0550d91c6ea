#pragma once
// Tape images (.tap): a list of blocks, each a length, a flag byte, data and an XOR parity byte.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>
#include <vector>

#include "core/exceptions.h"

namespace zx {

TB_DECLARE_EXCEPTION(ETapeLoadingError, TException);

class TTAPBlock {
public:
    virtual ~TTAPBlock() = default;

    // The flag byte; a header block answers its header type instead.
    virtual int BlockType() const { return Flag; }
    int GetLen() const { return int(Bytes.size()); }
    // Little-endian word at an offset of the data; 0 when it lies outside.
    int GetWord(int offset) const;

    // Reads flag, length-2 data bytes and parity; raises ETapeLoadingError when short or the parity is wrong.
    void Load(QIODevice& stream, int length);

    uint8_t Flag = 0;
    qint64 Position = 0; // stream position of the first data byte
    QByteArray Bytes;    // the data, without flag and parity
    uint8_t ParityByte = 0;
    int Tag = 0; // free for the user's marks
};

// A standard header: 17 data bytes (type, name, length, two parameters) with flag 0.
class THeaderBlock : public TTAPBlock {
public:
    int BlockType() const override { return Bytes.isEmpty() ? 0 : uint8_t(Bytes[0]); }
    QString Name() const; // ten characters, trailing spaces kept
    int Length() const { return GetWord(11); }
    int P1() const { return GetWord(13); }
    int P2() const { return GetWord(15); }
};

class TDataBlock : public TTAPBlock {};

class TAP {
public:
    // Reads every block from the stream's position; a last block that claims more than is left is dropped.
    // A damaged block raises ETapeLoadingError ("Cannot load block").
    explicit TAP(QIODevice& stream);
    explicit TAP(const QString& fileName);
    explicit TAP(const QByteArray& data);

    int BlockCount() const { return int(Blocks.size()); }
    bool ValidIndex(int index) const { return index >= 1 && index <= BlockCount(); }
    TTAPBlock* GetBlock(int index) const { return ValidIndex(index) ? Blocks[size_t(index - 1)].get() : nullptr; }
    int HIGH() const { return BlockCount(); }

    std::vector<std::unique_ptr<TTAPBlock>> Blocks;

private:
    void read(QIODevice& stream);
};

} // namespace zx
