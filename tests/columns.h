#pragma once
// The 80-column check shared by the display and the web export tests: a Guide whose node holds one line of
// every kind (styles, headings, links, the Spectrum font, block graphics, user-defined graphics, centred and
// right-aligned text), each followed by an empty line, and the measuring of a screenshot of it: every line
// must be drawn on one row, from the first column of the page to the eightieth. Every character leaves blank
// pixel rows above or below it (the block graphic is the upper half), so that a line that wraps shows as two
// rows of ink; links are measured without their underline for the same reason.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace columns {

enum class TFill { Full, Centre, Right };

struct TKind {
    QString Name;
    QByteArray Line; // Guide text, Latin-1 with Spectrum codes
    TFill Fill = TFill::Full;
};

inline QByteArray M(int n)
{
    return QByteArray(n, 'M');
}

// Every kind of line; the full ones show 80 characters, centred and right-aligned ones six.
inline std::vector<TKind> Kinds()
{
    std::vector<TKind> k;
    k.push_back({"plain", M(80)});
    k.push_back({"bold", "@{b}" + M(80) + "@{ub}"});
    k.push_back({"italic", "@{i}" + M(80) + "@{ui}"});
    k.push_back({"bold italic", "@{b}@{i}" + M(80) + "@{ui}@{ub}"});
    k.push_back({"link", "@{\"" + M(80) + "\" LINK MAIN}"});
    for (char h = '1'; h <= '4'; ++h)
        k.push_back({QStringLiteral("heading %1").arg(h), "@{h" + QByteArray(1, h) + "}" + M(80)});
    k.push_back({"heading with link", "@{h2}" + M(40) + "@{\"" + M(40) + "\" LINK MAIN}"});
    k.push_back({"small Spectrum font", "@{X}" + M(80) + "@{UX}"});
    k.push_back({"mixed", M(10) + "@{b}" + M(10) + "@{ub}@{i}" + M(10) + "@{ui}@{\"" + M(10) + "\" LINK MAIN}@{X}" +
                              M(10) + "@{UX}@{b}@{i}" + M(10) + "@{ui}@{ub}" + M(20)});
    k.push_back({"block graphics", QByteArray(80, char(0x83))});
    k.push_back({"user-defined graphics", QByteArray(80, char(0x9C))});
    k.push_back({"graphics among text", M(30) + QByteArray(20, char(0x83)) + QByteArray(10, char(0x9C)) + M(20)});
    k.push_back({"centred", "@{c}" + M(6), TFill::Centre});
    k.push_back({"centred heading", "@{c}@{h1}" + M(6), TFill::Centre});
    k.push_back({"heading centred", "@{h1}@{c}" + M(6), TFill::Centre});
    k.push_back({"centred Spectrum font", "@{c}@{X}" + M(6) + "@{UX}", TFill::Centre});
    k.push_back({"right", "@{r}" + M(6), TFill::Right});
    k.push_back({"right heading", "@{r}@{h2}" + M(6), TFill::Right});
    k.push_back({"right Spectrum font", "@{r}@{X}" + M(6) + "@{UX}", TFill::Right});
    k.push_back({"right bold link", "@{r}@{b}MMM@{ub}@{\"MMM\" LINK MAIN}", TFill::Right});
    k.push_back({"code block", M(80)}); // written between @CODE and @ENDCODE
    return k;
}

// The Guide: one node MAIN with every kind of line, then a code block holding the last kind.
inline QByteArray Guide()
{
    QByteArray g = "@title Columns\r\n@node MAIN\r\n";
    const std::vector<TKind> kinds = Kinds();
    for (size_t i = 0; i + 1 < kinds.size(); ++i)
        g += kinds[i].Line + "\r\n\r\n";
    g += "@CODE\r\n" + kinds.back().Line + "\r\n@ENDCODE\r\n\r\n";
    return g;
}

// A row of ink: the rows and columns of the screenshot where something other than the page colour is drawn.
struct TBand {
    int Top = 0, Bottom = 0, Left = 0, Right = 0;
};

inline bool IsInk(QRgb p, QRgb page)
{
    return qAbs(qRed(p) - qRed(page)) + qAbs(qGreen(p) - qGreen(page)) + qAbs(qBlue(p) - qBlue(page)) > 120;
}

