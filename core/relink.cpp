/*
 * Builds the link generator's rows from the document and lets AutoLink fill in reverse links.
 * ApplyLinkRows then writes the rows back into the nodes' link fields and rebuilds each node's
 * @NEXT, @PREV and @TOC lines with SyncLinkCommands. LinkInOrder, SetContents and Relink first set
 * the link fields of the whole document, then rebuild every node's lines in one pass at the end.
 * MoveBlock and its variants only compute index orders for a list of count items and never touch a
 * document.
 */
#include "core/relink.h"

#include "core/document.h"
#include "core/readingorder.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

// The node a link names, none for an empty link, a missing node or the node itself.
TNode* Target(const TDocument& doc, const TNode* self, const QString& link)
{
    if (link.isEmpty())
        return nullptr;
    TNode* n = doc.GetNode(link);
    return n == self ? nullptr : n;
}

QString NameOf(const TNode* n)
{
    return n ? n->NodeName : QString();
}

bool IsLinkCommand(const QString& line, QLatin1StringView word)
{
    // The writer's rule: the word between "@" and the first space, in any letter case.
    if (!line.startsWith(u'@'))
        return false;
    // The first space must sit right after the word. For example, for NEXT (4 letters) the space
    // must be at 5, so "@next Intro" matches. "@NEXTNODE x" does not match, and neither does a
    // bare "@NEXT", where sp is -1.
    const qsizetype sp = line.indexOf(u' ');
    return sp == word.size() + 1 && QStringView(line).mid(1, sp - 1).compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

QList<TNode*> LinkRowOrder(const TDocument& doc)
{
    QList<TNode*> order;
    order.reserve(doc.NodeCount());
    QSet<const TNode*> added;
    added.reserve(doc.NodeCount());
    // Depth first without recursion: a long chain would otherwise be as deep on the stack as it is long.
    QList<TNode*> stack;
    auto process = [&](TNode* start) {
        stack.append(start);
        while (!stack.isEmpty()) {
            TNode* n = stack.takeLast();
            // Null entries come from empty or unresolved links. Skipping a node already added is
            // what stops Next/Prev cycles.
            if (!n || added.contains(n))
                continue;
            added.insert(n);
            order.append(n);
            // Prev is pushed before Next so Next is popped first: a node's Next chain is walked in
            // full before its Prev chain.
            stack.append(n->PrevNode.isEmpty() ? nullptr : doc.GetNode(n->PrevNode));
            stack.append(n->NextNode.isEmpty() ? nullptr : doc.GetNode(n->NextNode));
        }
    };
    process(doc.FirstNode);
    for (TNode* n : doc.Nodes)
        process(n);
    return order;
}

QList<TNode*> NodesByName(const TDocument& doc)
{
    QList<TNode*> nodes;
    nodes.reserve(doc.NodeCount());
    for (TNode* n : doc.Nodes)
        nodes.append(n);
    std::stable_sort(nodes.begin(), nodes.end(), [](const TNode* a, const TNode* b) {
        return a->NodeName.compare(b->NodeName, Qt::CaseInsensitive) < 0;
    });
    return nodes;
}

QList<TLinkRow> LinkRows(const TDocument& doc)
{
    QList<TLinkRow> rows;
    const QList<TNode*> order = LinkRowOrder(doc);
    rows.reserve(order.size());
    for (TNode* n : order)
        rows.append({n, Target(doc, n, n->NextNode), Target(doc, n, n->PrevNode)});
    return rows;
}

void AutoLink(QList<TLinkRow>& rows)
{
    // Maps each node to its row, so a selected node's row is found directly. A selected node with
    // no row of its own is left untouched.
    QHash<const TNode*, qsizetype> rowOf;
    rowOf.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        rowOf.insert(rows[i].Node, i);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        TNode* n = rows[i].Node;
        if (rows[i].Next) {
            auto it = rowOf.constFind(rows[i].Next);
            // Rows change as the loop runs, so the earliest row wins. For example, if rows A and C
            // both select B as Next, B's empty Prev becomes A, and C later finds it filled.
            if (it != rowOf.constEnd() && !rows[*it].Prev && rows[*it].Node != n)
                rows[*it].Prev = n;
        }
        if (rows[i].Prev) {
            auto it = rowOf.constFind(rows[i].Prev);
            if (it != rowOf.constEnd() && !rows[*it].Next && rows[*it].Node != n)
                rows[*it].Next = n;
        }
    }
}

void ApplyLinkRows(const QList<TLinkRow>& rows)
{
    for (const TLinkRow& r : rows) {
        // NameOf turns a missing selection into an empty name, which clears that link.
        r.Node->NextNode = NameOf(r.Next);
        r.Node->PrevNode = NameOf(r.Prev);
        SyncLinkCommands(*r.Node);
    }
}

TNode* ProposedContents(const TDocument& doc)
{
    TNode* found = nullptr;
    for (TNode* n : doc.Nodes) {
        // Upper-casing both sides makes the match ignore letter case. Because found is overwritten
        // on each hit, the last match in document order is returned.
        const QString name = n->NodeName.toUpper();
        if (name == u"CONTENTS" || name == u"CONTENT" || name == u"TOC")
            found = n;
    }
    return found;
}

namespace {

// The links of order, without touching the nodes' lines.
void ChainFields(TDocument& doc, const QList<TNode*>& order)
{
    // Clearing every node first means nodes left out of order end with empty Next and Prev. TOC
    // links are not touched.
    for (TNode* n : doc.Nodes) {
        n->NextNode.clear();
        n->PrevNode.clear();
    }
    // Written as i + 1 < size so that an empty or one-node order links nothing. The first node
    // keeps an empty Prev and the last an empty Next.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        order[i]->NextNode = order[i + 1]->NodeName;
        order[i + 1]->PrevNode = order[i]->NodeName;
    }
}

