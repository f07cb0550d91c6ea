// Markdown to Guide: md4c reads the Markdown into a small tree of blocks whose running text is already Guide
// text (inline codes, "@@" escapes); the layout then writes each node's lines, re-flowing paragraphs with the node
// editor's text engine.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <md4c.h>

#include "core/document.h"
#include "editor/textengine.h"
#include "markdown/markdown.h"
#include "zx/imageimport.h"

namespace {

// Marks inside running text until the layout: a space that must not break a line (inside inline code), the
// target of a link to be resolved once every heading is known, a hard line break, and a picture of its own line.
constexpr char16_t KeepSpace = 0xE000;
constexpr char16_t LinkMark = 0xE001;
constexpr char16_t BreakMark = 0xE002;
constexpr char16_t ImageMark = 0xE003;

// The character an HTML entity of the Markdown stands for; the entity as written when it is unknown.
QString DecodeEntity(const QString& e)
{
    static const QHash<QString, QString> named = {
        {"&amp;", "&"},     {"&lt;", "<"},        {"&gt;", ">"},     {"&quot;", "\""},  {"&apos;", "'"},
        {"&nbsp;", " "},    {"&copy;", "\u00A9"}, {"&reg;", "(R)"},  {"&trade;", "TM"}, {"&mdash;", "--"},
        {"&ndash;", "-"},   {"&hellip;", "..."},  {"&laquo;", "<<"}, {"&raquo;", ">>"}, {"&times;", "x"},
        {"&middot;", "."},  {"&bull;", "*"},      {"&rarr;", "->"},  {"&larr;", "<-"},  {"&deg;", " deg"},
        {"&pound;", "GBP"}, {"&euro;", "EUR"},    {"&lsquo;", "'"},  {"&rsquo;", "'"},  {"&ldquo;", "\""},
        {"&rdquo;", "\""},
    };
    // A numeric reference such as "&#x41;" has an "x" after "&#", so the digits between the third
    // character and the closing ";" ("41") are read as hexadecimal, giving 65 and the text "A";
    // without the "x" they are read as decimal.
    if (e.startsWith(QStringLiteral("&#")) && e.endsWith(u';')) {
        bool ok = false;
        const bool hex = e.size() > 3 && (e[2] == u'x' || e[2] == u'X');
        const uint code = hex ? e.mid(3).chopped(1).toUInt(&ok, 16) : e.mid(2).chopped(1).toUInt(&ok);
        // A reference that does not parse, or names zero, a code point above the Unicode range, or
        // a UTF-16 surrogate, becomes the replacement character instead of an invalid string.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar(0xFFFD));
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    // A named entity missing from the table comes back exactly as written, since the value's
    // default is the key itself.
    return named.value(e, e);
}

// Doubles every "@" so that source text cannot start a Guide code; for example "a@b" becomes
// "a@@b".
QString Escape(const QString& text)
{
    QString s = text;
    s.replace(u'@', QStringLiteral("@@"));
    return s;
}

// One node of the tree TReader builds while md4c reports blocks; Children holds nested blocks in
// source order, and only the fields noted for a kind are meaningful for it.
struct TBlock {
    enum Kind { Para, Heading, Code, Rule, List, Item, Quote, Table, Row, Cell };
    Kind What = Para;
    int Level = 0;         // heading level
    QString Text;          // Guide text of Para, Heading and Cell; the code of Code
    QString Plain;         // the heading's text without codes (for its name and anchor)
    bool Ordered = false;  // List
    bool Tight = false;    // List
    unsigned Start = 1;    // List: first number
    QChar Mark = u'*';     // List: bullet, or the delimiter after the number
    QChar Task;            // Item: ' ' or 'x' for a task list item
    bool Head = false;     // Row of a table's header
    bool Implicit = false; // Para made for the text of a tight list's item
    int Line = 0;          // first line in the source
    std::vector<TBlock> Children;
};

// A link to a heading or an input file, resolved once all inputs are read.
struct TPendingLink {
    int File;       // index of the input file
    QString Anchor; // heading anchor; empty for the file's first node
    // The file and line where the link was written, used only for the warning when its heading
    // cannot be found.
    int FromFile;
    int Line;
};

class TConverter;

// One source read by md4c into blocks.
class TReader {
public:
    // LineStarts gets the offset of each line's first byte, starting with 0, so that LineOf can
    // binary-search an offset into a line number.
    TReader(TConverter& c, int file, const QByteArray& text) : C(c), File(file), Text(text)
    {
        LineStarts.push_back(0);
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i] == '\n')
                LineStarts.push_back(int(i + 1));
    }

