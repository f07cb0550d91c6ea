// The node renderer: inline codes, both highlight styles, alignment, pictures and malformed lines.
#include "core/charset.h"
#include "core/document.h"
#include "htmlcheck.h"
#include "render/config.h"
#include "render/picturestore.h"
#include "render/render.h"
#include "zx/makescreen.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// The FontStyles head has a white page and black text; the Colours head below takes TConfig's
// default background and text colours.
const QString FontStylesHead = QStringLiteral("<BODY BGCOLOR=\"#ffffff\"><FONT COLOR=\"#000000\">");
const QString ColoursHead = QStringLiteral("<BODY BGCOLOR=\"#494949\"><FONT COLOR=\"#b6b6b6\">");
const QString Tail = QStringLiteral("</FONT></BODY>");
// Every rendered line ends in this, carriage return included.
const QString BR = QStringLiteral("<BR>\r\n");

// Renders with default options apart from the chosen highlight style.
QString render(const QStringList& lines, THighlightStyle style = THighlightStyle::FontStyles)
{
    TRenderOptions o;
    o.Style = style;
    return ToHTML(lines, o);
}

// The page between the opening tags and the closing ones.
QString body(const QStringList& lines, THighlightStyle style = THighlightStyle::FontStyles)
{
    // Each caller's page is checked for the right head and tail and for balanced tags before the
    // body is cut out.
    const QString html = render(lines, style);
    const QString head = style == THighlightStyle::Colours ? ColoursHead : FontStylesHead;
    EXPECT_TRUE(html.startsWith(head)) << html.toStdString();
    EXPECT_TRUE(html.endsWith(Tail)) << html.toStdString();
    EXPECT_EQ(htmlcheck::problem(html), QString()) << html.toStdString();
    return html.mid(head.size(), html.size() - head.size() - Tail.size());
}

QString nbsp(int n)
{
    return QStringLiteral("&nbsp;").repeated(n);
}

// Even an empty node gets a whole page: head and tail with nothing between them.
TEST(Render, EmptyNode)
{
    EXPECT_EQ(render({}), QStringLiteral("<BODY BGCOLOR=\"#ffffff\"><FONT COLOR=\"#000000\"></FONT></BODY>"));
    EXPECT_EQ(render({}, THighlightStyle::Colours), ColoursHead + Tail);
}

TEST(Render, FontStylesLines)
{
    struct Case {
        QStringList lines;
        QString expected;
    };
    const Case cases[] = {
        {{"a < b & c"}, "a &lt; b &amp; c" + BR},
        {{QString("a") + QChar(0xA0) + "b" + QChar(0xFF)}, "a&nbsp;b&nbsp;" + BR},
        {{"x @@ y @( z @# w"}, "x @ y &copy; z @# w" + BR},
        {{"@{h1}Title"}, "<H1>Title</H1>" + BR},
        {{"@{H4}a @{h2}b"}, "<H4>a <H2>b</H2></H4>" + BR},
        {{"@{b}bold@{ub}"}, "<B>bold</B>" + BR},
        {{"@{B}a", "b@{UB}c"}, "<B>a" + BR + "b</B>c" + BR},
        {{"@{i}a@{ui}"}, "<I>a</I>" + BR},
        {{"@{b}a", "b"}, "<B>a" + BR + "b" + BR + "</B>"},
        {{"a@{nonsense}b@{}c"}, "abc" + BR},
        {{"@{\"Go there\" LINK Main Menu}"}, "<A HREF=\"#MAIN MENU\">Go there</A>" + BR},
        {{"@{\"Go\" link x}"}, "<A HREF=\"#X\">Go</A>" + BR},
        // No label vanishes: another command shows it as text, a link in a label shows its own, a label may hold
        // quotation marks, and a web address is its own target.
        {{"@{\"Go\" ALINK x}"}, "Go" + BR},
        {{"a @{\"label\" FOO bar} b"}, "a label b" + BR},
        {{"@{\"see @{\"inner\" LINK Main} here\" LINK Y}"}, "<A HREF=\"#Y\">see inner here</A>" + BR},
        {{"@{\"\"Word\"\" LINK X}"}, "<A HREF=\"#X\">\"Word\"</A>" + BR},
        {{"@{\"say \"hi\" now\" LINK X}"}, "<A HREF=\"#X\">say \"hi\" now</A>" + BR},
        {{"@{\"Site\" LINK https://example.org/a_b}"}, "<A HREF=\"https://example.org/a_b\">Site</A>" + BR},
        {{"@{\"@{b}Bold@{ub} link\" LINK x}"}, "<A HREF=\"#X\"><b>Bold</b> link</A>" + BR},
        {{"@{\"a<b\" LINK  x }"}, "<A HREF=\"#X\">a&lt;b</A>" + BR},
        {{"@{\"x\" LINK a{b}c}"}, "<A HREF=\"#A{B}C\">x</A>" + BR},
        {{"first", "   indented  "}, "first" + BR + nbsp(3) + "indented" + BR},
        {{"  first line"}, "  first line" + BR},
        {{"a", "   "}, "a" + BR + BR},
        {{"ends with spaces   "}, "ends with spaces" + BR},
    };
    // The lines joined by "|" name the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(body(c.lines), c.expected) << c.lines.join('|').toStdString();
}

