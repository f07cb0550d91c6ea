// The import of pictures without its window: what each kind of file becomes, the acceptance rule, bad input,
// the picker's conversion and the temporary folder.
#include <gtest/gtest.h>

#include <Magick++.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <zlib.h>

#include "core/document.h"
#include "photos.h"
#include "testutil.h"
#include "zx/imageimport.h"
#include "zx/magick.h"
#include "zx/plus3dos.h"
#include "zx/screen.h"
#include "zx/tempfolder.h"

using namespace zx;

namespace {

// Builds a complete screen for the tests. The bitmap bytes are i*7 cut to a byte, so neighbouring
// bytes always differ by 7 modulo 256. All 768 attribute bytes after BitmapSize equal attr. Stored
// copies can then be compared byte for byte.
QByteArray scr(uint8_t attr = 0x38)
{
    QByteArray s(ScreenSize, 0);
    for (int i = 0; i < BitmapSize; ++i)
        s[i] = char(i * 7);
    // Replacing 768 bytes with 768 bytes keeps the buffer at exactly ScreenSize, so the loader
    // sees a screen of the right length.
    s.replace(BitmapSize, 768, QByteArray(768, char(attr)));
    return s;
}

// Encodes the image into memory instead of a file, so a test can hand exact bytes to Files::put
// and later compare them with what the import stored; callers also pass "JPEG".
QByteArray png(const QImage& image, const char* format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The default colour is fully opaque; the alpha test passes its own half-transparent ARGB value
// instead.
QImage filled(int w, int h, QImage::Format format = QImage::Format_RGB32, QRgb colour = 0xFF3366AA)
{
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// Big-endian, as PNG stores its integers: 20000 = 0x00004E20 gives the bytes 00 00 4E 20.
QByteArray be32(quint32 v)
{
    QByteArray out;
    for (int s = 24; s >= 0; s -= 8)
        out += char((v >> s) & 0xFF);
    return out;
}

// PNG chunk layout: the length counts only the data, not the four type letters, while the zlib CRC
// (seeded with 0) covers type and data together.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray body = type + data;
    return be32(quint32(data.size())) + body +
           be32(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

// A PNG that only claims a size: its header chunk and an empty image data chunk, no pixels.
QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    // The 8-byte PNG signature, then a 13-byte IHDR (width, height, then the five bytes the PNG
    // standard puts after them), an IDAT with no data and the closing IEND. A refusal of this file
    // can only come from the claimed size, because there are no pixels to decode.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) +
           pngChunk("IHDR", be32(w) + be32(h) + QByteArray("\x08\x02\x00\x00\x00", 5)) + pngChunk("IDAT", {}) +
           pngChunk("IEND", {});
}

// A picture full of detail, so that most of its JPEG is scan data.
QImage noisy(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) * 5 & 255));
    return image;
}

// Declaration order matters here. dir is built before temp, which takes its root from dir, and dir
// is destroyed after it, so the folder outlives its temporary-file manager.
struct Files {
    QTemporaryDir dir;
    TTempFolder temp{dir.filePath("tmp")};
    // Returns the full path so a test can pass it straight to LoadPictureFile and compare it with
    // the resulting FileName.
    QString put(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        testutil::writeFile(path, bytes);
        return path;
    }
};

// AllowOK returns an empty string when the picture may be stored, or else the first refusal. The
// table fixes the order: a missing file is reported before a blank name. Names are trimmed and
// compared without letter case against other BLOBs, but the document's own name is exempt. When
// editing, an unchanged name with no new file counts as no edit.
TEST(ImportRule, MessagesInOrder)
{
    TDocument doc;
    // A BLOB named LOGO gives the name checks something to collide with; its data "x" is
    // irrelevant here.
    doc.AddBLOB("x", "LOGO");
    const struct {
        bool editing;
        const char* name;
        const char* docName;
        bool hasFile;
        const char* message;
    } cases[] = {
        {false, "", "", false, "No Image Loaded"},
        {false, "Name", "", false, "No Image Loaded"}, // a name alone does not do
        {false, "  ", "", true, "No Image Name"},
        {false, "logo", "", true, "Document already has BLOB with that name"},
        {false, " Logo ", "", true, "Document already has BLOB with that name"},
        {false, "Other", "", true, ""},
        {false, "logo", "LOGO", true, ""}, // its own name in another case
        {true, "LOGO", "LOGO", false, "No editing done"},
        {true, " LOGO ", "LOGO", false, "No editing done"},
        {true, "Logo", "LOGO", false, ""}, // a change of letter case is an edit
        {true, "LOGO", "LOGO", true, ""},
        {true, " ", "LOGO", true, "No Image Name"}, // a stored picture keeps a name
    };
    // The streamed fields identify the failing row, since every row calls the same expectation.
    for (const auto& c : cases)
        EXPECT_EQ(AllowOK(c.editing, c.name, c.docName, c.hasFile, &doc), c.message)
            << c.editing << " '" << c.name << "' '" << c.docName << "' " << c.hasFile;
    // The cut keeps 15 characters: "A_Very_Long_Pic" is exactly 15 long.
    EXPECT_EQ(CutImageName("A_Very_Long_Picture_Name"), "A_Very_Long_Pic");
    EXPECT_EQ(CutImageName("Short"), "Short");
}

