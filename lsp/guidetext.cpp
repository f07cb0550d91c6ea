/*
 * Keeps one open Guide as lines and answers the language server's questions about it. SetText or
 * Replace change the lines, and Segment cuts them into a header part, one part per @NODE and a
 * trailing BLOB part; it cuts nothing when the first directive is @DATABASE (AmigaGuide text).
 * Replace keeps the cut when an edit stays inside one part: it marks that part dirty and shifts
 * the later parts. Findings reads only the dirty parts with the document reader, then checks names
 * across all parts. Nodes, NameRefs and NameRefAt scan the current lines on each call and share
 * ScanLine with the server.
 */
#include "lsp/guidetext.h"

#include <QSet>
#include <algorithm>

#include "core/amigaguide.h"

namespace lsp {

namespace {

// Whether s begins with the ASCII prefix, letters compared without regard to case (as the reader does).
bool StartsUpper(QStringView s, QLatin1StringView prefix)
{
    // Only s is upper-cased, so the prefix must be written in capitals: "@node x" matches "@NODE
    // ", while a prefix with lower-case letters could never match them.
    if (s.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (s[i].toUpper() != QChar(prefix[i]))
            return false;
    return true;
}

// The columns of s.mid(from, to - from) without the blanks around it.
void TrimRange(const QString& s, qsizetype& from, qsizetype& to)
{
    // Both ends move inward only while from < to, so an all-blank range collapses to from == to,
    // which callers treat as no name.
    while (from < to && IsBlank(s[from]))
        ++from;
    while (to > from && IsBlank(s[to - 1]))
        --to;
}

// A name no Guide can hold twice with the probe: the reader needs a node before the BLOB section and after the
// header, so those parts are read with this one added.
const QString ProbeLine = QStringLiteral("@NODE Tarnbrook language server probe");

} // namespace

TGuideText::TGuideText(const QString& fileName, bool lenient) : FFileName(fileName), FLenient(lenient) {}

QString TGuideText::KeyOf(QStringView raw)
{
    // A key needs only the name FixNodeName returns, so the flag it sets is left unread.
    bool removed = false;
    return NameKey(FixNodeName(raw, removed));
}

bool TGuideText::IsBoundary(QStringView line)
{
    // Both prefixes are six characters with their space, so the size test turns away short lines
    // before any scan, and "@NODEX" or a bare "@DATA" is no boundary.
    return line.size() >= 6 && line[0] == u'@' &&
           (StartsUpper(line, QLatin1StringView("@NODE ")) || StartsUpper(line, QLatin1StringView("@DATA ")));
}

void TGuideText::SetText(const QString& text)
{
    // The lines are rebuilt from scratch, so Segment below cuts every part again and each new part
    // starts dirty.
    FLines.clear();
    for (QStringView l : SplitGuideLines(text))
        FLines.push_back(l.toString());
    // The editor's last line: an empty one after a final line break.
    if (text.isEmpty() || text.endsWith(u'\n') || text.endsWith(u'\r'))
        FLines.emplace_back();
    // FSize starts as the length of the text as given; Replace then adds each edit's difference.
    FSize = text.size();
    Segment();
}

QString TGuideText::Text() const
{
    QString t;
    // Each line but the last is followed by one "\n", so FSize plus the line count is room enough;
    // breaks that arrived as "\r\n" come back as "\n".
    t.reserve(FSize + qsizetype(FLines.size()));
    for (size_t i = 0; i < FLines.size(); ++i) {
        if (i)
            t += u'\n';
        t += FLines[i];
    }
    return t;
}

void TGuideText::Replace(TPos from, TPos to, const QString& text)
{
    // With no lines there is still one empty line to edit, so LineCount() - 1 is at least 0 in the
    // clamps below.
    if (FLines.empty())
        FLines.emplace_back();
    const auto clamp = [&](TPos& p) {
        p.Line = std::clamp(p.Line, 0, LineCount() - 1);
        p.Col = std::clamp(p.Col, 0, int(FLines[size_t(p.Line)].size()));
    };
    clamp(from);
    clamp(to);
    // The range may arrive reversed; after the swap from is never after to.
    if (to.Line < from.Line || (to.Line == from.Line && to.Col < from.Col))
        std::swap(from, to);

    // The new lines of the range.
    std::vector<QString> fresh;
    // The new lines are the from line up to from.Col, the inserted text split at each break, and
    // the to line after to.Col: inserting "a\nb" at column 3 of "abcdef" gives "abca" and "bdef".
    QString cur = FLines[size_t(from.Line)].left(from.Col);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            cur += c;
            continue;
        }
        // CR LF is one break: the LF is skipped so it does not start a second, empty line.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        fresh.push_back(std::move(cur));
        cur.clear();
    }
    cur += QStringView(FLines[size_t(to.Line)]).mid(to.Col);
    fresh.push_back(std::move(cur));

