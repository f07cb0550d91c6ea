#pragma once
// The base protocol of the Language Server Protocol: messages framed by a "Content-Length: N" header, a blank
// line (CR LF CR LF) and N bytes of JSON. The reader takes bytes as they arrive and hands out whole messages, or
// what was wrong with the bytes it had to throw away, so that one bad message never stops the server.
#include <QByteArray>
#include <QString>
#include <optional>

namespace lsp {

class TMessageReader {
public:
    // Messages above limit bytes are skipped (their bytes are read and dropped, never held).
    explicit TMessageReader(qsizetype limit = DefaultLimit) : FLimit(limit) {}

    static constexpr qsizetype DefaultLimit = 40 * 1024 * 1024;
    // A header block longer than this is no header.
    static constexpr qsizetype HeaderLimit = 8192;

    void Feed(const char* data, qsizetype size);
    void Feed(const QByteArray& bytes) { Feed(bytes.constData(), bytes.size()); }

    struct TItem {
        QByteArray Body; // a whole message's content
        QString Error;   // else: why bytes were thrown away
    };
    // The next message or framing fault, nothing when more bytes are needed.
    std::optional<TItem> Next();
    // Bytes held, waiting for the rest of a message.
    qsizetype Pending() const { return FBuf.size() - FPos; }

private:
    void Compact();

    qsizetype FLimit;
    QByteArray FBuf;
    qsizetype FPos = 0;
    qsizetype FSkip = 0;  // bytes of an oversized message still to drop
    qsizetype FBody = -1; // length of the body being collected, after its header
};

// The framing of one outgoing message.
QByteArray Frame(const QByteArray& json);

} // namespace lsp
