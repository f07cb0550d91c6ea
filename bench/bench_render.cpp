// Speed of the node renderer on nodes of realistic mix and size, and of exporting a large Guide as web pages.
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "core/document.h"
#include "render/htmlexport.h"
#include "render/render.h"

namespace {

// Lines of plain text, style codes, links, headings, alignment, escapes and code blocks, repeated.
QStringList mixedLines(int count)
{
    static const QStringList pattern = {
        "@{h1}A heading for this part of the node",
        "Plain text of a typical Guide line, seventy-odd characters & some < > marks.",
        "Text with @{b}bold@{ub}, @{i}italic@{ui} and @{\"a link\" LINK Some Node} in the middle.",
        "@{c}A centred line",
        "@{r}A right-aligned line",
        "@{j}A justified line with a good number of words that need their gaps widened.",
        "    Indented text that keeps its indentation, with @@ and @( escapes.",
        "@{b}Bold that runs on",
        "across a line end@{ub} and stops.",
        "@CODE",
        "10 PRINT \"HELLO\": GO TO 10 @{b} stays literal",
        "@ENDCODE",
        "@{x}Spectrum font@{ux} and more @{\"another link\" LINK Other} text.",
        "",
    };
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines << pattern[i % pattern.size()];
    return lines;
}

void renderLines(benchmark::State& state, THighlightStyle style)
{
    const QStringList lines = mixedLines(int(state.range(0)));
    TRenderOptions o;
    o.Style = style;
    qsizetype size = 0;
    for (auto _ : state) {
        const QString html = ToHTML(lines, o);
        size = html.size();
        benchmark::DoNotOptimize(html.constData());
    }
    state.counters["html_chars"] = double(size);
}

void BM_RenderFontStyles(benchmark::State& state)
{
    renderLines(state, THighlightStyle::FontStyles);
}
void BM_RenderColours(benchmark::State& state)
{
    renderLines(state, THighlightStyle::Colours);
}
BENCHMARK(BM_RenderFontStyles)->Arg(500)->Arg(35000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderColours)->Arg(500)->Arg(35000)->Unit(benchmark::kMillisecond);

// A Guide of n nodes of 40 lines each, linked in a chain, exported page by page.
void BM_ExportHTML(benchmark::State& state)
{
    const int n = int(state.range(0));
    QStringList text = {"@TITLE Benchmark Guide", "@INDEX Node_0"};
    const QStringList body = mixedLines(40);
    for (int i = 0; i < n; ++i) {
        text << QStringLiteral("@NODE Node_%1").arg(i);
        if (i + 1 < n)
            text << QStringLiteral("@NEXT Node_%1").arg(i + 1);
        if (i > 0)
            text << QStringLiteral("@PREV Node_%1").arg(i - 1);
        text << body << QStringLiteral("@{\"next\" LINK Node_%1}").arg((i + 1) % n);
    }
    TDocument doc(text, QString());
    // On a memory file system when there is one, so that the figure is the exporter's and not the disk's.
    QTemporaryDir dir = QDir("/dev/shm").exists() ? QTemporaryDir("/dev/shm/tb-bench-XXXXXX") : QTemporaryDir();
    THTMLExportOptions o;
    o.Force = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(ExportHTML(doc, dir.path(), o).Pages);
}
BENCHMARK(BM_ExportHTML)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
