// Markdown to Guide and back: the lines each kind of Markdown becomes, the nodes and links of a converted Guide,
// what the conversion warns about, and the round trip Markdown -> Guide -> Markdown on a table of cases and on the
// READMEs of Next projects.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <md4c.h>

#include "core/document.h"
#include "core/writer.h"
#include "editor/textengine.h"
#include "markdown/markdown.h"
#include "testutil.h"

namespace {

// The single source is called a.md by default, and warnings name it, as in "a.md:3: ...".
TMarkdownGuide Convert(const QByteArray& md, const TFromMarkdownOptions& options = {}, const QString& file = "a.md")
{
    return FromMarkdown({{file, md}}, options);
}

// The body of the first node.
QString FirstBody(const QByteArray& md)
{
    const TMarkdownGuide g = Convert(md);
    // The node's lines are joined with newlines, so a blank line between blocks shows up as "\n\n"
    // in the expected strings.
    return g.Doc->FirstNode->Text.join(u'\n');
}

struct LinesCase {
    const char* name;
    const char* markdown;
    const char* guide;
};

class MarkdownLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(MarkdownLines, BecomeGuideLines)
{
    EXPECT_EQ(FirstBody(GetParam().markdown).toStdString(), GetParam().guide);
}

// The sentence is wider than 80 columns, so it must wrap; the paragraph case below shows it
// breaking after "no line of it".
const QString LongText =
    "Tarnbrook lays out every paragraph of running text again so that no line of it is wider than the eighty "
    "columns of the Next.";

// Things worth noting in these cases: levels 4 and deeper become @{h3}; every @ is doubled; a code
// line starting with @ gets a leading space and a tab becomes four spaces; bold that wraps is
// closed and reopened on each line; a link to "#a" resolves to the node of the "# A" heading.
INSTANTIATE_TEST_SUITE_P(
    Blocks, MarkdownLines,
    ::testing::Values(
        LinesCase{"headings", "# One\n\n### Three\n\n#### Four\n", "@{h1}One\n\n@{h3}Three\n\n@{h3}Four"},
        LinesCase{"emphasis", "Some *italic*, **bold** and ***both*** words.",
                  "Some @{i}italic@{ui}, @{b}bold@{ub} and @{i}@{b}both@{ub}@{ui} words."},
        LinesCase{"inline code keeps its spaces on one line", "Type `LOAD \"x\" CODE` then `a@b`, or **`bold code`**.",
                  "Type @{x}LOAD \"x\" CODE@{ux} then @{x}a@@b@{ux}, or @{b}@{x}bold code@{ux}@{ub}."},
        LinesCase{"fenced code stays as written, an @ line led by a space",
                  "```asm\n  ld a,(hl)   ; *not* re-flowed\n@label:\n\tret\n```\n",
                  "@CODE\n  ld a,(hl)   ; *not* re-flowed\n @label:\n    ret\n@ENDCODE"},
        LinesCase{"at signs are escaped, a line that would start with one is guarded", "mail @@me @ home",
                  "mail @@@@me @@ home"},
        LinesCase{"paragraph re-flowed to 80 columns",
                  "Tarnbrook lays out every paragraph\nof running text again so that no line of it is wider than the "
                  "eighty columns of the Next.",
                  "Tarnbrook lays out every paragraph of running text again so that no line of it\nis wider than "
                  "the eighty columns of the Next."},
        LinesCase{"bold carried over a line break",
                  "**Tarnbrook lays out every paragraph of running text again so that no line of it is wider** "
                  "than that.",
                  "@{b}Tarnbrook lays out every paragraph of running text again so that no line of it@{ub}\n"
                  "@{b}is wider@{ub} than that."},
        LinesCase{"hard line break", "Ada Lovelace  \n12 Street\\\nLondon", "Ada Lovelace\n12 Street\nLondon"},
        LinesCase{"bullet list with hanging indent and a nested list",
                  "* one\n* Tarnbrook lays out every paragraph of running text again so that no line of it is "
                  "wider.\n  - inner\n",
                  "* one\n* Tarnbrook lays out every paragraph of running text again so that no line of it\n  is "
                  "wider.\n  - inner"},
        LinesCase{"ordered and task lists", "3. three\n4. four\n\n- [ ] todo\n- [x] done\n",
                  "3. three\n4. four\n\n- [ ] todo\n- [x] done"},
        LinesCase{"loose list keeps blank lines", "- a\n\n- b\n", "- a\n\n- b"},
        LinesCase{"block quote indented", "> quoted\n> text\n", "    quoted text"},
        LinesCase{"horizontal rule", "a\n\n---\n\nb",
                  "a\n\n--------------------------------------------------------------------------------\n\nb"},
        LinesCase{"strikethrough, entities and web links",
                  "~~gone~~ &amp; &copy; [site](https://x.org/a) <https://y.org> www.z.org",
                  "~~gone~~ & \u00A9 site (https://x.org/a) https://y.org www.z.org"},
        LinesCase{"typography to ASCII", "\u201CCaf\u00E9\u201D \u2014 na\u00EFve\u2026 \u00BD",
                  "\"Cafe\" -- naive... 1/2"},
        LinesCase{"link text cannot end its code", "See [the \"x\" {y}](#a).\n\n# A\n",
                  "See @{\"the 'x' (y)\" LINK A 2}."}, // "A" is the file's node
        LinesCase{"image without pictures: its alt text", "![Loading screen](shot.png)", "Loading screen"}),
    [](const auto& info) {
        // gtest takes only letters, digits and underscores in parameter names, so "hard line
        // break" becomes "hard_line_break". The cast to unsigned char keeps isalnum defined for
        // bytes above 127.
        std::string n = info.param.name;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

TEST(FromMarkdown, NodesPerFileAndHeadingLinkedInOrderWithContents)
{
    // intro.md has no heading at its start, so its first node is named after the file. guide.md
    // starts with "# Guide" and also has two "## Usage" headings and a heading of its own called
    // "Contents".
    const TMarkdownGuide g = FromMarkdown(
        {{"/docs/intro.md", "Welcome. See [usage](guide.md#usage), [top](guide.md) and [below](#details).\n\n"
                            "## Details\n\nMore.\n\n### Deeper\n\nStays in Details.\n"},
         {"/docs/guide.md", "# Guide\n\n## Usage\n\nx\n\n## Usage\n\ny\n\n## Contents\n\n## Download_now!\n"}},
        {});
    const TDocument& d = *g.Doc;
    QStringList names;
    for (const TNode* n : d.Nodes)
        names << n->NodeName;
    // Names from the file (no heading first) and the headings, made unique; the contents node comes last.
    EXPECT_EQ(names, QStringList(
                         {"intro", "Details", "Guide", "Usage", "Usage 2", "Contents 2", "Download now!", "Contents"}));
    EXPECT_EQ(d.FirstNode->NodeName, "intro");
    EXPECT_EQ(d.Title, "intro");
    // The contents node at the end is left out of the chain check. With 8 names, i runs from 0 to
    // 5, checking Next/Prev from "intro" through to "Download now!" and the TOC of the first six
    // nodes.
    for (qsizetype i = 0; i + 1 < names.size() - 1; ++i) {
        EXPECT_EQ(d.GetNode(names[i])->NextNode, names[i + 1]);
        EXPECT_EQ(d.GetNode(names[i + 1])->PrevNode, names[i]);
        EXPECT_EQ(d.GetNode(names[i])->TOCNode, "Contents");
    }
    // "guide.md#usage" resolves to the first Usage node, "guide.md" to the first node of that
    // file, and "#details" to the heading in the same file.
    EXPECT_EQ(d.FirstNode->Text[0],
              "Welcome. See @{\"usage\" LINK Usage}, @{\"top\" LINK Guide} and @{\"below\" LINK Details}.");
    EXPECT_TRUE(d.GetNode(u"Details")->Text.contains("@{h3}Deeper"));
    const QStringList contents = d.GetNode(u"Contents")->Text;
    EXPECT_EQ(contents[0], "@{h1}intro");
    EXPECT_TRUE(contents.contains("@{\"intro\" LINK intro}"));
    // Headings below a file's entry are listed indented by two spaces.
    EXPECT_TRUE(contents.contains("  @{\"Usage 2\" LINK Usage 2}"));
    EXPECT_TRUE(g.Warnings.empty());

    // The split level decides which headings start nodes.
    const TMarkdownGuide one = Convert("# A\n\n## B\n\n### C\n", TFromMarkdownOptions{"T", "Me", 3, false});
    EXPECT_EQ(one.Doc->NodeCount(), 4);
    EXPECT_EQ(one.Doc->Title, "T");
    EXPECT_EQ(one.Doc->Author, "Me");
}

TEST(FromMarkdown, WarnsAboutWhatItDropsOrCannotShow)
{
    const TMarkdownGuide g = Convert("Text\n\n<div>\n<b>x</b>\n</div>\n\nok \u2705 [gone](#nowhere) \u2705 \u4E2D\n");
    QStringList w;
    for (const TMarkdownWarning& m : g.Warnings)
        w << m.Text();
    EXPECT_EQ(w, QStringList({"a.md:3: HTML block dropped", "a.md:7: link to a heading that is not there: #nowhere",
                              "a.md:7: characters the Next cannot show, kept as they are: \u2705 \u4E2D"}));
    // The HTML block disappears entirely, and the unresolved link keeps only its text. The warning
    // lists each character it cannot show once, even though ✅ appears twice.
    EXPECT_EQ(g.Doc->FirstNode->Text.join(u'\n'), "Text\n\nok \u2705 gone \u2705 \u4E2D");
}

TEST(FromMarkdown, TablesKeepWithinEightyColumns)
{
    const QByteArray md = "| Name | What it does | Notes |\n|---|:-:|---|\n"
                          "| nextbmp | " +
                          LongText.toUtf8() + " | short |\n| `nextraw` | **bold** " + LongText.toUtf8() + " | |\n";
    const TMarkdownGuide g = Convert(md);
    const QStringList lines = g.Doc->FirstNode->Text;
    ASSERT_GE(lines.size(), 5);
    // Header cells are bold, and columns are separated by " | ".
    EXPECT_TRUE(lines[0].startsWith("@{b}Name@{ub}    | @{b}What it does@{ub}")) << lines[0].toStdString();
    // The second line is a rule of dashes with "-+-" where the columns meet, one join per pair of
    // the three columns.
    EXPECT_TRUE(QRegularExpression("^-+-\\+-+-\\+-+$").match(lines[1]).hasMatch()) << lines[1].toStdString();
    for (const QString& l : lines)
        EXPECT_LE(TTextEngine::CharCount(l), 80) << l.toStdString();
    // Every word of every cell is there.
    const QString all = lines.join(u' ');
    // Cells are wrapped to fit, yet no word of the long sentence may be lost.
    for (const QString& word : LongText.split(u' '))
        EXPECT_TRUE(all.contains(word)) << word.toStdString();
}

// Builds an in-memory PNG of a solid red w by h image; calls with the same size give equal bytes,
// which the BLOB checks rely on.
QByteArray Png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    return png;
}

TEST(FromMarkdown, PicturesImportedForABinaryGuide)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::writeFile(dir.filePath("shot.png"), Png(8, 8)));
    ASSERT_TRUE(testutil::writeFile(dir.filePath("fake.png"), "no picture"));
    const QString md = dir.filePath("doc.md");
    // shot.png is used twice, fake.png is not a picture, and the last image is a web address.
    ASSERT_TRUE(testutil::writeFile(md, "Before ![Loading screen](shot.png) after, ![again](shot.png)\n\n"
                                        "![bad](fake.png) ![web](https://x.org/a.png)\n"));
    TFromMarkdownOptions options;
    options.Pictures = true;
    const TMarkdownGuide g = FromMarkdownFiles({md}, options);
    // Each image in a paragraph splits it onto its own @IMAGE line. Images that are not imported
    // keep their alt text.
    EXPECT_EQ(g.Doc->FirstNode->Text.join(u'\n'),
              "Before\n@IMAGE \"DATA:shot\"\nafter,\n@IMAGE \"DATA:shot\"\n\nbad web");
    // Both uses of shot.png share one BLOB, named after the file without its extension.
    ASSERT_EQ(g.Doc->BLOBs().size(), 1);
    EXPECT_EQ(g.Doc->GetBLOB(u"shot")->Data, Png(8, 8));
    ASSERT_EQ(g.Warnings.size(), 2u);
    EXPECT_TRUE(g.Warnings[0].Message.startsWith("picture not imported: fake.png"));
    EXPECT_EQ(g.Warnings[1].Message, "picture not imported (not a local file): https://x.org/a.png");

