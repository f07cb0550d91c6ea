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

// Keeps doc until the process ends: a command that is done with a large Guide ends sooner when its hundreds of
// thousands of strings go with the process than when they are freed one by one.
void keepToExit(std::unique_ptr<TDocument> doc);

// Writes the Guide to OUT as its extension says (".gdz" binary, anything else text): in the Spectrum's own bytes
// when every character has a Spectrum code, otherwise as UTF-8 (a "yes" to the writer's question) with a note on
// stderr naming the first character that needs it. With keepLayout a Guide read from a text file keeps that
// file's layout where it was not changed. A failure names OUT.
void saveGuide(TDocument& doc, const QString& out, uint32_t key, bool keepLayout = false);

} // namespace cli
