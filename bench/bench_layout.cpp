// Saving a 20 MB Guide after one node changed: with the layout kept (unchanged parts copied from the file) against
// the writer's full form, in memory. Also the reading of that Guide, which records the layout.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "core/document.h"
#include "core/writer.h"

namespace {

// About 10 MB of text in 5000 nodes as an author keeps them (LF, lower-case directives, 80-character separators,
// comments), then about 10 MB of BLOBs.
const QByteArray& BigGuide()
{
    static const QByteArray guide = [] {
        // LF line ends, lower-case directives and a leading @REM, unlike the bench_document Guide.
        QByteArray g = "@REM generated for the benchmark\n@title Big\n@author bench\n@date 2026-12-12\n@index PAGE_0\n";
        const int nodes = 5000;
        uint32_t seed = 7;
        auto rnd = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
        const char* words[] = {"the", "Next", "Spectrum", "memory", "bank", "layer", "sprite", "palette", "tile"};
        // An 80-character line of "@" and 79 dashes, on its own line before every node.
        const QByteArray sep = "\n@" + QByteArray(79, '-') + "\n";
        for (int i = 0; i < nodes; ++i) {
            g += sep + "@node PAGE_" + QByteArray::number(i) + "\n@next PAGE_" + QByteArray::number((i + 1) % nodes) +
                 "\n@prev PAGE_" + QByteArray::number((i + nodes - 1) % nodes) + "\n@toc PAGE_0\n";
            for (int j = 0; j < 26; ++j) {
                QByteArray line;
                while (line.size() < 70)
                    line += QByteArray(words[rnd() % 9]) + ' ';
                if (j % 9 == 4)
                    line += "@{ \"see\" LINK PAGE_" + QByteArray::number(rnd() % nodes) + " }";
                if (j == 13)
                    line = "@-- a comment";
                g += line + "\n";
            }
        }
        for (int b = 0; b < 20; ++b) {
            // Twenty BLOBs of 384 KiB; each becomes 524288 Base64 characters in 6554 lines, about
            // 10 MB in all.
            QByteArray data(384 * 1024, Qt::Uninitialized);
            for (char& c : data)
                c = char(rnd());
            const QByteArray enc = data.toBase64();
            g += "\n@DATA \"pic" + QByteArray::number(b) + "\"\n";
            for (qsizetype at = 0; at < enc.size(); at += 80)
                g += enc.mid(at, 80) + "\n";
        }
        return g;
    }();
    return guide;
}

// Changes the fourth text line (index 3) of one node, so a save has a single changed node among
// 5000.
std::unique_ptr<TDocument> EditedGuide()
{
    auto doc = TDocument::FromBytes(BigGuide(), QString());
    doc->GetNode(u"PAGE 2500")->Text[3] = QStringLiteral("One line changed.");
    return doc;
}

// The document is read and edited once; only GuideText is timed, with keepLayout choosing between
// copying unchanged parts from the file and the writer's full form.
void Save(benchmark::State& state, bool keepLayout)
{
    auto doc = EditedGuide();
    qsizetype size = 0;
    for (auto _ : state) {
        const auto text = GuideText(*doc, {}, keepLayout);
        size = text->size();
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_SaveWriterForm(benchmark::State& state)
{
    Save(state, false);
}
BENCHMARK(BM_SaveWriterForm)->Unit(benchmark::kMillisecond);

void BM_SaveKeepingLayout(benchmark::State& state)
{
    Save(state, true);
}
BENCHMARK(BM_SaveKeepingLayout)->Unit(benchmark::kMillisecond);

void BM_ReadBigGuide(benchmark::State& state)
{
    // Each iteration reads the whole Guide again, so the time includes recording its layout.
    for (auto _ : state) {
        auto doc = TDocument::FromBytes(BigGuide(), QString());
        benchmark::DoNotOptimize(doc->NodeCount());
    }
    state.SetBytesProcessed(state.iterations() * BigGuide().size());
}
BENCHMARK(BM_ReadBigGuide)->Unit(benchmark::kMillisecond);

} // namespace
