#include "render/render.h"

#include "core/charset.h"
#include "core/document.h"
#include "core/exceptions.h"
#include "core/inlinecodes.h"
#include "render/config.h"
#include "render/picturestore.h"
#include "zx/makescreen.h"
#include "zx/screen.h"

#include <QHash>
#include <QImage>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int PageWidth = 80;
const QString SpectrumFontName = QStringLiteral("ZXSpectrumNext");

bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

QStringView trimmedView(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString trimBlanks(QStringView s)
{
    return trimmedView(s).toString();
}

// Whether code in upper case is name (upper-case ASCII), without building the upper-case copy.
bool upperIs(QStringView code, QLatin1StringView name)
{
    if (code.size() != name.size())
        return false;
    for (qsizetype i = 0; i < code.size(); ++i)
        if (code[i].toUpper() != QLatin1Char(name[i]))
            return false;
    return true;
}

// Attribute values (link targets, picture names) may hold any character a name may hold, quotes and angle
// brackets included; escaping them keeps the tag intact for the display and for the alignment passes.
QString encodeAttribute(const QString& s)
{
    QString r;
    r.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&':
            r += QLatin1String("&amp;");
            break;
        case '<':
            r += QLatin1String("&lt;");
            break;
        case '>':
            r += QLatin1String("&gt;");
            break;
        case '"':
            r += QLatin1String("&quot;");
            break;
        default:
            r += c;
        }
    }
    return r;
}

struct TColours {
    QRgb Head[4];
    QRgb Bold, Italic, BoldItalic, Background, Text, Link;
    bool UnderLineLinks;
};

TColours coloursOf(const TRenderOptions& Options)
{
    const TConfig& c = Options.Config ? *Options.Config : CFG;
    return {{c.HeadColors[0], c.HeadColors[1], c.HeadColors[2], c.HeadColors[3]},
            c.BoldColor,
            c.ItalicColor,
            c.BoldItalicColor,
            c.BackgroundColor,
            c.TextColor,
            c.LinkColor,
            c.UnderLineLinks};
}

// The output: one buffer, written at a running position, doubled when a node needs more room.
class TOutBuffer {
public:
    // The room is left unwritten: only what is written is ever read.
    explicit TOutBuffer(qsizetype Capacity)
    {
        FBuf.resize(Capacity);
        FData = FBuf.data();
    }

    void Add(QStringView S)
    {
        Reserve(S.size());
        std::memcpy(FData + J, S.data(), size_t(S.size()) * sizeof(QChar));
        J += S.size();
    }
    void Add(QLatin1StringView S)
    {
        Reserve(S.size());
        for (char c : S)
            FData[J++] = QLatin1Char(c);
    }
    void Add(QChar C)
    {
        Reserve(1);
        FData[J++] = C;
    }
    qsizetype Pos() const { return J; }
    QChar At(qsizetype I) const { return FData[I]; }
    QStringView Tail(qsizetype From) const { return QStringView(FData + From, J - From); }
    void Truncate(qsizetype To) { J = To; }
    // Replaces everything from From on by S.
    void ReplaceTail(qsizetype From, const QString& S)
    {
        J = From;
        Add(S);
    }
    QString Result()
    {
        FBuf.truncate(J);
        return std::move(FBuf);
    }

private:
    void Reserve(qsizetype N)
    {
        if (J + N <= FBuf.size())
            return;
        FBuf.resize(std::max(FBuf.size() * 2, J + N));
        FData = FBuf.data();
    }
    QString FBuf;
    QChar* FData = nullptr;
    qsizetype J = 0;
};

void addEncoded(TOutBuffer& Out, QChar C)
{
    switch (C.unicode()) {
    case '&':
        Out.Add(QLatin1StringView("&amp;"));
        break;
    case '<':
        Out.Add(QLatin1StringView("&lt;"));
        break;
    case '>':
        Out.Add(QLatin1StringView("&gt;"));
        break;
    case 0x00A0:
    case 0x00FF:
        Out.Add(QLatin1StringView("&nbsp;"));
        break;
    case '\r':
        Out.Add(QLatin1StringView("<BR/>"));
        break;
    default:
        Out.Add(C);
    }
}

