// tarnbrook-cli screen: files in, pictures out, errors as one line.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "testutil.h"
#include "zx/screen.h"

namespace {

// Two bytes, low byte first: word(6912) gives 0x00 then 0x1B. Block lengths and header words on
// the tape use this order.
QByteArray word(int v)
{
    return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF);
}

// Builds one tape block as a .tap file stores it. A length word counts the data plus the flag and
// checksum bytes; then come the flag, the data, and the XOR of the flag with every data byte. For
// example, block(255, "abc") is seven bytes: 05 00 FF 'a' 'b' 'c' and the checksum.
QByteArray block(uint8_t flag, const QByteArray& data)
{
    uint8_t sum = flag;
    for (char c : data)
        sum ^= uint8_t(c);
    return word(int(data.size()) + 2) + char(flag) + data + char(sum);
}

QByteArray screen(uint8_t attr)
{
    // Makes a whole screen whose bitmap part is all 0x55 and whose 768 bytes from zx::BitmapSize
    // on all hold attr. The tests vary only attr, and they expect 0xB8 to give a flashing picture
    // and 0x38 a still one.
    QByteArray s(zx::ScreenSize, char(0x55));
    s.replace(zx::BitmapSize, 768, QByteArray(768, char(attr)));
    return s;
}

} // namespace

TEST(ScreenCli, WritesPngOrGifBesideTheInput)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("logo.scr");
    testutil::writeFile(plain, screen(0x38));
    // With only the input named, the picture goes beside it under the same base name, and a screen
    // that does not flash becomes a PNG.
    auto r = testutil::runCli({"screen", plain});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QImage img(dir.filePath("logo.png"));
    EXPECT_EQ(img.size(), QSize(256, 192));

    const QString flashing = dir.filePath("flash.scr");
    testutil::writeFile(flashing, screen(0xB8));
    // The flashing screen, given no output name, becomes a GIF instead.
    r = testutil::runCli({"screen", flashing});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(testutil::readFile(dir.filePath("flash.gif")).startsWith("GIF8"));

    r = testutil::runCli({"screen", plain, dir.filePath("out/x.png")});
    EXPECT_EQ(r.exitCode, 1); // no such folder
    EXPECT_TRUE(r.err.startsWith("tarnbrook-cli: Cannot write"));
}

TEST(ScreenCli, OutsExtensionDecidesTheFormat)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("logo.scr"), flashing = dir.filePath("flash.scr");
    testutil::writeFile(plain, screen(0x38));
    testutil::writeFile(flashing, screen(0xB8));
    // Each row holds the input, the output name, the bytes the written file must start with, its
    // frame count and the exact stderr. A flashing screen sent to .png still exits 0 but warns,
    // and d.PNG shows that the extension is matched without regard to case.
    const struct {
        QString in, out;
        const char* signature;
        int frames;
        QByteArray err;
    } cases[] = {
        {flashing, "a.png", "\x89PNG", 1,
         "tarnbrook-cli: the screen flashes; a.png shows its first frame (a .gif keeps the flashing)\n"},
        {flashing, "b.gif", "GIF8", 2, ""},
        {plain, "c.gif", "GIF8", 1, ""},
        {plain, "d.PNG", "\x89PNG", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out.toStdString());
        const QString out = dir.filePath(c.out);
        const auto r = testutil::runCli({"screen", c.in, out});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(testutil::readFile(out).startsWith(c.signature));
        QImageReader reader(out);
        // Any count above one reads as two, and 0 or 1 reads as one, so PNGs and still GIFs both
        // match a frames value of 1.
        EXPECT_EQ(reader.imageCount() > 1 ? 2 : 1, c.frames);
        EXPECT_EQ(reader.read().size(), QSize(256, 192));
    }
    // An extension other than .png or .gif, or none at all, is refused with exit code 1, and no
    // file is left at that path.
    for (const QString out : {"e.bmp", "noextension"}) {
        const auto r = testutil::runCli({"screen", flashing, dir.filePath(out)});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(r.err),
                  "tarnbrook-cli: \"" + dir.filePath(out) + "\": OUT must end in .png or .gif\n");
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(out)));
    }
}

TEST(ScreenCli, TapesListIndexAndRaw)
{
    QTemporaryDir dir;
    // The body of a header block: type byte 3, a ten-character space-padded name, then three
    // little-endian words, the first being the 6912-byte length of the data block that follows.
    const QByteArray head = char(3) + QByteArray("TITLE     ") + word(6912) + word(16384) + word(0);
    const QString tape = dir.filePath("two.tap");
    testutil::writeFile(tape, block(0, head) + block(255, screen(0x38)) + block(255, screen(0x47)));

    auto r = testutil::runCli({"screen", tape, "--list"});
    EXPECT_EQ(r.exitCode, 0);
    // Each line is the index, the name and the file offset of that screen's data. The first
    // screen's data starts at 24: the 21-byte header block (2 length, 1 flag, 17 header, 1
    // checksum) plus its own length word and flag. The second starts at 24 + 6912 + 1 checksum + 3
    // = 6940. The header's padded name is printed trimmed, and the screen with no header of its
    // own is listed as Headerless Block.
    EXPECT_EQ(r.out, "1\tTITLE\t24\n2\tHeaderless Block\t6940\n");

    // With two screens on the tape and no --index, the command fails, and its message points to
    // --index.
    r = testutil::runCli({"screen", tape});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("--index")) << r.err.constData();

    const QString raw = dir.filePath("second.scr");
    r = testutil::runCli({"screen", tape, "--index", "2", "--raw", raw});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(testutil::readFile(raw), screen(0x47));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("two.png"))); // --raw alone writes only the screen

    // Indexes count from 1 up to the number of listed screens, so 3 is past the end here.
    r = testutil::runCli({"screen", tape, "--index", "3"});
    EXPECT_EQ(r.exitCode, 1);
}

