#include "core/docedit.h"

#include <QFileInfo>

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
    word = line.mid(1, sp - 1).toUpper();
    value = line.mid(sp + 1);
    return true;
}

// Every place of n that names the node with key oldKey, renamed to newName when rename is set; the count.
int RelinkNode(TNode& n, const QString& oldKey, const QString& newName, bool rename)
{
    int count = 0;
    auto names = [&](QStringView target) { return NameKey(ReadBackName(target)) == oldKey; };
    for (QString& line : n.Text) {
        QString relinked = MapLinkTargets(line, [&](QStringView target) -> QString {
            if (!names(target))
                return QString();
            ++count;
            return rename ? newName : QString();
        });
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
    int count = RelinkNode(*edit.Parsed, oldKey, newName, rename);
    for (TNode* n : doc.Nodes)
        if (n != edit.Node)
            count += RelinkNode(*n, oldKey, newName, rename);
    if (!doc.Index.isEmpty() && NameKey(ReadBackName(doc.Index)) == oldKey) {
        ++count;
        if (rename && index)
            *index = newName;
    }
    return count;
}

} // namespace

QString ReadBackName(QStringView name)
{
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
    if (edit.Renamed())
        edit.LinkCount = Relink(doc, edit, false, nullptr);
    return edit;
}

QString UpdateLinksQuestion(const TNodeEdit& edit)
{
    return QStringLiteral("Update %1 links to %2?").arg(edit.LinkCount).arg(edit.OldName);
}

void CommitNodeEdit(TDocument& doc, TNodeEdit& edit, bool updateLinks)
{
    TNode* node = edit.Node;
    // Filed under the new name first: should that fail, nothing has changed yet.
    doc.Nodes.Refile(node, edit.OldName, edit.NewName());
    if (updateLinks && edit.Renamed())
        Relink(doc, edit, true, &doc.Index);
    node->Assign(*edit.Parsed);
}

bool CanAddNode(const TDocument* doc, const QString& name)
{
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
