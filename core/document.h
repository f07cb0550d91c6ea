#pragma once
// The Guide document in memory and its two readers: the document reader (the TDocument constructors) and the
// node reader (TNode::Parse). Text in memory is Unicode; the readers convert from the Spectrum character set.
#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/exceptions.h"

class QIODevice;
class TDocument;
struct TGuideLayout;
class TLayoutRecorder;

// Failure of the Guide readers. Line() is the 1-based line of the text where the error arose, 0 when unknown.
class EParserError : public TException {
public:
    explicit EParserError(const QString& message, int line = 0) : TException(message), FLine(line) {}
    int Line() const noexcept { return FLine; }

private:
    int FLine;
};

// The reader's error for a directive it does not know ("Unknown document token: ..." / "Unknown node token: ...").
// Reading the same text leniently (TReadOptions) gets past it.
class EUnknownDirective : public EParserError {
public:
    using EParserError::EParserError;
};

// How the readers treat directives they do not know.
struct TReadOptions {
    // Unknown directives do not stop the reading: in a node "@PREVIOUS" is read as "@PREV", and every other
    // unknown directive line is kept as it stands in the node's CMDs or the document's HeaderCMDs, so that saving
    // writes it back (one without a value is dropped, as the reader drops "@WORD" alone).
    bool Lenient = false;
    // The character set of an AmigaGuide database ("ISO-8859-2", any name the platform's converters know); empty
    // for the default, ISO 8859-1. Guides keep their own rules (byte-order mark, UTF-8, Spectrum bytes).
    QByteArray Encoding;
    // Whether node bodies are kept. A command that needs only the header, the node names, the links' names and the
    // BLOBs (info) leaves it off: lines of plain text are then passed over without being decoded.
    bool NodeText = true;
    // Words a search looks for. When every one is ASCII, a line of text (no directive) that holds none of them,
    // letter case ignored, is read as an empty line without being decoded: the lines keep their numbers, and every
    // line a search can find is read as usual. Links in the lines passed over are not read, so NameFix tells only
    // of the others.
    QStringList TextWords = {};
    // Set (render): only one node keeps its text, the one FindNode gives for this name, or the first node when the
    // name is empty; the others are read as NodeText false reads them.
    std::optional<QString> TextOf = {};
};

// A second node or BLOB under a key that is already taken ("Duplicates not allowed").
TB_DECLARE_EXCEPTION(EDuplicateError, TException);
// A file that cannot be opened or read.
TB_DECLARE_EXCEPTION(EFileError, TException);

// The link value that stands for "no link".
inline const QString NoneStr = QStringLiteral("<None>");

// Characters allowed in node names: codes 32 to 94 and 96 to 125.
bool ValidNameChar(QChar c);
inline bool ValidNameChars(QChar c)
{
    return ValidNameChar(c);
}

// Position (from 1) of the first " LINK " outside double quotes in the inline code T, 0 when there is none.
qsizetype FindLink(QStringView T);

// Base64 of a whole byte array on one line, and the decoding of one such line. Decoding skips characters outside
// the Base64 alphabet (padding included) and drops bits that do not fill a whole byte.
QString MIME(const QByteArray& data);
QByteArray DeMIME(QStringView s);
void DeMIMEAppend(QStringView s, QByteArray& out);

// Blank = a character whose code is at most 32.
inline bool IsBlank(QChar c)
{
    return c.unicode() <= 32;
}
QStringView TrimBlanks(QStringView s);
QStringView TrimBlanksRight(QStringView s);

// Position of the next "@{" in s at or after from, -1 when there is none.
qsizetype FindCode(QStringView s, qsizetype from = 0);

// Runs map over the target of every link code of line; map returns the new target, or a null string to leave it.
// The scan is the reader's: a code ends at the first "}" after its "@{".
template <class Map> QString MapLinkTargets(const QString& line, Map map)
{
    qsizetype p = FindCode(line);
    if (p < 0)
        return line;
    QString s = line;
    for (; p >= 0; p = FindCode(s, p)) {
        const qsizetype close = s.indexOf(u'}', p);
        if (close < 0)
            break;
        const qsizetype at = FindLink(QStringView(s).mid(p, close - p + 1));
        if (at == 0) {
            p = close + 1;
            continue;
        }
        const qsizetype from = p + (at - 1) + 6;
        const QString target = map(QStringView(s).mid(from, close - from));
        if (target.isNull()) {
            p = close + 1;
            continue;
        }
        s.replace(from, close - from, target);
        p = from + target.size() + 1;
    }
    return s;
}