TEST(Render, ColoursStyle)
{
    const auto C = THighlightStyle::Colours;
    const QString bold = "<FONT COLOR=\"#b6b600\">", italic = "<FONT COLOR=\"#ffffff\">",
                  boldItalic = "<FONT COLOR=\"#ffff00\">";
    // In Colours style, headings are colour runs rather than H tags, and each level takes its own
    // HeadColors entry.
    EXPECT_EQ(body({"@{h1}Title"}, C), "<FONT COLOR=\"#00ff00\">Title</FONT>" + BR);
    EXPECT_EQ(body({"@{h2}a", "@{h3}b", "@{h4}c"}, C), "<FONT COLOR=\"#00b600\">a</FONT>" + BR +
                                                           "<FONT COLOR=\"#00ffff\">b</FONT>" + BR +
                                                           "<FONT COLOR=\"#00b6b6\">c</FONT>" + BR);
    EXPECT_EQ(body({"@{b}bold@{ub} plain"}, C), bold + "bold</FONT> plain" + BR);
    EXPECT_EQ(body({"@{i}it@{ui}"}, C), italic + "it</FONT>" + BR);
    // Both on: the bold-italic colour; one off again: the colour of the other.
    EXPECT_EQ(body({"@{b}a@{i}b@{ub}c@{ui}d"}, C),
              bold + "a</FONT>" + boldItalic + "b</FONT>" + italic + "c</FONT>d" + BR);
    // Across line ends, until switched off.
    EXPECT_EQ(body({"@{b}one", "two@{ub}three"}, C), bold + "one" + BR + "two</FONT>three" + BR);
    // Unbalanced codes write nothing unbalanced.
    EXPECT_EQ(body({"@{ub}@{ui}x@{b}@{b}y@{ub}@{ub}"}, C), "x" + bold + "y</FONT>" + BR);
    // A link label keeps lower-case B tags even in Colours style.
    EXPECT_EQ(body({"@{\"@{b}Bold@{ub} link\" LINK x}"}, C), "<A HREF=\"#X\"><b>Bold</b> link</A>" + BR);
}

TEST(Render, DisplayLook)
{
    TRenderOptions o;
    TDisplayLook look = DisplayLook(o);
    // FontStyles gives a white background and blue links; in Colours style both come from the
    // configuration's defaults.
    EXPECT_EQ(look.Background, 0xFFFFFFu);
    EXPECT_EQ(look.Link, 0x0000FFu);
    EXPECT_FALSE(look.UnderlineOnHover);
    o.Style = THighlightStyle::Colours;
    look = DisplayLook(o);
    EXPECT_EQ(look.Background, 0x494949u);
    EXPECT_EQ(look.Link, 0xFF00FFu);
}

TEST(Render, TagsStayNested)
{
    // Bold opened inside a heading runs on after the heading ends with its line.
    EXPECT_EQ(body({"@{h1}a@{b}b", "c@{ub}"}), "<H1>a<B>b</B></H1><B>" + BR + "c</B>" + BR);
    // Switching italic off inside bold that was opened later keeps bold going.
    EXPECT_EQ(body({"@{i}a@{b}b@{ui}c@{ub}"}), "<I>a<B>b</B></I><B>c</B>" + BR);
    // Bold or italic left open inside a label is closed before </A>, and a stray @{ub} there
    // writes nothing.
    EXPECT_EQ(body({"@{\"@{b}x\" LINK y}"}), "<A HREF=\"#Y\"><b>x</b></A>" + BR);
    EXPECT_EQ(body({"@{\"x@{ub}@{i}\" LINK y}"}), "<A HREF=\"#Y\">x<i></i></A>" + BR);
    // These lines are not compared; body() alone must find their tags balanced in both styles.
    for (const auto style : {THighlightStyle::FontStyles, THighlightStyle::Colours})
        for (const QStringList& lines : {QStringList{"@{x}@{b}@{h1}a@{ux}b@{ub}@{i}@{x}"},
                                         {"@code", "@{ux}@{b}", "@endcode x"},
                                         {"@{h1}@{h2}@{b}@{c}@{i}x@{ub}"},
                                         {"@{ux}@{ux}", "@endcode", "@{ui}"}})
            body(lines, style);
}

