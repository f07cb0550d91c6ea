// relink: the reading-order window's OK without a window. Every Next and Prev link is rewritten so that the Guide
// reads in its reading order (the chain from the first node, then the other chains in file order); --toc NODE also
// points every contents link to NODE. The result is written as convert writes it.
#include "core/relink.h"
#include "cli/cli.h"
#include "cli/guides.h"
#include "core/document.h"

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
    const std::unique_ptr<TDocument> doc = cli::loadGuide(in, key, cli::readOptions(o));
    const TNode* toc = nullptr;
    if (setTOC) {
        toc = doc->GetNode(tocName);
        if (!toc)
            throw cli::Failure(QString("%1: --toc names no node: \"%2\"").arg(in, tocName));
    }
    Relink(*doc, toc);
    cli::saveGuide(*doc, out, key);
    return 0;
}

} // namespace

TB_CLI_COMMAND("relink", "relink IN OUT [--toc NODE]",
               "rewrite every Next/Prev link in reading order (and every contents link to NODE)", {"--toc"},
               RelinkCommand);
