// The reader of files keeps its lines in shared blocks, gives back the pages of a mapped file it has passed and,
// within TNoLayoutScope, records no layout. None of that may change what is read or found: a file read from disk
// must give the same document, and the same search hits, as the same text handed over line by line.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include "core/document.h"
#include "core/layout.h"
#include "core/search.h"
#include "testutil.h"

namespace {

// A Guide of many nodes in ISO 8859-1 with what the reader changes on the way: link targets with underscores and
// characters names may not hold, Spectrum codes above 127, unknown-free directives, blank lines and long lines.
QByteArray Generated(int nodes, quint32 seed, int first = 0)
{
    QRandomGenerator rnd(seed);
    const QList<QByteArray> words = {"the",  "Next",   "Spectrum", "memory", "bank",      "layer",   "sprite",
                                     "tile", "copper", "zebra",    "Quokka", "\xA3pound", "caf\xE9", "\x90udg"};
    QByteArray out = first == 0 ? "@TITLE Read in blocks\r\n@AUTHOR tests\r\n@INDEX PAGE_0\r\n" : "";
    for (int n = first; n < first + nodes; ++n) {
        out += "@NODE PAGE_" + QByteArray::number(n) + "\r\n";
        out += "@NEXT PAGE_" + QByteArray::number(n + 1) + "\r\n";
        out += "@{h1}Page " + QByteArray::number(n) + "\r\n";
        const int lines = 1 + int(rnd.bounded(30));
        for (int l = 0; l < lines; ++l) {
            QByteArray line;
            const int count = int(rnd.bounded(16));
            for (int w = 0; w < count; ++w)
                line += words[int(rnd.bounded(words.size()))] + ' ';
            switch (rnd.bounded(7)) {
            case 0:
                line += "@{\"see\" LINK PAGE_" + QByteArray::number(rnd.bounded(nodes)) + "}";
                break;
            case 1:
                line += "@{\"odd\" LINK Bad~Name|" + QByteArray::number(rnd.bounded(nodes)) + "} tail";
                break;
            case 2:
                line = "@{b}" + line + "@{ub}   ";
                break;
            case 3:
                line = QByteArray(); // a blank line
                break;
            default:
                break;
            }
            out += line + (rnd.bounded(5) == 0 ? "\n" : "\r\n");
        }
    }
    return out;
}

// The text decoded and cut into lines as the reader does both.
QStringList Lines(const QByteArray& bytes)
{
    QStringList lines;
    const QString text = DecodeGuideText(bytes);
    for (const QStringView l : SplitGuideLines(text))
        lines << l.toString();
    return lines;
}

// With text false, b was read without node text: everything else must be the same.
void ExpectSameDocument(const TDocument& a, const TDocument& b, bool text = true)
{
    ASSERT_EQ(a.NodeCount(), b.NodeCount());
    EXPECT_EQ(a.Title, b.Title);
    EXPECT_EQ(a.Index, b.Index);
    EXPECT_EQ(a.NameFix, b.NameFix);
    EXPECT_EQ(a.FirstNode ? a.FirstNode->NodeName : QString(), b.FirstNode ? b.FirstNode->NodeName : QString());
    ASSERT_EQ(a.vBLOBs.Count(), b.vBLOBs.Count());
    for (qsizetype i = 0; i < a.vBLOBs.Count(); ++i)
        EXPECT_EQ(a.vBLOBs.At(i)->Data, b.vBLOBs.At(i)->Data);
    for (qsizetype i = 0; i < a.Nodes.Count(); ++i) {
        const TNode* x = a.Nodes.At(i);
        const TNode* y = b.Nodes.At(i);
        ASSERT_EQ(x->NodeName, y->NodeName);
        EXPECT_EQ(x->NextNode, y->NextNode);
        EXPECT_EQ(x->PrevNode, y->PrevNode);
        EXPECT_EQ(x->CMDs, y->CMDs);
        if (text)
            ASSERT_EQ(x->Text, y->Text) << x->NodeName.toStdString();
        else
            ASSERT_TRUE(y->Text.isEmpty()) << y->NodeName.toStdString();
    }
}

void ExpectSameHits(const TDocument& a, const TDocument& b, const QString& query)
{
    SCOPED_TRACE(query.toStdString());
    const QStringList words = SearchWords(query);
    const QList<TSearchHit> x = SearchGuide(a, words), y = SearchGuide(b, words);
    ASSERT_EQ(x.size(), y.size());
    for (qsizetype i = 0; i < x.size(); ++i) {
        EXPECT_EQ(x[i].Node->NodeName, y[i].Node->NodeName);
        EXPECT_EQ(x[i].Hits, y[i].Hits);
        EXPECT_EQ(x[i].InTitle, y[i].InTitle);
        EXPECT_EQ(x[i].Line, y[i].Line);
        EXPECT_EQ(x[i].Text, y[i].Text);
        EXPECT_EQ(x[i].Marks, y[i].Marks);
    }
}

} // namespace