    TBlock Read();

private:
    // Static trampolines that md4c calls with this reader as the user pointer; each returns 0 so
    // that parsing continues.
    static int EnterBlock(MD_BLOCKTYPE type, void* detail, void* self)
    {
        static_cast<TReader*>(self)->Enter(type, detail);
        return 0;
    }
    static int LeaveBlock(MD_BLOCKTYPE type, void*, void* self)
    {
        static_cast<TReader*>(self)->Leave(type);
        return 0;
    }
    static int EnterSpan(MD_SPANTYPE type, void* detail, void* self)
    {
        static_cast<TReader*>(self)->Span(type, detail, true);
        return 0;
    }
    static int LeaveSpan(MD_SPANTYPE type, void* detail, void* self)
    {
        static_cast<TReader*>(self)->Span(type, detail, false);
        return 0;
    }
    static int OnText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self)
    {
        static_cast<TReader*>(self)->AddText(type, text, size);
        return 0;
    }

    // The line of a pointer into the source; the last known line for text the parser made itself.
    int LineOf(const char* p)
    {
        if (p >= Text.constData() && p < Text.constData() + Text.size()) {
            const int offset = int(p - Text.constData());
            LastLine = int(std::upper_bound(LineStarts.begin(), LineStarts.end(), offset) - LineStarts.begin());
        }
        return LastLine;
    }

    TBlock& Top() { return *Stack.back(); }
    // Adds a child to the current top and makes it the new top. The stack is a chain where each
    // entry is the last child of the one below, so growing the top's Children never moves a block
    // the stack points to.
    TBlock& Push(TBlock::Kind kind)
    {
        TBlock& parent = Top();
        parent.Children.push_back(TBlock{});
        parent.Children.back().What = kind;
        parent.Children.back().Line = LastLine;
        Stack.push_back(&parent.Children.back());
        return *Stack.back();
    }

    void Enter(MD_BLOCKTYPE type, void* detail);
    void Leave(MD_BLOCKTYPE type);
    void Span(MD_SPANTYPE type, void* detail, bool enter);
    void AddText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size);

    // The block that takes running text now, or none (text of an HTML block).
    TBlock* Inline()
    {
        if (Stack.empty())
            return nullptr;
        TBlock& top = Top();
        if (top.What == TBlock::Para || top.What == TBlock::Heading || top.What == TBlock::Cell)
            return &top;
        if (top.What == TBlock::Item) { // a tight list item holds its text without a paragraph
            // Consecutive text of the item goes into the same implicit paragraph; a new one is
            // started only after a real block such as a nested list has been added.
            if (top.Children.empty() || !top.Children.back().Implicit) {
                top.Children.push_back(TBlock{});
                top.Children.back().Implicit = true;
                top.Children.back().Line = LastLine;
            }
            return &top.Children.back();
        }
        return nullptr;
    }
    // Appends Guide text to the running text, or to the link's text inside a link.
    void Out(const QString& guide, const QString& plain)
    {
        // Inside a link only the plain text is gathered, because the whole link is written once
        // the span closes.
        if (InLink) {
            LinkText += plain;
            return;
        }
        if (TBlock* b = Inline()) {
            b->Text += guide;
            if (b->What == TBlock::Heading)
                b->Plain += plain;
        }
    }
    // Codes bypass the link text and the heading's Plain, so a heading's name and anchor never
    // contain formatting codes or inline code text.
    void OutCode(const QString& code)
    {
        if (TBlock* b = Inline())
            b->Text += code;
    }
    QString Attribute(const MD_ATTRIBUTE& a);
    QString Shown(const QString& text);
    QString Formats() const;

    TConverter& C;
    const int File;
    const QByteArray& Text;
    std::vector<int> LineStarts;
    // Line reported for new blocks and warnings; text md4c generates itself keeps the previous
    // line.
    int LastLine = 1;
    std::vector<TBlock*> Stack;
    TBlock Root;
    // Nesting depths of the spans: formatting codes are written only when a depth goes from 0 to 1
    // or back, so nested emphasis yields one pair of codes.
    int Bold = 0, Italic = 0, CodeSpan = 0, Image = 0;
    bool InLink = false;
    QString LinkHref, LinkText;
    int LinkLine = 0;
    // Set between entering and leaving an HTML block so its text is dropped; HtmlWarned limits the
    // warning to once per block.
    bool InHtmlBlock = false, HtmlWarned = false;
    QString ImageSrc, ImageAlt;
};

// Reads every source with a TReader, lays each into nodes in input order, then resolves the link
// marks and assembles the TDocument with a contents node; Run is the single entry point.
class TConverter {
public:
    TConverter(const std::vector<TMarkdownSource>& sources, const TFromMarkdownOptions& options)
        : Sources(sources), O(options)
    {
        // Paths stays parallel to Sources; a source without a file name gets an empty entry, so no
        // relative link can resolve to it.
        for (const TMarkdownSource& s : sources)
            Paths << (s.FileName.isEmpty() ? QString() : QFileInfo(s.FileName).absoluteFilePath());
    }

    TMarkdownGuide Run();

    void Warn(int file, int line, const QString& message)
    {
        // Each warning keeps its file index so Run can sort warnings by file and then by line.
        Warnings.push_back({file, {Sources[size_t(file)].FileName, line, message}});
    }
    // Characters the Next cannot show, first line of each.
    void Unshown(int file, int line, const QString& chars)
    {
        // UnshownSeen is shared across all files, so each character is reported once, at the first
        // file and line where it occurs.
        for (QChar c : chars)
            if (!UnshownSeen.contains(c)) {
                UnshownSeen.insert(c);
                UnshownList.push_back({file, line, QString(c)});
            }
    }
    // The Guide code of a link: to a node once resolved, else the shown text.
    QString Link(int file, int line, const QString& href, const QString& text);
    QString Picture(int file, int line, const QString& src, const QString& alt);

private:
    struct TNodeOut {
        QString Name;
        int Level = 1; // 1 for a file's node, else the heading's level
        QStringList Lines;
    };
    void Layout(const TBlock& root, int file);
    void Blocks(const std::vector<TBlock>& blocks, int indent, bool tight, QStringList& out);
    void Paragraph(const QString& text, int indent, QStringList& out);
    void TableLines(const TBlock& table, int indent, QStringList& out);
    QString UniqueName(const QString& wanted);
    QString Resolve(const QString& line, int file);

    const std::vector<TMarkdownSource>& Sources;
    const TFromMarkdownOptions& O;
    QStringList Paths;
    std::vector<std::pair<int, TMarkdownWarning>> Warnings; // with the index of the file
    QSet<QChar> UnshownSeen;
    struct TUnshown {
        int File, Line;
        QString Char;
    };
    std::vector<TUnshown> UnshownList;
    std::vector<TPendingLink> Pending;
    std::vector<TNodeOut> Nodes;
    QSet<QString> Taken;                      // NameKey of every node name given
    std::vector<int> FileNode;                // index in Nodes of each file's first node
    std::vector<QHash<QString, int>> Anchors; // per file: heading anchor -> index in Nodes
    QHash<QString, QString> PictureNames;     // absolute picture file -> BLOB name
    std::vector<std::pair<QString, QByteArray>> Pictures;
    QSet<QString> PictureKeys;
};