TEST(ImportFile, SpectrumScreensAreStoredAsTheirBytes)
{
    Files f;
    const QByteArray s = scr(0x41);

    // A raw screen is copied into the run's temporary folder with an upper-case .SCR suffix. Its
    // proposed name is the file name without its suffix, and its bytes are unchanged.
    auto plain = LoadPictureFile(f.put("LOGO.scr", s), f.temp);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->ProposedName, "LOGO");
    EXPECT_TRUE(plain->Spectrum);
    EXPECT_EQ(plain->Image.size(), QSize(256, 192));
    EXPECT_TRUE(plain->FileName.endsWith(".SCR"));
    EXPECT_TRUE(plain->FileName.startsWith(f.temp.Path()));
    EXPECT_EQ(testutil::readFile(plain->FileName), s);

    // A +3DOS file loses its 128-byte header.
    T3DOS h;
    h.SetHeader({3, uint16_t(ScreenSize), 16384, 0, 0});
    h.SetLength(ScreenSize + 128);
    h.Finalize();
    const QByteArray dos = QByteArray(reinterpret_cast<const char*>(h.Bytes.data()), 128) + s;
    // 7040 = 128 header bytes + 6912 screen bytes, so after the header is dropped the stored copy
    // must equal s exactly.
    ASSERT_EQ(dos.size(), 7040);
    // The 23-character name arrives uncut, unlike what CutImageName would give.
    auto fromDos = LoadPictureFile(f.put("SCREEN_WITH_A_LONG_NAME.scr", dos), f.temp);
    ASSERT_TRUE(fromDos);
    EXPECT_EQ(testutil::readFile(fromDos->FileName), s);
    EXPECT_EQ(fromDos->ProposedName, "SCREEN_WITH_A_LONG_NAME"); // the window cuts it when it fills the box

    // A snapshot's screen.
    auto sna = LoadPictureFile(f.put("game.sna", QByteArray(27, 0) + s + QByteArray(49152 - ScreenSize, 0)), f.temp);
    // The snapshot is 27 header bytes, then 49152 bytes whose first ScreenSize bytes are the
    // screen. The loader must read the screen at offset 27 and ignore the remaining RAM.
    ASSERT_TRUE(sna);
    EXPECT_EQ(testutil::readFile(sna->FileName), s);
}

TEST(ImportFile, NextPicturesAndExecutables)
{
    Files f;
    // An NXI file is stored whole.
    const QByteArray nxi = QByteArray(512, 0x11) + QByteArray(L2Size, 0x22);
    // 512 palette bytes then L2Size pixel bytes make a whole NXI file.
    const QString nxiFile = f.put("pic.nxi", nxi);
    auto n = LoadPictureFile(nxiFile, f.temp);
    ASSERT_TRUE(n);
    // Stored whole means no temporary copy is made: FileName is the path that was passed in.
    EXPECT_EQ(n->FileName, nxiFile);
    EXPECT_EQ(n->Image.size(), QSize(256, 192));

    // A plain LoRes file is stored as it is.
    const QString slr = f.put("small.slr", QByteArray(LayerSize, 0x21));
    EXPECT_EQ(LoadPictureFile(slr, f.temp)->FileName, slr);

    // A Next executable gives its loading screen, never the program.
    QByteArray nex = QByteArray("NextV1.2") + QByteArray(512 - 8, 0);
    nex[10] = char(0x01); // Layer 2 screen with a palette block
    const QByteArray palette(512, 0x05), pixels(L2Size, 0x33);
    // After the 512-byte header come the palette, the Layer 2 pixels and 16384 bytes of 0x77. The
    // expectation below demands that the stored .NXI holds palette and pixels only, so none of the
    // 0x77 bytes may reach it.
    nex += palette + pixels + QByteArray(16384, 0x77);
    auto exe = LoadPictureFile(f.put("game.nex", nex), f.temp);
    ASSERT_TRUE(exe);
    EXPECT_TRUE(exe->FileName.endsWith(".NXI"));
    EXPECT_EQ(testutil::readFile(exe->FileName), palette + pixels);
    nex[10] = char(0x02 | 0x80); // ULA screen
    // With this flag the screen sits directly after the 512-byte header with no palette block.
    // replace keeps the file length, overwriting what was the palette.
    nex.replace(512, ScreenSize, scr());
    EXPECT_EQ(testutil::readFile(LoadPictureFile(f.put("ula.nex", nex), f.temp)->FileName), scr());
}

