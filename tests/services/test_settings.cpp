/*
 * Tests the settings store: the process-wide INI() object and where its file lives, typed reads
 * and writes through TIniFile over a QSettings INI file, nested sections and the empty key, the
 * symbolic folder forms made by EncodeDir, DecodeDir and ExpandEnvironmentVariable, and
 * ReadDirectory's climb to a folder that exists. Most tests use the TempIni fixture, which gives
 * each test a fresh TIniFile over its own file in a temporary folder, so no test sees another's
 * values. The expected folder strings are built from the platform's writable Documents and
 * Pictures locations, so they follow the machine the tests run on.
 */
#include "services/inifiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The Documents folder in cleaned form, with no trailing slash, which is the base every expected
// %PERSONAL% expansion is built from.
QString Documents()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

// TIniFile takes ownership of the QSettings it is given. Each test gets an empty t.ini in a fresh
// QTemporaryDir, and the folder is removed along with the fixture.
struct TempIni : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<TIniFile> ini;
    void SetUp() override
    {
        // Stops the test before a TIniFile is built over a path whose folder was never created.
        ASSERT_TRUE(dir.isValid());
        ini = std::make_unique<TIniFile>(std::make_unique<QSettings>(dir.filePath("t.ini"), QSettings::IniFormat));
    }
};

} // namespace

TEST(Settings, ProcessStoreLivesInTheUsersConfigFolder)
{
    // The test environment points the configuration folder at a temporary home.
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // Without this variable the store would land in the real user's configuration folder, so the
    // test refuses to run at all.
    ASSERT_FALSE(config.isEmpty());
    // INI() hands back the same object on every call, so a process has one store.
    EXPECT_EQ(&INI(), &INI());
    EXPECT_EQ(INI().Settings().organizationName(), "Wrenmoor");
    EXPECT_EQ(INI().Settings().applicationName(), "Tarnbrook");
    // Both sides are made absolute so that differences in how the path is spelled do not matter.
    EXPECT_EQ(QFileInfo(INI().Settings().fileName()).absoluteFilePath(),
              QFileInfo(config + "/Wrenmoor/Tarnbrook.conf").absoluteFilePath());
    INI().WriteString("CONFIG", "LastFile", "/x/y.gde");
    EXPECT_TRUE(QFileInfo::exists(INI().Settings().fileName())); // written at once, nothing to flush
}

TEST_F(TempIni, TypedValues)
{
    // Booleans are stored as the texts 0 and 1, as the ReadString calls below show.
    ini->WriteBool("CONFIG", "AutoUpdate", false);
    EXPECT_EQ(ini->ReadString("CONFIG", "AutoUpdate", "?"), "0");
    ini->WriteBool("CONFIG", "AutoUpdate", true);
    EXPECT_EQ(ini->ReadString("CONFIG", "AutoUpdate", "?"), "1");
    EXPECT_TRUE(ini->ReadBool("CONFIG", "AutoUpdate", false));
    // ReadBool accepts any non-zero number as true and 0 as false.
    ini->WriteInteger("CONFIG", "Flag", 5); // a boolean stored as a number reads the same way
    EXPECT_TRUE(ini->ReadBool("CONFIG", "Flag", false));
    ini->WriteInteger("CONFIG", "Flag", 0);
    EXPECT_FALSE(ini->ReadBool("CONFIG", "Flag", true));
    EXPECT_TRUE(ini->ReadBool("CONFIG", "Missing", true));
    // A text that is neither a number nor a stored boolean gives back whatever default is passed:
    // true in the first read and false in the second.
    ini->WriteString("CONFIG", "Flag", "yes");
    EXPECT_TRUE(ini->ReadBool("CONFIG", "Flag", true));
    EXPECT_FALSE(ini->ReadBool("CONFIG", "Flag", false));

    // Spaces around a number are tolerated. A non-number falls back to the default (7 here), and a
    // negative number reads back as written.
    ini->WriteString("CONFIG", "Splitter", " 320 ");
    EXPECT_EQ(ini->ReadInteger("CONFIG", "Splitter", 7), 320);
    ini->WriteString("CONFIG", "Splitter", "wide");
    EXPECT_EQ(ini->ReadInteger("CONFIG", "Splitter", 7), 7);
    ini->WriteInteger("CONFIG", "Splitter", -12);
    EXPECT_EQ(ini->ReadInteger("CONFIG", "Splitter", 7), -12);
    EXPECT_EQ(ini->ReadInteger("CONFIG", "Nothing", 7), 7);
    EXPECT_EQ(ini->ReadString("CONFIG", "Nothing", "dflt"), "dflt");
}