TEST(ReadInBlocks, AFileReadsAsItsLines)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("blocks.gde");
    const QByteArray bytes = Generated(3000, 24); // some megabytes: the mapped file's passed pages are given back
    ASSERT_TRUE(testutil::writeFile(file, bytes));
    const TDocument fromFile(file);
    const TDocument fromLines(Lines(bytes), file);
    ExpectSameDocument(fromFile, fromLines);
    EXPECT_TRUE(fromFile.NameFix);

    // Without a layout the document is the same.
    {
        const TNoLayoutScope noLayout;
        const TDocument bare(file);
        EXPECT_FALSE(bare.Layout);
        ExpectSameDocument(bare, fromLines);
    }
    EXPECT_TRUE(TDocument(file).Layout);
}

TEST(ReadInBlocks, WithoutNodeTextTheRestIsTheSame)
{
    QTemporaryDir dir;
    const QString generated = dir.filePath("names.gde");
    ASSERT_TRUE(testutil::writeFile(generated, Generated(500, 7)));
    TReadOptions bare;
    bare.NodeText = false;
    QStringList files = {generated};
    // Where a name needs fixing decides what info says: a link target with a character names may not hold,
    // not one in a code block, nor a web address, nor "_" read as a space; in UTF-8 too.
    const QList<QByteArray> names = {
        "@NODE A\r\n@CODE\r\n@{\"y\" LINK C~} x\r\n@ENDCODE\r\nsee @{\"x\" LINK B~d} here\r\n@NODE Bd\r\n",
        "@NODE A\r\n@CODE\r\n@{\"y\" LINK C~} x\r\n@ENDCODE\r\n@{\"w\" LINK http://a.b/~c} zebra\r\n"
        "@{\"x\" LINK B_D}\r\n@NODE B D\r\n",
        "@NODE A\r\nno link\r\n@NODE B\r\n\t@{b}@{\"x\" LINK  A~ } text\r\n",
        "@NODE A\r\nsee @{\"x\" LINK B\xC3\xA9} zebra\r\n@NODE B\r\nzebra\r\n"};
    for (qsizetype i = 0; i < names.size(); ++i) {
        files << dir.filePath(QString("names%1.gde").arg(i));
        ASSERT_TRUE(testutil::writeFile(files.last(), names[i]));
    }
    if (testutil::hasCorpus())
        files << testutil::corpus("guides/kounch-knloader_en.gde") << testutil::corpus("guides/nxtel-NXtel.gde")
              << testutil::corpus("guides/stalepixels-qe.gde");
    const QList<bool> fixed = {true, false, true, true};
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        for (const bool lenient : {false, true}) {
            TReadOptions full;
            full.Lenient = bare.Lenient = lenient;
            const TNoLayoutScope noLayout;
            TReadLog la, lb;
            const TDocument a(file, &la, full), b(file, &lb, bare);
            ExpectSameDocument(a, b, false);
            ExpectSameDocument(a, TDocument(file, nullptr, bare), false); // as info reads it: no log either
            if (const qsizetype at = files.indexOf(file) - 1; at >= 0 && at < fixed.size()) {
                EXPECT_EQ(a.NameFix, fixed[at]);
            }
            // What check reports comes from the log: the same without node text.
            EXPECT_EQ(la.WideLines, lb.WideLines);
            ASSERT_EQ(la.Refs.size(), lb.Refs.size());
            for (size_t i = 0; i < la.Refs.size(); ++i)
                EXPECT_EQ(la.Refs[i].Line * 1000 + int(la.Refs[i].What), lb.Refs[i].Line * 1000 + int(lb.Refs[i].What));
            EXPECT_EQ(la.Fixes.size(), lb.Fixes.size());
            ASSERT_EQ(la.Notes.size(), lb.Notes.size());
            for (size_t i = 0; i < la.Notes.size(); ++i)
                EXPECT_EQ(la.Notes[i].Text, lb.Notes[i].Text);
            EXPECT_EQ(la.Unknowns.size(), lb.Unknowns.size());
        }
    }

    // The text of one node alone: named as a file or command line names it, or the first node.
    const TDocument all(generated);
    for (const QString& name : {QStringLiteral("page_7"), QStringLiteral("PAGE 499"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        TReadOptions one;
        one.TextOf = name;
        const TDocument doc(generated, nullptr, one);
        const TNode* kept = name.isEmpty() ? doc.FirstNode : doc.FindNode(name);
        ASSERT_NE(kept, nullptr);
        for (const TNode* n : doc.Nodes) {
            if (n == kept)
                EXPECT_EQ(n->Text, all.GetNode(n->NodeName)->Text);
            else
                ASSERT_TRUE(n->Text.isEmpty()) << n->NodeName.toStdString();
        }
    }
}

TEST(ReadInBlocks, LinesAreStringsOfTheirOwn)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("own.gde");
    ASSERT_TRUE(testutil::writeFile(file, "@NODE A\r\nfirst line\r\nsecond @{\"x\" LINK b_c}\r\n\r\nthird\r\n"));
    QString kept;
    {
        TDocument doc(file);
        TNode* a = doc.GetNode(u"A");
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->Text, QStringList({"first line", "second @{\"x\" LINK b c}", "", "third"}));
        // Every line ends where its size says, as every string's text does.
        for (const QString& line : a->Text)
            EXPECT_EQ(line.utf16()[line.size()], u'\0');
        // Changing one line leaves the others; a copy outlives the document.
        a->Text[0] += QStringLiteral(" and more");
        a->Text[0].replace(0, 5, QStringLiteral("FIRST"));
        EXPECT_EQ(a->Text, QStringList({"FIRST line and more", "second @{\"x\" LINK b c}", "", "third"}));
        kept = a->Text[3];
        a->Text.removeAt(3);
    }
    EXPECT_EQ(kept, "third");
    kept += QStringLiteral(" grows");
    EXPECT_EQ(kept, "third grows");
}

