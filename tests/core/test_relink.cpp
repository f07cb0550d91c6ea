#include <QRegularExpression>
#include <gtest/gtest.h>

#include "core/document.h"
#include "core/readingorder.h"
#include "core/relink.h"
#include "core/writer.h"
#include "nodelinks.h"

using testutil::Links;

namespace {

// A document from "NAME>NEXT<PREV" words (NEXT and PREV optional); the first one is the first node.
std::unique_ptr<TDocument> Doc(const QStringList& spec)
{
    auto doc = std::make_unique<TDocument>();
    for (const QString& s : spec) {
        const QString name = s.section(QRegularExpression("[<>]"), 0, 0);
        TNode* n = doc->AddNode(name);
        const qsizetype next = s.indexOf('>'), prev = s.indexOf('<');
        if (next >= 0)
            n->NextNode = s.mid(next + 1, prev > next ? prev - next - 1 : -1);
        if (prev >= 0)
            n->PrevNode = s.mid(prev + 1, next > prev ? next - prev - 1 : -1);
        if (!doc->FirstNode)
            doc->FirstNode = n;
    }
    return doc;
}

QStringList Names(const QList<TNode*>& nodes)
{
    QStringList names;
    for (TNode* n : nodes)
        names << (n ? n->NodeName : QString("-"));
    return names;
}

QStringList RowText(const QList<TLinkRow>& rows)
{
    QStringList out;
    for (const TLinkRow& r : rows)
        out << QString("%1 %2 %3")
                   .arg(r.Node->NodeName, r.Next ? r.Next->NodeName : "-", r.Prev ? r.Prev->NodeName : "-");
    return out;
}

TEST(LinkRows, FollowNextThenPrevDepthFirstThenTheRest)
{
    struct Case {
        QStringList spec, rows;
    };
    const Case cases[] = {
        {{"A>B", "D", "B>C", "C"}, {"A", "B", "C", "D"}},   // D, linked from nowhere, comes last
        {{"A>B", "B>A", "C"}, {"A", "B", "C"}},             // a cycle lists each node once
        {{"B<A", "X", "A>Z"}, {"B", "A", "X"}},             // back along Prev where the chain ends
        {{"A>B<C", "C", "B>D", "D"}, {"A", "B", "D", "C"}}, // the Next chain first, then A's Prev
        {{"A>nowhere", "B>A"}, {"A", "B"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(LinkRowOrder(*Doc(c.spec))), c.rows) << c.spec.join(' ').toStdString();

    // Without a first node every node still gets its row, in document order.
    auto doc = Doc({"A", "B>A"});
    doc->FirstNode = nullptr;
    EXPECT_EQ(Names(LinkRowOrder(*doc)), (QStringList{"A", "B"}));
}

TEST(LinkRows, SelectNamedNodesIgnoringCaseButNeverSelfOrMissing)
{
    auto doc = Doc({"Alpha>beta<ALPHA", "Beta>Gone<alpha"});
    EXPECT_EQ(RowText(LinkRows(*doc)), (QStringList{"Alpha Beta -", "Beta - Alpha"}));
    ApplyLinkRows(LinkRows(*doc));
    // Stored in the node's own spelling; the self link and the dangling link are cleared.
    EXPECT_EQ(Links(*doc), (QStringList{"Alpha Beta -", "Beta - Alpha"}));
}

TEST(LinkRows, ListsAreSortedWithoutRegardToCase)
{
    auto doc = Doc({"b", "C", "a", "B2"});
    EXPECT_EQ(Names(NodesByName(*doc)), (QStringList{"a", "b", "B2", "C"}));
}

TEST(AutoLink, FillsOnlyEmptyLists)
{
    // A's Next is B and B's Prev is empty: B gets Prev A. C's Next is B, but B's Prev is taken by then.
    // D's Prev is E and E's Next is empty: E gets Next D. F's Prev is D, but D's Next is already G.
    auto doc = Doc({"A>B", "B", "C>B", "D>G<E", "E", "F<D", "G"});
    QList<TLinkRow> rows = LinkRows(*doc);
    AutoLink(rows);
    QStringList text = RowText(rows);
    text.sort();
    EXPECT_EQ(text, (QStringList{"A B -", "B - A", "C B -", "D G E", "E D -", "F - D", "G - D"}));
}

TEST(AutoLink, NeverTouchesTheDocument)
{
    auto doc = Doc({"A>B", "B"});
    QList<TLinkRow> rows = LinkRows(*doc);
    AutoLink(rows);
    EXPECT_EQ(Links(*doc), (QStringList{"A B -", "B - -"})); // a Cancel after Auto-Link keeps these
}

TEST(Relink, LinksTheReadingOrder)
{
    auto doc = Doc({"A>B", "D", "B>C<Z", "C>A"});
    Relink(*doc);
    EXPECT_EQ(Links(*doc), (QStringList{"A B -", "D - C", "B C A", "C D B"}));
    EXPECT_EQ(Names(ReadingOrder(*doc)), (QStringList{"A", "B", "C", "D"}));
}

TEST(Relink, SetsEveryContentsLinkWhenAsked)
{
    auto doc = Doc({"A>B", "B", "contents"});
    EXPECT_EQ(ProposedContents(*doc), doc->GetNode(u"contents"));
    Relink(*doc, doc->GetNode(u"CONTENTS"));
    for (TNode* n : doc->Nodes)
        EXPECT_EQ(n->TOCNode, "contents") << n->NodeName.toStdString();
    Relink(*doc);
    EXPECT_EQ(doc->GetNode(u"A")->TOCNode, "contents"); // without a contents node the links stay
}

TEST(Relink, ProposedContentsIsTheLastQualifyingNode)
{
    EXPECT_EQ(ProposedContents(*Doc({"A", "B"})), nullptr);
    auto doc = Doc({"TOC", "A", "Content", "Contents page"});
    EXPECT_EQ(ProposedContents(*doc), doc->GetNode(u"Content"));
}

// What is saved after a relink: exactly the new links, no line left from the links as read.
TEST(Relink, SavedTextAndNodeCommandsHoldOnlyTheNewLinks)
{
    const QByteArray guide = "@TITLE T\r\n"
                             "@NODE A\r\n@next B\r\n@PREV C\r\n@TOC C\r\nText A\r\n"
                             "@NODE B\r\n@NEXT C\r\nText B\r\n"
                             "@NODE C\r\n@PREV B\r\nText C\r\n";
    auto doc = TDocument::FromBytes(guide, "t.gde");
    // New order C, A, B.
    LinkInOrder(*doc, {doc->GetNode(u"C"), doc->GetNode(u"A"), doc->GetNode(u"B")});

    const TNode* a = doc->GetNode(u"A");
    EXPECT_EQ(a->CMDs, (QStringList{"@NODE A", "@NEXT B", "@PREV C", "@TOC C"}));
    EXPECT_EQ(doc->GetNode(u"B")->CMDs, (QStringList{"@NODE B", "@PREV A"}));
    EXPECT_EQ(doc->GetNode(u"C")->CMDs, (QStringList{"@NODE C", "@NEXT A"}));

    // The node editor's round trip (its text is CMDs then Text) keeps the new links.
    TNode edited;
    edited.Parse(doc->GetNode(u"B")->CMDs + doc->GetNode(u"B")->Text, false);
    EXPECT_EQ(edited.NextNode, "");
    EXPECT_EQ(edited.PrevNode, "A");

    const QString text = QString::fromLatin1(*GuideText(*doc, {}));
    auto again = TDocument::FromBytes(text.toLatin1(), "t.gde");
    EXPECT_EQ(Links(*again), Links(*doc));
    EXPECT_EQ(text.count("@NEXT", Qt::CaseInsensitive), 2);
    EXPECT_EQ(text.count("@PREV", Qt::CaseInsensitive), 2);
}

TEST(SyncLinkCommands, PutsTheLinksAfterTheNodeLine)
{
    TNode n("My Node");
    n.CMDs << "@KEYWORDS a"
           << "@toc Old"
           << "@ENDCODE";
    n.NextNode = "Two Words";
    n.TOCNode = NoneStr;
    SyncLinkCommands(n);
    EXPECT_EQ(n.CMDs, (QStringList{"@NODE My Node", "@NEXT Two Words", "@KEYWORDS a", "@ENDCODE"}));

    TNode bare; // no @NODE line at all: the links come first
    bare.PrevNode = "X";
    SyncLinkCommands(bare);
    EXPECT_EQ(bare.CMDs, (QStringList{"@PREV X"}));
}

TEST(MoveBlock, GathersTheSelectionAsOneBlock)
{
    struct Case {
        const char* what;
        qsizetype count;
        QList<qsizetype> selected;
        int dir; // -1 up, +1 down
        QList<qsizetype> order, newSelection;
    };
    const Case cases[] = {
        {"2 and 5 of six up", 6, {2, 5}, -1, {0, 2, 5, 1, 3, 4}, {1, 2}},
        {"2 and 5 of six down", 6, {5, 2}, +1, {0, 1, 3, 2, 5, 4}, {3, 4}},
        {"one item up", 3, {1}, -1, {1, 0, 2}, {0}},
        {"one item down", 3, {1}, +1, {0, 2, 1}, {2}},
        {"first up stays", 3, {0}, -1, {0, 1, 2}, {0}},
        {"last down stays", 3, {2}, +1, {0, 1, 2}, {2}},
        {"scattered from the top", 4, {0, 3}, -1, {0, 3, 1, 2}, {0, 1}},
        {"nothing selected", 3, {}, -1, {0, 1, 2}, {}},
        {"out of range ignored", 3, {7, -1, 2}, -1, {0, 2, 1}, {1}},
    };
    for (const Case& c : cases) {
        const TBlockMove m = c.dir < 0 ? MoveBlockUp(c.count, c.selected) : MoveBlockDown(c.count, c.selected);
        EXPECT_EQ(m.Order, c.order) << c.what;
        EXPECT_EQ(m.Selected, c.newSelection) << c.what;
    }
}

TEST(MoveBlock, DropBeforeARow)
{
    // Items 1 and 3 of five dropped before item 0, before item 4, at the end, and onto their own place.
    EXPECT_EQ(MoveBlockBefore(5, {1, 3}, 0).Order, (QList<qsizetype>{1, 3, 0, 2, 4}));
    EXPECT_EQ(MoveBlockBefore(5, {1, 3}, 4).Order, (QList<qsizetype>{0, 2, 1, 3, 4}));
    EXPECT_EQ(MoveBlockBefore(5, {1, 3}, 5).Order, (QList<qsizetype>{0, 2, 4, 1, 3}));
    EXPECT_EQ(MoveBlockBefore(5, {1}, 1).Order, (QList<qsizetype>{0, 1, 2, 3, 4}));
    EXPECT_EQ(MoveBlockBefore(5, {1, 3}, 4).Selected, (QList<qsizetype>{2, 3}));
}

} // namespace