// md4c hands an attribute as substrings whose offsets end where an offset reaches the size; each
// piece is converted according to its type and joined.
QString TReader::Attribute(const MD_ATTRIBUTE& a)
{
    QString s;
    if (!a.text)
        return s;
    for (int i = 0; a.substr_offsets[i] < a.size; ++i) {
        const MD_OFFSET from = a.substr_offsets[i], to = a.substr_offsets[i + 1];
        const QString part = QString::fromUtf8(a.text + from, qsizetype(to - from));
        s += a.substr_types[i] == MD_TEXT_NULLCHAR ? QString(QChar(0xFFFD))
             : a.substr_types[i] == MD_TEXT_ENTITY ? DecodeEntity(part)
                                                   : part;
    }
    return s;
}

// The Next's form of source text, noting what it cannot show.
QString TReader::Shown(const QString& text)
{
    // Converts the text with NextText and records any characters it reports as unshowable at the
    // current line.
    QString unshown;
    QString s = NextText(text, &unshown);
    if (!unshown.isEmpty())
        C.Unshown(File, LastLine, unshown);
    return s;
}

void TReader::Enter(MD_BLOCKTYPE type, void* detail)
{
    switch (type) {
    // The document block makes Root the bottom of the stack that every other Push builds on.
    case MD_BLOCK_DOC:
        Stack.push_back(&Root);
        break;
    case MD_BLOCK_QUOTE:
        Push(TBlock::Quote);
        break;
    case MD_BLOCK_UL: {
        const auto* d = static_cast<MD_BLOCK_UL_DETAIL*>(detail);
        TBlock& b = Push(TBlock::List);
        b.Tight = d->is_tight;
        b.Mark = QChar(d->mark);
        break;
    }
    case MD_BLOCK_OL: {
        const auto* d = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
        TBlock& b = Push(TBlock::List);
        b.Ordered = true;
        b.Tight = d->is_tight;
        b.Start = d->start;
        b.Mark = QChar(d->mark_delimiter);
        break;
    }
    case MD_BLOCK_LI: {
        const auto* d = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
        TBlock& b = Push(TBlock::Item);
        // A task item takes its line from the task mark, so its line number is where the checkbox
        // is written.
        if (d->is_task) {
            b.Task = d->task_mark == ' ' ? u' ' : u'x';
            LineOf(Text.constData() + d->task_mark_offset);
            b.Line = LastLine;
        }
        break;
    }
    case MD_BLOCK_HR:
        Push(TBlock::Rule);
        break;
    case MD_BLOCK_H:
        Push(TBlock::Heading).Level = int(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
        break;
    case MD_BLOCK_CODE:
        Push(TBlock::Code);
        break;
    // No block is pushed for HTML, so Leave must not pop for it.
    case MD_BLOCK_HTML:
        InHtmlBlock = true;
        HtmlWarned = false;
        break;
    case MD_BLOCK_P:
        Push(TBlock::Para);
        break;
    case MD_BLOCK_TABLE:
        Push(TBlock::Table);
        break;
    // Header and body groups produce no block; rows attach directly to the table.
    case MD_BLOCK_THEAD:
    case MD_BLOCK_TBODY:
        break;
    case MD_BLOCK_TR:
        Push(TBlock::Row);
        break;
    case MD_BLOCK_TH:
        Push(TBlock::Cell);
        // The element just below the new Cell is its Row, which is marked as a header row.
        Stack[Stack.size() - 2]->Head = true;
        break;
    case MD_BLOCK_TD:
        Push(TBlock::Cell);
        break;
    }
}

void TReader::Leave(MD_BLOCKTYPE type)
{
    // HTML, header and body groups pushed nothing in Enter, so they return before the pop below;
    // every other kind pops the block Enter pushed.
    switch (type) {
    case MD_BLOCK_HTML:
        InHtmlBlock = false;
        return;
    case MD_BLOCK_THEAD:
    case MD_BLOCK_TBODY:
        return;
    case MD_BLOCK_LI:
    case MD_BLOCK_DOC:
    default:
        break;
    }
    if (type == MD_BLOCK_P || type == MD_BLOCK_H || type == MD_BLOCK_TD || type == MD_BLOCK_TH) {
        // Formats the text left open (it cannot, but a dropped span could) are closed with it.
        if (Bold > 0)
            Top().Text += QStringLiteral("@{ub}");
        if (Italic > 0)
            Top().Text += QStringLiteral("@{ui}");
        Bold = Italic = 0;
    }
    // The check keeps a leave without a matching push from popping an empty stack.
    if (!Stack.empty())
        Stack.pop_back();
}

// "B" and/or "I" for the formats open at this point, used to close and reopen them around a hard
// line break.
QString TReader::Formats() const
{
    return QString(Bold > 0 ? "B" : "") + QString(Italic > 0 ? "I" : "");
}

void TReader::Span(MD_SPANTYPE type, void* detail, bool enter)
{
    switch (type) {
    case MD_SPAN_EM:
        // Inside a link or image the depth is neither raised nor lowered, so spans that open and
        // close there leave the counters unchanged.
        if (!InLink && Image == 0 && ((enter && Italic++ == 0) || (!enter && --Italic == 0)))
            OutCode(enter ? QStringLiteral("@{i}") : QStringLiteral("@{ui}"));
        break;
    case MD_SPAN_STRONG:
        if (!InLink && Image == 0 && ((enter && Bold++ == 0) || (!enter && --Bold == 0)))
            OutCode(enter ? QStringLiteral("@{b}") : QStringLiteral("@{ub}"));
        break;
    // Strikethrough has no Guide code, so the tildes are kept as plain text on both entry and
    // exit.
    case MD_SPAN_DEL:
        if (Image == 0)
            Out(QStringLiteral("~~"), QStringLiteral("~~"));
        break;
    case MD_SPAN_CODE:
        // The depth is tracked even inside links so that AddText knows whether text is code; the
        // codes themselves are written only outside links and images.
        CodeSpan += enter ? 1 : -1;
        if (!InLink && Image == 0)
            OutCode(enter ? QStringLiteral("@{x}") : QStringLiteral("@{ux}"));
        break;
    case MD_SPAN_A:
        if (Image > 0)
            break;
        // A link nested in another link is ignored; the outer link's text is written only when it
        // closes, with the line where it began.
        if (enter && !InLink) {
            InLink = true;
            LinkHref = Attribute(static_cast<MD_SPAN_A_DETAIL*>(detail)->href);
            LinkText.clear();
            LinkLine = LastLine;
        } else if (!enter && InLink) {
            InLink = false;
            Out(C.Link(File, LinkLine, LinkHref, LinkText), LinkText);
        }
        break;
    case MD_SPAN_IMG:
        // On the outermost image's exit, the picture (or its alt text) is added: inside a link the
        // alt text joins the link text, otherwise Picture's result goes straight into the running
        // block.
        if (enter && Image++ == 0) {
            ImageSrc = Attribute(static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src);
            ImageAlt.clear();
        } else if (!enter && --Image == 0) {
            if (InLink) {
                LinkText += ImageAlt;
            } else {
                const QString p = C.Picture(File, LastLine, ImageSrc, ImageAlt);
                if (TBlock* b = Inline())
                    b->Text += p;
            }
        }
        break;
    default:
        break;
    }
}

void TReader::AddText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size)
{
    // Updates LastLine before any warning or block below uses it.
    LineOf(text);
    QString s = QString::fromUtf8(text, qsizetype(size));
    if (InHtmlBlock) {
        if (!HtmlWarned)
            C.Warn(File, LastLine, QStringLiteral("HTML block dropped"));
        HtmlWarned = true;
        return;
    }
    // Code block text is kept line for line; tabs become four spaces.
    if (!Stack.empty() && Top().What == TBlock::Code) {
        s.replace(u'\t', QStringLiteral("    "));
        Top().Text += Shown(s);
        return;
    }
    // Text inside an image is only its alt text; line breaks inside it become single spaces.
    if (Image > 0) {
        if (type != MD_TEXT_BR && type != MD_TEXT_SOFTBR)
            ImageAlt += type == MD_TEXT_ENTITY ? DecodeEntity(s) : s;
        else
            ImageAlt += u' ';
        return;
    }
    switch (type) {
    case MD_TEXT_NULLCHAR:
        s = QStringLiteral("?");
        break;
    case MD_TEXT_BR:
        if (InLink) {
            LinkText += u' ';
        } else if (TBlock* b = Inline()) {
            if (b->What == TBlock::Heading || b->What == TBlock::Cell) {
                b->Text += u' ';
            } else {
                // A hard break inside bold italic text gives "@{ui}@{ub}", the break mark, then
                // "@{b}@{i}", so each line produced from the paragraph opens and closes its own
                // formats.
                const QString f = Formats();
                QString close, open;
                if (f.contains(u'I'))
                    close += QStringLiteral("@{ui}");
                if (f.contains(u'B'))
                    close += QStringLiteral("@{ub}");
                if (f.contains(u'B'))
                    open += QStringLiteral("@{b}");
                if (f.contains(u'I'))
                    open += QStringLiteral("@{i}");
                b->Text += close + QChar(BreakMark) + open;
            }
        }
        return;
    case MD_TEXT_SOFTBR:
        s = QStringLiteral(" ");
        break;
    // Inline HTML is dropped with a warning for each piece, unlike HTML blocks, which warn once.
    case MD_TEXT_HTML:
        C.Warn(File, LastLine, QStringLiteral("HTML dropped: %1").arg(s));
        return;
    case MD_TEXT_ENTITY:
        s = DecodeEntity(s);
        break;
    default:
        break;
    }
    s = Shown(s);
    // In inline code the spaces are replaced by KeepSpace so that reflowing never breaks inside a
    // code span; Unmark turns them back into spaces afterwards.
    if (CodeSpan > 0 && !InLink) {
        QString k = Escape(s);
        k.replace(u' ', QChar(KeepSpace));
        OutCode(k);
        return;
    }
    // The escaped form goes into the Guide text and the unescaped form into the heading's Plain or
    // the link's text.
    Out(Escape(s), s);
}

} // namespace

