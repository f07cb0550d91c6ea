// pdf: a node or the whole Guide as a PDF file, printed as the viewer prints it.
#include <QDir>
#include <cstdio>

#include "cli/cli.h"
#include "cli/gui/style_option.h"
#include "cli/guides.h"
#include "core/document.h"
#include "core/layout.h"
#include "render/printpages.h"
#include "zx/fontfiles.h"

namespace {

int PdfCommand(const cli::Options& o)
{
    if (o.args.size() != 2)
        throw cli::Failure("usage: tarnbrook-cli pdf FILE OUT.pdf [--node NAME] [--style fonts|colours] [--letter]");
    const QString in = o.args[0], out = o.args[1];
    std::unique_ptr<TDocument> doc;
    const TNoLayoutScope noLayout; // nothing is saved
    doc = cli::loadGuide(in, cli::guideKey(o), cli::readOptions(o));
    TPrintOptions options;
    options.Style = styleOption(o);
    if (o.has("--letter"))
        options.PageSize = QPageSize(QPageSize::Letter);
    QList<TNode*> nodes;
    if (o.has("--node")) {
        TNode* n = doc->GetNode(o.value("--node"));
        if (!n)
            throw cli::Failure(QString("%1: no node called %2").arg(in, o.value("--node")));
        nodes << n;
    } else {
        nodes = PrintOrder(*doc);
        options.NodeTitles = true;
    }
    AddEmbeddedFonts(); // the program's own fonts, as the viewer has them, so that the pages look the same
    const TPrintResult r = ExportPDF(*doc, nodes, out, options);
    std::printf("%lld %s on %d %s written to %s\n", static_cast<long long>(nodes.size()),
                nodes.size() == 1 ? "node" : "nodes", r.Pages, r.Pages == 1 ? "page" : "pages",
                qPrintable(QDir::toNativeSeparators(out)));
    cli::keepToExit(std::move(doc));
    return 0;
}

} // namespace

TB_CLI_COMMAND("pdf", "pdf FILE OUT.pdf [--node NAME] [--style fonts|colours] [--letter]",
               "the whole Guide (or one node) as a PDF file, 80 columns across the page, links kept",
               {"--node", "--style"}, PdfCommand, true);