TEST(Render, DeepNestingStaysSmall)
{
    // Every heading that ends closes and reopens the fonts opened after it; their number is capped.
    const QString line = QString("@{h1}").repeated(3000) + QString("@{x}").repeated(3000) + "x";
    for (const auto style : {THighlightStyle::FontStyles, THighlightStyle::Colours}) {
        // Two such lines give 12000 opening codes, and the page must still stay under 200000
        // characters.
        const QString html = body({line, line, "@{b}@{i}@{ub}@{ui}"}, style);
        EXPECT_LT(html.size(), 200000);
    }
}

TEST(Render, SpectrumFont)
{
    TRenderOptions o;
    // A size of -12 comes out as SIZE=11 in the face tag.
    o.FontSize = -12;
    const QString face = "<FONT Face=\"ZXSpectrumNext\"";
    EXPECT_EQ(ToHTML({"@{x}a@{ux}b"}, o), FontStylesHead + face + " SIZE=11>a</FONT>b" + BR + Tail);
    // The @CODE line opens the face font and @ENDCODE closes it, each with a line break. Between
    // them "@{b}@@" shows as written, and after them codes work again.
    EXPECT_EQ(ToHTML({"@CODE", "@{b}@@", "@ENDCODE", "@{b}x"}, o),
              FontStylesHead + face + ">" + BR + "@{b}@@" + BR + "</FONT>" + BR + "<B>x" + BR + "</B>" + Tail);
    o.Style = THighlightStyle::Colours;
    // In Colours style the face tag also carries the text colour.
    EXPECT_EQ(ToHTML({"@{X}a@{UX}"}, o), ColoursHead + face + " COLOR=\"#b6b6b6\" SIZE=11>a</FONT>" + BR + Tail);

    // Without the font nothing is written for it, and its end writes nothing either.
    o.Style = THighlightStyle::FontStyles;
    o.FontInstalled = [](const QString&) { return false; };
    // The @code and @endcode lines still give a line break each.
    EXPECT_EQ(ToHTML({"@{x}a@{ux}b", "@code", "c", "@endcode"}, o),
              FontStylesHead + "ab" + BR + BR + "c" + BR + BR + Tail);
}