void SyncAll(TDocument& doc)
{
    for (TNode* n : doc.Nodes)
        SyncLinkCommands(*n);
}

} // namespace

void LinkInOrder(TDocument& doc, const QList<TNode*>& order)
{
    // All fields are set before any lines are rebuilt, so each node's CMDs are rewritten once.
    ChainFields(doc, order);
    SyncAll(doc);
}

void SetContents(TDocument& doc, const TNode* toc)
{
    // A null toc leaves both the fields and the lines as they are.
    if (!toc)
        return;
    for (TNode* n : doc.Nodes)
        n->TOCNode = toc->NodeName;
    SyncAll(doc);
}

void Relink(TDocument& doc, const TNode* toc)
{
    // One pass over the nodes' lines for both changes: a large Guide has many thousands of nodes.
    ChainFields(doc, ReadingOrder(doc));
    // Does what LinkInOrder followed by SetContents would do, but with one SyncAll instead of two.
    if (toc)
        for (TNode* n : doc.Nodes)
            n->TOCNode = toc->NodeName;
    SyncAll(doc);
}

void SyncLinkCommands(TNode& node)
{
    static const QLatin1StringView words[] = {QLatin1StringView("NEXT"), QLatin1StringView("PREV"),
                                              QLatin1StringView("TOC")};
    // fields pairs with words by index: NextNode with NEXT, PrevNode with PREV, TOCNode with TOC.
    const QString* fields[] = {&node.NextNode, &node.PrevNode, &node.TOCNode};
    QStringList links;
    for (int i = 0; i < 3; ++i) {
        const QStringView value = TrimBlanks(*fields[i]);
        // A blank field or NoneStr yields no line, so that link's old line disappears from CMDs.
        if (!value.isEmpty() && value != NoneStr)
            links << QStringLiteral("@") + words[i] + u' ' + value.toString();
    }
    QStringList cmds;
    cmds.reserve(node.CMDs.size() + links.size());
    bool placed = false;
    for (const QString& line : std::as_const(node.CMDs)) {
        // Every existing NEXT, PREV or TOC line is dropped wherever it stands, so stale or
        // repeated ones go. For example, "@NODE A", "@PREV Old" with Next "B" becomes "@NODE A",
        // "@NEXT B".
        if (IsLinkCommand(line, words[0]) || IsLinkCommand(line, words[1]) || IsLinkCommand(line, words[2]))
            continue;
        cmds << line;
        // Only the first @NODE line gets the links after it.
        if (!placed && IsLinkCommand(line, QLatin1StringView("NODE"))) {
            cmds << links;
            placed = true;
        }
    }
    // With no @NODE line, the links go at the top of CMDs.
    if (!placed)
        cmds = links + cmds;
    node.CMDs = std::move(cmds);
}

namespace {

// Sorted, without repeats and without indexes outside the list.
QList<qsizetype> CleanSelection(qsizetype count, QList<qsizetype> selected)
{
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    selected.removeIf([count](qsizetype i) { return i < 0 || i >= count; });
    return selected;
}

} // namespace

TBlockMove MoveBlock(qsizetype count, QList<qsizetype> selected, qsizetype at)
{
    selected = CleanSelection(count, std::move(selected));
    TBlockMove m;
    m.Order.reserve(count);
    qsizetype s = 0;
    // s moves through the sorted selection alongside i, collecting the unselected indexes in their
    // order.
    for (qsizetype i = 0; i < count; ++i) {
        if (s < selected.size() && selected[s] == i)
            ++s;
        else
            m.Order.append(i);
    }
    // at counts positions in the remaining list, so it is clamped to 0 through that list's size.
    at = std::clamp<qsizetype>(at, 0, m.Order.size());
    m.Order.insert(at, selected.size(), 0);
    // Example: count 5, selected {1,3}, at 0. The remaining list is [0,2,4], Order becomes
    // [1,3,0,2,4], and Selected becomes [0,1].
    for (qsizetype k = 0; k < selected.size(); ++k) {
        m.Order[at + k] = selected[k];
        m.Selected.append(at + k);
    }
    return m;
}

TBlockMove MoveBlockUp(qsizetype count, const QList<qsizetype>& selected)
{
    const QList<qsizetype> s = CleanSelection(count, selected);
    // Example: count 5, selected {2,3}. The remaining list is [0,1,4], and at 1 gives [0,2,3,1,4].
    // When the first selected item is 0, at becomes -1 and clamps to 0.
    return MoveBlock(count, s, s.isEmpty() ? 0 : s.first() - 1);
}

TBlockMove MoveBlockDown(qsizetype count, const QList<qsizetype>& selected)
{
    const QList<qsizetype> s = CleanSelection(count, selected);
    // Example: count 5, selected {1,2}. The remaining list is [0,3,4], and at 2 gives [0,3,1,2,4].
    return MoveBlock(count, s, s.isEmpty() ? 0 : s.first() + 1);
}

TBlockMove MoveBlockBefore(qsizetype count, const QList<qsizetype>& selected, qsizetype row)
{
    // Positions of the remaining list: the selected items above row no longer count.
    const QList<qsizetype> s = CleanSelection(count, selected);
    const auto above = std::count_if(s.begin(), s.end(), [&](qsizetype i) { return i < row; });
    // Example: count 5, selected {1}, row 4. Here above is 1 and at is 3, so the remaining list
    // [0,2,3,4] becomes [0,2,3,1,4], with item 1 just before item 4.
    return MoveBlock(count, s, row - above);
}
