#pragma once
// The Next and Prev links of a document in a form that compares and prints well.
#include <QString>
#include <QStringList>

#include "core/document.h"

namespace testutil {

// "NAME next prev" for every node in document order ("-" where a link is empty).
inline QStringList Links(const TDocument& doc)
{
    QStringList out;
    for (TNode* n : doc.Nodes)
        out << QString("%1 %2 %3")
                   .arg(n->NodeName, n->NextNode.isEmpty() ? "-" : n->NextNode,
                        n->PrevNode.isEmpty() ? "-" : n->PrevNode);
    return out;
}

} // namespace testutil
