/*
 * Converts a picture into the Spectrum Next's Layer 2 formats and into the classic SCREEN$ format,
 * returning both the stored bytes and the picture as it will look. Each Make function checks the
 * options, then uses ResampleFor to fit the source onto a canvas of the target's size filled with
 * the boxing colour. It then picks colours and maps every pixel to an index. The 9-bit targets get
 * a palette from ChooseRGB333Palette (histogram, variance split, then Lloyd passes on the 9-bit
 * grid), the 8-bit targets use the fixed RRRGGGBB palette, and SCREEN$ picks ink, paper and
 * brightness for each 8x8 cell. Mapping goes through diffuse (Floyd–Steinberg, Riemersma or none)
 * or ImageMagick's remap, with a keep function that pins boxing bars and exactly held colours to
 * their entries. Cancellation is checked through poll, which throws a private flag that each Make
 * function turns into an empty result.
 */
#include "zx/makescreen.h"

#include <QHash>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "zx/colors.h"
#include "zx/magickloader.h"
#include "zx/palette.h"
#include "zx/screen.h"

namespace zx {
namespace {

// TargetInfo indexes this table by int(TTarget), and TargetByName returns a row number as a
// TTarget, so the rows must stay in enum order. After the two names come width, height, palette
// bytes, stored size, layer and a file extension. Stored size is palette plus pixels: 320x256 at
// one byte a pixel is 81920, and 640x256 at half a byte is also 81920. The palette takes two bytes
// per entry, so 512 for 256 entries and 32 for 16.
const TTargetInfo Targets[TargetCount] = {
    {"320x256x9bit", "320x256x9bit", 320, 256, 512, 512 + 81920, LayerL2_320x256, "nxi"},
    {"320x256x8bit", "320x256x8bit", 320, 256, 0, 81920, LayerL2_320x256, "nxi"},
    {"256x192x9bit", "256x192x9bit", 256, 192, 512, 512 + 49152, LayerL2, "nxi"},
    {"256x192x8bit", "256x192x8bit", 256, 192, 0, 49152, LayerL2, "sl2"},
    {"640x256x4bit", "640x256x4bit", 640, 256, 32, 32 + 81920, LayerL2_640x256, "nxi"},
    {"256x192x4bit (SCREEN$)", "scr", 256, 192, 0, ScreenSize, LayerScreen, "scr"},
};

// Code i in ResampleList is ResampleNames[i], and ResampleFor hands that same code to the
// ImageMagick Resize call, so the order here must match the codes that call takes; ResampleFor
// accepts only 0..18.
const char* const ResampleNames[19] = {"None",      "Triangle", "Hermite",   "Bell",      "BSpline",
                                       "Lanczos3",  "Mitchell", "Nearest",   "Linear",    "FastLinear",
                                       "Bilinear",  "Bicubic",  "ProjectBW", "ProjectWB", "WICNearestNeighbor",
                                       "WICLinear", "WICCubic", "WICFant",   "WICCubicHQ"};

// Thrown by poll to unwind a conversion from deep inside the dither loops; makeChosen, makeFixed
// and Make256x192x4bit catch it and return std::nullopt.
struct TCancelledFlag {};

// An empty TCancelled means the work can never be cancelled.
void poll(const TCancelled& cancelled)
{
    if (cancelled && cancelled())
        throw TCancelledFlag{};
}

// Squared RGB distance, at most 3 × 255² = 195075, well inside int; where it is multiplied by
// pixel counts the product is widened to int64_t.
inline int dist2(int r1, int g1, int b1, int r2, int g2, int b2)
{
    return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}
inline int dist2(QRgb a, QRgb b)
{
    return dist2(qRed(a), qGreen(a), qBlue(a), qRed(b), qGreen(b), qBlue(b));
}

// Nearest 3-bit level of an 8-bit channel value.
inline int level3(int v)
{
    // Rounds v × 7 / 255 to the nearest whole level: 128 gives (896 + 127) / 255 = 4, 0 gives 0
    // and 255 gives 7.
    return (v * 7 + 127) / 255;
}
inline int roundRGB333(int r, int g, int b)
{
    // Packs into 9 bits with red in bits 8-6, green in 5-3 and blue in 2-0: (255, 128, 0) gives 7
    // << 6 | 4 << 3 | 0 = 480.
    return level3(r) << 6 | level3(g) << 3 | level3(b);
}

// Exact nearest-colour search in a small palette: entries sorted by green, searched outwards from the query's
// green until the green distance alone exceeds the best match.
class TNearest {
public:
    // Each entry keeps its palette position i; stable_sort keeps entries of equal green in index
    // order.
    explicit TNearest(const QList<QRgb>& palette)
    {
        for (int i = 0; i < palette.size(); ++i)
            FEntries.push_back({qRed(palette[i]), qGreen(palette[i]), qBlue(palette[i]), i});
        std::stable_sort(FEntries.begin(), FEntries.end(), [](const E& a, const E& b) { return a.g < b.g; });
        // FStart[g] is the first sorted entry whose green is at least g, or the entry count when
        // there is none. For greens {10, 40}, FStart[0..10] = 0, FStart[11..40] = 1 and
        // FStart[41..255] = 2.
        for (int g = 0, k = 0; g < 256; ++g) {
            while (k < int(FEntries.size()) && FEntries[size_t(k)].g < g)
                ++k;
            FStart[size_t(g)] = k;
        }
    }
    // Index of the nearest entry; ties go to the lower index.
    int Find(int r, int g, int b) const
    {
        const int n = int(FEntries.size());
        // An empty palette leaves both directions idle and returns -1.
        int best = -1, bestD = INT32_MAX;
        // up walks the entries with green ≥ g and down those below, one step each per turn. In
        // each direction the green distance only grows, so once it alone exceeds bestD nothing
        // further that way can win, and that side is closed by moving its index out of range.
        int up = FStart[size_t(g)], down = up - 1;
        while (up < n || down >= 0) {
            if (up < n) {
                const E& e = FEntries[size_t(up)];
                const int dg = (e.g - g) * (e.g - g);
                // Strictly greater, so an entry at exactly the best distance is still examined and
                // can win the lower-index tie.
                if (dg > bestD) {
                    up = n;
                } else {
                    const int d = dist2(r, g, b, e.r, e.g, e.b);
                    if (d < bestD || (d == bestD && e.i < best))
                        bestD = d, best = e.i;
                    ++up;
                }
            }
            if (down >= 0) {
                const E& e = FEntries[size_t(down)];
                const int dg = (e.g - g) * (e.g - g);
                if (dg > bestD) {
                    down = -1;
                } else {
                    const int d = dist2(r, g, b, e.r, e.g, e.b);
                    if (d < bestD || (d == bestD && e.i < best))
                        bestD = d, best = e.i;
                    --down;
                }
            }
        }
        return best;
    }

private:
    struct E {
        // r, g and b of one palette colour, and i, its position in the palette given to the
        // constructor.
        int r, g, b, i;
    };
    std::vector<E> FEntries;
    std::array<int, 256> FStart{};
};

// The fixed RRRGGGBB colours: the nearest colour is found channel by channel.
struct TFixed8 {
    // R holds the 3-bit level for a red or green value; B holds the 2-bit choice among the four
    // blue levels.
    std::array<uint8_t, 256> R{}, B{};
    TFixed8()
    {
        // Ties go to the lower blue level because the comparison is strict: 54 maps to 0 (54
        // against 55) and 55 maps to 1.
        static const int blues[4] = {0, 109, 182, 255};
        for (int v = 0; v < 256; ++v) {
            R[size_t(v)] = uint8_t(level3(v));
            int bb = 0;
            for (int k = 1; k < 4; ++k)
                if (std::abs(blues[k] - v) < std::abs(blues[bb] - v))
                    bb = k;
            B[size_t(v)] = uint8_t(bb);
        }
    }
    // Builds the RRRGGGBB byte: (255, 0, 255) gives 7 << 5 | 0 << 2 | 3 = 227, the entry
    // fixed8Palette fills with Next8Color(227).
    int Find(int r, int g, int b) const { return R[size_t(r)] << 5 | R[size_t(g)] << 2 | B[size_t(b)]; }
};

// Entry i is the colour of byte i, so a TFixed8 result indexes this list directly.
QList<QRgb> fixed8Palette()
{
    QList<QRgb> p;
    for (int i = 0; i < 256; ++i)
        p.append(Next8Color(uint8_t(i)));
    return p;
}

// The index a pixel keeps whatever the dither (the boxing bars, colours with an entry of their own), or -1.
using TKeep = std::function<int(int x, int y, QRgb colour)>;

// Error diffusion over a picture. Choose(x, y, r, g, b) returns the index of the colour for the (clamped,
// error-adjusted) value; Colour(index) gives its RGB. Indices land in `out`, one per pixel, row-major. A pixel
// that keep gives an index takes it and passes no error on, so flat areas stay flat.
template <typename Choose, typename Colour>
void diffuse(const QImage& src, int dither, Choose choose, Colour colour, std::vector<uint8_t>& out,
             const TCancelled& cancelled, int limit = 255, const TKeep& keep = {})
{
    // Caps each channel's error at ±limit before it is spread; Make256x192x4bit passes 64 and the
    // palette targets pass 255.
    auto limited = [limit](int e) { return e < -limit ? -limit : e > limit ? limit : e; };
    const int w = src.width(), h = src.height();
    out.assign(size_t(w) * size_t(h), 0);
    // Reads pixels straight from the scan lines as 32-bit values; every caller passes the RGB32
    // picture that ResampleFor returns.
    auto at = [&](int x, int y) { return reinterpret_cast<const QRgb*>(src.constScanLine(y))[x]; };
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };

