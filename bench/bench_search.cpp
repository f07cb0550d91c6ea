// Searching a Guide of 20 MB for two words (Search the Guide, Ctrl+Shift+F, and tarnbrook-cli search).
#include <QByteArray>
#include <benchmark/benchmark.h>
#include <memory>

#include "core/document.h"
#include "core/search.h"

namespace {

// 4,000 nodes of 44 lines of about 110 characters, with codes and links as real Guides have them. "tape" stands
// in every 7th line, "disk" in every 40th node's last line, so both words meet in a hundred nodes.
qsizetype GuideBytes = 0;

const TDocument& BigGuide()
{
    static std::unique_ptr<TDocument> doc;
    if (doc)
        return *doc;
    QByteArray text = "@title Search benchmark\r\n";
    text.reserve(21 << 20);
    int line = 0;
    for (int n = 0; n < 4000; ++n) {
        text += "@node Node " + QByteArray::number(n) + "\r\n@next Node " + QByteArray::number(n + 1) + "\r\n";
        text += "@{h1}Chapter " + QByteArray::number(n) + " of the manual\r\n";
        for (int l = 0; l < 43; ++l, ++line) {
            text += "The @{b}Next@{ub} reads its files from the SD card; see @{\"the loader\" LINK Node ";
            text += QByteArray::number((n + l) % 4000) + "} for more on ";
            text += line % 7 == 0 ? "the tape" : "a block";
            text += l == 42 && n % 40 == 0 ? " or the disk.\r\n" : " and the rest.\r\n";
        }
    }
    GuideBytes = text.size();
    doc = TDocument::FromBytes(text, QStringLiteral("search.gde"));
    return *doc;
}

void BM_SearchGuide20MB_TwoWords(benchmark::State& state)
{
    const TDocument& doc = BigGuide();
    const QStringList words = SearchWords(QStringLiteral("Tape disk"));
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<TSearchHit> hits = SearchGuide(doc, words);
        found = hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    if (found != 100)
        state.SkipWithError("wrong number of nodes found");
    state.counters["nodes"] = double(found);
    state.counters["MB"] = double(GuideBytes) / (1 << 20);
}
BENCHMARK(BM_SearchGuide20MB_TwoWords)->Unit(benchmark::kMillisecond);

} // namespace
