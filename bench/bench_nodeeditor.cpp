// The node editor as its user meets it: a keystroke in the editing area until the main window shows the new
// preview (change callback, node reader, renderer, display), in a 1,000- and a 35,000-line node, and opening
// the editor on a 35,000-line node. Runs under the offscreen platform unless another one is set.
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

#include "app/help/builtin_guide.h"
#include "core/document.h"
#include "render/render.h"
#include "services/commandline.h"
#include "services/fonts.h"
#include "services/inifiles.h"
#include "viewer/display.h"
#include "viewer/mainform.h"
#include "viewer/viewform.h"
#include "bench/benchapp.h"

namespace {

void EnsureApp()
{
    EnsureBenchApp("bench_nodeeditor", TBenchStart::MainWindow);
}

// A document with one node of `lines` lines of running text with bold, italic and links, headed by a heading.
std::unique_ptr<TDocument> BigNode(int lines)
{
    QStringList text{QStringLiteral("@NODE Big"), QStringLiteral("@NEXT Other"), QStringLiteral("@{h1}A big node")};
    for (int l = 0; l < lines; ++l)
        text << QStringLiteral("Line %1 of running text with @{b}bold@{ub} and @{i}italic@{ui} words, and a "
                               "@{\"link\" LINK Other}.")
                    .arg(l);
    text << QStringLiteral("@NODE Other") << QStringLiteral("Other node.");
    return std::make_unique<TDocument>(text, QString());
}

// The main window's live preview: the lines through the node reader and the renderer into the display.
TViewForm::TChangeCallback Preview(TMainForm& main)
{
    return [&main](const QStringList& lines) {
        QStringList l = lines;
        for (QString& s : l)
            FixHTML(s);
        TNode temp;
        try {
            temp.Parse(l, false);
        } catch (const EParserError&) {
            return;
        }
        main.Display(main.ToHTML(&temp));
        TDisplay* page = main.Page();
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->value() + page->height());
    };
}

// The main window shown and started, then a node of `lines` lines and the editor for it (members in that order).
struct TEditorBench {
    explicit TEditorBench(int lines) : doc(BigNode(lines)), node(doc->GetNode(u"Big")) {}
    bool app = (EnsureApp(), true); // before the first window
    TMainForm main;
    bool started = (main.show(), main.FormActivate(), true);
    std::unique_ptr<TDocument> doc;
    TNode* node;
    TViewForm form{&main};
};

void BM_KeystrokeToPreview(benchmark::State& state)
{
    TEditorBench b(int(state.range(0)));
    TMainForm& main = b.main;
    TViewForm& form = b.form;
    TNode* node = b.node;
    QTimer::singleShot(0, &form, [&] {
        QTextCursor c = form.Memo->textCursor();
        c.setPosition(form.Memo->document()->characterCount() / 2);
        form.Memo->setTextCursor(c);
        QApplication::processEvents();
        for (auto _ : state) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(form.Memo, &press);
            QApplication::sendEvent(form.Memo, &release);
            QApplication::processEvents(); // the display draws the new page
        }
        form.reject();
    });
    form.Execute(node, Preview(main));
    state.counters["lines"] = double(node->Text.size());
}
BENCHMARK(BM_KeystrokeToPreview)->Arg(1000)->Arg(35000)->Unit(benchmark::kMillisecond);

void BM_OpenEditor(benchmark::State& state)
{
    TEditorBench b(int(state.range(0)));
    TMainForm& main = b.main;
    TViewForm& form = b.form;
    TNode* node = b.node;
    for (auto _ : state) {
        // The window is filled and shown; the timer closes it as soon as its event loop runs.
        QTimer::singleShot(0, &form, [&] { form.reject(); });
        benchmark::DoNotOptimize(form.Execute(node, Preview(main)));
    }
}
BENCHMARK(BM_OpenEditor)->Arg(35000)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The stages of one preview on their own, to see where the time of a keystroke goes.
void BM_PreviewStage(benchmark::State& state)
{
    TEditorBench b(int(state.range(1)));
    TMainForm& main = b.main;
    TViewForm& form = b.form;
    TNode* node = b.node;
    QStringList lines;
    QTimer::singleShot(0, &form, [&] {
        lines = form.CurrentLines();
        form.reject();
    });
    form.Execute(node, {});
    TNode temp;
    temp.Parse(lines, false);
    const QString html = main.ToHTML(&temp);
    const int stage = int(state.range(0));
    for (auto _ : state) {
        switch (stage) {
        case 0:
            benchmark::DoNotOptimize(form.CurrentLines());
            break;
        case 1: {
            QStringList l = lines;
            for (QString& s : l)
                FixHTML(s);
            benchmark::DoNotOptimize(l);
            break;
        }
        case 2: {
            TNode t;
            t.Parse(lines, false);
            benchmark::DoNotOptimize(t.Text);
            break;
        }
        case 3:
            benchmark::DoNotOptimize(main.ToHTML(&temp));
            break;
        default:
            main.Display(html);
            QApplication::processEvents();
            break;
        }
    }
}
// Stage 0 lines of the editor, 1 FixHTML, 2 node reader, 3 renderer, 4 display; node of 1,000 or 35,000 lines.
BENCHMARK(BM_PreviewStage)->ArgsProduct({{0, 1, 2, 3, 4}, {1000, 35000}})->Unit(benchmark::kMillisecond);

} // namespace
