#pragma once
// Rewriting the navigation links of a Guide: the rows of the link generator and its Auto-Link, the reading order's
// block moves, and relinking the whole document in reading order. The windows only show these; tarnbrook-cli
// relink runs them without a window.
#include <QList>
#include <QString>

class TDocument;
class TNode;

// One row of the link generator: a node and the nodes its Next and Prev lists select (none: nullptr).
struct TLinkRow {
    TNode* Node = nullptr;
    TNode* Next = nullptr;
    TNode* Prev = nullptr;
};

// The nodes in the link generator's row order: from the first node, each node followed by the rows reached over
// its Next link and then over its Prev link (depth first); then every node not yet reached, in document order,
// each followed in the same way.
QList<TNode*> LinkRowOrder(const TDocument& doc);
// Every node, sorted by name without regard to letter case (equal names keep document order).
QList<TNode*> NodesByName(const TDocument& doc);
// The rows in row order, each selecting the nodes its links name (letter case ignored). A link that names no
// node, or the node itself, selects nothing.
QList<TLinkRow> LinkRows(const TDocument& doc);
// Fills missing reverse links, in row order: a row selecting B as Next gives B's empty Prev the row's node, and a
// row selecting C as Prev gives C's empty Next the row's node. A selection is never overwritten.
void AutoLink(QList<TLinkRow>& rows);
// Sets every row's node's Next and Prev links to the names of the selected nodes (empty when none).
void ApplyLinkRows(const QList<TLinkRow>& rows);

// The node proposed as everyone's contents link: the last one, in document order, called "Contents",
// "Content" or "TOC" (any letter case); nullptr when there is none.
TNode* ProposedContents(const TDocument& doc);
// Clears every Next and Prev link of doc, then links the nodes of order to each other in that order.
void LinkInOrder(TDocument& doc, const QList<TNode*>& order);
// Points the contents link of every node (toc's own included) to toc.
void SetContents(TDocument& doc, const TNode* toc);
// The reading-order window's OK without a window: links every node in reading order and, with toc, sets every
// contents link to it.
void Relink(TDocument& doc, const TNode* toc = nullptr);

// Makes the node's @NEXT, @PREV and @TOC lines in CMDs say what its link fields say, right after its @NODE line,
// so that the node editor shows (and on OK keeps) the links the fields hold. Other lines stay as they were.
void SyncLinkCommands(TNode& node);

// The result of moving the selected items of a list of count items as one block.
struct TBlockMove {
    QList<qsizetype> Order;    // new position i holds the item that was at Order[i]
    QList<qsizetype> Selected; // the new positions of the moved items, in order
};
// Takes the selected items out (indexes outside the list are ignored) and inserts them again, in their former
// order, as one block starting at position at of the list that remains (clamped to it).
TBlockMove MoveBlock(qsizetype count, QList<qsizetype> selected, qsizetype at);
// The block starting one position above (Up) or below (Down) where the first selected item was.
TBlockMove MoveBlockUp(qsizetype count, const QList<qsizetype>& selected);
TBlockMove MoveBlockDown(qsizetype count, const QList<qsizetype>& selected);
// The block dropped before the item at position row of the list as it is (row == count: at the end).
TBlockMove MoveBlockBefore(qsizetype count, const QList<qsizetype>& selected, qsizetype row);