// The rows of ink in Area, each separated from the next by at least one row without ink.
inline std::vector<TBand> Bands(const QImage& Image, const QRect& Area, QRgb Page)
{
    std::vector<TBand> bands;
    const QRect r = Area.intersected(Image.rect());
    bool in = false;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int left = -1, right = -1;
        for (int x = r.left(); x <= r.right(); ++x)
            if (IsInk(Image.pixel(x, y), Page)) {
                if (left < 0)
                    left = x;
                right = x;
            }
        if (left < 0) {
            in = false;
            continue;
        }
        if (!in)
            bands.push_back({y, y, left, right});
        TBand& b = bands.back();
        b.Bottom = y;
        b.Left = std::min(b.Left, left);
        b.Right = std::max(b.Right, right);
        in = true;
    }
    return bands;
}

// What is wrong with the drawn lines of the Guide, given the page's left edge and its column width in pixels
// (the page is 80 columns); empty when every line fits. Every band must be one kind of line, in order.
inline QStringList Check(const std::vector<TBand>& Drawn, double PageLeft, double Column)
{
    QStringList faults;
    const std::vector<TKind> kinds = Kinds();
    if (Drawn.size() != kinds.size()) {
        faults << QStringLiteral("%1 rows drawn for %2 lines (a line that wraps takes two)")
                      .arg(Drawn.size())
                      .arg(kinds.size());
        return faults;
    }
    const double right = PageLeft + 80 * Column, centre = PageLeft + 40 * Column, half = Column / 2;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const TKind& k = kinds[i];
        const TBand& b = Drawn[i];
        const auto fault = [&](const QString& what) {
            faults << QStringLiteral("%1: %2 (ink from %3 to %4; page %5 to %6)")
                          .arg(k.Name, what)
                          .arg(b.Left)
                          .arg(b.Right)
                          .arg(PageLeft)
                          .arg(right);
        };
        if (k.Fill == TFill::Full && (b.Left < PageLeft - 1 || b.Left > PageLeft + half))
            fault(QStringLiteral("does not start in the first column"));
        // The ink of the last character may stop short of its cell (the Spectrum font leaves its right pixel column
        // blank, and browsers round the narrowed glyphs differently), but never by a whole column.
        if (k.Fill != TFill::Centre && (b.Right < right - Column || b.Right > right + half))
            fault(QStringLiteral("does not end in the last column"));
        if (k.Fill == TFill::Centre && qAbs((b.Left + b.Right + 1) / 2.0 - centre) > half)
            fault(QStringLiteral("is not centred"));
    }
    return faults;
}

// Whether two bands show the same characters: the same size and place, and the same amount of ink (which does
// not change when a row of characters lies at another fraction of a pixel).
inline bool SameInk(const QImage& Image, const TBand& A, const TBand& B, QRgb Page)
{
    if (A.Left != B.Left || qAbs((A.Right - A.Left) - (B.Right - B.Left)) > 1 ||
        qAbs((A.Bottom - A.Top) - (B.Bottom - B.Top)) > 1)
        return false;
    const auto ink = [&](const TBand& band) {
        double sum = 0;
        for (int y = band.Top; y <= band.Bottom; ++y)
            for (int x = band.Left; x <= band.Right; ++x) {
                const QRgb p = Image.pixel(x, y);
                sum += qAbs(qRed(p) - qRed(Page)) + qAbs(qGreen(p) - qGreen(Page)) + qAbs(qBlue(p) - qBlue(Page));
            }
        return sum;
    };
    const double a = ink(A), b = ink(B);
    return qAbs(a - b) <= 0.05 * std::max(a, b);
}

// The band of the kind of line with that name.
inline TBand BandOf(const std::vector<TBand>& Drawn, const QString& Name)
{
    const std::vector<TKind> kinds = Kinds();
    for (size_t i = 0; i < kinds.size() && i < Drawn.size(); ++i)
        if (kinds[i].Name == Name)
            return Drawn[i];
    return {};
}

// User-defined graphics on a plain line are drawn by the Spectrum font, as the letters of a code block are: the
// line of 80 graphics "M" and the code line of 80 letters M look the same.
inline bool GraphicsInTheSpectrumFont(const QImage& Image, const std::vector<TBand>& Drawn, QRgb Page)
{
    return SameInk(Image, BandOf(Drawn, QStringLiteral("user-defined graphics")),
                   BandOf(Drawn, QStringLiteral("code block")), Page);
}

} // namespace columns