namespace {

TBlock TReader::Read()
{
    // GitHub's dialect brings tables, strikethrough, task lists and autolinks, which Enter and
    // Span handle.
    MD_PARSER parser{};
    parser.flags = MD_DIALECT_GITHUB;
    parser.enter_block = EnterBlock;
    parser.leave_block = LeaveBlock;
    parser.enter_span = EnterSpan;
    parser.leave_span = LeaveSpan;
    parser.text = OnText;
    // Every callback returns 0, so a nonzero result comes from md4c itself.
    if (md_parse(Text.constData(), MD_SIZE(Text.size()), &parser, this) != 0)
        throw EMarkdownError(QStringLiteral("the Markdown parser ran out of memory"));
    // Root is moved out, leaving the reader's stack pointing at an empty block; Read is meant to
    // be called once.
    return std::move(Root);
}

bool HasScheme(const QString& href)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(href).hasMatch();
}

// Text that stands inside the quotes of a link code: no quote (it would end the text) and no brace (the reader
// ends a code at the first "}").
QString LinkCodeText(QString text)
{
    // For example the text say "hi" {x} becomes say 'hi' (x), with runs of whitespace collapsed.
    text.replace(u'"', u'\'');
    text.replace(u'{', u'(');
    text.replace(u'}', u')');
    text.replace(u'@', QStringLiteral("@@"));
    return text.simplified();
}

