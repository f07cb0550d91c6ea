// tarnbrook-cli unpack, and binary Guides exchanged with Info-ZIP's zip and unzip.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/zipstream.h"
#include "testutil.h"

namespace {

QByteArray GuideText()
{
    QByteArray text = "\xEF\xBB\xBF@TITLE Interop\r\n@AUTHOR Tester\r\n";
    for (int i = 0; i < 400; ++i)
        text += "@NODE PAGE" + QByteArray::number(i) + "\r\n@{h1}Page " + QByteArray::number(i) +
                "\r\nSome body text with @{\" link \" LINK PAGE" + QByteArray::number((i + 1) % 400) +
                "} in it \xC2\xA9.\r\n";
    return text;
}

// Runs a program in a folder; the result's exitCode is -1 when it could not run.
testutil::RunResult RunIn(const QString& program, const QStringList& args, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

TEST(CliUnpack, WritesTheEntryToStdoutOrAFile)
{
    QTemporaryDir dir;
    const QByteArray text = GuideText();
    const QString archive = dir.filePath("Manual.gdz");
    ASSERT_TRUE(testutil::writeFile(archive, ZipStream(text, "Manual.gdz")));

    const auto toStdout = testutil::runCli({"unpack", archive});
    EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err.toStdString();
    EXPECT_EQ(toStdout.out, text);

    const QString out = dir.filePath("out.gde");
    const auto toFile = testutil::runCli({"unpack", archive, out});
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err.toStdString();
    EXPECT_TRUE(toFile.out.isEmpty());
    EXPECT_EQ(testutil::readFile(out), text);
}

TEST(CliUnpack, KeyOption)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("Other.gdz");
    // Seeded, so that the build's key fails at the check byte on every run (a wrong key passes it once in 256).
    QRandomGenerator seeded(3);
    ASSERT_TRUE(testutil::writeFile(archive, ZipStream("@NODE MAIN\r\n", "Other.gdz", 0x1234ABCDu, &seeded)));

    const auto withKey = testutil::runCli({"unpack", archive, "--key", "1234abcd"});
    EXPECT_EQ(withKey.exitCode, 0) << withKey.err.toStdString();
    EXPECT_EQ(withKey.out, "@NODE MAIN\r\n");

    const auto without = testutil::runCli({"unpack", archive});
    EXPECT_EQ(without.exitCode, 1);
    EXPECT_TRUE(without.out.isEmpty());
    EXPECT_EQ(without.err, "tarnbrook-cli: " + archive.toUtf8() + ": invalid password\n");

    // The key is the 32-bit value, nothing else: not the hex bytes of a text, not a shorter number.
    for (const QString bad : {"5A584E6578744775696465", "1234ABC", "1234ABCG", ""}) {
        const auto r = testutil::runCli({"unpack", archive, "--key", bad});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(r.err),
                  "tarnbrook-cli: --key wants the 32-bit key as 8 hex digits (for example 1234ABCD), got \"" + bad + "\"\n");
    }
}

TEST(CliUnpack, BadInputIsOneLineAndWritesNothing)
{
    QTemporaryDir dir;
    const QByteArray good = ZipStream("@NODE MAIN\r\n", "A.gdz");
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"empty.gdz", "", "Error reading zip file"},
        {"random.gdz", QByteArray(3000, '\x91'), "Error reading zip file"},
        {"B.gdz", good,
         "The specified file was not found. The archive's entry \"A\" does not match its file name \"B.gdz\": the file "
         "was renamed after packing, or packed under another name."},
        {"A.gdz", good.left(good.size() / 2), "Error reading zip file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString in = dir.filePath(c.file);
        ASSERT_TRUE(testutil::writeFile(in, c.bytes));
        const QString out = dir.filePath("never.gde");
        const auto r = testutil::runCli({"unpack", in, out});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "tarnbrook-cli: " + in.toUtf8() + ": " + c.message + "\n");
        EXPECT_FALSE(QFile::exists(out));
    }
    const auto missing = testutil::runCli({"unpack", dir.filePath("missing.gdz")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err.count('\n'), 1);
}