    if (dither == ditherFloydSteinberg) {
        // Serpentine scan; errors in sixteenths, two rows with a guard pixel at each side.
        std::vector<std::array<int, 3>> cur(size_t(w) + 2), next(size_t(w) + 2);
        for (int y = 0; y < h; ++y) {
            if ((y & 15) == 0)
                poll(cancelled);
            // next is cleared for the coming row; after the swap the row just filled becomes cur,
            // and the old cur is reused as next.
            std::fill(next.begin(), next.end(), std::array<int, 3>{0, 0, 0});
            // Even rows run left to right and odd rows right to left; dir points at the pixel
            // handled next, so the 7/16 share always goes forward.
            const bool ltr = (y & 1) == 0;
            const int dir = ltr ? 1 : -1;
            for (int i = 0; i < w; ++i) {
                const int x = ltr ? i : w - 1 - i;
                const QRgb p = at(x, y);
                // A kept pixel ignores the error waiting for it and passes none on, so any error
                // that reaches it is dropped.
                if (const int kept = keep ? keep(x, y, p) : -1; kept >= 0) {
                    out[size_t(y) * size_t(w) + size_t(x)] = uint8_t(kept);
                    continue;
                }
                const auto& e = cur[size_t(x) + 1];
                // Adds the error, held in sixteenths, rounded half away from zero: 24 gives (24 +
                // 8) / 16 = 2, -24 gives (-24 - 8) / 16 = -2, and 0 gives (0 - 8) / 16 = 0 because
                // division truncates.
                const int r = clamp(qRed(p) + (e[0] + (e[0] > 0 ? 8 : -8)) / 16);
                const int g = clamp(qGreen(p) + (e[1] + (e[1] > 0 ? 8 : -8)) / 16);
                const int b = clamp(qBlue(p) + (e[2] + (e[2] > 0 ? 8 : -8)) / 16);
                const int k = choose(x, y, r, g, b);
                out[size_t(y) * size_t(w) + size_t(x)] = uint8_t(k);
                const QRgb c = colour(x, y, k);
                // The error is measured from the clamped value, so whatever the clamp cut off is
                // not carried forward.
                const int err[3] = {limited(r - qRed(c)), limited(g - qGreen(c)), limited(b - qBlue(c))};
                for (int ch = 0; ch < 3; ++ch) {
                    // The weights 7, 3, 5 and 1 add up to 16. At the row ends, x + dir or x - dir
                    // lands on guard cell 0 or w + 1, which no pixel ever reads.
                    cur[size_t(x + dir) + 1][size_t(ch)] += err[ch] * 7;
                    next[size_t(x - dir) + 1][size_t(ch)] += err[ch] * 3;
                    next[size_t(x) + 1][size_t(ch)] += err[ch] * 5;
                    next[size_t(x + dir) + 1][size_t(ch)] += err[ch] * 1;
                }
            }
            std::swap(cur, next);
        }
        return;
    }

