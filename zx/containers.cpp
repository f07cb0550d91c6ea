/*
 * Finds the screen bytes inside Spectrum and Next containers and turns them into PNG or GIF bytes
 * through Convert. The containers are plain screen files with or without a +3DOS header, SNA and
 * Z80 snapshots, tapes, NEX executables, and NXI images with side palettes. PreviewPicture and
 * ImportScreen each choose a layout by extension and file size, read with readAt or readAll, and
 * finish in Convert. The preview returns empty when anything fails, while the import throws
 * EImageConvertError with a message for the user. Spectrum screens go through PATCH first, and
 * TapeScreens marks the data blocks it pairs with headers through their Tag.
 */
#include "zx/containers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "core/crc.h"
#include "core/inputfile.h"
#include "zx/plus3dos.h"
#include "zx/screen.h"

namespace zx {
namespace {

const QString NotValid = QStringLiteral("Not a valid ZX Spectrum SCREEN Image");
const QString NoTapeScreen = QStringLiteral("No recognizable SCREEN$ in that .TAP file");
const QString HeaderlessName = QStringLiteral("Headerless Block");

// Expands Z80 compression (ED ED nn bb = nn times bb) from [pos, end) into out until it holds `want`
// bytes. With `marker`, 00 ED ED 00 ends the data. Returns the position after what was read, or -1 when the input
// ran out first (and no marker was met).
qsizetype decompress(const uint8_t* data, qsizetype pos, qsizetype end, QByteArray& out, qsizetype want, bool marker)
{
    // The loop stops once out holds `want` bytes, so any input after that is left for the caller
    // to judge.
    while (out.size() < want) {
        if (pos >= end)
            return -1;
        // The end marker is tested before the ED ED pair, so 00 ED ED 00 is never read as a
        // literal 00 followed by a run.
        if (marker && pos + 3 < end && data[pos] == 0 && data[pos + 1] == 0xED && data[pos + 2] == 0xED &&
            data[pos + 3] == 0)
            return pos;
        // A single ED that is not followed by another ED is copied as a literal byte.
        if (data[pos] == 0xED && pos + 1 < end && data[pos + 1] == 0xED) {
            if (pos + 3 >= end)
                return -1;
            // The run is clamped to what is still wanted, so out never grows past `want`; a count
            // of 0 consumes four bytes and adds nothing.
            const qsizetype count = std::min<qsizetype>(data[pos + 2], want - out.size());
            out.append(count, char(data[pos + 3]));
            pos += 4;
        } else {
            out.append(char(data[pos++]));
        }
    }
    return pos;
}

// The sizes of SNA snapshots: 48K, and 128K with five or six more banks.
constexpr qint64 Sna48Size = 27 + 49152;
bool isSNASize(qint64 size)
{
    // These sizes are 49179 bytes for 48K, and 131103 or 147487 bytes for 128K.
    return size == Sna48Size || size == Sna48Size + 4 + 5 * 16384 || size == Sna48Size + 4 + 6 * 16384;
}

// An SNA snapshot: one of its sizes, interrupt mode 0 to 2 and a border colour (the header's last two bytes).
bool isSNA(const QByteArray& header, qint64 size)
{
    return isSNASize(size) && header.size() >= 27 && uint8_t(header[25]) <= 2 && uint8_t(header[26]) <= 7;
}

// Where the known screens need touching up: rows, columns (inclusive) and the attribute.
struct TPatchArea {
    int row1, row2, col1, col2;
    uint8_t attr;
};
struct TPatch {
    uint32_t crc;
    std::vector<TPatchArea> areas;
};

const std::vector<TPatch>& patches()
{
    // Each entry is keyed by the CRC32 of a whole screen, and its areas use inclusive character
    // rows 0..23 and columns 0..31.
    static const std::vector<TPatch> table = {
        {0x2D612C01, {{18, 22, 0, 9, 0x00}, {18, 22, 23, 31, 0x00}, {23, 23, 0, 31, 0x00}}},
        {0x8091E0F5, {{5, 7, 0, 31, 0x00}, {22, 23, 0, 31, 0x00}, {8, 21, 1, 7, 0x00}, {8, 21, 24, 30, 0x00}}},
        {0xD82A306B, {{0, 1, 0, 31, 0x3F}, {22, 23, 0, 31, 0x3F}}},
        {0xF1BF9A54, {{8, 20, 0, 8, 0x00}, {8, 20, 25, 31, 0x00}, {21, 23, 0, 31, 0x00}}},
        {0x208DC6C4, {{19, 23, 18, 31, 0x00}}},
        {0x323EF3E0, {{22, 23, 0, 31, 0x00}}},
        {0x4167E331, {{22, 23, 0, 31, 0x00}}},
        {0x47957B66, {{22, 23, 0, 31, 0x00}}},
    };
    return table;
}

QString upperSuffix(const QString& fileName)
{
    return QFileInfo(fileName).suffix().toUpper();
}

// The file beside fileName with the same name and another extension (any letter case), or empty.
QString sideFile(const QString& fileName, const QString& extension)
{
    const QFileInfo info(fileName);
    const QString wanted = info.completeBaseName() + "." + extension;
    const QDir dir = info.absoluteDir();
    // Exact, lower-case and upper-case names are tried first. Only when none exists is the
    // directory listed, hidden files included, and compared without case. Example: "pic.nxi" with
    // "PAL" tries pic.PAL, pic.pal, then PIC.PAL.
    for (const QString& candidate : {wanted, wanted.toLower(), wanted.toUpper()})
        if (QFileInfo(dir.filePath(candidate)).isFile())
            return dir.filePath(candidate);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : files)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return {};
}

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

QByteArray readAll(const QString& path)
{
    // The shared input check runs before opening, and its text becomes the exception message.
    if (const QString problem = InputFileProblem(path); !problem.isEmpty())
        throw EImageConvertError(problem);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EImageConvertError(QString("Cannot open file \"%1\"").arg(QDir::toNativeSeparators(path)));
    return file.readAll();
}

// Up to `length` bytes at `offset` of a file (fewer when it ends first).
QByteArray readAt(const QString& path, qint64 offset, qint64 length)
{
    if (const QString problem = InputFileProblem(path); !problem.isEmpty())
        throw EImageConvertError(problem);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EImageConvertError(QString("Cannot open file \"%1\"").arg(QDir::toNativeSeparators(path)));
    // A negative offset or a failed seek gives empty, which callers then reject as a wrong size.
    if (offset < 0 || !file.seek(offset))
        return {};
    return file.read(length);
}

// Screen sizes of the plain picture files, and the +3DOS type their header must carry.
struct TPlainKind {
    const char* kind;
    int layer;
    int size;
    int dataType;
};
const TPlainKind* plainKind(const QString& suffix)
{
    static const TPlainKind kinds[] = {{"SCR", LayerScreen, ScreenSize, 3},
                                       {"SLR", LayerLoRes, LayerSize, 4},
                                       {"SHR", LayerHiRes, LayerSize, 4},
                                       {"SHC", LayerHiColour, LayerSize, 4},
                                       {"SL2", LayerL2, L2Size, 5}};
    // Unknown suffixes give nullptr.
    for (const TPlainKind& k : kinds)
        if (suffix == k.kind)
            return &k;
    return nullptr;
}

// The picture of one of the Next image sizes with the palette it carries or a side palette.
struct TNextImage {
    int layer = -1;
    qint64 offset = 0;
    QByteArray palette;
};

QByteArray previewSidePalette(const QString& fileName)
{
    // PAL is tried before NPL. A side file over 64 KiB, or one that cannot be opened, gives an
    // empty palette.
    QString side = sideFile(fileName, "PAL");
    if (side.isEmpty())
        side = sideFile(fileName, "NPL");
    if (side.isEmpty() || fileSize(side) > 65536)
        return {};
    QFile f(side);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

QByteArray Z80SCR(const QByteArray& bytes)
{
    // Only what a snapshot can be is read: any other bytes named .z80 would give a picture of noise.
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype n = bytes.size();
    constexpr qsizetype Ram48 = 49152, Bank = 16384;
    if (n < 30)
        return {};
    if (d[6] != 0 || d[7] != 0) { // version 1: the 48K image follows the 30-byte header
        // A flag byte of 255 is read as 1, and bit 0x20 marks the RAM image as compressed.
        const uint8_t flags = d[12] == 255 ? 1 : d[12];
        if (!(flags & 0x20))
            return n == 30 + Ram48 ? bytes.mid(30, ScreenSize) : QByteArray();
        QByteArray out;
        out.reserve(Ram48);
        const qsizetype end = decompress(d, 30, n, out, Ram48, true);
        // The whole 48K, then the end marker (some programs leave it out) and nothing else.
        if (end < 0 || out.size() != Ram48)
            return {};
        // After the 48K, only nothing or exactly the four marker bytes may follow.
        if (end != n && !(n - end == 4 && d[end] == 0 && d[end + 1] == 0xED && d[end + 2] == 0xED && d[end + 3] == 0))
            return {};
        out.truncate(ScreenSize);
        return out;
    }
    // Byte 30 holds the extra header length, and only 23, 54 or 55 are accepted.
    if (n < 32 || (d[30] != 23 && d[30] != 54 && d[30] != 55))
        return {};
    // Version 2 and 3: memory pages, each a whole bank, one after the other up to the end of the file.
    qsizetype pos = 32 + qsizetype(d[30] | d[31] << 8);
    // Example: with a 23-byte extra header the first page block starts at 32 + 23 = 55.
    if (pos > n)
        return {};
    QByteArray screen;
    while (pos < n) {
        if (pos + 3 > n)
            return {};
        const int length = d[pos] | d[pos + 1] << 8;
        const int page = d[pos + 2];
        // A length of 0xFFFF means the bank is stored raw; any other length is the compressed
        // size.
        const qsizetype dataLength = length == 0xFFFF ? Bank : length;
        pos += 3;
        // A page above 18, an empty block or a block running past the end of the file rejects the
        // whole snapshot.
        if (page > 18 || dataLength == 0 || pos + dataLength > n)
            return {};
        // Only page 8 is kept. If it appears twice the later one wins, and a snapshot without it
        // yields empty.
        if (page == 8) {
            QByteArray out;
            if (length == 0xFFFF) {
                out = bytes.mid(pos, Bank);
            } else {
                out.reserve(Bank);
                // A compressed page must expand to exactly one bank and use exactly its stored
                // bytes.
                if (decompress(d, pos, pos + dataLength, out, Bank, false) != pos + dataLength || out.size() != Bank)
                    return {};
            }
            screen = out.left(ScreenSize);
        }
        pos += dataLength;
    }
    return screen;
}

void PokeAttr(QByteArray& screen, int x, int y, uint8_t attr)
{
    // Out-of-range cells, or a buffer that is not exactly ScreenSize, are ignored.
    if (screen.size() != ScreenSize || x < 0 || x > 31 || y < 0 || y > 23)
        return;
    screen[BitmapSize + y * 32 + x] = char(attr);
    // Pixel line l of cell (x, y) lies at (y/8)*2048 + (y%8)*32 + x + l*256. For x 3, y 10 that is
    // 2115, 2371 and so on up to 3907.
    if ((attr & 7) == ((attr >> 3) & 7))
        for (int line = 0; line < 8; ++line)
            screen[(y / 8) * 2048 + (y % 8) * 32 + x + line * 256] = 0;
}

void PATCH(QByteArray& screen)
{
    if (screen.size() != ScreenSize)
        return;
    // The CRC is taken once, over the unpatched screen, and only the first matching entry is
    // applied.
    const uint32_t crc = CRC32(screen.constData(), size_t(screen.size()));
    for (const TPatch& patch : patches()) {
        if (patch.crc != crc)
            continue;
        for (const TPatchArea& a : patch.areas)
            for (int y = a.row1; y <= a.row2; ++y)
                for (int x = a.col1; x <= a.col2; ++x)
                    PokeAttr(screen, x, y, a.attr);
        return;
    }
}

QByteArray ConvertScreen(QByteArray screen)
{
    // The screen is a by-value copy, so the caller's bytes stay unpatched.
    PATCH(screen);
    return Convert(screen, LayerScreen);
}

QList<TScreen> TapeScreens(TAP& tape)
{
    QList<TScreen> screens;
    for (int i = 1; i < tape.BlockCount(); ++i) {
        // Each block is paired with the block after it. The header must be code type with length
        // ScreenSize, and the data block must hold ScreenSize bytes with flag 255.
        const auto* header = dynamic_cast<const THeaderBlock*>(tape.GetBlock(i));
        TTAPBlock* next = tape.GetBlock(i + 1);
        if (header && header->BlockType() == 3 && header->Length() == ScreenSize && next->GetLen() == ScreenSize &&
            next->Flag == 255) {
            QString name = header->Name();
            while (name.endsWith(' '))
                name.chop(1);
            // Offset is the data block's Position. Tag stays -1 until ImportScreen numbers the
            // screens for a picker.
            screens.append({name, next->Position, -1, true});
            // Tag 1 keeps this data block out of the headerless pass below, which takes only
            // blocks whose Tag is still 0.
            next->Tag = 1;
        }
    }
    // Every ScreenSize block not claimed above is listed as headerless, including one with a flag
    // other than 255.
    for (const auto& block : tape.Blocks)
        if (block->GetLen() == ScreenSize && block->Tag == 0)
            screens.append({HeaderlessName, block->Position, -1, false});
    return screens;
}

QByteArray TapeBanner(int count)
{
    // 128x120 pixels are 16 character cells across and 15 rows, so the box on rows 6 to 8 sits in
    // the middle.
    QImage bitmap(128, 120, QImage::Format_RGB32);
    bitmap.fill(Qt::black);
    QString text = (count == 0 ? QString("NO") : QString::number(count)) + " IMAGES";
    // Example: count 12 gives "12 IMAGES" (9 chars) and x = 3. The added dot makes 10 chars, so
    // the box of text plus one space each side spans cells 2 to 13, leaving two free cells on each
    // side.
    const int x = (16 - int(text.size())) / 2;
    if (text.size() % 2)
        text += ".";
    const QString blank(text.size() + 2, ' ');
    // White ink on 0x0000FF paper, which as a TColor is bright red.
    PRINT(x - 1, 6, blank, 0xFFFFFF, 0x0000FF, bitmap);
    PRINT(x - 1, 7, " " + text + " ", 0xFFFFFF, 0x0000FF, bitmap);
    PRINT(x - 1, 8, blank, 0xFFFFFF, 0x0000FF, bitmap);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded as PNG into an in-memory buffer.
    bitmap.save(&buffer, "PNG");
    return png;
}

QByteArray ReadScreenAt(const QString& fileName, qint64 offset)
{
    const QByteArray screen = readAt(fileName, offset, ScreenSize);
    // A file that ends before the screen does gives empty rather than a partial screen.
    return screen.size() == ScreenSize ? screen : QByteArray();
}

QByteArray PreviewPicture(const QString& fileName)
{
    const QString suffix = upperSuffix(fileName);
    // Unlike the import, a problem with the file gives an empty result instead of an exception.
    if (!InputFileProblem(fileName).isEmpty())
        return {};
    const qint64 size = fileSize(fileName);
    QByteArray screen;
    if (suffix == "SCR") {
        // A plain SCR is shown only at exactly ScreenSize, or with a +3DOS header that T3DOS::Read
        // accepts. Any other size shows nothing.
        if (size == ScreenSize) {
            screen = readAt(fileName, 0, ScreenSize);
        } else if (size == ScreenSize + T3DOS::Size) {
            const QByteArray all = readAll(fileName);
            T3DOS header;
            if (header.Read(all))
                screen = all.mid(T3DOS::Size);
        }
    } else if (suffix == "SNA") {
        // An SNA's RAM follows its 27-byte header, and the first ScreenSize bytes of it are the
        // screen.
        if (isSNA(readAt(fileName, 0, 27), size))
            screen = readAt(fileName, 27, ScreenSize);
    } else if (suffix == "Z80") {
        screen = Z80SCR(readAll(fileName));
    } else if (suffix == "TAP") {
        TAP tape(fileName);
        const TTAPBlock* found = nullptr;
        int count = 0;
        // The preview ignores headers. A tape with exactly one ScreenSize block shows that block,
        // and any other count shows the banner with that count.
        for (const auto& block : tape.Blocks)
            if (block->GetLen() == ScreenSize) {
                found = block.get();
                ++count;
            }
        if (count != 1)
            return TapeBanner(count);
        screen = found->Bytes;
    } else if (suffix == "NXI" || suffix == "SL2") {
        QByteArray palette;
        qint64 offset = 0;
        int layer = -1;
        // The size alone selects the layout: a 512-byte palette before L2Size or L2BigSize data, a
        // 32-byte palette before L2BigSize data, or raw data with a side palette. Any other size
        // shows nothing.
        switch (size) {
        case L2Size:
            palette = previewSidePalette(fileName);
            layer = LayerL2;
            break;
        case L2Size + 512:
        case L2BigSize + 512:
            palette = readAt(fileName, 0, 512);
            offset = 512;
            layer = size == L2Size + 512 ? LayerL2 : LayerL2_320x256;
            break;
        case L2BigSize + 32:
            palette = readAt(fileName, 0, 32);
            offset = 32;
            layer = LayerL2_640x256;
            break;
        case L2BigSize:
            palette = previewSidePalette(fileName);
            // A 513-byte side palette loses its last byte. Then 32 bytes select 640x256, and 512
            // bytes or none select 320x256.
            if (palette.size() == 513)
                palette.chop(1);
            if (palette.size() != 32 && palette.size() != 512)
                palette.clear();
            layer = palette.size() == 32 ? LayerL2_640x256 : LayerL2_320x256;
            break;
        }
        if (layer < 0)
            return {};
        // NXI and SL2 previews skip the size check and PATCH below and return Convert's result
        // directly.
        return Convert(readAt(fileName, offset, size - offset), layer, palette);
    } else {
        QImageReader reader(fileName);
        // Any other format Qt can read is shown from the file's own bytes.
        return reader.canRead() ? readAll(fileName) : QByteArray();
    }
    if (screen.size() != ScreenSize)
        return {};
    return ConvertScreen(screen);
}

bool IsSpectrumFile(const QString& fileName)
{
    static const QStringList kinds = {"SCR", "SLR", "SHR", "SHC", "SL2", "NEX", "SNA", "Z80", "TAP", "NXI"};
    return kinds.contains(upperSuffix(fileName));
}

std::optional<TImportScreen> ImportScreen(const QString& fileName, const TScreenPicker& pick)
{
    const QString suffix = upperSuffix(fileName);
    if (const QString problem = InputFileProblem(fileName); !problem.isEmpty())
        throw EImageConvertError(problem);
    // Past this check the suffix is one of the ten in IsSpectrumFile. Each suffix not handled by a
    // named branch is in plainKind's table, so the last branch never gets nullptr.
    if (!IsSpectrumFile(fileName))
        throw EImageConvertError(NotValid);
    const qint64 size = fileSize(fileName);
    TImportScreen result;
    result.ProposedName = QFileInfo(fileName).completeBaseName();
    qint64 length = -1;   // -1: the rest of the file
    int hiResColour = -1; // a NEX file's HiRes colour byte

    if (suffix == "TAP") {
        TAP tape(fileName);
        result.Screens = TapeScreens(tape);
        if (result.Screens.isEmpty())
            throw EImageConvertError(NoTapeScreen);
        int chosen = 0;
        // With one screen no picker is needed. With several, each screen gets its index as Tag
        // before the picker sees them.
        if (result.Screens.size() > 1) {
            for (int i = 0; i < result.Screens.size(); ++i)
                result.Screens[i].Tag = i;
            if (!pick)
                throw EImageConvertError(
                    QString("That .TAP file holds %1 screens; one must be chosen").arg(result.Screens.size()));
            chosen = pick(result.Screens);
            // An index outside the list, such as -1, cancels the import with no result.
            if (chosen < 0 || chosen >= result.Screens.size())
                return std::nullopt;
        }
        const TScreen& screen = result.Screens[chosen];
        // The header's name replaces the file name only when the tape offers several screens or
        // the base name is over 15 characters, and then a trailing ".SCR" is dropped. Example:
        // "game.tap" with the header "TITLE.scr" chosen from two screens proposes "TITLE".
        if (result.Screens.size() > 1 || result.ProposedName.size() > 15) {
            if (screen.Headed)
                result.ProposedName = screen.Name;
            if (result.ProposedName.endsWith(".SCR", Qt::CaseInsensitive))
                result.ProposedName.chop(4);
        }
        result.Kind = "SCR";
        result.Offset = screen.Offset;
        length = ScreenSize;
    } else if (suffix == "NXI") {
        // Side palette: a 513-byte NPL (its first 512 bytes), else a PAL of 32 or 512 bytes.
        QByteArray side;
        const QString npl = sideFile(fileName, "NPL");
        if (!npl.isEmpty() && fileSize(npl) == 513) {
            side = readAt(npl, 0, 512);
        } else {
            const QString pal = sideFile(fileName, "PAL");
            // A PAL over 512 bytes is not read at all.
            if (!pal.isEmpty() && fileSize(pal) <= 512)
                side = readAll(pal);
        }
        // Sizes other than 32 or 512, including a short PAL, leave no side palette.
        if (side.size() != 32 && side.size() != 512)
            side.clear();
        result.Kind = "NXI";
        switch (size) {
        case L2Size:
            // Without a side palette the default one serves, as for the preview and for SL2 files.
            result.Palette = side;
            result.Layer = LayerL2;
            break;
        case L2BigSize:
            // Without a side palette: 320x256 in the default colours, as the fixed-colour target writes it.
            result.Palette = side;
            result.Layer = side.size() == 32 ? LayerL2_640x256 : LayerL2_320x256;
            break;
        case L2Size + 512:
        case L2BigSize + 512:
        case L2BigSize + 32: {
            // Example: L2BigSize + 32 bytes means a 32-byte palette with 640x256 data at offset
            // 32, and L2Size + 512 means Layer 2 data at 512.
            const int paletteSize = size == L2BigSize + 32 ? 32 : 512;
            result.Palette = readAt(fileName, 0, paletteSize);
            result.Offset = paletteSize;
            result.Layer = size == L2Size + 512 ? LayerL2 : paletteSize == 512 ? LayerL2_320x256 : LayerL2_640x256;
            break;
        }
        default:
            throw EImageConvertError(NotValid);
        }
    } else if (suffix == "SNA") {
        // Only the snapshot's size and its two header bytes are checked; the screen is then read
        // at offset 27.
        if (!isSNA(readAt(fileName, 0, 27), size))
            throw EImageConvertError(NotValid);
        result.Kind = "SCR";
        result.Offset = 27;
        length = ScreenSize;
    } else if (suffix == "Z80") {
        result.Data = Z80SCR(readAll(fileName));
        if (result.Data.size() != ScreenSize)
            throw EImageConvertError(NotValid);
        result.Kind = "SCR";
        // Offset -1 skips the file read below, because Data already holds the decoded screen.
        result.Offset = -1;
    } else if (suffix == "NEX") {
        const QByteArray header = readAt(fileName, 0, 512);
        // The flag byte at 10 needs at least 11 bytes. A file shorter than 512 bytes yields a
        // shorter header, so the later bytes are tested before use.
        if (!header.startsWith("Next") || header.size() < 11)
            throw EImageConvertError(NotValid);
        const uint8_t flags = uint8_t(header[10]);
        // Byte 138 is what a HiRes screen writes to the Timex port: its ink and paper, as the mode byte of a .shr.
        if (header.size() > 138)
            hiResColour = uint8_t(header[138]);
        static const struct {
            const char* kind;
            int layer, size;
        } screens[] = {{"SL2", LayerL2, L2Size},
                       {"SCR", LayerScreen, ScreenSize},
                       {"SLR", LayerLoRes, LayerSize},
                       {"SHR", LayerHiRes, LayerSize},
                       {"SHC", LayerHiColour, LayerSize}};
        int bit = 0;
        // The lowest set bit of 0..4 wins. With flags 0x06, the SCR entry (bit 1) is taken
        // although bit 2 is set too.
        while (bit < 5 && !(flags & (1 << bit)))
            ++bit;
        if (bit < 5) {
            result.Kind = screens[bit].kind;
            result.Layer = screens[bit].layer;
            length = screens[bit].size;
        } else if ((flags & 0x40) && header.size() > 152 && (header[152] == 1 || header[152] == 2)) {
            // The larger Layer 2 loading screens of later NEX files, with the file's palette.
            result.Kind = "SL2";
            // A value of 1 gives 320x256 and 2 gives 640x256.
            result.Layer = header[152] == 1 ? LayerL2_320x256 : LayerL2_640x256;
            length = L2BigSize;
        } else {
            throw EImageConvertError(NotValid);
        }
        // Bit 7 set: no palette block. Only Layer 2 and LoRes screens have one.
        const bool hasPalette = !(flags & 0x80) && (flags & (0x01 | 0x04 | 0x40));
        // The 512-byte header comes first, then the optional 512-byte palette, then the screen.
        // For flags 0x01 the screen starts at 1024; for 0x81 it starts at 512 and uses the default
        // palette.
        result.Offset = hasPalette ? 1024 : 512;
        // The screen is shown in the colours the file gives it.
        if (hasPalette)
            result.Palette = readAt(fileName, 512, 512);
    } else {
        const TPlainKind* kind = plainKind(suffix);
        result.Kind = kind->kind;
        result.Layer = kind->layer;
        // A HiRes screen may carry the Timex screen-mode byte.
        QList<qint64> sizes{kind->size};
        if (kind->layer == LayerHiRes)
            sizes.append(HiResModeSize);
        // The file must be exactly a screen size, or exactly that plus a +3DOS header whose
        // FileLen and DataType agree. Anything else is rejected.
        if (sizes.contains(size)) {
            result.Offset = 0;
        } else if (sizes.contains(size - T3DOS::Size)) {
            T3DOS header;
            if (!header.Read(fileName) || header.Header().FileLen != size - T3DOS::Size ||
                header.Header().DataType != kind->dataType)
                throw EImageConvertError(NotValid);
            result.Offset = T3DOS::Size;
        } else {
            throw EImageConvertError(NotValid);
        }
    }

    if (result.Offset >= 0)
        result.Data = readAt(fileName, result.Offset, length >= 0 ? length : size - result.Offset);
    // Only the NEX branch sets hiResColour, and its byte is appended only to a bare LayerSize
    // screen.
    if (result.Layer == LayerHiRes && hiResColour >= 0 && result.Data.size() == LayerSize)
        result.Data.append(char(hiResColour));
    if (result.Kind == "SCR") {
        // TAP, SNA and Z80 leave Layer unset, so SCR data gets LayerScreen here. It is stored
        // patched, and a wrong-sized screen leaves Picture empty.
        result.Layer = LayerScreen;
        PATCH(result.Data);
        if (result.Data.size() == ScreenSize)
            result.Picture = Convert(result.Data, LayerScreen);
    } else {
        result.Picture = Convert(result.Data, result.Layer, result.Palette);
    }
    // An empty Picture always ends in an exception, with the message chosen by Kind.
    if (result.Picture.isEmpty())
        throw EImageConvertError(result.Kind == "SCR"   ? "Unable to process ZX Spectrum SCREEN$ file"
                                 : result.Kind == "NXI" ? "Unable to process ZX Spectrum Next IMAGE file"
                                                        : "Unable to process ZX Spectrum Next LAYER file");
    return result;
}

} // namespace zx
