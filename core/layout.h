#pragma once
// What a Guide text file looked like when it was read: its bytes, and for the header, each node and each BLOB the
// span of the file it came from together with what the reader made of it. A save that keeps the layout writes
// every part that still holds what it held then as it stood in the file, and only the rest in the writer's form.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/writer.h"

class TDocument;
class TNode;
class TBLOB;

// One line of the source: where it stands (in units of the source: bytes for ISO 8859-1, UTF-16 code units for
// the other encodings), where its line end ends, and what it gave the document.
struct TLayoutLine {
    enum Role : uint8_t {
        Other, // read past: a comment, a separator, a line the reader drops or ignores
        Node,  // the "@NODE" line
        Next,
        Prev,
        TOC,
        Cmd,  // a directive line kept as it stands (node CMDs or header HeaderCMDs), Index its position there
        Body, // a body line, Index its position in Text
        Title,
        Author,
        Version,
        Build,
        Copyright,
        Date,
        IndexNode, // "@INDEX"
    };
    qsizetype Start = 0, Length = 0, End = -1; // End: after the line end
    Role What = Other;
    int Index = 0;
};

// A node as it was read.
struct TNodeLayout {
    // Lines before the "@NODE" line that belong to this node: the blank and separator lines that the file puts
    // between the node before and this one.
    qsizetype LeadStart = 0;
    std::vector<TLayoutLine> Lines; // from the "@NODE" line to the last line that is not blank or a separator
    QString Name, Next, Prev, TOC;
    QStringList Cmds; // the directive lines the writer writes from CMDs, trimmed
    QStringList Text; // trimmed as TNode::Trim does
    qsizetype End() const { return Lines.empty() ? LeadStart : Lines.back().End; }
};

struct TBlobLayout {
    qsizetype Start = 0, End = 0;
    QString Name;
    QByteArray Data;
};

struct TGuideLayout {
    enum class Encoding { Latin1, Utf8, Utf16LE, Utf16BE };
    Encoding Kind = Encoding::Latin1;
    QByteArray Mark;  // the byte-order mark the file began with
    QByteArray Bytes; // the file after its mark (ISO 8859-1 files)
    QString Text;     // the decoded file after its mark (the other encodings)
    QString LineEnd;  // the file's first line end, for lines the save adds
    qsizetype Size = 0;

    std::vector<TLayoutLine> Header; // the header up to its closing blank and separator lines
    qsizetype HeaderEnd = 0;
    QString Title, Author, Version, Build, Copyright, DateText, Index;
    double Date = 0;
    QStringList HeaderCmds;

    QHash<const TNode*, TNodeLayout> Nodes;
    qsizetype TailStart = 0, TailEnd = 0; // after the last node's last line, up to the BLOBs
    QHash<const TBLOB*, TBlobLayout> Blobs;

    // The text of units [from, to) of the source, as stored (ISO 8859-1 bytes widened, or decoded text).
    QString Units(qsizetype from, qsizetype to) const;
};

// Collects the layout while the document reader reads a text; the reader calls it for every line it takes, with
// the line's start and length in units of the text.
class TLayoutRecorder {
public:
    TLayoutRecorder(TGuideLayout::Encoding kind, qsizetype size) { FLayout.Kind = kind, FLayout.Size = size; }
    // s: the line as converted from Spectrum codes (only its ASCII characters are looked at).
    void HeaderLine(qsizetype start, qsizetype length, QStringView s);
    // Called before the reader handles the line; what it did shows when the next line comes.
    void NodeLine(qsizetype start, qsizetype length, QStringView s, const TNode* node);
    void Blob(qsizetype start);
    // Once the whole text was read: gives doc its Layout. bytes: the file; text: the decoded file after its mark
    // (empty for ISO 8859-1). Without a layout when the decoded text does not encode back to the same bytes.
    void Finish(TDocument& doc, const QByteArray& mark, const QByteArray& bytes, const QString& text);

private:
    void CloseLine();
    struct Pending {
        TLayoutLine Line;
        const TNode* Node = nullptr; // none in the header
        bool Gap = false;
        bool Decided = false;
        qsizetype TextSize = 0, CmdsSize = 0;
    };
    TGuideLayout FLayout;
    std::vector<Pending> FLines;
    std::vector<qsizetype> FBlobs;
    const TNode* FNode = nullptr;
    int FHeaderCmds = 0, FNodeCmds = 0;
};

// While one lives, the readers of this thread record no layout (TDocument::Layout stays empty): for tools that read
// a Guide and never save it with its layout kept, which then need neither the time nor the memory (a copy of the
// file and an entry for every line) that the layout takes.
class TNoLayoutScope {
public:
    TNoLayoutScope();
    ~TNoLayoutScope();
    TNoLayoutScope(const TNoLayoutScope&) = delete;
    TNoLayoutScope& operator=(const TNoLayoutScope&) = delete;
    // Whether the readers of this thread record layouts.
    static bool Recording();

private:
    bool FWas;
};

// The Guide text with its layout kept (see GuideText). Returns no value when the UTF-8 question was answered no.
std::optional<QByteArray> LayoutGuideText(TDocument& doc, const TGuideLayout& layout, const TAskUtf8& ask);
