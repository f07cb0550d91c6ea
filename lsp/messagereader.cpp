/*
 * Cuts a stream of bytes into Language Server Protocol messages. Feed appends bytes, first
 * dropping what is left of a skipped message; Next works from FPos, finds a header block, reads
 * its Content-Length and then waits with FBody set until the whole body is there. Faulty or
 * oversized messages become error items and their bodies are passed over, through FSkip for the
 * part not yet arrived. Compact drops consumed bytes from the buffer now and then.
 */
#include "lsp/messagereader.h"

#include <QList>

namespace lsp {

void TMessageReader::Feed(const char* data, qsizetype size)
{
    // Bytes of a message still being skipped never reach the buffer; only the rest of this chunk
    // is kept.
    if (FSkip > 0) {
        const qsizetype n = std::min(FSkip, size);
        FSkip -= n;
        data += n;
        size -= n;
    }
    if (size > 0)
        FBuf.append(data, size);
}

void TMessageReader::Compact()
{
    // Dropping read bytes only when all are consumed or more than 64 KiB are keeps a stream of
    // small messages from moving the buffer on every message.
    if (FPos > 0 && (FPos >= FBuf.size() || FPos > 65536)) {
        FBuf.remove(0, FPos);
        FPos = 0;
    }
}

std::optional<TMessageReader::TItem> TMessageReader::Next()
{
    for (;;) {
        if (FBody >= 0) {
            // The header is already consumed; the body is handed out only once all FBody bytes are
            // buffered.
            if (FBuf.size() - FPos < FBody)
                return std::nullopt;
            TItem item{FBuf.mid(FPos, FBody), {}};
            FPos += FBody;
            FBody = -1;
            Compact();
            return item;
        }
        const qsizetype end = FBuf.indexOf("\r\n\r\n", FPos);
        if (end < 0) {
            if (FBuf.size() - FPos <= HeaderLimit)
                return std::nullopt;
            // No header ends within the limit: drop the bytes up to the next header that may start one.
            const qsizetype next = FBuf.indexOf("Content-Length:", FPos + 1);
            // Without another "Content-Length:" the last 15 bytes, the length of
            // "Content-Length:", stay, so a header split across two reads is still found.
            FPos = next < 0 ? FBuf.size() - 15 : next;
            Compact();
            return TItem{
                {},
                QStringLiteral("a message header longer than %1 bytes, or bytes that are no message").arg(HeaderLimit)};
        }
        QByteArray header = FBuf.mid(FPos, end - FPos);
        // Bytes before a header: start again at the header.
        if (const qsizetype h = header.indexOf("Content-Length:"); h > 0 && header[h - 1] != '\n') {
            // A "Content-Length:" that does not start a line means other bytes came first; they
            // are dropped and reading starts again at it.
            FPos += h;
            Compact();
            return TItem{{}, QStringLiteral("bytes that are no message")};
        }
        FPos = end + 4;
        qsizetype length = -1;
        bool bad = false;
        for (const QByteArray& line : header.split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.isEmpty())
                continue;
            const qsizetype colon = l.indexOf(':');
            if (colon < 0) {
                bad = true;
                continue;
            }
            // The name is matched without regard to case; any other header line of the form "Name:
            // value" is accepted and ignored.
            if (l.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0) {
                bool ok = false;
                const qlonglong v = l.mid(colon + 1).trimmed().toLongLong(&ok);
                if (!ok || v < 0)
                    bad = true;
                else
                    length = qsizetype(v);
            }
        }
        if (length < 0 || bad) {
            // Even a faulty header with a readable length tells where its body ends: what is
            // buffered is passed over now and FSkip drops the rest as Feed receives it.
            if (length >= 0) { // the length is known: the body goes with its faulty header
                const qsizetype have = std::min(length, FBuf.size() - FPos);
                FPos += have;
                FSkip = length - have;
            }
            Compact();
            return TItem{{},
                         length < 0 ? QStringLiteral("a message header without a valid Content-Length")
                                    : QStringLiteral("a message header line that is not \"Name: value\"")};
        }
        // A body over FLimit is passed over in the same way, so it is never held whole.
        if (length > FLimit) {
            const qsizetype have = std::min(length, FBuf.size() - FPos);
            FPos += have;
            FSkip = length - have;
            Compact();
            return TItem{{},
                         QStringLiteral("a message of %1 bytes, more than this server takes (%2 MB)")
                             .arg(length)
                             .arg(FLimit / (1024 * 1024))};
        }
        // The next turn of the loop collects the body, returning it at once when it is already
        // buffered.
        FBody = length;
    }
}

QByteArray Frame(const QByteArray& json)
{
    return "Content-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" + json;
}

} // namespace lsp