// Bad input: a clear message, and no file left for the document to store.
TEST(ImportFile, BadInputIsRefusedWithAReason)
{
    Files f;
    // The noisy picture makes most of the JPEG scan data, so cutting it in half leaves an image
    // that starts decoding but ends early ("is incomplete") rather than one with a broken header.
    QByteArray jpeg = png(noisy(256, 192), "JPEG");
    // FF D9 is the JPEG end-of-image marker, which the cut copy loses.
    ASSERT_TRUE(jpeg.endsWith("\xFF\xD9"));
    // The magic is present but the rest is zeros, so no screen is flagged and the loader has
    // nothing to extract.
    QByteArray nexNoScreen = QByteArray("NextV1.2") + QByteArray(1024, 0);
    // The two short TAP cases differ only in their last byte, which switches the message from no
    // screen found to a block that cannot be loaded. Empty files give the same messages as
    // non-pictures of the same suffix.
    const struct {
        const char* file;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"fake.png", "this is not a picture at all", "is not a picture that can be imported"},
        {"fake.jpg", QByteArray("\xFF\xD8\xFF\xE0 nothing else", 15), "cannot be read"},
        {"huge.png", pngHeaderOnly(20000, 20000), "is too large to import (20000 x 20000 pixels"},
        {"cut.jpg", jpeg.left(jpeg.size() / 2), "is incomplete"},
        {"empty.tap", "", "No recognizable SCREEN$ in that .TAP file"},
        {"noscreen.tap", QByteArray("\x05\x00\xFF\x01\x02\x03\xFF", 7), "No recognizable SCREEN$ in that .TAP file"},
        {"bad.tap", QByteArray("\x05\x00\xFF\x01\x02\x03\x00", 7), "Cannot load block"},
        {"noscreen.nex", nexNoScreen, "Not a valid ZX Spectrum SCREEN Image"},
        {"short.scr", scr().left(6000), "Not a valid ZX Spectrum SCREEN Image"},
        {"empty.png", "", "is not a picture that can be imported"},
    };
    // Each case must throw TException. Returning normally is a failure, and any other exception
    // type escapes and fails the whole test.
    for (const auto& c : cases) {
        try {
            LoadPictureFile(f.put(c.file, c.bytes), f.temp);
            ADD_FAILURE() << c.file << ": accepted";
        } catch (const TException& e) {
            // contains rather than equality, because the message can carry more text than the
            // expected fragment, such as the file name.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << c.file << ": " << e.what();
        }
    }
    // After ten refusals no temporary file may remain, so the loader must remove any partial copy
    // it made before throwing.
    EXPECT_TRUE(f.temp.TmpFiles().isEmpty());
}

TEST(ImportFile, UnusualButGoodPicturesAreAccepted)
{
    Files f;
    // Alpha, one pixel, a palette GIF.
    auto alpha = LoadPictureFile(f.put("alpha.png", png(filled(20, 10, QImage::Format_ARGB32, 0x80FF0000))), f.temp);
    ASSERT_TRUE(alpha);
    EXPECT_TRUE(alpha->Image.hasAlphaChannel());
    EXPECT_FALSE(alpha->Spectrum);
    EXPECT_EQ(alpha->ProposedName, "alpha");
    auto dot = LoadPictureFile(f.put("dot.png", png(filled(1, 1))), f.temp);
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->Image.size(), QSize(1, 1));
    // The fresh encoding of the same one-pixel image matches the bytes that were put, so this
    // shows the stored file is a byte copy of the input.
    EXPECT_EQ(testutil::readFile(dot->FileName), png(filled(1, 1)));

    // A photo turned by its EXIF orientation, as browsers show it.
    auto turned = LoadPictureFile(f.put("turned.jpg", photos::jpegWithOrientation(photos::halves(40, 20), 6)), f.temp);
    ASSERT_TRUE(turned);
    // Orientation 6 turns the 40x20 picture into a 20x40 one, and the sampled point in the upper
    // part is expected to be red.
    EXPECT_EQ(turned->Image.size(), QSize(20, 40));
    EXPECT_GT(qRed(turned->Image.pixel(10, 5)), 200);

    // A CMYK JPEG.
    InitMagick();
    Magick::Image m(Magick::Geometry(32, 16), Magick::Color("red"));
    m.colorSpace(MagickCore::CMYKColorspace);
    m.magick("JPEG");
    Magick::Blob blob;
    m.write(&blob);
    // Copies the encoded bytes out while blob is still alive; the test then checks that the CMYK
    // red comes back as red in RGB.
    const QByteArray cmyk(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    auto c = LoadPictureFile(f.put("cmyk.jpg", cmyk), f.temp);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Image.size(), QSize(32, 16));
    const QColor centre = c->Image.pixelColor(16, 8);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 60);
}

