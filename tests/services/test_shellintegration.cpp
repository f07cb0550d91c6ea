// Registering "View Guide" for the user, into a temporary data folder.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/shellintegration.h"
#include "testutil.h"

namespace {

// Every file below Dir with its bytes.
QMap<QString, QByteArray> Snapshot(const QString& Dir)
{
    // Keys are paths relative to Dir, so two snapshots compare equal only when the same files hold
    // the same bytes. Hidden files are included.
    QMap<QString, QByteArray> files;
    QDirIterator it(Dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        files[QDir(Dir).relativeFilePath(f)] = testutil::readFile(f);
    }
    return files;
}

// Points the user and system data folders into one temporary root, so registering never touches
// the real desktop database.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Root.isValid());
        Paths.DataHome = Root.filePath("data");
        // The user folder is listed first, then a system folder that a test can seed with an
        // existing MIME glob list.
        Paths.DataDirs = {Paths.DataHome, Root.filePath("system")};
    }
    QString Entry(const char* Type) const
    {
        // The path of the desktop entry written for one MIME type, with the type's slash written
        // as a dash.
        return Paths.DataHome + "/applications/tarnbrook-OpenGuide-" + QLatin1String(Type) + ".desktop";
    }
    QTemporaryDir Root;
    TShellPaths Paths;
    const QString Program = QStringLiteral("/opt/Tarnbrook/bin/tarnbrook");
};

} // namespace

TEST(ShellCommand, QuotesOnlyWhatDesktopEntriesNeedQuoted)
{
    EXPECT_EQ(ShellCommand("/usr/bin/tarnbrook"), "/usr/bin/tarnbrook %f");
    EXPECT_EQ(ShellCommand("/usr/bin/tarnbrook", "/IMAGES"), "/usr/bin/tarnbrook %f /IMAGES");
    // A space makes the whole program path quoted. Inside the quotes, dollar, double quote,
    // backquote and backslash each get a backslash in front.
    EXPECT_EQ(ShellCommand("/home/ann/My Programs/tarnbrook"), "\"/home/ann/My Programs/tarnbrook\" %f");
    EXPECT_EQ(ShellCommand("/home/ann/$x\"y`z\\/tarnbrook"), "\"/home/ann/\\$x\\\"y\\`z\\\\/tarnbrook\" %f");
    // A percent sign is doubled rather than quoted, because a single one would start a field code
    // such as %f.
    EXPECT_EQ(ShellCommand("/home/ann/100%/tarnbrook"), "/home/ann/100%%/tarnbrook %f");
}

TEST_F(ShellTest, RegistersGuidesForTheUserAndAgainIdentically)
{
    EXPECT_EQ(CreateContextMenuItem(false, Program, Paths), cmOK);
    const QMap<QString, QByteArray> first = Snapshot(Paths.DataHome);
    EXPECT_TRUE(first.contains("mime/packages/tarnbrook-gde.xml"));
    EXPECT_TRUE(first.contains("mime/packages/tarnbrook-guide.xml"));
    EXPECT_FALSE(first.contains("mime/packages/tarnbrook-gdz.xml")); // only in advanced mode
    EXPECT_FALSE(QFile::exists(Entry("application-x-zxnext-guide-binary")));
    // Registering for the user writes no list of default applications.
    EXPECT_FALSE(first.contains("mimeapps.list"));
    const QByteArray entry = testutil::readFile(Entry("text-x-zxnext-guide"));
    EXPECT_TRUE(entry.contains("\nName=View Guide\n"));
    EXPECT_TRUE(entry.contains("\nExec=/opt/Tarnbrook/bin/tarnbrook %f\n"));
    EXPECT_TRUE(entry.contains("\nMimeType=text/x-zxnext-guide;\n"));
    EXPECT_TRUE(
        testutil::readFile(Paths.DataHome + "/mime/packages/tarnbrook-gde.xml").contains("<glob pattern=\"*.gde\"/>"));
    // The glob cache exists only when update-mime-database is installed and was run.
    if (!QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
        EXPECT_TRUE(first.value("mime/globs2").contains("text/x-zxnext-guide:*.guide"));
    }

    // A second registration must leave every file identical, byte for byte, to the first.
    EXPECT_EQ(CreateContextMenuItem(false, Program, Paths), cmOK);
    EXPECT_EQ(Snapshot(Paths.DataHome), first);
}

