// The node editor's text operations, run against an in-memory editing area.
//
// Texts in the tables are written with "\n" for CR LF; "|" marks the caret and "[" ... "]" a selection (caret at
// its end).
#include "editor/textengine.h"

#include "core/document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRegularExpression>

// Exercises TTextEngine against TMemoryEditor, an in-memory editing area that keeps CR LF line
// ends, covering visible lengths, directive tests, word splitting, span tidying, paragraph
// re-flow, alignment and header tags, bold and italic marks and link anchors. Each test builds an
// editor from a marked text with load or editor, runs one engine call and compares the output of
// show or plain, so the markers turn into offsets in the CR LF text and back. The TextEngine
// fixture counts beeps to check refusals. This PrintTo makes failed QString comparisons print as
// quoted text.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// n copies of "abcdefgh" separated by single spaces: nine of them are exactly 80 characters.
QString W(int n)
{
    QStringList words;
    for (int i = 0; i < n; ++i)
        words << QStringLiteral("abcdefgh");
    return words.join(u' ');
}

// Each marker is dropped and its offset taken in the LF text built so far; a selection is used
// only when both brackets appear, otherwise the caret goes to "|" or to 0. For "ab\n|c" the caret
// is 3 in the LF text and 4 in "ab\r\nc". ChangeCount is reset last, so only the engine's own
// changes count.
void load(TMemoryEditor& e, QString marked)
{
    int selStart = -1, selEnd = -1, caret = -1;
    QString plain;
    for (QChar c : marked) {
        if (c == u'[')
            selStart = int(plain.size());
        else if (c == u']')
            selEnd = int(plain.size());
        else if (c == u'|')
            caret = int(plain.size());
        else
            plain += c;
    }
    // Offsets in the CR LF text: one more for every line break before them.
    auto crlf = [&](int pos) { return pos + int(QStringView(plain).left(pos).count(u'\n')); };
    e.SetText(QString(plain).replace(u'\n', QStringLiteral("\r\n")));
    if (selStart >= 0 && selEnd >= 0)
        e.Select(crlf(selStart), crlf(selEnd) - crlf(selStart));
    else
        e.Select(crlf(std::max(caret, 0)), 0);
    e.ChangeCount = 0;
}

TMemoryEditor editor(const QString& marked)
{
    TMemoryEditor e;
    load(e, marked);
    return e;
}

