// The viewer as its user meets it: starting up to the first node of the built-in Guide, following a link,
// and opening a large Guide. Runs under the offscreen platform unless another one is set.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

#include "app/help/builtin_guide.h"
#include "bench/benchapp.h"
#include "render/config.h"
#include "services/commandline.h"
#include "services/fonts.h"
#include "services/inifiles.h"
#include "viewer/display.h"
#include "viewer/mainform.h"

namespace {

void EnsureApp()
{
    EnsureBenchApp("bench_viewer", TBenchStart::MainWindow);
}

// A Guide of `nodes` nodes, each with a screenful of text and links to its neighbours.
QString LinkedGuide(int nodes)
{
    const QString file = BenchTempDir().filePath(QStringLiteral("linked%1.gde").arg(nodes));
    if (QFile::exists(file))
        return file;
    QByteArray text = "@title Many nodes\r\n@index N0\r\n";
    for (int i = 0; i < nodes; ++i) {
        text += "@node N" + QByteArray::number(i) + "\r\n";
        text += "@next N" + QByteArray::number((i + 1) % nodes) + "\r\n";
        text += "@prev N" + QByteArray::number((i + nodes - 1) % nodes) + "\r\n";
        text += "@{h1}Node " + QByteArray::number(i) + "\r\n";
        for (int l = 0; l < 20; ++l)
            text += "Some @{b}bold@{ub} text and @{i}italic@{ui} words, then a link: @{\"next\" LINK N" +
                    QByteArray::number((i + l) % nodes) + "}\r\n";
    }
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return file;
}

// About 1 MB: one node of 35,000 lines, then a few small ones.
QString BigGuide()
{
    const QString file = BenchTempDir().filePath(QStringLiteral("big.gde"));
    if (QFile::exists(file))
        return file;
    QByteArray text = "@title Big\r\n@node Huge\r\n@next Small\r\n";
    for (int l = 0; l < 35000; ++l)
        text += "Line " + QByteArray::number(l) + " @{b}big@{ub} node.\r\n";
    text += "@node Small\r\nSmall node.\r\n";
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return file;
}

void BM_StartToFirstNode(benchmark::State& state)
{
    EnsureApp();
    for (auto _ : state) {
        auto form = std::make_unique<TMainForm>();
        form->show();
        form->FormActivate();
        QApplication::processEvents();
        benchmark::DoNotOptimize(form->Node());
        state.PauseTiming();
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstNode)->Unit(benchmark::kMillisecond);

void BM_FollowLink1000Nodes(benchmark::State& state)
{
    EnsureApp();
    TMainForm form;
    form.show();
    form.FormActivate(); // the built-in Guide first, as at every start
    form.Load(LinkedGuide(1000), QString());
    int i = 0;
    for (auto _ : state) {
        i = (i + 37) % 1000;
        form.PageAnchorClick(QStringLiteral("#N%1").arg(i));
        QApplication::processEvents();
    }
    state.counters["history"] = double(form.Path().size());
}
BENCHMARK(BM_FollowLink1000Nodes)->Unit(benchmark::kMillisecond);

void BM_OpenBigGuide(benchmark::State& state)
{
    EnsureApp();
    TMainForm form;
    form.show();
    form.FormActivate(); // the built-in Guide first, as at every start
    const QString file = BigGuide();
    state.counters["bytes"] = double(QFile(file).size());
    for (auto _ : state) {
        form.Load(file, QString());
        QApplication::processEvents();
        benchmark::DoNotOptimize(form.Node());
    }
}
BENCHMARK(BM_OpenBigGuide)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The heap in use, in MB (resident memory would count what the previous round freed as well).
double HeapMB()
{
    return double(mallinfo2().uordblks + mallinfo2().hblkhd) / 1048576.0;
}

// The long-node row of bench/peers.py inside the program: a Guide of one node of 35,500 lines of 80 columns (with
// a link every 40 lines) opened and shown, laid out to its end. The counters say what it holds, in MB.
void BM_ShowLongNode(benchmark::State& state)
{
    EnsureApp();
    const QString file = BenchTempDir().filePath(QStringLiteral("long.gde"));
    if (!QFile::exists(file)) {
        QByteArray text = "@TITLE Long node\r\n@NODE LONG\r\n";
        for (int l = 0; l < 35500; ++l) {
            QByteArray line = "Spectrum memory bank layer sprite palette tile copper register port value byte " +
                              QByteArray::number(l);
            if (l % 40 == 3)
                line += " @{\"top\" LINK LONG}";
            text += line.left(80) + "\r\n";
        }
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    double before = 0, shown = 0, laidOut = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<TMainForm>();
        form->show();
        form->FormActivate();
        QApplication::processEvents();
        before = HeapMB();
        state.ResumeTiming();
        form->Load(file, QString());
        shown = HeapMB();
        QTextDocument* doc = form->Page()->document();
        doc->documentLayout()->blockBoundingRect(doc->lastBlock()); // the layout reaches the end
        QApplication::processEvents();
        laidOut = HeapMB();
        state.PauseTiming();
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["shown_MB"] = shown - before;
    state.counters["laid_out_MB"] = laidOut - before;
}
BENCHMARK(BM_ShowLongNode)->Unit(benchmark::kMillisecond)->Iterations(3);