TEST(ReadInBlocks, SearchFindsTheSame)
{
    // The corpus Guides, and a generated one of about 20 MB, read from their files and handed over line by line.
    QTemporaryDir dir;
    const QString big = dir.filePath("big.gde");
    QByteArray bytes;
    for (int first = 0; bytes.size() < 20 * 1024 * 1024; first += 4000)
        bytes += Generated(4000, quint32(first), first);
    ASSERT_TRUE(testutil::writeFile(big, bytes));
    QStringList files = {big};
    if (testutil::hasCorpus())
        for (const char* name :
             {"guides/kounch-knloader_en.gde", "guides/nxtel-NXtel.gde", "guides/stalepixels-qe.gde"})
            files << testutil::corpus(name);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray text = testutil::readFile(file);
        const TDocument fromFile(file);
        const TDocument fromLines(Lines(text), file);
        for (const QString& query :
             {QStringLiteral("zebra quokka"), QStringLiteral("SPRITE"), QStringLiteral("page 12"),
              QStringLiteral("\u00A3pound"), QStringLiteral("the load"), QStringLiteral("see")}) {
            ExpectSameHits(fromFile, fromLines, query);
            if (query == u"SPRITE" || query == u"the load")
                continue; // (ASCII words of three kinds, one only in links' texts, and one other word, are enough)
            // Read for the search alone (lines without the words are not decoded): the same hits.
            TReadOptions narrow;
            narrow.TextWords = SearchWords(query);
            const TNoLayoutScope noLayout;
            ExpectSameHits(fromFile, TDocument(file, nullptr, narrow), query);
        }
    }
}
