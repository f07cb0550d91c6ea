// tarnbrook-cli info, check and convert: output, exit codes and what they write.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "core/document.h"
#include "core/zipstream.h"
#include "tempfiles.h"
#include "testutil.h"

namespace {

// Each test writes its inputs with write(), which returns a path under dir as used here. Every run
// of the tool goes through testutil::runCli, whose result holds exitCode, out and err.
class CliGuide : public TempFilesTest {};

TEST_F(CliGuide, CheckReportsErrorsWithTheirLine)
{
    struct Case {
        QByteArray text;
        QString message;
    } cases[] = {
        {"@TITLE x\n@REMARK y\n@NODE A\n",
         ":2: error: Unknown document token: REMARK (kept as it stands with --lenient)\n"},
        {"@NODE A\ntext\n@NODE a\n", ":3: error: Duplicates not allowed\n"},
        {"@NODE A\r\n\r\n@REM x\r\n", ":3: error: Unknown node token: REM (kept as it stands with --lenient)\n"},
    };
    for (const auto& c : cases) {
        const QString path = write("bad.gde", c.text);
        const auto r = testutil::runCli({"check", path});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(r.err), path + c.message);
        EXPECT_TRUE(r.out.isEmpty());
    }
    // A file that does not exist is still reported in the "path: error: " form with exit code 1.
    // Only that prefix is checked, so the wording of the cause is left open.
    const QString missing = dir.filePath("missing.gde");
    const auto r = testutil::runCli({"check", missing});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith((missing + ": error: ").toUtf8())) << r.err.toStdString();
}

// A file without any @NODE is refused by both check and export-html with the same reason. check
// puts the path before it, and export-html puts the tool's name and then the path.
TEST_F(CliGuide, FilesThatAreNoGuidesFail)
{
    // There are four inputs with no node: an empty file, a line of another kind of text file, a
    // run of binary bytes, and a header that holds only @TITLE.
    const QByteArray kinds[] = {QByteArray(), QByteArray("root:x:0:0:root:/root:/bin/bash\n"),
                                QByteArray::fromHex("89504E470D0A1A0A0000000D49484452"), QByteArray("@TITLE T\n")};
    for (const QByteArray& bytes : kinds) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const QString path = write("x.gde", bytes);
        const QString message = path + ": error: x.gde holds no nodes: it is not a Guide\n";
        const auto check = testutil::runCli({"check", path});
        EXPECT_EQ(check.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(check.err), message);

        // site is never made before the run, so if it is absent afterwards, export-html wrote
        // nothing when it refused.
        const QString site = dir.filePath("site");
        const auto html = testutil::runCli({"export-html", path, site});
        EXPECT_EQ(html.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(html.err),
                  "tarnbrook-cli: " + path + ": x.gde holds no nodes: it is not a Guide\n");
        EXPECT_TRUE(html.out.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(site));
    }
}

// Warnings leave the exit code at 0 and appear in the order of their lines. Some lines draw no
// warning: @PREV <None>; @TOC Caf, which matches the node once its name is read as Caf; the link
// to Caf; the DATA:logo image, whose BLOB is defined below; and other.png.
TEST_F(CliGuide, CheckWarnsInLineOrder)
{
    const QString path = write("warn.gde", "@INDEX Nowhere\n"
                                           "@NODE Caf\xe9\n"
                                           "@NEXT Missing\n"
                                           "@PREV <None>\n"
                                           "@TOC Caf\n"
                                           "@{\"x\" LINK Gone} @{\"y\" LINK Caf}\n"
                                           "@IMAGE \"DATA:pic\"\n"
                                           "@IMAGE \"DATA:logo\"\n"
                                           "@IMAGE other.png\n"
                                           "\n"
                                           "@DATA logo\n"
                                           "QUJD\n");
    const auto r = testutil::runCli({"check", path});
    EXPECT_EQ(r.exitCode, 0);
    const QString p = path;
    EXPECT_EQ(QString::fromUtf8(r.err), p + ":1: warning: @INDEX names no node: \"Nowhere\"\n" + p +
                                            ":2: warning: node name \"Caf\u00e9\" read as \"Caf\"\n" + p +
                                            ":3: warning: @NEXT names no node: \"Missing\"\n" + p +
                                            ":6: warning: link names no node: \"Gone\"\n" + p +
                                            ":7: warning: image names no BLOB: \"pic\"\n");

    // A code block shows its codes as text: no link there, and its lines are as wide as written.
    const QString clean = write("clean.gde", "@INDEX Main Menu\n@NODE Main_Menu\n@{\"me\" LINK Main_Menu}\n@CODE\n"
                                             "@{\"example\" LINK Gone} @{\"bad\" FOO}\n@ENDCODE\n");
    // @INDEX Main Menu, written with a space, raises no warning for node Main_Menu. So the node's
    // underscores are read as spaces when the two are matched, and err must stay empty.
    const auto ok = testutil::runCli({"check", clean});
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.err, QByteArray());

    // The index is taken as written, so its underscores are not spaces.
    const QString index = write("index.gde", "@INDEX Main_Menu\n@NODE Main_Menu\n");
    EXPECT_EQ(testutil::runCli({"check", index}).err,
              index.toUtf8() + ":1: warning: @INDEX names no node: \"Main_Menu\"\n");
}

