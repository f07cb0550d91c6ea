// convert: reads any Guide and writes it as the target's extension says (".gdz" binary, anything else text), in
// the writer's own form; --keep-layout keeps the layout of a text Guide (what the conversion leaves alone stays
// byte for byte).
#include <optional>

#include "cli/cli.h"
#include "cli/guides.h"
#include "core/document.h"
#include "core/layout.h"

namespace {

int Convert(const cli::Options& o)
{
    if (o.args.size() != 2)
        throw cli::Failure("usage: tarnbrook-cli convert IN OUT [--keep-layout]");
    const QString in = o.args[0], out = o.args[1];
    const uint32_t key = cli::guideKey(o);
    // The layout is only recorded when the save is to keep it.
    std::optional<TNoLayoutScope> noLayout;
    if (!o.has("--keep-layout"))
        noLayout.emplace();
    const std::unique_ptr<TDocument> doc = cli::loadGuide(in, key, cli::readOptions(o));
    cli::saveGuide(*doc, out, key, o.has("--keep-layout"));
    return 0;
}

} // namespace

TB_CLI_COMMAND("convert", "convert IN OUT [--keep-layout]",
               "write a Guide as text (.gde, .guide) or binary (.gdz) Guide", {}, Convert);
