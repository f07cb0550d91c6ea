#pragma once
// Turning an ordinary picture into a Spectrum or Next screen: the six targets, their dithers, resampling and
// boxing. Headless; the conversion window, the command line and the benchmarks share it.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>
#include <functional>
#include <optional>

namespace zx {

// The targets in the order the conversion window lists them.
enum TTarget : int {
    T320x256x9bit = 0,
    T320x256x8bit = 1,
    T256x192x9bit = 2,
    T256x192x8bit = 3,
    T640x256x4bit = 4,
    T256x192x4bit = 5, // SCREEN$
};
constexpr int TargetCount = 6;

struct TTargetInfo {
    const char* Caption;   // as the window lists it
    const char* Name;      // as the command line takes it
    int Width, Height;     // the picture memory in pixels
    int PaletteBytes;      // palette stored in front of the pixels (0 for none)
    int StoredSize;        // bytes of the stored form
    int Layer;             // layer code of the program's screen reader
    const char* Extension; // the usual file extension of the stored form
};
const TTargetInfo& TargetInfo(TTarget target);
// A target by its command-line name or its window caption; nothing when there is none.
std::optional<TTarget> TargetByName(const QString& name);

// Dither codes.
enum TDither : int {
    ditherSolid = 0,
    ditherErrorDiffusion = 8,
    ditherRiemersma = 101,
    ditherFloydSteinberg = 102,
    ditherNone = 255,
};
// Resample codes: "Off" is 100; the filters are 0 to 18 in the list's order.
constexpr int ResampleOff = 100;
constexpr int ResampleBicubic = 11;

struct TListEntry {
    QString Text;
    int Code;
};
// Whether a target offers the full dither list (with the imaging library's own "ErrorDiffusion" and "Solid").
bool FullDitherList(TTarget target);
QList<TListEntry> DitherList(bool full);
QList<TListEntry> ResampleList();
// Code of an entry by its text (exact), or -1.
int DitherCode(const QString& text);
int ResampleCode(const QString& text);

struct TConvertOptions {
    TTarget Target = T320x256x9bit;
    int Dither = ditherFloydSteinberg;
    int Resample = ResampleBicubic;
    QRgb Boxing = qRgb(0, 0, 0); // fills what the picture leaves free
};

struct TConversion {
    TTarget Target = T320x256x9bit;
    QByteArray Data; // the stored form: TargetInfo(Target).StoredSize bytes
    QImage Picture;  // what the Next shows, as the program's screen reader draws it (640x256 rows doubled)
    QImage Source;   // the boxed, resampled source on the target's pixel grid (RGB32)
    QImage Pixels;   // the result's colours on the target's pixel grid (RGB32)
};

// Boxing colours by name: the Spectrum's colours (listed for a Spectrum screen source or the SCREEN$ target,
// the dim ones at 205 for SCREEN$ and 219 for the Next targets) and the standard and extended colours.
struct TNamedColor {
    QString Name;
    QRgb Color;
};
bool ListsSpectrumColors(TTarget target, bool sourceIsScreen);
QList<TNamedColor> SpectrumBoxingColors(TTarget target);
QList<TNamedColor> StandardColors();
// The Spectrum colours when they apply, then the standard ones.
QList<TNamedColor> BoxingColors(TTarget target, bool sourceIsScreen);

// Polled during a conversion; true stops it.
using TCancelled = std::function<bool()>;

// Converts a picture. Nothing when cancelled. Raises EImageConvertError for an empty source or a dither the
// target does not offer.
std::optional<TConversion> MakeScreen(const QImage& source, const TConvertOptions& options,
                                      const TCancelled& cancelled = {});

// The target routines MakeScreen dispatches to (options.Target is ignored).
std::optional<TConversion> Make320x256x9bit(const QImage& source, TConvertOptions options, const TCancelled& c = {});
std::optional<TConversion> Make320x256x8bit(const QImage& source, TConvertOptions options, const TCancelled& c = {});
std::optional<TConversion> Make256x192x9bit(const QImage& source, TConvertOptions options, const TCancelled& c = {});
std::optional<TConversion> Make256x192x8bit(const QImage& source, TConvertOptions options, const TCancelled& c = {});
std::optional<TConversion> Make640x256x4bit(const QImage& source, TConvertOptions options, const TCancelled& c = {});
std::optional<TConversion> Make256x192x4bit(const QImage& source, TConvertOptions options, const TCancelled& c = {});

// The source fitted into a target's picture (proportions kept on the Next's display, the rest boxed), resampled
// with the filter of the resample code, or placed unscaled and centred for "Off". Transparent parts show the
// boxing colour. RGB32, TargetInfo(target).Width x Height.
QImage ResampleFor(const QImage& source, TTarget target, int resample, QRgb boxing);

// The PNG of a target's stored form, known by its size (6912, 49152, 49664, 81920, 81952 or 82432 bytes; 81920
// bytes are 320x256 at 8 bits), or empty for any other size.
QByteArray StoredPicture(const QByteArray& data);

// Sum of squared RGB differences of two pictures of the same size.
double SquaredError(const QImage& a, const QImage& b);

// Up to `colours` colours of the 9-bit palette (RGB333 values) chosen for a picture by a quantiser that works in
// that colour space.
QList<int> ChooseRGB333Palette(const QImage& picture, int colours, const TCancelled& cancelled = {});

} // namespace zx
