// convert: reads any Guide and writes it as the target's extension says (".gdz" binary, anything else text).
#include "cli/cli.h"
#include "cli/guides.h"
#include "core/document.h"

namespace {

int Convert(const cli::Options& o)
{
    if (o.args.size() != 2)
        throw cli::Failure("usage: tarnbrook-cli convert IN OUT");
    const QString in = o.args[0], out = o.args[1];
    const uint32_t key = cli::guideKey(o);
    const std::unique_ptr<TDocument> doc = cli::loadGuide(in, key, cli::readOptions(o));
    cli::saveGuide(*doc, out, key);
    return 0;
}

} // namespace

TB_CLI_COMMAND("convert", "convert IN OUT", "write a Guide as text (.gde, .guide) or binary (.gdz) Guide", {}, Convert);
