// The node editor's text without its window: taking a node text apart, the preview lines, the result text.
#include "editor/nodetext.h"

#include "core/charset.h"
#include "core/document.h"

#include <gtest/gtest.h>

namespace {

const QChar Copyright(0xA9);

TEST(NodeText, SplitTakesOutNameAndLinksAndShowsTheCopyrightSign)
{
    // The lowercase "@next" line is still taken out, underscores become spaces and surrounding
    // spaces go, so " Second_One " gives "Second One"; with no @PREV line, Prev stays unset.
    const TNodeText t = SplitNodeText("@NODE My_Node\r\n@next  Second_One \r\n@TOC Contents\r\n"
                                      "Body @(1986\r\n@{b}bold @( kept\r\n@IMAGE \"x\"\r\n@(x\r\n\r\nend",
                                      false);
    EXPECT_EQ(t.Name, "My Node");
    EXPECT_EQ(t.Next, "Second One");
    EXPECT_FALSE(t.Prev.has_value());
    EXPECT_EQ(t.TOC, "Contents");
    // Directives other than the four stay as they are, "@(" included; a line of "@" without a space does not.
    EXPECT_EQ(t.Lines, (QStringList{"Body " + QString(Copyright) + "1986", "@{b}bold @( kept", "@IMAGE \"x\"",
                                    QString(Copyright) + "x", "", "end"}));

    // With true as the second argument nothing is taken out: the "@NODE" inside the tag stays in
    // the line and Name stays empty, but "@(" still becomes the sign and a bare LF still ends a
    // line.
    const TNodeText h = SplitNodeText("<P>@NODE x @(</P>\n<B>\n", true);
    EXPECT_TRUE(h.Name.isEmpty());
    EXPECT_EQ(h.Lines, (QStringList{"<P>@NODE x " + QString(Copyright) + "</P>", "<B>"}));
}

TEST(NodeText, SplitTextLinesTakesEveryKindOfLineBreak)
{
    // CR LF, lone CR and lone LF each end one line; a final break adds no empty line, so
    // "a\r\n\r\n" gives two entries, not three.
    EXPECT_EQ(SplitTextLines("a\r\nb\rc\nd"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitTextLines("a\r\n\r\n"), (QStringList{"a", ""}));
    EXPECT_TRUE(SplitTextLines("").isEmpty());
}

TEST(NodeText, ChangeLinesAndResultText)
{
    const QStringList memo{"line one", "", "@{b}x"};
    // "@NODE" and "@NEXT" lines go before the memo only for non-empty values, with the name
    // trimmed; with all four empty, the memo comes back unchanged.
    EXPECT_EQ(ChangeLines(" My Node ", "Next One", "", "", memo),
              (QStringList{"@NODE My Node", "@NEXT Next One", "line one", "", "@{b}x"}));
    EXPECT_EQ(ChangeLines("", "", "", "", memo), memo);

    // The result encodes spaces, keeps "<None>" (which the node reader reads as no link), skips empty values.
    EXPECT_EQ(NodeResultText(" My Node ", " Next One ", "<None>", "", memo),
              "@NODE My_Node\r\n@NEXT Next_One\r\n@PREV <None>\r\nline one\r\n\r\n@{b}x\r\n");
    EXPECT_EQ(NodeResultText("", "", "", "", {}), "");
}

TEST(NodeText, ResultReadsBackIntoTheSameNode)
{
    const TNodeText t = SplitNodeText("@NODE A_b\r\n@PREV Zed\r\nText @(c)\r\n", false);
    // The split found a @PREV line, so Prev is set here; the reread node has "@(c)" back in its
    // text although the split showed it as the sign.
    const QString result = NodeResultText(t.Name, "<None>", *t.Prev, "", t.Lines);
    TNode n;
    n.Parse(result.split("\r\n"), false);
    EXPECT_TRUE(result.startsWith("@NODE A_b\r\n"));
    EXPECT_EQ(n.PrevNode, "Zed");
    EXPECT_EQ(n.Text.value(0), "Text @(c)");
}

TEST(NodeText, LinkEntriesAreSortedWithNoneFirst)
{
    TDocument doc;
    for (const char* name : {"zeta", "Alpha", "beta", "Main Menu"})
        doc.AddNode(name);
    // Names are sorted ignoring case ("beta" between "Alpha" and "Main Menu") after a leading
    // "<None>"; FindEntry also ignores case and gives -1 when nothing matches.
    const QStringList entries = LinkEntries(&doc);
    EXPECT_EQ(entries, (QStringList{"<None>", "Alpha", "beta", "Main Menu", "zeta"}));
    EXPECT_EQ(FindEntry(entries, "MAIN MENU"), 3);
    EXPECT_EQ(FindEntry(entries, "Missing"), -1);
    EXPECT_EQ(LinkEntries(nullptr), QStringList{"<None>"});
}

TEST(NodeText, NameFilter)
{
    // Space, letters, digits, "^", "}" and the control codes 1, 3, 8 and 22 pass; "_", "~", DEL,
    // tab, 26 and 0xE9 do not.
    for (char16_t c : {u' ', u'A', u'z', u'0', u'^', u'}', u'\x01', u'\x03', u'\x08', u'\x16'})
        EXPECT_TRUE(NameCharAccepted(QChar(c))) << int(c);
    for (char16_t c : {u'_', u'~', u'\x7f', u'\t', u'\x1a', u'\xe9'})
        EXPECT_FALSE(NameCharAccepted(QChar(c))) << int(c);
}

TEST(NodeText, BlockGraphicQuadrants)
{
    // Bit 0 top right, bit 1 top left, bit 2 bottom right, bit 3 bottom left.
    const TQuadrants none = BlockQuadrants(0), all = BlockQuadrants(15), one = BlockQuadrants(1),
                     eight = BlockQuadrants(8);
    EXPECT_FALSE(none.TopLeft || none.TopRight || none.BottomLeft || none.BottomRight);
    EXPECT_TRUE(all.TopLeft && all.TopRight && all.BottomLeft && all.BottomRight);
    EXPECT_TRUE(one.TopRight && !one.TopLeft && !one.BottomLeft && !one.BottomRight);
    EXPECT_TRUE(eight.BottomLeft && !eight.TopLeft && !eight.TopRight && !eight.BottomRight);
    EXPECT_EQ(BlockGraphic(129), ToUniCode(QChar(129)));
    EXPECT_TRUE(HasBlockGraphics("x" + QString(BlockGraphic(143))));
    EXPECT_FALSE(HasBlockGraphics("plain"));
}

TEST(NodeText, PictureLineGoesAtTheStartOfTheCaretLine)
{
    int at = -1;
    // Offset 6 lies inside "cd", so the image line goes at 4, where that line starts, and at
    // reports 4; in empty text it goes at 0.
    EXPECT_EQ(InsertPictureLine("ab\r\ncd\r\n", 6, "pic", at), "ab\r\n@IMAGE \"DATA:pic\"\r\ncd\r\n");
    EXPECT_EQ(at, 4);
    EXPECT_EQ(InsertPictureLine("", 0, "p", at), "@IMAGE \"DATA:p\"\r\n");
    EXPECT_EQ(at, 0);
}

} // namespace
