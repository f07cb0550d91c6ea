/*
 * Provides two helpers for the update tests: TestServer, a loopback HTTP server, and MakeZip,
 * which assembles a ZIP archive byte by byte. The server starts listening as soon as it is built.
 * A test registers a reply per path and query with Set, points the code under test at Address, and
 * afterwards reads Requests to see what was asked for and in which order. Each connection's bytes
 * are gathered until a blank line ends the request head, then one reply goes out according to its
 * Kind. MakeZip writes local headers and data into one buffer, collects central directory records
 * in a second, and appends that directory and the end record.
 */
#pragma once
// A small HTTP server on the loopback address for the update tests, started and stopped by each test. Every
// path answers as the test set it: a body, a redirect, a body cut off before its announced length, silence, or a
// body of 1000 bytes that arrives one byte at a time, every tenth of a second.
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <zlib.h>

#include "core/crc.h"

namespace updatetest {

class TestServer : public QObject {
public:
    enum class Kind { Body, Redirect, CutOff, Silent, Trickle };
    struct Reply {
        Kind What = Kind::Body;
        QByteArray Data; // body, or the redirect's target
    };

    TestServer()
    {
        // Each new socket is parented to the server object, so it is freed along with it, and it
        // is served each time bytes arrive.
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = FServer.nextPendingConnection()) {
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { Serve(s); });
            }
        });
        // The system picks the port, and Address reads it back.
        FServer.listen(QHostAddress::LocalHost);
    }

    // "http://127.0.0.1:PORT/updates/"
    QString Address() const { return QStringLiteral("http://127.0.0.1:%1/updates/").arg(FServer.serverPort()); }
    // A later Set for the same key replaces the earlier reply.
    void Set(const QString& PathAndQuery, Reply R) { FReplies[PathAndQuery] = R; }
    QStringList Requests; // path and query of every request, in order

private:
    void Serve(QTcpSocket* S)
    {
        // Bytes can arrive in pieces, so the per-socket buffer keeps them until the request head
        // is complete.
        QByteArray& buffer = FBuffers[S];
        buffer += S->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        // The target is the second word of the request line: GET /updates/a.txt HTTP/1.1 gives
        // /updates/a.txt. It is decoded from percent escapes so that keys can be written plainly.
        const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QString target = first.size() > 1 ? QUrl::fromPercentEncoding(first[1]) : QString();
        Requests << target;
        // A path that was never Set falls back to an empty Body reply, which the Body case turns
        // into a 404 by checking FReplies again.
        const Reply r = FReplies.value(target, Reply{Kind::Body, QByteArray()});
        QByteArray head;
        switch (r.What) {
        // Sends no answer and does not close, so the client has to give up on its own.
        case Kind::Silent:
            return;
        case Kind::Trickle: {
            // Announces 1000 bytes but sends one byte every 100 ms, so the full body would take
            // 100 seconds.
            S->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
            // The timer is owned by the socket, so it stops when the socket is destroyed. The
            // connection stays open.
            auto* timer = new QTimer(S);
            QObject::connect(timer, &QTimer::timeout, S, [S] { S->write("x"); });
            timer->start(100);
            return;
        }
        case Kind::Redirect:
            S->write("HTTP/1.1 302 Found\r\nLocation: " + r.Data +
                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            break;
        case Kind::CutOff:
            // Announces twice the body's length and then closes after the body, so the client sees
            // the connection end early.
            S->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(r.Data.size() * 2) +
                     "\r\nConnection: close\r\n\r\n" + r.Data);
            break;
        case Kind::Body:
            if (!FReplies.contains(target))
                S->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            else
                S->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(r.Data.size()) +
                         "\r\nConnection: close\r\n\r\n" + r.Data);
            break;
        }
        // The reply is pushed out before the close so that it is not lost.
        S->flush();
        S->disconnectFromHost();
    }

    QTcpServer FServer;
    QHash<QString, Reply> FReplies;
    QHash<QTcpSocket*, QByteArray> FBuffers;
};

// A ZIP archive written by hand, so tests can put in what no packer would.
struct ZipItem {
    QByteArray Name;
    QByteArray Data;
    quint32 Mode = 0100644; // Unix mode kept in the archive
    bool Deflate = false;
};

inline void Put16(QByteArray& b, quint32 v)
{
    // Writes the low byte first, as ZIP stores its numbers.
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
inline void Put32(QByteArray& b, quint32 v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

inline QByteArray RawDeflate(const QByteArray& In)
{
    z_stream z{};
    // Negative window bits produce raw deflate data with no zlib header or checksum, which is the
    // form ZIP stores.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so that a single Z_FINISH call completes. The output is then
    // cut to total_out.
    QByteArray out(int(deflateBound(&z, uLong(In.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.constData()));
    z.avail_in = uInt(In.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

inline QByteArray MakeZip(const QList<ZipItem>& Items)
{
    QByteArray out, dir;
    for (const ZipItem& it : Items) {
        // The CRC is taken over the unpacked data.
        const quint32 crc = ZipCRC32(it.Data.constData(), size_t(it.Data.size()));
        const QByteArray packed = it.Deflate ? RawDeflate(it.Data) : it.Data;
        // The offset of this entry's local header, which its central record repeats.
        const quint32 offset = quint32(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        // Method 8 for deflated data and 0 for stored data, here and in the central record.
        Put16(out, it.Deflate ? 8 : 0);
        Put16(out, 0);
        Put16(out, 0x21);
        Put32(out, crc);
        Put32(out, quint32(packed.size()));
        Put32(out, quint32(it.Data.size()));
        Put16(out, quint32(it.Name.size()));
        Put16(out, 0);
        out += it.Name + packed;

        Put32(dir, 0x02014b50);
        // A 3 in the high byte of the made-by field marks Unix, so the external attributes carry
        // the Unix mode.
        Put16(dir, (3 << 8) | 20);
        Put16(dir, 20);
        Put16(dir, 0);
        Put16(dir, it.Deflate ? 8 : 0);
        Put16(dir, 0);
        Put16(dir, 0x21);
        Put32(dir, crc);
        Put32(dir, quint32(packed.size()));
        Put32(dir, quint32(it.Data.size()));
        Put16(dir, quint32(it.Name.size()));
        Put16(dir, 0);
        Put16(dir, 0);
        Put16(dir, 0);
        Put16(dir, 0);
        // The Unix mode goes in the upper 16 bits of the external attributes.
        Put32(dir, it.Mode << 16);
        Put32(dir, offset);
        dir += it.Name;
    }
    // Where the central directory begins, recorded in the end record.
    const quint32 start = quint32(out.size());
    out += dir;
    // The end record holds disk numbers of zero, the entry count twice, the directory's size and
    // offset, and no comment.
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, quint32(Items.size()));
    Put16(out, quint32(Items.size()));
    Put32(out, quint32(dir.size()));
    Put32(out, start);
    Put16(out, 0);
    return out;
}

} // namespace updatetest