    // Unreadable input names the file.
    try {
        // A missing input must throw EMarkdownError; getting past this call fails the test.
        FromMarkdownFiles({dir.filePath("missing.md")}, {});
        FAIL();
    } catch (const EMarkdownError& e) {
        EXPECT_TRUE(e.message().startsWith(dir.filePath("missing.md") + ": cannot read")) << e.message().toStdString();
    }
}

// What a written Guide gives back: the reader finds every link and directive target, keeps every name.
void ExpectReadsBackClean(TDocument& doc)
{
    // GuideText gives an optional, so writing is asserted to succeed before the bytes are read
    // back.
    const std::optional<QByteArray> text = GuideText(doc, {});
    ASSERT_TRUE(text);
    TReadLog log;
    const auto back = TDocument::FromBytes(*text, "x.gde", &log);
    EXPECT_EQ(back->NodeCount(), doc.NodeCount());
    // The reader had to correct nothing and met no unknown directive.
    EXPECT_TRUE(log.Fixes.empty());
    EXPECT_TRUE(log.Unknowns.empty());
    // Every reference other than an image must name a node that exists after reading back.
    for (const TReadLog::Ref& r : log.Refs) {
        if (r.What != TReadLog::Kind::Image) {
            EXPECT_TRUE(back->HasNode(r.Target)) << r.Target.toStdString();
        }
    }
    // The code flag is turned on by a @CODE line and off by @ENDCODE. Lines inside code, and lines
    // with no inner space once trimmed, are exempt from the 80-column limit.
    for (const TNode* n : back->Nodes) {
        bool code = false;
        for (const QString& l : n->Text) {
            if (l.startsWith("@CODE", Qt::CaseInsensitive) || l.startsWith("@ENDCODE", Qt::CaseInsensitive)) {
                code = l.startsWith("@CODE", Qt::CaseInsensitive);
            } else if (!code && l.trimmed().contains(u' ')) { // one long word (an address) cannot be broken
                EXPECT_LE(TTextEngine::CharCount(l), 80) << l.toStdString();
            }
        }
    }
}