TEST(InfoZip, UnzipExtractsOurArchive)
{
    const QString unzip = QStandardPaths::findExecutable("unzip");
    if (unzip.isEmpty())
        GTEST_SKIP() << "Info-ZIP unzip is not installed";
    QTemporaryDir dir;
    const QByteArray text = GuideText();
    for (const QString name : {"Manual.gdz", "my.guide.gdz"}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(testutil::writeFile(dir.filePath(name), ZipStream(text, name)));
        const auto r = RunIn(unzip, {"-p", "-P", ArchivePassword(name), name}, dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, text);
        // unzip's own integrity test passes too (CRC and sizes as it reads them).
        const auto t = RunIn(unzip, {"-t", "-P", ArchivePassword(name), name}, dir.path());
        EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();
    }
}

TEST(InfoZip, ZipArchiveOpensWithUnzipStream)
{
    const QString zip = QStandardPaths::findExecutable("zip");
    if (zip.isEmpty())
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    QTemporaryDir dir;
    const QByteArray text = GuideText();
    // Entry names follow the archive name without its last extension; case does not matter.
    struct Case {
        QString archive, entry;
    } cases[] = {{"Manual.gdz", "Manual"}, {"my.guide.gdz", "my.guide"}, {"Upper.gdz", "UPPER"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        ASSERT_TRUE(testutil::writeFile(dir.filePath(c.entry), text));
        const auto r = RunIn(zip, {"-q", "-P", ArchivePassword(c.archive), c.archive, c.entry}, dir.path());
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QByteArray archive = testutil::readFile(dir.filePath(c.archive));
        // Info-ZIP writes a data descriptor: the local header has no CRC or sizes.
        ASSERT_GE(archive.size(), 30);
        EXPECT_TRUE(uint8_t(archive[6]) & 0x08);
        EXPECT_EQ(UnzipStream(archive, c.archive), text);
        // Info-ZIP's header bytes and time stamp differ on every run, and with a data descriptor two check bytes
        // count, so a wrong key passes the check one time in 128 and fails at inflating instead. Either way it
        // fails; a run of keys meets both outcomes.
        for (int i = 0; i < 300; ++i)
            EXPECT_THROW(UnzipStream(archive, c.archive, TB_GUIDE_KEY ^ uint32_t(i + 1)), EZipException);
    }
}

TEST(InfoZip, EntryWithoutEncryptionOpensWithoutPasswordCheck)
{
    const QString zip = QStandardPaths::findExecutable("zip");
    if (zip.isEmpty())
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    QTemporaryDir dir;
    const QByteArray text = GuideText();
    ASSERT_TRUE(testutil::writeFile(dir.filePath("Plain"), text));
    ASSERT_EQ(RunIn(zip, {"-q", "Plain.gdz", "Plain"}, dir.path()).exitCode, 0);
    EXPECT_EQ(UnzipStream(testutil::readFile(dir.filePath("Plain.gdz")), "Plain.gdz", 0x0BADF00Du), text);
}

TEST(InfoZip, UnzipExtractsWhatConvertWrote)
{
    const QString unzip = QStandardPaths::findExecutable("unzip");
    if (unzip.isEmpty())
        GTEST_SKIP() << "Info-ZIP unzip is not installed";
    QTemporaryDir dir;
    // A Guide with characters beyond ASCII, so the writer chooses UTF-8 (with its byte-order mark).
    const QByteArray source =
        "@TITLE Caf\xC3\xA9 Guide\n@NODE MAIN\nHello \xC3\xA9t\xC3\xA9 @{\"next\" LINK Second_Page}\n"
        "@NODE Second_Page\n@PREV MAIN\nThe end.\n";
    ASSERT_TRUE(testutil::writeFile(dir.filePath("x.gde"), source));
    const auto toText = testutil::runCli({"convert", dir.filePath("x.gde"), dir.filePath("y.gde")});
    ASSERT_EQ(toText.exitCode, 0) << toText.err.toStdString();
    const auto toBinary = testutil::runCli({"convert", dir.filePath("x.gde"), dir.filePath("x.gdz")});
    ASSERT_EQ(toBinary.exitCode, 0) << toBinary.err.toStdString();

    // The text the writer produces for a binary Guide is the text it writes to a text Guide.
    const QByteArray written = testutil::readFile(dir.filePath("y.gde"));
    ASSERT_FALSE(written.isEmpty());
    const auto r = RunIn(unzip, {"-p", "-P", ArchivePassword("x.gdz"), "x.gdz"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, written);
    EXPECT_EQ(testutil::runCli({"unpack", dir.filePath("x.gdz")}).out, written);
}
