// Tapes, snapshots, Next files and plain screen files: the preview and the import rules.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "core/crc.h"
#include "testutil.h"
#include "zx/containers.h"
#include "zx/palette.h"
#include "zx/plus3dos.h"
#include "zx/screen.h"
#include "zx/tap.h"

using namespace zx;

namespace {

QByteArray word(int v)
{
    // A little-endian 16-bit value, as tape lengths and header fields are stored. For example,
    // 6912 gives the bytes 00 1B.
    return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF);
}

// One tape block: length, flag, data, parity (or a given wrong one).
QByteArray block(uint8_t flag, const QByteArray& data, int parity = -1)
{
    // The parity byte is the XOR of the flag and every data byte. Passing a parity from 0 to 255
    // writes that value instead, to make a damaged block.
    uint8_t sum = flag;
    for (char c : data)
        sum ^= uint8_t(c);
    // The length word also counts the flag and parity bytes, hence the data size plus 2.
    return word(int(data.size()) + 2) + char(flag) + data + char(parity < 0 ? sum : parity);
}

QByteArray header(int type, const QByteArray& name, int length, int p1 = 0, int p2 = 0)
{
    // Type, then the name padded or cut to 10 characters, then the length and two parameters: 17
    // bytes in all.
    return char(type) + name.leftJustified(10, ' ', true) + word(length) + word(p1) + word(p2);
}

// A recognisable screen: the bitmap counts bytes, every attribute is `attr`.
QByteArray screen(uint8_t attr = 0x38, int seed = 0)
{
    // Bitmap byte i holds (i + seed) * 7, wrapped to 8 bits, so different seeds give different
    // screens. The 768 bytes after the bitmap all hold attr.
    QByteArray s(ScreenSize, 0);
    for (int i = 0; i < BitmapSize; ++i)
        s[i] = char((i + seed) * 7);
    s.replace(BitmapSize, 768, QByteArray(768, char(attr)));
    return s;
}

QImage image(const QByteArray& bytes)
{
    // Stays a null image when Qt cannot read the bytes as a picture, so size checks fail instead
    // of crashing.
    QImage img;
    img.loadFromData(bytes);
    return img;
}

// Each Files value has its own temporary folder. put fails the current test if the write does not
// succeed, but still returns the path.
struct Files {
    QTemporaryDir dir;
    QString put(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testutil::writeFile(path, bytes));
        return path;
    }
};

// Appends four bytes to data so that its CRC32 (JAMCRC) becomes target.
QByteArray forceCRC(QByteArray data, uint32_t target)
{
    // Works backwards from the target four times. Each step finds the table entry whose top byte
    // matches the register and removes it, which gives the table index each of the last four steps
    // must use.
    const uint32_t* table = CRC32Table();
    uint8_t idx[4];
    uint32_t crc = target;
    for (int k = 3; k >= 0; --k) {
        int j = 0;
        while ((table[j] >> 24) != (crc >> 24))
            ++j;
        idx[k] = uint8_t(j);
        crc = (crc ^ table[j]) << 8;
    }
    uint32_t reg = CRC32(data.constData(), size_t(data.size())); // JAMCRC is the raw register
    for (int k = 0; k < 4; ++k) {
        // Each appended byte is chosen so that the register's low byte XOR the byte equals the
        // needed index. The register then steps exactly as the CRC does.
        const uint8_t b = uint8_t((reg ^ idx[k]) & 0xFF);
        data.append(char(b));
        reg = table[idx[k]] ^ (reg >> 8);
    }
    return data;
}

} // namespace

TEST(Tape, ReadsHeaderAndDataBlocks)
{
    const QByteArray data = screen();
    const QByteArray tape = block(0, header(3, "PICTURE", 6912, 16384, 32768)) + block(255, data);
    TAP tap(tape);
    ASSERT_EQ(tap.BlockCount(), 2);
    // Blocks are numbered from 1, so HIGH equals the count, and both 0 and 3 are out of range.
    EXPECT_EQ(tap.HIGH(), 2);
    EXPECT_FALSE(tap.ValidIndex(0));
    EXPECT_EQ(tap.GetBlock(3), nullptr);
    auto* head = dynamic_cast<THeaderBlock*>(tap.GetBlock(1));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->BlockType(), 3);
    EXPECT_EQ(head->Flag, 0);
    EXPECT_EQ(head->Name(), "PICTURE   ");
    EXPECT_EQ(head->Length(), 6912);
    EXPECT_EQ(head->P1(), 16384);
    EXPECT_EQ(head->P2(), 32768);
    TTAPBlock* body = tap.GetBlock(2);
    EXPECT_NE(dynamic_cast<TDataBlock*>(body), nullptr);
    EXPECT_EQ(body->BlockType(), 255);
    EXPECT_EQ(body->Bytes, data);
    EXPECT_EQ(body->Position, 21 + 3); // after the header block, its length word and flag
    EXPECT_EQ(body->GetWord(6911), 0); // a word past the end reads as 0
}