// The parts of Markdown a round trip keeps, as md4c reads them.
struct Outline {
    QStringList headings; // "level text", levels beyond 3 as 3
    QStringList code;     // code blocks
    QStringList words;    // running text outside headings and code, links' addresses included
    QStringList webLinks; // addresses of links with a scheme
    int localLinks = 0;   // links to headings or Markdown files
    QString text;         // all text as shown
};

// Reads Markdown with md4c in the GitHub dialect and gathers what a round trip must keep, through
// callbacks that share a State.
Outline Read(const QByteArray& md)
{
    // heading holds the level of the open heading block, inCode marks a code block, and text
    // collects the current block's text.
    struct State {
        Outline o;
        int heading = 0, inCode = 0;
        QString text;
    } s;
    MD_PARSER p{};
    p.flags = MD_DIALECT_GITHUB;
    // Entering and leaving any block both clear the collected text. An enclosing block such as a
    // list therefore adds no words of its own; the words are counted with the innermost block.
    p.enter_block = [](MD_BLOCKTYPE t, void* d, void* u) {
        auto& s = *static_cast<State*>(u);
        if (t == MD_BLOCK_H)
            s.heading = int(static_cast<MD_BLOCK_H_DETAIL*>(d)->level);
        if (t == MD_BLOCK_CODE)
            s.inCode = 1;
        s.text.clear();
        return 0;
    };
    p.leave_block = [](MD_BLOCKTYPE t, void*, void* u) {
        auto& s = *static_cast<State*>(u);
        // simplified collapses spacing, so differences in wrapping inside a heading do not count.
        if (t == MD_BLOCK_H)
            s.o.headings << QString::number(std::min(s.heading, 3)) + u' ' + s.text.simplified();
        else if (t == MD_BLOCK_CODE)
            s.o.code << s.text;
        else
            s.o.words << s.text.split(QRegularExpression("\\W+"), Qt::SkipEmptyParts);
        s.heading = s.inCode = 0;
        s.text.clear();
        return 0;
    };
    p.enter_span = [](MD_SPANTYPE t, void* d, void* u) {
        auto& s = *static_cast<State*>(u);
        // A link whose address starts with a scheme such as "https:" counts as a web link.
        // Otherwise a "#" anchor or an address containing ".md" counts as local, and any other
        // address is not counted.
        if (t == MD_SPAN_A) {
            const auto* a = static_cast<MD_SPAN_A_DETAIL*>(d);
            const QString href = QString::fromUtf8(a->href.text, a->href.size);
            if (QRegularExpression("^[a-z]+:").match(href).hasMatch())
                s.o.webLinks << href;
            else if (href.startsWith('#') || href.contains(".md"))
                ++s.o.localLinks;
        }
        return 0;
    };
    p.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
    p.text = [](MD_TEXTTYPE t, const MD_CHAR* text, MD_SIZE size, void* u) {
        auto& s = *static_cast<State*>(u);
        QString part = QString::fromUtf8(text, size);
        // Line breaks become spaces, so text re-flowed over different lines still compares equal.
        if (t == MD_TEXT_SOFTBR || t == MD_TEXT_BR)
            part = " ";
        else if (t == MD_TEXT_ENTITY)
            part = part == "&amp;" ? "&" : part;
        // Outside code, text passes through NextText and tabs become spaces before words are
        // split, while o.text keeps the parts as md4c gave them, for finding web addresses.
        s.text += s.inCode ? part : NextText(part).replace(u'\t', u' ');
        s.o.text += part;
        return 0;
    };
    md_parse(md.constData(), MD_SIZE(md.size()), &p, &s);
    return s.o;
}

