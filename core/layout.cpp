#include "layout.h"

#include <QStringEncoder>
#include <algorithm>

#include "core/charset.h"
#include "core/document.h"

namespace {

bool IsAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// Blank lines and separators ("@" alone, "@" and a character that is neither a letter nor "{"): what a file puts
// between two nodes. Read the same in the header and in a node: ignored or dropped, or a blank body line at the
// end of a node, which trimming removes.
bool IsGapLine(QStringView s)
{
    if (TrimBlanksRight(s).isEmpty())
        return true;
    return s[0] == u'@' && (s.size() == 1 || (!IsAsciiLetter(s[1]) && s[1] != u'{'));
}

TLayoutLine::Role HeaderRole(QStringView s, int& cmds, int& index)
{
    QString word;
    QStringView value;
    if (!SplitGuideDirective(s, word, value) || word == u"REM")
        return TLayoutLine::Other;
    if (word == u"TITLE")
        return TLayoutLine::Title;
    if (word == u"AUTHOR")
        return TLayoutLine::Author;
    if (word == u"VERSION")
        return TLayoutLine::Version;
    if (word == u"BUILD")
        return TLayoutLine::Build;
    if (word == u"COPYRIGHT")
        return TLayoutLine::Copyright;
    if (word == u"DATE")
        return TLayoutLine::Date;
    if (word == u"INDEX")
        return TLayoutLine::IndexNode;
    if (TrimBlanks(value).isEmpty())
        return TLayoutLine::Other; // a lenient reading drops it
    index = cmds++;
    return TLayoutLine::Cmd;
}

QStringList WrittenCmds(const QStringList& cmds)
{
    QStringList out;
    for (const QString& c : cmds)
        if (WriterKeepsCmd(c))
            out << c;
    return out;
}

thread_local bool gNoLayout = false;

} // namespace

TNoLayoutScope::TNoLayoutScope() : FWas(gNoLayout)
{
    gNoLayout = true;
}

TNoLayoutScope::~TNoLayoutScope()
{
    gNoLayout = FWas;
}

bool TNoLayoutScope::Recording()
{
    return !gNoLayout;
}

// ---------------------------------------------------------------------------------------------------------------
// Recording

QString TGuideLayout::Units(qsizetype from, qsizetype to) const
{
    if (Kind == Encoding::Latin1)
        return QString::fromLatin1(QByteArrayView(Bytes).sliced(from, to - from));
    return Text.sliced(from, to - from);
}

void TLayoutRecorder::HeaderLine(qsizetype start, qsizetype length, QStringView s)
{
    CloseLine();
    Pending p;
    p.Line.Start = start;
    p.Line.Length = length;
    p.Line.What = HeaderRole(s, FHeaderCmds, p.Line.Index);
    p.Gap = IsGapLine(s);
    p.Decided = true;
    FLines.push_back(p);
}

void TLayoutRecorder::NodeLine(qsizetype start, qsizetype length, QStringView s, const TNode* node)
{
    CloseLine();
    Pending p;
    p.Line.Start = start;
    p.Line.Length = length;
    p.Node = node;
    p.Gap = IsGapLine(s);
    p.TextSize = node->Text.size();
    p.CmdsSize = node->CMDs.size();
    if (node != FNode) {
        FNode = node;
        FNodeCmds = 0;
        p.Line.What = TLayoutLine::Node;
        p.Decided = true;
    }
    FLines.push_back(p);
}

void TLayoutRecorder::Blob(qsizetype start)
{
    CloseLine();
    if (!FLines.empty() && FLines.back().Line.End < 0)
        FLines.back().Line.End = start;
    FBlobs.push_back(start);
}

