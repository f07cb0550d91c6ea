// tarnbrook-cli from-markdown and to-markdown on the corpus READMEs: every Guide they make is clean for check, and
// what is refused writes nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "tempfiles.h"
#include "testutil.h"

namespace {

class MarkdownCli : public TempFilesTest {};

// This test runs only with the corpus. All READMEs, sorted by name, go into one Guide in both
// forms. check must then pass with an empty stderr, so no warning is allowed.
TEST_F(MarkdownCli, CorpusReadmesMakeCleanGuidesAndComeBack)
{
    if (!testutil::hasCorpus())
        GTEST_SKIP() << "no corpus";
    const QDir corpus(testutil::corpus("markdown"));
    QStringList inputs;
    for (const QString& name : corpus.entryList({"*.md"}, QDir::Files, QDir::Name))
        inputs << corpus.filePath(name);
    ASSERT_FALSE(inputs.isEmpty());
    for (const QString& out : {dir.filePath("all.gde"), dir.filePath("all.gdz")}) {
        auto r = testutil::runCli(QStringList{"from-markdown"} + inputs + QStringList{out, "--title", "Next READMEs"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        r = testutil::runCli({"check", out});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    // to-markdown into a folder writes README.md, starting with a level-one heading, and
    // contents.md. With --single it writes only one file, named after the Guide: all.md.
    auto r = testutil::runCli({"to-markdown", dir.filePath("all.gde"), dir.filePath("md")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray readme = testutil::readFile(dir.filePath("md/README.md"));
    EXPECT_TRUE(readme.startsWith("# ")) << readme.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("md/contents.md")));
    r = testutil::runCli({"to-markdown", dir.filePath("all.gde"), dir.filePath("one"), "--single"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(dir.filePath("one")).entryList(QDir::Files), QStringList({"all.md"}));
}

TEST_F(MarkdownCli, WarnsAndRefuses)
{
    const QString md = write("a.md", "# A\n\n<table>\n<tr><td>x</td></tr>\n</table>\n\nText.\n");
    const QString out = dir.filePath("out.gde");
    auto r = testutil::runCli({"from-markdown", md, out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, (md + ":3: warning: HTML block dropped\n").toUtf8());

    // before holds the output of that run, and each refused case below must leave it unchanged
    // byte for byte.
    const QByteArray before = testutil::readFile(out);
    struct Case {
        QStringList args;
        QString message;
    } cases[] = {
        {{"from-markdown", md, out, "--split-level", "7"}, "--split-level wants a heading level from 1 to 6"},
        {{"from-markdown", dir.filePath("none.md"), out}, dir.filePath("none.md") + ": cannot read"},
        {{"from-markdown", out}, "usage: tarnbrook-cli from-markdown"},
        {{"to-markdown", out}, "usage: tarnbrook-cli to-markdown"},
    };
    // Messages are matched with contains, since usage lines go on past the command's name.
    for (const Case& c : cases) {
        r = testutil::runCli(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.message)) << r.err.toStdString();
        EXPECT_EQ(testutil::readFile(out), before);
    }
}

} // namespace
