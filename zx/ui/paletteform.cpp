/*
 * Implements the palette pickers. A TChartView inside a scroll area draws the chart's Picture
 * scaled, and maps pointer positions back to chart pixels through Scale and Origin. Pick reads the
 * Swatches image at that pixel, records the colour in FClickColor, passes it to the Picked
 * callback and reveals the OK button, which accepts the dialog. Execute resets this state on every
 * run and returns FClickColor only on accept. Zoom menu entries resize the window to a percentage
 * of the chart, while the mouse wheel zooms the view inside the scroll area. TPal24Form uses no
 * chart and runs a QColorDialog instead.
 */
#include "zx/ui/paletteform.h"

#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace {

// Percentages offered in the context menu. UpdateZoomMenu also compares them with the rounded
// shown scale.
const int ZoomSteps[] = {25, 50, 66, 75, 100, 125, 150};

QIcon TickIcon()
{
    QPixmap Pm(24, 24);
    Pm.fill(Qt::transparent);
    QPainter P(&Pm);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(QColor(0, 140, 0), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.drawPolyline(QPolygon({QPoint(4, 13), QPoint(10, 19), QPoint(20, 5)}));
    return QIcon(Pm);
}

} // namespace

// The chart, drawn smoothly scaled: to fit the window, or at the zoom the mouse wheel chose (then it scrolls).
class TChartView : public QWidget {
public:
    TChartView(TPaletteForm* Form, QWidget* parent) : QWidget(parent), FForm(Form)
    {
        setContextMenuPolicy(Qt::DefaultContextMenu);
    }

    // The scale the picture is drawn at and where its top left corner lies.
    double Scale() const
    {
        const QImage& Pic = FForm->FChart->Picture;
        if (FZoom > 0)
            return FZoom;
        return std::min(double(width()) / Pic.width(), double(height()) / Pic.height());
    }
    QPointF Origin() const
    {
        // Centres the picture in the spare space. Clamping at 0 puts a zoomed picture larger than
        // the widget at its top left corner.
        const QImage& Pic = FForm->FChart->Picture;
        const double s = Scale();
        return QPointF(std::max(0.0, (width() - Pic.width() * s) / 2),
                       std::max(0.0, (height() - Pic.height() * s) / 2));
    }

    void Fit()
    {
        FZoom = 0;
        // A resizable widget is sized by the scroll area to its viewport, so nothing scrolls in
        // fit mode.
        FForm->FScroll->setWidgetResizable(true);
        update();
    }