    if (dither == ditherRiemersma) {
        // Along a Hilbert curve, each pixel takes a weighted sum of the last 16 errors; the newest weighs 16
        // times the oldest and the weights add up to one.
        constexpr int Queue = 16;
        // Weight i grows as 16^(i / 15), so each step toward the newest error multiplies it by
        // about 1.2.
        double weights[Queue];
        double sum = 0;
        for (int i = 0; i < Queue; ++i)
            sum += weights[i] = std::exp(std::log(16.0) * i / (Queue - 1));
        for (double& wt : weights)
            wt /= sum;
        double errors[Queue][3] = {};
        // Square Hilbert tiles along the longer side: each ends where the next begins, and far fewer cells fall
        // outside the picture than with one square over all of it.
        const bool wide = w >= h;
        // side is the smallest power of two at least as long as the shorter side, since the
        // Hilbert walk needs a power-of-two square. For 320x256, side is 256 and two tiles give
        // 131072 cells; in the second tile, the 64 columns at x ≥ 320 fall outside the picture and
        // are skipped.
        int side = 1;
        while (side < (wide ? h : w))
            side <<= 1;
        // Kept as int64_t because side² can exceed int range for very large pictures.
        const int64_t tileCells = int64_t(side) * side;
        const int64_t cells = tileCells * (((wide ? w : h) + side - 1) / side);
        for (int64_t d = 0; d < cells; ++d) {
            // Polls every 65536 cells, since the walk has no rows to count.
            if ((d & 0xFFFF) == 0)
                poll(cancelled);
            // Hilbert index to position: from (0, 0) to (side - 1, 0) within the tile.
            int64_t t = d % tileCells;
            int hx = 0, hy = 0;
            // Builds the position from the lowest two bits of t upward, reflecting and swapping
            // the partial position whenever the quadrant calls for it.
            for (int s = 1; s < side; s <<= 1) {
                const int rx = int(1 & (t / 2));
                const int ry = int(1 & (t ^ rx));
                if (ry == 0) {
                    if (rx == 1) {
                        hx = s - 1 - hx;
                        hy = s - 1 - hy;
                    }
                    std::swap(hx, hy);
                }
                hx += s * rx;
                hy += s * ry;
                t /= 4;
            }
            // On a tall picture the tile's first coordinate runs down the picture, so the tiles
            // stack vertically.
            const int offset = int(d / tileCells) * side;
            const int x = wide ? offset + hx : hy, y = wide ? hy : offset + hx;
            // Cells past the picture's edge are skipped and leave the error queue untouched.
            if (x >= w || y >= h)
                continue;
            const QRgb p = at(x, y);
            if (const int kept = keep ? keep(x, y, p) : -1; kept >= 0) {
                out[size_t(y) * size_t(w) + size_t(x)] = uint8_t(kept);
                // A kept pixel still advances the queue with a zero error, so the remembered
                // errors fade across flat areas instead of resuming after them.
                std::memmove(errors[0], errors[1], sizeof(double) * 3 * (Queue - 1));
                errors[Queue - 1][0] = errors[Queue - 1][1] = errors[Queue - 1][2] = 0;
                continue;
            }
            double e[3] = {0, 0, 0};
            for (int i = 0; i < Queue; ++i)
                for (int ch = 0; ch < 3; ++ch)
                    e[ch] += errors[i][ch] * weights[i];
            // The weighted error is fractional; lround and then the clamp bring each channel back
            // to a whole 0..255 value before the choice.
            const int r = clamp(int(std::lround(qRed(p) + e[0])));
            const int g = clamp(int(std::lround(qGreen(p) + e[1])));
            const int b = clamp(int(std::lround(qBlue(p) + e[2])));
            const int k = choose(x, y, r, g, b);
            out[size_t(y) * size_t(w) + size_t(x)] = uint8_t(k);
            const QRgb c = colour(x, y, k);
            // Drops the oldest error at slot 0 and stores the newest at slot Queue - 1, matching
            // the order of the weights.
            std::memmove(errors[0], errors[1], sizeof(double) * 3 * (Queue - 1));
            errors[Queue - 1][0] = limited(r - qRed(c));
            errors[Queue - 1][1] = limited(g - qGreen(c));
            errors[Queue - 1][2] = limited(b - qBlue(c));
        }
        return;
    }

    // Without a dither each pixel maps on its own value; cancellation is polled every 32 rows.
    for (int y = 0; y < h; ++y) {
        if ((y & 31) == 0)
            poll(cancelled);
        for (int x = 0; x < w; ++x) {
            const QRgb p = at(x, y);
            const int kept = keep ? keep(x, y, p) : -1;
            out[size_t(y) * size_t(w) + size_t(x)] =
                uint8_t(kept >= 0 ? kept : choose(x, y, qRed(p), qGreen(p), qBlue(p)));
        }
    }
}

// ImageMagick's own mapping onto a palette: "ErrorDiffusion" with its error diffusion, "Solid" without.
void magickRemap(const QImage& src, const QList<QRgb>& palette, bool dither, std::vector<uint8_t>& out)
{
    const TbMagickApi* api = MagickModule();
    const int w = src.width(), h = src.height();
    std::vector<uint8_t> bgra(size_t(w) * size_t(h) * 4);
    char* error = nullptr;
    CheckMagick(api && api->Remap(w, h, src.constBits(), palette.constData(), int(palette.size()), dither ? 1 : 0,
                                  bgra.data(), &error),
                error);
    // Built from the last entry down, so a colour held twice maps to its lower index, as insert
    // overwrites.
    QHash<QRgb, int> index;
    for (int i = palette.size() - 1; i >= 0; --i)
        index.insert(palette[i] | 0xFF000000u, i);
    const TNearest nearest(palette);
    out.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < out.size(); ++i) {
        // Each pixel comes back as blue, green, red, alpha bytes; alpha is ignored and qRgb makes
        // the colour opaque, matching the keys of index.
        const QRgb c = qRgb(bgra[i * 4 + 2], bgra[i * 4 + 1], bgra[i * 4]);
        const auto it = index.constFind(c);
        // A returned colour that is not exactly in the palette falls back to the nearest entry, so
        // every index stays in range.
        out[i] = uint8_t(it != index.cend() ? *it : nearest.Find(qRed(c), qGreen(c), qBlue(c)));
    }
}

// Indices of a palette target by the chosen dither.
std::vector<uint8_t> mapToPalette(const QImage& src, const QList<QRgb>& palette, bool fixed, int dither,
                                  const TCancelled& cancelled, const TKeep& keep)
{
    std::vector<uint8_t> out;
    // ImageMagick handles these two methods. keep is applied afterwards, overwriting its indices,
    // so bars and exact colours hold their entries as with the other dithers. keep is called here
    // without a check, so callers must pass one.
    if (dither == ditherErrorDiffusion || dither == ditherSolid) {
        poll(cancelled);
        magickRemap(src, palette, dither == ditherErrorDiffusion, out);
        for (int y = 0; y < src.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            for (int x = 0; x < src.width(); ++x)
                if (const int kept = keep(x, y, line[x]); kept >= 0)
                    out[size_t(y) * size_t(src.width()) + size_t(x)] = uint8_t(kept);
        }
        return out;
    }
    // A palette colour does not depend on position, unlike the per-cell colours of SCREEN$.
    auto colour = [&palette](int, int, int k) { return palette[k]; };
    if (fixed) {
        // Built on first use and shared by later calls.
        static const TFixed8 fixed;
        diffuse(
            src, dither, [](int, int, int r, int g, int b) { return fixed.Find(r, g, b); }, colour, out, cancelled, 255,
            keep);
    } else {
        const TNearest nearest(palette);
        diffuse(
            src, dither, [&nearest](int, int, int r, int g, int b) { return nearest.Find(r, g, b); }, colour, out,
            cancelled, 255, keep);
    }
    return out;
}