// A line that would read as a directive ("@@..." after escaping) starts with an empty code instead, which shows
// nothing.
QString Guard(const QString& line)
{
    // "@@note" becomes "@{}@@note"; a line already starting with a code such as "@{b}" is left as
    // it is.
    return line.startsWith(u'@') && !line.startsWith(QStringLiteral("@{")) ? QStringLiteral("@{}") + line : line;
}

// Splits the engine's CRLF-joined result into lines and drops the trailing empty ones a final line
// end leaves.
QStringList SplitLines(const QString& reflowed)
{
    QStringList lines = reflowed.split(QStringLiteral("\r\n"));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString Unmark(QString s)
{
    s.replace(QChar(KeepSpace), u' ');
    return s;
}

} // namespace

// Returns either plain escaped text or a link code whose target is a LinkMark-wrapped index into
// Pending, since headings of later files are not known yet.
QString TConverter::Link(int file, int line, const QString& href, const QString& text)
{
    // A link with blank text shows its address instead.
    const QString shown = text.simplified().isEmpty() ? href : text.simplified();
    QString target, anchor;
    int targetFile = -1;
    // "#Setup" links to a heading of the same file; the anchor is percent-decoded.
    if (href.startsWith(u'#')) {
        targetFile = file;
        anchor = QUrl::fromPercentEncoding(href.mid(1).toUtf8());
    } else if (!HasScheme(href) && !href.isEmpty()) {
        const qsizetype hash = href.indexOf(u'#');
        const QString path = QUrl::fromPercentEncoding(href.left(hash < 0 ? href.size() : hash).toUtf8());
        if (hash >= 0)
            anchor = QUrl::fromPercentEncoding(href.mid(hash + 1).toUtf8());
        // A relative path is taken from the linking file's folder and must match one of the
        // converted inputs' absolute paths exactly; otherwise targetFile stays -1.
        if (!Sources[size_t(file)].FileName.isEmpty() && !path.isEmpty()) {
            const QDir dir = QFileInfo(Sources[size_t(file)].FileName).absoluteDir();
            targetFile = int(Paths.indexOf(QDir::cleanPath(dir.absoluteFilePath(path))));
        }
    }
    if (targetFile < 0) {
        // A web address (or a file that is not converted) stays visible beside the text.
        QString address = NextText(href);
        const bool same = shown == href || QStringLiteral("mailto:") + shown == href ||
                          QStringLiteral("http://") + shown == href || QStringLiteral("https://") + shown == href;
        return Escape(same ? shown : shown + QStringLiteral(" (") + address + u')');
    }
    // The anchor is stored in lower case; the number written between the two marks is this entry's
    // index, so the third pending link produces "...LINK <mark>2<mark>}".
    Pending.push_back({targetFile, anchor.toLower(), file, line});
    return QStringLiteral("@{\"") + LinkCodeText(shown) + QStringLiteral("\" LINK ") + QChar(LinkMark) +
           QString::number(Pending.size() - 1) + QChar(LinkMark) + u'}';
}

QString TConverter::Picture(int file, int line, const QString& src, const QString& alt)
{
    QString unshown;
    const QString text = Escape(NextText(alt.simplified(), &unshown));
    if (!unshown.isEmpty())
        Unshown(file, line, unshown);
    // With picture import off, an image is reduced to its escaped alt text.
    if (!O.Pictures)
        return text;
    if (HasScheme(src) || Sources[size_t(file)].FileName.isEmpty()) {
        Warn(file, line, QStringLiteral("picture not imported (not a local file): %1").arg(src));
        return text;
    }
    // The source is percent-decoded and resolved against the Markdown file's folder, so the same
    // picture reached from two files gets one path.
    const QString path = QDir::cleanPath(QFileInfo(Sources[size_t(file)].FileName)
                                             .absoluteDir()
                                             .absoluteFilePath(QUrl::fromPercentEncoding(src.toUtf8())));
    // A picture already imported reuses its BLOB name instead of being stored again.
    QString name = PictureNames.value(path);
    if (name.isEmpty()) {
        QFile f(path);
        try {
            zx::ReadPicture(path);
            if (!f.open(QIODevice::ReadOnly))
                throw EMarkdownError(f.errorString());
        } catch (const TException& e) {
            Warn(file, line, QStringLiteral("picture not imported: %1: %2").arg(src, e.message()));
            return text;
        }
        // The BLOB name comes from the file's base name with spaces turned into hyphens and cut to
        // the allowed length.
        const QString stem = NodeNameFrom(QFileInfo(path).completeBaseName()).replace(u' ', u'-');
        name = zx::CutImageName(stem);
        // On a name clash "-2", "-3"... is appended, with the stem cut short so that the suffix
        // and hyphen still fit: for suffix "2" the stem keeps ImageNameMax - 2 characters.
        for (int n = 2; PictureKeys.contains(NameKey(name)); ++n) {
            const QString suffix = QString::number(n);
            name = zx::CutImageName(stem).left(zx::ImageNameMax - int(suffix.size()) - 1) + u'-' + suffix;
        }
        PictureKeys.insert(NameKey(name));
        PictureNames.insert(path, name);
        Pictures.push_back({name, f.readAll()});
    }
    // Wrapped in ImageMark so Paragraph can split the picture onto its own @IMAGE line.
    return QChar(ImageMark) + name + QChar(ImageMark);
}

// The second heading named "Usage" becomes "Usage 2", the third "Usage 3"; a name matching NoneStr
// is also skipped. Keys are compared through NameKey.
QString TConverter::UniqueName(const QString& wanted)
{
    QString name = wanted;
    for (int n = 2; Taken.contains(NameKey(name)) || NameKey(name) == NameKey(NoneStr); ++n)
        name = wanted + u' ' + QString::number(n);
    Taken.insert(NameKey(name));
    return name;
}

