// The two palette charts, drawn once on first use. Every swatch is a flat, unsmoothed rectangle so that the
// picture's pixel under the pointer is exactly the palette colour; the swatch image records those pixels alone,
// so the labels and gaps between swatches pick nothing.
#include "zx/ui/paletteform.h"

#include "zx/palette.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <algorithm>
#include <vector>

namespace {

// Background, label and heading colours of both charts; only the Picture image receives them, so
// they never reach the Swatches image.
const QColor ChartBackground(32, 32, 36);
const QColor ChartText(224, 224, 224);
const QColor ChartDim(150, 150, 160);

// Paints into two images of the same size at once: Picture gets everything the user sees, while
// Swatches gets only the swatch rectangles. Finish ends both painters and returns the pair.
class TChartPainter {
public:
    TChartPainter(int Width, int Height)
        : FChart{QImage(Width, Height, QImage::Format_RGB32), QImage(Width, Height, QImage::Format_ARGB32)}
    {
        FChart.Picture.fill(ChartBackground);
        // Transparent everywhere at first, so any pixel that no swatch covers has alpha 0, which
        // is how picking tells a gap from a colour.
        FChart.Swatches.fill(Qt::transparent);
        FPicture.begin(&FChart.Picture);
        FSwatches.begin(&FChart.Swatches);
        FPicture.setRenderHint(QPainter::Antialiasing, false);
        FSwatches.setRenderHint(QPainter::Antialiasing, false);
        // Text smoothing is turned on for Picture alone; text is never drawn on Swatches.
        FPicture.setRenderHint(QPainter::TextAntialiasing, true);
        // Source mode writes the swatch colour as is instead of blending it over the transparent
        // fill. QColor built from a QRgb is opaque, so swatch pixels always have alpha 255.
        FSwatches.setCompositionMode(QPainter::CompositionMode_Source);
    }

    void Swatch(const QRect& R, QRgb C)
    {
        FPicture.fillRect(R, QColor(C));
        FSwatches.fillRect(R, QColor(C));
    }

    // PointSize is applied as a pixel size, so label height is fixed in chart pixels whatever the
    // screen.
    void Text(const QRect& R, const QString& S, int PointSize, bool Bold = false, const QColor& Color = ChartText,
              int Flags = Qt::AlignCenter)
    {
        QFont F(QStringLiteral("DejaVu Sans"));
        F.setPixelSize(PointSize);
        F.setBold(Bold);
        FPicture.setFont(F);
        FPicture.setPen(Color);
        FPicture.drawText(R, Flags, S);
    }

    // Both painters must end before the images are read or copied.
    TPaletteChart Finish()
    {
        FPicture.end();
        FSwatches.end();
        return FChart;
    }

private:
    TPaletteChart FChart;
    QPainter FPicture;
    QPainter FSwatches;
};

// Orders colours by hue in sectors of 20 degrees (greys first), each sector from dark to light.
std::vector<QRgb> ByHue(std::vector<QRgb> Colors)
{
    // Greys have hue -1 and fall into sector -1, ahead of every hue sector. Hue 35 gives sector 1
    // and hue 359 gives sector 17. Within a sector colours sort by value, then by saturation; the
    // stable sort keeps equal keys in palette order.
    std::stable_sort(Colors.begin(), Colors.end(), [](QRgb a, QRgb b) {
        const QColor A(a), B(b);
        const int sa = A.hsvHue() < 0 ? -1 : A.hsvHue() / 20, sb = B.hsvHue() < 0 ? -1 : B.hsvHue() / 20;
        if (sa != sb)
            return sa < sb;
        if (A.value() != B.value())
            return A.value() < B.value();
        return A.hsvSaturation() < B.hsvSaturation();
    });
    return Colors;
}

// A table of Count colours in Columns columns starting at (X, Y), with a caption above.
void HueBand(TChartPainter& P, const std::vector<QRgb>& Colors, int X, int Y, int Columns, int PitchX, int PitchY,
             int Gap)
{
    const auto Sorted = ByHue(Colors);
    for (int i = 0; i < int(Sorted.size()); ++i) {
        // Fills row by row. With 64 columns, item 70 lands at column 6, row 1.
        const int c = i % Columns, r = i / Columns;
        // Shrinking each cell by Gap leaves a transparent strip in Swatches between neighbouring
        // cells.
        P.Swatch(QRect(X + c * PitchX, Y + r * PitchY, PitchX - Gap, PitchY - Gap), Sorted[i]);
    }
}

TPaletteChart Draw8()
{
    TChartPainter P(1750, 1000);
    P.Text(QRect(0, 10, 1750, 50), QStringLiteral("ZX Spectrum Next 8-bit palette  (RRRGGGBB)"), 30, true);

    // By index: sixteen rows of sixteen, labelled in hexadecimal.
    const int gx = 110, gy = 120, pitch = 42;
    P.Text(QRect(gx, 66, 16 * pitch, 26), QStringLiteral("By value"), 20, true, ChartDim, Qt::AlignLeft);
    for (int c = 0; c < 16; ++c)
        P.Text(QRect(gx + c * pitch, gy - 24, pitch - 4, 22), QString::number(c, 16).toUpper(), 16, false, ChartDim);
    for (int r = 0; r < 16; ++r) {
        // The row label is the value of its first cell, as two hex digits: row 10 shows "A0".
        P.Text(QRect(gx - 60, gy + r * pitch, 52, pitch - 4),
               QString::number(r * 16, 16).toUpper().rightJustified(2, u'0'), 16, false, ChartDim,
               Qt::AlignRight | Qt::AlignVCenter);
        for (int c = 0; c < 16; ++c)
            P.Swatch(QRect(gx + c * pitch, gy + r * pitch, pitch - 4, pitch - 4), zx::Next8Color(uint8_t(r * 16 + c)));
    }

    // Blocks: one per red level, green down, blue across.
    const int bx = 860, by = 120, cw = 46, ch = 34, bw = 4 * cw + 34, bh = 8 * ch + 56;
    P.Text(QRect(bx, 66, 800, 26), QStringLiteral("By red level: green down, blue across"), 20, true, ChartDim,
           Qt::AlignLeft);
    for (int red = 0; red < 8; ++red) {
        // Red 0 to 3 form the top row of blocks and red 4 to 7 the second. With bw = 218 and bh =
        // 328, red 5 starts at (1078, 448).
        const int x0 = bx + (red % 4) * bw, y0 = by + (red / 4) * bh;
        P.Text(QRect(x0, y0 - 4, 4 * cw, 22), QStringLiteral("R = %1").arg(red), 16, false, ChartDim);
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b)
                P.Swatch(QRect(x0 + b * cw, y0 + 20 + g * ch, cw - 4, ch - 4),
                         zx::Next8Color(uint8_t(red << 5 | g << 2 | b)));
    }

