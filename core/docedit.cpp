/*
 * Edits, deletes and adds a document's nodes while keeping names and links as a save and a new
 * reading would leave them. Editing takes two calls: PrepareNodeEdit parses the edited lines into
 * a separate node, reads its names back, refuses an empty or taken name and counts the links to
 * the old name; CommitNodeEdit refiles the node, relinks when asked and copies the parsed node in.
 * DeleteNode closes the NEXT/PREV chain over the gap and can turn the remaining links into plain
 * text. The rest builds the questions put to the user and applies document properties.
 */
#include "core/docedit.h"

#include <QFileInfo>

#include "core/relink.h"

namespace {

// The longest name the reader takes from an "@NODE " line.
constexpr qsizetype kMaxName = 254;

bool IsLinkWord(const QString& word)
{
    return word == u"NEXT" || word == u"PREV" || word == u"TOC";
}

// The directive word and value of a command line "@WORD value"; false when the line has no space.
bool SplitCommand(const QString& line, QString& word, QString& value)
{
    if (!line.startsWith(u'@'))
        return false;
    const qsizetype sp = line.indexOf(u' ');
    if (sp < 0)
        return false;
    // Example: "@next Intro" gives NEXT and "Intro"; "@TOC" alone has no space and gives false.
    word = line.mid(1, sp - 1).toUpper();
    value = line.mid(sp + 1);
    return true;
}

// Every place of n that names the node with key oldKey, renamed to newName when rename is set; the count.
int RelinkNode(TNode& n, const QString& oldKey, const QString& newName, bool rename)
{
    int count = 0;
    // Targets are compared as they read back, so "My_Node" matches the key of "My Node".
    auto names = [&](QStringView target) { return NameKey(ReadBackName(target)) == oldKey; };
    for (QString& line : n.Text) {
        QString relinked = MapLinkTargets(line, [&](QStringView target) -> QString {
            if (!names(target))
                return QString();
            ++count;
            return rename ? newName : QString();
        });
        // Without rename the mapped line is thrown away, so the pass only counts.
        if (rename)
            line = std::move(relinked);
    }
    for (QString* field : {&n.NextNode, &n.PrevNode, &n.TOCNode})
        if (!field->isEmpty() && names(*field)) {
            ++count;
            if (rename)
                *field = newName;
        }
    if (rename)
        for (QString& line : n.CMDs) {
            QString word, value;
            if (SplitCommand(line, word, value) && IsLinkWord(word) && names(value))
                line = u'@' + word + u' ' + newName;
        }
    return count;
}

// Counts (and with rename, changes) the places that name the edited node's old name: in its new text, in the
// other nodes and the index. Nodes are changed through the document's pointers; the index only through index.
int Relink(const TDocument& doc, TNodeEdit& edit, bool rename, QString* index)
{
    const QString oldKey = NameKey(edit.OldName);
    const QString newName = edit.NewName();
    // The edited node's text is searched in Parsed; the stored node is skipped below.
    int count = RelinkNode(*edit.Parsed, oldKey, newName, rename);
    for (TNode* n : doc.Nodes)
        if (n != edit.Node)
            count += RelinkNode(*n, oldKey, newName, rename);
    if (!doc.Index.isEmpty() && NameKey(ReadBackName(doc.Index)) == oldKey) {
        ++count;
        // With index null the index is counted but not changed.
        if (rename && index)
            *index = newName;
    }
    return count;
}

} // namespace

QString ReadBackName(QStringView name)
{
    // Trimmed, cut to kMaxName, underscores turned into spaces and characters ValidNameChar
    // rejects dropped, then trimmed again because an underscore at either end has become a blank.
    name = TrimBlanks(name).left(kMaxName);
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        if (c == u'_')
            out += u' ';
        else if (ValidNameChar(c))
            out += c;
    return TrimBlanks(out).toString();
}

TNodeEdit PrepareNodeEdit(const TDocument& doc, TNode& node, const QStringList& lines, bool isZX)
{
    TNodeEdit edit;
    edit.Node = &node;
    edit.OldName = node.NodeName;
    // The document's node stays untouched until CommitNodeEdit copies this one in.
    edit.Parsed = std::make_unique<TNode>();
    TNode& p = *edit.Parsed;
    p.Parse(lines, isZX);
    p.Document = node.Document;

    // What a save and a new reading would make of it, so the node behaves now as it will after loading.
    p.NodeName = ReadBackName(p.NodeName);
    if (p.NodeName.isEmpty())
        throw ENodeEditError(QStringLiteral("The node has no name. Please give it a name in the \"@NODE\" line."));
    if (!p.CMDs.isEmpty() && p.CMDs.constFirst().startsWith(QLatin1StringView("@NODE "), Qt::CaseInsensitive))
        p.CMDs.first() = QStringLiteral("@NODE ") + p.NodeName;
    for (QString* field : {&p.NextNode, &p.PrevNode, &p.TOCNode})
        *field = *field == NoneStr ? QString() : ReadBackName(*field);
    for (QString& line : p.Text)
        line = MapLinkTargets(line, [](QStringView target) { return ReadBackName(target); });

    if (const TNode* other = doc.GetNode(p.NodeName); other && other != &node)
        throw ENodeEditError(QStringLiteral("There is already a node called \"%1\". Node names must differ in more "
                                            "than letter case; please choose another name.")
                                 .arg(other->NodeName));
    // Only counted here; CommitNodeEdit rewrites them when asked.
    if (edit.Renamed())
        edit.LinkCount = Relink(doc, edit, false, nullptr);
    return edit;
}