// Whether addEncoded writes something else for C, or (outside code blocks) C starts a code.
bool needsCare(QChar C, bool CodeBlock)
{
    switch (C.unicode()) {
    case '&':
    case '<':
    case '>':
    case 0x00A0:
    case 0x00FF:
    case '\r':
        return true;
    case '@':
        return !CodeBlock;
    default:
        return false;
    }
}

// Number of characters of S[From, To) outside tags.
int strippedLength(QStringView S, qsizetype From, qsizetype To)
{
    int n = 0;
    for (qsizetype i = From; i < To; ++i) {
        if (S[i] == QLatin1Char('<')) {
            const qsizetype e = S.indexOf(QLatin1Char('>'), i + 1);
            if (e < 0 || e >= To)
                break;
            i = e;
        } else {
            ++n;
        }
    }
    return n;
}

void justify(QString& S)
{
    const int count = CharCount(S);
    if (count >= PageWidth)
        return;
    std::vector<int> gaps;
    for (int pos = 1, g; (g = NextSpace(S, pos)) != 0; pos = g + 1)
        gaps.push_back(g);
    if (gaps.empty())
        return;
    // One space more in every gap per round, from the left, until the line is full.
    const int missing = PageWidth - count, n = int(gaps.size());
    QString r;
    r.reserve(S.size() + missing);
    int from = 0;
    for (int k = 0; k < n; ++k) {
        const int at = gaps[size_t(k)] - 1;
        r += QStringView(S).mid(from, at - from);
        r += QString(missing / n + (k < missing % n ? 1 : 0), QLatin1Char(' '));
        from = at;
    }
    r += QStringView(S).mid(from);
    S = r;
}

// The centre or the right pass in one sweep: every marker goes together with the first closing tag after it,
// and in its place come the spaces for the visible text that follows it on the line. Spaces inserted for one
// marker lie before the next one, so they never count for it.
void pad(QString& L, QLatin1StringView open, QLatin1StringView close, bool centre)
{
    if (!L.contains(open))
        return;
    int remaining = strippedLength(L, 0, L.size());
    int pending = 0;
    QString r;
    r.reserve(L.size() + 512);
    const QStringView v(L);
    qsizetype i = 0;
    while (i < v.size()) {
        if (v[i] != QLatin1Char('<')) {
            r += v[i++];
            --remaining;
            continue;
        }
        if (v.mid(i).startsWith(open)) {
            if (remaining > 0)
                r += SPC(centre ? (PageWidth - remaining) / 2 : PageWidth - remaining);
            ++pending;
            i += open.size();
            continue;
        }
        if (pending > 0 && v.mid(i).startsWith(close)) {
            --pending;
            i += close.size();
            continue;
        }
        const qsizetype e = v.indexOf(QLatin1Char('>'), i + 1);
        if (e < 0) {
            r += v.mid(i);
            break;
        }
        r += v.mid(i, e - i + 1);
        i = e + 1;
    }
    L = r;
}

// The centre, right and justify passes on the text of one line (everything before its <BR>). A marker and
// its closing tag always lie on the same line, so the passes can run line by line.
void alignLine(QString& L)
{
    pad(L, QLatin1StringView("<CENTER>"), QLatin1StringView("</CENTER>"), true);
    pad(L, QLatin1StringView("<RIGHT>"), QLatin1StringView("</RIGHT>"), false);

    qsizetype p;
    while ((p = L.indexOf(QLatin1StringView("<JUST>"))) >= 0) {
        L.remove(p, 6);
        const qsizetype c = L.indexOf(QLatin1StringView("</JUST>"), p);
        if (c >= 0)
            L.remove(c, 7);
        QString S = L.mid(p);
        if (S.isEmpty())
            continue;
        justify(S);
        L.replace(p, L.size() - p, S);
    }
}

bool hasAlignMarker(QStringView L)
{
    return L.contains(QLatin1StringView("<CENTER>")) || L.contains(QLatin1StringView("<RIGHT>")) ||
           L.contains(QLatin1StringView("<JUST>"));
}

