// Re-flowing one long paragraph in the node editor (target: a 2,000-word paragraph well under 5 ms).
#include "editor/textengine.h"

#include <benchmark/benchmark.h>

namespace {

// A paragraph of words of 1 to 12 letters on lines of about 60 characters; with codes, some words are bold,
// italic or links.
QString paragraph(int words, bool codes)
{
    QString text, line;
    for (int i = 0; i < words; ++i) {
        QString w(1 + (i * 7) % 12, QChar(u'a' + i % 26));
        if (codes) {
            if (i % 11 == 2)
                w = "@{b}" + w;
            if (i % 11 == 6)
                w += "@{ub}";
            if (i % 13 == 4)
                w = "@{i}" + w + "@{ui}";
            if (i % 37 == 9)
                w = QStringLiteral("@{\"%1 more\" LINK Some_Node_%2}").arg(w).arg(i);
        }
        line += w;
        if (line.size() > 60) {
            text += line + "\r\n";
            line.clear();
        } else {
            line += u' ';
        }
    }
    return "@NODE Bench\r\n" + text + line + "\r\n\r\nAfter the paragraph.\r\n";
}

void reflow(benchmark::State& state, bool codes)
{
    const QString text = paragraph(int(state.range(0)), codes);
    TMemoryEditor editor;
    for (auto _ : state) {
        editor.SetText(text);
        editor.Select(14, 0); // the first line of the paragraph
        TTextEngine(editor).Wrap();
        benchmark::DoNotOptimize(editor.Text().size());
    }
}

void BM_ReflowPlain(benchmark::State& state)
{
    reflow(state, false);
}
void BM_ReflowWithCodes(benchmark::State& state)
{
    reflow(state, true);
}

} // namespace

BENCHMARK(BM_ReflowPlain)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReflowWithCodes)->Arg(2000)->Unit(benchmark::kMillisecond);