TEST(ScreenCli, ErrorsAreTheProgramsMessages)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath("bad.scr");
    // 100 zero bytes are not a valid screen file.
    testutil::writeFile(bad, QByteArray(100, 0));
    auto r = testutil::runCli({"screen", bad});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tarnbrook-cli: " + bad.toUtf8() + ": Not a valid ZX Spectrum SCREEN Image\n"); // the file named

    const QString empty = dir.filePath("empty.tap");
    // The tape's only block holds three bytes, so the tape contains no screen.
    testutil::writeFile(empty, block(255, "abc"));
    r = testutil::runCli({"screen", empty});
    EXPECT_EQ(r.err, "tarnbrook-cli: " + empty.toUtf8() + ": No recognizable SCREEN$ in that .TAP file\n");

    const QString broken = dir.filePath("broken.tap");
    // Byte 5 is the data byte 'c'. Changing it to 'x' leaves the stored checksum wrong, so the
    // error is a failed load rather than a missing screen.
    testutil::writeFile(broken, block(255, "abc").replace(5, 1, "x"));
    r = testutil::runCli({"screen", broken});
    EXPECT_EQ(r.err, "tarnbrook-cli: " + broken.toUtf8() + ": Cannot load block\n");
}

// A program without its ImageMagick module beside it (lib/tarnbrook/modules next to its bin folder) still starts and
// does everything that needs no ImageMagick; what needs it fails with the program's message instead of crashing.
TEST(ScreenCli, WithoutTheImageMagickModule)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
    const QString cli = dir.filePath("bin/tarnbrook-cli");
    // The program is copied into a fresh bin folder so that the only module beside it is the one
    // copied below.
    ASSERT_TRUE(QFile::copy(TB_CLI_PATH, cli));
    // Its commands that make pictures are a module of their own, which stays.
    const QString modules = QFileInfo(TB_CLI_PATH).absolutePath() + "/../lib/tarnbrook/modules/";
    ASSERT_TRUE(QDir(dir.path()).mkpath("lib/tarnbrook/modules"));
    ASSERT_TRUE(
        QFile::copy(modules + "tarnbrook-cli-gui.so", dir.filePath("lib/tarnbrook/modules/tarnbrook-cli-gui.so")));
    const QString plain = dir.filePath("logo.scr"), flashing = dir.filePath("flash.scr");
    testutil::writeFile(plain, screen(0x38));
    testutil::writeFile(flashing, screen(0xB8));
    // Runs the copied program instead of the built one.
    auto run = [&cli](const QStringList& args) { return testutil::runCli(args, {}, cli); };

    const QString png = dir.filePath("logo.png");
    auto r = run({"screen", plain, png});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(testutil::readFile(png).startsWith("\x89PNG"));
    r = run({"make-screen", png, dir.filePath("same.scr"), "--target", "scr"}); // same size: nothing to resample
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();

    const QString gif = dir.filePath("logo.gif");
    r = run({"screen", plain, gif});
    EXPECT_EQ(r.exitCode, 1);
    // Without the module, even a screen that does not flash cannot be written as GIF, while the
    // PNG above was written.
    EXPECT_EQ(r.err, "tarnbrook-cli: Cannot write the picture as \"" + gif.toUtf8() + "\"\n");
    r = run({"screen", flashing, dir.filePath("flash.gif")});
    EXPECT_EQ(r.exitCode, 1) << r.err.constData();
    // These option sets ask make-screen for an 8-bit target with error diffusion, or for Lanczos3
    // resampling; each must fail with the ImageMagick message and create no out.nxi.
    const QStringList needsMagick[] = {
        {"--target", "320x256x8bit", "--dither", "ErrorDiffusion", "--resample", "Off"},
        {"--target", "320x256x9bit", "--resample", "Lanczos3"},
    };
    for (const QStringList& options : needsMagick) {
        SCOPED_TRACE(options.join(' ').toStdString());
        r = run(QStringList{"make-screen", png, dir.filePath("out.nxi")} + options);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.startsWith("tarnbrook-cli: ImageMagick cannot be loaded: ")) << r.err.constData();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.nxi")));
    }
    // The failed GIF write left no file behind.
    EXPECT_FALSE(QFileInfo::exists(gif));
}
