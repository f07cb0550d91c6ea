// The language server's answer to a keystroke: the didChange message of one typed character in a node of a
// Guide of 1 MB and of 20 MB, handled by the server and answered with the document's findings (JSON in, JSON
// out, no process and no pipe). Targets: 20 ms for 1 MB, 300 ms for 20 MB. "Open" is the first reading of the
// whole text, for comparison.
#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "lsp/server.h"

namespace {

// Nodes of about 2 KB with navigation and links (one in 50 leads nowhere), to the given size in MB.
QString SyntheticGuide(int megabytes)
{
    QString g = "@TITLE Synthetic\n@AUTHOR bench\n@INDEX Page 0\n";
    g.reserve(megabytes * 1024 * 1024 + 4096);
    const char* words[] = {"the", "Next", "Spectrum", "memory", "bank", "layer", "sprite", "palette", "tile"};
    uint32_t seed = 1;
    auto rnd = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    const int nodes = megabytes * 1024 * 1024 / 2048;
    for (int i = 0; i < nodes; ++i) {
        g += QString("@NODE Page_%1\n@NEXT Page_%2\n@PREV Page_%3\n@TOC Page_0\n@{h1}Page %1\n")
                 .arg(i)
                 .arg((i + 1) % nodes)
                 .arg((i + nodes - 1) % nodes);
        for (int j = 0; j < 26; ++j) {
            QString line;
            while (line.size() < 60)
                line += QLatin1String(words[rnd() % 9]) + u' ';
            if (j % 9 == 4)
                line += QString("@{\"see\" LINK Page_%1}").arg(rnd() % 50 == 0 ? nodes + 1 : rnd() % nodes);
            g += line + u'\n';
        }
    }
    return g;
}

QByteArray Message(const QString& method, const QJsonObject& params)
{
    return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}})
        .toJson(QJsonDocument::Compact);
}

const QString Uri = QStringLiteral("file:///bench.gde");

void Open(lsp::TServer& server, const QString& text)
{
    server.Handle(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})");
    server.Handle(
        Message("textDocument/didOpen", {{"textDocument", QJsonObject{{"uri", Uri}, {"version", 1}, {"text", text}}}}));
    server.Flush();
}

void Keystroke(benchmark::State& state)
{
    const QString text = SyntheticGuide(int(state.range(0)));
    qsizetype bytes = 0;
    lsp::TServer server([&](const QByteArray& json) { bytes += json.size(); });
    Open(server, text);
    // Typing in the middle of the text, on a body line of a node.
    const int line = int(text.left(text.size() / 2).count(u'\n')) + 8;
    int version = 1, col = 0;
    for (auto _ : state) {
        const QJsonObject at{{"line", line}, {"character", col}};
        server.Handle(
            Message("textDocument/didChange",
                    {{"textDocument", QJsonObject{{"uri", Uri}, {"version", ++version}}},
                     {"contentChanges",
                      QJsonArray{QJsonObject{{"range", QJsonObject{{"start", at}, {"end", at}}}, {"text", "x"}}}}}));
        server.Flush();
        ++col;
    }
    state.counters["published bytes"] = double(bytes) / double(state.iterations() + 1);
}

void OpenWhole(benchmark::State& state)
{
    const QString text = SyntheticGuide(int(state.range(0)));
    for (auto _ : state) {
        lsp::TServer server([](const QByteArray&) {});
        Open(server, text);
    }
}

} // namespace

BENCHMARK(Keystroke)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenWhole)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(2);