QString UpdateLinksQuestion(const TNodeEdit& edit)
{
    return edit.LinkCount == 1 ? QStringLiteral("Update 1 link to %1?").arg(edit.OldName)
                               : QStringLiteral("Update %1 links to %2?").arg(edit.LinkCount).arg(edit.OldName);
}

namespace {

// Whether a link target (as written) names the node with key.
bool Names(QStringView target, const QString& key)
{
    // An empty target or link field never names a node.
    return !target.isEmpty() && NameKey(ReadBackName(target)) == key;
}

// The line with every link code to key replaced by its label (the text between its first two quotes).
QString UnlinkLine(const QString& line, const QString& key)
{
    QString out;
    qsizetype done = 0;
    // A code without a closing brace ends the scan and the rest of the line is kept.
    for (qsizetype p = FindCode(line); p >= 0; p = FindCode(line, p)) {
        const qsizetype close = line.indexOf(u'}', p);
        if (close < 0)
            break;
        const QStringView code = QStringView(line).mid(p + 2, close - p - 2);
        const qsizetype at = FindLink(QStringView(line).mid(p, close - p + 1));
        // Only a link to key whose code starts with a quote is replaced; a label without a closing
        // quote runs to the end of the code.
        if (at > 0 && Names(QStringView(line).mid(p + at + 5, close - p - at - 5), key) && code.startsWith(u'"')) {
            const qsizetype q = code.indexOf(u'"', 1);
            out += QStringView(line).mid(done, p - done);
            out += code.mid(1, (q < 0 ? code.size() : q) - 1);
            done = close + 1;
        }
        p = close + 1;
    }
    if (done == 0)
        return line;
    out += QStringView(line).mid(done);
    return out;
}

} // namespace

int LinksTo(const TDocument& doc, const TNode& node)
{
    const QString key = NameKey(node.NodeName);
    int count = 0;
    // Links of the node to itself are not counted; every other node's text targets and three link
    // fields are, and the index once. The mapper only visits the targets; its result is discarded.
    for (TNode* n : doc.Nodes) {
        if (n == &node)
            continue;
        for (const QString& line : n->Text)
            MapLinkTargets(line, [&](QStringView target) {
                count += Names(target, key) ? 1 : 0;
                return QString();
            });
        for (const QString* field : {&n->NextNode, &n->PrevNode, &n->TOCNode})
            count += Names(*field, key) ? 1 : 0;
    }
    if (Names(doc.Index, key))
        ++count;
    return count;
}

QString DeleteNodeQuestion(const TDocument& doc, const TNode& node)
{
    const int n = LinksTo(doc, node);
    const QString links = n == 0   ? QStringLiteral("No links point")
                          : n == 1 ? QStringLiteral("1 link points")
                                   : QStringLiteral("%1 links point").arg(n);
    return QStringLiteral("Delete node %1? %2 to it.").arg(node.NodeName, links);
}

void DeleteNode(TDocument& doc, TNode* node, TDeadLinks links)
{
    // A node not filed under its own name in this document is refused.
    if (!node || doc.GetNode(node->NodeName) != node)
        throw ENodeEditError(QStringLiteral("The node is not part of this Guide."));
    if (doc.NodeCount() == 1)
        throw ENodeEditError(QStringLiteral("%1 is the only node of the Guide and cannot be deleted; a Guide needs at "
                                            "least one node.")
                                 .arg(node->NodeName));
    const QString key = NameKey(node->NodeName);
    // A NEXT or PREV naming the node itself gives no neighbour; a name without a node gives null.
    TNode* next = Names(node->NextNode, key) ? nullptr : doc.GetNode(node->NextNode);
    TNode* prev = Names(node->PrevNode, key) ? nullptr : doc.GetNode(node->PrevNode);
    for (TNode* n : doc.Nodes) {
        if (n == node)
            continue;
        bool changed = false;
        // The chain closes over the gap: who led here now leads where this node led.
        if (Names(n->NextNode, key)) {
            // Example: with A NEXT B and B NEXT C, deleting B makes A's NEXT C, as A is B's PREV;
            // any other node whose NEXT was B loses it, and no node is made to lead to itself.
            n->NextNode = n == prev && next && next != n ? next->NodeName : QString();
            changed = true;
        }
        if (Names(n->PrevNode, key)) {
            n->PrevNode = n == next && prev && prev != n ? prev->NodeName : QString();
            changed = true;
        }
        // NEXT and PREV are always fixed; TOC, text links and the index are turned to plain text
        // or cleared only under PlainText, and otherwise still name the deleted node.
        if (links == TDeadLinks::PlainText) {
            if (Names(n->TOCNode, key)) {
                n->TOCNode.clear();
                changed = true;
            }
            for (QString& line : n->Text)
                line = UnlinkLine(line, key);
        }
        if (changed)
            SyncLinkCommands(*n);
    }
    if (links == TDeadLinks::PlainText && Names(doc.Index, key))
        doc.Index.clear();
    // A deleted first node hands the role to its NEXT, else to the first other node; one exists
    // since a single node was refused above.
    if (doc.FirstNode == node) {
        doc.FirstNode = next;
        if (!doc.FirstNode)
            for (TNode* n : doc.Nodes)
                if (n != node) {
                    doc.FirstNode = n;
                    break;
                }
    }
    doc.Nodes.Remove(node->NodeName);
}

