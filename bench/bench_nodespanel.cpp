// Opening the nodes panel (F9) on a Guide of 5,000 nodes: listing them in reading order, selecting the current
// one and drawing the window grown by the panel. Runs under the offscreen platform unless another one is set.
#include <QApplication>
#include <QFile>
#include <benchmark/benchmark.h>

#include "bench/benchapp.h"
#include "viewer/mainform.h"
#include "viewer/nodespanel.h"

namespace {

QString ManyNodes()
{
    const QString file = BenchTempDir().filePath(QStringLiteral("nodes5000.gde"));
    if (QFile::exists(file))
        return file;
    QByteArray text = "@title Many nodes\r\n";
    for (int i = 0; i < 5000; ++i) {
        // Chains of ten, so that the reading order has work to do.
        text += "@node Topic " + QByteArray::number(i) + "\r\n";
        if (i % 10 != 9)
            text += "@next Topic " + QByteArray::number(i + 1) + "\r\n";
        text += "Text of topic " + QByteArray::number(i) + ".\r\n";
    }
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return file;
}

void BM_OpenNodesPanel5000Nodes(benchmark::State& state)
{
    EnsureBenchApp("bench_nodespanel", TBenchStart::MainWindow);
    TMainForm form;
    form.show();
    form.FormActivate();
    const QString file = ManyNodes();
    for (auto _ : state) {
        state.PauseTiming();
        form.Load(file, QString()); // a fresh document: the panel lists it anew
        QApplication::processEvents();
        state.ResumeTiming();
        form.ToggleNodesPanel();
        form.repaint();
        QApplication::processEvents();
        state.PauseTiming();
        if (form.NodesPanel->Nodes().size() != 5000)
            state.SkipWithError("the panel does not list every node");
        form.ToggleNodesPanel();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenNodesPanel5000Nodes)->Unit(benchmark::kMillisecond);

} // namespace
