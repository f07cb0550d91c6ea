#pragma once
// The round trip the document fuzzers share: the Guide as the writer writes it (characters beyond the Spectrum's
// make the text UTF-8), read back. The writer failing, or the reader refusing what the writer wrote, is a finding.
#include <cstdlib>
#include <memory>

#include "core/document.h"
#include "core/writer.h"

inline std::unique_ptr<TDocument> WrittenAndReadBack(TDocument& doc, const TReadOptions& options = {})
{
    const auto text = GuideText(doc, [](const QString&, QChar) { return true; });
    if (!text)
        std::abort();
    try {
        return TDocument::FromBytes(*text, QString(), nullptr, options);
    } catch (const EParserError&) {
        std::abort();
    }
}