TEST(Tape, LastBlockClaimingTooMuchIsDropped)
{
    QByteArray tape = block(255, "abc") + block(255, "defg");
    // Chopping off the parity byte leaves the second block one byte short of its length word, so
    // the block is dropped rather than reported.
    tape.chop(1);
    TAP tap(tape);
    ASSERT_EQ(tap.BlockCount(), 1);
    EXPECT_EQ(tap.GetBlock(1)->Bytes, "abc");
    EXPECT_EQ(TAP(QByteArray()).BlockCount(), 0);
    EXPECT_EQ(TAP(block(255, "abc") + char(5)).BlockCount(), 1); // a single trailing byte is ignored
}

TEST(Tape, DamagedBlocksAbandonTheTape)
{
    // Each case throws while the TAP is being constructed. A length below 2 cannot hold the flag
    // and parity.
    const QByteArray cases[] = {
        block(255, "abc") + block(255, "def", 0x00), // wrong parity
        word(1) + char(255),                         // no room for flag and parity
        word(0) + block(255, "abc"),                 // empty block
    };
    for (const QByteArray& tape : cases) {
        try {
            TAP tap(tape);
            // The message prints the bytes in hex, to show which case loaded when it should have
            // thrown.
            FAIL() << tape.toHex().constData();
        } catch (const ETapeLoadingError& e) {
            EXPECT_EQ(e.message(), "Cannot load block");
        }
    }
}

TEST(Tape, ScreensHeadedFirstThenHeaderless)
{
    // Headed screens are listed before headerless ones whatever their order on the tape: the
    // LOGO.SCR data in block 3 comes first, then block 1. The DATA header does not name block 5,
    // because that block's flag is not 255.
    const QByteArray tape = block(255, screen(0x38, 1)) + block(0, header(3, "LOGO.SCR", 6912)) +
                            block(255, screen(0x38, 2)) + block(0, header(3, "DATA", 6912)) +
                            block(254, screen(0x38, 3)); // flag not 255: counts as headerless
    TAP tap(tape);
    const QList<TScreen> screens = TapeScreens(tap);
    ASSERT_EQ(screens.size(), 3);
    EXPECT_EQ(screens[0].Name, "LOGO.SCR");
    EXPECT_TRUE(screens[0].Headed);
    // A screen's Offset is the Position of its data block.
    EXPECT_EQ(screens[0].Offset, tap.GetBlock(3)->Position);
    EXPECT_EQ(screens[1].Name, "Headerless Block");
    EXPECT_EQ(screens[1].Offset, tap.GetBlock(1)->Position);
    EXPECT_EQ(screens[2].Name, "Headerless Block");
    EXPECT_EQ(tap.GetBlock(3)->Tag, 1);
}

TEST(Tape, PreviewAndImport)
{
    Files f;
    const QByteArray one = block(0, header(3, "TITLE", 6912)) + block(255, screen(0x38, 5));
    const QString single = f.put("game.tap", one);
    // A single screen previews at 256x192.
    EXPECT_EQ(image(PreviewPicture(single)).size(), QSize(256, 192));
    auto found = ImportScreen(single);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Kind, "SCR");
    EXPECT_EQ(found->Data, screen(0x38, 5));
    EXPECT_EQ(found->ProposedName, "game"); // one screen: the file's name
    EXPECT_EQ(image(found->Picture).size(), QSize(256, 192));

    const QString two = f.put("two.tap", one + block(255, screen(0x47, 6)));
    EXPECT_EQ(image(PreviewPicture(two)).size(), QSize(128, 120)); // the banner
    QList<TScreen> offered;
    // The chooser receives every screen and returns the index it picked. -1 cancels, and the
    // import is then empty.
    found = ImportScreen(two, [&](const QList<TScreen>& s) {
        offered = s;
        return 0;
    });
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[1].Name, "Headerless Block");
    EXPECT_EQ(offered[1].Tag, 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ProposedName, "TITLE"); // several screens: the header lends its name
    found = ImportScreen(two, [](const QList<TScreen>&) { return 1; });
    EXPECT_EQ(found->Data, screen(0x47, 6));
    EXPECT_EQ(found->ProposedName, "two");
    EXPECT_FALSE(ImportScreen(two, [](const QList<TScreen>&) { return -1; })); // cancelled

    // A long file name gives way to the header's name, without a final ".SCR".
    const QString longName =
        f.put("a-very-long-tape-name.tap", block(0, header(3, "Logo.Scr", 6912)) + block(255, screen()));
    EXPECT_EQ(ImportScreen(longName)->ProposedName, "Logo");

    const QString none = f.put("none.tap", block(0, header(0, "BASIC", 10)) + block(255, "0123456789"));
    // A tape without a screen still previews as the banner, but importing it throws.
    EXPECT_EQ(image(PreviewPicture(none)).size(), QSize(128, 120));
    try {
        ImportScreen(none);
        FAIL();
    } catch (const EImageConvertError& e) {
        EXPECT_EQ(e.message(), "No recognizable SCREEN$ in that .TAP file");
    }
    // A damaged block throws the tape error rather than a conversion error.
    EXPECT_THROW(ImportScreen(f.put("bad.tap", block(255, screen(), 1))), ETapeLoadingError);
}