    const int oldCount = to.Line - from.Line + 1;
    const int newCount = int(fresh.size());
    qsizetype removed = 0;
    for (int i = from.Line; i <= to.Line; ++i)
        removed += FLines[size_t(i)].size();
    qsizetype added = 0;
    for (const QString& l : fresh)
        added += l.size();
    // Each line break counts as one character: in the example above removed is 6, added is 8 and
    // one line more adds 1, so FSize grows by 3, the length of "a\nb".
    FSize += added - removed + (newCount - oldCount);

    // Can the parts stay? Only when the edit lies inside one part and changes no line that starts a part, except
    // that the part's own first line may change while it still starts a part.
    bool local = !FAmiga;
    // An edit whose ends lie in two parts, or any edit to AmigaGuide text (which has no parts),
    // re-cuts the whole text.
    int at = local ? PartAt(from.Line) : -1;
    if (local && (at < 0 || PartAt(to.Line) != at))
        local = false;
    if (local) {
        const TPart& p = FParts[size_t(at)];
        // A part's first line must stay a boundary for a node part and stay none for the header;
        // every other line must stay no boundary, or it would start a new part. Old and new lines
        // are both checked.
        const auto boundaryOk = [&](int line, QStringView s) {
            return line == p.Start ? IsBoundary(s) == (p.What != TPart::Header) : !IsBoundary(s);
        };
        for (int i = from.Line; i <= to.Line && local; ++i)
            local = boundaryOk(i, FLines[size_t(i)]);
        for (int i = 0; i < newCount && local; ++i)
            local = boundaryOk(from.Line + i, fresh[size_t(i)]);
        // Text that turns a line into the first "@DATA" of a text, or a database, needs a new cut as well.
        if (local && p.What == TPart::Data)
            local = false;
        // A line starting with @DATABASE would make Segment switch the whole text to AmigaGuide
        // handling, so it forces a re-cut as well.
        for (int i = 0; i < newCount && local; ++i)
            local = !StartsUpper(fresh[size_t(i)], QLatin1StringView("@DATABASE"));
    }

    // Replace the lines in place where the count stays, else splice.
    if (oldCount == newCount) {
        for (int i = 0; i < newCount; ++i)
            FLines[size_t(from.Line + i)] = std::move(fresh[size_t(i)]);
    } else {
        // Erasing lines from.Line to to.Line and inserting the fresh lines at from.Line gives the
        // same order as assigning in place; the move iterators take the strings out of fresh.
        FLines.erase(FLines.begin() + from.Line, FLines.begin() + to.Line + 1);
        FLines.insert(FLines.begin() + from.Line, std::make_move_iterator(fresh.begin()),
                      std::make_move_iterator(fresh.end()));
    }

    if (!local) {
        Segment(); // a pass over the lines; the parts are read when the findings are asked for
        return;
    }
    TPart& p = FParts[size_t(at)];
    // Only this part is read again by the next Findings; the others keep their logs, keys and
    // names.
    p.Dirty = true;
    const int delta = newCount - oldCount;
    p.Count += delta;
    // Later parts move by the change in line count; shifting Offset too keeps the line numbers of
    // their earlier readings pointing at the same text lines.
    for (size_t i = size_t(at) + 1; i < FParts.size(); ++i) {
        FParts[i].Start += delta;
        FParts[i].Offset += delta;
    }
}

int TGuideText::PartAt(int line) const
{
    // The last part starting at or before line.
    auto it = std::upper_bound(FParts.begin(), FParts.end(), line, [](int l, const TPart& p) { return l < p.Start; });
    // upper_bound finds the first part starting after line; when that is the first part, or there
    // are no parts (AmigaGuide text), no part holds the line.
    if (it == FParts.begin())
        return -1;
    return int(it - FParts.begin()) - 1;
}