TEST(Render, Alignment)
{
    // Centring pads (80 - 5) / 2 = 37.5, rounded down to 37; right alignment pads 80 - 5 = 75.
    EXPECT_EQ(body({"@{c}Hello"}), nbsp(37) + "Hello" + BR);
    EXPECT_EQ(body({"@{r}Hello"}), nbsp(75) + "Hello" + BR);
    // A marker on an empty line gives an empty line; "ab" then centres with (80 - 2) / 2 = 39.
    EXPECT_EQ(body({"x", "@{c}", "@{c}ab"}), "x" + BR + BR + nbsp(39) + "ab" + BR);
    // 79 characters leave (80 - 79) / 2, rounded down to 0, to pad.
    EXPECT_EQ(body({"@{c}" + QString(79, 'x')}), QString(79, 'x') + BR);
    // Two markers on a line: each counts the text after it.
    EXPECT_EQ(body({"@{c}ab@{c}cd"}), nbsp(38) + "ab" + nbsp(39) + "cd" + BR);
    // The centre pass runs first; its no-break spaces then count in full for the right pass.
    EXPECT_EQ(body({"@{r}ab@{c}cd"}), "ab" + nbsp(39) + "cd" + BR);
    // A full 80 columns needs no padding; one column short needs one.
    EXPECT_EQ(body({"@{r}" + QString(80, 'x')}), QString(80, 'x') + BR);
    EXPECT_EQ(body({"@{r}" + QString(79, 'x')}), nbsp(1) + QString(79, 'x') + BR);
    // Entities count in full when centring.
    EXPECT_EQ(body({"@{c}a & b"}), nbsp(35) + "a &amp; b" + BR);
    // Tags do not count.
    EXPECT_EQ(body({"@{c}@{b}Hello@{ub}"}), nbsp(37) + "<B>Hello</B>" + BR);
    // Inside a heading, the padding goes after the opening H1 tag.
    EXPECT_EQ(body({"@{h1}@{c}Hello"}), "<H1>" + nbsp(37) + "Hello</H1>" + BR);

    // 60 visible characters with 10 gaps: 20 more spaces, two in each gap.
    const QStringList words = {"aaaaa", "bbbbb", "ccccc", "ddddd", "eeeee", "fffff",
                               "gggg",  "hhhh",  "iiii",  "jjjj",  "kkkk"};
    ASSERT_EQ(words.join(' ').size(), 60);
    EXPECT_EQ(body({"@{j}" + words.join(' ')}), words.join("   ") + BR);
    // 65 with 10 gaps: 15 more, the first five gaps get one more than the rest.
    QStringList longer = words;
    longer[0] = "aaaaaaaaaa";
    QString expected = longer[0];
    for (int k = 1; k < 11; ++k)
        expected += QString(k <= 5 ? 3 : 2, ' ') + longer[k];
    EXPECT_EQ(body({"@{j}" + longer.join(' ')}), expected + BR);
    EXPECT_EQ(body({"@{j}oneword"}), "oneword" + BR);
    // Spaces inside tags are no gaps.
    EXPECT_EQ(CharCount(body({"@{j}@{\"a b\" LINK c d} e"}).chopped(BR.size())), 80);
}

TEST(Render, TextRoutines)
{
    // Only \r\n and a lone \r become <BR/>; a lone \n and runs of spaces are kept.
    EXPECT_EQ(EncodeHTML("a&b<c>d"), "a&amp;b&lt;c&gt;d");
    EXPECT_EQ(EncodeHTML(QString("x") + QChar(0xA0) + QChar(0xFF)), "x&nbsp;&nbsp;");
    EXPECT_EQ(EncodeHTML("a\r\nb\rc\nd  e"), "a<BR/>b<BR/>c\nd  e");
    // SPC gives n no-break spaces only for 0 < n < 80, and nothing otherwise.
    EXPECT_EQ(SPC(0), "");
    EXPECT_EQ(SPC(1), "&nbsp;");
    EXPECT_EQ(SPC(79), nbsp(79));
    EXPECT_EQ(SPC(80), "");
    EXPECT_EQ(SPC(-3), "");
    // Tags count for nothing; &lt; and &gt; count as one character each and &amp; as its five, so
    // 6 + 5 = 11.
    EXPECT_EQ(CharCount("<B>a &lt; b</B> &amp;"), 11);
    EXPECT_EQ(CharCount("a &gt;"), 3);
    // NextSpace gives the 1-based position of the first space, at or after the start, that follows
    // a non-space, skipping spaces inside tags. It gives 0 when there is none, as in "  ab" or
    // after an unclosed "<".
    EXPECT_EQ(NextSpace("ab cd", 1), 3);
    // From position 4, the run of spaces is passed over up to the space after "cd", at 8.
    EXPECT_EQ(NextSpace("ab   cd ef", 4), 8);
    EXPECT_EQ(NextSpace("  ab", 1), 0);
    EXPECT_EQ(NextSpace("<A HREF=\"#X Y\">a</A> b", 1), 21);
    EXPECT_EQ(NextSpace("a<b c", 1), 0);
    // Only the exact all-upper or all-lower forms become tags; "Ub" and unknown codes stay as
    // written.
    EXPECT_EQ(Tokenize("@{B}@{b}@{I}@{i}@{UB}@{ub}@{UI}@{ui}@{Ub}@{X}"), "<B><b><I><i></B></b></I></i>@{Ub}@{X}");
    QString s = "<B>a</B><b>b</b><I>c</I><i>d</i><u>e</u>";
    // FixHTML turns those tags back into codes and leaves others, such as <u>, alone.
    FixHTML(s);
    EXPECT_EQ(s, "@{B}a@{UB}@{b}b@{ub}@{I}c@{UI}@{i}d@{ui}<u>e</u>");
    EXPECT_EQ(HexColor(qRgb(0x12, 0xAB, 0x0F)), "#12ab0f");
}

