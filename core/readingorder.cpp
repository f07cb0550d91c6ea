/*
 * Builds the reading order by following Next chains, first from the document's first node, then
 * from each node not yet listed.
 */
#include "core/readingorder.h"

#include "core/document.h"

#include <QSet>

QList<TNode*> ReadingOrder(const TDocument& doc)
{
    QList<TNode*> order;
    order.reserve(doc.NodeCount());
    QSet<const TNode*> listed;
    listed.reserve(doc.NodeCount());
    auto chain = [&](TNode* n) {
        // The listed set ends a chain at a node already taken, so a loop such as A, B, A stops
        // after B.
        while (n && !listed.contains(n)) {
            listed.insert(n);
            order.append(n);
            n = n->NextNode.isEmpty() ? nullptr : doc.GetNode(n->NextNode);
        }
    };
    chain(doc.FirstNode);
    for (TNode* n : doc.Nodes)
        chain(n);
    return order;
}
