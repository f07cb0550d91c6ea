// search: the viewer's Guide search without a window. Prints every line of the matching nodes that holds one of
// the words, as NODE:LINE: text (LINE counts the node's text lines from 1), nodes in the viewer's order; exit code
// 1 when no node holds all the words, like grep.
#include <cstdio>

#include "cli/cli.h"
#include "cli/guides.h"
#include "core/document.h"
#include "core/layout.h"
#include "core/search.h"

namespace {

int SearchCommand(const cli::Options& o)
{
    if (o.args.size() < 2)
        throw cli::Failure("usage: tarnbrook-cli search FILE WORDS...");
    const QString in = o.args[0];
    const QStringList words = SearchWords(o.args.mid(1).join(u' '));
    if (words.isEmpty())
        throw cli::Failure("search wants at least one word");
    const TNoLayoutScope noLayout; // nothing is saved
    TReadOptions options = cli::readOptions(o);
    options.TextWords = words; // lines without them are not decoded
    std::unique_ptr<TDocument> doc = cli::loadGuide(in, cli::guideKey(o), options);
    const QList<TSearchHit> hits = SearchGuide(*doc, words);
    QByteArray out;
    for (const TSearchHit& hit : hits) {
        const QStringList& text = hit.Node->Text;
        bool printed = false;
        for (qsizetype l = 0; l < text.size(); ++l) {
            const QString plain = PlainLine(text[l]);
            if (FindWords(plain, words).isEmpty())
                continue;
            out += QString("%1:%2: %3\n").arg(hit.Node->NodeName).arg(l + 1).arg(plain).toUtf8();
            printed = true;
        }
        if (!printed) // the words are in the node's name only
            out += QString("%1:0: \n").arg(hit.Node->NodeName).toUtf8();
    }
    fwrite(out.constData(), 1, size_t(out.size()), stdout);
    cli::keepToExit(std::move(doc));
    return hits.isEmpty() ? 1 : 0;
}

} // namespace

TB_CLI_COMMAND("search", "search FILE WORDS...",
               "print NODE:LINE: text for every line of the nodes holding all the words (letter case ignored)", {},
               SearchCommand);