// Markdown -> Guide (as written and read back) -> Markdown, one file per node, concatenated in reading order.
QByteArray RoundTrip(const std::vector<TMarkdownSource>& sources)
{
    TMarkdownGuide g = FromMarkdown(sources, {});
    const std::optional<QByteArray> text = GuideText(*g.Doc, {});
    const auto back = TDocument::FromBytes(*text, "x.gde");
    QByteArray md;
    // contents.md is skipped because the generated contents node has no counterpart in the
    // sources. A newline after each file makes the next one's first block start on a line of its
    // own.
    for (const TMarkdownFile& f : ToMarkdown(*back, {}))
        if (f.Name != "contents.md")
            md += f.Data + "\n";
    return md;
}

// The words of a are those of b, in order, b having more (the addresses shown after links' texts).
bool Subsequence(const QStringList& a, const QStringList& b)
{
    // This is a greedy scan. For each word of a, j moves through b to a match and then past it.
    // For example, a = {x, y} and b = {x, z, y} matches x at 0 and y at 2, giving true; with b =
    // {y, x}, y is never found after x, giving false.
    qsizetype j = 0;
    for (const QString& w : a) {
        while (j < b.size() && b[j] != w)
            ++j;
        if (j++ >= b.size())
            return false;
    }
    return true;
}

