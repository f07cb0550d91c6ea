// tarnbrook-cli make-screen: every target's stored form reads back through the program's own import, PNG output
// shows what the Next shows, and bad input is refused in one line without leaving a file behind.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <zlib.h>

#include "photos.h"
#include "testutil.h"
#include "zx/containers.h"
#include "zx/screen.h"

namespace {

// A smooth gradient in every channel; QImage::save picks the format from the file suffix.
QString writePicture(const QTemporaryDir& dir, const QString& name, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    const QString path = dir.filePath(name);
    img.save(path);
    return path;
}

// Same chunk layout as the import tests: big-endian data length, type and data, then the CRC of
// type and data.
QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray body = QByteArray(type) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
    QByteArray out;
    for (int shift : {24, 16, 8, 0})
        out += char((data.size() >> shift) & 0xFF);
    out += body;
    for (int shift : {24, 16, 8, 0})
        out += char((crc >> shift) & 0xFF);
    return out;
}

// A PNG that claims 20000 x 20000 pixels and holds a few bytes of them.
QByteArray hugePNG()
{
    // qCompress puts 4 bytes of uncompressed length in front of a zlib stream, and mid(4) drops
    // them. The IDAT thus holds real compressed zeros far short of 20000 rows, and the refusal
    // must still come from the claimed size.
    QByteArray header;
    for (int v : {20000, 20000})
        for (int shift : {24, 16, 8, 0})
            header += char((v >> shift) & 0xFF);
    header += QByteArray("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", qCompress(QByteArray(4000, '\0')).mid(4)) + chunk("IEND", {});
}

} // namespace

