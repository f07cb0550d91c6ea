// render: the HTML of one node, exactly what the display is given.
#include <cstdio>

#include "cli/cli.h"
#include "cli/gui/style_option.h"
#include "cli/guides.h"
#include "core/document.h"
#include "core/layout.h"
#include "render/render.h"

namespace {

// Checks the argument count first, then reads the Guide, picks the node and writes its HTML. A
// node that cannot be found fails naming the file, so nothing is written to stdout.
int Render(const cli::Options& o)
{
    if (o.args.isEmpty() || o.args.size() > 2)
        throw cli::Failure("usage: tarnbrook-cli render FILE [NODE] [--style fonts|colours]");
    TRenderOptions options;
    options.Style = styleOption(o);
    const QString file = o.args[0];
    std::unique_ptr<TDocument> doc;
    const TNoLayoutScope noLayout; // nothing is saved
    TReadOptions read = cli::readOptions(o);
    // With a NODE argument the reader is told that node's name, so that only its text is kept; the
    // other nodes are still read for their names.
    read.TextOf = o.args.size() > 1 ? o.args[1] : QString(); // the other nodes' text is not shown
    doc = cli::loadGuide(file, cli::guideKey(o), read);
    TNode* node = o.args.size() > 1 ? doc->FindNode(o.args[1]) : doc->FirstNode;
    if (!node) {
        if (o.args.size() > 1)
            throw cli::Failure(QString("%1: no node named \"%2\"").arg(file, o.args[1]));
        throw cli::Failure(QString("%1: the Guide has no nodes").arg(file));
    }
    const QByteArray html = ToHTML(node, options).toUtf8();
    // A short write or a failed flush (for example a closed pipe) becomes a failure, so the
    // command never reports success on truncated output.
    if (std::fwrite(html.constData(), 1, size_t(html.size()), stdout) != size_t(html.size()) ||
        std::fflush(stdout) != 0)
        throw cli::Failure("cannot write to standard output");
    // The document is parked until exit instead of being freed string by string.
    cli::keepToExit(std::move(doc));
    return 0;
}

} // namespace

TB_CLI_COMMAND("render", "render FILE [NODE] [--style fonts|colours]",
               "the HTML the display is given for a node (default: the first) on stdout", {"--style"}, Render);
