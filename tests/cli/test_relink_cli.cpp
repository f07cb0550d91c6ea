// tarnbrook-cli relink: links in reading order, the contents option, and what it refuses.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/document.h"
#include "core/readingorder.h"
#include "tempfiles.h"
#include "testutil.h"

namespace {

class RelinkCli : public TempFilesTest {};

// Each node's Next is the following node of the reading order and its Prev the one before.
void ExpectChained(const TDocument& doc)
{
    // The order must hold as many entries as the document has nodes. The first node's Prev and the
    // last node's Next are expected to be empty.
    const QList<TNode*> order = ReadingOrder(doc);
    ASSERT_EQ(order.size(), doc.NodeCount());
    for (qsizetype i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i]->NextNode, i + 1 < order.size() ? order[i + 1]->NodeName : QString()) << i;
        EXPECT_EQ(order[i]->PrevNode, i > 0 ? order[i - 1]->NodeName : QString()) << i;
    }
}

// The input links are partly wrong: A's @NEXT is b in lower case, B's @NEXT names a missing node,
// and Contents points back to A. relink replaces them all with the chain A, B, D, Contents.
TEST_F(RelinkCli, ChainsInReadingOrderAndSetsTheContents)
{
    const QString in = write("in.gde", "@NODE A\n@NEXT b\n@PREV D\nA\n"
                                       "@NODE D\nD\n"
                                       "@NODE Contents\n@NEXT A\n"
                                       "@NODE B\n@NEXT Gone\n@TOC D\nB\n");
    const QString out = dir.filePath("out.gde");
    // --toc is given as contents in lower case, yet every TOC reads Contents. So the name is
    // matched without regard to case and stored as the node spells it.
    auto r = testutil::runCli({"relink", in, out, "--toc", "contents"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    TDocument doc(out);
    EXPECT_EQ(doc.GetNode(u"A")->NextNode, "B");
    EXPECT_EQ(doc.GetNode(u"B")->NextNode, "D");
    EXPECT_EQ(doc.GetNode(u"D")->NextNode, "Contents");
    ExpectChained(doc);
    for (TNode* n : doc.Nodes)
        EXPECT_EQ(n->TOCNode, "Contents");

    // Without --toc the contents links stay as they were.
    r = testutil::runCli({"relink", in, out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    TDocument plain(out);
    // B keeps its @TOC D, and A, which had no @TOC, stays empty.
    EXPECT_EQ(plain.GetNode(u"B")->TOCNode, "D");
    EXPECT_EQ(plain.GetNode(u"A")->TOCNode, "");
}

// Without --normalise, relink keeps LF ends, lower-case directives, @REM, @-- and trailing spaces.
// It writes only the links that differ, in capitals, right after the @node line. So A keeps @next
// B, B gains @NEXT C and @PREV A, and C gains only @PREV B.
TEST_F(RelinkCli, KeepsTheLayoutUnlessToldToNormalise)
{
    const QString in =
        write("in.gde", "@REM mine\n@node A\n@next B\ntext  \n\n@-- b\n@node B\n@toc A\nb\n@node C\nc\n");
    const QString out = dir.filePath("out.gde");
    auto r = testutil::runCli({"relink", in, out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(testutil::readFile(out),
              "@REM mine\n@node A\n@next B\ntext  \n\n@-- b\n@node B\n@NEXT C\n@PREV A\n@toc A\nb\n"
              "@node C\n@PREV B\nc\n");

    // --normalise writes the writer's form instead: CRLF ends, a leading blank line and separator,
    // @REM dropped and @TOC in capitals.
    r = testutil::runCli({"relink", in, out, "--normalise"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray normal = testutil::readFile(out);
    EXPECT_TRUE(normal.startsWith("\r\n@---")) << normal.toStdString();
    EXPECT_TRUE(normal.contains("@NODE B\r\n@NEXT C\r\n@PREV A\r\n@TOC A\r\n"));
    EXPECT_FALSE(normal.contains("@REM"));
    ExpectChained(TDocument(out));
}

TEST_F(RelinkCli, RefusesWithoutWriting)
{
    const QString in = write("in.gde", "@NODE A\n@NODE B\n");
    // bad holds @REM, which the reader refuses without --lenient.
    const QString bad = write("bad.gde", "@NODE A\n@REM x\n");
    const QString out = dir.filePath("out.gde");
    struct Case {
        QStringList args;
        QString message;
    } cases[] = {
        {{"relink", in, out, "--toc", "Nowhere"}, in + ": --toc names no node: \"Nowhere\"\n"},
        {{"relink", in, out, "--toc="}, "--toc wants the name of a node\n"},
        {{"relink", bad, out},
         bad + ":2: Unknown node token: REM (--lenient reads past directives this program does not know)\n"},
        {{"relink", in}, "usage: tarnbrook-cli relink IN OUT [--toc NODE] [--normalise]\n"},
    };
    // Each refusal exits with 1 and ends stderr with its message. out is never created, so no
    // partial file is left.
    for (const Case& c : cases) {
        const auto r = testutil::runCli(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).endsWith(c.message)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(RelinkCli, LenientKeepsUnknownDirectivesBesideTheNewLinks)
{
    // A's @NEXT names no node. relink writes @NEXT B where it stood and adds @PREV A to B.
    const QString in = write("in.gde", "@NODE A\n@REM x\n@NEXT Gone\n@NODE B\n");
    const QString out = dir.filePath("out.gde");
    auto r = testutil::runCli({"relink", in, out, "--lenient"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Where it stood, with the file's own line ends; in the writer's form after the links.
    EXPECT_EQ(testutil::readFile(out), "@NODE A\n@REM x\n@NEXT B\n@NODE B\n@PREV A\n");
    r = testutil::runCli({"relink", in, out, "--lenient", "--normalise"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(testutil::readFile(out).contains("@NODE A\r\n@NEXT B\r\n@REM x\r\n"));
}

// A relinked corpus Guide must pass check with no @NEXT or @PREV warnings. It must also keep its
// reading order and be fully chained along it.
TEST_F(RelinkCli, CorpusGuideComesOutWithNoDanglingLinks)
{
    if (!testutil::hasCorpus())
        GTEST_SKIP() << "no corpus";
    for (const char* name : {"guides/kounch-knloader_en.gde", "guides/stalepixels-qe.gde"}) {
        const QString out = dir.filePath("relinked.gde");
        const auto r = testutil::runCli({"relink", testutil::corpus(name), out});
        ASSERT_EQ(r.exitCode, 0) << name << r.err.toStdString();
        const auto check = testutil::runCli({"check", out});
        EXPECT_EQ(check.exitCode, 0) << name;
        EXPECT_FALSE(check.err.contains("@NEXT")) << check.err.toStdString();
        EXPECT_FALSE(check.err.contains("@PREV")) << check.err.toStdString();
        const TDocument before(testutil::corpus(name)), after(out);
        QStringList orderBefore, orderAfter;
        for (TNode* n : ReadingOrder(before))
            orderBefore << n->NodeName;
        for (TNode* n : ReadingOrder(after))
            orderAfter << n->NodeName;
        EXPECT_EQ(orderAfter, orderBefore) << name;
        ExpectChained(after);
    }
}

} // namespace