// LoadPictureData rebuilds a picture from BLOB bytes. A screen gets a temporary file with the same
// bytes, while PNG and NXI data leave FileName empty. Unrecognised data gives an empty optional
// instead of throwing, unlike LoadPictureFile.
TEST(ImportData, StoredPicturesComeBackForEditing)
{
    Files f;
    auto screen = LoadPictureData(scr(), "LOGO", f.temp);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->ProposedName, "LOGO");
    EXPECT_FALSE(screen->FileName.isEmpty());
    EXPECT_EQ(testutil::readFile(screen->FileName), scr());

    auto picture = LoadPictureData(png(filled(3, 2)), "PIC", f.temp);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->FileName.isEmpty());
    EXPECT_EQ(picture->Image.size(), QSize(3, 2));

    auto next = LoadPictureData(QByteArray(512, 1) + QByteArray(L2Size, 2), "NXI", f.temp);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->FileName.isEmpty());
    EXPECT_EQ(next->Image.size(), QSize(256, 192));

    EXPECT_FALSE(LoadPictureData("no picture", "X", f.temp));
}

TEST(ImportPaste, ClipboardPicturesBecomePngFiles)
{
    Files f;
    auto p = PastePicture(filled(5, 4), f.temp);
    // A pasted image is written as a .PNG file in the temporary folder, so later steps can treat
    // it like a loaded file.
    EXPECT_TRUE(p.FileName.endsWith(".PNG"));
    EXPECT_EQ(QImage(p.FileName).size(), QSize(5, 4));
    // A null image cannot be written and is refused with EImageConvertError.
    EXPECT_THROW(PastePicture(QImage(), f.temp), EImageConvertError);
}

// PickerPicture gives a preview for screens and ordinary pictures and an empty result otherwise. A
// screen one byte too long is refused, so screen data must be exactly ScreenSize.
TEST(ImagePicker, PicturesAndTheConvertedName)
{
    TDocument doc;
    TBLOB* logo = doc.AddBLOB(scr(), "LOGO");
    doc.AddBLOB("x", "LOGO_1");
    doc.AddBLOB("x", "LOGO_2");
    EXPECT_FALSE(PickerPicture(logo->Data).isEmpty());
    EXPECT_FALSE(PickerPicture(png(filled(2, 2))).isEmpty());
    EXPECT_TRUE(PickerPicture("x").isEmpty());
    EXPECT_TRUE(PickerPicture(QByteArray(ScreenSize + 1, 0)).isEmpty());

    // LOGO_1 and LOGO_2 are taken, so the first free numbered name is LOGO_3.
    EXPECT_EQ(ConvertedName(doc, "LOGO"), "LOGO_3");
    // Converting a picked screen adds a new BLOB under that name holding a picture that decodes to
    // 256x192, and leaves Error empty.
    const TPickedImage picked = ConvertPickedScreen(doc, logo);
    EXPECT_EQ(picked.Name, "LOGO_3");
    EXPECT_TRUE(picked.Error.isEmpty());
    ASSERT_TRUE(doc.GetBLOB(u"LOGO_3"));
    EXPECT_EQ(QImage::fromData(doc.GetBLOB(u"LOGO_3")->Data).size(), QSize(256, 192));

    // With S_1 to S_999 all taken no name is left: the conversion reports the error and adds
    // nothing, so the count stays at 1000 (S plus 999).
    TDocument full;
    TBLOB* s = full.AddBLOB(scr(), "S");
    for (int i = 1; i <= 999; ++i)
        full.AddBLOB("x", "S_" + QString::number(i));
    const TPickedImage none = ConvertPickedScreen(full, s);
    EXPECT_TRUE(none.Name.isEmpty());
    EXPECT_EQ(none.Error, "Unable to find a suitable name for converted image");
    EXPECT_EQ(full.BLOBs().size(), 1000);
}

