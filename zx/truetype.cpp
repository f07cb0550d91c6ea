#include "zx/truetype.h"

#include <QtEndian>
#include <algorithm>
#include <map>

namespace {

constexpr int Pixel = 128;            // font units per pixel
constexpr int UnitsPerEm = 8 * Pixel; // one cell is one em
constexpr int Ascender = 7 * Pixel;   // rows 0..6 stand on the baseline
constexpr int Descender = -Pixel;     // row 7 hangs below it

// Big-endian table builder.
class TWriter {
public:
    void U8(unsigned v) { FData.append(char(v & 0xFF)); }
    void U16(unsigned v)
    {
        U8(v >> 8);
        U8(v);
    }
    void S16(int v) { U16(unsigned(std::uint16_t(std::int16_t(v)))); }
    void U32(std::uint32_t v)
    {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Bytes(const QByteArray& b) { FData.append(b); }
    void Align4()
    {
        while (FData.size() % 4)
            U8(0);
    }
    qsizetype Size() const { return FData.size(); }
    const QByteArray& Data() const { return FData; }
    void PutU32(qsizetype at, std::uint32_t v) { qToBigEndian(v, FData.data() + at); }

private:
    QByteArray FData;
};

std::uint32_t Checksum(const QByteArray& b)
{
    QByteArray padded = b;
    while (padded.size() % 4)
        padded.append('\0');
    std::uint32_t sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += qFromBigEndian<std::uint32_t>(padded.constData() + i);
    return sum;
}

// The control program: dropout control on at every size, so thin strokes never vanish. Having bytecode at all
// also keeps renderers from running their automatic hinter, which would move the pixels of non-Latin glyphs.
const QByteArray ControlProgram = QByteArray::fromHex("b801ff85b0048d"); // PUSHW 511 SCANCTRL PUSHB 4 SCANTYPE

struct TRect {
    int x0, y0, x1, y1; // font units
};

// The pixels as rectangles: runs of a row, merged with identical runs of the rows below.
// Column edges in font units for a cell Advance units wide: pixel column c spans X(c) to X(c + 1).
int X(int c, int Advance)
{
    return (c * Advance + 4) / 8;
}

std::vector<TRect> Outline(const std::array<std::uint8_t, 8>& Rows, int Advance)
{
    std::vector<TRect> rects;
    std::map<std::pair<int, int>, int> open; // run (first, last column) -> first row
    const auto Close = [&](std::pair<int, int> run, int firstRow, int endRow) {
        rects.push_back({X(run.first, Advance), Ascender - endRow * Pixel, X(run.second + 1, Advance),
                         Ascender - firstRow * Pixel});
    };
    for (int row = 0; row <= 8; ++row) {
        std::map<std::pair<int, int>, int> next;
        if (row < 8) {
            const unsigned bits = Rows[row];
            for (int col = 0; col < 8;) {
                if (!(bits & (0x80u >> col))) {
                    ++col;
                    continue;
                }
                const int first = col;
                while (col < 8 && (bits & (0x80u >> col)))
                    ++col;
                const std::pair<int, int> run{first, col - 1};
                const auto it = open.find(run);
                next[run] = it != open.end() ? it->second : row;
                if (it != open.end())
                    open.erase(it);
            }
        }
        for (const auto& [run, firstRow] : open)
            Close(run, firstRow, row);
        open = std::move(next);
    }
    return rects;
}

struct TGlyphData {
    QByteArray Bytes;
    int XMin = 0, Points = 0, Contours = 0;
};

TGlyphData EncodeGlyph(const std::array<std::uint8_t, 8>& Rows, int Advance)
{
    TGlyphData g;
    const std::vector<TRect> rects = Outline(Rows, Advance);
    if (rects.empty())
        return g; // an empty glyph has no data at all
    int xMin = UnitsPerEm, yMin = UnitsPerEm, xMax = -UnitsPerEm, yMax = -UnitsPerEm;
    for (const TRect& r : rects) {
        xMin = std::min(xMin, r.x0);
        yMin = std::min(yMin, r.y0);
        xMax = std::max(xMax, r.x1);
        yMax = std::max(yMax, r.y1);
    }
    TWriter w;
    w.S16(int(rects.size()));
    w.S16(xMin);
    w.S16(yMin);
    w.S16(xMax);
    w.S16(yMax);
    for (size_t i = 0; i < rects.size(); ++i)
        w.U16(unsigned(i * 4 + 3)); // end point of each contour
    w.U16(0);                       // no instructions
    const int points = int(rects.size()) * 4;
    for (int i = 0; i < points; ++i)
        w.U8(0x01); // on the curve, two-byte coordinates
    // Clockwise squares: bottom left, top left, top right, bottom right.
    std::vector<std::pair<int, int>> pts;
    for (const TRect& r : rects) {
        pts.push_back({r.x0, r.y0});
        pts.push_back({r.x0, r.y1});
        pts.push_back({r.x1, r.y1});
        pts.push_back({r.x1, r.y0});
    }
    int last = 0;
    for (const auto& p : pts) {
        w.S16(p.first - last);
        last = p.first;
    }
    last = 0;
    for (const auto& p : pts) {
        w.S16(p.second - last);
        last = p.second;
    }
    g.Bytes = w.Data();
    g.XMin = xMin;
    g.Points = points;
    g.Contours = int(rects.size());
    return g;
}

QByteArray NameTable(const QString& Family)
{
    const QString names[] = {
        QString(),                              // 0: not written
        Family,                                 // 1: family
        QStringLiteral("Regular"),              // 2: subfamily
        QStringLiteral("Tarnbrook: ") + Family, // 3: unique id
        Family,                                 // 4: full name
        QStringLiteral("Version 1.0"),          // 5: version
        QString(Family).remove(u' '),           // 6: PostScript name
    };
    struct TRecord {
        unsigned platform, encoding, language, id;
        QByteArray text;
    };
    std::vector<TRecord> records;
    for (unsigned id = 1; id <= 6; ++id) // Macintosh Roman
        records.push_back({1, 0, 0, id, names[id].toLatin1()});
    for (unsigned id = 1; id <= 6; ++id) { // Windows Unicode BMP, US English
        QByteArray utf16;
        for (QChar c : names[id]) {
            utf16.append(char(c.unicode() >> 8));
            utf16.append(char(c.unicode() & 0xFF));
        }
        records.push_back({3, 1, 0x409, id, utf16});
    }
    TWriter w;
    w.U16(0);
    w.U16(unsigned(records.size()));
    w.U16(unsigned(6 + records.size() * 12));
    QByteArray strings;
    for (const TRecord& r : records) {
        w.U16(r.platform);
        w.U16(r.encoding);
        w.U16(r.language);
        w.U16(r.id);
        w.U16(unsigned(r.text.size()));
        w.U16(unsigned(strings.size()));
        strings.append(r.text);
    }
    w.Bytes(strings);
    return w.Data();
}

// Format 4 subtable for code point -> glyph pairs sorted by code point.
QByteArray CmapTable(const std::vector<std::pair<char16_t, unsigned>>& Map)
{
    struct TSegment {
        unsigned start, end;
        int delta;
    };
    std::vector<TSegment> segments;
    for (const auto& [code, glyph] : Map) {
        const int delta = int(glyph) - int(code);
        if (!segments.empty() && segments.back().end + 1 == code && segments.back().delta == delta)
            segments.back().end = code;
        else
            segments.push_back({code, code, delta});
    }
    segments.push_back({0xFFFF, 0xFFFF, 1});
    const unsigned segCount = unsigned(segments.size());
    unsigned searchRange = 1, entrySelector = 0;
    while (searchRange * 2 <= segCount) {
        searchRange *= 2;
        ++entrySelector;
    }
    searchRange *= 2;

    TWriter sub;
    sub.U16(4);
    sub.U16(16 + segCount * 8);
    sub.U16(0);
    sub.U16(segCount * 2);
    sub.U16(searchRange);
    sub.U16(entrySelector);
    sub.U16(segCount * 2 - searchRange);
    for (const TSegment& s : segments)
        sub.U16(s.end);
    sub.U16(0);
    for (const TSegment& s : segments)
        sub.U16(s.start);
    for (const TSegment& s : segments)
        sub.U16(unsigned(s.delta) & 0xFFFF);
    for (size_t i = 0; i < segments.size(); ++i)
        sub.U16(0);

    TWriter w;
    w.U16(0); // version
    w.U16(2); // Unicode BMP and Windows Unicode BMP share the subtable
    w.U16(0);
    w.U16(3);
    w.U32(20);
    w.U16(3);
    w.U16(1);
    w.U32(20);
    w.Bytes(sub.Data());
    return w.Data();
}

} // namespace

QByteArray BuildBitmapFont(const QString& Family, const std::vector<TBitmapGlyph>& Glyphs, double CellWidth)
{
    const int advance = std::clamp(int(UnitsPerEm * CellWidth + 0.5), 8, 4 * UnitsPerEm);
    // Glyph 0 is .notdef, an open box; then the glyphs as given, without repeated code points.
    std::vector<std::array<std::uint8_t, 8>> shapes{{0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00}};
    std::vector<std::pair<char16_t, unsigned>> map;
    for (const TBitmapGlyph& g : Glyphs) {
        if (std::any_of(map.begin(), map.end(), [&](const auto& m) { return m.first == g.Unicode; }))
            continue;
        map.push_back({g.Unicode, unsigned(shapes.size())});
        shapes.push_back(g.Rows);
    }
    std::sort(map.begin(), map.end());
    const unsigned numGlyphs = unsigned(shapes.size());

    TWriter glyf, loca, hmtx;
    int maxPoints = 0, maxContours = 0;
    for (const auto& rows : shapes) {
        const TGlyphData g = EncodeGlyph(rows, advance);
        loca.U32(std::uint32_t(glyf.Size()));
        glyf.Bytes(g.Bytes);
        glyf.Align4();
        hmtx.U16(unsigned(advance));
        hmtx.S16(g.XMin);
        maxPoints = std::max(maxPoints, g.Points);
        maxContours = std::max(maxContours, g.Contours);
    }
    loca.U32(std::uint32_t(glyf.Size()));

    TWriter head;
    head.U32(0x00010000);
    head.U32(0x00010000); // font revision 1.0
    head.U32(0);          // checksum adjustment, filled in last
    head.U32(0x5F0F3CF5);
    head.U16(0x000B); // baseline and left side bearing at 0, integer scaling
    head.U16(UnitsPerEm);
    head.U32(0); // created
    head.U32(0);
    head.U32(0); // modified
    head.U32(0);
    head.S16(0);
    head.S16(Descender);
    head.S16(advance);
    head.S16(Ascender);
    head.U16(0); // mac style
    head.U16(8); // smallest readable size in pixels
    head.S16(2);
    head.S16(1); // long loca offsets
    head.S16(0);

    TWriter hhea;
    hhea.U32(0x00010000);
    hhea.S16(Ascender);
    hhea.S16(Descender);
    hhea.S16(0);
    hhea.U16(unsigned(advance)); // widest advance
    hhea.S16(0);
    hhea.S16(0);
    hhea.S16(advance); // widest extent
    hhea.S16(1);
    hhea.S16(0);
    hhea.S16(0);
    for (int i = 0; i < 5; ++i)
        hhea.S16(0);
    hhea.U16(numGlyphs);

    TWriter maxp;
    maxp.U32(0x00010000);
    maxp.U16(numGlyphs);
    maxp.U16(unsigned(maxPoints));
    maxp.U16(unsigned(maxContours));
    maxp.U16(0);
    maxp.U16(0);
    maxp.U16(2); // zones
    maxp.U16(0); // twilight points
    maxp.U16(0); // storage
    maxp.U16(0); // function definitions
    maxp.U16(0); // instruction definitions
    maxp.U16(2); // stack elements (the control program's)
    maxp.U16(unsigned(ControlProgram.size()));
    maxp.U16(0); // component elements
    maxp.U16(0); // component depth

    TWriter os2;
    os2.U16(4);
    os2.S16(advance); // average width
    os2.U16(400);     // regular weight
    os2.U16(5);       // normal width
    os2.U16(0);       // installable
    for (int v : {UnitsPerEm / 2, UnitsPerEm / 2, 0, Pixel, UnitsPerEm / 2, UnitsPerEm / 2, 0, 3 * Pixel})
        os2.S16(v);     // sub- and superscript
    os2.S16(Pixel);     // strikeout size
    os2.S16(3 * Pixel); // strikeout position
    os2.S16(0);         // family class
    for (unsigned v : {2u, 0u, 5u, 9u, 0u, 0u, 0u, 0u, 0u, 0u})
        os2.U8(v);                    // PANOSE: text, monospaced
    os2.U32(0x3);                     // Basic Latin, Latin-1
    os2.U32((1u << 10) | (1u << 12)); // Enclosed Alphanumerics, Block Elements
    os2.U32(0);
    os2.U32(0);
    os2.Bytes("WRMR");
    os2.U16(0x0040); // regular
    os2.U16(map.empty() ? 0 : map.front().first);
    os2.U16(map.empty() ? 0 : map.back().first);
    os2.S16(Ascender);
    os2.S16(Descender);
    os2.S16(0);
    os2.U16(Ascender);
    os2.U16(-Descender);
    os2.U32(1); // Latin 1 code page
    os2.U32(0);
    os2.S16(5 * Pixel); // x height
    os2.S16(6 * Pixel); // cap height
    os2.U16(0);
    os2.U16(32);
    os2.U16(1);

    TWriter post;
    post.U32(0x00030000);
    post.U32(0);
    post.S16(-Pixel / 2);
    post.S16(Pixel / 2);
    post.U32(1); // fixed pitch
    for (int i = 0; i < 4; ++i)
        post.U32(0);

    // Tables in tag order.
    const std::vector<std::pair<const char*, QByteArray>> tables = {
        {"OS/2", os2.Data()},        {"cmap", CmapTable(map)}, {"glyf", glyf.Data()},    {"head", head.Data()},
        {"hhea", hhea.Data()},       {"hmtx", hmtx.Data()},    {"loca", loca.Data()},    {"maxp", maxp.Data()},
        {"name", NameTable(Family)}, {"post", post.Data()},    {"prep", ControlProgram},
    };
    const unsigned numTables = unsigned(tables.size());
    unsigned searchRange = 1, entrySelector = 0;
    while (searchRange * 2 <= numTables) {
        searchRange *= 2;
        ++entrySelector;
    }
    searchRange *= 16;

    TWriter font;
    font.U32(0x00010000);
    font.U16(numTables);
    font.U16(searchRange);
    font.U16(entrySelector);
    font.U16(numTables * 16 - searchRange);
    qsizetype offset = 12 + 16 * qsizetype(numTables);
    qsizetype headOffset = 0;
    for (const auto& [tag, data] : tables) {
        font.Bytes(QByteArray(tag, 4));
        font.U32(Checksum(data));
        font.U32(std::uint32_t(offset));
        font.U32(std::uint32_t(data.size()));
        if (QByteArray(tag) == "head")
            headOffset = offset;
        offset += (data.size() + 3) / 4 * 4;
    }
    for (const auto& [tag, data] : tables) {
        font.Bytes(data);
        font.Align4();
    }
    font.PutU32(headOffset + 8, 0xB1B0AFBAu - Checksum(font.Data()));
    return font.Data();
}
