// Find in page on a node of 35,000 lines: finding every hit, bringing the first into view and drawing the
// highlighted page.
// Runs under the offscreen platform unless another one is set.
#include <QApplication>
#include <QScrollBar>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <memory>

#include "render/render.h"
#include "services/fonts.h"
#include "viewer/display.h"
#include "bench/benchapp.h"

namespace {

void EnsureApp()
{
    EnsureBenchApp("bench_find", TBenchStart::Fonts);
}

// A shown display holding a node of 35,000 lines; every line holds "line", every 100th "needle".
TDisplay* LongPage()
{
    static std::unique_ptr<TDisplay> page;
    if (page)
        return page.get();
    EnsureApp();
    QStringList lines;
    lines.reserve(35000);
    for (int i = 0; i < 35000; ++i)
        lines << QStringLiteral("This is line %1 of the long node, @{b}bold@{ub} words%2 and some more text to fill.")
                     .arg(i)
                     .arg(i % 100 == 0 ? QStringLiteral(" NEEDLE") : QString());
    TRenderOptions o;
    page = std::make_unique<TDisplay>();
    page->resize(700, 400);
    page->show();
    page->SetHTML(ToHTML(lines, o));
    QApplication::processEvents();
    return page.get();
}

void Find(benchmark::State& state, const QString& word, int expected)
{
    TDisplay* page = LongPage();
    for (auto _ : state) {
        const int hits = page->FindText(word, false);
        page->NextHit(true);
        page->viewport()->repaint(); // the highlight is drawn with the page
        if (hits != expected)
            state.SkipWithError("wrong number of hits");
        state.PauseTiming();
        page->FindText(QString(), false);
        page->verticalScrollBar()->setValue(0);
        state.ResumeTiming();
    }
}

void BM_FindInPage_350Hits(benchmark::State& state)
{
    Find(state, QStringLiteral("needle"), 350);
}
BENCHMARK(BM_FindInPage_350Hits)->Unit(benchmark::kMillisecond);

void BM_FindInPage_35000Hits(benchmark::State& state)
{
    Find(state, QStringLiteral("LINE"), 35000);
}
BENCHMARK(BM_FindInPage_35000Hits)->Unit(benchmark::kMillisecond);

} // namespace