// What keeps its entry on a palette target: the boxing colour (the bars are one flat colour), every colour the
// palette holds exactly and, when the picture's colours each have an entry of their own once rounded to the
// palette's grid (a Spectrum screen on a 9-bit target), every colour of the picture. Diffused, such flat areas
// would only be pushed off their entries by the rounding of their neighbours.
TKeep keepFor(const QImage& src, const QList<QRgb>& palette, QRgb boxing, const std::function<int(QRgb)>& rounded)
{
    // Shared, so that the returned function, however often copied, keeps the table alive after
    // keepFor returns.
    auto own = std::make_shared<QHash<QRgb, int>>();
    // Filled from the last entry down, so a duplicated palette colour keeps its lower index.
    for (int i = int(palette.size()) - 1; i >= 0; --i)
        own->insert(palette[i] | 0xFF000000u, i);
    // rounded maps a colour to an entry or to -1; makeChosen supplies it as the entry whose 9-bit
    // value equals the colour's rounded value.
    if (rounded) {
        QHash<QRgb, int> colours;
        bool fits = true;
        for (int y = 0; y < src.height() && fits; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            for (int x = 0; x < src.width() && fits; ++x) {
                const QRgb c = line[x] | 0xFF000000u;
                if (own->contains(c) || colours.contains(c))
                    continue;
                const int k = rounded(c);
                // A single colour with no entry ends the scan and discards everything collected,
                // so the picture's colours are kept either all together or not at all.
                fits = k >= 0;
                colours.insert(c, k);
            }
        }
        if (fits)
            own->insert(colours);
    }
    const TNearest nearest(palette);
    const int bar = nearest.Find(qRed(boxing), qGreen(boxing), qBlue(boxing));
    // An exact palette entry for the boxing colour wins; otherwise the bars take the nearest
    // entry, so they stay one flat index.
    own->insert(boxing | 0xFF000000u, own->value(boxing | 0xFF000000u, bar));
    // Alpha is forced opaque on the keys and on each query, so lookups ignore it.
    return [own](int, int, QRgb c) { return own->value(c | 0xFF000000u, -1); };
}

// idx holds w × h row-major indices, each of which must be below palette.size().
QImage pixelsImage(int w, int h, const std::vector<uint8_t>& idx, const QList<QRgb>& palette)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = palette[idx[size_t(y) * size_t(w) + size_t(x)]];
    }
    return img;
}

QByteArray paletteBytes(const QList<int>& rgb333, int entries)
{
    // Each entry takes two bytes: the top eight bits of the 9-bit value (RRRGGGBB), then its
    // lowest blue bit. 480 gives 0xF0 then 0, and entries beyond rgb333 stay zero.
    QByteArray out(entries * 2, '\0');
    for (int i = 0; i < rgb333.size() && i < entries; ++i) {
        out[i * 2] = char(rgb333[i] >> 1);
        out[i * 2 + 1] = char(rgb333[i] & 1);
    }
    return out;
}

// The stored form of a Layer 2 picture and the picture the screen reader draws from it.
TConversion layer2Result(TTarget target, const QImage& source, const std::vector<uint8_t>& idx,
                         const QList<QRgb>& palette, const QByteArray& paletteData)
{
    const TTargetInfo& info = TargetInfo(target);
    const int w = info.Width, h = info.Height;
    TConversion r;
    r.Target = target;
    r.Source = source;
    r.Pixels = pixelsImage(w, h, idx, palette);
    // The pixel bytes follow the palette; their count is StoredSize − PaletteBytes, which for
    // 256x192 is 49152, the size of idx.
    QByteArray pixels(info.StoredSize - info.PaletteBytes, '\0');
    auto* d = reinterpret_cast<uint8_t*>(pixels.data());
    // 256x192 is stored row-major at one byte a pixel, the same order as idx.
    if (target == T256x192x8bit || target == T256x192x9bit) {
        std::memcpy(d, idx.data(), idx.size());
        r.Picture = r.Pixels;
    } else if (target == T640x256x4bit) {
        // 640x256 is stored column by column: byte c × 256 + y holds pixel 2c of row y in the high
        // nibble and pixel 2c + 1 in the low one. Indices 3 and 12 at x = 0 and 1 of row 5 become
        // 0x3C at byte 5.
        for (int c = 0; c < 320; ++c)
            for (int y = 0; y < 256; ++y)
                d[c * 256 + y] = uint8_t(idx[size_t(y) * 640 + size_t(2 * c)] << 4 |
                                         (idx[size_t(y) * 640 + size_t(2 * c + 1)] & 15));
        // Each row is drawn twice, so the 640x512 picture shows the pixels twice as tall as they
        // are wide.
        r.Picture = QImage(640, 512, QImage::Format_RGB32);
        for (int y = 0; y < 512; ++y)
            std::memcpy(r.Picture.scanLine(y), r.Pixels.constScanLine(y / 2), 640 * 4);
    } else {
        // 320x256 is also stored column-major: byte x × 256 + y is pixel (x, y).
        for (int x = 0; x < 320; ++x)
            for (int y = 0; y < 256; ++y)
                d[x * 256 + y] = idx[size_t(y) * 320 + size_t(x)];
        r.Picture = r.Pixels;
    }
    // The palette bytes come first; makeFixed passes an empty palette.
    r.Data = paletteData + pixels;
    return r;
}

// ---- the quantiser ----

struct TWeighted {
    // r, g and b are the channel values 0..255 of one distinct colour; count is the number of
    // pixels that have it.
    int r, g, b;
    int count;
};

// Distinct colours of a picture with their counts.
std::vector<TWeighted> histogram(const QImage& picture)
{
    // Each pixel is packed as 0xRRGGBB with alpha masked off, so colours that differ only in alpha
    // count as one.
    std::vector<uint32_t> all;
    all.reserve(size_t(picture.width()) * size_t(picture.height()));
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            all.push_back(line[x] & 0xFFFFFF);
    }
    // Radix sort of the 24-bit colours, a byte at a time.
    std::vector<uint32_t> spare(all.size());
    // Sorts from the least significant byte up; each pass is stable, so after three passes equal
    // colours are adjacent and in ascending order.
    for (int shift = 0; shift < 24; shift += 8) {
        // Counts are shifted by one slot, so after the prefix sum count[b] is the first output
        // position for byte value b.
        size_t count[257] = {};
        for (uint32_t v : all)
            ++count[((v >> shift) & 0xFF) + 1];
        for (int i = 0; i < 256; ++i)
            count[i + 1] += count[i];
        for (uint32_t v : all)
            spare[count[(v >> shift) & 0xFF]++] = v;
        all.swap(spare);
    }
    std::vector<TWeighted> out;
    // Each run of equal values becomes one entry with the run length as its count; an empty
    // picture gives an empty list.
    for (size_t i = 0; i < all.size();) {
        size_t j = i;
        while (j < all.size() && all[j] == all[i])
            ++j;
        out.push_back({int(all[i] >> 16 & 0xFF), int(all[i] >> 8 & 0xFF), int(all[i] & 0xFF), int(j - i)});
        i = j;
    }
    return out;
}

