// Readers of Guides from the wild against the strict Guide reader, each on a Guide of about 20 MB in memory: the
// lenient reading (of the same Guide, and of one with an @PREVIOUS and an unknown directive in every node) and the
// AmigaGuide reader (the same nodes as an AmigaGuide database, as written and re-flowed with @SMARTWRAP). The
// lenient and AmigaGuide readers are meant to stay within 1.2 times the strict reader's time.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "core/document.h"

namespace {

enum class TKind { Guide, GuideWild, Amiga, AmigaSmart };

// Nodes of 40 lines of about 72 characters with bold words and links, until the text holds 20 MB.
QByteArray Make(TKind kind)
{
    constexpr qsizetype Size = 20 << 20;
    const bool amiga = kind == TKind::Amiga || kind == TKind::AmigaSmart;
    QByteArray g;
    g.reserve(Size + (1 << 20));
    if (amiga)
        g += kind == TKind::AmigaSmart ? "@DATABASE bench.guide\n@AUTHOR bench\n@SMARTWRAP\n"
                                       : "@DATABASE bench.guide\n@AUTHOR bench\n";
    else
        g += "@TITLE Synthetic\r\n@AUTHOR bench\r\n@INDEX PAGE_0\r\n";
    const int nodes = int(Size / (40 * 74));
    uint32_t seed = 1;
    auto rnd = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    const char* words[] = {"the", "Next", "Spectrum", "memory", "bank", "layer", "sprite", "palette", "tile"};
    const char* eol = amiga ? "\n" : "\r\n";
    for (int i = 0; i < nodes && g.size() < Size; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (amiga) {
            g += "@NODE PAGE_" + n + " \"Page " + n + "\"\n";
        } else {
            g += "@NODE PAGE_" + n + "\r\n@NEXT PAGE_" + QByteArray::number((i + 1) % nodes) + "\r\n";
            g += (kind == TKind::GuideWild ? "@PREVIOUS PAGE_" : "@PREV PAGE_") +
                 QByteArray::number((i + nodes - 1) % nodes) + "\r\n@TOC PAGE_0\r\n";
            if (kind == TKind::GuideWild)
                g += "@KEYWORDS bench synthetic\r\n";
        }
        for (int j = 0; j < 40; ++j) {
            QByteArray line;
            while (line.size() < 64) {
                const char* w = words[rnd() % 9];
                line += (rnd() % 11 == 0) ? QByteArray("@{b}") + w + "@{ub} " : QByteArray(w) + ' ';
            }
            if (j % 9 == 4)
                line += "@{\"see\" LINK PAGE_" + QByteArray::number(rnd() % nodes) + (amiga ? " 0}" : "}");
            g += line + eol;
        }
        if (amiga)
            g += "@ENDNODE\n";
    }
    return g;
}

const QByteArray& Guide(TKind kind)
{
    static const QByteArray guides[] = {Make(TKind::Guide), Make(TKind::GuideWild), Make(TKind::Amiga),
                                        Make(TKind::AmigaSmart)};
    return guides[int(kind)];
}

void Read(benchmark::State& state, TKind kind, bool lenient)
{
    const QByteArray& guide = Guide(kind);
    TReadOptions options;
    options.Lenient = lenient;
    for (auto _ : state) {
        auto doc = TDocument::FromBytes(guide, QString(), nullptr, options);
        benchmark::DoNotOptimize(doc->NodeCount());
    }
    state.SetBytesProcessed(state.iterations() * guide.size());
}

void BM_Strict(benchmark::State& state)
{
    Read(state, TKind::Guide, false);
}
void BM_Lenient(benchmark::State& state)
{
    Read(state, TKind::Guide, true);
}
void BM_LenientUnknownDirectives(benchmark::State& state)
{
    Read(state, TKind::GuideWild, true);
}
void BM_AmigaGuide(benchmark::State& state)
{
    Read(state, TKind::Amiga, false);
}
void BM_AmigaGuideSmartWrap(benchmark::State& state)
{
    Read(state, TKind::AmigaSmart, false);
}
BENCHMARK(BM_Strict)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Lenient)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LenientUnknownDirectives)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_AmigaGuide)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_AmigaGuideSmartWrap)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