// Closes unmatched and misnested B and I tags of a link text so that the anchor holds balanced markup.
QString balanceStyleTags(const QString& S)
{
    struct Tag {
        QChar Letter; // as written: B, b, I or i
        QChar Kind;   // upper case
    };
    std::vector<Tag> open;
    QString r;
    r.reserve(S.size() + 8);
    const auto closeTag = [&r](QChar l) { r += QLatin1String("</") + l + QLatin1Char('>'); };
    const auto openTag = [&r](QChar l) { r += QLatin1Char('<') + l + QLatin1Char('>'); };
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar c = S[i];
        if (c == QLatin1Char('<') && i + 2 < S.size() && S[i + 2] == QLatin1Char('>') &&
            QStringLiteral("BbIi").contains(S[i + 1])) {
            open.push_back({S[i + 1], S[i + 1].toUpper()});
            openTag(S[i + 1]);
            i += 2;
        } else if (c == QLatin1Char('<') && i + 3 < S.size() && S[i + 1] == QLatin1Char('/') &&
                   S[i + 3] == QLatin1Char('>') && QStringLiteral("BbIi").contains(S[i + 2])) {
            const QChar kind = S[i + 2].toUpper();
            auto it = std::find_if(open.rbegin(), open.rend(), [&](const Tag& t) { return t.Kind == kind; });
            if (it != open.rend()) {
                const size_t at = size_t(open.rend() - it) - 1;
                for (size_t k = open.size(); k-- > at + 1;)
                    closeTag(open[k].Letter);
                closeTag(S[i + 2]);
                open.erase(open.begin() + qsizetype(at));
                for (size_t k = at; k < open.size(); ++k)
                    openTag(open[k].Letter);
            }
            i += 3;
        } else {
            r += c;
        }
    }
    for (size_t k = open.size(); k-- > 0;)
        closeTag(open[k].Letter);
    return r;
}

qsizetype textLength(const QStringList& SL)
{
    qsizetype n = 0;
    for (const QString& l : SL)
        n += l.size();
    return n;
}

class TRenderer {
public:
    explicit TRenderer(const TRenderOptions& Options, const QStringList& SL)
        : O(Options), C(coloursOf(Options)), Colours(Options.Style == THighlightStyle::Colours),
          Out(3 * textLength(SL) + 3000)
    {
    }

    QString Render(const QStringList& SL)
    {
        const QRgb bg = Colours ? C.Background : O.PlainBackground;
        FG = Colours ? C.Text : O.PlainText;
        Out.Add(QLatin1StringView("<BODY BGCOLOR=\""));
        Out.Add(HexColor(bg));
        Out.Add(QLatin1StringView("\"><FONT COLOR=\""));
        Out.Add(HexColor(FG));
        Out.Add(QLatin1StringView("\">"));
        if (O.Pictures)
            O.Pictures->Clear();

        bool first = true;
        for (const QString& line : SL) {
            LE.clear();
            LineStart = Out.Pos();
            Aligned = false;
            RenderLine(line);
            EndLine(first);
            first = false;
        }
        while (!Stack.empty())
            Close(Stack.size() - 1);
        Out.Add(QLatin1StringView("</FONT></BODY>"));
        return Out.Result();
    }

private:
    enum class TKind { Heading, Bold, Italic, Emphasis, SpectrumFont };
    struct TOpen {
        int Id;
        TKind Kind;
        QString Open;
        QLatin1StringView Close;
    };
    // An entry of the line end: an open element to close, or a closing marker of an alignment.
    struct TLineEnd {
        int Id;
        QLatin1StringView Marker;
    };