// Z80 compression runs (ED ED nn bb) of value v up to `count` bytes.
QByteArray runs(int count, char v)
{
    // Splits count into runs of at most 255 bytes: 600 gives runs of 255, 255 and 90.
    QByteArray out;
    for (; count > 0; count -= 255)
        out += QByteArray("\xED\xED", 2) + char(std::min(count, 255)) + v;
    return out;
}

TEST(Z80, Versions)
{
    const QByteArray s = screen(0x45);
    const QByteArray ram = s + QByteArray(49152 - ScreenSize, 1);
    // A 30-byte header, whose non-zero program counter in bytes 6 and 7 marks version 1.
    QByteArray v1(30, 0);
    v1[6] = 0x34; // program counter: version 1
    EXPECT_EQ(Z80SCR(v1 + ram), s);
    EXPECT_TRUE(Z80SCR(v1 + ram + QByteArray(100, 1)).isEmpty()); // a 48K image is 48K long
    v1[12] = char(255);                                           // counts as 1: not compressed
    EXPECT_EQ(Z80SCR(v1 + ram), s);
    EXPECT_TRUE(Z80SCR(v1 + s).isEmpty()); // ends early
    EXPECT_TRUE(Z80SCR(v1 + s.left(6000)).isEmpty());

    v1[12] = 0x20; // compressed: the whole 48K, then the end marker (or the end of the file)
    // ED ED 05 41 expands to five 0x41 bytes. An ED followed by anything other than ED is copied
    // as it is, so ED 02 gives two literal bytes: 8 bytes in all, and the runs supply the rest of
    // the 48K.
    const QByteArray head = QByteArray("\x01\xED\xED\x05\x41\xED\x02", 7);
    const QByteArray packed = head + runs(49152 - 8, 0);
    const QByteArray marker("\x00\xED\xED\x00", 4);
    QByteArray expected = QByteArray("\x01") + QByteArray(5, 0x41) + QByteArray("\xED\x02", 2);
    expected.resize(ScreenSize, 0);
    // The end marker is optional.
    EXPECT_EQ(Z80SCR(v1 + packed + marker), expected);
    EXPECT_EQ(Z80SCR(v1 + packed), expected);
    // Any byte after the marker makes the image invalid.
    EXPECT_TRUE(Z80SCR(v1 + packed + marker + "x").isEmpty());
    EXPECT_TRUE(Z80SCR(v1 + head + marker).isEmpty());  // far less than 48K
    EXPECT_TRUE(Z80SCR(v1 + "\x01\xED\xED").isEmpty()); // a run cut off

    // Version 2: an uncompressed page 4 block is skipped as 16384 bytes; page 8 stored plain. The pages fill the
    // file exactly.
    QByteArray v2(32 + 23, 0);
    // An extra header length of 23 in bytes 30 and 31 marks version 2.
    v2[30] = 23;
    const QByteArray page8 = s + QByteArray(16384 - ScreenSize, 9);
    // Page 4 comes before page 8, so the reader has to step over it to reach the screen.
    const QByteArray image2 = v2 + word(0xFFFF) + char(4) + QByteArray(16384, 3) + word(0xFFFF) + char(8) + page8;
    EXPECT_EQ(Z80SCR(image2), s);
    EXPECT_TRUE(Z80SCR(image2.chopped(1)).isEmpty());                    // page 8 ends early
    EXPECT_TRUE(Z80SCR(image2.left(32 + 23 + 3 + 16384)).isEmpty());     // no page 8
    EXPECT_TRUE(Z80SCR(image2 + "\x01").isEmpty());                      // a page cut off after the last
    EXPECT_TRUE(Z80SCR(v2 + word(0xFFFF) + char(40) + page8).isEmpty()); // no such page

    // Version 3 (54 and 55): page 8 compressed to exactly one bank.
    for (int extra : {54, 55}) {
        QByteArray v3(32 + extra, 0);
        v3[30] = char(extra);
        // ED ED 10 22 gives sixteen 0x22 bytes, then a literal 07. The runs fill the rest, so the
        // page expands to exactly 16384 bytes.
        const QByteArray data = QByteArray("\xED\xED\x10\x22\x07", 5) + runs(16384 - 17, 0);
        QByteArray want = QByteArray(16, 0x22) + char(7);
        want.resize(ScreenSize, 0);
        EXPECT_EQ(Z80SCR(v3 + word(data.size()) + char(8) + data), want) << extra;
        const QByteArray shortPage = QByteArray("\xED\xED\x10\x22\x07", 5);
        // A page that expands to less than a full bank is refused.
        EXPECT_TRUE(Z80SCR(v3 + word(shortPage.size()) + char(8) + shortPage).isEmpty()) << extra;
    }
    QByteArray unknown(32, 0);
    // 30 is not one of the extra header lengths accepted above.
    unknown[30] = 30;
    EXPECT_TRUE(Z80SCR(unknown + QByteArray(20000, 0)).isEmpty());
    // Too short to hold the 30-byte header.
    EXPECT_TRUE(Z80SCR(QByteArray(29, 1)).isEmpty());
}