// The line recorded last was read: what the reader did with it shows in its node.
void TLayoutRecorder::CloseLine()
{
    if (FLines.empty())
        return;
    Pending& p = FLines.back();
    if (p.Decided)
        return;
    p.Decided = true;
    const TNode* node = p.Node;
    if (node->Text.size() > p.TextSize) {
        p.Line.What = TLayoutLine::Body;
        p.Line.Index = int(p.TextSize);
    } else if (node->CMDs.size() > p.CmdsSize) {
        const QString& cmd = node->CMDs.constLast();
        const QString word = cmd.mid(1, cmd.indexOf(u' ') - 1);
        if (word == u"NEXT")
            p.Line.What = TLayoutLine::Next;
        else if (word == u"PREV")
            p.Line.What = TLayoutLine::Prev;
        else if (word == u"TOC")
            p.Line.What = TLayoutLine::TOC;
        else {
            p.Line.What = TLayoutLine::Cmd;
            p.Line.Index = FNodeCmds++;
        }
    }
}

void TLayoutRecorder::Finish(TDocument& doc, const QByteArray& mark, const QByteArray& bytes, const QString& text)
{
    CloseLine();
    TGuideLayout& L = FLayout;
    if (L.Kind == TGuideLayout::Encoding::Latin1) {
        L.Bytes = bytes;
    } else {
        // Kept parts are written by encoding the decoded text again, which must give the file's own bytes.
        QByteArray again;
        if (L.Kind == TGuideLayout::Encoding::Utf8) {
            again = text.toUtf8();
        } else {
            QStringEncoder enc(L.Kind == TGuideLayout::Encoding::Utf16LE ? QStringConverter::Utf16LE
                                                                         : QStringConverter::Utf16BE);
            again = enc.encode(text);
        }
        if (again != QByteArrayView(bytes).sliced(mark.size()))
            return;
        L.Text = text;
    }
    L.Mark = mark;

    // Each line ends where the next one starts.
    for (size_t k = 0; k + 1 < FLines.size(); ++k)
        if (FLines[k].Line.End < 0)
            FLines[k].Line.End = FLines[k + 1].Line.Start;
    const qsizetype blobsStart = FBlobs.empty() ? L.Size : FBlobs.front();
    if (!FLines.empty() && FLines.back().Line.End < 0)
        FLines.back().Line.End = blobsStart;
    for (const Pending& p : FLines)
        if (p.Line.End > p.Line.Start + p.Line.Length) {
            L.LineEnd = L.Units(p.Line.Start + p.Line.Length, p.Line.End);
            break;
        }
    if (L.LineEnd.isEmpty())
        L.LineEnd = QStringLiteral("\r\n");

    // The header, without the blank and separator lines that open the first node.
    size_t k = 0;
    while (k < FLines.size() && !FLines[k].Node)
        ++k;
    size_t headerEnd = k;
    while (headerEnd > 0 && FLines[headerEnd - 1].Gap)
        --headerEnd;
    for (size_t h = 0; h < headerEnd; ++h)
        L.Header.push_back(FLines[h].Line);
    L.HeaderEnd = headerEnd < k ? FLines[headerEnd].Line.Start : (k > 0 ? FLines[k - 1].Line.End : 0);
    L.Title = doc.Title, L.Author = doc.Author, L.Version = doc.Version, L.Build = doc.Build;
    L.Copyright = doc.Copyright, L.DateText = doc.DateText, L.Index = doc.Index, L.Date = doc.Date;
    L.HeaderCmds = doc.HeaderCMDs;

    // The nodes, each up to its last line that is not blank or a separator; the rest opens the next node.
    qsizetype lead = L.HeaderEnd;
    while (k < FLines.size()) {
        const TNode* node = FLines[k].Node;
        size_t e = k;
        while (e < FLines.size() && FLines[e].Node == node)
            ++e;
        size_t last = e - 1;
        while (last > k && FLines[last].Gap)
            --last;
        TNodeLayout& nl = L.Nodes[node];
        nl.LeadStart = lead;
        nl.Lines.reserve(last - k + 1);
        for (size_t j = k; j <= last; ++j)
            nl.Lines.push_back(FLines[j].Line);
        lead = last + 1 < e ? FLines[last + 1].Line.Start : FLines[last].Line.End;
        TNode trimmed;
        trimmed.CMDs = node->CMDs;
        trimmed.Text = node->Text;
        trimmed.Trim();
        nl.Name = node->NodeName, nl.Next = node->NextNode, nl.Prev = node->PrevNode, nl.TOC = node->TOCNode;
        nl.Cmds = WrittenCmds(trimmed.CMDs);
        nl.Text = std::move(trimmed.Text);
        k = e;
    }
    L.TailStart = lead;
    L.TailEnd = blobsStart;

    const QList<TBLOB*> blobs = doc.BLOBs();
    for (qsizetype b = 0; b < blobs.size() && b < qsizetype(FBlobs.size()); ++b) {
        TBlobLayout& bl = L.Blobs[blobs[b]];
        bl.Start = FBlobs[size_t(b)];
        bl.End = size_t(b) + 1 < FBlobs.size() ? FBlobs[size_t(b) + 1] : L.Size;
        bl.Name = blobs[b]->Name;
        bl.Data = blobs[b]->Data;
    }
    doc.Layout = std::make_shared<TGuideLayout>(std::move(L));
}