    // Stays true from a left press until its release, so dragging keeps picking. Execute clears it
    // around each run.
    bool MouseDown = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(this);
        // The background is filled before the chart check, so a form without a chart shows only
        // the window colour.
        P.fillRect(rect(), palette().window());
        if (!FForm->FChart)
            return;
        const QImage& Pic = FForm->FChart->Picture;
        // Smoothing affects only what is shown; picks read the unscaled Swatches image, so blended
        // edges never change the picked colour.
        P.setRenderHint(QPainter::SmoothPixmapTransform);
        P.drawImage(QRectF(Origin(), QSizeF(Pic.width() * Scale(), Pic.height() * Scale())), Pic);
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        MouseDown = true;
        FForm->Pick(e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (MouseDown)
            FForm->Pick(e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            MouseDown = false;
    }

    void wheelEvent(QWheelEvent* e) override
    {
        if (!FForm->FChart || e->angleDelta().y() == 0)
            return;
        const QImage& Pic = FForm->FChart->Picture;
        QScrollArea* Scroll = FForm->FScroll;
        const QSize Port = Scroll->viewport()->size();
        // Measured on the viewport, because a zoomed view widget is larger than the visible area.
        const double FitScale = std::min(double(Port.width()) / Pic.width(), double(Port.height()) / Pic.height());
        const double Old = Scale();
        // One notch (120) multiplies the scale by 1.2, so 0.5 becomes 0.6. The result is held
        // between the fit scale and 4.
        const double New = std::clamp(Old * std::pow(1.2, e->angleDelta().y() / 120.0), FitScale, 4.0);
        // Keep the chart point under the pointer in place.
        const QPointF ChartPos = (e->position() - Origin()) / Old;
        // The view's pos() turns negative once scrolled, so adding it converts the pointer into
        // viewport coordinates.
        const QPointF InPort = e->position() + QPointF(pos());
        // A scale within 0.1% of fit goes back to fit mode rather than leaving a near-useless
        // scroll range.
        if (New <= FitScale * 1.001) {
            Fit();
        } else {
            FZoom = New;
            Scroll->setWidgetResizable(false);
            resize(QSize(int(std::ceil(Pic.width() * New)), int(std::ceil(Pic.height() * New))));
            // Scrolls so that the chart point keeps its viewport position. After the resize,
            // Origin is 0 and the point sits at ChartPos * New in the widget.
            const QPointF Scrolled = Origin() + ChartPos * New - InPort;
            Scroll->horizontalScrollBar()->setValue(qRound(Scrolled.x()));
            Scroll->verticalScrollBar()->setValue(qRound(Scrolled.y()));
        }
        e->accept();
        update();
    }

    void contextMenuEvent(QContextMenuEvent* e) override
    {
        // Checks are refreshed just before opening, so the ticked entry matches the current scale.
        FForm->UpdateZoomMenu();
        FForm->FPopupMenu->popup(e->globalPos());
    }

private:
    TPaletteForm* FForm;
    double FZoom = 0;
};

TPaletteForm::TPaletteForm(const TPaletteChart* Chart, const QString& Caption, QWidget* parent)
    : QDialog(parent, Qt::Tool), FChart(Chart)
{
    setObjectName(Caption);
    setWindowTitle(Caption);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    FScroll = new QScrollArea(this);
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setWidgetResizable(true);
    FScroll->setAlignment(Qt::AlignCenter);
    FView = new TChartView(this, FScroll);
    FView->setObjectName(QStringLiteral("ImageView"));
    FView->setCursor(Qt::CrossCursor);
    FScroll->setWidget(FView);
    Layout->addWidget(FScroll);

    FOkBtn = new QToolButton(this);
    FOkBtn->setObjectName(QStringLiteral("OkBtn"));
    FOkBtn->setIcon(TickIcon());
    FOkBtn->setIconSize(QSize(24, 24));
    FOkBtn->setToolTip(tr("OK"));
    FOkBtn->setAccessibleName(tr("OK"));
    FOkBtn->setAutoRaise(false);
    FOkBtn->hide();
    connect(FOkBtn, &QToolButton::clicked, this, &QDialog::accept);

    FPopupMenu = new QMenu(this);
    auto* Group = new QActionGroup(this);
    for (int Step : ZoomSteps) {
        QAction* A = FPopupMenu->addAction(QStringLiteral("%1%").arg(Step));
        A->setCheckable(true);
        A->setData(Step);
        Group->addAction(A);
        FZoomItems << A;
        connect(A, &QAction::triggered, this, [this, Step] { Zoom(Step); });
    }
    // At most one entry is checked, and none is when the scale matches no step.
    Group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
}

QWidget* TPaletteForm::ImageView() const
{
    return FView;
}

TPaletteForm::TColor TPaletteForm::FromQColor(const QColor& C)
{
    return zx::FromRgb(C.rgb());
}

QColor TPaletteForm::ToQColor(TColor C)
{
    return QColor::fromRgb(zx::ToRgb(C));
}

TPaletteForm::TColor TPaletteForm::Execute(TColor, TPicked Picked, QWidget* Owner)
{
    FOwner = Owner;
    FPicked = std::move(Picked);
    FOkBtn->hide();
    FClickColor = NoColor;
    FView->MouseDown = false;
    if (FChart) {
        FView->Fit();
        // The window is centred on the owner's screen, or on the primary screen when there is no
        // owner.
        const QScreen* Screen = Owner ? Owner->screen() : QGuiApplication::primaryScreen();
        if (Screen)
            move(Screen->availableGeometry().center() - rect().center());
    }
    const int Result = exec();
    FView->MouseDown = false;
    // Cleared after exec, so picks made after the window closes reach no caller.
    FPicked = nullptr;
    return Result == QDialog::Accepted ? FClickColor : NoColor;
}

QPoint TPaletteForm::ChartPixel(const QPoint& ViewPos) const
{
    if (!FChart)
        return {-1, -1};
    const double s = FView->Scale();
    const QPointF P = (QPointF(ViewPos) - FView->Origin()) / s;
    // Floor rather than truncation sends points just left of or above the picture to -1: -0.3
    // becomes -1, not 0, and falls outside.
    const QPoint Pixel(int(std::floor(P.x())), int(std::floor(P.y())));
    return FChart->Picture.rect().contains(Pixel) ? Pixel : QPoint(-1, -1);
}

void TPaletteForm::Pick(const QPoint& ViewPos)
{
    const QPoint Pixel = ChartPixel(ViewPos);
    if (Pixel.x() < 0)
        return;
    const QRgb C = FChart->Swatches.pixel(Pixel);
    if (qAlpha(C) == 0)
        return; // between swatches
    FClickColor = FromQColor(QColor(C));
    // The button is placed and shown on the first pick only; later picks update just the colour.
    if (FOkBtn->isHidden()) {
        PlaceOkBtn();
        FOkBtn->show();
        FOkBtn->raise();
    }
    if (FPicked)
        FPicked(FClickColor);
}

void TPaletteForm::PlaceOkBtn()
{
    FOkBtn->adjustSize();
    // Puts the button 8 pixels in from the bottom right corner, over the scroll area.
    FOkBtn->move(width() - 8 - FOkBtn->width(), height() - 8 - FOkBtn->height());
}

void TPaletteForm::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // Kept in its corner on every resize, even while hidden, so it shows in the right place.
    PlaceOkBtn();
}

