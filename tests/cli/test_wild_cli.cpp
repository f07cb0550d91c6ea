// Guides from the wild on the command line: blanks inside codes, unknown directives with and without --lenient,
// and AmigaGuide databases rendered, checked and converted.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "tempfiles.h"
#include "testutil.h"

namespace {

class WildCli : public TempFilesTest {};

TEST_F(WildCli, BlanksInsideCodesInCheckAndWebExport)
{
    const QString path = write("blanks.gde", "@NODE Main\r\n"
                                             "See @{ \"Contents\" LINK NODE1 } and @{ \"x\" LINK Gone }.\r\n"
                                             "@NODE NODE1\r\n"
                                             "@{ b }Bold@{ ub }\r\n");
    auto r = testutil::runCli({"check", path});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(r.err), path + ":2: warning: link names no node: \"Gone\"\n");

    const QString site = dir.filePath("site");
    r = testutil::runCli({"export-html", path, site});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray index = testutil::readFile(QDir(site).filePath("index.html"));
    // An unresolved link becomes plain label text, as in ExportsAWebSite.
    EXPECT_TRUE(index.contains("See <A HREF=\"node1.html\">Contents</A> and x.")) << index.toStdString();
    EXPECT_TRUE(testutil::readFile(QDir(site).filePath("node1.html")).contains("<B>Bold</B>"));
}

const QByteArray Unknowns = "@TITLE t\r\n"
                            "@FOO bar\r\n"
                            "@NODE A\r\n"
                            "@NEXT B\r\n"
                            "@KEYWORDS x y\r\n"
                            "a\r\n"
                            "@NODE B\r\n"
                            "@PREVIOUS A\r\n"
                            "@{\"back\" LINK Gone}\r\n";

TEST_F(WildCli, CheckListsEveryUnknownDirective)
{
    const QString path = write("wild.gde", Unknowns);
    auto r = testutil::runCli({"check", path});
    // Strict check keeps going past the first unknown directive, lists all of them as errors, and
    // exits 1. The alias and the dead link stay warnings.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(r.err),
              path + ":2: error: Unknown document token: FOO (kept as it stands with --lenient)\n" + path +
                  ":5: error: Unknown node token: KEYWORDS (kept as it stands with --lenient)\n" + path +
                  ":8: warning: @PREVIOUS is an understood alias: read as @PREV (write @PREV for the Next)\n" + path +
                  ":9: warning: link names no node: \"Gone\"\n");

    // With --lenient the unknown directives drop to warnings, so nothing is an error and the exit
    // code is 0.
    r = testutil::runCli({"check", path, "--lenient"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(r.err), path + ":2: warning: unknown directive kept as it stands: @FOO bar\n" + path +
                                            ":5: warning: unknown directive kept as it stands: @KEYWORDS x y\n" + path +
                                            ":8: warning: @PREVIOUS read as @PREV (an understood alias)\n" + path +
                                            ":9: warning: link names no node: \"Gone\"\n");
}

TEST_F(WildCli, LenientKeepsUnknownDirectivesThroughASave)
{
    const QString in = write("wild.gde", Unknowns), out = dir.filePath("saved.gde");
    auto r = testutil::runCli({"convert", in, out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tarnbrook-cli: " + in.toUtf8() +
                         ":2: Unknown document token: FOO (--lenient reads past directives this program does not "
                         "know)\n");
    EXPECT_FALSE(QFileInfo::exists(out));

    r = testutil::runCli({"convert", "--lenient", in, out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray saved = testutil::readFile(out);
    // The unknown lines are saved verbatim and in place, while @PREVIOUS is rewritten as @PREV.
    EXPECT_TRUE(saved.startsWith("@TITLE t\r\n@FOO bar\r\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("@NODE A\r\n@NEXT B\r\n@KEYWORDS x y\r\na\r\n"));
    EXPECT_TRUE(saved.contains("@NODE B\r\n@PREV A\r\n"));
    // The saved Guide still needs --lenient, and reads the same with it.
    EXPECT_EQ(testutil::runCli({"info", out}).exitCode, 1);
    r = testutil::runCli({"render", out, "B", "--lenient"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, testutil::runCli({"render", in, "B", "--lenient"}).out);
}

// The database uses AmigaGuide forms: @DATABASE, titled @NODE lines, @ENDNODE, a link with a
// trailing line number, and a SYSTEM command.
const QByteArray Amiga = "@DATABASE demo.guide\n"
                         "@AUTHOR Jo\n"
                         "@NODE MAIN \"Demo\"\n"
                         "@{b}Welcome@{ub}: see @{\"the second page\" LINK second 0}.\n"
                         "Install with @{\"Install\" SYSTEM \"c:install >nil:\"} if you dare.\n"
                         "@ENDNODE\n"
                         "@NODE second \"Second\"\n"
                         "Back to @{\"the start\" LINK MAIN}.\n"
                         "@ENDNODE\n";

TEST_F(WildCli, AmigaGuideRendersChecksAndConverts)
{
    const QString in = write("demo.guide", Amiga), out = dir.filePath("demo.gde");
    auto r = testutil::runCli({"render", in});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // "second 0" becomes the anchor #SECOND, with its line number dropped, and the SYSTEM command
    // shows only its label.
    EXPECT_EQ(r.out, "<BODY BGCOLOR=\"#ffffff\"><FONT COLOR=\"#000000\"><B>Welcome</B>: see "
                     "<A HREF=\"#SECOND\">the second page</A>.<BR>\r\n"
                     "Install with Install if you dare.<BR>\r\n"
                     "</FONT></BODY>");

    r = testutil::runCli({"check", in});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(r.err),
              in + ":1: warning: AmigaGuide database read as a Guide\n" + in +
                  ":5: warning: SYSTEM command never run, its label shown as text: @{\"Install\" SYSTEM \"c:install "
                  ">nil:\"}\n");

    r = testutil::runCli({"convert", in, out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray guide = testutil::readFile(out);
    // The first node's title "Demo" becomes @TITLE and @DATABASE is dropped. The node order is
    // written out as @NEXT.
    EXPECT_TRUE(guide.startsWith("@TITLE Demo\r\n@AUTHOR Jo\r\n")) << guide.toStdString();
    EXPECT_TRUE(guide.contains("@NODE MAIN\r\n@NEXT second\r\n@{b}Welcome@{ub}"));
    // A proper Guide: the strict reader finds nothing to report, and every node shows as it did.
    r = testutil::runCli({"check", out});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    for (const char* node : {"MAIN", "second"})
        EXPECT_EQ(testutil::runCli({"render", out, node}).out, testutil::runCli({"render", in, node}).out) << node;
}

} // namespace