// Median cut by variance: the box with the largest weighted squared error is split at the weighted mean of its
// widest channel, until there are `k` boxes. Returns the boxes' means.
std::vector<std::array<double, 3>> medianCut(std::vector<TWeighted>& colours, int k)
{
    struct Box {
        // A box is the slice [begin, end) of colours; measure fills in its mean, its weighted
        // squared error and the channel with the largest spread.
        size_t begin, end;
        double sse;
        int axis;
        double mean[3];
    };
    auto measure = [&colours](Box& box) {
        double n = 0, s[3] = {}, q[3] = {};
        for (size_t i = box.begin; i < box.end; ++i) {
            const TWeighted& c = colours[i];
            const double v[3] = {double(c.r), double(c.g), double(c.b)};
            n += c.count;
            for (int ch = 0; ch < 3; ++ch) {
                s[ch] += v[ch] * c.count;
                q[ch] += v[ch] * v[ch] * c.count;
            }
        }
        box.sse = 0;
        double best = -1;
        for (int ch = 0; ch < 3; ++ch) {
            box.mean[ch] = n > 0 ? s[ch] / n : 0;
            // q − s² / n equals Σ count × (v − mean)² for a channel, so sse is the box's total
            // weighted squared distance to its mean.
            const double var = n > 0 ? q[ch] - s[ch] * s[ch] / n : 0;
            box.sse += var;
            if (var > best)
                best = var, box.axis = ch;
        }
        // A single distinct colour cannot be split, so its error is forced to zero, which keeps
        // floating-point leftovers from making it a split candidate.
        if (box.end - box.begin < 2)
            box.sse = 0;
    };
    // An empty colour list gives one box with mean (0, 0, 0).
    std::vector<Box> boxes{{0, colours.size(), 0, 0, {}}};
    measure(boxes[0]);
    while (int(boxes.size()) < k) {
        auto worst =
            std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.sse < b.sse; });
        // When every remaining box is one colour or uniform, splitting stops, and fewer than k
        // means may be returned.
        if (worst->sse <= 0)
            break;
        Box box = *worst;
        const int axis = box.axis;
        auto key = [axis](const TWeighted& c) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; };
        const double mean = box.mean[axis];
        // Reorders colours in place so that each box stays a contiguous slice, with entries at or
        // below the mean first.
        size_t cut = size_t(std::partition(colours.begin() + ptrdiff_t(box.begin), colours.begin() + ptrdiff_t(box.end),
                                           [&key, mean](const TWeighted& c) { return key(c) <= mean; }) -
                            colours.begin());
        // Moves the cut by one when the partition put everything on one side, so both halves get
        // at least one colour.
        if (cut == box.begin)
            ++cut;
        if (cut == box.end)
            --cut;
        Box a{box.begin, cut, 0, 0, {}}, b{cut, box.end, 0, 0, {}};
        measure(a);
        measure(b);
        *worst = a;
        boxes.push_back(b);
    }
    std::vector<std::array<double, 3>> means;
    for (const Box& box : boxes)
        means.push_back({box.mean[0], box.mean[1], box.mean[2]});
    return means;
}

inline int meanLevel(double v)
{
    // The 3-bit level nearest to a mean: the best level for the cluster, channel by channel.
    int best = 0;
    // The strict comparison sends a mean lying halfway between two levels to the lower one.
    for (int n = 1; n < 8; ++n)
        if (std::abs(Intensities[size_t(n)] - v) < std::abs(Intensities[size_t(best)] - v))
            best = n;
    return best;
}

// ---- SCREEN$ ----

struct TCell {
    // Colour numbers use bit 1 for red, bit 2 for green and bit 0 for blue, as bestCell builds
    // them.
    int ink, paper; // colour numbers 0..7
    bool bright;
};

QRgb spectrumRgb(int colour, bool bright)
{
    return ToRgb(WindowsColor(colour, bright, NormalIntensity));
}

// The attribute choice of a cell: every ink/paper pair at both brightness levels. Without a dither the cost of
// a pixel is its distance to the nearer of the two colours; with one, mostly its distance to the line between
// them, as the mixtures a dither makes lie on it. The small share of the distance to the nearer colour keeps
// pairs far from the cell's colours (black and white standing in for a dark green) from winning on the line alone.
TCell bestCell(const QImage& src, int cx, int cy, bool dithered)
{
    // Copies the cell's 64 pixels as channel triples; the 256x192 canvas from ResampleFor covers
    // every cell with cx < 32 and cy < 24.
    int px[64][3];
    for (int y = 0; y < 8; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(cy * 8 + y));
        for (int x = 0; x < 8; ++x) {
            const QRgb p = line[cx * 8 + x];
            px[y * 8 + x][0] = qRed(p);
            px[y * 8 + x][1] = qGreen(p);
            px[y * 8 + x][2] = qBlue(p);
        }
    }
    TCell best{0, 0, false};
    double bestCost = -1;
    for (int bright = 0; bright < 2; ++bright) {
        // Each lit channel is NormalIntensity for the normal colours and 255 for the bright ones.
        const int level = bright ? 255 : NormalIntensity;
        // d[c][i] is pixel i's squared distance to colour c at this brightness, computed once and
        // reused across the pairs.
        int d[8][64];
        for (int c = 0; c < 8; ++c) {
            const int cr = (c & 2) ? level : 0, cg = (c & 4) ? level : 0, cb = (c & 1) ? level : 0;
            for (int i = 0; i < 64; ++i)
                d[c][i] = dist2(px[i][0], px[i][1], px[i][2], cr, cg, cb);
        }
        // b starts at a, so each unordered pair is tried once, and a == b covers a plain cell: 36
        // pairs at each of the two brightness levels.
        for (int a = 0; a < 8; ++a)
            for (int b = a; b < 8; ++b) {
                double cost = 0;
                if (!dithered || a == b) {
                    for (int i = 0; i < 64; ++i)
                        cost += std::min(d[a][i], d[b][i]);
                } else {
                    // Squared distance to the segment from colour a to colour b.
                    const double ar = (a & 2) ? level : 0, ag = (a & 4) ? level : 0, ab = (a & 1) ? level : 0;
                    const double vr = ((b & 2) ? level : 0) - ar, vg = ((b & 4) ? level : 0) - ag,
                                 vb = ((b & 1) ? level : 0) - ab;
                    const double len2 = vr * vr + vg * vg + vb * vb;
                    for (int i = 0; i < 64; ++i) {
                        const double wr = px[i][0] - ar, wg = px[i][1] - ag, wb = px[i][2] - ab;
                        double t = (wr * vr + wg * vg + wb * vb) / len2;
                        // t is the pixel's projection onto the line from a to b, clamped to the
                        // segment's ends, so a colour beyond either end is measured to that end.
                        t = t < 0 ? 0 : t > 1 ? 1 : t;
                        const double er = wr - t * vr, eg = wg - t * vg, eb = wb - t * vb;
                        cost += er * er + eg * eg + eb * eb + 0.3 * std::min(d[a][i], d[b][i]);
                    }
                }
                // The strict < means an equal cost keeps the earlier candidate: normal before
                // bright, lower colour numbers first.
                if (bestCost < 0 || cost < bestCost) {
                    bestCost = cost;
                    best = {a, b, bright != 0};
                }
            }
    }
    return best;
}

} // namespace

const TTargetInfo& TargetInfo(TTarget target)
{
    // An out-of-range target is clamped to the first or last row instead of being read past the
    // table.
    return Targets[std::clamp(int(target), 0, TargetCount - 1)];
}

std::optional<TTarget> TargetByName(const QString& name)
{
    // Name matches regardless of case, Caption only exactly; the first matching row wins.
    for (int i = 0; i < TargetCount; ++i)
        if (name.compare(QLatin1String(Targets[i].Name), Qt::CaseInsensitive) == 0 ||
            name == QLatin1String(Targets[i].Caption))
            return TTarget(i);
    return std::nullopt;
}

