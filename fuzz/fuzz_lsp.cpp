// The language server's message reader and dispatcher on any bytes: the input arrives in pieces of varying
// size, every framed message goes to a server that was initialised and has a Guide open, and whatever the server
// sends back must be one JSON-RPC object. The reader never holds more than a message's worth of bytes.
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lsp/messagereader.h"
#include "lsp/server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr qsizetype limit = 1 << 16;
    lsp::TMessageReader reader(limit);
    lsp::TServer server([](const QByteArray& json) {
        const QJsonDocument d = QJsonDocument::fromJson(json);
        if (!d.isObject() || d.object().value("jsonrpc").toString() != QLatin1String("2.0"))
            std::abort();
    });
    server.Handle(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})");
    server.Handle(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///f.gde",)"
                  R"("version":1,"text":"@TITLE T\n@NODE Main\n@NEXT Two\nGo @{\"on\" LINK Two}\n@NODE Two\nx\n"}}})");
    size_t at = 0;
    while (at < size && !server.Exited()) {
        // The first byte of each piece tells how many bytes follow in it.
        const size_t n = std::min<size_t>(size - at - 1, size_t(data[at]) * 4 + 1);
        reader.Feed(reinterpret_cast<const char*>(data + at + 1), qsizetype(n));
        at += n + 1;
        while (auto item = reader.Next()) {
            if (item->Error.isEmpty())
                server.Handle(item->Body);
            else
                server.FramingError(item->Error);
        }
        if (reader.Pending() > limit + lsp::TMessageReader::HeaderLimit)
            std::abort();
        server.Flush();
    }
    return 0;
}