// A @DATE that is not in yyyy-mm-dd form gets a check warning with exit code 0, and convert writes
// it unchanged.
TEST_F(CliGuide, DatesInOtherFormsSurviveConvertAndAreWarnedOf)
{
    const QString path = write("dated.gde", "@TITLE T\n@DATE 10 Dec 2020\n@NODE A\nbody\n");
    const auto check = testutil::runCli({"check", path});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(check.err),
              path + ":2: warning: @DATE \"10 Dec 2020\" is not a date this program understands (yyyy-mm-dd); it is "
                     "kept as written\n");
    // The .gde output is read directly. The .gdz output is read through unpack, whose stdout is
    // the Guide's text. Either way the date line must sit between CRLF ends, the writer's line
    // end.
    for (const QString out : {"again.gde", "again.gdz"}) {
        SCOPED_TRACE(out.toStdString());
        ASSERT_EQ(testutil::runCli({"convert", path, dir.filePath(out)}).exitCode, 0);
        const QByteArray text = out.endsWith(".gdz") ? testutil::runCli({"unpack", dir.filePath(out)}).out
                                                     : testutil::readFile(dir.filePath(out));
        EXPECT_TRUE(text.contains("\r\n@DATE 10 Dec 2020\r\n")) << text.constData();
    }
}

// This test runs only where the corpus is present. Each named Guide must pass check with exit code
// 0; warnings are not looked at.
TEST_F(CliGuide, CheckReadsTheCorpus)
{
    if (!testutil::hasCorpus())
        GTEST_SKIP() << "no corpus";
    for (const char* name : {"guides/kounch-knloader_en.gde", "guides/nxtel-NXtel.gde", "guides/stalepixels-qe.gde"})
        EXPECT_EQ(testutil::runCli({"check", testutil::corpus(name)}).exitCode, 0) << name;
}