// The "]" goes in first because it lies later; inserting "[" first would push the end offset one
// place on. Offsets are taken in the CR LF text, and line ends become "\n" only afterwards.
QString show(const TMemoryEditor& e)
{
    QString s = e.Text();
    if (e.SelLength() > 0) {
        s.insert(e.SelStart() + e.SelLength(), u']');
        s.insert(e.SelStart(), u'[');
    } else {
        s.insert(e.SelStart(), u'|');
    }
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString plain(const TMemoryEditor& e)
{
    return QString(e.Text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

class TextEngine : public ::testing::Test {
protected:
    // The replaced handler is kept in FOld and put back in TearDown, so the counting lambda, which
    // captures this, does not outlive the fixture.
    void SetUp() override
    {
        FOld = SetBeepHandler([this] { ++Beeps; });
    }
    void TearDown() override { SetBeepHandler(FOld); }

    int Beeps = 0;

private:
    TBeepHandler FOld;
};

struct Case {
    const char* name;
    QString before;
    QString after;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// ---------------------------------------------------------------------------------------------------------------
// Visible length and words

TEST(CharCountTest, CountsWhatTheViewerShows)
{
    // "@@" counts as one character, style codes count nothing and a link counts only its quoted
    // text, 9 for "link text". In the unclosed-quote row, 18 is every character after the quote,
    // "open quote LINK x}"; a lone "@" before a letter counts, so "@x" is 2.
    const struct {
        QString text;
        int count;
    } cases[] = {
        {"plain text", 10},
        {"@@", 1},
        {"a@@b", 3},
        {"@{b}bold@{ub}", 4},
        {"@{\"link text\" LINK Some_long_node_name}", 9},
        {"@{\"a}b\" LINK x}!", 4}, // "}" inside quotes does not end the code
        {"@{h1}@{c}Title", 5},
        {"x@{b", 1},                    // an unclosed code runs to the end
        {"@{\"open quote LINK x}", 18}, // so does an unclosed quote
        {"@x", 2},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTextEngine::CharCount(c.text), c.count) << c.text.toStdString();
}

TEST(DirectiveTest, NodeAndStyleDirectives)
{
    // A bare "@", "@" with a word, and style or header codes count as node directives; alignment
    // codes, the escaped "@@", a leading space and the empty line do not.
    for (const char* s : {"@NODE x", "@image \"DATA:a\"", "@{b}bold", "@{h1}Head", "@", "@{ui}"})
        EXPECT_TRUE(StartsWithNodeDirective(s)) << s;
    for (const char* s : {"text", "@{c}centre", "@{R}right", "@{j}", "@@ at", "", " @NODE"})
        EXPECT_FALSE(StartsWithNodeDirective(s)) << s;

    // Only bold and italic opening or closing codes, in either case and at the very first
    // character, count; a bare "@{u}", headers, alignment and link codes do not.
    for (const char* s : {"@{b}", "@{I}x", "@{Ub}", "@{ui}"})
        EXPECT_TRUE(StartsWithStyleDirective(s)) << s;
    for (const char* s : {"@{h1}", "@{c}", "b", "@{u}", " @{b}", "@{\"b\" LINK x}"})
        EXPECT_FALSE(StartsWithStyleDirective(s)) << s;
}

TEST(GetWordTest, SplitsRunningText)
{
    const struct {
        QString text;
        QStringList words;
    } cases[] = {
        {"one two  three ", {"one ", "two  ", "three "}},
        {"  lead", {"lead"}},
        {"word@{ub} next", {"word", "@{ub} ", "next"}},
        {"@{b}word", {"@{b}", "word"}},
        {"@@{b}x y", {"@@{b}x ", "y"}}, // an escaped at-sign followed by "{b}" is text
        {"@{\"a } b\" LINK n} tail", {"@{\"a } b\" LINK n} ", "tail"}},
        {"@{\"never closed LINK x} more", {"@{\"never closed LINK x} more"}},
        {"(@{\"two words\" LINK n}) x", {"(@{\"two words\" LINK n}) ", "x"}}, // a glued link stays whole
        {"x@@@{\"a b\" LINK n} y", {"x@@@{\"a b\" LINK n} ", "y"}},          // "@@", then a whole link
        {"x@@@{b}y", {"x@@", "@{b}", "y"}},
        {"@{h1}@{c}Title", {"@{h1}", "@{c}", "Title"}},
    };
    // Each GetWord call returns the next word with the spaces after it and moves pos past both, so
    // the loop covers the text; leading spaces are skipped, as "  lead" gives just "lead". A code
    // forms its own word, while text glued to a link stays with it.
    for (const auto& c : cases) {
        QStringList words;
        qsizetype pos = 0;
        while (pos < c.text.size())
            words << GetWord(c.text, pos);
        EXPECT_EQ(words, c.words) << c.text.toStdString();
    }
}

// Spans of the given letter join when up to five spaces lie between them and vanish when they hold
// nothing or only such spaces; six spaces or a line break leave them alone. Letters match in any
// case, the first opening and last closing codes keep their spelling, and in the last row removing
// the inner pair empties the outer one, which goes too.
TEST(TidyUpTest, MergesAndRemovesSpans)
{
    const struct {
        QString before;
        QChar letter;
        QString after;
    } cases[] = {
        {"@{b}a@{ub}@{b}b@{ub}", 'B', "@{b}ab@{ub}"},
        {"@{b}a@{ub} @{b}b@{ub}", 'B', "@{b}a b@{ub}"},
        {"@{b}a@{UB}     @{B}b@{ub}", 'B', "@{b}a     b@{ub}"},
        {"@{b}a@{ub}      @{b}b@{ub}", 'B', "@{b}a@{ub}      @{b}b@{ub}"}, // six spaces: left alone
        {"x@{b}@{ub}y", 'B', "xy"},
        {"x@{b}   @{ub}y", 'B', "x   y"},
        {"x@{b}      @{ub}y", 'B', "x@{b}      @{ub}y"},
        {"@{b}a@{ub}\r\n@{b}b@{ub}", 'B', "@{b}a@{ub}\r\n@{b}b@{ub}"}, // not across a line break
        {"@{i}a@{ui} @{i}b@{ui}", 'I', "@{i}a b@{ui}"},
        {"@{I}a@{Ui} @{i}b@{UI}", 'i', "@{I}a b@{UI}"},
        {"@{i}a@{ui} @{i}b@{ui}", 'B', "@{i}a@{ui} @{i}b@{ui}"},
        {"@{b}@{b}@{ub}@{ub}", 'B', ""}, // a removal that joins a new empty span
    };
    for (const auto& c : cases) {
        QString r = c.before;
        TidyUp(r, c.letter);
        EXPECT_EQ(r, c.after) << c.before.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Re-flow

class WrapTest : public TextEngine, public ::testing::WithParamInterface<Case> {};

TEST_P(WrapTest, ReflowsTheCaretParagraph)
{
    TMemoryEditor e = editor(GetParam().before);
    TTextEngine(e).Wrap();
    EXPECT_EQ(show(e), GetParam().after);
    EXPECT_EQ(Beeps, 0);
    EXPECT_GT(e.ChangeCount, 0);
}

// Its shown text is eight characters, so it counts like one word of W: W(8) is 71, plus a space
// and the link makes exactly 80, pushing "xyz" to the next line.
const QString Link = QStringLiteral("@{\"abcdefgh\" LINK A_very_long_node_name_indeed}");

// Alignment codes end up once, in lower case, at the front: centre and right repeat on every line,
// full justify on all but the last, and mixed ones are dropped. Open bold and italic spans close
// at each line end and reopen on the next in nesting order; in "bold across a break", "ab " plus
// W(8) is 74 and the next word would make 83.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapTest,
    ::testing::Values(
        Case{"breaks at 80", "|" + W(12) + "\n", W(9) + "\n" + W(3) + "|\n"},
        Case{"joins short lines", "|  abc  \n   def ghi   \n", "abc def ghi|\n"},
        Case{"long word alone", "ab |" + QString(90, 'x') + " cd\n", "ab\n" + QString(90, 'x') + "\ncd|\n"},
        Case{"link counts its text", "|" + W(8) + " " + Link + " xyz\n", W(8) + " " + Link + "\nxyz|\n"},
        Case{"@@ counts one", "|" + W(8) + " abcdefg@@ xyz\n", W(8) + " abcdefg@@\nxyz|\n"},
        Case{"style codes count nothing", "|" + W(8) + " @{b}abcdefgh@{ub} xyz\n", W(8) + " @{b}abcdefgh@{ub}\nxyz|\n"},
        Case{"centre on every line", "@{c}|" + W(12) + "\n", "@{c}" + W(9) + "\n@{c}" + W(3) + "|\n"},
        Case{"right code on a later line", "abc\n@{R}|def\n", "@{r}abc def|\n"},
        Case{"centre before carried bold", "|@{C}@{b}" + W(12) + "@{ub}\n",
             "@{c}@{b}" + W(9) + "@{ub}\n@{c}@{b}" + W(3) + "@{ub}|\n"},
        Case{"full justify all but last", "|@{j}" + W(12) + "\n", "@{j}" + W(9) + "\n" + W(3) + "|\n"},
        Case{"one-line full justify", "|@{J}abc def\n", "abc def|\n"},
        Case{"mixed alignments dropped", "|@{c}" + W(3) + "\n@{r}" + W(2) + "\n", W(5) + "|\n"},
        Case{"repeated alignment codes", "|@{c}@{C}abc\n@{c}def\n", "@{c}abc def|\n"},
        Case{"indented alignment is a word", "| @{c}" + W(12) + "\n", "@{c}" + W(9) + "\n" + W(3) + "|\n"},
        Case{"bold across a break", "|ab @{b}" + W(12) + "@{ub}\n",
             "ab @{b}" + W(8) + "@{ub}\n@{b}" + W(4) + "@{ub}|\n"},
        Case{"bold and italic across a break", "|ab @{b}@{i}" + W(12) + "@{ui}@{ub}\n",
             "ab @{b}@{i}" + W(8) + "@{ui}@{ub}\n@{b}@{i}" + W(4) + "@{ui}@{ub}|\n"},
        Case{"italic closed, bold still open", "|ab @{b}@{i}" + W(3) + "@{ui} " + W(9) + "@{ub}\n",
             "ab @{b}@{i}" + W(3) + "@{ui} " + W(5) + "@{ub}\n@{b}" + W(4) + "@{ub}|\n"},
        // A closing code that lands at the start of a line closes the span there: the lines after it stay plain.
        Case{"closing code starts a line", "|abcdefgh @{b}" + W(8) + " @{ub}" + W(12) + "\n",
             "abcdefgh @{b}" + W(8) + "@{ub}\n" + W(9) + "\n" + W(3) + "|\n"},
        // An opening code that ends a line moves to the next one without leaving a space behind.
        Case{"opening code ends a line", "|" + W(8) + " @{b} " + W(3) + "@{ub}\n", W(8) + "\n@{b}" + W(3) + "@{ub}|\n"},
        Case{"spans joined by a space merge", "|x @{b}abc@{ub} @{b}def@{ub}\n", "x @{b}abc def@{ub}|\n"},
        Case{"empty span removed", "|abc @{b} @{ub}def\n", "abc  def|\n"},
        Case{"trailing blank lines go", "|abc\n\n\n", "abc|\n"},
        Case{"text below kept", "|abc\ndef\n\nnext  \n", "abc def|\n\nnext\n"},
        Case{"empty first line kept", "\nabc\n|def\n", "\nabc def|\n"},
        Case{"directive above bounds", "@TITLE x\nabc\n|def\n\nxyz\n", "@TITLE x\nabc def|\n\nxyz\n"},
        Case{"directive on line 0", "@TITLE x\n|abc\n", "@TITLE x\nabc|\n"},
        Case{"bold line above bounds", "@{b}bold@{ub}\nabc\n|def\n", "@{b}bold@{ub}\nabc def|\n"},
        Case{"blank line is not a bound", "abc\n   \n|def\n", "abc def|\n"},
        Case{"bold line below joins", "|abc\n@{b}def@{ub}\n", "abc @{b}def@{ub}|\n"},
        Case{"image line below bounds", "abc\n|def\n@IMAGE \"DATA:pic\"\nghi\n",
             "abc def|\n@IMAGE \"DATA:pic\"\nghi\n"}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // Parameter names may hold only letters, digits and underscores, so every other character
        // becomes "_".
        return QString::fromLatin1(info.param.name).replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
    });

// Each caret line makes Wrap beep once and leaves text, caret and ChangeCount as they were. Beeps
// is not reset before the last check, so 2 is one beep from the final loop pass plus one for the
// caret past the end.
TEST_F(TextEngine, WrapRefusesBlankAndDirectiveLines)
{
    for (const char* text : {"@NODE Main\nabc\n", "@{b}bold\nabc\n", "   \nabc\n", "\nabc\n", "@image x\nabc\n"}) {
        TMemoryEditor e = editor(QString("|") + text);
        const QString before = show(e);
        Beeps = 0;
        TTextEngine(e).Wrap();
        EXPECT_EQ(Beeps, 1) << text;
        EXPECT_EQ(show(e), before) << text;
        EXPECT_EQ(e.ChangeCount, 0) << text;
    }
    // The caret past the last line break stands on no line.
    TMemoryEditor e = editor("abc\n|");
    TTextEngine(e).Wrap();
    EXPECT_EQ(Beeps, 2);
}

// A second pass with the caret at 0 must find nothing to change in what the first pass wrote,
// carried codes included.
TEST_F(TextEngine, SecondReflowChangesNothing)
{
    const QString texts[] = {
        W(30),
        "@{c}" + W(25),
        "@{j}" + W(25),
        "ab @{b}" + W(12) + "@{ub} " + W(3) + " @{i}" + W(15) + "@{ui}",
        W(7) + " " + Link + " " + W(20),
        "abcdefgh @{b}" + W(8) + " @{ub}" + W(12),
    };
    for (const QString& text : texts) {
        TMemoryEditor e = editor("|" + text + "\n");
        TTextEngine(e).Wrap();
        const QString once = plain(e);
        e.Select(0, 0);
        TTextEngine(e).Wrap();
        EXPECT_EQ(plain(e), once) << text.toStdString();
    }
}

TEST_F(TextEngine, ReflowedLinesFitAndBreakBetweenWords)
{
    // Words of many lengths, codes and links, so that lines end at every kind of boundary.
    QStringList words;
    // Word i has 1 + (i * 7) % 13 letters, so word 1 is eight "b"s; bold opens where i % 17 is 3
    // and closes where it is 9, every 23rd word from 5 becomes a link, and every 29th from 7 gets
    // "@@".
    for (int i = 0; i < 400; ++i) {
        QString w(1 + (i * 7) % 13, QChar(u'a' + i % 26));
        if (i % 17 == 3)
            w = "@{b}" + w;
        if (i % 17 == 9)
            w += "@{ub}";
        if (i % 23 == 5)
            w = QStringLiteral("@{\"%1 x\" LINK Node_%2}").arg(w).arg(i);
        if (i % 29 == 7)
            w += "@@";
        words << w;
    }
    const QString text = words.join(u' ');
    TMemoryEditor e = editor("|" + text + "\n");
    TTextEngine(e).Wrap();

    const QStringList lines = e.Lines();
    ASSERT_GT(lines.size(), 20);
    QString rejoined;
    for (const QString& line : lines) {
        // Each link's text holds " x" before its closing quote, so its code contains " LINK " once
        // and the counts below match only while no link is split.
        EXPECT_LE(TTextEngine::CharCount(line), LineWidth) << line.toStdString();
        EXPECT_FALSE(line.endsWith(u' ')) << line.toStdString();
        // Every link code is whole on its line.
        EXPECT_EQ(line.count("@{\""), line.count(" LINK ")) << line.toStdString();
    }
    // Apart from the carried codes, only line breaks were put between the words.
    for (const QString& line : lines)
        rejoined += (rejoined.isEmpty() ? "" : " ") + line;
    // Wrap may add or drop bold and italic codes at breaks and turn spaces into line breaks, so
    // both go, in any case, before comparing; every other character must survive in order.
    auto strip = [](QString s) {
        return s.remove(QRegularExpression("@\\{u?[bi]\\}", QRegularExpression::CaseInsensitiveOption)).remove(u' ');
    };
    EXPECT_EQ(strip(rejoined), strip(text));
}

TEST(GetParagraphTest, EndsWithTheText)
{
    TMemoryEditor e = editor("@NODE x\nab|c\ndef\n");
    int start = -1, len = -1;
    ASSERT_TRUE(TTextEngine(e).GetParagraph(start, len));
    // Start 9 lies just past "@NODE x\r\n", which stays out of the paragraph; in the second text
    // the blank line ends it, so "xyz" is not included.
    EXPECT_EQ(start, 9);
    EXPECT_EQ(len, 10); // "abc\r\ndef\r\n", within the text
    EXPECT_EQ(e.Text().mid(start, len), "abc\r\ndef\r\n");

    load(e, "abc\nd|ef\n\nxyz\n");
    ASSERT_TRUE(TTextEngine(e).GetParagraph(start, len));
    EXPECT_EQ(e.Text().mid(start, len), "abc\r\ndef\r\n");
}

TEST(TraceTest, OffByDefaultAndNamesTheCounts)
{
    EXPECT_FALSE(lcReflow().isDebugEnabled());

    // Static because qInstallMessageHandler takes a plain function pointer, which only a
    // capture-free lambda converts to; handler and filter rules are restored before any check, so
    // a failure leaves tracing off.
    static QStringList messages;
    messages.clear();
    QLoggingCategory::setFilterRules("tarnbrook.editor.reflow.debug=true");
    const QtMessageHandler old =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
    TMemoryEditor e = editor("|ab\n5%1\n");
    TTextEngine(e).Wrap();
    qInstallMessageHandler(old);
    QLoggingCategory::setFilterRules(QString());

    // Lines show "<BR>" before each stored break, the joined paragraph keeps one trailing space,
    // and "%1" in the text reaches the messages as written.
    EXPECT_THAT(messages, ::testing::Contains(QString("Pre-Paragraph: ab<BR>\n5%1<BR>\n")));
    EXPECT_THAT(messages, ::testing::Contains(QString("Post-Paragraph: ab 5%1 ")));
    EXPECT_THAT(messages, ::testing::Contains(QString("CharCount(\"ab 5%1\")=6")));
    EXPECT_THAT(messages, ::testing::Contains(QString("Fixed: ab 5%1<BR>")));
}

// ---------------------------------------------------------------------------------------------------------------
// Tagging lines

TEST_F(TextEngine, JustifyTagsTheMarkedLines)
{
    // One lower-case alignment code replaces the leading ones on each line the caret or selection
    // touches; headers and later codes stay, trailing spaces go, and the caret lands at the next
    // line's start. Unlike Wrap, an empty line is tagged.
    const struct {
        QString before;
        QChar token;
        QString after;
    } cases[] = {
        {"|abc  \n", 'C', "@{c}abc\n|"},
        {"abc\nd|ef\nghi\n", 'C', "abc\n@{c}def\n|ghi\n"},
        {"[@{r}@{h2}abc\ndef]\n", 'C', "@{c}@{h2}abc\n@{c}def\n|"},
        {"x[abc\n]def\n", 'R', "@{r}xabc\n|def\n"}, // a selection ending at a line start leaves that line
        {"@{j}@{C}abc\n|", 'R', "@{j}@{C}abc\n|"},  // the caret on no line tags nothing
        {"|@{j}@{C}abc\n", 'R', "@{r}abc\n|"},
        {"|@{h1}@{R}abc @{c}\n", 'J', "@{j}@{h1}abc @{c}\n|"},
        {"|@{b}x@{ub}\n", 'c', "@{c}@{b}x@{ub}\n|"},
        {"|\n", 'C', "@{c}\n|"},
    };
    for (const auto& c : cases) {
        TMemoryEditor e = editor(c.before);
        TTextEngine(e).Justify(c.token);
        EXPECT_EQ(show(e), c.after) << c.before.toStdString();
        EXPECT_GT(e.ChangeCount, 0);
        EXPECT_EQ(e.FocusCount, 1);
    }
}

// A header code goes before the alignment code and replaces any earlier header; these calls leave
// FocusCount at 0, and the menu caption "Mark Header 4" yields level 4.
TEST_F(TextEngine, HeaderTagsKeepAlignment)
{
    const struct {
        QString before;
        int level;
        QString after;
    } cases[] = {
        {"|@{c}abc\n", 2, "@{h2}@{c}abc\n"},
        {"[@{h1}@{c}abc\n@{h4}def]\n", 3, "@{h3}@{c}abc\n@{h3}def\n"},
        {"abc\n|def\n", 1, "abc\n@{h1}def\n"},
    };
    for (const auto& c : cases) {
        TMemoryEditor e = editor(c.before);
        TTextEngine(e).HeaderBtnClick(c.level);
        EXPECT_EQ(plain(e), c.after) << c.before.toStdString();
        EXPECT_EQ(e.FocusCount, 0);
    }
    TMemoryEditor e = editor("|@{r}abc\n");
    TTextEngine(e).HeaderItemClick("Mark Header 4");
    EXPECT_EQ(plain(e), "@{h4}@{r}abc\n");
    // Then centring puts the alignment first and keeps the heading.
    e.Select(0, 0);
    TTextEngine(e).Justify('C');
    EXPECT_EQ(plain(e), "@{c}@{h4}abc\n");
}

// The code matches in any case and every copy goes from the run of codes opening the line, past a
// link code too, but not after text, a leading space or in an unclosed code.
TEST(StripTest, RemovesOnlyFromTheLeadingCodes)
{
    const struct {
        QString line, code, after;
    } cases[] = {
        {"@{r}@{h2}abc", "@{R}", "@{h2}abc"},
        {"@{h2}@{r}abc", "@{r}", "@{h2}abc"},
        {"@{c}@{c}abc", "@{c}", "abc"},
        {"abc@{r}", "@{r}", "abc@{r}"},
        {" @{r}abc", "@{r}", " @{r}abc"},
        {"@{r}", "@{r}", ""},
        {"@{r", "@{r}", "@{r"},
        {"@{\"x\" LINK a}@{r}b", "@{r}", "@{\"x\" LINK a}b"},
    };
    for (const auto& c : cases) {
        QString s = c.line;
        TTextEngine::Strip(s, c.code);
        EXPECT_EQ(s, c.after) << c.line.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Bold, italic, links

TEST_F(TextEngine, MarkSurroundsTheSelection)
{
    // Lower-case codes go around the selection, which stays on the original text, and the top line
    // is kept; with nothing selected Mark beeps and changes nothing.
    TMemoryEditor e = editor("one\ntwo\nab[cd]ef\n");
    e.SetTopLine(2);
    TTextEngine(e).Mark('B');
    EXPECT_EQ(show(e), "one\ntwo\nab@{b}[cd]@{ub}ef\n");
    EXPECT_EQ(e.TopLine(), 2);

    load(e, "[x\ny]\n");
    TTextEngine(e).Mark('i');
    EXPECT_EQ(show(e), "@{i}[x\ny]@{ui}\n");
    EXPECT_EQ(Beeps, 0);

    load(e, "ab|cd\n");
    TTextEngine(e).Mark('B');
    EXPECT_EQ(show(e), "ab|cd\n");
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(e.ChangeCount, 0);
}

// Logs each dialog call as its texts joined by "|", keeps the list offered, and on an accepted
// list answer writes target into value; the lambdas capture this, so it must outlive the prompts.
struct Prompts {
    int buttonAnswer = 0;
    bool listOk = true;
    QString target = "Main Menu";
    QStringList calls, offered;

    TAnchorPrompts get()
    {
        TAnchorPrompts p;
        p.AskButtons = [this](const QString& caption, const QString& message, const QStringList& buttons) {
            calls << caption + "|" + message + "|" + buttons.join(',');
            return buttonAnswer;
        };
        p.AskList = [this](const QString& caption, const QString& prompt, QString& value, const QStringList& values) {
            calls << caption + "|" + prompt + "|" + value;
            offered = values;
            if (listOk)
                value = target;
            return listOk;
        };
        return p;
    }
};

const QStringList Names = {"Main Menu", "Index", "Other"};

// One list question with an empty start value, the names offered as given; the selection stays on
// the linked text and the top line is kept.
TEST_F(TextEngine, AnchorMakesALink)
{
    Prompts prompts;
    TMemoryEditor e = editor("top\nsee [the node] here\n");
    e.SetTopLine(1);
    TTextEngine(e).Anchor(Names, prompts.get());
    EXPECT_EQ(show(e), "top\nsee @{\"[the node]\" LINK Main Menu} here\n");
    EXPECT_EQ(e.TopLine(), 1);
    EXPECT_EQ(prompts.calls, QStringList{"Make Anchor (Link)|Node to link to:|"});
    EXPECT_EQ(prompts.offered, Names);
}

// The document's node names are offered in the order they were added, not sorted.
TEST_F(TextEngine, AnchorOffersTheDocumentsNodes)
{
    TDocument doc;
    doc.AddNode("Zeta");
    doc.AddNode("Main Menu");
    doc.AddNode("Alpha");
    Prompts prompts;
    TMemoryEditor e = editor("[x]\n");
    TTextEngine(e).Anchor(doc, prompts.get());
    EXPECT_EQ(prompts.offered, (QStringList{"Zeta", "Main Menu", "Alpha"}));
    EXPECT_EQ(plain(e), "@{\"x\" LINK Main Menu}\n");
}

// Markup brings up Strip/Cancel before the list; answer 0 drops style and header codes, a bare
// "@{", and whole link codes with their shown text.
TEST_F(TextEngine, AnchorStripsMarkupWhenAsked)
{
    const struct {
        QString before, after;
    } cases[] = {
        {"x [@{b}word@{ub}] y\n", "x @{\"[word]\" LINK Main Menu} y\n"},
        {"[a@{b]\n", "@{\"[ab]\" LINK Main Menu}\n"},
        {"[@{h1}@{\"in\" LINK z}out]\n", "@{\"[out]\" LINK Main Menu}\n"},
    };
    for (const auto& c : cases) {
        Prompts prompts;
        TMemoryEditor e = editor(c.before);
        TTextEngine(e).Anchor(Names, prompts.get());
        EXPECT_EQ(show(e), c.after) << c.before.toStdString();
        ASSERT_EQ(prompts.calls.size(), 2);
        EXPECT_EQ(prompts.calls[0],
                  "Markup Codes encountered|Anchor Text contains Markup Codes! This is not supported!|Strip,Cancel");
    }
}

TEST_F(TextEngine, AnchorCancelledOrWithoutSelectionChangesNothing)
{
    // Answers 1 and -1 both end the command after the markup question, with no list and no change.
    for (int answer : {1, -1}) {
        Prompts prompts;
        prompts.buttonAnswer = answer;
        TMemoryEditor e = editor("x [@{b}word@{ub}] y\n");
        TTextEngine(e).Anchor(Names, prompts.get());
        EXPECT_EQ(show(e), "x [@{b}word@{ub}] y\n");
        EXPECT_EQ(prompts.calls.size(), 1);
        EXPECT_EQ(e.ChangeCount, 0);
    }

    Prompts prompts;
    prompts.listOk = false;
    TMemoryEditor e = editor("x [word] y\n");
    TTextEngine(e).Anchor(Names, prompts.get());
    EXPECT_EQ(show(e), "x [word] y\n");
    EXPECT_EQ(e.ChangeCount, 0);

    // Nothing selected: select everything, ask nothing.
    Prompts none;
    load(e, "ab|c\ndef\n");
    TTextEngine(e).Anchor(Names, none.get());
    EXPECT_EQ(show(e), "[abc\ndef\n]");
    EXPECT_TRUE(none.calls.isEmpty());
    EXPECT_EQ(e.ChangeCount, 0);
    EXPECT_EQ(Beeps, 0);
}

TEST_F(TextEngine, AnchorRefusesTextItsLinkCodeCouldNotHold)
{
    // A double quote would end the link text early and a line break would split the code: neither reads back.
    for (const QString before : {"say [\"hi\"] now\n", "two [lines\nhere] x\n", "[@{b}a\"b@{ub}]\n"}) {
        // Refused before any question, even with markup in the third text: one beep, and
        // AnchorRefusal goes to Refused.
        Prompts prompts;
        QStringList refused;
        TAnchorPrompts p = prompts.get();
        p.Refused = [&refused](const QString& m) { refused << m; };
        TMemoryEditor e = editor(before);
        const int beeps = Beeps;
        TTextEngine(e).Anchor(Names, p);
        EXPECT_EQ(show(e), before) << before.toStdString();
        EXPECT_EQ(Beeps, beeps + 1);
        EXPECT_EQ(refused, QStringList{AnchorRefusal});
        EXPECT_TRUE(prompts.calls.isEmpty());
        EXPECT_EQ(e.ChangeCount, 0);
    }
    // Quotes inside a code that Strip removes are no reason to refuse.
    Prompts prompts;
    TMemoryEditor e = editor("[@{\"in\" LINK z}out]\n");
    TTextEngine(e).Anchor(Names, prompts.get());
    EXPECT_EQ(plain(e), "@{\"out\" LINK Main Menu}\n");
}

TEST_F(TextEngine, CodesAreNotWrittenWhereTheyWouldChangeWhatTheTextShows)
{
    // A selection that starts or ends inside a code or an "@@", or just after a lone "@", cannot take codes:
    // they would break the code or pair with the "@" into "@@".
    for (const QString before : {"a @{b[}x] c\n", "a [x@{u]b} c\n", "a @[@x] c\n", "a x@[y] c\n", "a [x@]y c\n"}) {
        // Mark and then Anchor on the same unchanged text each add one beep.
        TMemoryEditor e = editor(before);
        const int beeps = Beeps;
        TTextEngine(e).Mark('B');
        EXPECT_EQ(show(e), before) << before.toStdString();
        EXPECT_EQ(Beeps, beeps + 1) << before.toStdString();

        Prompts prompts;
        TTextEngine(e).Anchor(Names, prompts.get());
        EXPECT_EQ(show(e), before) << before.toStdString();
        EXPECT_EQ(Beeps, beeps + 2) << before.toStdString();
        EXPECT_TRUE(prompts.calls.isEmpty());
    }
    // Next to a whole "@@" or code they are fine, and a link shows "@@" as the "@" it stood for.
    TMemoryEditor e = editor("a @@x [@@y@{b}] c\n");
    Prompts prompts;
    TTextEngine(e).Anchor(Names, prompts.get());
    EXPECT_EQ(plain(e), "a @@x @{\"@y\" LINK Main Menu} c\n");
}

TEST_F(TextEngine, ReflowKeepsALoneAtSignBeforeACarriedCode)
{
    // The line ends in bold after "x@": the closing code must not turn "@" + "@{ub}" into "@@" + "{ub}".
    const QString text = "a @{b}" + W(8) + " x@ tailword@{ub}";
    TMemoryEditor e = editor("|" + text + "\n");
    TTextEngine(e).Wrap();
    EXPECT_EQ(e.Lines().join(u'|').toStdString(), ("a @{b}" + W(8) + " x@@@{ub}|@{b}tailword@{ub}").toStdString());
    // "@@{ub}" written by the user is text, not a span to tidy away.
    load(e, "|a@@{ub} @{b}b\n");
    TTextEngine(e).Wrap();
    EXPECT_EQ(plain(e), "a@@{ub} @{b}b\n");
}

TEST(MemoryEditorTest, KeepsEveryLineEndedByCrLf)
{
    TMemoryEditor e;
    e.SetText("a\rb\nc\r\nd");
    EXPECT_EQ(e.Text(), "a\r\nb\r\nc\r\nd\r\n");
    EXPECT_EQ(e.Lines(), (QStringList{"a", "b", "c", "d"}));
    e.Select(9, 0);
    EXPECT_EQ(e.CaretLine(), 3);
    e.SetText("");
    EXPECT_EQ(e.Text(), "");
    EXPECT_EQ(e.CaretLine(), 0);
}

} // namespace