// Only the sizes and headers of real snapshots: anything else named .sna or .z80 would show a picture of noise.
TEST(Snapshots, OnlyRealSnapshotsRead)
{
    Files f;
    const QByteArray s = screen(0x47);
    // A 48K SNA is a 27-byte header followed by RAM, which starts with the screen.
    const QByteArray sna48 = QByteArray(27, 0) + s + QByteArray(49152 - ScreenSize, 0);
    const QByteArray banks128 = QByteArray(4, 0) + QByteArray(5 * 16384, 0);
    QByteArray badMode = sna48;
    badMode[25] = 3; // interrupt mode 3
    QByteArray badBorder = sna48;
    // A border byte of 9 must make the file count as not a snapshot.
    badBorder[26] = 9;
    QByteArray noise(10 << 20, 0);
    // A fixed seed, so the same pseudo-random bytes are produced on every run.
    uint32_t x = 28;
    for (char& c : noise)
        c = char((x = x * 1664525u + 1013904223u) >> 24);
    const struct {
        const char* name;
        QByteArray bytes;
        bool reads;
    } cases[] = {
        {"48k.sna", sna48, true},
        {"128k.sna", sna48 + banks128, true},
        {"128k-6.sna", sna48 + banks128 + QByteArray(16384, 0), true},
        {"long.sna", sna48 + "x", false},
        {"short.sna", sna48.chopped(1), false},
        {"mode.sna", badMode, false},
        {"border.sna", badBorder, false},
        {"noise.sna", noise, false},
        {"noise.z80", noise, false},
        {"small.z80", noise.left(30 + 49152 + 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = f.put(c.name, c.bytes);
        // Every case that does not read gives no preview either.
        EXPECT_EQ(PreviewPicture(path).isEmpty(), !c.reads);
        if (c.reads) {
            EXPECT_EQ(ImportScreen(path)->Data, s);
            continue;
        }
        try {
            ImportScreen(path);
            ADD_FAILURE();
        } catch (const EImageConvertError& e) {
            EXPECT_EQ(e.message(), "Not a valid ZX Spectrum SCREEN Image");
        }
    }
}

TEST(Snapshots, Z80Import)
{
    Files f;
    QByteArray v1(30, 0);
    // A program counter of 1 is enough to mark version 1.
    v1[6] = 1;
    const QByteArray ram = screen() + QByteArray(49152 - ScreenSize, 0);
    EXPECT_EQ(ImportScreen(f.put("a.z80", v1 + ram))->Data, screen());
    // The extension matches without regard to case.
    EXPECT_FALSE(PreviewPicture(f.put("b.Z80", v1 + ram)).isEmpty());
    try {
        ImportScreen(f.put("c.z80", v1));
        FAIL();
    } catch (const EImageConvertError& e) {
        EXPECT_EQ(e.message(), "Not a valid ZX Spectrum SCREEN Image");
    }
}

TEST(Nex, ScreenOffsetsFollowTheFlags)
{
    Files f;
    // Builds a 512-byte header with the signature, the flags at byte 10 and the V1.3 byte at 152,
    // followed by body.
    auto nex = [](uint8_t flags, const QByteArray& body, int v13 = 0) {
        QByteArray h(512, 0);
        h.replace(0, 8, "NextV1.2");
        h[10] = char(flags);
        h[152] = char(v13);
        return h + body;
    };
    const QByteArray s = screen(0x4A);
    // ULA screens never have a palette block, whatever bit 7 says.
    for (uint8_t flags : {uint8_t(0x02), uint8_t(0x82)}) {
        const auto found = ImportScreen(f.put("u.nex", nex(flags, s)));
        // The screen follows the header directly.
        EXPECT_EQ(found->Offset, 512) << int(flags);
        EXPECT_EQ(found->Data, s);
        EXPECT_EQ(found->Kind, "SCR");
    }
    // Layer 2: the palette block (bit 7 clear) comes first and colours the picture.
    QByteArray palette(512, 0);
    palette[2] = char(0xE0); // entry 1: red
    const QByteArray l2 = QByteArray(L2Size, 1);
    auto found = ImportScreen(f.put("l.nex", nex(0x01, palette + l2 + s)));
    // 1024 is the header plus the palette block.
    EXPECT_EQ(found->Offset, 1024);
    EXPECT_EQ(found->Layer, LayerL2);
    EXPECT_EQ(image(found->Picture).pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    found = ImportScreen(f.put("l.nex", nex(0x81, l2)));
    EXPECT_EQ(found->Offset, 512);
    // With bit 7 set there is no palette block, so the colours come from the default Next palette.
    EXPECT_EQ(image(found->Picture).pixel(5, 5) & 0xFFFFFF, Next8Color(1) & 0xFFFFFF);
    // The lowest flag wins; LoRes, HiRes and HiColour by their bits.
    EXPECT_EQ(ImportScreen(f.put("m.nex", nex(0x03, palette + l2 + s)))->Layer, LayerL2);
    EXPECT_EQ(ImportScreen(f.put("lo.nex", nex(0x04, palette + QByteArray(LayerSize, 1))))->Layer, LayerLoRes);
    EXPECT_EQ(ImportScreen(f.put("hr.nex", nex(0x08, QByteArray(LayerSize, 1))))->Layer, LayerHiRes);
    EXPECT_EQ(ImportScreen(f.put("hc.nex", nex(0x10, QByteArray(LayerSize, 1))))->Layer, LayerHiColour);
    // Later files: the large Layer 2 screens named by byte 152.
    found = ImportScreen(f.put("big.nex", nex(0x40, palette + QByteArray(L2BigSize, 1), 1)));
    EXPECT_EQ(found->Layer, LayerL2_320x256);
    EXPECT_EQ(image(found->Picture).size(), QSize(320, 256));
    // Byte 152 set to 2 selects 640x256. With bit 7 set there is no palette, so the screen starts
    // at 512.
    found = ImportScreen(f.put("big.nex", nex(0xC0, QByteArray(L2BigSize, 1), 2)));
    EXPECT_EQ(found->Layer, LayerL2_640x256);
    EXPECT_EQ(found->Offset, 512);

    // Covers no screen flag, an unknown byte 152 value, a wrong signature, a short ULA screen, and
    // a palette with no Layer 2 after it. The message names the stage that refused the file.
    const struct {
        QByteArray file;
        const char* message;
    } bad[] = {{nex(0x00, s), "Not a valid ZX Spectrum SCREEN Image"},
               {nex(0x40, QByteArray(L2BigSize, 1), 3), "Not a valid ZX Spectrum SCREEN Image"},
               {"Nexus" + s, "Not a valid ZX Spectrum SCREEN Image"},
               {nex(0x02, s.left(100)), "Unable to process ZX Spectrum SCREEN$ file"},
               {nex(0x01, palette), "Unable to process ZX Spectrum Next LAYER file"}};
    for (const auto& b : bad) {
        try {
            ImportScreen(f.put("bad.nex", b.file));
            ADD_FAILURE() << b.message;
        } catch (const EImageConvertError& e) {
            EXPECT_EQ(e.message(), b.message);
        }
    }

    // Cut short at each field of the header (signature, version, RAM, banks, flags, border, SP, PC, the HiRes
    // colour, the V1.3 flags), in the palette block and in the screen: refused, never a picture of what is missing.
    const QByteArray whole[] = {nex(0x01, palette + l2), nex(0x02, s), nex(0x08, QByteArray(LayerSize, 1)),
                                nex(0x40, palette + QByteArray(L2BigSize, 1), 1)};
    for (const QByteArray& file : whole)
        for (int cut : {2, 4, 8, 9, 10, 11, 12, 14, 138, 139, 152, 153, 512, 700, 1024, 2000}) {
            SCOPED_TRACE(QString("flags %1, %2 bytes").arg(int(uint8_t(file[10]))).arg(cut).toStdString());
            // Import and preview agree: both refuse every truncated file.
            EXPECT_THROW(ImportScreen(f.put("cut.nex", file.left(cut))), EImageConvertError);
            EXPECT_TRUE(PreviewPicture(f.put("cut.nex", file.left(cut))).isEmpty());
        }
}

TEST(Nex, HiResScreensTakeTheHeadersColourByte)
{
    // The same bytes as a .shr with its mode byte and as a NEX HiRes screen with that byte at 138 look alike:
    // 0 is black ink on white paper, not the negative.
    Files f;
    QByteArray hires(LayerSize, 0);
    for (int i = 0; i < LayerSize; ++i)
        hires[i] = char(i % 7 == 0 ? 0xF0 : 0x00);
    for (const uint8_t colour : {uint8_t(0x00), uint8_t(0x10), uint8_t(0x38)}) {
        SCOPED_TRACE(int(colour));
        QByteArray header(512, 0);
        header.replace(0, 8, "NextV1.2");
        header[10] = char(0x08);
        header[138] = char(colour);
        const auto nex = ImportScreen(f.put("hires.nex", header + hires));
        // A .shr holds the pixels followed by the mode byte, so appending the same colour byte
        // makes the twin of the NEX.
        const auto shr = ImportScreen(f.put("hires.shr", hires + char(colour)));
        ASSERT_TRUE(nex && shr);
        EXPECT_EQ(nex->Kind, "SHR");
        // The NEX's data is returned in .shr form, with the colour byte appended.
        EXPECT_EQ(nex->Data, hires + char(colour));
        EXPECT_EQ(image(nex->Picture), image(shr->Picture));
    }
    QByteArray header(512, 0);
    header.replace(0, 8, "NextV1.2");
    header[10] = char(0x08);
    const QImage black = image(ImportScreen(f.put("black.nex", header + hires))->Picture);
    EXPECT_EQ(black.pixel(0, 0) & 0xFFFFFF, 0x000000u); // a set pixel: ink
    EXPECT_EQ(black.pixel(4, 0) & 0xFFFFFF, 0xFFFFFFu); // a clear one: paper
}

TEST(Nxi, SizesAndSidePalettes)
{
    QByteArray pal512(512, 0), pal32(32, 0);
    pal512[2] = char(0xE0); // entry 1 red
    pal32[2] = char(0x1C);  // entry 1 green
    const QByteArray l2(L2Size, 1), big(L2BigSize, 0x11);

    { // 49152 bytes: side palette or the default
        Files f;
        const QString path = f.put("p.nxi", l2);
        // With no side file the default Next colours apply, so index 1 shows as Next8Color(1).
        EXPECT_EQ(image(PreviewPicture(path)).pixel(0, 0) & 0xFFFFFF, Next8Color(1) & 0xFFFFFF);
        EXPECT_EQ(ImportScreen(path)->Layer, LayerL2);
        // A 512-byte side .PAL with the same base name is found even though its extension differs
        // in case.
        f.put("p.PAL", pal512);
        EXPECT_EQ(image(PreviewPicture(path)).pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(image(ImportScreen(path)->Picture).pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    }
    { // 81920 bytes: 320x256 in the default colours (as the fixed-colour target writes it), or a side palette's
        Files f;
        const QString path = f.put("q.nxi", big);
        EXPECT_EQ(image(PreviewPicture(path)).size(), QSize(320, 256));
        EXPECT_EQ(ImportScreen(path)->Layer, LayerL2_320x256);
        EXPECT_EQ(image(ImportScreen(path)->Picture).pixel(0, 0) & 0xFFFFFF, Next8Color(0x11) & 0xFFFFFF);
        f.put("q.pal", pal32);
        // A 32-byte side palette switches an 81920-byte file to 640x256, which is drawn at
        // 640x512.
        EXPECT_EQ(image(PreviewPicture(path)).size(), QSize(640, 512));
        EXPECT_EQ(ImportScreen(path)->Layer, LayerL2_640x256);
        f.put("q.npl", pal512 + char(0)); // a 513-byte NPL comes first for the import
        EXPECT_EQ(ImportScreen(path)->Layer, LayerL2_320x256);
        // The palette taken is the first 512 bytes of the NPL.
        EXPECT_EQ(ImportScreen(path)->Palette, pal512);
    }
    { // a PAL of another size is not taken
        Files f;
        const QString path = f.put("r.nxi", big);
        f.put("r.pal", QByteArray(100, 0));
        EXPECT_TRUE(ImportScreen(path)->Palette.isEmpty());
        EXPECT_EQ(image(PreviewPicture(path)).size(), QSize(320, 256));
    }
    { // palettes inside the file
        Files f;
        const struct {
            QByteArray file;
            int layer;
            QSize size;
            qint64 offset;
        } cases[] = {{pal512 + l2, LayerL2, {256, 192}, 512},
                     {pal32 + big, LayerL2_640x256, {640, 512}, 32},
                     {pal512 + big, LayerL2_320x256, {320, 256}, 512}};
        // A palette at the start of the file: its size picks the mode, and Offset is where the
        // pixels begin.
        for (const auto& c : cases) {
            const QString path = f.put("s.nxi", c.file);
            const auto found = ImportScreen(path);
            EXPECT_EQ(found->Kind, "NXI");
            EXPECT_EQ(found->Layer, c.layer);
            EXPECT_EQ(found->Offset, c.offset);
            EXPECT_EQ(image(found->Picture).size(), c.size);
            EXPECT_EQ(image(PreviewPicture(path)).size(), c.size);
        }
        // One byte too many matches no accepted size.
        EXPECT_THROW(ImportScreen(f.put("t.nxi", l2 + "x")), EImageConvertError);
        EXPECT_TRUE(PreviewPicture(f.put("t.nxi", l2 + "x")).isEmpty());
    }
}

TEST(Plus3Dos, HeaderRecord)
{
    T3DOS fresh;
    // A default-constructed record already counts as valid and starts with the bytes checked
    // below.
    EXPECT_TRUE(fresh.Valid());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(fresh.Bytes.data()), 11),
              QByteArray("PLUS3DOS\x1A\x01\x00", 11));
    EXPECT_EQ(fresh.Length(), 0u);

    T3DOS h;
    h.SetHeader({3, 6912, 16384, 0, 0});
    h.SetLength(7040);
    // Changing fields makes the record invalid until Finalize is called.
    EXPECT_FALSE(h.Valid());
    h.Finalize();
    const QByteArray bytes(reinterpret_cast<const char*>(h.Bytes.data()), T3DOS::Size);

    // Exactly 128 bytes left is not enough; the position stays and the record is fresh.
    QBuffer buffer;
    // The header is placed after two bytes, so that the test can check Read starts at the current
    // position.
    buffer.setData("xx" + bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(2);
    T3DOS r;
    // The length is changed first so that the check can show a failed Read resets the record.
    r.SetLength(5);
    EXPECT_FALSE(r.Read(buffer));
    EXPECT_EQ(buffer.pos(), 2);
    EXPECT_EQ(r.Bytes, T3DOS().Bytes);
    buffer.close();
    // With one data byte after the header, Read succeeds and consumes exactly 128 bytes: 2 + 128 =
    // 130.
    buffer.setData("xx" + bytes + "d");
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(2);
    ASSERT_TRUE(r.Read(buffer));
    EXPECT_EQ(buffer.pos(), 130);
    EXPECT_EQ(r.Header().FileLen, 6912);
    EXPECT_EQ(r.Header().DataType, 3);
    EXPECT_EQ(r.Length(), 7040u);
}

TEST(PlainFiles, ScreenSizesAndPlus3DosHeaders)
{
    // The header length counts the 128-byte header plus the data. Passing false for goodSum flips
    // a bit of the last byte, which breaks the check.
    auto withHeader = [](int type, const QByteArray& data, bool goodSum = true) {
        T3DOS h;
        h.SetHeader({uint8_t(type), uint16_t(data.size()), 0, 0, 0});
        h.SetLength(uint32_t(data.size() + 128));
        h.Finalize();
        if (!goodSum)
            h.Bytes[127] ^= 1;
        return QByteArray(reinterpret_cast<const char*>(h.Bytes.data()), 128) + data;
    };
    Files f;
    const QByteArray s = screen(0x41);
    EXPECT_EQ(ImportScreen(f.put("LOGO.scr", s))->ProposedName, "LOGO");
    const QString dos = f.put("dos.scr", withHeader(3, s));
    EXPECT_EQ(ImportScreen(dos)->Data, s);
    // Offset points past the 128-byte header.
    EXPECT_EQ(ImportScreen(dos)->Offset, 128);
    EXPECT_FALSE(PreviewPicture(dos).isEmpty());
    const QString badSum = f.put("sum.scr", withHeader(3, s, false));
    EXPECT_TRUE(PreviewPicture(badSum).isEmpty());
    EXPECT_THROW(ImportScreen(badSum), EImageConvertError);
    // Each extension accepts only certain header types: here 3 for .scr, 4 for .shr and 5 for
    // .sl2.
    EXPECT_THROW(ImportScreen(f.put("type.scr", withHeader(4, s))), EImageConvertError);
    EXPECT_THROW(ImportScreen(f.put("short.scr", s.chopped(1))), EImageConvertError);

    const QByteArray layer(LayerSize, 0x21);
    EXPECT_EQ(ImportScreen(f.put("a.slr", layer))->Layer, LayerLoRes);
    // A .shr carries one mode byte after the layer data.
    EXPECT_EQ(ImportScreen(f.put("a.SHR", layer + char(6)))->Layer, LayerHiRes);
    EXPECT_EQ(ImportScreen(f.put("b.shr", withHeader(4, layer)))->Data, layer);
    EXPECT_EQ(ImportScreen(f.put("a.shc", layer))->Layer, LayerHiColour);
    EXPECT_EQ(ImportScreen(f.put("a.sl2", withHeader(5, QByteArray(L2Size, 3))))->Layer, LayerL2);
    EXPECT_THROW(ImportScreen(f.put("b.sl2", withHeader(4, QByteArray(L2Size, 3)))), EImageConvertError);
    // Files are recognised by extension, so screen bytes named .png are refused.
    EXPECT_THROW(ImportScreen(f.put("a.png", s)), EImageConvertError);
}

TEST(Patch, KnownScreensAreTouchedUp)
{
    // forceCRC makes a test screen whose CRC equals each known value, so PATCH treats it as that
    // screen.
    for (uint32_t crc : {0x208DC6C4u, 0xD82A306Bu}) {
        QByteArray s = forceCRC(screen(0x45).chopped(4), crc);
        ASSERT_EQ(CRC32(s.constData(), size_t(s.size())), crc);
        const QByteArray before = s;
        PATCH(s);
        // For the first CRC, the cells from row 19 and column 18 onward get attribute 00 and empty
        // pixels. For the second, the top two and bottom two rows get 3F. Every other cell is left
        // as it was.
        const uint8_t attr = crc == 0x208DC6C4u ? 0x00 : 0x3F;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool patched = crc == 0x208DC6C4u ? (y >= 19 && x >= 18) : (y <= 1 || y >= 22);
                EXPECT_EQ(uint8_t(s[BitmapSize + y * 32 + x]),
                          patched ? attr : uint8_t(before[BitmapSize + y * 32 + x]));
                for (int line = 0; line < 8; ++line) {
                    const int at = ScreenOffset(y * 8 + line, x);
                    EXPECT_EQ(s[at], patched ? char(0) : before[at]) << x << "," << y;
                }
            }
    }
    // Any other CRC, or a screen one byte short, is left unchanged.
    QByteArray other = screen(0x45);
    PATCH(other);
    EXPECT_EQ(other, screen(0x45));
    QByteArray shorter = screen(0x45).chopped(1);
    PATCH(shorter);
    EXPECT_EQ(shorter, screen(0x45).chopped(1));
}

TEST(Corpus, RealFilesGivePictures)
{
    // The corpus of real files is optional, so the test is skipped when it is absent.
    if (!testutil::hasCorpus())
        GTEST_SKIP() << "no corpus";
    const struct {
        const char* file;
        QSize size;
    } cases[] = {{"zx/rustzx.scr", {256, 192}},
                 {"zx/zalaxa-logos.scr", {256, 192}},
                 {"zx/nexcreator-HiRes.shr", {512, 192}},
                 {"zx/nexcreator-HiColor.shc", {256, 192}},
                 {"zx/mikedx-screen1.nxi", {256, 192}},
                 {"zx/ped7g-nexload2-tmUla.nex", {256, 192}},
                 {"zx/ped7g-nexload2-tmLoRes.nex", {128, 96}},
                 {"zx/ped7g-nexload2-t320x256.nex", {320, 256}}};
    for (const auto& c : cases) {
        const auto found = ImportScreen(testutil::corpus(c.file));
        ASSERT_TRUE(found) << c.file;
        const QImage img = image(found->Picture);
        EXPECT_EQ(img.size(), c.size) << c.file;
        // Not noise and not blank: a real picture has few colours and long runs.
        int changes = 0;
        // Counts colour changes between neighbouring pixels in each row. Zero means a blank image,
        // and more than three quarters of all pixels suggests noise.
        const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 1; x < rgb.width(); ++x)
                changes += rgb.pixel(x, y) != rgb.pixel(x - 1, y);
        EXPECT_GT(changes, 0) << c.file;
        EXPECT_LT(changes, rgb.width() * rgb.height() * 3 / 4) << c.file;
    }
    // These tapes hold no importable screen, but they still preview as the banner.
    for (const char* tape : {"zx/zalaxa-ZalaXa.tap", "zx/timexhires-Layer12.tap"}) {
        EXPECT_THROW(ImportScreen(testutil::corpus(tape)), EImageConvertError) << tape;
        EXPECT_EQ(image(PreviewPicture(testutil::corpus(tape))).size(), QSize(128, 120));
    }
    // This NEX file has no screen to import.
    EXPECT_THROW(ImportScreen(testutil::corpus("zx/snt-DMACopy.nex")), EImageConvertError);
    EXPECT_FALSE(PreviewPicture(testutil::corpus("zx/rustzx.scr")).isEmpty());
}