// Whether a link target is a web address (http:// or https://), which is no node name and gets no name fixing.
bool IsWebTarget(QStringView target);

// The name fixing of the document reader: trimmed, "_" read as a space, characters outside ValidNameChars
// dropped (removed is then set).
QString FixNodeName(QStringView raw, bool& removed);

// A directive line ("@", an ASCII letter, a space somewhere): its word, upper-cased, and its value.
bool SplitGuideDirective(QStringView s, QString& word, QStringView& value);
// Whether bytes without a byte-order mark are read as UTF-8 (valid UTF-8 holding a multi-byte sequence).
bool ReadsAsUtf8(const QByteArray& bytes);

// The dictionary key of a node or BLOB name: trimmed and upper-cased.
QString NameKey(QStringView name);

// The reference test: whether a body line is an image line showing the BLOB called name.
bool RefersToBLOB(QStringView line, QStringView name);

class TNode {
public:
    explicit TNode(const QString& name = QString());

    QString NodeName; // as shown to the user: spaces where the file has underscores
    QString NextNode; // empty when there is no link
    QString PrevNode;
    QString TOCNode;
    QStringList CMDs; // "@NODE name", then the @NEXT/@PREV/@TOC lines as read
    QStringList Text; // body lines
    QString Title;    // the title an AmigaGuide node gives itself (@NODE name "title", @TITLE); never written
    TDocument* Document = nullptr; // not owned; set when the node is added to a document
    bool Checked = false;          // work mark of the editing windows

    // Copies name, links, CMDs and Text (not Title, Document or Checked).
    void Assign(const TNode& source);
    // Replaces this node with the one read from lines (as edited by the user). lines[0] must be "@NODE name".
    // With isZX the lines are converted from the Spectrum character set first. On failure the node is unchanged.
    // A node of a document read leniently (TDocument::Lenient) is read leniently too.
    void Parse(const QStringList& lines, bool isZX);
    // Removes blank lines at the end of CMDs and Text and blanks at the right of every remaining line.
    void Trim();
};

class TBLOB {
public:
    TBLOB(TDocument* doc, const QByteArray& data, const QString& name);
    // Reads the whole file; the name is localName, or the file's base name when localName is empty.
    static std::unique_ptr<TBLOB> FromFile(TDocument* doc, const QString& localName, const QString& fileName);

    QString Name;
    QByteArray Data;
    bool Checked = false;
    TDocument* Document = nullptr; // not owned
    QByteArray NewData;            // pending replacement of the BLOB window
    QString NewName;               // pending new name of the BLOB window
};

// Owning dictionary keyed by NameKey. Enumerates in insertion order.
template <class T> class TOwningDict {
public:
    T* Add(const QString& name, std::unique_ptr<T> value)
    {
        QString key = NameKey(name);
        if (FIndex.contains(key))
            throw EDuplicateError(QStringLiteral("Duplicates not allowed"));
        T* p = value.get();
        FIndex.insert(std::move(key), FItems.size());
        FItems.push_back(std::move(value));
        return p;
    }
    T* Get(QStringView name) const
    {
        // A name that is its own key (trimmed, no lower-case letter) is looked up where it stands.
        const QStringView trimmed = TrimBlanks(name);
        const bool isKey = std::none_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) {
            return c.unicode() > 127 || (c.unicode() >= 'a' && c.unicode() <= 'z');
        });
        auto it = FIndex.constFind(isKey ? QString::fromRawData(trimmed.data(), trimmed.size()) : NameKey(name));
        return it == FIndex.constEnd() ? nullptr : FItems[*it].get();
    }
    // Removes (and destroys) the entry under name; returns false when there is none.
    bool Remove(QStringView name)
    {
        auto it = FIndex.find(NameKey(name));
        if (it == FIndex.end())
            return false;
        const qsizetype at = *it;
        FIndex.erase(it);
        FItems.erase(FItems.begin() + at);
        for (auto& i : FIndex)
            if (i > at)
                --i;
        return true;
    }
    // Files value again under the key of newName (for a node or BLOB that was renamed).
    void Refile(const T* value, const QString& oldName, const QString& newName)
    {
        const QString oldKey = NameKey(oldName), newKey = NameKey(newName);
        auto it = FIndex.find(oldKey);
        if (it == FIndex.end() || FItems[*it].get() != value || oldKey == newKey)
            return;
        if (FIndex.contains(newKey))
            throw EDuplicateError(QStringLiteral("Duplicates not allowed"));
        const qsizetype at = *it;
        FIndex.erase(it);
        FIndex.insert(newKey, at);
    }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    T* At(qsizetype i) const { return FItems[size_t(i)].get(); }

    class const_iterator {
    public:
        using It = typename std::vector<std::unique_ptr<T>>::const_iterator;
        explicit const_iterator(It it) : FIt(it) {}
        T* operator*() const { return FIt->get(); }
        const_iterator& operator++()
        {
            ++FIt;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return FIt == o.FIt; }
        bool operator!=(const const_iterator& o) const { return FIt != o.FIt; }

    private:
        It FIt;
    };
    const_iterator begin() const { return const_iterator(FItems.begin()); }
    const_iterator end() const { return const_iterator(FItems.end()); }

