// Reading order: opening the link generator and the reading-order window on a Guide of 1,000 nodes (filled, shown
// and drawn once), and relinking a Guide of about 20 MB against converting it (read, then write as text).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <memory>

#include "core/document.h"
#include "core/relink.h"
#include "core/writer.h"
#include "viewer/linkform.h"
#include "viewer/orderform.h"
#include "bench/benchapp.h"

namespace {

void EnsureApp()
{
    EnsureBenchApp("bench_order", TBenchStart::Bare);
}

// nodes nodes of lines lines each. The Next links form chains of 1 to 30 nodes in shuffled order, some Prev links
// are missing or dangling, so that neither window just follows the file.
QByteArray MakeGuide(int nodes, int lines)
{
    uint32_t seed = 7;
    auto rnd = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    QList<int> perm(nodes);
    for (int i = 0; i < nodes; ++i)
        perm[i] = i;
    for (int i = nodes - 1; i > 0; --i)
        std::swap(perm[i], perm[int(rnd() % uint32_t(i + 1))]);
    QList<int> next(nodes, -1), prev(nodes, -1);
    for (int k = 0; k + 1 < nodes; ++k)
        if (rnd() % 30 != 0) {
            next[perm[k]] = perm[k + 1];
            prev[perm[k + 1]] = perm[k];
        }
    const char* words[] = {"the", "Next", "Spectrum", "memory", "bank", "layer", "sprite", "palette", "tile"};
    QByteArray g = "@TITLE Reading order\r\n@AUTHOR bench\r\n";
    for (int i = 0; i < nodes; ++i) {
        g += "@NODE Page_" + QByteArray::number(i) + "\r\n";
        if (next[i] >= 0)
            g += "@NEXT page_" + QByteArray::number(next[i]) + "\r\n";
        if (prev[i] >= 0 && rnd() % 5)
            g += "@PREV Page_" + QByteArray::number(prev[i]) + "\r\n";
        else if (rnd() % 7 == 0)
            g += "@PREV Gone_" + QByteArray::number(i) + "\r\n";
        g += "@TOC Page_0\r\n";
        for (int j = 0; j < lines; ++j) {
            QByteArray line;
            while (line.size() < 70)
                line += QByteArray(words[rnd() % 9]) + ' ';
            if (j % 9 == 4)
                line += "@{\"see\" LINK Page_" + QByteArray::number(rnd() % uint32_t(nodes)) + "}";
            g += line + "\r\n";
        }
    }
    return g;
}

// Form is made anew for every open (the first open of a run, the slowest) unless reopen is set.
template <class Form> void OpenForm(benchmark::State& state, bool reopen)
{
    EnsureApp();
    auto doc = TDocument::FromBytes(MakeGuide(int(state.range(0)), 3), QString());
    std::unique_ptr<Form> form;
    if (reopen) {
        form = std::make_unique<Form>();
        form->Fill(doc.get());
    }
    for (auto _ : state) {
        if (!reopen)
            form = std::make_unique<Form>();
        form->Fill(doc.get());
        form->show();
        QApplication::processEvents();
        form->hide();
        if (!reopen) {
            state.PauseTiming();
            form.reset();
            state.ResumeTiming();
        }
    }
}

void BM_OpenOrderForm(benchmark::State& state)
{
    OpenForm<TOrderForm>(state, false);
}
BENCHMARK(BM_OpenOrderForm)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ReopenOrderForm(benchmark::State& state)
{
    OpenForm<TOrderForm>(state, true);
}
BENCHMARK(BM_ReopenOrderForm)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_OpenLinkForm(benchmark::State& state)
{
    OpenForm<TLinkForm>(state, false);
}
BENCHMARK(BM_OpenLinkForm)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ReopenLinkForm(benchmark::State& state)
{
    OpenForm<TLinkForm>(state, true);
}
BENCHMARK(BM_ReopenLinkForm)->Arg(1000)->Unit(benchmark::kMillisecond);

// About 20 MB: 7,000 nodes of 40 lines.
const QByteArray& BigGuide()
{
    static const QByteArray guide = MakeGuide(7000, 40);
    return guide;
}

void BM_ConvertBigGuide(benchmark::State& state)
{
    for (auto _ : state) {
        auto doc = TDocument::FromBytes(BigGuide(), QString());
        benchmark::DoNotOptimize(GuideText(*doc, {})->size());
    }
    state.SetBytesProcessed(state.iterations() * BigGuide().size());
}
BENCHMARK(BM_ConvertBigGuide)->Unit(benchmark::kMillisecond);

void BM_RelinkBigGuide(benchmark::State& state)
{
    for (auto _ : state) {
        auto doc = TDocument::FromBytes(BigGuide(), QString());
        Relink(*doc, doc->GetNode(u"Page_0"));
        benchmark::DoNotOptimize(GuideText(*doc, {})->size());
    }
    state.SetBytesProcessed(state.iterations() * BigGuide().size());
}
BENCHMARK(BM_RelinkBigGuide)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Relinking alone, on a Guide already in memory (the difference between the two above).
void BM_RelinkOnly(benchmark::State& state)
{
    auto doc = TDocument::FromBytes(BigGuide(), QString());
    for (auto _ : state)
        Relink(*doc, doc->GetNode(u"Page_0"));
}
BENCHMARK(BM_RelinkOnly)->Unit(benchmark::kMillisecond);

} // namespace