void TConverter::Paragraph(const QString& text, int indent, QStringList& out)
{
    const QString pad(indent, u' ');
    // Width never drops below 20 columns, however deep the indent.
    const int width = std::max(20, LineWidth - indent);
    // Each picture adds two marks, so the pieces at odd indexes are picture names:
    // "a<mark>pic<mark>b" splits into "a", "pic", "b", and "pic" becomes an @IMAGE line.
    const QStringList pieces = text.split(QChar(ImageMark));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i % 2 == 1) { // a picture between two marks
            out << QStringLiteral("@IMAGE \"DATA:%1\"").arg(pieces[i]);
            continue;
        }
        // Each hard line break starts a new reflowed run; segments left empty are skipped.
        for (const QString& segment : pieces[i].split(QChar(BreakMark))) {
            const QString running = segment.simplified();
            if (running.isEmpty())
                continue;
            // Unmark runs after reflowing, so spaces inside inline code turn back into spaces only
            // once the line breaks are chosen.
            for (const QString& line : SplitLines(TTextEngine::Reflow(running, width)))
                out << Guard(pad + Unmark(line));
        }
    }
}

void TConverter::TableLines(const TBlock& table, int indent, QStringList& out)
{
    // A table is as wide as its widest row; shorter rows are padded with empty cells.
    qsizetype cols = 0;
    for (const TBlock& row : table.Children)
        cols = std::max(cols, qsizetype(row.Children.size()));
    if (cols == 0)
        return;
    std::vector<std::vector<QString>> cells;
    // Natural widths start at 1 so that no column gets zero width.
    std::vector<int> natural(static_cast<size_t>(cols), 1);
    static const QRegularExpression picture(QStringLiteral("\\x{E003}([^\\x{E003}]*)\\x{E003}"));
    for (const TBlock& row : table.Children) {
        std::vector<QString> texts(static_cast<size_t>(cols));
        for (size_t c = 0; c < row.Children.size(); ++c) {
            QString t = row.Children[c].Text.simplified();
            // Pictures in cells are shown as "[name]" rather than as @IMAGE lines.
            t.replace(picture, QStringLiteral("[\\1]"));
            if (row.Head && !t.isEmpty())
                t = QStringLiteral("@{b}") + t + QStringLiteral("@{ub}");
            // A header cell's natural width is measured after its bold codes are added.
            natural[c] = std::max(natural[c], TTextEngine::CharCount(t));
            texts[c] = t;
        }
        cells.push_back(std::move(texts));
    }
    // Columns share the width: narrow ones keep theirs, the others split what is left evenly.
    const int avail = std::max(int(cols) * 4, LineWidth - indent - 3 * int(cols - 1));
    std::vector<int> width(size_t(cols), 0);
    std::vector<bool> fixed(size_t(cols), false);
    // Each round gives every narrow column its natural width and shares the rest among the others:
    // with avail 71 and naturals 10, 50, 60, column 0 gets 10, then 61 is left for two columns,
    // share is 30 and rest 1, giving 31 and 30.
    for (bool changed = true; changed;) {
        changed = false;
        int left = avail, open = 0;
        for (size_t c = 0; c < size_t(cols); ++c)
            fixed[c] ? left -= width[c] : ++open;
        if (open == 0)
            break;
        const int share = std::max(4, left / open);
        for (size_t c = 0; c < size_t(cols); ++c)
            if (!fixed[c] && natural[c] <= share) {
                width[c] = natural[c];
                fixed[c] = changed = true;
            }
        // When no column fits the share any more, the open columns take the share, the first
        // "rest" of them one more, and the loop ends because nothing changed.
        if (!changed) {
            int rest = left - share * open;
            for (size_t c = 0; c < size_t(cols); ++c)
                if (!fixed[c])
                    width[c] = share + (rest-- > 0 ? 1 : 0);
        }
    }
    const QString pad(indent, u' ');
    for (size_t r = 0; r < cells.size(); ++r) {
        // Each cell is reflowed to its column's width; the row is as tall as its tallest cell and
        // at least one line.
        std::vector<QStringList> lines(static_cast<size_t>(cols));
        qsizetype height = 1;
        for (size_t c = 0; c < size_t(cols); ++c) {
            if (!cells[r][c].isEmpty())
                lines[c] = SplitLines(TTextEngine::Reflow(cells[r][c], width[c]));
            height = std::max(height, lines[c].size());
        }
        for (qsizetype k = 0; k < height; ++k) {
            QString line;
            for (size_t c = 0; c < size_t(cols); ++c) {
                const QString part = k < lines[c].size() ? Unmark(lines[c][k]) : QString();
                // A row's first line divides the columns with bars, the lines of its wrapped cells with spaces,
                // so that rows stay apart even where a first cell is empty.
                if (c > 0)
                    line += k == 0 ? QStringLiteral(" | ") : QStringLiteral("   ");
                // Cells are padded to their column's width by shown character count, so the
                // dividers of every line line up.
                line += part + QString(std::max(0, width[c] - TTextEngine::CharCount(part)), u' ');
            }
            // Trailing padding is removed from the last column.
            while (line.endsWith(u' '))
                line.chop(1);
            out << Guard(pad + line);
        }
        // The rule after a header row joins dashes with "-+-", three characters like " | ", so it
        // lines up with the dividers.
        if (r == 0 && table.Children[0].Head) {
            QStringList rule;
            for (int w : width)
                rule << QString(w, u'-');
            out << pad + rule.join(QStringLiteral("-+-"));
        }
    }
}

