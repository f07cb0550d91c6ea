// check: reads a Guide and reports what would go wrong when it is shown: reader errors (every directive the reader
// does not know, not only the first), links and directives that name no node, image lines that name no BLOB, names
// the reader had to alter, and what it tolerated (with --lenient, or in an AmigaGuide database). The findings are
// collected by CheckGuide (core/guidecheck.h), which the language server shares.
#include <cstdio>

#include "cli/cli.h"
#include "cli/guides.h"
#include "core/guidecheck.h"
#include "core/layout.h"

namespace {

int Check(const cli::Options& o)
{
    if (o.args.size() != 1)
        throw cli::Failure("usage: tarnbrook-cli check FILE");
    const QString file = o.args[0];
    const uint32_t key = cli::guideKey(o);
    // The command's own reading options (the encoding of an AmigaGuide database), read leniently as CheckGuide asks.
    const TNoLayoutScope noLayout; // nothing is saved
    std::unique_ptr<TDocument> doc;
    const auto items = CheckGuide(
        [&](TReadLog* log, const TReadOptions& options) {
            TReadOptions read = cli::readOptions(o);
            read.Lenient = options.Lenient;
            read.NodeText = false; // the findings come from the reading itself
            return LoadGuide(file, key, log, read);
        },
        o.has("--lenient"), &doc);
    cli::keepToExit(std::move(doc));
    bool failed = false;
    for (const TCheckItem& i : items) {
        // Line 0: the problem has no line of its own (a file that cannot be opened or unpacked).
        const QString where = i.Line > 0 ? QString("%1:%2").arg(file).arg(i.Line) : file;
        std::fprintf(stderr, "%s: %s: %s\n", where.toUtf8().constData(), i.Error ? "error" : "warning",
                     i.Message.toUtf8().constData());
        failed = failed || i.Error;
    }
    return failed ? 1 : 0;
}

} // namespace

TB_CLI_COMMAND("check", "check FILE",
               "read a Guide (.gde, .guide, .gdz); report errors and links, images and names that need attention", {},
               Check);
