#pragma once
// Nodes on paper and in PDF files, drawn as the display shows them (the same page builder, pictures, headings and
// the Spectrum font), with the display font scaled so that 80 columns fill the printable width. Pages break
// between lines, never through one; a header names the Guide and the node, a footer counts the pages. When a
// whole Guide is printed every node begins with its name, and in a PDF file links between the printed nodes
// lead to them; web addresses are links wherever they stand. Headless: it draws on any paged device (a
// QPdfWriter, or the printer the window set up), so the command-line tool and the tests use it as well.
#include <QList>
#include <QMarginsF>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/exceptions.h"
#include "render/render.h"

class QPagedPaintDevice;
class TDocument;
class TNode;

TB_DECLARE_EXCEPTION(EPrintError, TException);
// The job was cancelled through TPrintOptions::Progress.
TB_DECLARE_EXCEPTION(EPrintCancelled, EPrintError);

// The margins of paper, in millimetres (left, top, right, bottom): the PDF files' and, as a start, the printer's.
inline const QMarginsF PrintMargins(15, 12, 15, 12);

struct TPrintOptions {
    THighlightStyle Style = THighlightStyle::FontStyles;
    const TConfig* Config = nullptr; // colours of the Colours style; null: the global CFG
    // The display font's families, the first one found wins; empty: those of the display.
    QStringList FontFamilies;
    // Every node begins with its name (a whole Guide); otherwise the header alone names it.
    bool NodeTitles = false;
    // Links to the printed nodes become links inside the PDF file (ExportPDF sets it). Otherwise links to nodes
    // keep their look but lead nowhere on paper.
    bool NodeLinks = false;
    // Paper of ExportPDF (a printer has its own).
    QPageSize PageSize = QPageSize(QPageSize::A4);
    // Told how far the job is (0 to 1: the nodes laid out, then the pages drawn); returning false cancels it
    // (EPrintCancelled). Empty: the job runs to its end.
    std::function<bool(double Done)> Progress;
    // Lines of a node laid out and drawn at a time: a long node is printed a slice at a time, so that memory
    // does not grow with its pages. Any number gives the same pages.
    int SliceLines = 1000;
};

// Where a printed node begins: the page (from 0) and the height on it, in points from the top of the paper.
struct TPrintPlace {
    int Page = 0;
    double Top = 0;
};

struct TPrintResult {
    int Pages = 0;
    QList<TPrintPlace> Starts; // one for each printed node, in order
};

// The nodes of a whole Guide in the order they are printed: the reading order (the chain from the first node,
// then the rest).
QList<TNode*> PrintOrder(const TDocument& Doc);

// Draws the nodes one after the other onto Device, whose first page has begun. With NodeLinks a link to a
// printed node carries the HREF "#node-K", K its place in Nodes (ExportPDF turns them into links to pages).
TPrintResult PrintNodes(QPagedPaintDevice& Device, TDocument& Doc, const QList<TNode*>& Nodes,
                        const TPrintOptions& Options);

// The PDF file of the nodes, written whole or not at all (the old file stays when writing fails); links between
// the printed nodes lead to their places. Raises EPrintError with the reason.
TPrintResult ExportPDF(TDocument& Doc, const QList<TNode*>& Nodes, const QString& FileName,
                       const TPrintOptions& Options);
// The same into memory.
QByteArray PDFBytes(TDocument& Doc, const QList<TNode*>& Nodes, const TPrintOptions& Options,
                    TPrintResult* Result = nullptr);