// The .gdz is built by ZipStream under the key 0xC0FFEE02, so info reads it only when --key gives
// those same hex digits.
TEST_F(CliGuide, InfoShowsTheDocument)
{
    const QString path = write("info.gdz", ZipStream("@TITLE Title\r\n@DATE 2021-03-07\r\n@NODE Caf\xe9_One\r\n"
                                                     "@NODE Two\r\n\r\n@DATA \"pic\"\r\nQUJD\r\n",
                                                     "info.gdz", 0xC0FFEE02u));
    const auto r = testutil::runCli({"info", path, "--key", "C0FFEE02"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString out = QString::fromUtf8(r.out);
    // Rows are checked with contains, so their order and any other rows are left open. The first
    // node Caf\xe9_One shows as Caf One, with \xe9 dropped and the underscore read as a space. The
    // four-character line under @DATA gives the 3 bytes reported for pic.
    for (const QString& row :
         {QString("Title:       Title\n"), QString("Date:        2021-03-07\n"), QString("First node:  Caf One\n"),
          QString("Nodes:       2\n"), QString("BLOBs:       1\n"), QString("  \"pic\" 3 bytes\n"),
          QString("Names fixed: yes\n")})
        EXPECT_TRUE(out.contains(row)) << row.toStdString() << " in\n" << out.toStdString();

    // Without --key the stream is not read, and the error starts with the tool's name and the
    // path.
    const auto wrongKey = testutil::runCli({"info", path});
    EXPECT_EQ(wrongKey.exitCode, 1);
    EXPECT_TRUE(wrongKey.err.startsWith("tarnbrook-cli: " + path.toUtf8() + ": ")) << wrongKey.err.toStdString();
}

// convert chooses the output form by the target: the .gdz is opened with UnzipStream and
// TB_GUIDE_KEY, while the .guide below is read as plain bytes.
TEST_F(CliGuide, ConvertBetweenTextAndBinary)
{
    // The input has no BOM and holds the bytes \xe9 and \x90. They come out as the UTF-8 pairs
    // \xc3\xa9 and \xc2\x90, with each byte taken as the code point of the same value.
    const QString in = write("in.gde", "@TITLE T\n@NODE Start\nCaf\xe9 \x90\n");
    const QString gdz = dir.filePath("out.gdz");
    const auto toBinary = testutil::runCli({"convert", in, gdz});
    ASSERT_EQ(toBinary.exitCode, 0);
    const QByteArray text = UnzipStream(testutil::readFile(gdz), "out.gdz", TB_GUIDE_KEY);
    EXPECT_TRUE(text.startsWith("\xef\xbb\xbf@TITLE T\r\n")) << "UTF-8 answered with yes";
    EXPECT_TRUE(text.contains("Caf\xc3\xa9 \xc2\x90\r\n"));
    // The write still succeeds. A note on stderr names the character that forced UTF-8, and the
    // exit code stays 0.
    EXPECT_EQ(toBinary.err, "tarnbrook-cli: " + gdz.toUtf8() +
                                ": written as UTF-8, since \"\xc3\xa9\" has no Spectrum code (the Next may not read "
                                "it)\n");

    // Block graphics, a graphic and the copyright sign have Spectrum codes: written as the Spectrum's bytes.
    const QString zx = write("zx.gde", "\xef\xbb\xbf@NODE Start\n\xe2\x96\x88\xe2\x96\x9d \xe2\x92\xb6 \xc2\xa9\n");
    // Every character has a code, so nothing is printed on stderr, and the body line ends in the
    // Spectrum bytes followed by CRLF.
    const auto toZX = testutil::runCli({"convert", zx, dir.filePath("zx.guide")});
    ASSERT_EQ(toZX.exitCode, 0);
    EXPECT_EQ(toZX.err, "");
    EXPECT_TRUE(testutil::readFile(dir.filePath("zx.guide")).endsWith("@NODE Start\r\n\x8f\x81 \x90 \x7f\r\n"));

    // Converting the binary Guide back to text gives exactly the bytes it held, including the BOM
    // and the CRLF ends.
    const QString back = dir.filePath("back.guide");
    ASSERT_EQ(testutil::runCli({"convert", gdz, back}).exitCode, 0);
    EXPECT_EQ(testutil::readFile(back), text);

    // A Guide with BLOBs only goes to a binary Guide; the old target stays.
    const QString blobs = write("blobs.gde", "@NODE A\n\n@DATA x\nQUJD\n");
    const QString old = write("old.gde", "old");
    const auto r = testutil::runCli({"convert", blobs, old});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tarnbrook-cli: " + old.toUtf8() + ": Guide Files with BLOBs can only be saved as binary files\n");
    EXPECT_EQ(testutil::readFile(old), "old");

    const auto bad = testutil::runCli({"convert", write("bad.gde", "@NEXT x\n"), old});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.endsWith(
        "bad.gde:1: Unknown document token: NEXT (--lenient reads past directives this program does not know)\n"))
        << bad.err.toStdString();
    EXPECT_EQ(testutil::readFile(old), "old");
}

// Without --keep-layout, convert rewrites the Guide in the writer's form. Directives go into
// capitals, @REM and @-- lines are dropped, the title is trimmed, and line ends become CRLF. A
// separator line with a blank line on each side goes between nodes.
TEST_F(CliGuide, ConvertKeepsTodaysFormUnlessAskedToKeepTheLayout)
{
    const QByteArray authored = "@REM mine\n@title  T \n@node A\n@next B\n@{ \"b\" LINK B }\n@-- note\n@node B\nb\n";
    const QString in = write("in.gde", authored), out = dir.filePath("out.gde");
    auto r = testutil::runCli({"convert", in, out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The separator is @ followed by 77 hyphens, 78 characters in all.
    const QByteArray sep = "@" + QByteArray(77, '-');
    // In the link, only the space before the closing brace is removed; the space after the opening
    // brace stays.
    EXPECT_EQ(testutil::readFile(out), "@TITLE T\r\n\r\n" + sep +
                                           "\r\n\r\n@NODE A\r\n@NEXT B\r\n@{ \"b\" LINK B}\r\n\r\n" + sep +
                                           "\r\n\r\n@NODE B\r\nb\r\n");
    // With --keep-layout the output is the authored text byte for byte, including the LF ends and
    // the lower-case directives.
    r = testutil::runCli({"convert", in, out, "--keep-layout"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(testutil::readFile(out), authored);
}

// Missing arguments, and one argument too many for check, each fail with exit code 1 and a usage
// line on stderr.
TEST_F(CliGuide, UsageErrors)
{
    for (const QStringList& args :
         {QStringList{"info"}, QStringList{"check"}, QStringList{"convert", "a"}, QStringList{"check", "a", "b"}}) {
        const auto r = testutil::runCli(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("tarnbrook-cli: usage: ")) << r.err.toStdString();
    }
}

} // namespace