// ---------------------------------------------------------------------------------------------------------------
// Writing

namespace {

// A piece of the new file: a span of the source, a line in the writer's form, or a BLOB in the writer's form.
struct Piece {
    enum Kind { Raw, Line, Blob } What = Raw;
    qsizetype From = 0, To = 0; // Raw: the span; Line: the line end taken from the source (From == To: none,
                                // From < 0: the file's line end)
    QString Text;               // Line: in Spectrum codes
    const TBLOB* B = nullptr;
};

// Whether a character of new text reads back as itself from a file of Spectrum bytes.
bool FitsSpectrumByte(QChar c, QChar zx)
{
    const char16_t z = zx.unicode();
    return z < 128 || (z <= 164 && ToUniCode(zx) == c);
}

class Emitter {
public:
    explicit Emitter(const TGuideLayout& layout) : L(layout) {}

    void Raw(qsizetype from, qsizetype to)
    {
        if (from >= to)
            return;
        if (!P.empty() && P.back().What == Piece::Raw && P.back().To == from) {
            P.back().To = to;
            return;
        }
        Piece p;
        p.From = from, p.To = to;
        P.push_back(std::move(p));
    }
    // A line in the writer's form (Unicode), ending with the source's units [eolFrom, eolTo) or, for eolFrom < 0,
    // with the file's line end. A null line is not written.
    void Line(const QString& text, qsizetype eolFrom = -1, qsizetype eolTo = -1)
    {
        if (text.isNull())
            return;
        Piece p;
        p.What = Piece::Line;
        p.Text = ToZX(text);
        p.From = eolFrom, p.To = eolTo;
        if (L.Kind == TGuideLayout::Encoding::Latin1 && Unfit.isNull())
            for (qsizetype i = 0; i < text.size(); ++i)
                if (!FitsSpectrumByte(text[i], p.Text[i])) {
                    Unfit = p.Text[i];
                    break;
                }
        P.push_back(std::move(p));
        Changed = true;
    }
    void BlobBlock(const TBLOB* b)
    {
        Piece p;
        p.What = Piece::Blob;
        p.B = b;
        // As the writer does: a BLOB name beyond 7-bit ASCII makes a file of Spectrum bytes UTF-8.
        for (QChar c : b->Name)
            if (c.unicode() > 127 && L.Kind == TGuideLayout::Encoding::Latin1)
                NeedUtf8 = true;
        P.push_back(std::move(p));
        Changed = true;
    }

