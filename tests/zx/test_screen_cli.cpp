// tarnbrook-cli screen: files in, pictures out, errors as one line.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "testutil.h"
#include "zx/screen.h"

namespace {

QByteArray word(int v)
{
    return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF);
}

QByteArray block(uint8_t flag, const QByteArray& data)
{
    uint8_t sum = flag;
    for (char c : data)
        sum ^= uint8_t(c);
    return word(int(data.size()) + 2) + char(flag) + data + char(sum);
}

QByteArray screen(uint8_t attr)
{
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
    auto r = testutil::runCli({"screen", plain});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QImage img(dir.filePath("logo.png"));
    EXPECT_EQ(img.size(), QSize(256, 192));

    const QString flashing = dir.filePath("flash.scr");
    testutil::writeFile(flashing, screen(0xB8));
    r = testutil::runCli({"screen", flashing});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(testutil::readFile(dir.filePath("flash.gif")).startsWith("GIF8"));

    r = testutil::runCli({"screen", plain, dir.filePath("out/x.png")});
    EXPECT_EQ(r.exitCode, 1); // no such folder
    EXPECT_TRUE(r.err.startsWith("tarnbrook-cli: Cannot write"));
}

TEST(ScreenCli, TapesListIndexAndRaw)
{
    QTemporaryDir dir;
    const QByteArray head = char(3) + QByteArray("TITLE     ") + word(6912) + word(16384) + word(0);
    const QString tape = dir.filePath("two.tap");
    testutil::writeFile(tape, block(0, head) + block(255, screen(0x38)) + block(255, screen(0x47)));

    auto r = testutil::runCli({"screen", tape, "--list"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "1\tTITLE\t24\n2\tHeaderless Block\t6940\n");

    r = testutil::runCli({"screen", tape});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("--index")) << r.err.constData();

    const QString raw = dir.filePath("second.scr");
    r = testutil::runCli({"screen", tape, "--index", "2", "--raw", raw});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(testutil::readFile(raw), screen(0x47));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("two.png"))); // --raw alone writes only the screen

    r = testutil::runCli({"screen", tape, "--index", "3"});
    EXPECT_EQ(r.exitCode, 1);
}

TEST(ScreenCli, ErrorsAreTheProgramsMessages)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath("bad.scr");
    testutil::writeFile(bad, QByteArray(100, 0));
    auto r = testutil::runCli({"screen", bad});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tarnbrook-cli: Not a valid ZX Spectrum SCREEN Image\n");

    const QString empty = dir.filePath("empty.tap");
    testutil::writeFile(empty, block(255, "abc"));
    r = testutil::runCli({"screen", empty});
    EXPECT_EQ(r.err, "tarnbrook-cli: No recognizable SCREEN$ in that .TAP file\n");

    const QString broken = dir.filePath("broken.tap");
    testutil::writeFile(broken, block(255, "abc").replace(5, 1, "x"));
    r = testutil::runCli({"screen", broken});
    EXPECT_EQ(r.err, "tarnbrook-cli: Cannot load block\n");
}
