#pragma once
// Reading and writing Guides for the commands, with failures in the tool's one-line form.
#include <QString>
#include <cstdint>
#include <memory>

class TDocument;
struct TReadOptions;

namespace cli {

struct Options;

// --lenient and --encoding NAME as reading options.
TReadOptions readOptions(const Options& options);

// The Guide in FILE; a reader error names FILE, and FILE:LINE where the reader knows the line.
std::unique_ptr<TDocument> loadGuide(const QString& file, uint32_t key, const TReadOptions& options);

// Writes the Guide to OUT as its extension says (".gdz" binary, anything else text): in the Spectrum's own bytes
// when every character has a Spectrum code, otherwise as UTF-8 (a "yes" to the writer's question) with a note on
// stderr naming the first character that needs it. A failure names OUT.
void saveGuide(TDocument& doc, const QString& out, uint32_t key);

} // namespace cli