bool FullDitherList(TTarget target)
{
    // These are the targets whose dither list also offers ErrorDiffusion and Solid.
    return target == T320x256x8bit || target == T256x192x8bit || target == T640x256x4bit;
}

QList<TListEntry> DitherList(bool full)
{
    QList<TListEntry> list;
    // The two ImageMagick methods come first when they are offered.
    if (full)
        list = {{"ErrorDiffusion", ditherErrorDiffusion}, {"Solid", ditherSolid}};
    list += QList<TListEntry>{
        {"Riemersma", ditherRiemersma}, {"Floyd-Steinberg", ditherFloydSteinberg}, {"None", ditherNone}};
    return list;
}

QList<TListEntry> ResampleList()
{
    // Off comes first with ResampleOff; the names follow with codes 0..18.
    QList<TListEntry> list{{"Off", ResampleOff}};
    for (int i = 0; i < 19; ++i)
        list.append({QLatin1String(ResampleNames[i]), i});
    return list;
}

int DitherCode(const QString& text)
{
    // Searches the full list, so ErrorDiffusion and Solid resolve for any target; checkChoices
    // later rejects them where they are not offered. Unknown text gives -1.
    for (const TListEntry& e : DitherList(true))
        if (e.Text == text)
            return e.Code;
    return -1;
}

int ResampleCode(const QString& text)
{
    // Unknown text gives -1, which ResampleFor treats like no resampling.
    for (const TListEntry& e : ResampleList())
        if (e.Text == text)
            return e.Code;
    return -1;
}

bool ListsSpectrumColors(TTarget target, bool sourceIsScreen)
{
    // Spectrum colours are listed for the SCREEN$ target, or whenever the source is itself a
    // Spectrum screen.
    return sourceIsScreen || target == T256x192x4bit;
}

QList<TNamedColor> SpectrumBoxingColors(TTarget target)
{
    static const struct {
        const char* name;
        int index;
    } zxColours[] = {{"ZX Black", 0},
                     {"ZX Blue", 1},
                     {"ZX Red", 2},
                     {"ZX Magenta", 3},
                     {"ZX Green", 4},
                     {"ZX Cyan", 5},
                     {"ZX Brown", 6},
                     {"ZX Gray", 7},
                     {"ZX Bright Blue", 9},
                     {"ZX Bright Red", 10},
                     {"ZX Bright Magenta", 11},
                     {"ZX Bright Green", 12},
                     {"ZX Bright Cyan", 13},
                     {"ZX Yellow", 14},
                     {"ZX White", 15}};
    // The value passed to WindowsColor is NormalIntensity for the SCREEN$ target and 219 for the
    // others. The list skips index 8; indices 9 to 15 are the bright entries.
    const int dimmed = target == T256x192x4bit ? NormalIntensity : 219;
    QList<TNamedColor> list;
    for (const auto& c : zxColours)
        list.append({QLatin1String(c.name), ToRgb(WindowsColor(c.index, dimmed))});
    return list;
}

QList<TNamedColor> StandardColors()
{
    return {{"Black", qRgb(0, 0, 0)},
            {"Maroon", qRgb(128, 0, 0)},
            {"Green", qRgb(0, 128, 0)},
            {"Olive", qRgb(128, 128, 0)},
            {"Navy", qRgb(0, 0, 128)},
            {"Purple", qRgb(128, 0, 128)},
            {"Teal", qRgb(0, 128, 128)},
            {"Gray", qRgb(128, 128, 128)},
            {"Silver", qRgb(192, 192, 192)},
            {"Red", qRgb(255, 0, 0)},
            {"Lime", qRgb(0, 255, 0)},
            {"Yellow", qRgb(255, 255, 0)},
            {"Blue", qRgb(0, 0, 255)},
            {"Fuchsia", qRgb(255, 0, 255)},
            {"Aqua", qRgb(0, 255, 255)},
            {"White", qRgb(255, 255, 255)},
            {"Money Green", qRgb(192, 220, 192)},
            {"Sky Blue", qRgb(166, 202, 240)},
            {"Cream", qRgb(255, 251, 240)},
            {"Medium Gray", qRgb(160, 160, 164)}};
}

QList<TNamedColor> BoxingColors(TTarget target, bool sourceIsScreen)
{
    QList<TNamedColor> list;
    if (ListsSpectrumColors(target, sourceIsScreen))
        list = SpectrumBoxingColors(target);
    // When listed, the Spectrum colours come before the standard ones.
    return list + StandardColors();
}

QImage ResampleFor(const QImage& source, TTarget target, int resample, QRgb boxing)
{
    const TTargetInfo& info = TargetInfo(target);
    const int w = info.Width, h = info.Height;
    // 640x256 pixels are twice as tall as wide on the Next's display.
    const int tall = target == T640x256x4bit ? 2 : 1;
    QImage canvas(w, h, QImage::Format_RGB32);
    // Uncovered area shows the boxing colour, made opaque.
    canvas.fill(boxing | 0xFF000000u);
    if (source.isNull())
        return canvas;

    QImage src = source.convertToFormat(QImage::Format_RGB32);
    // Transparent parts are composited over the boxing colour, so they come out as bar colour
    // rather than as whatever RGB lies under the alpha.
    if (source.hasAlphaChannel()) {
        src.fill(boxing | 0xFF000000u);
        QPainter p(&src);
        p.drawImage(0, 0, source);
    }

    QImage placed;
    // ResampleOff and any code outside 0..18 place the picture at its own size.
    if (resample == ResampleOff || resample < 0 || resample > 18) {
        placed = src;
    } else {
        // Fits the picture inside w by h × tall, then divides the height by tall. For 1280x1024
        // into 640x256, scale = min(640 / 1280, 512 / 1024) = 0.5, which gives 640 by 1024 × 0.5 /
        // 2 = 256.
        const double scale = std::min(double(w) / src.width(), double(h * tall) / src.height());
        const int dw = std::clamp(int(std::lround(src.width() * scale)), 1, w);
        const int dh = std::clamp(int(std::lround(src.height() * scale / tall)), 1, h);
        // ImageMagick is skipped when the size already matches.
        if (dw == src.width() && dh == src.height()) {
            placed = src;
        } else {
            const TbMagickApi* api = MagickModule();
            placed = QImage(dw, dh, QImage::Format_RGB32);
            char* error = nullptr;
            CheckMagick(
                api && api->Resize(src.width(), src.height(), src.constBits(), resample, dw, dh, placed.bits(), &error),
                error);
        }
    }
    // Centred; what does not fit is cut off evenly.
    QPainter p(&canvas);
    p.drawImage((w - placed.width()) / 2, (h - placed.height()) / 2, placed);
    p.end();
    return canvas;
}

QByteArray StoredPicture(const QByteArray& data)
{
    // Matches on size alone, from the last row back, so SCREEN$ is tried first. The pixel bytes,
    // the layer and the palette bytes go to Convert; a size no target stores gives an empty array.
    for (int i = TargetCount - 1; i >= 0; --i) {
        const TTargetInfo& info = Targets[i];
        if (data.size() == info.StoredSize)
            return Convert(data.mid(info.PaletteBytes), info.Layer, data.left(info.PaletteBytes));
    }
    return {};
}

