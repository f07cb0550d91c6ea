// What tarnbrook-cli does with inputs it cannot use: files that are no regular files or may not be read, options
// it does not know, and the words it finds for them.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include "tempfiles.h"
#include "testutil.h"

namespace {

// Most tests run the tool through testutil::runCli. The unreadable-file test starts it with
// QProcess instead, so that a root run can switch to another user.
class CliInputs : public TempFilesTest {};

// A minimal Guide with one node and CRLF line ends, which every reading command below accepts.
const QByteArray Guide = "@TITLE T\r\n@NODE Main\r\nHello\r\n";

// A FIFO makes a reader wait for ever and a folder or a device is no file: each is refused at once, by name.
TEST_F(CliInputs, NonRegularFilesAreRefusedByName)
{
    // There is one FIFO per extension, since .gde, .gdz and .scr inputs go through different
    // commands. Mode 0600 lets the test's user open them.
    const QString fifo = dir.filePath("x.gde"), fifoGdz = dir.filePath("y.gdz"), fifoScr = dir.filePath("z.scr");
    for (const QString& f : {fifo, fifoGdz, fifoScr})
        ASSERT_EQ(mkfifo(QFile::encodeName(f).constData(), 0600), 0);
    // A folder named with a Guide's extension, so the extension alone cannot get it accepted.
    const QString folder = dir.filePath("folder.gde");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString out = dir.filePath("out.gde");
    struct Case {
        QStringList args;
        QString file;
    } cases[] = {
        {{"info", fifo}, fifo},
        {{"check", fifo}, fifo},
        {{"convert", fifo, out}, fifo},
        {{"relink", fifo, out}, fifo},
        {{"search", fifo, "word"}, fifo},
        {{"render", fifo}, fifo},
        {{"info", fifoGdz}, fifoGdz},
        {{"unpack", fifoGdz}, fifoGdz},
        {{"info", folder}, folder},
        {{"info", "/dev/zero"}, "/dev/zero"},
        {{"screen", fifoScr, dir.filePath("o.png")}, fifoScr},
        {{"make-screen", fifoScr, dir.filePath("o.scr"), "--target", "scr"}, fifoScr},
        {{"screen", "/dev/zero", dir.filePath("o.png")}, "/dev/zero"},
    };
    // Each case must fail with exit code 1 and name its file as not a regular file. out is checked
    // after every case, so neither convert nor relink may have created their target.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = testutil::runCli(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains((c.file + " is not a regular file").toUtf8())) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

// The cause, in the file's name: not found, may not be read, not a screen of a known kind.
TEST_F(CliInputs, ScreenErrorsNameTheFileAndTheCause)
{
    // missing is never created. junk is 100 bytes of x, which is no screen of a known kind.
    const QString missing = dir.filePath("missing.scr");
    const QString junk = write("junk.scr", QByteArray(100, 'x'));
    struct Case {
        QStringList args;
        QString message;
    } cases[] = {
        {{"screen", missing}, "Cannot find file \"" + missing + "\""},
        {{"make-screen", missing, dir.filePath("o.scr"), "--target", "scr"}, "Cannot find file \"" + missing + "\""},
        {{"screen", junk}, junk + ": Not a valid ZX Spectrum SCREEN Image"},
        {{"make-screen", junk, dir.filePath("o.nxi"), "--target", "scr"},
         junk + ": Not a valid ZX Spectrum SCREEN Image"},
    };
    // The expected message is the whole of stderr after the tool's prefix, so no extra line may
    // appear.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = testutil::runCli(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(r.err), "tarnbrook-cli: " + c.message + "\n");
    }
}

// A file the user may not read. Root reads anything, so there the tool runs as nobody.
TEST_F(CliInputs, UnreadableFilesSaySo)
{
    // The folder gets read and search rights for group and others. The user the tool runs as under
    // root can then reach the files inside, and only the files' own mode stops the read.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    // The screen is 6912 zero bytes, the size the scr target writes, so only its permissions stand
    // in the way of a read.
    const QString guide = write("secret.gde", Guide), screen = write("secret.scr", QByteArray(6912, 0));
    // Mode 0 removes every right, the owner's included.
    for (const QString& f : {guide, screen})
        ASSERT_EQ(chmod(QFile::encodeName(f).constData(), 0), 0);
    // When running as root, the tool is started through setpriv with user and group 65534 and no
    // supplementary groups. Otherwise it is started directly.
    const bool root = geteuid() == 0;
    for (const QStringList& args :
         {QStringList{"info", guide}, QStringList{"check", guide}, QStringList{"screen", screen, "/tmp/never.png"},
          QStringList{"make-screen", screen, "/tmp/never.scr", "--target", "scr"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess p;
        if (root)
            p.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", TB_CLI_PATH} + args);
        else
            p.start(TB_CLI_PATH, args);
        // Waits up to 60000 ms for the process to end.
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
        // args[1] is the input in every case, so it is the name the message must carry.
        const QString file = args[1];
        EXPECT_TRUE(
            p.readAllStandardError().contains(("Cannot read file \"" + file + "\": permission denied").toUtf8()));
    }
    // Even though the run failed, the screen command must not have left its output file behind.
    EXPECT_FALSE(QFileInfo::exists("/tmp/never.png"));
}

// A misspelt option fails with exit code 1, and the message lists that command's options in a
// fixed order. All three lists end with --key, --lenient, --encoding and --help.
TEST_F(CliInputs, UnknownOptionsAreRefusedWithTheCommandsOptions)
{
    const QString path = write("g.gde", Guide);
    struct Case {
        QStringList args;
        QString message;
    } cases[] = {
        {{"info", path, "--lenent"},
         "tarnbrook-cli info: unknown option \"--lenent\"; its options are --key, --lenient, --encoding, --help\n"},
        {{"render", path, "--style=fonts", "--stlye", "x"},
         "tarnbrook-cli render: unknown option \"--stlye\"; its options are --style, --key, --lenient, --encoding, "
         "--help\n"},
        {{"make-screen", path, "o.scr", "--target", "scr", "--dihter", "None"},
         "tarnbrook-cli make-screen: unknown option \"--dihter\"; its options are --target, --dither, --resample, "
         "--boxing, --key, --lenient, --encoding, --help\n"},
    };
    // The render case gives a valid --style=fonts before the typo, so the unknown option is caught
    // even after a known one.
    for (const Case& c : cases) {
        const auto r = testutil::runCli(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(r.err), c.message);
    }
    // Known ones still work, in both forms.
    EXPECT_EQ(testutil::runCli({"render", path, "--style=colours"}).exitCode, 0);
    EXPECT_EQ(testutil::runCli({"info", path, "--lenient", "--key", "A8B8B5F2"}).exitCode, 0);
}

// make-screen --help exits 0 and prints the options on stdout with their choices, such as target
// names, dither methods and the colour form. info --help starts with its usage line.
TEST_F(CliInputs, CommandHelpListsTheOptions)
{
    const auto r = testutil::runCli({"make-screen", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    const QString text = QString::fromUtf8(r.out);
    for (const char* word : {"--target", "320x256x8bit", "640x256x4bit", "--dither", "Floyd-Steinberg", "Riemersma",
                             "--resample", "--boxing", "#RRGGBB"})
        EXPECT_TRUE(text.contains(word)) << word << "\n" << text.toStdString();
    const auto info = testutil::runCli({"info", "--help"});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_TRUE(info.out.startsWith("Usage: tarnbrook-cli info FILE\n"));
}

// Unknown directives: every reading command names --lenient, and each takes it (search too).
TEST_F(CliInputs, LenientIsNamedAndHonoured)
{
    const QString path = write("w.gde", "@NODE Main\r\n@WIDTH 80\r\nsome words\r\n");
    const QString out = dir.filePath("out.gde"), site = dir.filePath("site");
    for (const QStringList& args : {QStringList{"info", path}, QStringList{"search", path, "words"},
                                    QStringList{"export-html", path, site}, QStringList{"convert", path, out}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto strict = testutil::runCli(args);
        EXPECT_EQ(strict.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(strict.err),
                  "tarnbrook-cli: " + path +
                      ":2: Unknown node token: WIDTH (--lenient reads past directives this program does not know)\n");
        // The same arguments with --lenient added at the end must succeed, so the flag is taken
        // after the positional arguments.
        const auto lenient = testutil::runCli(args + QStringList{"--lenient"});
        EXPECT_EQ(lenient.exitCode, 0) << lenient.err.toStdString();
    }
    EXPECT_EQ(testutil::runCli({"search", path, "words", "--lenient"}).out, "Main:1: some words\n");
}

// What check reports besides errors: an understood alias, codes the page shows otherwise than written, lines
// wider than the Next's 80 columns that a re-flow could shorten.
TEST_F(CliInputs, CheckWarnings)
{
    // wide is "word " 16 times (80 characters) plus "words", 85 characters in all, which is past
    // the 80-column limit.
    const QByteArray wide = QByteArray("word ").repeated(16) + "words";
    QByteArray text = "@NODE Main\r\n@PREVIOUS Main\r\n"
                      "@{\"label\" FOO bar}\r\n"
                      "@{\"see @{\"inner\" LINK Main} here\" LINK Main}\r\n"
                      "@{\"\"Word\"\" LINK Main}\r\n"
                      "@{\"" +
                      QByteArray(50, 'x') + "\" LINK Main} fits in 80 columns\r\n";
    for (int i = 0; i < 7; ++i)
        text += wide + "\r\n";
    // One word wider than the page (a long web address) wraps wherever it stands: not counted.
    text += "  @{b}https://example.com/" + QByteArray(80, 'a') + "@{ub}\r\n";
    const QString path = write("c.gde", text);
    const auto r = testutil::runCli({"check", path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(
        QString::fromUtf8(r.err),
        path + ":2: warning: @PREVIOUS is an understood alias: read as @PREV (write @PREV for the Next)\n" + path +
            ":3: warning: unknown command FOO in @{\"label\" FOO bar}: its label is shown as plain text\n" + path +
            ":4: warning: a link inside the label of a link in @{\"see @{\"inner\" LINK Main} here\" LINK "
            "Main}: its text is shown, it links nowhere\n" +
            path +
            ":7: warning: 7 text lines are wider than 80 columns, which wrap on the page and on the Next "
            "(lines 7, 8, 9, 10, 11, ...)\n");
}

// Every form make-screen writes reads back, in both commands.
TEST_F(CliInputs, EveryTargetReadsBack)
{
    // A 64 by 48 gradient, so every expected size below comes from the target and not from the
    // picture.
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    const QString in = dir.filePath("in.png");
    ASSERT_TRUE(picture.save(in));
    // The 8-bit sizes are width times height (320*256 = 81920, 256*192 = 49152). The 9-bit forms
    // are 512 bytes more, the 4-bit form is 640*256/2 = 81920 plus 32, and scr is 6912.
    struct Case {
        const char* target;
        const char* file;
        int size;
    } cases[] = {{"320x256x9bit", "a.nxi", 82432}, {"320x256x8bit", "b.nxi", 81920}, {"256x192x9bit", "c.nxi", 49664},
                 {"256x192x8bit", "d.sl2", 49152}, {"640x256x4bit", "e.nxi", 81952}, {"scr", "f.scr", 6912}};
    // Each output is turned into a PNG by screen and fed again to make-screen, so both commands
    // must read every form written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const QString out = dir.filePath(c.file);
        ASSERT_EQ(testutil::runCli({"make-screen", in, out, "--target", c.target}).exitCode, 0);
        EXPECT_EQ(QFileInfo(out).size(), c.size);
        const auto shown = testutil::runCli({"screen", out, dir.filePath("shown.png")});
        EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
        EXPECT_FALSE(QImage(dir.filePath("shown.png")).isNull());
        const auto again = testutil::runCli({"make-screen", out, dir.filePath("again.scr"), "--target", "scr"});
        EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    }
}

} // namespace