void ExpectRoundTrip(const std::vector<TMarkdownSource>& sources)
{
    // The outlines of all sources are merged in order, to match the single text that RoundTrip
    // concatenates.
    Outline before;
    for (const TMarkdownSource& s : sources) {
        const Outline o = Read(s.Text);
        before.headings << o.headings;
        before.code << o.code;
        before.words << o.words;
        before.webLinks << o.webLinks;
        before.localLinks += o.localLinks;
    }
    const QByteArray md = RoundTrip(sources);
    const Outline after = Read(md);
    // Headings and code blocks must come back exactly, and local links in the same number. Words
    // need only appear in order, and each web address anywhere in the text.
    EXPECT_EQ(after.headings, before.headings) << md.toStdString();
    EXPECT_EQ(after.code, before.code);
    EXPECT_TRUE(Subsequence(before.words, after.words)) << before.words.join(' ').toStdString() << "\n---\n"
                                                        << after.words.join(' ').toStdString();
    EXPECT_EQ(after.localLinks, before.localLinks);
    for (const QString& href : before.webLinks)
        EXPECT_TRUE(after.text.contains(href)) << href.toStdString();
}

TEST(RoundTrip, KeepsHeadingsLinksCodeAndText)
{
    const char* cases[] = {
        "# Title\n\nPlain *paragraph* with **bold**, `code` and a [web link](https://example.org/x_y).\n",
        "Intro [to details](#details).\n\n## Details\n\nText that is long enough to be re-flowed by the engine "
        "over more than one line of the Guide, surely, as it goes on and on.\n",
        "```\nld a,1\n  jr nz,loop ; * [x]\n```\n\n    indented code\n",
        "* item one\n* item *two* which is long enough to wrap over the eighty columns of the Next's text "
        "screen\n  1. inner\n  2. inner two\n",
        "| A | B |\n|---|---|\n| `1` | two words |\n| three | four |\n",
        "Line one  \nline two\n\n---\n\n> quoted text\n",
        "Special characters: 1. not a list, # not a heading, * star, _under_score_, [brackets], "
        "back\\\\slash, a|b, a < b, &amp; and @ signs.\n",
    };
    // Each case is converted as a file of its own called /x/a.md.
    for (const char* md : cases) {
        SCOPED_TRACE(md);
        ExpectRoundTrip({{"/x/a.md", md}});
    }
}