void TGuideText::Segment()
{
    FParts.clear();
    FAmiga = false;
    // Only the first line starting with "@" decides: @DATABASE there makes the text AmigaGuide,
    // which is read as a whole and gets no parts.
    for (const QString& l : FLines)
        if (l.startsWith(u'@')) {
            FAmiga = StartsUpper(l, QLatin1StringView("@DATABASE"));
            break;
        }
    if (FAmiga)
        return;
    const int n = LineCount();
    int i = 0;
    while (i < n && !StartsUpper(FLines[size_t(i)], QLatin1StringView("@NODE ")))
        ++i;
    // The header is everything before the first @NODE line, possibly nothing. For "@TITLE T",
    // "@NODE A", "x", "@NODE B", "@DATA f" the parts are Header(0, 1), Node(1, 2), Node(3, 1) and
    // Data(4, 1).
    FParts.emplace_back(TPart::Header, 0, i);
    while (i < n && StartsUpper(FLines[size_t(i)], QLatin1StringView("@NODE "))) {
        const int start = i++;
        // A node runs to the next @NODE or @DATA line; at an @DATA line the outer loop's condition
        // fails and the nodes end.
        while (i < n && !IsBoundary(FLines[size_t(i)]))
            ++i;
        FParts.emplace_back(TPart::Node, start, i - start);
    }
    // Everything from that @DATA line to the end is one Data part; text without any @NODE has only
    // the header part, holding every line.
    if (i < n)
        FParts.emplace_back(TPart::Data, i, n - i);
}

void TGuideText::ReadPart(TPart& p)
{
    // The previous reading is cleared first, so a part whose reading throws keeps no stale key,
    // index or BLOB names.
    p.Log = TReadLog();
    p.ReaderErrors.clear();
    p.Key.clear();
    p.Index.clear();
    p.BLOBKeys.clear();
    p.Dirty = false;
    QStringList lines;
    lines.reserve(p.Count + 1);
    p.Offset = p.Start;
    if (p.What == TPart::Data) {
        lines << ProbeLine;
        p.Offset = p.Start - 1;
    }
    for (int i = p.Start; i < p.Start + p.Count; ++i)
        lines << FLines[size_t(i)];
    if (p.What == TPart::Header)
        lines << ProbeLine;
    try {
        const TDocument doc(lines, FFileName, &p.Log, TReadOptions{true, {}});
        if (p.What == TPart::Header)
            p.Index = doc.Index;
        else if (p.What == TPart::Node && doc.FirstNode)
            p.Key = NameKey(doc.FirstNode->NodeName);
        for (const TBLOB* b : doc.BLOBs())
            p.BLOBKeys << NameKey(b->Name);
    } catch (const TException& e) {
        const auto* pe = dynamic_cast<const EParserError*>(&e);
        p.ReaderErrors.push_back({pe ? pe->Line() : 0, true, e.message()});
        if (p.What == TPart::Node)
            p.Key = KeyOf(QStringView(FLines[size_t(p.Start)]).mid(5, 255));
    }
}

std::vector<TFinding> TGuideText::Findings()
{
    std::vector<TFinding> out;
    FLastReads = 0;
    // AmigaGuide text has no parts: it is read whole on every call, counted as one reading, and
    // the checker's lines from 1 become lines from 0.
    if (FAmiga) {
        FLastReads = 1;
        const QString text = Text();
        const auto items = CheckGuide(
            [&](TReadLog* log, const TReadOptions&) {
                auto doc = std::make_unique<TDocument>();
                doc->FileName = FFileName;
                ReadAmigaGuide(*doc, QStringView(text), log);
                return doc;
            },
            FLenient);
        for (const TCheckItem& i : items)
            out.push_back({i.Line - 1, i.Error, i.Message});
        return out;
    }
    // Only parts marked dirty by Segment or Replace are read again; FLastReads counts them.
    for (TPart& p : FParts)
        if (p.Dirty) {
            ReadPart(p);
            ++FLastReads;
        }

    // The names of the whole text; a second node of a name is the reader's "Duplicates not allowed".
    QHash<QString, int> nodes;
    QSet<QString> blobs;
    for (const TPart& p : FParts) {
        if (p.What == TPart::Node) {
            // The first node of a key keeps its place; each later node with that key is reported
            // at its own @NODE line.
            if (nodes.contains(p.Key))
                out.push_back({p.Start, true, QStringLiteral("Duplicates not allowed")});
            else
                nodes.insert(p.Key, p.Start);
        }
        for (const QString& k : p.BLOBKeys)
            blobs.insert(k);
    }
    // With no node part the finding belongs to no line (-1).
    if (nodes.isEmpty())
        out.push_back({-1, true, NoNodesMessage(FFileName)});
    // The lookups handed to CheckReadLog cover the names of all parts, so a link into another part
    // resolves without reading that part again.
    const TCheckNames names{[&](QStringView n) { return nodes.contains(NameKey(n)); },
                            [&](QStringView n) { return blobs.contains(NameKey(n)); }, FFileName};
    std::vector<TCheckItem> items;
    for (const TPart& p : FParts) {
        items.clear();
        for (const TCheckItem& e : p.ReaderErrors)
            items.push_back(e.Line > 0 ? e : TCheckItem{p.Start - p.Offset + 1, e.Error, e.Message});
        CheckReadLog(p.Log, FLenient, names, items);
        if (!p.Log.WideLines.empty() && !items.empty()) {
            // The wide lines' warning (the last finding of a reading) names lines of the part: name them in the text.
            TReadLog wide;
            // Reading line l is text line Offset + l - 1 counted from 0, so Offset + l is the same
            // line counted from 1.
            for (int l : p.Log.WideLines)
                wide.WideLines.push_back(p.Offset + l);
            std::vector<TCheckItem> one;
            CheckReadLog(wide, FLenient, names, one);
            // The message is swapped only when the rebuilt log gives exactly one item.
            if (one.size() == 1)
                items.back().Message = one.front().Message;
        }
        // A blank @INDEX is not checked; a non-blank one that names no node is a warning on the
        // @INDEX line.
        if (p.What == TPart::Header && !TrimBlanks(p.Index).isEmpty() && !names.HasNode(p.Index))
            items.push_back({p.Log.IndexLine, false, QString("@INDEX names no node: \"%1\"").arg(p.Index)});
        // A line of 0 or less means no line and becomes -1; other reading lines move into the text
        // by Offset.
        for (const TCheckItem& i : items)
            out.push_back({i.Line > 0 ? p.Offset + i.Line - 1 : -1, i.Error, i.Message});
    }
    // stable_sort keeps findings of one line in the order they were made and puts those of no line
    // (-1) first.
    std::stable_sort(out.begin(), out.end(), [](const TFinding& a, const TFinding& b) { return a.Line < b.Line; });
    return out;
}