    std::optional<QByteArray> Finish(const TAskUtf8& ask)
    {
        using Enc = TGuideLayout::Encoding;
        if (!Changed && P.size() == 1 && P[0].From == 0 && P[0].To == L.Size)
            return L.Mark + (L.Kind == Enc::Latin1 ? L.Bytes : Encode(L.Text, L.Kind));
        Enc target = L.Kind;
        QByteArray mark = L.Mark;
        if (!Unfit.isNull()) {
            // New text the file's Spectrum bytes cannot carry: the file becomes UTF-8, as the writer makes it.
            if (ask && !ask(Utf8Question(Unfit), Unfit))
                return std::nullopt;
        }
        if (!Unfit.isNull() || NeedUtf8) {
            target = Enc::Utf8;
            mark = QByteArrayLiteral("\xEF\xBB\xBF");
        }
        QByteArray out = Build(target, mark);
        // Spectrum bytes that happen to form UTF-8 would be read as UTF-8.
        if (target == Enc::Latin1 && Changed && ReadsAsUtf8(out))
            out = Build(Enc::Utf8, QByteArrayLiteral("\xEF\xBB\xBF"));
        return out;
    }

private:
    static QByteArray Encode(QStringView s, TGuideLayout::Encoding e)
    {
        switch (e) {
        case TGuideLayout::Encoding::Latin1:
            return s.toLatin1();
        case TGuideLayout::Encoding::Utf8:
            return s.toUtf8();
        case TGuideLayout::Encoding::Utf16LE:
        case TGuideLayout::Encoding::Utf16BE: {
            QStringEncoder enc(e == TGuideLayout::Encoding::Utf16LE ? QStringConverter::Utf16LE
                                                                    : QStringConverter::Utf16BE);
            return enc.encode(s);
        }
        }
        return QByteArray();
    }

    QByteArray Build(TGuideLayout::Encoding target, const QByteArray& mark) const
    {
        const bool sameBytes = target == TGuideLayout::Encoding::Latin1 && L.Kind == target;
        auto units = [&](QByteArray& out, qsizetype from, qsizetype to) {
            if (sameBytes)
                out.append(QByteArrayView(L.Bytes).sliced(from, to - from));
            else if (L.Kind == TGuideLayout::Encoding::Latin1)
                out += Encode(QString::fromLatin1(QByteArrayView(L.Bytes).sliced(from, to - from)), target);
            else
                out += Encode(QStringView(L.Text).sliced(from, to - from), target);
        };
        const QByteArray eol = Encode(L.LineEnd, target);
        auto endsLine = [&](qsizetype to) {
            const QChar c = L.Kind == TGuideLayout::Encoding::Latin1 ? QChar(uchar(L.Bytes[to - 1])) : L.Text[to - 1];
            return c == u'\n' || c == u'\r';
        };
        QByteArray out;
        out.reserve(L.Size + L.Size / 8 + 64);
        out += mark;
        bool open = false; // the last line written has no line end yet
        for (const Piece& p : P) {
            if (open)
                out += eol;
            switch (p.What) {
            case Piece::Raw:
                units(out, p.From, p.To);
                open = !endsLine(p.To);
                break;
            case Piece::Line:
                out += Encode(p.Text, target);
                if (p.From < 0)
                    out += eol;
                else
                    units(out, p.From, p.To);
                open = p.From >= 0 && p.From == p.To;
                break;
            case Piece::Blob: {
                out += eol;
                out += Encode(QStringLiteral("@DATA \"") + p.B->Name + u'"', target);
                out += eol;
                const QByteArray base64 = p.B->Data.toBase64();
                for (qsizetype at = 0; at < base64.size(); at += 80) {
                    const QByteArrayView part =
                        QByteArrayView(base64).sliced(at, std::min<qsizetype>(80, base64.size() - at));
                    out += target == TGuideLayout::Encoding::Latin1 || target == TGuideLayout::Encoding::Utf8
                               ? part.toByteArray()
                               : Encode(QString::fromLatin1(part), target);
                    out += eol;
                }
                open = false;
                break;
            }
            }
        }
        return out;
    }

