#pragma once
// A whole Guide as a small static web site: one page per node, rendered as the display shows it, with the
// node's links and the Next, Previous, Contents, Index and Main links as relative links between the pages.
#include <QHash>
#include <QString>

#include "core/exceptions.h"
#include "render/render.h"

class TDocument;
class TNode;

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

// The file names (without folder) of the nodes' pages: "index.html" for the first node, the others made from
// the node names in the document's order (ReadableFileStem), with "-2", "-3", ... where a name is taken already,
// so that no two are equal in any letter case and the same Guide always gets the same names.
QHash<const TNode*, QString> PageFileNames(const TDocument& Doc);
QString PageFileName(const TDocument& Doc, const TNode* Node);
// A readable file name stem for a name: its letters (without accents) and digits in lower case, every other run
// of characters one "-"; "page" when nothing is left. At most 100 characters.
QString ReadableFileStem(const QString& Name);
