// tarnbrook-cli pdf: the whole Guide or one node as a PDF file, without a display.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "testutil.h"

TEST(PdfCli, WritesTheGuideOrOneNode)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("g.gde");
    ASSERT_TRUE(testutil::writeFile(in, "@node Start\nFirst @{\"next\" link Other}\n@node Other\nSecond\n"));
    const QString out = dir.filePath("g.pdf");
    auto r = testutil::runCli({"pdf", in, out});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray("2 nodes on 1 page written to ") + out.toUtf8() + "\n");
    const QByteArray whole = testutil::readFile(out);
    EXPECT_TRUE(whole.startsWith("%PDF-"));
    EXPECT_TRUE(whole.contains("/S /GoTo"));

    r = testutil::runCli({"pdf", in, out, "--node", "other"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray("1 node on 1 page written to ") + out.toUtf8() + "\n");

    r = testutil::runCli({"pdf", in, out, "--node", "Nowhere"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("no node called Nowhere")) << r.err.constData();
    EXPECT_NE(testutil::runCli({"pdf", dir.filePath("missing.gde"), out}).exitCode, 0);
    // The command's own options reach it (the toolkit must not take --style for itself).
    r = testutil::runCli({"pdf", in, out, "--style", "nonsense"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("--style wants fonts or colours")) << r.err.constData();
    EXPECT_EQ(testutil::runCli({"pdf", in, out, "--style", "colours"}).exitCode, 0);
}
