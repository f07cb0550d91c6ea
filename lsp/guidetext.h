#pragma once
// The text of one open Guide as the language server keeps it: its lines, cut into parts the way the document
// reader cuts them (the header, one part per node, the BLOB section), each part read on its own with the
// program's reader. An edit that stays inside one part re-reads only that part; the findings about links and
// names are then worked out again from the parts' reading logs, which is cheap.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/document.h"
#include "core/guidecheck.h"

namespace lsp {

struct TPos {
    int Line = 0; // from 0
    int Col = 0;  // UTF-16 code units from 0
};

struct TFinding {
    int Line; // from 0; -1 when the finding belongs to no line
    bool Error;
    QString Message;
};

// A name in the text that stands for a node: the name on an @NODE line, a link target, or the value of @NEXT,
// @PREV, @PREVIOUS, @TOC or @INDEX.
struct TNameRef {
    enum Kind { Node, Link, Nav, Index }; // Index: the header's @INDEX, which the reader takes as written
    Kind What;
    int Line, Start, End; // the name's columns [Start, End) on Line, blanks around it excluded
    QString Key;          // as the reader compares names: fixed ("_" read as a space) and upper-cased
};

class TGuideText {
public:
    // lenient: unknown directives are warnings (as `check --lenient`), else errors.
    explicit TGuideText(const QString& fileName = QString(), bool lenient = false);

    void SetText(const QString& text);
    // Replaces the range [from, to) with text; positions outside the text are clamped.
    void Replace(TPos from, TPos to, const QString& text);
    QString Text() const;

    const std::vector<QString>& Lines() const { return FLines; }
    int LineCount() const { return int(FLines.size()); }
    QString Line(int i) const { return i >= 0 && i < LineCount() ? FLines[size_t(i)] : QString(); }
    qsizetype Size() const { return FSize; }

    // Everything `check` reports, with 0-based lines. Re-reads what the last edits touched.
    std::vector<TFinding> Findings();
    // How many parts the last call of Findings read again (for tests and the benchmark).
    int LastReadCount() const { return FLastReads; }

    struct TNodeInfo {
        QString Name; // as written on the @NODE line (blanks trimmed)
        QString Key;
        int Line; // the @NODE line
        int Last; // last line of the node
        int NameStart, NameEnd;
    };
    std::vector<TNodeInfo> Nodes() const;
    // The node whose @NODE line has this key (the first, when there are two).
    std::optional<TNodeInfo> FindNode(const QString& key) const;
    // The node holding line, if any.
    std::optional<TNodeInfo> NodeAt(int line) const;
    // Every name that stands for a node, in text order.
    std::vector<TNameRef> NameRefs() const;
    // The name under the position, if there is one.
    std::optional<TNameRef> NameRefAt(TPos pos) const;
    // Lines where the BLOB section starts (LineCount() when there is none).
    int DataStart() const;
    bool IsAmigaGuide() const { return FAmiga; }

    // Reader's comparison of names: fixed as the reader fixes node names, then upper-cased.
    static QString KeyOf(QStringView raw);
    // The form a name is written in inside a Guide: spaces as underscores.
    static QString Written(const QString& name) { return QString(name).replace(u' ', u'_'); }
    // The name references on one line (the parts a node's links, navigation lines or @NODE line consist of).
    static void ScanLine(const QString& line, int lineNo, bool header, std::vector<TNameRef>& out);

private:
    struct TPart {
        enum Kind { Header, Node, Data };
        TPart(Kind what, int start, int count) : What(what), Start(start), Count(count) {}
        Kind What;
        int Start; // first line
        int Count; // lines
        bool Dirty = true;
        TReadLog Log;
        std::vector<TCheckItem> ReaderErrors; // what stopped the reading (lines relative to the reading)
        int Offset = 0;                       // line of the reading's line 1, minus 1
        QString Key;                          // node
        QString Index;                        // header: the @INDEX value
        QStringList BLOBKeys;                 // data
    };
    void Segment();
    void ReadPart(TPart& p);
    int PartAt(int line) const;
    static bool IsBoundary(QStringView line);

    QString FFileName;
    bool FLenient;
    bool FAmiga = false;
    std::vector<QString> FLines;
    qsizetype FSize = 0;
    std::vector<TPart> FParts;
    int FLastReads = 0;
    std::vector<TCheckItem> FAmigaItems;
};

} // namespace lsp