TEST(RoundTrip, CorpusReadmes)
{
    if (!testutil::hasCorpus())
        GTEST_SKIP() << "no corpus";
    const QDir dir(testutil::corpus("markdown"));
    std::vector<TMarkdownSource> all;
    // Files are taken sorted by name, so the combined conversion below has a fixed order.
    for (const QString& name : dir.entryList({"*.md"}, QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        const TMarkdownSource source{dir.filePath(name), testutil::readFile(dir.filePath(name))};
        all.push_back(source);
        // Each README goes through the round trip on its own, and all of them are then converted
        // together into one Guide that must read back clean.
        ExpectRoundTrip({source});
    }
    ASSERT_FALSE(all.empty());
    TMarkdownGuide g = FromMarkdown(all, {});
    ExpectReadsBackClean(*g.Doc);
}

TEST(ToMarkdown, NodesLinksPicturesAndBlockGraphics)
{
    TDocument doc;
    TNode* a = doc.AddNode("Main Page");
    a->Text << "@{h1}Welcome"
            << ""
            << "Go to @{\"the end\" LINK The End}, or @{\"nowhere\" LINK Gone}."
            << "@IMAGE \"DATA:logo\""
            << "@{c}\u2588\u2580 blocks @@ \u00A9";
    TNode* b = doc.AddNode("The End");
    b->Text << "@CODE"
            << "  @{b} stays"
            << "@ENDCODE";
    QByteArray screen(6912, '\0');
    doc.AddBLOB(Png(4, 2), "logo");

    // The result holds one file per node plus one for the picture.
    const std::vector<TMarkdownFile> files = ToMarkdown(doc, {});
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].Name, "README.md");
    // The first node becomes README.md and the others are named from their node names. A link to
    // the missing node keeps only its text, @@ becomes @, and @{c} is dropped while the block
    // characters stay.
    EXPECT_EQ(QString::fromUtf8(files[0].Data), "# Welcome\n\nGo to [the end](the-end.md), or nowhere.\n\n"
                                                "![logo](pic-logo.png)\n\n\u2588\u2580 blocks @ \u00A9\n");
    EXPECT_EQ(files[1].Name, "the-end.md");
    // Inside @CODE the lines come out unchanged, @{b} included.
    EXPECT_EQ(QString::fromUtf8(files[1].Data), "```\n  @{b} stays\n```\n");
    EXPECT_EQ(files[2].Name, "pic-logo.png");
    QImage png;
    ASSERT_TRUE(png.loadFromData(files[2].Data, "PNG"));
    EXPECT_EQ(png.size(), QSize(4, 2));

    // One file: nodes are reached through anchors; a node without a heading gets its name as one.
    const std::vector<TMarkdownFile> single = ToMarkdown(doc, {true}, "guide.md");
    ASSERT_EQ(single.size(), 2u);
    const QString md = QString::fromUtf8(single[0].Data);
    EXPECT_TRUE(md.contains("[the end](#the-end)")) << md.toStdString();
    EXPECT_TRUE(md.contains("## The End\n\n```")) << md.toStdString();
}

} // namespace
