// relink: the reading-order window's OK without a window. Every Next and Prev link is rewritten so that the Guide
// reads in its reading order (the chain from the first node, then the other chains in file order); --toc NODE also
// points every contents link to NODE. The result is written as convert writes it.
#include "core/relink.h"
#include "cli/cli.h"
#include "core/document.h"
#include "core/writer.h"

namespace {

int RelinkCommand(const cli::Options& o)
{
    if (o.args.size() != 2)
        throw cli::Failure("usage: tarnbrook-cli relink IN OUT [--toc NODE]");
    const QString in = o.args[0], out = o.args[1];
    const uint32_t key = cli::guideKey(o);
    const bool setTOC = o.has("--toc");
    const QString tocName = o.value("--toc");
    if (setTOC && tocName.trimmed().isEmpty())
        throw cli::Failure("--toc wants the name of a node");
    std::unique_ptr<TDocument> doc;
    try {
        doc = LoadGuide(in, key, nullptr, TReadOptions{o.has("--lenient")});
    } catch (const EParserError& e) {
        const QString where = e.Line() > 0 ? QString("%1:%2").arg(in).arg(e.Line()) : in;
        throw cli::Failure(QString("%1: %2").arg(where, e.message()));
    } catch (const TException& e) {
        throw cli::Failure(QString("%1: %2").arg(in, e.message()));
    }
    const TNode* toc = nullptr;
    if (setTOC) {
        toc = doc->GetNode(tocName);
        if (!toc)
            throw cli::Failure(QString("%1: --toc names no node: \"%2\"").arg(in, tocName));
    }
    Relink(*doc, toc);
    try {
        SaveGuide(
            *doc, out, [](const QString&, QChar) { return true; }, key);
    } catch (const TException& e) {
        throw cli::Failure(QString("%1: %2").arg(out, e.message()));
    }
    return 0;
}

} // namespace

TB_CLI_COMMAND("relink", "relink IN OUT [--toc NODE]",
               "rewrite every Next/Prev link in reading order (and every contents link to NODE)", {"--toc"},
               RelinkCommand);
