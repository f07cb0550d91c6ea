#pragma once
// A whole Guide as a small static web site: one page per node, rendered as the display shows it, with the
// node's links and the Next, Previous, Contents, Index and Main links as relative links between the pages.
#include <QString>

#include "core/exceptions.h"
#include "render/render.h"

class TDocument;

TB_DECLARE_EXCEPTION(EExportError, TException);

struct THTMLExportOptions {
    THighlightStyle Style = THighlightStyle::FontStyles;
    const TConfig* Config = nullptr; // null: the global CFG
    bool Force = false;              // write into a folder that is not empty
};

struct THTMLExportResult {
    int Pages = 0;
    int Pictures = 0;
};

// Writes the site into Dir (created when missing). Refuses a Dir that exists and is not empty unless
// Options.Force is set. Raises EExportError when a file cannot be written.
THTMLExportResult ExportHTML(TDocument& Doc, const QString& Dir, const THTMLExportOptions& Options);

// The file name (without folder) of a node's page: "index.html" for the first node, otherwise a name made
// from the node's name that is safe on any file system and differs for every node.
QString PageFileName(const TDocument& Doc, const TNode* Node);
// A file name stem for a name: letters and digits in lower case, "-" for a space, every other character
// escaped; distinct for names with distinct keys (letter case does not count), never a reserved device name.
QString SafeFileStem(const QString& Name);