    void RenderLine(const QString& line)
    {
        if (!line.startsWith(QLatin1Char('@'))) {
            RenderText(line); // most lines: no directive to look for
            return;
        }
        const auto starts = [&line](QLatin1StringView w) { return line.startsWith(w, Qt::CaseInsensitive); };
        // "@CODE" followed by a space, or alone apart from blanks.
        const auto isWord = [&](QLatin1StringView w) {
            if (!starts(w))
                return false;
            if (line.size() > w.size() && line[w.size()] == QLatin1Char(' '))
                return true;
            for (qsizetype i = w.size(); i < line.size(); ++i)
                if (!isBlank(line[i]))
                    return false;
            return true;
        };
        if (isWord(QLatin1StringView("@CODE"))) {
            AddFont(SpectrumFontName, 0);
            CodeBlock = true;
        } else if (isWord(QLatin1StringView("@ENDCODE"))) {
            CloseTopmost(TKind::SpectrumFont);
            CodeBlock = false;
        } else if (starts(QLatin1StringView("@IMAGE "))) {
            AddImage(line);
        } else {
            RenderText(line);
        }
    }

    void RenderText(const QString& line)
    {
        const QChar* p = line.constData();
        const qsizetype n = line.size();
        qsizetype i = 0;
        while (i < n) {
            // A run of characters that stand for themselves is copied at once.
            qsizetype run = i;
            while (run < n && !needsCare(p[run], CodeBlock))
                ++run;
            if (run > i) {
                Out.Add(QStringView(p + i, run - i));
                i = run;
                continue;
            }
            const QChar c = p[i++];
            if (CodeBlock || c != QLatin1Char('@')) {
                addEncoded(Out, c);
                continue;
            }
            if (i >= n) {
                Out.Add(c); // a lone "@" at the end of the line
                break;
            }
            const QChar next = p[i];
            if (next == QLatin1Char('(')) {
                Out.Add(QLatin1StringView("&copy;"));
                ++i;
            } else if (next == QLatin1Char('@')) {
                Out.Add(c);
                ++i;
            } else if (next == QLatin1Char('{')) {
                const qsizetype at = i - 1;
                qsizetype j = i + 1;
                int depth = 1;
                for (; j < n; ++j) {
                    if (p[j] == QLatin1Char('{')) {
                        ++depth;
                    } else if (p[j] == QLatin1Char('}') && --depth == 0) {
                        break;
                    }
                }
                // Blanks after "@{" and before "}" carry no meaning: "@{ b }" is "@{b}".
                if (j >= n || !InlineCode(trimmedView(QStringView(line).mid(i + 1, j - i - 1)))) {
                    // Braces that do not close, or a quoted code without its closing quote or command:
                    // the rest of the line is shown as it is written.
                    for (qsizetype k = at; k < n; ++k)
                        addEncoded(Out, p[k]);
                    break;
                }
                i = j + 1;
            } else {
                Out.Add(c);
            }
        }
    }

    // Writes what an inline code stands for; false when a quoted code is malformed. Codes are compared without
    // copies: a long node has tens of thousands of them and the live preview renders it on every keystroke.
    bool InlineCode(QStringView code)
    {
        if (code.startsWith(QLatin1Char('"')))
            return Link(code);
        const auto is = [code](const char* name) { return upperIs(code, QLatin1StringView(name)); };
        if (code.size() == 2 && code[0].toUpper() == QLatin1Char('H') && code[1] >= QLatin1Char('1') &&
            code[1] <= QLatin1Char('4')) {
            const int level = code[1].unicode() - '0';
            const int id = Colours ? Push(TKind::Heading, FontColorTag(C.Head[level - 1]), "</FONT>")
                                   : Push(TKind::Heading, QStringLiteral("<H%1>").arg(level),
                                          level == 1   ? "</H1>"
                                          : level == 2 ? "</H2>"
                                          : level == 3 ? "</H3>"
                                                       : "</H4>");
            if (id >= 0)
                LE.push_back({id, {}});
        } else if (is("B")) {
            SetStyle(true, Italic, TKind::Bold);
        } else if (is("UB")) {
            SetStyle(false, Italic, TKind::Bold);
        } else if (is("I")) {
            SetStyle(Bold, true, TKind::Italic);
        } else if (is("UI")) {
            SetStyle(Bold, false, TKind::Italic);
        } else if (is("X")) {
            AddFont(SpectrumFontName, -1);
        } else if (is("UX")) {
            CloseTopmost(TKind::SpectrumFont);
        } else if (is("C")) {
            Marker("<CENTER>", "</CENTER>");
        } else if (is("R")) {
            Marker("<RIGHT>", "</RIGHT>");
        } else if (is("J")) {
            Marker("<JUST>", "</JUST>");
        }
        return true;
    }