void TGuideText::ScanLine(const QString& s, int lineNo, bool header, std::vector<TNameRef>& out)
{
    if (s.isEmpty())
        return;
    // Each name is trimmed and empty ones are dropped; a name equal to NoneStr names no node
    // except as a link target. @INDEX keys use NameKey on the name as written, all others KeyOf.
    const auto add = [&](TNameRef::Kind kind, qsizetype from, qsizetype to) {
        TrimRange(s, from, to);
        if (from >= to)
            return;
        const QStringView name = QStringView(s).mid(from, to - from);
        if (kind != TNameRef::Link && name == NoneStr)
            return;
        out.push_back({kind, lineNo, int(from), int(to), kind == TNameRef::Index ? NameKey(name) : KeyOf(name)});
    };
    // A line starting with "@" but not "@{" is a directive line; other lines can hold names only
    // inside inline codes.
    if (s[0] == u'@' && !s.startsWith(u"@{")) {
        if (StartsUpper(s, QLatin1StringView("@NODE "))) {
            // The name runs from column 5, the blank after "@NODE", to the line's end but no
            // further than column 260; add trims the blank away.
            add(TNameRef::Node, 5, std::min<qsizetype>(s.size(), 260));
            return;
        }
        const qsizetype sp = s.indexOf(u' ');
        // A directive with no space has no value and so no name.
        if (sp < 0)
            return;
        const QString word = s.mid(1, sp - 1).toUpper();
        // @INDEX counts only in the header and the navigation directives only inside nodes; any
        // other directive names nothing.
        if (header && word == u"INDEX")
            add(TNameRef::Index, sp + 1, s.size());
        else if (!header && (word == u"NEXT" || word == u"PREV" || word == u"PREVIOUS" || word == u"TOC"))
            add(TNameRef::Nav, sp + 1, s.size());
        return;
    }
    // Header lines that are not directives hold no names.
    if (header)
        return;
    // Each inline code runs to its first "}"; a code left open ends the scan of the line.
    for (qsizetype p = FindCode(s); p >= 0; p = FindCode(s, p)) {
        const qsizetype close = s.indexOf(u'}', p);
        if (close < 0)
            break;
        const qsizetype at = FindLink(QStringView(s).mid(p, close - p + 1));
        // at is where the LINK word starts inside the code, so the target starts five characters
        // later, past "LINK " (p + at - 1 + 6), and ends at the closing brace.
        if (at > 0)
            add(TNameRef::Link, p + (at - 1) + 6, close);
        p = close + 1;
    }
}