private:
    std::vector<std::unique_ptr<T>> FItems;
    QHash<QString, qsizetype> FIndex;
};

using TNodes = TOwningDict<TNode>;
using TBLOBs = TOwningDict<TBLOB>;

// What the document reader saw, for tools that report on a file (tarnbrook-cli check). Only filled on request.
struct TReadLog {
    enum class Kind { Link, Next, Prev, TOC, Image, Node };
    struct Ref {
        int Line; // 1-based line of the text
        Kind What;
        QString Target; // node name (after the name fixing) or, for Image, the image line
    };
    struct Fix {
        int Line;
        Kind What;
        QString Before, After; // the name as written and as read
    };
    std::vector<Ref> Refs;                            // links, @NEXT/@PREV/@TOC targets and image lines, in file order
    std::vector<Fix> Fixes;                           // names that lost characters to the name fixing
    std::vector<std::pair<int, QString>> UnreadDates; // line and value of @DATE values that are no yyyy-mm-dd date
    int IndexLine = 0;                                // line of the last @INDEX directive, 0 when there is none
    // Directive lines a lenient reading got past (see TReadOptions).
    struct Unknown {
        int Line;
        bool Header;          // in the header (else in a node)
        QString Word;         // the directive word, upper-cased
        QString Alias;        // the directive it was read as ("PREV"), empty when the line was kept as it stands
        QString Text;         // the line
        bool Dropped = false; // a directive without a value: dropped, as the reader drops "@WORD" alone
    };
    std::vector<Unknown> Unknowns;
    // What a reader tolerated and how, one note per place (an AmigaGuide database read as a Guide, a command
    // shown as text, ...).
    struct Note {
        int Line;
        QString Text;
    };
    std::vector<Note> Notes;
    std::vector<int> WideLines; // body lines that show more than 80 characters (they wrap on the page)
};

class TDocument {
public:
    // An empty document: no nodes, no BLOBs, no FirstNode, empty header values, Date 0.
    TDocument() = default;
    // The readers below raise EParserError (NoNodesMessage) for a text that holds no node at all; only an absent
    // stream or an empty file name gives an empty document.
    // Reads the document from lines (already decoded text). fileName is stored unchanged.
    TDocument(const QStringList& lines, const QString& fileName, TReadLog* log = nullptr,
              const TReadOptions& options = {});
    // Reads the whole content of stream (from its start) as Guide text; no stream gives an empty document.
    // Text whose first directive is "@DATABASE" is read as an AmigaGuide database (core/amigaguide.h).
    TDocument(QIODevice* stream, const QString& fileName, TReadLog* log = nullptr, const TReadOptions& options = {});
    // Reads the named text Guide (or AmigaGuide database); an empty name gives an empty document.
    explicit TDocument(const QString& fileName, TReadLog* log = nullptr, const TReadOptions& options = {});
    // Reads Guide text held in memory (byte-order mark and code page as for files).
    static std::unique_ptr<TDocument> FromBytes(const QByteArray& bytes, const QString& fileName,
                                                TReadLog* log = nullptr, const TReadOptions& options = {});
    TDocument(const TDocument&) = delete;
    TDocument& operator=(const TDocument&) = delete;
    ~TDocument();