    bool Link(QStringView code)
    {
        TQuotedCode q;
        if (!ReadQuotedCode(code, q) || q.Command.isEmpty())
            return false;
        if (!upperIs(q.Command, QLatin1StringView("LINK"))) {
            // A command the Guide does not have: its label stays on the page as text.
            Label(q.Label);
            return true;
        }
        const QStringView target = q.Target;
        if (target.isEmpty())
            return false;
        if (target.startsWith(u"http://", Qt::CaseInsensitive) || target.startsWith(u"https://", Qt::CaseInsensitive)) {
            // A web address (from an AmigaGuide command that opens one) is its own target.
            Out.Add(QLatin1StringView("<A HREF=\""));
            Out.Add(encodeAttribute(target.toString()));
            Out.Add(QLatin1StringView("\">"));
            Label(q.Label);
            Out.Add(QLatin1StringView("</A>"));
            return true;
        }
        Out.Add(QLatin1StringView("<A HREF=\"#"));
        if (std::all_of(target.begin(), target.end(), [](QChar c) { return c.unicode() < 0x80; })) {
            for (QChar c : target) { // plain ASCII, the usual name, upper-cased without a copy
                const char16_t u = c.unicode();
                const QChar up = u >= 'a' && u <= 'z' ? QChar(u - 'a' + 'A') : c;
                if (u == '&' || u == '<' || u == '>' || u == '"')
                    Out.Add(encodeAttribute(QString(up)));
                else
                    Out.Add(up);
            }
        } else {
            Out.Add(encodeAttribute(target.toString().toUpper()));
        }
        Out.Add(QLatin1StringView("\">"));
        Label(q.Label);
        Out.Add(QLatin1StringView("</A>"));
        return true;
    }

    // The label of a quoted code; links nested in it show their text (an anchor holds no anchors).
    void Label(QStringView text)
    {
        if (text.contains(QLatin1Char('@')) || text.contains(QLatin1Char('\r'))) {
            const QString flat = text.contains(u"@{\"") ? FlatLabel(text) : text.toString();
            Out.Add(balanceStyleTags(Tokenize(EncodeHTML(flat))));
        } else {
            for (QChar c : text) // no style codes and no line breaks: nothing to tokenise or balance
                addEncoded(Out, c);
        }
    }

    void Marker(const char* open, const char* close)
    {
        Out.Add(QLatin1StringView(open));
        LE.push_back({-1, QLatin1StringView(close)});
        Aligned = true;
    }

    // Bold and italic: HTML styles, or in the Colours style one colour for the combination that is on.
    void SetStyle(bool bold, bool italic, TKind changed)
    {
        if (bold == Bold && italic == Italic)
            return;
        Bold = bold;
        Italic = italic;
        if (Colours) {
            CloseTopmost(TKind::Emphasis);
            if (Bold || Italic)
                Push(TKind::Emphasis,
                     FontColorTag(Bold && Italic ? C.BoldItalic
                                  : Bold         ? C.Bold
                                                 : C.Italic),
                     "</FONT>");
            return;
        }
        const bool on = changed == TKind::Bold ? Bold : Italic;
        if (on)
            Push(changed, changed == TKind::Bold ? QStringLiteral("<B>") : QStringLiteral("<I>"),
                 changed == TKind::Bold ? "</B>" : "</I>");
        else
            CloseTopmost(changed);
    }

    bool AddFont(const QString& FontName, int Size)
    {
        if (O.FontInstalled && !O.FontInstalled(FontName))
            return false;
        QString tag = QStringLiteral("<FONT Face=\"") + FontName + QLatin1Char('"');
        if (Colours)
            tag += QStringLiteral(" COLOR=\"") + HexColor(FG) + QLatin1Char('"');
        if (Size != 0)
            tag += QStringLiteral(" SIZE=%1").arg(std::abs(O.FontSize) + Size);
        tag += QLatin1Char('>');
        return Push(TKind::SpectrumFont, tag, "</FONT>") >= 0;
    }

