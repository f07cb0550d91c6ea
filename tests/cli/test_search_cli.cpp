// tarnbrook-cli search: NODE:LINE: text lines like grep, exit code 1 without a hit.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "testutil.h"

TEST(SearchCli, PrintsMatchingLinesOfTheMatchingNodes)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("g.gde");
    ASSERT_TRUE(testutil::writeFile(in, "@node Start\nno words\n@node Other\nA tape and a disk.\nnone\n"
                                        "the @{b}Disk@{ub} drive\n@node Tape Deck\njust a disk\n"));
    // A node is listed when every word occurs in its name or text, case-insensitively. "Tape Deck"
    // qualifies through its name. Each line holding any word is printed with style codes removed
    // and a line number counted within the node.
    auto r = testutil::runCli({"search", in, "tape", "disk"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QByteArray("Tape Deck:1: just a disk\nOther:1: A tape and a disk.\nOther:3: the Disk drive\n"));

    // No hit gives exit code 1 and no output, as grep does.
    r = testutil::runCli({"search", in, "floppy"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_NE(testutil::runCli({"search", dir.filePath("missing.gde"), "tape"}).exitCode, 0);
}