void CommitNodeEdit(TDocument& doc, TNodeEdit& edit, bool updateLinks)
{
    TNode* node = edit.Node;
    // Filed under the new name first: should that fail, nothing has changed yet.
    doc.Nodes.Refile(node, edit.OldName, edit.NewName());
    // Without updateLinks the other nodes and the index keep the old name.
    if (updateLinks && edit.Renamed())
        Relink(doc, edit, true, &doc.Index);
    // Parsed was relinked too, so the node's own links to its old name carry the new one when
    // copied in.
    node->Assign(*edit.Parsed);
}

bool CanAddNode(const TDocument* doc, const QString& name)
{
    // Judged as the name would read back; empty and NoneStr are refused, and without a document
    // any other name passes.
    const QString key = NameKey(ReadBackName(name));
    if (key.isEmpty() || key == NameKey(NoneStr))
        return false;
    return !doc || !doc->HasNode(key);
}

TNode* AddNewNode(TDocument& doc, const QString& name, const QString& next, const QString& prev, const QString& toc)
{
    if (!CanAddNode(&doc, name))
        throw ENodeEditError(
            QStringLiteral("A node called \"%1\" cannot be added: the name is empty or taken.").arg(TrimBlanks(name)));
    TNode* n = doc.AddNode(ReadBackName(name));
    const std::pair<const char*, QString*> links[] = {
        {"NEXT", &n->NextNode}, {"PREV", &n->PrevNode}, {"TOC", &n->TOCNode}};
    const QString values[] = {next, prev, toc};
    // Each link other than empty or NoneStr becomes both a command and the field: next "Intro"
    // gives "@NEXT Intro" and NextNode "Intro". Values are trimmed, not read back.
    for (int i = 0; i < 3; ++i) {
        const QString v = TrimBlanks(values[i]).toString();
        if (v.isEmpty() || v == NoneStr)
            continue;
        n->CMDs << QStringLiteral("@%1 %2").arg(QLatin1StringView(links[i].first), v);
        *links[i].second = v;
    }
    return n;
}

void SetProperties(TDocument& doc, const TDocProperties& p)
{
    doc.Title = TrimBlanks(p.Title).toString();
    doc.Author = TrimBlanks(p.Author).toString();
    doc.Version = TrimBlanks(p.Version).toString();
    doc.Build = TrimBlanks(p.Build).toString();
    doc.Copyright = TrimBlanks(p.Copyright).toString();
    if (p.DateChanged || doc.DateText.isEmpty())
        doc.SetDateValue(p.Date);
    doc.Index = p.Index;
    bool ours = false;
    for (TNode* n : doc.Nodes)
        ours = ours || n == p.Main;
    // Main becomes the first node only when it is one of this document's nodes; otherwise
    // FirstNode is cleared.
    doc.FirstNode = ours ? p.Main : nullptr;
}

QString SaveChangesQuestion(const TDocument* doc)
{
    QString name;
    if (doc) {
        name = QFileInfo(doc->FileName.trimmed()).fileName();
        if (name.isEmpty())
            name = TrimBlanks(doc->Title).toString();
    }
    if (name.isEmpty())
        name = QStringLiteral("Untitled");
    return QStringLiteral("Save changes to %1?").arg(name);
}

bool MayDropChanges(bool modified, const std::function<TUnsavedAnswer()>& ask, const std::function<bool()>& save)
{
    // True when the changes may go: nothing modified, Discard, or a save that succeeds; Cancel or
    // a failed save gives false.
    if (!modified)
        return true;
    switch (ask()) {
    case TUnsavedAnswer::Save:
        return save();
    case TUnsavedAnswer::Discard:
        return true;
    case TUnsavedAnswer::Cancel:
        break;
    }
    return false;
}
