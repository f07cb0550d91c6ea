// info: what a Guide holds, in a few lines.
#include <QTextStream>

#include "cli/cli.h"
#include "cli/guides.h"
#include "core/document.h"
#include "core/layout.h"

namespace {

int Info(const cli::Options& o)
{
    if (o.args.size() != 1)
        throw cli::Failure("usage: tarnbrook-cli info FILE");
    // The scope is held until Info returns, so the whole load happens inside it.
    const TNoLayoutScope noLayout; // nothing is saved
    TReadOptions options = cli::readOptions(o);
    options.NodeText = false; // only counts and names are shown
    auto doc = cli::loadGuide(o.args[0], cli::guideKey(o), options);
    QTextStream out(stdout);
    auto row = [&](const char* label, const QString& value) {
        // Labels are padded to 12 columns. The longest label, "Names fixed:", is exactly 12, so
        // every value starts in the same column.
        out << QString::fromLatin1(label).leftJustified(12) << " " << value << "\n";
    };
    row("File:", doc->FileName);
    row("Title:", doc->Title);
    row("Author:", doc->Author);
    row("Version:", doc->Version);
    row("Build:", doc->Build);
    row("Copyright:", doc->Copyright);
    // A positive Date is shown as an ISO date. Otherwise the date text is shown as the Guide gave
    // it.
    row("Date:", doc->Date > 0 ? doc->DateValue().toString("yyyy-MM-dd") : doc->DateText);
    row("Index:", doc->Index);
    // A Guide without a first node gets an empty row rather than a null dereference.
    row("First node:", doc->FirstNode ? doc->FirstNode->NodeName : QString());
    row("Nodes:", QString::number(doc->NodeCount()));
    row("BLOBs:", QString::number(doc->vBLOBs.Count()));
    // Each BLOB is listed under the count, indented, with its name quoted and its byte size.
    for (const TBLOB* b : doc->vBLOBs)
        out << "  \"" << b->Name << "\" " << b->Data.size() << " bytes\n";
    row("Names fixed:", doc->NameFix ? "yes" : "no");
    // Ownership passes to keepToExit, so doc is empty after this line and must not be used.
    cli::keepToExit(std::move(doc));
    return 0;
}

} // namespace

TB_CLI_COMMAND("info", "info FILE",
               "show a Guide's header values, first node, node and BLOB counts and whether names were fixed", {}, Info);