TEST(Render, AlignHTMLOnAWholePage)
{
    const QString page = FontStylesHead + "<CENTER>Hello</CENTER>" + BR + "  x  " + BR + "<RIGHT>ab</RIGHT>" + BR +
                         "<JUST>a b</JUST>" + BR + Tail;
    // Leading spaces become &nbsp; and trailing ones go. RIGHT pads 80 - 2 = 78. JUST widens the
    // single gap of "a b" to 78 plain spaces, so that 1 + 78 + 1 = 80.
    EXPECT_EQ(AlignHTML(page), FontStylesHead + nbsp(37) + "Hello" + BR + nbsp(2) + "x" + BR + nbsp(78) + "ab" + BR +
                                   "a" + QString(78, ' ') + "b" + BR + Tail);
}

TEST(Render, MalformedLinesShowTheRestLiterally)
{
    struct Case {
        QString line, expected;
        bool boldAfter;
    };
    // boldAfter marks the cases where bold opened before the malformed part stays open and closes
    // at the node's end.
    const Case cases[] = {
        {"@{b}bold @", "<B>bold @", true},
        {"a @{b unclosed @{b} x", "a @{b unclosed @{b} x", false},
        {"a @{\"text} b @{b}", "a @{\"text} b @{b}", false},
        {"@{b}a @{\"text\"} b", "<B>a @{\"text\"} b", true},
        {"a @{\"text\" LINK} <b>", "a @{\"text\" LINK} &lt;b&gt;", false},
    };
    // The node goes on rendering after the malformed line.
    for (const Case& c : cases)
        EXPECT_EQ(body({c.line, "next"}), c.expected + BR + "next" + BR + (c.boldAfter ? "</B>" : ""))
            << c.line.toStdString();
    // Inside a code block nothing is a code.
    EXPECT_EQ(body({"@code", "a @{b @", "@endcode"}),
              "<FONT Face=\"ZXSpectrumNext\">" + BR + "a @{b @" + BR + "</FONT>" + BR);
}

TEST(Render, AttributesAreEscaped)
{
    // Quotes and tags in a target are escaped inside the HREF, so they cannot end the attribute or
    // open tags.
    EXPECT_EQ(body({"@{\"x\" LINK a\"<BR></A>}"}), "<A HREF=\"#A&quot;&lt;BR&gt;&lt;/A&gt;\">x</A>" + BR);
}