double SquaredError(const QImage& a, const QImage& b)
{
    // -1 marks pictures of different sizes; otherwise the result is the sum of squared RGB
    // distances over all pixels.
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int i = 0; i < x.width(); ++i)
            sum += dist2(p[i], q[i]);
    }
    return sum;
}

QList<int> ChooseRGB333Palette(const QImage& picture, int colours, const TCancelled& cancelled)
{
    // The histogram merges equal colours, so every later step works on distinct colours weighted
    // by their counts.
    std::vector<TWeighted> hist = histogram(picture.convertToFormat(QImage::Format_RGB32));
    // When the picture has few enough colours once rounded, those are the best choice there is.
    {
        std::vector<int> rounded;
        for (const TWeighted& c : hist)
            rounded.push_back(roundRGB333(c.r, c.g, c.b));
        std::sort(rounded.begin(), rounded.end());
        rounded.erase(std::unique(rounded.begin(), rounded.end()), rounded.end());
        // The values come back in ascending 9-bit order; an empty picture also ends here, with an
        // empty list.
        if (int(rounded.size()) <= colours)
            return QList<int>(rounded.begin(), rounded.end());
    }

    QList<int> palette;
    // Each box mean is snapped channel by channel to the nearest intensity level and packed as
    // RRRGGGBBB. Two boxes can snap to one value, and the loop below merges them.
    for (const auto& m : medianCut(hist, colours))
        palette.append(meanLevel(m[0]) << 6 | meanLevel(m[1]) << 3 | meanLevel(m[2]));

    // Lloyd's iterations on the 9-bit grid: each colour goes to its nearest entry, each entry moves to the
    // grid point nearest to its colours' mean. Neither step can raise the error. An entry that lost all its
    // colours (or duplicates another) moves to the colour that is worst served.
    std::vector<int> owner(hist.size(), -1);
    // owner starts at -1, so the first pass always counts as moved; the loop stops early once a
    // pass changes no assignment, and it runs at most 12 passes.
    for (int iteration = 0; iteration < 12; ++iteration) {
        poll(cancelled);
        QList<QRgb> rgb;
        for (int v : palette)
            rgb.append(Next9Color(v));
        // Rebuilt on every pass, because the palette changes between passes.
        const TNearest nearest(rgb);
        std::vector<std::array<double, 4>> sums(size_t(palette.size()), {0, 0, 0, 0});
        bool moved = false;
        int64_t worstErr = -1;
        size_t worst = 0;
        for (size_t i = 0; i < hist.size(); ++i) {
            const TWeighted& c = hist[i];
            const int k = nearest.Find(c.r, c.g, c.b);
            moved |= owner[i] != k;
            owner[i] = k;
            auto& s = sums[size_t(k)];
            s[0] += double(c.r) * c.count;
            s[1] += double(c.g) * c.count;
            s[2] += double(c.b) * c.count;
            s[3] += c.count;
            // The error is weighted by pixel count and widened to int64_t, since 195075 times a
            // large count can exceed int range.
            const int64_t e = int64_t(dist2(c.r, c.g, c.b, qRed(rgb[k]), qGreen(rgb[k]), qBlue(rgb[k]))) * c.count;
            if (e > worstErr)
                worstErr = e, worst = i;
        }
        if (!moved && iteration > 0)
            break;
        QList<int> next;
        for (int k = 0; k < palette.size(); ++k) {
            const auto& s = sums[size_t(k)];
            // An entry that won no colours is dropped.
            if (s[3] == 0)
                continue;
            const int v = meanLevel(s[0] / s[3]) << 6 | meanLevel(s[1] / s[3]) << 3 | meanLevel(s[2] / s[3]);
            // Two entries that move to the same grid point are merged, keeping the first.
            if (!next.contains(v))
                next.append(v);
        }
        // At most one entry is added per pass, at the rounded value of the colour with the largest
        // weighted error, so the result may still have fewer than colours entries.
        if (next.size() < colours && worstErr > 0) {
            const TWeighted& c = hist[worst];
            const int v = roundRGB333(c.r, c.g, c.b);
            if (!next.contains(v))
                next.append(v);
        }
        palette = next;
    }
    return palette;
}

std::optional<TConversion> MakeScreen(const QImage& source, const TConvertOptions& options, const TCancelled& cancelled)
{
    // Each target has its own builder; a value outside the enum falls through to the throw.
    switch (options.Target) {
    case T320x256x9bit:
        return Make320x256x9bit(source, options, cancelled);
    case T320x256x8bit:
        return Make320x256x8bit(source, options, cancelled);
    case T256x192x9bit:
        return Make256x192x9bit(source, options, cancelled);
    case T256x192x8bit:
        return Make256x192x8bit(source, options, cancelled);
    case T640x256x4bit:
        return Make640x256x4bit(source, options, cancelled);
    case T256x192x4bit:
        return Make256x192x4bit(source, options, cancelled);
    }
    throw EImageConvertError(QString("Unknown target resolution"));
}

