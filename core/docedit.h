#pragma once
// Changes the editing windows make to a document: applying an edited node text (renaming included), adding a
// node, the document properties, and the question whether unsaved changes may be dropped. The windows only
// collect the user's choices and call these.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/document.h"
#include "core/exceptions.h"

// An edit the document cannot take (a name another node has, a node without a name); the message is the user's.
TB_DECLARE_EXCEPTION(ENodeEditError, TException);

// The name as it reads back from a saved file: trimmed, "_" as a space, characters that may not stand in a node
// name dropped. Two names with the same key in this form would make the saved file unreadable.
QString ReadBackName(QStringView name);

// An edited node text checked against the document, not yet applied.
struct TNodeEdit {
    TNode* Node = nullptr;         // the node being edited
    std::unique_ptr<TNode> Parsed; // its new content
    QString OldName;               // the name the node is filed under
    // Places that name the old name: link codes (the new text's own too), @NEXT/@PREV/@TOC and the index.
    int LinkCount = 0;

    QString NewName() const { return Parsed->NodeName; }
    // Whether the node gets a name with another key (a change of letter case alone is no rename).
    bool Renamed() const { return NameKey(OldName) != NameKey(NewName()); }
};

// Reads the edited lines of node (the first must be "@NODE name"; with isZX they are Spectrum codes) as the file
// reader would read them back: names and link targets with spaces for underscores, "<None>" as no link.
// Throws EParserError for text the node reader refuses and ENodeEditError for an empty name or a name another
// node of doc already has (in any letter case). Changes nothing.
TNodeEdit PrepareNodeEdit(const TDocument& doc, TNode& node, const QStringList& lines, bool isZX = false);

// "Update N links to OLD?"
QString UpdateLinksQuestion(const TNodeEdit& edit);

// Applies a prepared edit: the node takes its new content and is filed under its new name at once. With
// updateLinks every link code, @NEXT/@PREV/@TOC and the index that named the old name now names the new one.
void CommitNodeEdit(TDocument& doc, TNodeEdit& edit, bool updateLinks);

// Whether a new node may be called name: not empty and no other node's name, nor "<None>", in any letter case
// (compared in the form the name reads back as).
bool CanAddNode(const TDocument* doc, const QString& name);

// Adds a node called name (in its read-back form) with the given links ("" or "<None>" for none): each link is
// both a command line and the node's field. The first node of a document becomes its first node. Throws
// ENodeEditError when CanAddNode refuses the name.
TNode* AddNewNode(TDocument& doc, const QString& name, const QString& next, const QString& prev, const QString& toc);

// Deleting a node. The places that name node: link codes and @NEXT/@PREV/@TOC of the other nodes, and the index.
int LinksTo(const TDocument& doc, const TNode& node);
// "Delete node NAME? N links point to it." ("1 link points", "No links point").
QString DeleteNodeQuestion(const TDocument& doc, const TNode& node);
// What becomes of the links to a deleted node: their labels stay as plain text, or they stay as they were, leading
// nowhere.
enum class TDeadLinks { PlainText, Dangling };
// Removes node from doc and deletes it. The Next/Prev chain closes over the gap (the node before it leads to the
// node after it and back); with PlainText every link code to it becomes its label and @TOC links and the index
// that name it are cleared. The first node passes to the node's Next (or the first node left). Throws
// ENodeEditError for the only node of a document (a Guide has at least one) and for a node of another document.
void DeleteNode(TDocument& doc, TNode* node, TDeadLinks links);

// The values of the "Document Properties" window.
struct TDocProperties {
    QString Title, Author, Version, Build, Copyright;
    QDate Date;
    QString Index;         // name of the index node, "" for none
    TNode* Main = nullptr; // the first node, none for "<None>"
    // False when the user left the date as the window showed it: a @DATE text the reader did not understand,
    // kept as written, then stays (the window can only show such a document today's date).
    bool DateChanged = true;
};

// Stores the properties: texts trimmed, the date (unless it was left as shown for a document that keeps an
// unreadable @DATE text), the index and the first node (which must be one of doc's nodes or none).
void SetProperties(TDocument& doc, const TDocProperties& p);

// The answer to "Save changes to NAME?".
enum class TUnsavedAnswer { Save, Discard, Cancel };

// "Save changes to NAME?" with the bare file name, or the title of a document that was never saved.
QString SaveChangesQuestion(const TDocument* doc);

// Whether the work that replaces or closes the document may go on: yes when nothing is unsaved; otherwise ask
// decides, and Save goes on only when save succeeded.
bool MayDropChanges(bool modified, const std::function<TUnsavedAnswer()>& ask, const std::function<bool()>& save);