void TPaletteForm::Zoom(int Percent)
{
    if (!FChart)
        return;
    // 50% of the 8-bit chart gives 875 x 500, the size TPal8Form starts at.
    const QSize Client(qRound(Percent / 100.0 * FChart->Picture.width()),
                       qRound(Percent / 100.0 * FChart->Picture.height()));
    resize(Client);
    // Fit drops any wheel zoom, so the chart fills the new size.
    FView->Fit();
    QWidget* Main = FOwner ? FOwner->window() : parentWidget();
    const QScreen* Screen = Main ? QGuiApplication::screenAt(Main->frameGeometry().center()) : nullptr;
    if (!Screen)
        Screen = this->screen();
    if (Screen) {
        const QRect Frame = frameGeometry();
        // frameGeometry includes the window frame, so the shift is the difference between the
        // screen centre and the frame centre.
        move(pos() + Screen->availableGeometry().center() - Frame.center());
    }
}

QString TPaletteForm::CheckedZoom()
{
    UpdateZoomMenu();
    for (QAction* A : FZoomItems)
        if (A->isChecked())
            return A->text();
    return {};
}

void TPaletteForm::UpdateZoomMenu()
{
    // A fit scale of 0.5 gives 50 and ticks "50%". A scale of 0.6 matches no step and ticks
    // nothing.
    const int Shown = FChart ? qRound(FView->Scale() * 100) : 0;
    for (QAction* A : FZoomItems)
        A->setChecked(A->data().toInt() == Shown);
}

TPal8Form::TPal8Form(QWidget* parent) : TPaletteForm(&Palette8Chart(), QStringLiteral("Pal8Form"), parent)
{
    // Half the 1750 x 1000 chart.
    resize(875, 500);
}

TPal9Form::TPal9Form(QWidget* parent) : TPaletteForm(&Palette9Chart(), QStringLiteral("Pal9Form"), parent)
{
    // Half the 1850 x 1200 chart.
    resize(925, 600);
}

TPal24Form::TPal24Form(QWidget* parent) : TPaletteForm(nullptr, QStringLiteral("Pal24Form"), parent)
{
    // Parented to the parent's top-level window, not to this form, so the dialog opens on its own.
    FColorDialog = new QColorDialog(parent ? parent->window() : nullptr);
    FColorDialog->setObjectName(QStringLiteral("ColorDialog"));
    FColorDialog->setOptions(QColorDialog::DontUseNativeDialog);
    // Every change of the current colour is passed on at once, while FPicked24 is set.
    connect(FColorDialog, &QColorDialog::currentColorChanged, this, [this](const QColor& C) {
        if (FPicked24)
            FPicked24(FromQColor(C));
    });
}

TPaletteForm::TColor TPal24Form::Execute(TColor Color, TPicked Picked, QWidget* Owner)
{
    // Cleared before setCurrentColor, which emits currentColorChanged, so the starting colour
    // reaches neither the old nor the new callback.
    FPicked24 = nullptr;
    FColorDialog->setCurrentColor(ToQColor(Color));
    FPicked24 = std::move(Picked);
    // The dialog belongs with the window it was opened from, so that it stays above it.
    if (Owner && FColorDialog->parentWidget() != Owner->window())
        FColorDialog->setParent(Owner->window(), Qt::Dialog);
    const int Result = FColorDialog->exec();
    FPicked24 = nullptr;
    return Result == QDialog::Accepted ? FromQColor(FColorDialog->selectedColor()) : NoColor;
}

TPal24Form::~TPal24Form()
{
    // Without a parent window the dialog is ours to delete.
    if (FColorDialog && !FColorDialog->parentWidget())
        delete FColorDialog;
}