    const TGuideLayout& L;
    std::vector<Piece> P;
    QChar Unfit;
    bool NeedUtf8 = false;
    bool Changed = false;
};

// For each item of a, the index of the same item in b that it stays as, or -1 when it went: a longest common
// subsequence of the two lists after their common start and end.
std::vector<int> MatchLists(const QStringList& a, const QStringList& b)
{
    std::vector<int> m(size_t(a.size()), -1);
    qsizetype head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        m[size_t(head)] = int(head);
        ++head;
    }
    qsizetype ta = a.size(), tb = b.size();
    while (ta > head && tb > head && a[ta - 1] == b[tb - 1]) {
        --ta, --tb;
        m[size_t(ta)] = int(tb);
    }
    const qsizetype n = ta - head, k = tb - head;
    if (n == 0 || k == 0 || n * k > 4'000'000)
        return m; // nothing in the middle stays, or too much to compare: the middle is written anew
    std::vector<int> dp(size_t((n + 1) * (k + 1)), 0);
    auto at = [&](qsizetype i, qsizetype j) -> int& { return dp[size_t(i * (k + 1) + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = k - 1; j >= 0; --j)
            at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    for (qsizetype i = 0, j = 0; i < n && j < k;) {
        if (a[head + i] == b[head + j]) {
            m[size_t(head + i)] = int(head + j);
            ++i, ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return m;
}

// What happens to each line of a part of the source that changed: kept, dropped or replaced, with new lines
// before and after it.
struct Plan {
    enum Action : uint8_t { Keep, Drop, Replace };
    explicit Plan(size_t n) : What(n, Keep), With(n), Before(n), After(n) {}
    std::vector<Action> What;
    std::vector<QString> With;
    std::vector<QStringList> Before, After;

    void Emit(Emitter& e, const std::vector<TLayoutLine>& lines) const
    {
        for (size_t i = 0; i < lines.size(); ++i) {
            for (const QString& s : Before[i])
                e.Line(s);
            const TLayoutLine& l = lines[i];
            if (What[i] == Keep)
                e.Raw(l.Start, l.End);
            else if (What[i] == Replace)
                e.Line(With[i], l.Start + l.Length, l.End);
            for (const QString& s : After[i])
                e.Line(s);
        }
    }

    // A single value read from the lines of role r: unchanged keeps them; otherwise the last becomes the writer's
    // line (or goes, when the writer writes none) and the earlier ones go, since they were overridden. Without
    // such a line the writer's line goes after the line anchor.
    void Value(const std::vector<TLayoutLine>& lines, TLayoutLine::Role r, bool same, const QString& form, int anchor)
    {
        if (same)
            return;
        int last = -1;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].What == r) {
                What[i] = Drop;
                last = int(i);
            }
        if (last >= 0) {
            if (!form.isNull())
                What[size_t(last)] = Replace, With[size_t(last)] = form;
        } else if (!form.isNull()) {
            if (anchor >= 0)
                After[size_t(anchor)] << form;
            else
                Before[0] << form;
        }
    }

    // A list read from the lines of role r (line of item i: lineOf[i]): the items that stay keep their lines, the
    // others go, and new items come where the changed ones stood, or after the item before them. forms are the
    // writer's lines of the new list; a list that was empty goes after the line empty.
    void List(const QStringList& was, const QStringList& now, const QStringList& forms, const std::vector<int>& lineOf,
              int empty)
    {
        const std::vector<int> m = MatchLists(was, now);
        qsizetype i = 0, j = 0;
        const qsizetype n = was.size();
        while (true) {
            qsizetype k = i;
            while (k < n && m[size_t(k)] < 0)
                ++k;
            const qsizetype jEnd = k < n ? m[size_t(k)] : now.size();
            const qsizetype gone = k - i, added = jEnd - j, paired = std::min(gone, added);
            for (qsizetype x = 0; x < gone; ++x) {
                const size_t line = size_t(lineOf[size_t(i + x)]);
                if (x < paired)
                    What[line] = Replace, With[line] = forms[j + x];
                else
                    What[line] = Drop;
            }
            if (added > paired) {
                const QStringList rest = forms.mid(j + paired, added - paired);
                if (paired > 0)
                    After[size_t(lineOf[size_t(i + paired - 1)])] << rest;
                else if (i > 0)
                    After[size_t(lineOf[size_t(i - 1)])] << rest;
                else if (k < n)
                    Before[size_t(lineOf[size_t(k)])] << rest;
                else
                    After[size_t(empty)] << rest;
            }
            if (k == n)
                break;
            i = k + 1;
            j = m[size_t(k)] + 1;
        }
    }
};

void EmitNewNode(Emitter& e, TNode& node)
{
    node.Trim();
    e.Line(QString(""));
    e.Line(WriterSeparator());
    e.Line(QString(""));
    e.Line(WriterNodeLine(node.NodeName));
    e.Line(WriterLink(QLatin1StringView("NEXT"), node.NextNode));
    e.Line(WriterLink(QLatin1StringView("PREV"), node.PrevNode));
    e.Line(WriterLink(QLatin1StringView("TOC"), node.TOCNode));
    for (const QString& cmd : node.CMDs)
        if (WriterKeepsCmd(cmd))
            e.Line(cmd);
    for (const QString& line : node.Text)
        e.Line(WriterTextLine(line));
}

void EmitNode(Emitter& e, TNode& node, const TNodeLayout& L)
{
    node.Trim();
    const QStringList cmds = WrittenCmds(node.CMDs);
    const bool sameName = node.NodeName == L.Name, sameNext = node.NextNode == L.Next,
               samePrev = node.PrevNode == L.Prev, sameTOC = node.TOCNode == L.TOC, sameCmds = cmds == L.Cmds,
               sameText = node.Text == L.Text;
    if (sameName && sameNext && samePrev && sameTOC && sameCmds && sameText) {
        e.Raw(L.LeadStart, L.End());
        return;
    }
    e.Raw(L.LeadStart, L.Lines.front().Start);
    const std::vector<TLayoutLine>& lines = L.Lines;
    Plan plan(lines.size());
    if (!sameName)
        plan.What[0] = Plan::Replace, plan.With[0] = WriterNodeLine(node.NodeName);

    // The links, in the writer's order; one that was not there goes after the "@NODE" line and the links before it.
    auto lastOf = [&](std::initializer_list<TLayoutLine::Role> roles) {
        int last = 0;
        for (size_t i = 0; i < lines.size(); ++i)
            if (std::find(roles.begin(), roles.end(), lines[i].What) != roles.end())
                last = int(i);
        return last;
    };
    using R = TLayoutLine;
    plan.Value(lines, R::Next, sameNext, WriterLink(QLatin1StringView("NEXT"), node.NextNode), 0);
    plan.Value(lines, R::Prev, samePrev, WriterLink(QLatin1StringView("PREV"), node.PrevNode),
               lastOf({R::Node, R::Next}));
    plan.Value(lines, R::TOC, sameTOC, WriterLink(QLatin1StringView("TOC"), node.TOCNode),
               lastOf({R::Node, R::Next, R::Prev}));

    auto lineOf = [&](R::Role role, qsizetype count) {
        std::vector<int> of(size_t(count), -1);
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].What == role && lines[i].Index < count)
                of[size_t(lines[i].Index)] = int(i);
        return of;
    };
    if (!sameCmds)
        plan.List(L.Cmds, cmds, cmds, lineOf(R::Cmd, L.Cmds.size()), lastOf({R::Node, R::Next, R::Prev, R::TOC}));
    if (!sameText) {
        QStringList forms;
        forms.reserve(node.Text.size());
        for (const QString& line : node.Text)
            forms << WriterTextLine(line);
        plan.List(L.Text, node.Text, forms, lineOf(R::Body, L.Text.size()), int(lines.size()) - 1);
    }
    plan.Emit(e, lines);
}