TEST_F(ShellTest, AdvancedModeAddsBinaryGuidesWithTheImagesSwitch)
{
    EXPECT_EQ(CreateContextMenuItem(true, "/home/ann/My Programs/tarnbrook", Paths), cmOK);
    const QByteArray entry = testutil::readFile(Entry("application-x-zxnext-guide-binary"));
    EXPECT_TRUE(entry.contains("\nExec=\"/home/ann/My Programs/tarnbrook\" %f /IMAGES\n"));
    const QByteArray package = testutil::readFile(Paths.DataHome + "/mime/packages/tarnbrook-gdz.xml");
    EXPECT_TRUE(package.contains("<glob pattern=\"*.gdz\"/>"));
    EXPECT_TRUE(package.contains("Binary ZX Spectrum Next Guide"));

    // Entry validation runs only where desktop-file-validate is installed.
    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    if (validate.isEmpty())
        return;
    for (const char* type : {"text-x-zxnext-guide", "application-x-zxnext-guide-binary"}) {
        QProcess p;
        p.start(validate, {Entry(type)});
        // The wait is bounded so that a hung validator fails the test instead of stalling it.
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().constData() << p.readAllStandardError().constData();
    }
}

TEST_F(ShellTest, AnExtensionOfAnotherTypeGetsTheVerbOnly)
{
    QDir().mkpath(Root.filePath("system/mime"));
    // The system glob list already claims *.guide with weight 50, so the .guide extension is
    // treated as belonging to that other type.
    testutil::writeFile(Root.filePath("system/mime/globs2"), "# comment\n50:text/x-amigaguide:*.guide\n");
    EXPECT_EQ(ExistingMimeType("GUIDE", Paths.DataDirs), "text/x-amigaguide");
    // RunTools is turned off so that no MIME database tool runs against the temporary folders.
    Paths.RunTools = false;
    EXPECT_EQ(CreateContextMenuItem(false, Program, Paths), cmOK);
    // No package is written for the extension that is already taken, yet the verb's desktop entry
    // is still added for the existing type.
    EXPECT_FALSE(QFile::exists(Paths.DataHome + "/mime/packages/tarnbrook-guide.xml"));
    EXPECT_TRUE(QFile::exists(Paths.DataHome + "/mime/packages/tarnbrook-gde.xml"));
    EXPECT_TRUE(testutil::readFile(Entry("text-x-amigaguide")).contains("\nMimeType=text/x-amigaguide;\n"));
    EXPECT_FALSE(QFile::exists(Paths.DataHome + "/applications/mimeapps.list"));
}

TEST_F(ShellTest, FailedStepsGiveTheirNumbers)
{
    Paths.RunTools = false;
    // A plain file at the data-home path makes the MIME folder impossible to create.
    testutil::writeFile(Paths.DataHome, "a file where the folder should be");
    EXPECT_EQ(AddContextMenu("gde", GuideMimeType, "OpenGuide", ShellCommand(Program), "View Guide", Paths),
              cmNoMimeFolder);
    QFile::remove(Paths.DataHome);
    QDir().mkpath(Paths.DataHome);
    // With the MIME folder fixed, only the applications folder is blocked, so the failure moves on
    // to that step's code.
    testutil::writeFile(Paths.DataHome + "/applications", "a file");
    EXPECT_EQ(AddContextMenu("gde", GuideMimeType, "OpenGuide", ShellCommand(Program), "View Guide", Paths),
              cmNoAppFolder);
}

TEST_F(ShellTest, OnlyTheExactSwitchRegisters)
{
    Paths.RunTools = false;
    // The switch is case-sensitive and is recognised only as the first argument. When it is
    // refused, nothing is created.
    EXPECT_FALSE(ContextMenuStart({"/contextmenu"}, false, Program, Paths));
    EXPECT_FALSE(ContextMenuStart({"guide.gde", "/CONTEXTMENU"}, false, Program, Paths));
    EXPECT_FALSE(QDir(Paths.DataHome).exists());
    // Further arguments may follow the switch, and advanced mode adds the binary guide type.
    EXPECT_TRUE(ContextMenuStart({"/CONTEXTMENU", "/IMAGES"}, true, Program, Paths));
    EXPECT_TRUE(QFile::exists(Entry("application-x-zxnext-guide-binary")));
}