namespace {

void checkChoices(const QImage& source, TTarget target, int dither)
{
    // Empty pictures and dithers the target does not list are rejected with an exception before
    // any work, outside the cancellation handling.
    if (source.isNull() || source.width() < 1 || source.height() < 1)
        throw EImageConvertError(QString("There is no picture to convert"));
    bool offered = false;
    for (const TListEntry& e : DitherList(FullDitherList(target)))
        offered |= e.Code == dither;
    if (!offered)
        throw EImageConvertError(QString("The dither method is not offered for %1").arg(TargetInfo(target).Caption));
}

std::optional<TConversion> makeChosen(TTarget target, const QImage& source, const TConvertOptions& o,
                                      const TCancelled& cancelled, int colours)
{
    checkChoices(source, target, o.Dither);
    // Only cancellation is caught here; conversion errors from ResampleFor or ImageMagick reach
    // the caller.
    try {
        const TTargetInfo& info = TargetInfo(target);
        const QImage src = ResampleFor(source, target, o.Resample, o.Boxing);
        poll(cancelled);
        // The canvas already holds the boxing bars, so their colour competes for entries like any
        // other.
        const QList<int> chosen = ChooseRGB333Palette(src, colours, cancelled);
        QList<QRgb> palette;
        QHash<int, int> entry; // by 9-bit colour
        // entry maps each chosen 9-bit value to its palette index; the chosen values are distinct,
        // so no key is overwritten.
        for (int v : chosen) {
            entry.insert(v, int(palette.size()));
            palette.append(Next9Color(v));
        }
        // A picture colour is kept when its rounded 9-bit value is one of the entries, so a
        // picture with few colours passes through undithered.
        const TKeep keep = keepFor(src, palette, o.Boxing, [&entry](QRgb c) {
            return entry.value(roundRGB333(qRed(c), qGreen(c), qBlue(c)), -1);
        });
        const std::vector<uint8_t> idx = mapToPalette(src, palette, false, o.Dither, cancelled, keep);
        poll(cancelled);
        // PaletteBytes / 2 entries are written: 256 for the 9-bit targets and 16 for 640x256.
        return layer2Result(target, src, idx, palette, paletteBytes(chosen, info.PaletteBytes / 2));
    } catch (const TCancelledFlag&) {
        return std::nullopt;
    }
}

std::optional<TConversion> makeFixed(TTarget target, const QImage& source, const TConvertOptions& o,
                                     const TCancelled& cancelled)
{
    checkChoices(source, target, o.Dither);
    try {
        const QImage src = ResampleFor(source, target, o.Resample, o.Boxing);
        poll(cancelled);
        // Built on first use and shared by all later calls.
        static const QList<QRgb> palette = fixed8Palette();
        // No rounding function is passed: the fixed palette holds all 256 RRRGGGBB colours, so
        // only exact entries and the bars are kept.
        const TKeep keep = keepFor(src, palette, o.Boxing, {});
        const std::vector<uint8_t> idx = mapToPalette(src, palette, true, o.Dither, cancelled, keep);
        poll(cancelled);
        // The 8-bit targets store no palette.
        return layer2Result(target, src, idx, palette, QByteArray());
    } catch (const TCancelledFlag&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<TConversion> Make320x256x9bit(const QImage& source, TConvertOptions o, const TCancelled& c)
{
    return makeChosen(T320x256x9bit, source, o, c, 256);
}

std::optional<TConversion> Make320x256x8bit(const QImage& source, TConvertOptions o, const TCancelled& c)
{
    return makeFixed(T320x256x8bit, source, o, c);
}

std::optional<TConversion> Make256x192x9bit(const QImage& source, TConvertOptions o, const TCancelled& c)
{
    return makeChosen(T256x192x9bit, source, o, c, 256);
}

std::optional<TConversion> Make256x192x8bit(const QImage& source, TConvertOptions o, const TCancelled& c)
{
    return makeFixed(T256x192x8bit, source, o, c);
}

std::optional<TConversion> Make640x256x4bit(const QImage& source, TConvertOptions o, const TCancelled& c)
{
    // Four bits a pixel allow 16 palette entries.
    return makeChosen(T640x256x4bit, source, o, c, 16);
}

std::optional<TConversion> Make256x192x4bit(const QImage& source, TConvertOptions o, const TCancelled& cancelled)
{
    checkChoices(source, T256x192x4bit, o.Dither);
    try {
        const QImage src = ResampleFor(source, T256x192x4bit, o.Resample, o.Boxing);
        poll(cancelled);
        const bool dithered = o.Dither != ditherNone;
        // One cell per 8x8 block, 32 across by 24 down, in row-major order.
        std::vector<TCell> cells(768);
        for (int cy = 0; cy < 24; ++cy) {
            poll(cancelled);
            for (int cx = 0; cx < 32; ++cx)
                cells[size_t(cy * 32 + cx)] = bestCell(src, cx, cy, dithered);
        }
        // Each pixel takes the nearer of its cell's two colours (0 = paper, 1 = ink) after the dither's error.
        // A cell's pair often cannot take up the error its neighbour passes on; carried in full it would pile
        // up into streaks across the cells, so it is capped.
        auto cellOf = [&cells](int x, int y) -> const TCell& { return cells[size_t((y >> 3) * 32 + (x >> 3))]; };
        // k selects the ink (1) or the paper (0) of the cell that holds (x, y).
        auto colour = [&cellOf](int x, int y, int k) {
            const TCell& c = cellOf(x, y);
            return spectrumRgb(k ? c.ink : c.paper, c.bright);
        };
        // Ties go to paper because the comparison is strict.
        auto choose = [&colour](int x, int y, int r, int g, int b) {
            const QRgb p0 = colour(x, y, 0), p1 = colour(x, y, 1);
            return dist2(r, g, b, qRed(p1), qGreen(p1), qBlue(p1)) < dist2(r, g, b, qRed(p0), qGreen(p0), qBlue(p0))
                       ? 1
                       : 0;
        };
        // The bars take the nearer of their cell's two colours, undithered.
        const QRgb bar = o.Boxing | 0xFF000000u;
        // A bar pixel is pinned to its cell's nearer colour and passes no error, so the bars stay
        // flat even in cells that also hold picture.
        const TKeep keep = [&](int x, int y, QRgb c) {
            return (c | 0xFF000000u) == bar ? choose(x, y, qRed(bar), qGreen(bar), qBlue(bar)) : -1;
        };
        std::vector<uint8_t> bits;
        // ditherNone makes diffuse map each pixel on its own. bits ends up 1 for ink and 0 for
        // paper per pixel, row-major over 256 columns.
        diffuse(src, dithered ? o.Dither : ditherNone, choose, colour, bits, cancelled, 64, keep);

        // The colour that covers more of a cell becomes its paper; a cell of one colour has no ink pixels.
        QByteArray data(ScreenSize, '\0');
        for (int cy = 0; cy < 24; ++cy)
            for (int cx = 0; cx < 32; ++cx) {
                TCell& cell = cells[size_t(cy * 32 + cx)];
                int inks = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        inks += bits[size_t(cy * 8 + y) * 256 + size_t(cx * 8 + x)];
                // More than 32 of the 64 pixels in ink swaps the roles so that paper is the
                // majority; at exactly 32 nothing changes. A cell whose pair is one colour is also
                // marked swapped, and together with the test below this leaves all its bits clear.
                const bool swap = inks > 32 || cell.ink == cell.paper;
                if (cell.ink == cell.paper)
                    cell.bright = cell.bright && cell.ink != 0;
                for (int y = 0; y < 8; ++y) {
                    uint8_t byte = 0;
                    for (int x = 0; x < 8; ++x) {
                        const bool ink = bits[size_t(cy * 8 + y) * 256 + size_t(cx * 8 + x)] != 0;
                        // A set bit means ink after the swap; bit 7 is the cell's leftmost pixel.
                        if (cell.ink != cell.paper && ink != swap)
                            byte |= uint8_t(0x80 >> x);
                    }
                    // ScreenOffset gives the bitmap position of pixel row cy × 8 + y in cell
                    // column cx.
                    data[ScreenOffset(cy * 8 + y, cx)] = char(byte);
                }
                const int ink = swap ? cell.paper : cell.ink, paper = swap ? cell.ink : cell.paper;
                // The attribute byte holds bright in bit 6, paper in bits 5-3 and ink in bits 2-0:
                // bright with paper 1 and ink 6 gives 0x40 | 8 | 6 = 0x4E.
                data[BitmapSize + cy * 32 + cx] = char((cell.bright ? 0x40 : 0) | paper << 3 | ink);
            }
        poll(cancelled);
        TConversion r;
        r.Target = T256x192x4bit;
        r.Data = data;
        r.Source = src;
        QImage b2;
        // The shown picture is decoded from the stored bytes by Convert; the second image passed
        // to it is not used.
        Convert(data, r.Picture, b2);
        r.Pixels = r.Picture;
        return r;
    } catch (const TCancelledFlag&) {
        return std::nullopt;
    }
}

} // namespace zx