void EmitHeader(Emitter& e, const TDocument& doc, const TGuideLayout& L)
{
    using R = TLayoutLine;
    struct Field {
        R::Role Role;
        bool Same;
        QString Form;
    };
    const Field fields[] = {
        {R::Title, doc.Title == L.Title, WriterDirective(QLatin1StringView("TITLE"), doc.Title)},
        {R::Author, doc.Author == L.Author, WriterDirective(QLatin1StringView("AUTHOR"), doc.Author)},
        {R::Version, doc.Version == L.Version, WriterDirective(QLatin1StringView("VERSION"), doc.Version)},
        {R::Build, doc.Build == L.Build, WriterDirective(QLatin1StringView("BUILD"), doc.Build)},
        {R::Copyright, doc.Copyright == L.Copyright, WriterDirective(QLatin1StringView("COPYRIGHT"), doc.Copyright)},
        {R::Date, doc.Date == L.Date && doc.DateText == L.DateText, WriterDateLine(doc)},
        {R::IndexNode, doc.Index == L.Index, WriterDirective(QLatin1StringView("INDEX"), doc.Index)},
    };
    const bool sameCmds = doc.HeaderCMDs == L.HeaderCmds;
    bool same = sameCmds;
    for (const Field& f : fields)
        same = same && f.Same;
    if (same || L.Header.empty()) {
        e.Raw(0, L.HeaderEnd);
        if (same)
            return;
        // A header of blank and separator lines only: the writer's lines come before them.
        for (const Field& f : fields)
            e.Line(f.Form);
        for (const QString& cmd : doc.HeaderCMDs)
            e.Line(cmd);
        return;
    }
    const std::vector<TLayoutLine>& lines = L.Header;
    e.Raw(0, lines.front().Start);
    Plan plan(lines.size());
    // A value that had no line goes after the line of a value before it in the writer's order, or before the
    // first line of a value after it, or at the top.
    for (size_t f = 0; f < std::size(fields); ++f) {
        const Field& field = fields[f];
        const bool had = std::any_of(lines.begin(), lines.end(), [&](const R& l) { return l.What == field.Role; });
        if (field.Same || had || field.Form.isNull()) {
            plan.Value(lines, field.Role, field.Same, field.Form, -1);
            continue;
        }
        int before = -1, after = -1;
        for (size_t i = 0; i < lines.size(); ++i)
            for (size_t g = 0; g < std::size(fields); ++g)
                if (lines[i].What == fields[g].Role) {
                    if (g < f)
                        before = int(i);
                    else if (after < 0)
                        after = int(i);
                }
        if (before >= 0)
            plan.After[size_t(before)] << field.Form;
        else if (after >= 0)
            plan.Before[size_t(after)] << field.Form;
        else
            plan.Before[0] << field.Form;
    }
    if (!sameCmds) {
        std::vector<int> of;
        int last = -1;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].What == R::Cmd)
                of.push_back(int(i));
            if (lines[i].What != R::Other)
                last = int(i);
        }
        const QStringList& was = L.HeaderCmds;
        if (qsizetype(of.size()) == was.size())
            plan.List(was, doc.HeaderCMDs, doc.HeaderCMDs, of, std::max(last, 0));
    }
    plan.Emit(e, lines);
    e.Raw(lines.back().End, L.HeaderEnd);
}

} // namespace

std::optional<QByteArray> LayoutGuideText(TDocument& doc, const TGuideLayout& L, const TAskUtf8& ask)
{
    Emitter e(L);
    EmitHeader(e, doc, L);
    auto writeNode = [&](TNode* node) {
        const auto it = L.Nodes.constFind(node);
        if (it == L.Nodes.constEnd())
            EmitNewNode(e, *node);
        else
            EmitNode(e, *node, *it);
    };
    if (doc.FirstNode)
        writeNode(doc.FirstNode);
    for (TNode* node : doc.Nodes)
        if (node != doc.FirstNode)
            writeNode(node);
    e.Raw(L.TailStart, L.TailEnd);
    for (const TBLOB* b : doc.BLOBs()) {
        const auto it = L.Blobs.constFind(b);
        if (it != L.Blobs.constEnd() && it->Name == b->Name && it->Data == b->Data)
            e.Raw(it->Start, it->End);
        else
            e.BlobBlock(b);
    }
    return e.Finish(ask);
}