    // The whole palette ordered by hue.
    std::vector<QRgb> All;
    for (int i = 0; i < 256; ++i)
        All.push_back(zx::Next8Color(uint8_t(i)));
    P.Text(QRect(110, 800, 1000, 26), QStringLiteral("By hue"), 20, true, ChartDim, Qt::AlignLeft);
    // The 256 colours fill 4 rows of 64, ending at y = 984, inside the 1000-pixel height.
    HueBand(P, All, 110, 832, 64, 24, 38, 3);
    return P.Finish();
}

TPaletteChart Draw9()
{
    TChartPainter P(1850, 1200);
    P.Text(QRect(0, 10, 1850, 50), QStringLiteral("ZX Spectrum Next 9-bit palette  (RRRGGGBBB)"), 30, true);

    // By value: sixteen rows of thirty-two, labelled in hexadecimal.
    const int gx = 110, gy = 120, px = 53, py = 34;
    P.Text(QRect(gx, 66, 16 * px, 26), QStringLiteral("By value"), 20, true, ChartDim, Qt::AlignLeft);
    for (int c = 0; c < 32; ++c)
        P.Text(QRect(gx + c * px, gy - 24, px - 4, 22), QString::number(c, 16).toUpper(), 16, false, ChartDim);
    for (int r = 0; r < 16; ++r) {
        // Row labels use three hex digits: row 15 starts at 480, shown as "1E0".
        P.Text(QRect(gx - 70, gy + r * py, 62, py - 4), QString::number(r * 32, 16).toUpper().rightJustified(3, u'0'),
               16, false, ChartDim, Qt::AlignRight | Qt::AlignVCenter);
        for (int c = 0; c < 32; ++c)
            P.Swatch(QRect(gx + c * px, gy + r * py, px - 4, py - 4), zx::Next9Color(r * 32 + c));
    }

    // Blocks: one per red level, green down, blue across.
    const int bx = 110, by = 700, cw = 26, ch = 26, bw = 8 * cw + 9;
    P.Text(QRect(bx, 666, 1000, 26), QStringLiteral("By red level: green down, blue across"), 20, true, ChartDim,
           Qt::AlignLeft);
    for (int red = 0; red < 8; ++red) {
        // With bw = 217, eight blocks end at x = 1846, inside the 1850-pixel width.
        const int x0 = bx + red * bw;
        P.Text(QRect(x0, by - 4, 8 * cw, 22), QStringLiteral("R = %1").arg(red), 16, false, ChartDim);
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 8; ++b)
                P.Swatch(QRect(x0 + b * cw, by + 20 + g * ch, cw - 3, ch - 3), zx::Next9Color(red << 6 | g << 3 | b));
    }

    std::vector<QRgb> All;
    for (int i = 0; i < 512; ++i)
        All.push_back(zx::Next9Color(i));
    P.Text(QRect(110, 940, 1000, 26), QStringLiteral("By hue"), 20, true, ChartDim, Qt::AlignLeft);
    // The 512 colours fill 8 rows of 64, ending at y = 1188, inside the 1200-pixel height.
    HueBand(P, All, 110, 972, 64, 26, 27, 3);
    return P.Finish();
}

} // namespace

const TPaletteChart& Palette8Chart()
{
    // A function-local static is drawn on the first call only. Its initialisation is thread-safe,
    // and it lives until exit, so forms may keep pointers to it.
    static const TPaletteChart Chart = Draw8();
    return Chart;
}

const TPaletteChart& Palette9Chart()
{
    static const TPaletteChart Chart = Draw9();
    return Chart;
}
