#pragma once
// What `tarnbrook-cli check` reports about a Guide, collected without printing, so that the language server
// (lsp/) shows the same findings in an editor. Every finding has its 1-based line (0: none of its own).
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/document.h"

struct TCheckItem {
    int Line;
    bool Error; // else a warning
    QString Message;
};

// What the findings about references look names up in: the document that was read, or (for the language
// server, which re-reads one node at a time) the names of the whole text.
struct TCheckNames {
    std::function<bool(QStringView)> HasNode;
    std::function<bool(QStringView)> HasBLOB;
    QString FileName; // where file links ("file/node") are looked for
};

// Findings of one reading: unknown directives (errors unless lenient), what the reader tolerated, names it
// altered, references that lead nowhere and dates it could not read. Appended to items in the log's order.
void CheckReadLog(const TReadLog& log, bool lenient, const TCheckNames& names, std::vector<TCheckItem>& items);

// The reading itself: load reads the Guide leniently with the log it is given (so that every unknown directive is
// listed, not only the first) and raises EParserError or TException as the readers do.
using TCheckLoad = std::function<std::unique_ptr<TDocument>(TReadLog* log, const TReadOptions& options)>;
// All findings about a Guide, in line order (stable). The reader's error, when it stops, is one of them.
// With keep, the document that was read is handed over there instead of being destroyed.
std::vector<TCheckItem> CheckGuide(const TCheckLoad& load, bool lenient, std::unique_ptr<TDocument>* keep = nullptr);