std::vector<TGuideText::TNodeInfo> TGuideText::Nodes() const
{
    std::vector<TNodeInfo> out;
    const int n = LineCount();
    const int data = DataStart();
    // Only lines before the BLOB section can start nodes; each @NODE closes the previous node on
    // the line before it, and the last node runs to the line before DataStart.
    for (int i = 0; i < data; ++i) {
        const QString& s = FLines[size_t(i)];
        if (!StartsUpper(s, QLatin1StringView("@NODE ")))
            continue;
        if (!out.empty())
            out.back().Last = i - 1;
        qsizetype from = 5, to = std::min<qsizetype>(s.size(), 260);
        if (FAmiga) { // "@node name "title"": the name is the first word, or quoted
            TrimRange(s, from, to);
            // For "@node Main "Title"" the first word gives columns [6, 10) and the name "Main"; a
            // quoted name loses its quotes, and a quote left open runs to the line's end, at most
            // column 260.
            if (from < to && s[from] == u'"') {
                const qsizetype q = s.indexOf(u'"', from + 1);
                to = q < 0 ? to : q;
                ++from;
            } else {
                const qsizetype sp = s.indexOf(u' ', from);
                to = sp < 0 ? to : std::min(to, sp);
            }
        }
        TrimRange(s, from, to);
        const QString name = s.mid(from, to - from);
        out.push_back({name, KeyOf(name), i, n - 1, int(from), int(to)});
    }
    if (!out.empty())
        out.back().Last = data - 1;
    // An AmigaGuide node ends at its @ENDNODE.
    if (FAmiga)
        for (TNodeInfo& node : out)
            for (int i = node.Line + 1; i <= node.Last; ++i)
                if (StartsUpper(FLines[size_t(i)], QLatin1StringView("@ENDNODE"))) {
                    node.Last = i;
                    break;
                }
    return out;
}

std::optional<TGuideText::TNodeInfo> TGuideText::FindNode(const QString& key) const
{
    // Nodes() rebuilds the list from the lines on every call, so each lookup costs a pass over the
    // whole text.
    for (const TNodeInfo& n : Nodes())
        if (n.Key == key)
            return n;
    return std::nullopt;
}

std::optional<TGuideText::TNodeInfo> TGuideText::NodeAt(int line) const
{
    // Lines before the first @NODE, in the BLOB section or, in AmigaGuide text, after a node's
    // @ENDNODE belong to no node.
    for (const TNodeInfo& n : Nodes())
        if (line >= n.Line && line <= n.Last)
            return n;
    return std::nullopt;
}

int TGuideText::DataStart() const
{
    // An @DATA line counts only after some @NODE line and never in AmigaGuide text, so an @DATA in
    // the header does not start the BLOB section.
    bool node = false;
    for (int i = 0; i < LineCount(); ++i) {
        const QString& s = FLines[size_t(i)];
        if (StartsUpper(s, QLatin1StringView("@NODE ")))
            node = true;
        else if (node && !FAmiga && StartsUpper(s, QLatin1StringView("@DATA ")))
            return i;
    }
    return LineCount();
}

std::vector<TNameRef> TGuideText::NameRefs() const
{
    std::vector<TNameRef> out;
    const int data = DataStart();
    bool header = true;
    for (int i = 0; i < data; ++i) {
        const QString& s = FLines[size_t(i)];
        // The header ends at the first @NODE line, which is itself scanned as a node line.
        if (header && StartsUpper(s, QLatin1StringView("@NODE ")))
            header = false;
        ScanLine(s, i, header, out);
    }
    // In AmigaGuide text ScanLine's @NODE range would take the title too, so node names get the
    // range and key that Nodes() worked out.
    if (FAmiga)
        for (TNameRef& r : out)
            if (r.What == TNameRef::Node)
                if (const auto n = NodeAt(r.Line)) {
                    r.Start = n->NameStart;
                    r.End = n->NameEnd;
                    r.Key = n->Key;
                }
    return out;
}

std::optional<TNameRef> TGuideText::NameRefAt(TPos pos) const
{
    // Lines at or after DataStart hold no names; whether the line is in the header is found by
    // looking for an @NODE up to and including it.
    if (pos.Line < 0 || pos.Line >= LineCount() || pos.Line >= DataStart())
        return std::nullopt;
    bool header = true;
    for (int i = 0; i <= pos.Line && header; ++i)
        if (StartsUpper(FLines[size_t(i)], QLatin1StringView("@NODE ")))
            header = false;
    std::vector<TNameRef> refs;
    ScanLine(FLines[size_t(pos.Line)], pos.Line, header, refs);
    for (const TNameRef& r : refs)
        if (pos.Col >= r.Start && pos.Col <= r.End) {
            if (FAmiga && r.What == TNameRef::Node)
                if (const auto n = NodeAt(r.Line))
                    return TNameRef{r.What, r.Line, n->NameStart, n->NameEnd, n->Key};
            return r;
        }
    return std::nullopt;
}

} // namespace lsp