TEST_F(TempIni, HandEditedTextsWithCommas)
{
    // The file is written by hand, because QSettings would quote such values itself when it writes
    // them.
    QFile f(dir.filePath("edited.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[CONFIG.1824x768]\nMainFormPos=1:10,20,300,200,MAX\n[CONFIG]\nLastFile=\"/a,b.gde\"\n");
    f.close();
    TIniFile edited(std::make_unique<QSettings>(f.fileName(), QSettings::IniFormat));
    // An unquoted value with commas, and a quoted one, must both come back as a single text
    // exactly as typed, with the surrounding quotes removed.
    EXPECT_EQ(edited.ReadString("CONFIG.1824x768", "MainFormPos", ""), "1:10,20,300,200,MAX");
    EXPECT_EQ(edited.ReadString("CONFIG", "LastFile", ""), "/a,b.gde");
}

TEST_F(TempIni, SectionsNestAndTheEmptyKeyIsTheDefaultValue)
{
    // The empty key holds the section's own value, and both ReadString and ValueExists accept it.
    ini->WriteString("CONFIG", "", "/opt/tarnbrook/tarnbrook");
    // A backslash in a section name nests the section, so the raw QSettings key becomes
    // CONFIG/Colours/H1.
    ini->WriteString("CONFIG\\Colours", "H1", "Lime");
    ini->WriteString("CONFIG.1824x768", "MainFormPos", "1,2,3,4");
    EXPECT_EQ(ini->ReadString("CONFIG", "", ""), "/opt/tarnbrook/tarnbrook");
    EXPECT_EQ(ini->Settings().value("CONFIG/Colours/H1").toString(), "Lime");
    EXPECT_TRUE(ini->SectionExists("CONFIG\\Colours"));
    // The fixture starts empty, so no group by this name exists.
    EXPECT_FALSE(ini->SectionExists("AutoUpdate"));
    EXPECT_EQ(ini->ReadString("CONFIG.1824x768", "MainFormPos", ""), "1,2,3,4");
    // Erasing the nested section leaves the parent section's own value in place, as the last check
    // shows.
    ini->EraseSection("CONFIG\\Colours");
    EXPECT_FALSE(ini->ValueExists("CONFIG\\Colours", "H1"));
    EXPECT_TRUE(ini->ValueExists("CONFIG", ""));
}

TEST(SymbolicFolders, Encode)
{
    const QString docs = Documents();
    // This folder's path starts with the Documents text but is not inside Documents. It must stay
    // literal, so the prefix match has to stop at a folder boundary.
    QTemporaryDir sibling(docs + "2-XXXXXX"); // shares the leading text only
    ASSERT_TRUE(sibling.isValid());
    const QString pictures = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    struct Case {
        QString in, out;
    };
    // Every result ends in a slash and has its .. parts resolved. An empty input becomes the
    // current folder.
    const Case cases[] = {
        {docs + "/Guides", "%PERSONAL%/Guides/"},
        {docs + "/Guides/", "%PERSONAL%/Guides/"},
        {docs, "%PERSONAL%/"},
        {docs + "/a/../b", "%PERSONAL%/b/"},
        {pictures + "/shots", "%MYPICTURES%/shots/"},
        {sibling.path() + "/x", sibling.path() + "/x/"},
        {"/nowhere/data", "/nowhere/data/"},
        {"", QDir::currentPath() + "/"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(EncodeDir(k.in), k.out) << k.in.toStdString();
}

TEST(SymbolicFolders, Decode)
{
    const QString docs = Documents();
    // A real folder is created under Documents, because decoding checks that the folder exists
    // before it makes the path absolute and adds a slash.
    QTemporaryDir guides(docs + "/GuidesXXXXXX");
    ASSERT_TRUE(guides.isValid());
    const QString name = QFileInfo(guides.path()).fileName();
    EXPECT_EQ(DecodeDir("%PERSONAL%/" + name), guides.path() + "/");
    // The marker is matched without regard to case and needs no slash after it.
    EXPECT_EQ(DecodeDir("%personal%" + name), guides.path() + "/");
    EXPECT_EQ(DecodeDir("%PERSONAL%/" + name + "/missing"), guides.path() + "/missing"); // not made absolute+slash
    // %PICTURES% is decoded as well as the %MYPICTURES% form that EncodeDir writes.
    EXPECT_EQ(DecodeDir("%PICTURES%/x"),
              QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)) + "/x");
    EXPECT_EQ(DecodeDir("%SYSTEM%/x"), "%SYSTEM%/x"); // no such folder on this platform
    // Encoding and then decoding an existing folder gives back the folder with a trailing slash.
    EXPECT_EQ(DecodeDir(EncodeDir(guides.path())), guides.path() + "/");
}

TEST(SymbolicFolders, ExpandEnvironmentVariable)
{
    // The variables are set in this process's environment, which is what the expansion reads.
    qputenv("TB_A", "x");
    qputenv("TB_B", "%TB_A%z");
    qputenv("TB_SELF", "%TB_SELF%y");
    qputenv("TB_DIR", "/data/");
    struct Case {
        const char* in;
        QString out;
    };
    // Variable names match without regard to case. A value is expanded again, so %TB_B% gives xz,
    // but a variable that names itself is left after one round. In the $(NAME) form a slash is
    // added between the value and the rest only when none is already there. Unknown names and
    // unclosed markers stay as written, and %PERSONAL% is read as the Documents folder rather than
    // as an environment variable.
    const Case cases[] = {
        {"%TB_A%", "x"},
        {"%tb_a%-%TB_A%", "x-x"},
        {"%TB_B%", "xz"},
        {"%TB_SELF%", "%TB_SELF%y"},
        {"$(TB_DIR)/sub", "/data/sub"},
        {"$(TB_DIR)sub", "/data/sub"},
        {"$(TB_A)", "x"},
        {"%NO_SUCH_VAR%", "%NO_SUCH_VAR%"},
        {"$(NO_SUCH_VAR)", "$(NO_SUCH_VAR)"},
        {"100% of %TB_A%", "100% of x"},
        {"%TB_A", "%TB_A"},
        {"$(TB_A", "$(TB_A"},
        {"%PERSONAL%", Documents() + "/"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ExpandEnvironmentVariable(k.in), k.out) << k.in;
}

TEST_F(TempIni, ReadDirectoryWalksUpAndFallsBack)
{
    const QString docs = Documents();
    QTemporaryDir guides(docs + "/GuidesXXXXXX");
    ASSERT_TRUE(guides.isValid());
    const QString name = QFileInfo(guides.path()).fileName();

    // WriteDirectory stores the encoded form, as the ReadString check shows.
    ini->WriteDirectory("CONFIG", "GuideDir", guides.path());
    EXPECT_EQ(ini->ReadString("CONFIG", "GuideDir", ""), "%PERSONAL%/" + name + "/");
    EXPECT_EQ(ini->ReadDirectory("CONFIG", "GuideDir", ""), guides.path() + "/");

    // The last levels were deleted: the deepest level that still exists.
    ini->WriteString("CONFIG", "GuideDir", "%PERSONAL%/" + name + "/gone/deeper");
    // The stored path's last two levels do not exist, so ReadDirectory climbs back up to guides.
    EXPECT_EQ(ini->ReadDirectory("CONFIG", "GuideDir", ""), guides.path() + "/");

    // Nothing stored: the default, walked up to an existing folder.
    EXPECT_EQ(ini->ReadDirectory("CONFIG", "SaveDir", "%PERSONAL%/" + name + "/x/y"), guides.path() + "/");
    // A default that is an absolute path is returned with a trailing slash.
    EXPECT_EQ(ini->ReadDirectory("CONFIG", "SaveDir", guides.path()), guides.path() + "/");
    // An empty default gives an empty result, unlike EncodeDir(""), which gives the current
    // folder.
    EXPECT_EQ(ini->ReadDirectory("CONFIG", "SaveDir", ""), "");
    // A blank stored value counts as nothing stored, so the default docs is returned with a slash
    // added.
    ini->WriteString("CONFIG", "SaveDir", "  ");
    EXPECT_EQ(ini->ReadDirectory("CONFIG", "SaveDir", docs), docs + "/");
}

// The program writes its own path at every start: a value already stored leaves the file as it was, while a
// changed one still reaches the file at once.
TEST_F(TempIni, AStoredValueIsNotWrittenAgain)
{
    // The same path that the fixture's QSettings writes to.
    const QString file = dir.filePath("t.ini");
    ini->WriteString("CONFIG", "", "/opt/tarnbrook/tarnbrook");
    // Qt writes a settings file as a new file put in the old one's place, so a write shows as a new inode.
    const auto inode = [&] {
        struct stat st {};
        // Returns 0 when stat fails, so a missing file never compares equal to a real inode.
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t written = inode();
    ini->WriteString("CONFIG", "", "/opt/tarnbrook/tarnbrook");
    // Writing an unchanged value leaves the inode as it was, which means the file was not
    // rewritten.
    EXPECT_EQ(inode(), written);
    ini->WriteString("CONFIG", "", "/usr/bin/tarnbrook");
    // A second store reads the file from disk, which proves the changed value reached the file
    // without any flush.
    TIniFile again(std::make_unique<QSettings>(file, QSettings::IniFormat));
    EXPECT_EQ(again.ReadString("CONFIG", "", ""), "/usr/bin/tarnbrook");
}