// Stored sizes: 82432 = 512 palette bytes + 320*256; 49664 = 512 + 256*192; 81952 = 32 palette
// bytes + 640*256/2 for two pixels per byte. The .bin case has no shown size, so it is not read
// back through the import.
TEST(MakeScreenCli, StoredFormsReadBackThroughTheImport)
{
    QTemporaryDir dir;
    const QString in = writePicture(dir, "photo.png", 640, 480);
    const struct {
        const char* target;
        const char* out;
        qint64 size;
        QSize shown;
    } cases[] = {{"320x256x9bit", "a.nxi", 82432, {320, 256}}, {"256x192x9bit", "b.nxi", 49664, {256, 192}},
                 {"256x192x8bit", "c.sl2", 49152, {256, 192}}, {"640x256x4bit", "d.nxi", 81952, {640, 512}},
                 {"scr", "e.scr", 6912, {256, 192}},           {"320x256x8bit", "f.bin", 81920, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const QString out = dir.filePath(c.out);
        const auto r = testutil::runCli({"make-screen", in, out, "--target", c.target});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(QFileInfo(out).size(), c.size);
        if (c.shown.isValid()) {
            const auto found = zx::ImportScreen(out);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(QImage::fromData(found->Picture).size(), c.shown);
        }
        // The same target written to a .png suffix must give the picture as shown rather than the
        // stored bytes.
        const QString png = dir.filePath(QString(c.out) + ".png");
        ASSERT_EQ(testutil::runCli({"make-screen", in, png, "--target", c.target}).exitCode, 0);
        EXPECT_EQ(QImage(png).size(), c.shown.isValid() ? c.shown : QSize(320, 256)); // 640x256 shown with doubled rows
    }
}

TEST(MakeScreenCli, ChoicesBoxingAndSpectrumInput)
{
    QTemporaryDir dir;
    const QString wide = writePicture(dir, "wide.png", 400, 100);
    const QString out = dir.filePath("boxed.png");
    // 400x100 fitted into 256x192 becomes 256x64, which leaves 64-row bars above and below, so
    // (0,0) lies in the "ZX Blue" bar.
    auto r = testutil::runCli({"make-screen", wide, out, "--target", "scr", "--dither", "none", "--resample",
                               "Lanczos3", "--boxing", "ZX Blue"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QImage img(out);
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 205));
    // A hex colour works as boxing as well as a named one.
    r = testutil::runCli(
        {"make-screen", wide, out, "--target", "320x256x8bit", "--dither", "Solid", "--boxing", "#ff0000"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(QImage(out).pixel(0, 0), qRgb(255, 0, 0));

    // A Spectrum screen in, SCREEN$ out: the same picture.
    QByteArray screen(zx::ScreenSize, '\0');
    for (int i = 0; i < zx::BitmapSize; ++i)
        screen[i] = char(i * 7);
    // Masking with 0x7F keeps bit 7 clear in every attribute.
    for (int i = 0; i < 768; ++i)
        screen[zx::BitmapSize + i] = char(i & 0x7F);
    const QString scr = dir.filePath("in.scr");
    testutil::writeFile(scr, screen);
    r = testutil::runCli({"make-screen", scr, dir.filePath("out.scr"), "--target", "scr", "--dither", "None"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QImage a, b, second;
    // Both screens are drawn through the same decoder; second is only scratch output for it.
    zx::Convert(screen, a, second);
    zx::Convert(testutil::readFile(dir.filePath("out.scr")), b, second);
    EXPECT_EQ(a, b);
}

// Photos as cameras and programs write them: turned by their EXIF orientation, a damaged text chunk after the
// picture costs no pixel (a note says so), and an 8K photo is within the one pixel limit.
TEST(MakeScreenCli, PhotosAsBrowsersShowThem)
{
    QTemporaryDir dir;
    const QString turned = dir.filePath("turned.jpg"), shown = dir.filePath("shown.png");
    testutil::writeFile(turned, photos::jpegWithOrientation(photos::halves(40, 20), 6));
    // Resampling off keeps the turned 20x40 photo unscaled and centred: columns (256-20)/2 = 118
    // to 137, rows (192-40)/2 = 76 to 115. So (128,80) is in the red half, (128,110) in the blue,
    // and (100,96) is black boxing.
    auto r = testutil::runCli(
        {"make-screen", turned, shown, "--target", "256x192x9bit", "--resample", "Off", "--dither", "None"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QImage picture(shown);
    // A quarter turn clockwise: 20 wide and 40 high, red above blue.
    EXPECT_GT(qRed(picture.pixel(128, 80)), 200);
    EXPECT_GT(qBlue(picture.pixel(128, 110)), 200);
    EXPECT_EQ(picture.pixel(100, 96) & 0xFFFFFF, 0u);

    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        photos::halves(32, 16).save(&buffer, "PNG");
    }
    QByteArray text = chunk("tEXt", "Comment\0written by a camera");
    text[text.size() - 1] = char(text[text.size() - 1] ^ 0x55); // a wrong checksum
    const QString noted = dir.filePath("noted.png");
    // The last 12 bytes of a PNG are the empty IEND chunk (length, type, CRC), so the damaged
    // chunk goes just before it, after all pixel data.
    testutil::writeFile(noted, png.left(png.size() - 12) + text + png.right(12));
    r = testutil::runCli({"make-screen", noted, dir.filePath("noted.scr"), "--target", "scr"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // The damage is reported as a note on stderr while the conversion still succeeds with a full
    // 6912-byte screen.
    EXPECT_TRUE(r.err.startsWith("tarnbrook-cli: note: ")) << r.err.constData();
    EXPECT_EQ(QFileInfo(dir.filePath("noted.scr")).size(), 6912);

    const QString photo = dir.filePath("8k.jpg");
    {
        // 7680*4320 = 33,177,600 pixels must pass the size limit that refuses 20000*20000 =
        // 400,000,000.
        QImage big(7680, 4320, QImage::Format_RGB32);
        big.fill(qRgb(40, 120, 200));
        ASSERT_TRUE(big.save(photo, "JPEG", 50));
    }
    r = testutil::runCli({"make-screen", photo, dir.filePath("8k.nxi"), "--target", "320x256x8bit"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // 81920 = 320*256 bytes: this target writes no palette even to a .nxi name.
    EXPECT_EQ(QFileInfo(dir.filePath("8k.nxi")).size(), 81920);
}

TEST(MakeScreenCli, RefusalsLeaveNoFile)
{
    QTemporaryDir dir;
    const QString in = writePicture(dir, "p.png", 64, 48);
    const QString fake = dir.filePath("fake.png");
    testutil::writeFile(fake, "this is no picture");
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage(writePicture(dir, "jpeg-source.png", 200, 150)).save(&buffer, "JPEG");
    }
    const QString truncated = dir.filePath("cut.jpg");
    testutil::writeFile(truncated, jpeg.left(jpeg.size() / 2));
    const QString huge = dir.filePath("huge.png");
    testutil::writeFile(huge, hugePNG());
    const QString out = dir.filePath("out.nxi");
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{in, out}, "--target is missing"},
        {{in, out, "--target", "128x96"}, "Unknown target \"128x96\""},
        {{in, out, "--target", "320x256x9bit", "--dither", "Solid"}, "Unknown dither \"Solid\" for 320x256x9bit"},
        {{in, out, "--target", "scr", "--resample", "Sharpest"}, "Unknown resample method \"Sharpest\""},
        {{in, out, "--target", "scr", "--boxing", "not a colour"}, "Unknown boxing colour \"not a colour\""},
        {{fake, out, "--target", "scr"}, "Cannot read the picture"},
        {{truncated, out, "--target", "scr"}, "is damaged"},
        {{huge, out, "--target", "scr"}, "is too large: 20000 x 20000 pixels"},
        {{dir.filePath("missing.png"), out, "--target", "scr"}, "Cannot find file"},
        {{in, dir.filePath("no/such/out.scr"), "--target", "scr"}, "Cannot write"},
    };
    // Every refusal exits with 1 and writes exactly one prefixed line to stderr. out is checked
    // after each case, so no refused run may create or leave the output file.
    for (const auto& c : cases) {
        const auto r = testutil::runCli(QStringList{"make-screen"} + c.args);
        EXPECT_EQ(r.exitCode, 1) << c.message;
        EXPECT_TRUE(r.err.startsWith("tarnbrook-cli: ") && r.err.count('\n') == 1) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}