    void AddImage(const QString& line)
    {
        const QString A = trimBlanks(QStringView(line).mid(7));
        QString name;
        if (A.startsWith(QLatin1Char('"'))) {
            const qsizetype q = A.indexOf(QLatin1Char('"'), 1);
            if (q < 0)
                return;
            name = A.mid(1, q - 1);
        } else {
            const qsizetype sp = A.indexOf(QLatin1Char(' '));
            name = sp < 0 ? A : A.left(sp);
        }
        name = trimBlanks(name);
        if (!name.startsWith(QLatin1String("DATA:"), Qt::CaseInsensitive))
            return;
        name = trimBlanks(QStringView(name).mid(5));
        if (!Made.contains(name)) {
            Made.insert(name, MakePicture(name));
        }
        if (!Made.value(name))
            return;
        Out.Add(QLatin1StringView("<IMG SRC=\""));
        Out.Add(encodeAttribute(name));
        Out.Add(QLatin1StringView("\">"));
    }

    bool MakePicture(const QString& name)
    {
        if (!O.BLOBs)
            return false;
        const std::optional<QByteArray> data = O.BLOBs(name);
        if (!data)
            return false;
        TPicture picture;
        QByteArray file = *data;
        if (data->size() == 6912)
            file = ScreenPicture(*data);
        if (file.isEmpty() || !LoadPictureImage(picture.Image, file)) {
            // A Next screen as the conversion stores it.
            file = StoredPicture(*data);
            if (file.isEmpty() || !LoadPictureImage(picture.Image, file))
                return false;
        }
        if (file.startsWith("GIF8"))
            picture.Gif = file;
        if (O.DisplayWidth > 0 && picture.Image.width() > O.DisplayWidth) {
            picture.Image = picture.Image.scaledToWidth(O.DisplayWidth, O.FastScaling ? Qt::FastTransformation
                                                                                      : Qt::SmoothTransformation);
            picture.Gif.clear();
        }
        if (O.Pictures && !O.Pictures->Contains(name))
            O.Pictures->Add(name, picture);
        return true;
    }

    static QByteArray StoredPicture(const QByteArray& Data)
    {
        try {
            return zx::StoredPicture(Data);
        } catch (const TException&) {
            return {};
        }
    }

    // A Spectrum screen as a picture file; nothing when it cannot be converted.
    static QByteArray ScreenPicture(const QByteArray& Screen)
    {
        try {
            return zx::Convert(Screen, zx::LayerScreen, zx::DefaultPalette());
        } catch (const TException&) {
            return {};
        }
    }

    QString FontColorTag(QRgb c) const
    {
        return QStringLiteral("<FONT COLOR=\"") + HexColor(c) + QStringLiteral("\">");
    }

    // Open elements are closed and opened again around an element that ends below them, so their number is
    // capped: past it, codes that open one write nothing, and a line of a few kilobytes cannot blow up into
    // gigabytes of tags.
    static constexpr size_t MaxDepth = 64;

    int Push(TKind kind, const QString& open, const char* close)
    {
        if (Stack.size() >= MaxDepth)
            return -1;
        Out.Add(open);
        Stack.push_back({NextId, kind, open, QLatin1StringView(close)});
        return NextId++;
    }

    // Closes the element at index and everything opened after it, then opens those again, so that the tags
    // stay properly nested.
    void Close(size_t index)
    {
        for (size_t k = Stack.size(); k-- > index;)
            Out.Add(Stack[k].Close);
        Stack.erase(Stack.begin() + qsizetype(index));
        for (size_t k = index; k < Stack.size(); ++k)
            Out.Add(Stack[k].Open);
    }

    void CloseTopmost(TKind kind)
    {
        for (size_t k = Stack.size(); k-- > 0;)
            if (Stack[k].Kind == kind) {
                Close(k);
                return;
            }
    }

    void CloseId(int id)
    {
        for (size_t k = Stack.size(); k-- > 0;)
            if (Stack[k].Id == id) {
                Close(k);
                return;
            }
    }

