#pragma once
// The palette windows: pickers for a display colour among the colours the Next can show. The 8-bit and 9-bit
// pickers show a chart of the palette on which the user clicks or drags; the 24-bit picker is the full-colour
// dialog. Colours are zx::TColor (0x00BBGGRR); NoColor stands for "nothing chosen".
#include <QColorDialog>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <functional>

#include "zx/colors.h"

class QAction;

class QMenu;
class QScrollArea;
class QToolButton;
class TChartView;

// A chart picture and, pixel for pixel, the palette colour under it (transparent where there is no swatch).
struct TPaletteChart {
    QImage Picture;
    QImage Swatches;
};

// The chart of the Next's 256-colour (8-bit) palette, 1750 x 1000 pixels.
const TPaletteChart& Palette8Chart();
// The chart of the Next's 512-colour (9-bit) palette, 1850 x 1200 pixels.
const TPaletteChart& Palette9Chart();
class TPaletteForm : public QDialog {
    Q_OBJECT
public:
    using TColor = zx::TColor;
    using TPicked = std::function<void(TColor)>;
    static constexpr TColor NoColor = 0x1FFFFFFF;

    // Runs the picker modally over Owner. Picked (may be empty) hears of every colour picked while it is open.
    // Returns the chosen colour, or NoColor when the user closes the picker without choosing.
    virtual TColor Execute(TColor Color, TPicked Picked, QWidget* Owner);

    // Windows colour <-> QColor.
    static TColor FromQColor(const QColor& C);
    static QColor ToQColor(TColor C);

    QWidget* ImageView() const;
    QToolButton* OkBtn() const { return FOkBtn; }
    QMenu* PopupMenu() const { return FPopupMenu; }
    TColor ClickColor() const { return FClickColor; }
    // The chart pixel under a point of the view, or (-1, -1) when the point lies outside the picture.
    QPoint ChartPixel(const QPoint& ViewPos) const;
    // Sets the client size to Percent of the chart and centres the window on the owner's monitor.
    void Zoom(int Percent);
    // The zoom entry that matches the shown scale, as the menu checks it when opening ("" when none).
    QString CheckedZoom();

protected:
    TPaletteForm(const TPaletteChart* Chart, const QString& Caption, QWidget* parent);
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class TChartView;
    void Pick(const QPoint& ViewPos);
    void PlaceOkBtn();
    void UpdateZoomMenu();

    const TPaletteChart* FChart = nullptr;
    QScrollArea* FScroll = nullptr;
    TChartView* FView = nullptr;
    QToolButton* FOkBtn = nullptr;
    QMenu* FPopupMenu = nullptr;
    QList<QAction*> FZoomItems;
    QWidget* FOwner = nullptr;
    TPicked FPicked;
    TColor FClickColor = NoColor;
};

class TPal8Form : public TPaletteForm {
    Q_OBJECT
public:
    explicit TPal8Form(QWidget* parent = nullptr);
};

class TPal9Form : public TPaletteForm {
    Q_OBJECT
public:
    explicit TPal9Form(QWidget* parent = nullptr);
};

// The 24-bit picker: the toolkit's full-colour dialog, telling the caller of every current colour at once.
class TPal24Form : public TPaletteForm {
    Q_OBJECT
public:
    explicit TPal24Form(QWidget* parent = nullptr);
    ~TPal24Form() override;
    TColor Execute(TColor Color, TPicked Picked, QWidget* Owner) override;
    QColorDialog* ColorDialog() const { return FColorDialog; }

private:
    QPointer<QColorDialog> FColorDialog;
    TPicked FPicked24;
};