// Writes blocks as Guide lines at the given indent; tight lists put no blank line between blocks,
// and nested lists, items and quotes recurse with a deeper indent.
void TConverter::Blocks(const std::vector<TBlock>& blocks, int indent, bool tight, QStringList& out)
{
    const QString pad(indent, u' ');
    for (size_t i = 0; i < blocks.size(); ++i) {
        const TBlock& b = blocks[i];
        if (i > 0 && !tight)
            out << QString();
        switch (b.What) {
        case TBlock::Para:
            Paragraph(b.Text, indent, out);
            break;
        case TBlock::Heading: {
            // Headings hold a single line, so break and picture marks become spaces; levels above
            // 3 are written as @{h3}.
            static const QRegularExpression marks(QStringLiteral("[\\x{E002}\\x{E003}]"));
            const QString text = Unmark(b.Text).replace(marks, QStringLiteral(" ")).simplified();
            out << pad + QStringLiteral("@{h%1}").arg(std::min(b.Level, 3)) + text;
            break;
        }
        // The @CODE and @ENDCODE lines are not indented; the code's lines are, and the final line
        // end of the block does not add an empty line.
        case TBlock::Code: {
            out << QStringLiteral("@CODE");
            QStringList lines = b.Text.split(u'\n');
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            for (const QString& l : lines) {
                const QString line = pad + l;
                // A code line that would start with "@" gets a leading space so it is not read as
                // a directive.
                out << (line.startsWith(u'@') ? u' ' + line : line);
            }
            out << QStringLiteral("@ENDCODE");
            break;
        }
        case TBlock::Rule:
            out << pad + QString(LineWidth - indent, u'-');
            break;
        case TBlock::List:
            for (size_t k = 0; k < b.Children.size(); ++k) {
                const TBlock& item = b.Children[k];
                // An ordered list starting at 3 with delimiter "." gives "3. ", "4. ", ...; a task
                // item adds "[ ] " or "[x] ".
                QString marker = b.Ordered ? QString::number(b.Start + k) + b.Mark + u' ' : QString(b.Mark) + u' ';
                if (!item.Task.isNull())
                    marker += u'[' + QString(item.Task) + QStringLiteral("] ");
                QStringList lines;
                Blocks(item.Children, indent + int(marker.size()), b.Tight, lines);
                const QString hanging(indent + int(marker.size()), u' ');
                // The item's text is laid out with a hanging indent the width of the marker; if
                // its first line starts with exactly that indent, the marker takes its place ("
                // text" becomes "1. text"), otherwise, as for a code block, the marker stands on a
                // line of its own.
                if (!lines.isEmpty() && lines[0].startsWith(hanging) && lines[0].size() > hanging.size() &&
                    lines[0][hanging.size()] != u' ')
                    lines[0] = pad + marker + lines[0].mid(hanging.size());
                else
                    lines.prepend(pad + marker.trimmed());
                if (k > 0 && !b.Tight)
                    out << QString();
                out << lines;
            }
            break;
        // An item met outside a list is written as its children, without a marker.
        case TBlock::Item:
            Blocks(b.Children, indent, tight, out);
            break;
        case TBlock::Quote:
            // A quote is indented by four spaces and its blocks are always separated by blank
            // lines.
            Blocks(b.Children, indent + 4, false, out);
            break;
        case TBlock::Table:
            TableLines(b, indent, out);
            break;
        // Rows and cells are written only through TableLines.
        case TBlock::Row:
        case TBlock::Cell:
            break;
        }
    }
}

// Turns one file's tree into nodes: the file gets a first node, each later heading up to
// SplitLevel starts another, and every heading's anchor is recorded for Resolve.
void TConverter::Layout(const TBlock& root, int file)
{
    const TMarkdownSource& source = Sources[size_t(file)];
    const auto& blocks = root.Children;
    // The first node is named after the file, "Document 1" style numbering for an unnamed source,
    // or the heading when the file opens with one.
    QString first = source.FileName.isEmpty() ? QStringLiteral("Document %1").arg(file + 1)
                                              : QFileInfo(source.FileName).completeBaseName();
    if (!blocks.empty() && blocks[0].What == TBlock::Heading)
        first = blocks[0].Plain;
    // FileNode and Anchors are pushed once per call, and Run calls Layout in file order, so both
    // are indexed by file.
    FileNode.push_back(int(Nodes.size()));
    Nodes.push_back({UniqueName(NodeNameFrom(first)), 1, {}});
    QHash<QString, int> anchors, counts;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const TBlock& b = blocks[i];
        if (b.What == TBlock::Heading) {
            // The opening heading already named the file's node, so it does not start a second
            // one.
            if (i > 0 && b.Level <= O.SplitLevel)
                Nodes.push_back({UniqueName(NodeNameFrom(b.Plain)), b.Level, {}});
            // GitHub's anchors: a repeated heading gets "-1", "-2", ...
            const QString slug = HeadingSlug(b.Plain);
            // A repeated heading's anchor gets a count: the first "s" is "s", the next "s-1". The
            // anchor points at the node the heading now belongs to.
            const int seen = counts.value(slug, 0);
            counts[slug] = seen + 1;
            anchors.insert(seen == 0 ? slug : slug + u'-' + QString::number(seen), int(Nodes.size()) - 1);
        }
        QStringList& lines = Nodes.back().Lines;
        if (!lines.isEmpty())
            lines << QString();
        // Each top-level block is written on its own at indent 0, separated by a blank line from
        // the node's earlier lines.
        Blocks({b}, 0, false, lines);
    }
    Anchors.push_back(std::move(anchors));
}