    TNodes Nodes;
    TBLOBs vBLOBs;
    QString FileName;
    QString Title, Author, Version, Build, Copyright;
    double Date = 0; // days since 30 December 1899; 0 when there is none
    // The @DATE value as written when it is not a date the reader understands ("10 Dec 2020"): kept so that saving
    // writes it back unchanged while Date is 0. SetDateValue clears it.
    QString DateText;
    QString Index; // name of the index node, as read
    TNode* FirstNode = nullptr;
    bool NameFix = false; // the reader removed characters from names
    // Header directive lines a lenient reading kept as they stand; written back after the known header lines.
    QStringList HeaderCMDs;
    // Read leniently: the node reader (TNode::Parse) then keeps unknown directives of this document's nodes too.
    bool Lenient = false;
    // How the text file looked when it was read (core/layout.h), so that a save can keep what was not changed;
    // none for new documents, binary Guides and AmigaGuide databases.
    std::shared_ptr<TGuideLayout> Layout;

    TNode* AddNode(const QString& name);
    TNode* GetNode(QStringView name) const { return Nodes.Get(name); }
    bool HasNode(QStringView name) const { return GetNode(name) != nullptr; }
    // A node named as a file or a command line writes it: underscores stand for spaces, letter case is ignored.
    TNode* FindNode(QStringView name) const;
    int NodeCount() const { return int(Nodes.Count()); }
    // Files a node whose NodeName was changed under its new key (oldName is the name it was filed under).
    void RefileNode(TNode* node, const QString& oldName) { Nodes.Refile(node, oldName, node->NodeName); }

    TBLOB* AddBLOB(std::unique_ptr<TBLOB> blob);
    TBLOB* AddBLOB(const QByteArray& data, const QString& name);
    TBLOB* AddBLOBFromFile(const QString& fileName, const QString& localName);
    TBLOB* GetBLOB(QStringView name) const { return vBLOBs.Get(name); }
    bool BLOBExists(QStringView name) const { return GetBLOB(name) != nullptr; }
    QList<TBLOB*> BLOBs() const;
    bool HasBLOBs() const { return !vBLOBs.IsEmpty(); }
    void RefileBLOB(TBLOB* blob, const QString& oldName) { vBLOBs.Refile(blob, oldName, blob->Name); }

    // The nodes whose Text shows the BLOB, each once, in dictionary order.
    QList<TNode*> BLOBReferences(QStringView name) const;
    QList<TNode*> BLOBReferences(const TBLOB* blob) const { return BLOBReferences(blob->Name); }
    // Removes the BLOB and every image line that shows it. false (nothing changed) when b is not this document's.
    bool Delete(TBLOB* b);

    // Date as a calendar date (invalid when Date is 0 or less) and back.
    QDate DateValue() const;
    void SetDateValue(const QDate& date);

private:
    bool FNodeText = true;          // TReadOptions::NodeText
    std::optional<QString> FTextOf; // TReadOptions::TextOf
    QList<QByteArray> FTextWords;   // TReadOptions::TextWords, when all of them are ASCII
    void UseOptions(const TReadOptions& options);
    // Line is QStringView (decoded text) or QByteArrayView (ISO 8859-1 bytes, read without decoding first);
    // Lines hands them out in order (has(i), at(i)).
    template <class Line, class Lines>
    void Read(Lines& lines, TReadLog* log, TLayoutRecorder* rec = nullptr, const void* base = nullptr);
    void ReadBytes(const QByteArray& bytes, TReadLog* log, const QByteArray& encoding = {});
};

// Decodes Guide bytes to text: byte-order mark (UTF-8, UTF-16 LE/BE) when present; otherwise UTF-8 when every
// byte sequence is valid UTF-8 and at least one is multi-byte, else ISO 8859-1.
QString DecodeGuideText(const QByteArray& bytes);
// Cuts text into lines at CR LF, LF and CR (a final line end does not start another line).
std::vector<QStringView> SplitGuideLines(QStringView text);

// A reader error as the user sees it: "level9.gde, line 87: Unknown node token: PREVIOUS" (the file's name without
// its folder; the message alone when the error has no line).
QString ReaderErrorText(const QString& fileName, const EParserError& error);

// The reader's error for a text without a single node: "FILE holds no nodes: it is not a Guide".
QString NoNodesMessage(const QString& fileName);

// Reads a Guide file of any kind: ".gdz" (any case) through UnzipStream with key, anything else as text.
std::unique_ptr<TDocument> LoadGuide(const QString& fileName, uint32_t key, TReadLog* log = nullptr,
                                     const TReadOptions& options = {});
// Whether a file name has extension gdz (compared without regard to case).
bool IsBinaryGuideName(const QString& fileName);
