// convert: reads any Guide and writes it as the target's extension says (".gdz" binary, anything else text).
#include "cli/cli.h"
#include "core/document.h"
#include "core/writer.h"

namespace {

int Convert(const cli::Options& o)
{
    if (o.args.size() != 2)
        throw cli::Failure("usage: tarnbrook-cli convert IN OUT");
    const QString in = o.args[0], out = o.args[1];
    const uint32_t key = cli::guideKey(o);
    std::unique_ptr<TDocument> doc;
    try {
        doc = LoadGuide(in, key, nullptr, TReadOptions{o.has("--lenient")});
    } catch (const EParserError& e) {
        const QString where = e.Line() > 0 ? QString("%1:%2").arg(in).arg(e.Line()) : in;
        throw cli::Failure(QString("%1: %2").arg(where, e.message()));
    } catch (const TException& e) {
        throw cli::Failure(QString("%1: %2").arg(in, e.message()));
    }
    try {
        // Characters beyond the Spectrum's make the text UTF-8, as a "yes" to the writer's question.
        SaveGuide(
            *doc, out, [](const QString&, QChar) { return true; }, key);
    } catch (const TException& e) {
        throw cli::Failure(QString("%1: %2").arg(out, e.message()));
    }
    return 0;
}

} // namespace

TB_CLI_COMMAND("convert", "convert IN OUT", "write a Guide as text (.gde, .guide) or binary (.gdz) Guide", {}, Convert);