// A solid-colour PNG of the given size, built in memory.
QByteArray png(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

TEST(Render, Pictures)
{
    const QByteArray logo = png(300, 100, qRgb(255, 0, 0)), small = png(20, 10, qRgb(0, 0, 255));
    TMemoryPictureStore store;
    // The render never asks for this entry, and it is gone from Names() afterwards.
    store.Add("stale", {});
    int lookups = 0;
    TRenderOptions o;
    o.Pictures = &store;
    o.DisplayWidth = 150;
    // Counts lookups and matches names trimmed and without regard to case; JUNK is data that is
    // not a picture.
    o.BLOBs = [&](const QString& name) -> std::optional<QByteArray> {
        ++lookups;
        const QString key = name.trimmed().toUpper();
        if (key == "LOGO")
            return logo;
        if (key == "SMALL")
            return small;
        if (key == "JUNK")
            return QByteArray("not a picture");
        return std::nullopt;
    };
    const QString html =
        ToHTML({"@IMAGE \"DATA:logo\"", "@image DATA:logo extra", "@IMAGE \" data: small \"", "@IMAGE DATA:junk",
                "@IMAGE DATA:missing", "@IMAGE logo", "@IMAGE \"DATA:logo", "@code", "@IMAGE DATA:small", "@endcode"},
               o);
    // Both DATA:logo lines share one lookup. A name without DATA:, an unclosed quote, junk and a
    // missing BLOB each give an empty line. Inside @code a picture still shows, within the face
    // font.
    EXPECT_EQ(html, FontStylesHead + "<IMG SRC=\"logo\">" + BR + "<IMG SRC=\"logo\">" + BR + "<IMG SRC=\"small\">" +
                        BR + BR + BR + BR + BR + "<FONT Face=\"ZXSpectrumNext\">" + BR + "<IMG SRC=\"small\">" + BR +
                        "</FONT>" + BR + Tail);
    EXPECT_EQ(store.Names(), QStringList({"logo", "small"}));
    EXPECT_EQ(lookups, 4); // logo, small, junk, missing: each once
    // Logo is wider than the DisplayWidth of 150, so it is scaled to 150 keeping its 3:1 shape,
    // which gives 50 high; small, at 20, is not enlarged.
    EXPECT_EQ(store.Find("logo")->Image.width(), 150);
    EXPECT_EQ(store.Find("logo")->Image.height(), 50);
    EXPECT_EQ(store.Find("small")->Image.width(), 20);

    // A width of 0 turns scaling off, so the next render stores logo at its own 300.
    o.DisplayWidth = 0;
    ToHTML({"@IMAGE DATA:logo"}, o);
    EXPECT_EQ(store.Find("logo")->Image.width(), 300);
}

TEST(Render, SpectrumScreenBLOB)
{
    // Paper red, ink white, left half of every row set.
    QByteArray screen(6912, '\0');
    // 6144 bitmap bytes at 32 to a pixel row; the first 16 bytes of each row set every pixel in
    // its left 128.
    for (int i = 0; i < 6144; ++i)
        screen[i] = (i % 32) < 16 ? char(0xFF) : char(0);
    // The 768 attribute bytes: (2 << 3) | 7 puts 2 in the paper bits and 7 in the ink bits.
    for (int i = 6144; i < 6912; ++i)
        screen[i] = char((2 << 3) | 7);
    TMemoryPictureStore store;
    TRenderOptions o;
    o.Pictures = &store;
    o.BLOBs = [&](const QString&) -> std::optional<QByteArray> { return screen; };
    EXPECT_EQ(ToHTML({"@IMAGE \"DATA:screen\""}, o), FontStylesHead + "<IMG SRC=\"screen\">" + BR + Tail);
    const QImage shown = store.Find("screen")->Image;
    ASSERT_EQ(shown.size(), QSize(256, 192));
    // Ink pixels show as (205, 205, 205) and paper as (205, 0, 0).
    EXPECT_EQ(QColor(shown.pixel(10, 10)), QColor(205, 205, 205));
    EXPECT_EQ(QColor(shown.pixel(200, 100)), QColor(205, 0, 0));

    o.DisplayWidth = 128;
    o.FastScaling = true;
    // FastScaling still keeps the 4:3 shape, so 128 wide gives 96 high.
    ToHTML({"@IMAGE DATA:screen"}, o);
    EXPECT_EQ(store.Find("screen")->Image.size(), QSize(128, 96));
}

TEST(Render, ConvertedNextScreenBLOBs)
{
    // Each stored form of the conversion shows as the picture the Next would show.
    QImage source(64, 48, QImage::Format_RGB32);
    source.fill(qRgb(0, 255, 0));
    TMemoryPictureStore store;
    TRenderOptions o;
    o.Pictures = &store;
    QByteArray blob;
    o.BLOBs = [&](const QString&) -> std::optional<QByteArray> { return blob; };
    // For every conversion target, the stored data must decode to the converted picture's size,
    // with the solid source colour at its centre.
    for (int t = 0; t < zx::TargetCount; ++t) {
        const auto converted = zx::MakeScreen(source, {zx::TTarget(t), zx::ditherNone, zx::ResampleBicubic, 0});
        ASSERT_TRUE(converted);
        blob = converted->Data;
        const QString name = QString("next%1").arg(t);
        ToHTML({"@IMAGE DATA:" + name}, o);
        ASSERT_TRUE(store.Find(name)) << t;
        EXPECT_EQ(store.Find(name)->Image.size(), converted->Picture.size()) << t;
        EXPECT_EQ(
            QColor(store.Find(name)->Image.pixel(converted->Picture.width() / 2, converted->Picture.height() / 2)),
            QColor(0, 255, 0)) // bright green on the Spectrum
            << t;
    }
}

TEST(Render, GifPicturesKeepTheirFile)
{
    // A flashing Spectrum screen converts to an animated GIF; a GIF BLOB stays a GIF while it is not scaled.
    QByteArray flashing(6912, '\x55');
    for (int i = 6144; i < 6912; ++i)
        flashing[i] = char(0x80 | (1 << 3) | 6);
    const QByteArray gif = QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c"
                                               "00000000010001000002024401003b");
    TMemoryPictureStore store;
    TRenderOptions o;
    o.Pictures = &store;
    // Any name other than "gif" gets the flashing screen.
    o.BLOBs = [&](const QString& name) -> std::optional<QByteArray> { return name == "gif" ? gif : flashing; };
    ToHTML({"@IMAGE DATA:gif", "@IMAGE DATA:flash"}, o);
    ASSERT_TRUE(store.Find("gif") && store.Find("flash"));
    // Unscaled, the GIF bytes are stored unchanged beside the decoded image.
    EXPECT_EQ(store.Find("gif")->Gif, gif);
    EXPECT_EQ(store.Find("gif")->Image.size(), QSize(1, 1));
    EXPECT_TRUE(store.Find("flash")->Gif.startsWith("GIF8"));
    EXPECT_EQ(store.Find("flash")->Image.size(), QSize(256, 192));
    o.DisplayWidth = 100;
    ToHTML({"@IMAGE DATA:flash"}, o);
    // Scaling to 100 wide leaves no GIF stored.
    EXPECT_TRUE(store.Find("flash")->Gif.isEmpty());
}