    void EndLine(bool first)
    {
        for (auto it = LE.rbegin(); it != LE.rend(); ++it) {
            if (it->Id < 0)
                Out.Add(it->Marker);
            else
                CloseId(it->Id);
        }
        if (Aligned) {
            QString line = Out.Tail(LineStart).toString();
            alignLine(line);
            Out.ReplaceTail(LineStart, line);
        }
        // No line ends in spaces; indentation at the start of a line (but the first) becomes no-break spaces.
        qsizetype end = Out.Pos();
        while (end > LineStart && Out.At(end - 1) == QLatin1Char(' '))
            --end;
        Out.Truncate(end);
        if (!first && end > LineStart && Out.At(LineStart) == QLatin1Char(' ')) {
            qsizetype k = LineStart;
            while (k < end && Out.At(k) == QLatin1Char(' '))
                ++k;
            QString rest = Out.Tail(k).toString();
            Out.Truncate(LineStart);
            for (qsizetype s = LineStart; s < k; ++s)
                Out.Add(QLatin1StringView("&nbsp;"));
            Out.Add(rest);
        }
        Out.Add(QLatin1StringView("<BR>\r\n"));
    }

    const TRenderOptions& O;
    TColours C;
    bool Colours;
    QRgb FG = 0;
    TOutBuffer Out;
    std::vector<TOpen> Stack;
    std::vector<TLineEnd> LE; // newest last
    QHash<QString, bool> Made;
    bool Bold = false, Italic = false, CodeBlock = false, Aligned = false;
    int NextId = 0;
    qsizetype LineStart = 0;
};

} // namespace

QString HexColor(QRgb C)
{
    return QLatin1Char('#') + HEX(C & 0xFFFFFF);
}

int HeadingPointSize(int Level, int BasePoints)
{
    static const int extra[] = {6, 4, 2, 1};
    return BasePoints + extra[qBound(1, Level, 4) - 1];
}

TDisplayLook DisplayLook(const TRenderOptions& Options)
{
    const TColours c = coloursOf(Options);
    if (Options.Style == THighlightStyle::Colours)
        return {c.Background, c.Link, !c.UnderLineLinks};
    return {Options.PlainBackground, Options.PlainLink, !c.UnderLineLinks};
}

QString ToHTML(TNode* N, const TRenderOptions& Options)
{
    if (!N)
        return {};
    N->Trim();
    if (Options.BLOBs || !N->Document)
        return ToHTML(N->Text, Options);
    TRenderOptions o = Options;
    const TDocument* doc = N->Document;
    o.BLOBs = [doc](const QString& Name) -> std::optional<QByteArray> {
        if (const TBLOB* b = doc->GetBLOB(Name))
            return b->Data;
        return std::nullopt;
    };
    return ToHTML(N->Text, o);
}

QString ToHTML(const QStringList& SL, const TRenderOptions& Options)
{
    TRenderer r(Options, SL);
    return r.Render(SL);
}

void FixHTML(QString& S)
{
    if (!S.contains(QLatin1Char('<')))
        return; // most lines: the live preview runs this over every line of a node on every keystroke
    const auto Fix = [&S](QChar letter) {
        const QChar l = letter.toLower();
        S.replace(QLatin1Char('<') + letter + QLatin1Char('>'), QLatin1String("@{") + letter + QLatin1Char('}'));
        S.replace(QLatin1String("</") + letter + QLatin1Char('>'), QLatin1String("@{U") + letter + QLatin1Char('}'));
        S.replace(QLatin1Char('<') + l + QLatin1Char('>'), QLatin1String("@{") + l + QLatin1Char('}'));
        S.replace(QLatin1String("</") + l + QLatin1Char('>'), QLatin1String("@{u") + l + QLatin1Char('}'));
    };
    Fix(QLatin1Char('B'));
    Fix(QLatin1Char('I'));
}

QString EncodeHTML(const QString& S)
{
    TOutBuffer out(S.size() + 16);
    for (qsizetype i = 0; i < S.size(); ++i) {
        addEncoded(out, S[i]);
        if (S[i] == QLatin1Char('\r') && i + 1 < S.size() && S[i + 1] == QLatin1Char('\n'))
            ++i; // CR LF is one line break
    }
    return out.Result();
}

