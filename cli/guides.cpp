#include "cli/guides.h"

#include "cli/cli.h"
#include "core/document.h"
#include "core/writer.h"

namespace cli {

std::unique_ptr<TDocument> loadGuide(const QString& file, uint32_t key, const TReadOptions& options)
{
    try {
        return LoadGuide(file, key, nullptr, options);
    } catch (const EParserError& e) {
        const QString where = e.Line() > 0 ? QString("%1:%2").arg(file).arg(e.Line()) : file;
        throw Failure(QString("%1: %2").arg(where, e.message()));
    } catch (const TException& e) {
        throw Failure(QString("%1: %2").arg(file, e.message()));
    }
}

void saveGuide(TDocument& doc, const QString& out, uint32_t key, bool keepLayout)
{
    try {
        SaveGuide(
            doc, out, [](const QString&, QChar) { return true; }, key, keepLayout);
    } catch (const TException& e) {
        throw Failure(QString("%1: %2").arg(out, e.message()));
    }
}

}  // namespace cli