TEST(Render, ColoursComeFromTheGivenConfig)
{
    TConfig cfg;
    cfg.BoldColor = RGB(1, 2, 3);
    cfg.BackgroundColor = RGB(0x10, 0x20, 0x30);
    cfg.LinkColor = RGB(0xAA, 0xBB, 0xCC);
    cfg.UnderLineLinks = false;
    TRenderOptions o;
    o.Style = THighlightStyle::Colours;
    o.Config = &cfg;
    // Only the bold and background colours change here; the text colour keeps its default b6b6b6
    // from the fresh cfg.
    EXPECT_EQ(ToHTML({"@{b}x"}, o),
              "<BODY BGCOLOR=\"#102030\"><FONT COLOR=\"#b6b6b6\"><FONT COLOR=\"#010203\">x" + BR + "</FONT>" + Tail);
    const TDisplayLook look = DisplayLook(o);
    EXPECT_EQ(look.Background, 0x102030u);
    EXPECT_EQ(look.Link, 0xAABBCCu);
    // Turning UnderLineLinks off turns UnderlineOnHover on.
    EXPECT_TRUE(look.UnderlineOnHover);
}

TEST(Render, NodeOfADocument)
{
    // A null node renders as an empty string, not as an empty page.
    EXPECT_EQ(ToHTML(static_cast<TNode*>(nullptr), TRenderOptions{}), QString());
    const QByteArray pic = png(8, 8, qRgb(0, 255, 0));
    TDocument doc(QStringList{"@NODE Main", "@{b}Hi   ", "@IMAGE \"DATA:Pic\"", "", "   ", "@DATA \"pic\"", MIME(pic)},
                  QString());
    TNode* n = doc.GetNode(u"main");
    ASSERT_TRUE(n);
    TMemoryPictureStore store;
    TRenderOptions o;
    o.Pictures = &store;
    // Bold stays open across the picture line and closes at the end; the blank lines and the @DATA
    // lines add nothing.
    EXPECT_EQ(ToHTML(n, o), FontStylesHead + "<B>Hi" + BR + "<IMG SRC=\"Pic\">" + BR + "</B>" + Tail);
    EXPECT_EQ(n->Text, QStringList({"@{b}Hi", "@IMAGE \"DATA:Pic\""})); // the node was trimmed
    // "Pic" from @IMAGE finds the data named "pic", and the store keeps the name as @IMAGE spells
    // it.
    ASSERT_TRUE(store.Find("Pic"));
    EXPECT_EQ(store.Find("Pic")->Image.size(), QSize(8, 8));
}

TEST(Render, BlockGraphicsCheck)
{
    const QString full = ToUniCode(QChar(143)), probe = ToUniCode(QChar(129));
    EXPECT_EQ(BlockGraphicsProbe(), probe[0]);
    // Of these lines only the converted 143 counts; the converted 144, "(c)" and é do not.
    EXPECT_TRUE(UsesBlockGraphics({"plain", "a" + full}));
    EXPECT_FALSE(UsesBlockGraphics({"plain (c) \u00e9", ToUniCode(QChar(144))}));
    const auto lacksProbe = [&](QChar c) { return c != probe[0]; };
    const auto hasAll = [](QChar) { return true; };
    // GraphicsFontMissing holds only when some line uses block graphics and the font check rejects
    // the probe character.
    EXPECT_TRUE(GraphicsFontMissing({full}, lacksProbe));
    EXPECT_FALSE(GraphicsFontMissing({full}, hasAll));
    EXPECT_FALSE(GraphicsFontMissing({"no graphics"}, lacksProbe));
}

} // namespace