QString Tokenize(const QString& S)
{
    if (!S.contains(QLatin1String("@{")))
        return S;
    QString r = S;
    static const char* const pairs[][2] = {{"@{B}", "<B>"},   {"@{b}", "<b>"},   {"@{I}", "<I>"},   {"@{i}", "<i>"},
                                           {"@{UB}", "</B>"}, {"@{ub}", "</b>"}, {"@{UI}", "</I>"}, {"@{ui}", "</i>"}};
    for (const auto& p : pairs)
        r.replace(QLatin1String(p[0]), QLatin1String(p[1]));
    return r;
}

QString SPC(int L)
{
    if (L < 1 || L > 79)
        return {};
    QString r;
    r.reserve(L * 6);
    for (int i = 0; i < L; ++i)
        r += QLatin1String("&nbsp;");
    return r;
}

int CharCount(const QString& S)
{
    int n = 0;
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar c = S[i];
        if (c == QLatin1Char('<')) {
            const qsizetype e = S.indexOf(QLatin1Char('>'), i + 1);
            if (e < 0)
                break;
            i = e;
            continue;
        }
        ++n;
        if (c == QLatin1Char('&') &&
            (QStringView(S).mid(i, 4) == QLatin1String("&lt;") || QStringView(S).mid(i, 4) == QLatin1String("&gt;")))
            i += 3;
    }
    return n;
}

int NextSpace(const QString& S, int StartPos)
{
    const int n = int(S.size());
    int i = std::max(StartPos, 1);
    while (i <= n && S[i - 1] == QLatin1Char(' '))
        ++i;
    for (; i <= n; ++i) {
        const QChar c = S[i - 1];
        if (c == QLatin1Char('<')) {
            const qsizetype e = S.indexOf(QLatin1Char('>'), i);
            if (e < 0)
                return 0;
            i = int(e) + 1; // 1-based position of the ">"
        } else if (c == QLatin1Char(' ')) {
            return i;
        }
    }
    return 0;
}

QString AlignHTML(const QString& HTML)
{
    // Line by line: the text before each <BR> gets the alignment passes, then loses its trailing spaces.
    QString r;
    r.reserve(HTML.size() + HTML.size() / 4);
    qsizetype from = 0;
    const QLatin1StringView br("<BR>");
    for (;;) {
        const qsizetype at = HTML.indexOf(br, from);
        QString line = HTML.mid(from, at < 0 ? -1 : at - from);
        if (hasAlignMarker(line))
            alignLine(line);
        if (at < 0) {
            r += line;
            break;
        }
        qsizetype end = line.size();
        while (end > 0 && line[end - 1] == QLatin1Char(' '))
            --end;
        r += QStringView(line).left(end);
        r += br;
        from = at + br.size();
    }
    // Indentation after a line break survives as no-break spaces.
    QString s;
    s.reserve(r.size() + r.size() / 4);
    for (qsizetype i = 0; i < r.size(); ++i) {
        s += r[i];
        if (r[i] == QLatin1Char('\n') && i > 0 && r[i - 1] == QLatin1Char('\r'))
            while (i + 1 < r.size() && r[i + 1] == QLatin1Char(' ')) {
                s += QLatin1String("&nbsp;");
                ++i;
            }
    }
    return s;
}

bool UsesBlockGraphics(const QStringList& Text)
{
    static const QString graphics = [] {
        QString g;
        for (int code = 128; code <= 143; ++code)
            g += ToUniCode(QChar(code));
        return g;
    }();
    for (const QString& line : Text)
        for (QChar c : line)
            if (c.unicode() >= 0x80 && graphics.contains(c))
                return true;
    return false;
}

QChar BlockGraphicsProbe()
{
    return ToUniCode(QChar(129));
}

bool GraphicsFontMissing(const QStringList& Text, const std::function<bool(QChar)>& FontHasGlyph)
{
    return UsesBlockGraphics(Text) && FontHasGlyph && !FontHasGlyph(BlockGraphicsProbe());
}
