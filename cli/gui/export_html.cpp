// export-html: the whole Guide as a small static web site.
#include <QDir>
#include <cstdio>

#include "cli/cli.h"
#include "cli/gui/style_option.h"
#include "cli/guides.h"
#include "core/document.h"
#include "core/layout.h"
#include "render/htmlexport.h"

namespace {

// The style comes from styleOption and --force is passed on as it stands. The loaded Guide goes to
// ExportHTML with both.
int ExportHtml(const cli::Options& o)
{
    if (o.args.size() != 2)
        throw cli::Failure("usage: tarnbrook-cli export-html FILE DIR [--style fonts|colours] [--force]");
    THTMLExportOptions options;
    options.Style = styleOption(o);
    options.Force = o.has("--force");
    const QString file = o.args[0], dir = o.args[1];
    // doc is declared before the scope object, so it is destroyed after noLayout ends.
    std::unique_ptr<TDocument> doc;
    const TNoLayoutScope noLayout; // nothing is saved
    doc = cli::loadGuide(file, cli::guideKey(o), cli::readOptions(o));
    const THTMLExportResult r = ExportHTML(*doc, dir, options);
    // The counts come from the export's result. The directory is shown with the platform's
    // separators, for example backslashes on Windows.
    std::printf("%d pages and %d pictures written to %s\n", r.Pages, r.Pictures,
                qPrintable(QDir::toNativeSeparators(dir)));
    return 0;
}

} // namespace

TB_CLI_COMMAND("export-html", "export-html FILE DIR [--style fonts|colours] [--force]",
               "the whole Guide as web pages in DIR (index.html is the first node)", {"--style"}, ExportHtml);
