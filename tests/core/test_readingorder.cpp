#include <gtest/gtest.h>

#include "core/document.h"
#include "core/readingorder.h"

namespace {

// Builds a document from "NAME>NEXT" pairs (first one is the first node) and returns its reading order.
QStringList order(const QStringList& spec)
{
    TDocument doc;
    for (const QString& s : spec) {
        TNode* n = doc.AddNode(s.section('>', 0, 0));
        n->NextNode = s.section('>', 1, 1);
        if (!doc.FirstNode)
            doc.FirstNode = n;
    }
    QStringList names;
    for (TNode* n : ReadingOrder(doc))
        names << n->NodeName;
    return names;
}

TEST(ReadingOrder, ChainsFromTheFirstNodeThenTheRest)
{
    struct Case {
        QStringList spec, expected;
    };
    const Case cases[] = {
        {{"A>B", "C>", "B>c", "D>"}, {"A", "B", "C", "D"}}, // letter case of links ignored; D unlinked comes last
        {{"A>B", "B>A", "C>"}, {"A", "B", "C"}},            // a loop ends where it comes back
        {{"A>Nowhere", "B>A"}, {"A", "B"}},                 // a dangling link ends the chain
        {{"B>", "X>C", "C>B"}, {"B", "X", "C"}},            // later chains stop at listed nodes
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(order(c.spec), c.expected) << c.spec.join(' ').toStdString();
}

} // namespace