// Replaces each LinkMark pair with the target node's name; a link to a missing heading is
// unwrapped to its text with a warning.
QString TConverter::Resolve(const QString& line, int file)
{
    if (!line.contains(QChar(LinkMark)))
        return line;
    QString s = line;
    for (qsizetype at = s.indexOf(QChar(LinkMark)); at >= 0; at = s.indexOf(QChar(LinkMark), at)) {
        const qsizetype end = s.indexOf(QChar(LinkMark), at + 1);
        const TPendingLink& p = Pending[size_t(s.mid(at + 1, end - at - 1).toInt())];
        // A link without an anchor goes to the target file's first node.
        int node = p.Anchor.isEmpty() ? FileNode[size_t(p.File)] : Anchors[size_t(p.File)].value(p.Anchor, -1);
        if (node >= 0) {
            s.replace(at, end - at + 1, Nodes[size_t(node)].Name);
            continue;
        }
        // No such heading: the link's text stays as text.
        Warn(p.FromFile, p.Line, QStringLiteral("link to a heading that is not there: #%1").arg(p.Anchor));
        // The link code around the marks is "@{\"text\" LINK <mark>n<mark>}": the text between the
        // opening quote and " LINK " replaces the whole code, and the search resumes after it.
        const qsizetype open = s.lastIndexOf(QStringLiteral("@{\""), at);
        const qsizetype quote = s.lastIndexOf(QStringLiteral("\" LINK "), at);
        const qsizetype close = s.indexOf(u'}', end);
        const QString text = s.mid(open + 3, quote - open - 3);
        s.replace(open, close - open + 1, text);
        at = open + text.size();
    }
    Q_UNUSED(file);
    return s;
}

TMarkdownGuide TConverter::Run()
{
    // The contents node's name is reserved before any node is named, so no heading can take it.
    Taken.insert(NameKey(ContentsNodeName));
    for (size_t i = 0; i < Sources.size(); ++i) {
        // Sources larger than half the int range are refused before parsing.
        if (Sources[i].Text.size() > std::numeric_limits<int>::max() / 2)
            throw EMarkdownError(QStringLiteral("%1: too large").arg(Sources[i].FileName));
        // Files are read and laid out in input order, so node order follows the inputs.
        TReader reader(*this, int(i), Sources[i].Text);
        Layout(reader.Read(), int(i));
    }
    // Links are resolved only after every file is laid out, so a link can point at a heading of a
    // later file.
    for (TNodeOut& n : Nodes)
        for (QString& line : n.Lines)
            line = Resolve(line, 0);
    // One warning per file names the characters kept that the Next cannot show.
    for (size_t f = 0; f < Sources.size(); ++f) {
        QString chars;
        int line = 0;
        // The characters are joined with spaces, and the warning takes the line of the first one
        // reported for that file.
        for (const TUnshown& u : UnshownList)
            if (u.File == int(f)) {
                chars += (chars.isEmpty() ? QString() : QStringLiteral(" ")) + u.Char;
                line = line == 0 ? u.Line : line;
            }
        if (!chars.isEmpty())
            Warn(int(f), line, QStringLiteral("characters the Next cannot show, kept as they are: %1").arg(chars));
    }
    // The stable sort orders warnings by file, then line, and keeps the order of warnings on the
    // same line.
    std::stable_sort(Warnings.begin(), Warnings.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first, a.second.Line) < std::pair(b.first, b.second.Line);
    });
    std::vector<TMarkdownWarning> warnings;
    for (auto& w : Warnings)
        warnings.push_back(std::move(w.second));

    auto doc = std::make_unique<TDocument>();
    // The title is the option's, else the first node's name, else empty.
    doc->Title = NextText(O.Title.isEmpty() ? (Nodes.empty() ? QString() : Nodes[0].Name) : O.Title);
    doc->Author = NextText(O.Author);
    for (size_t i = 0; i < Nodes.size(); ++i) {
        TNode* n = doc->AddNode(Nodes[i].Name);
        n->Text = Nodes[i].Lines;
        // Every node points to the contents node and is chained to its neighbours in node order.
        n->TOCNode = ContentsNodeName;
        if (i > 0)
            n->PrevNode = Nodes[i - 1].Name;
        if (i + 1 < Nodes.size())
            n->NextNode = Nodes[i + 1].Name;
    }
    // The contents node is added last and leads to the first node through NextNode.
    TNode* contents = doc->AddNode(ContentsNodeName);
    contents->Text << QStringLiteral("@{h1}") + Escape(doc->Title) << QString();
    // Each entry is indented two spaces per level below 1: a node split at a level 3 heading is
    // indented 4 spaces.
    for (const TNodeOut& n : Nodes)
        contents->Text << Guard(QString(2 * (std::max(1, n.Level) - 1), u' ') + QStringLiteral("@{\"") +
                                LinkCodeText(n.Name) + QStringLiteral("\" LINK ") + n.Name + u'}');
    if (!Nodes.empty())
        contents->NextNode = Nodes[0].Name;
    // Each imported picture is stored as a BLOB under the name its @IMAGE lines use.
    for (const auto& [name, data] : Pictures)
        doc->AddBLOB(data, name);
    return {std::move(doc), std::move(warnings)};
}

QString TMarkdownWarning::Text() const
{
    // Gives "a.md:12: message" with a line, the file name alone without one, and the bare message
    // when that is empty.
    const QString where = Line > 0 ? QStringLiteral("%1:%2").arg(File).arg(Line) : File;
    return where.isEmpty() ? Message : where + QStringLiteral(": ") + Message;
}

TMarkdownGuide FromMarkdown(const std::vector<TMarkdownSource>& sources, const TFromMarkdownOptions& options)
{
    return TConverter(sources, options).Run();
}

TMarkdownGuide FromMarkdownFiles(const QStringList& files, const TFromMarkdownOptions& options)
{
    std::vector<TMarkdownSource> sources;
    for (const QString& name : files) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            throw EMarkdownError(QStringLiteral("%1: cannot read: %2").arg(name, f.errorString()));
        // Files over 256 MiB are refused before being read.
        if (f.size() > 256 * 1024 * 1024)
            throw EMarkdownError(QStringLiteral("%1: too large for a Markdown document").arg(name));
        QByteArray text = f.readAll();
        // The three leading bytes compared here are removed before the text reaches md4c.
        if (text.startsWith("\xEF\xBB\xBF"))
            text.remove(0, 3);
        sources.push_back({name, std::move(text)});
    }
    return FromMarkdown(sources, options);
}
