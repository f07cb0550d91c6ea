// The Guide reader and writer on a synthetic Guide of some megabytes, in memory (no process start, no disk).
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "core/document.h"
#include "core/writer.h"

namespace {

// 2000 nodes of 40 lines with links and navigation, then 10 BLOBs of 48 KiB.
const QByteArray& SyntheticGuide()
{
    // Built once, on the first call, by an immediately invoked lambda; both benchmarks then share
    // the same bytes, and the read benchmark gets them before its timed loop.
    static const QByteArray guide = [] {
        QByteArray g = "@TITLE Synthetic\r\n@AUTHOR bench\r\n@DATE 2026-12-12\r\n@INDEX PAGE_0\r\n";
        const int nodes = 2000;
        uint32_t seed = 1;
        // A linear congruential generator with a fixed seed, so every run builds the same Guide;
        // the shift drops the low bits. From seed 1 the first value is 1015568748 >> 8 = 3967065,
        // and 3967065 % 9 = 0 picks "the".
        auto rnd = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
        const char* words[] = {"the", "Next", "Spectrum", "memory", "bank", "layer", "sprite", "palette", "tile"};
        for (int i = 0; i < nodes; ++i) {
            // NEXT and PREV wrap around: node 0's PREV is PAGE_1999 ((0 + 2000 - 1) % 2000) and
            // node 1999's NEXT is PAGE_0; adding nodes keeps the operand of % non-negative.
            g += "@NODE PAGE_" + QByteArray::number(i) + "\r\n@NEXT PAGE_" + QByteArray::number((i + 1) % nodes) +
                 "\r\n@PREV PAGE_" + QByteArray::number((i + nodes - 1) % nodes) + "\r\n@TOC PAGE_0\r\n";
            for (int j = 0; j < 40; ++j) {
                QByteArray line;
                while (line.size() < 70)
                    line += QByteArray(words[rnd() % 9]) + ' ';
                // For j from 0 to 39 this holds at 4, 13, 22 and 31, so each node has four links,
                // each to an existing page.
                if (j % 9 == 4)
                    line += "@{\"see\" LINK PAGE_" + QByteArray::number(rnd() % nodes) + "}";
                g += line + "\r\n";
            }
        }
        for (int b = 0; b < 10; ++b) {
            QByteArray data(48 * 1024, Qt::Uninitialized);
            for (char& c : data)
                c = char(rnd());
            // 48 KiB (49152 bytes) become 65536 Base64 characters, written as 820 lines of at most
            // 80.
            const QByteArray enc = data.toBase64();
            g += "\r\n@DATA \"pic" + QByteArray::number(b) + "\"\r\n";
            for (qsizetype at = 0; at < enc.size(); at += 80)
                g += enc.mid(at, 80) + "\r\n";
        }
        return g;
    }();
    return guide;
}

void BM_ReadGuide(benchmark::State& state)
{
    const QByteArray& guide = SyntheticGuide();
    for (auto _ : state) {
        auto doc = TDocument::FromBytes(guide, QString());
        benchmark::DoNotOptimize(doc->NodeCount());
    }
    state.SetBytesProcessed(state.iterations() * guide.size());
}
BENCHMARK(BM_ReadGuide)->Unit(benchmark::kMillisecond);

void BM_WriteGuide(benchmark::State& state)
{
    // The Guide is parsed once outside the loop, so only the writer is timed.
    auto doc = TDocument::FromBytes(SyntheticGuide(), QString());
    qsizetype size = 0;
    for (auto _ : state) {
        const auto text = GuideText(*doc, {});
        size = text->size();
        benchmark::DoNotOptimize(size);
    }
    // Throughput uses the size of the last iteration's output.
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_WriteGuide)->Unit(benchmark::kMillisecond);

} // namespace