TEST(TempFolder, FilesLiveInTheRunsFolderAndEndedRunsAreCleared)
{
    QTemporaryDir root;
    QString runPath, file;
    {
        // Each TTempFolder makes its own run folder under the root. TmpPNG creates the file at
        // once, and successive TmpSCR calls never repeat a name.
        TTempFolder temp(root.path());
        runPath = temp.Path();
        file = temp.TmpPNG();
        EXPECT_TRUE(file.endsWith(".PNG"));
        EXPECT_NE(temp.TmpSCR(), temp.TmpSCR());
        EXPECT_TRUE(QFileInfo::exists(file));
        // A second run meanwhile leaves the living run's folder alone.
        TTempFolder other(root.path());
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_NE(other.Path(), runPath);
    }
    // Leaving the scope destroys both folders, and the run folder is gone with them.
    EXPECT_FALSE(QFileInfo::exists(runPath));

    // What a crashed run left: a folder whose lock names a process that has ended, and one without a lock.
    QProcess child;
    child.start("true");
    ASSERT_TRUE(child.waitForStarted());
    const qint64 deadPid = child.processId();
    child.waitForFinished();
    QDir(root.path()).mkpath("run-crashed/sub");
    testutil::writeFile(root.filePath("run-crashed/sub/a.PNG"), "x");
    // The lock names the ended process and this machine's host name, so the next start can see its
    // owner is a local process that no longer runs.
    testutil::writeFile(root.filePath("run-crashed.lock"),
                        QByteArray::number(deadPid) + "\ntarnbrook\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    QDir(root.path()).mkpath("run-orphan");
    testutil::writeFile(root.filePath("unrelated.txt"), "kept");
    // Start-up clears the crashed run's folder with its lock, and the lockless folder, while a
    // file unrelated to runs survives.
    TTempFolder next(root.path());
    EXPECT_FALSE(QFileInfo::exists(root.filePath("run-crashed")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("run-crashed.lock")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("run-orphan")));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("unrelated.txt")));
    EXPECT_TRUE(QFileInfo::exists(next.Path()));
}

} // namespace

namespace {

// Every real Spectrum and Next file of the corpus gives a picture and something the document can store (a Next
// executable never the whole program), or, for the ones without a screen, the message that says so.
TEST(ImportCorpus, RealFilesGivePicturesToStore)
{
    if (!testutil::hasCorpus())
        GTEST_SKIP() << "no corpus";
    QTemporaryDir dir;
    TTempFolder temp(dir.path());
    const QDir zxDir(testutil::corpus("zx"));
    int seen = 0;
    for (const QFileInfo& info : zxDir.entryInfoList(QDir::Files)) {
        if (!IsSpectrumFile(info.filePath()))
            continue;
        ++seen;
        std::optional<TLoadedPicture> p;
        try {
            // The chooser always answers 0, so files with several screens are handled without
            // asking anyone.
            p = LoadPictureFile(info.filePath(), temp, [](const QList<TScreen>&) { return 0; });
        } catch (const TException& e) {
            // Files known to hold no screen map to their exact message. Any other file that throws
            // is compared with the empty string value() returns, so its message appears in the
            // failure.
            static const QHash<QString, QString> noScreen = {
                {"snt-DMACopy.nex", "Not a valid ZX Spectrum SCREEN Image"},
                {"timexhires-Layer12.tap", "No recognizable SCREEN$ in that .TAP file"},
                {"zalaxa-ZalaXa.tap", "No recognizable SCREEN$ in that .TAP file"}};
            EXPECT_EQ(e.message(), noScreen.value(info.fileName())) << info.fileName().toStdString();
            continue;
        }
        ASSERT_TRUE(p) << info.fileName().toStdString();
        EXPECT_FALSE(p->Image.isNull()) << info.fileName().toStdString();
        EXPECT_TRUE(QFileInfo(p->FileName).isFile()) << info.fileName().toStdString();
        if (info.suffix().compare("nex", Qt::CaseInsensitive) == 0) {
            // A Next executable's stored result must be smaller than the file, since only the
            // loading screen is kept.
            EXPECT_LT(QFileInfo(p->FileName).size(), info.size()) << info.fileName().toStdString();
        }
    }
    // Guards against a corpus folder with no Spectrum files letting the test pass without checking
    // anything.
    EXPECT_GT(seen, 0);
}

} // namespace
