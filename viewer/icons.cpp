/*
 * Draws the program's icons with QPainter instead of reading image files. Render makes a
 * transparent square image, scales the painter so that each Draw routine works in a 16 x 16 unit
 * box, and picks the routine by the enum value. Grey derives the disabled look from that image.
 * Draw joins the two, IconList returns each icon followed by its greyed form, and ForTag turns a
 * 1-based button tag into the enum and packs both forms into one QIcon.
 */
#include "viewer/icons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

namespace icons {
namespace {

// The dark grey edge colour shared by most of the drawings.
const QColor Outline(40, 40, 40);

void DrawGear(QPainter& p)
{
    QPainterPath teeth;
    const QPointF c(8, 8);
    const int n = 8;
    for (int i = 0; i < n; ++i) {
        // Angle of tooth i in radians: with n = 8 the teeth sit 45 degrees apart.
        const qreal a = i * 2 * M_PI / n;
        QPolygonF tooth;
        // Each tooth is a trapezoid: two corners at radius 5 at plus and minus 0.32 rad and two at
        // radius 7.5 at plus and minus 0.2 rad, so it narrows outwards; its inner end lies inside
        // the body circle of radius 5.5, which joins it to the body in the union below.
        for (const auto& [r, da] : {std::pair{5.0, -0.32}, {7.5, -0.2}, {7.5, 0.2}, {5.0, 0.32}})
            tooth << c + QPointF(r * qCos(a + da), r * qSin(a + da));
        teeth.addPolygon(tooth);
        teeth.closeSubpath();
    }
    QPainterPath body;
    body.addEllipse(c, 5.5, 5.5);
    QPainterPath hole;
    hole.addEllipse(c, 2.2, 2.2);
    // The union and the subtraction leave one path, so the pen draws a single outer contour with
    // no seams where the teeth meet the body, and a hole through which the background shows.
    const QPainterPath gear = teeth.united(body).subtracted(hole);
    p.setPen(QPen(Outline, 0.8));
    p.setBrush(QColor(150, 160, 175));
    p.drawPath(gear);
}

void DrawLeftArrow(QPainter& p)
{
    // The point is at x = 1, the head reaches back to x = 8, and the shaft runs from y = 5 to y =
    // 11.
    const QPolygonF arrow{{1, 8}, {8, 1.5}, {8, 5}, {15, 5}, {15, 11}, {8, 11}, {8, 14.5}};
    p.setPen(QPen(QColor(0, 70, 0), 0.8));
    p.setBrush(QColor(40, 170, 60));
    p.drawPolygon(arrow);
}

void DrawInformation(QPainter& p)
{
    p.setPen(QPen(QColor(0, 40, 120), 0.8));
    p.setBrush(QColor(40, 100, 220));
    p.drawEllipse(QPointF(8, 8), 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The dot of the "i"; the two rectangles below are its stem and its foot.
    p.drawEllipse(QPointF(8, 4.3), 1.3, 1.3);
    p.drawRect(QRectF(6.9, 6.5, 2.2, 6));
    p.drawRect(QRectF(5.9, 11.5, 4.2, 1.2));
}

void DrawCode(QPainter& p)
{
    // A page with "</>" on it.
    p.setPen(QPen(Outline, 0.8));
    p.setBrush(QColor(250, 250, 240));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
    QPen pen(QColor(170, 60, 0), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The two angle brackets; the line after them is the slash.
    p.drawPolyline(QPolygonF{{6, 5}, {3.5, 8}, {6, 11}});
    p.drawPolyline(QPolygonF{{10, 5}, {12.5, 8}, {10, 11}});
    p.drawLine(QPointF(9, 4.5), QPointF(7, 11.5));
}

void DrawHouse(QPainter& p)
{
    p.setPen(QPen(Outline, 0.8));
    p.setBrush(QColor(235, 215, 160));
    p.drawRect(QRectF(3, 7.5, 10, 7));
    p.setBrush(QColor(200, 50, 40));
    p.drawPolygon(QPolygonF{{0.8, 8.3}, {8, 1.5}, {15.2, 8.3}});
    p.setBrush(QColor(120, 70, 30));
    p.drawRect(QRectF(6.5, 10, 3, 4.5));
}

void DrawFloppyBody(QPainter& p)
{
    p.setPen(QPen(Outline, 0.8));
    p.setBrush(QColor(50, 80, 160));
    // A square with its top right corner cut off at 45 degrees.
    p.drawPolygon(QPolygonF{{1.5, 1.5}, {12.5, 1.5}, {14.5, 3.5}, {14.5, 14.5}, {1.5, 14.5}});
    p.setBrush(QColor(210, 210, 210));
    // The metal shutter, then its dark slot, then the white label below.
    p.drawRect(QRectF(4.5, 1.5, 7, 4.5));
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(QRectF(9, 2.3, 1.6, 3));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 8.5, 9, 6));
}

void DrawSaveAs(QPainter& p)
{
    DrawFloppyBody(p);
    // A small pen across the label: "save under another name".
    p.setPen(QPen(QColor(60, 30, 0), 0.6));
    p.setBrush(QColor(240, 190, 40));
    // The pen runs diagonally from bottom left to the box's right edge, over the floppy drawn
    // first.
    p.drawPolygon(QPolygonF{{8, 15}, {8.6, 12.4}, {14.2, 6.8}, {16, 8.6}, {10.4, 14.2}});
}

void DrawPlus(QPainter& p)
{
    p.setPen(QPen(QColor(0, 80, 0), 0.8));
    p.setBrush(QColor(50, 180, 70));
    // A plus sign with arms 4 units thick, traced round its twelve corners.
    p.drawPolygon(QPolygonF{{6, 1.5},
                            {10, 1.5},
                            {10, 6},
                            {14.5, 6},
                            {14.5, 10},
                            {10, 10},
                            {10, 14.5},
                            {6, 14.5},
                            {6, 10},
                            {1.5, 10},
                            {1.5, 6},
                            {6, 6}});
}

void DrawPencil(QPainter& p)
{
    p.setPen(QPen(Outline, 0.7));
    p.setBrush(QColor(245, 190, 40));
    // Yellow body, then pink eraser at the upper end, then bare wood at the lower end, then the
    // dark lead at its point.
    p.drawPolygon(QPolygonF{{3.5, 10}, {11.5, 2}, {14, 4.5}, {6, 12.5}});
    p.setBrush(QColor(240, 120, 140));
    p.drawPolygon(QPolygonF{{11.5, 2}, {12.8, 0.7}, {15.3, 3.2}, {14, 4.5}});
    p.setBrush(QColor(240, 220, 180));
    p.drawPolygon(QPolygonF{{3.5, 10}, {6, 12.5}, {1.5, 14.5}});
    p.setBrush(Outline);
    p.drawPolygon(QPolygonF{{2.2, 12.6}, {3.4, 13.8}, {1.5, 14.5}});
}

void DrawFork(QPainter& p)
{
    QPen pen(QColor(130, 40, 150), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A stem that splits into two curves, each ending in one of the two filled arrowheads drawn
    // below.
    p.drawLine(QPointF(3, 14.5), QPointF(3, 8));
    QPainterPath up;
    up.moveTo(3, 8);
    up.cubicTo(3, 5, 8, 5, 11, 3.5);
    p.drawPath(up);
    QPainterPath right;
    right.moveTo(3, 9);
    right.cubicTo(3, 12, 8, 12, 11, 12.5);
    p.drawPath(right);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(130, 40, 150));
    p.drawPolygon(QPolygonF{{15, 2}, {10, 1}, {12, 6}});
    p.drawPolygon(QPolygonF{{15, 13}, {10, 10}, {10.5, 15.5}});
}

void DrawPopup(QPainter& p)
{
    // A menu dropping from a window corner.
    p.setPen(QPen(Outline, 0.8));
    p.setBrush(QColor(230, 235, 245));
    p.drawRect(QRectF(1.5, 1.5, 9, 7));
    p.setBrush(QColor(60, 110, 200));
    p.drawRect(QRectF(1.5, 1.5, 9, 2));
    p.setBrush(QColor(255, 255, 230));
    p.drawRect(QRectF(6.5, 6.5, 8, 8));
    p.setPen(QPen(QColor(80, 80, 80), 1));
    // Three lines of text on the dropped menu.
    for (qreal y : {8.8, 10.8, 12.8})
        p.drawLine(QPointF(8, y), QPointF(13, y));
    p.setPen(Qt::NoPen);
    p.setBrush(Outline);
    // A mouse pointer over the lower left, where the menu was opened.
    p.drawPolygon(QPolygonF{{4, 9.5}, {4, 15.5}, {5.5, 14}, {6.8, 16}, {7.6, 15.5}, {6.4, 13.6}, {8.2, 13.4}});
}

QImage Render(Icon icon, int size)
{
    // Transparent premultiplied ARGB, so any part no drawing covers stays see-through.
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // All drawings use 16-unit coordinates: for size 24 the factor is 1.5, so the point (8, 8)
    // lands at pixel (12, 12).
    p.scale(size / 16.0, size / 16.0);
    // A value that matches no case returns the image still fully transparent.
    switch (icon) {
    case Icon::Gear:
        DrawGear(p);
        break;
    case Icon::LeftArrow:
        DrawLeftArrow(p);
        break;
    case Icon::Information:
        DrawInformation(p);
        break;
    case Icon::Code:
        DrawCode(p);
        break;
    case Icon::House:
        DrawHouse(p);
        break;
    case Icon::Floppy:
        DrawFloppyBody(p);
        break;
    case Icon::SaveAs:
        DrawSaveAs(p);
        break;
    case Icon::Plus:
        DrawPlus(p);
        break;
    case Icon::Pencil:
        DrawPencil(p);
        break;
    case Icon::Fork:
        DrawFork(p);
        break;
    case Icon::Popup:
        DrawPopup(p);
        break;
    }
    return img;
}

// The greyed form: luminance only, pulled towards a light grey so it reads as unavailable.
QImage Grey(const QImage& source)
{
    // Non-premultiplied, so qGray reads true colours from partly transparent pixels and qRgba
    // writes plain values back.
    QImage img = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(line[x]);
            // Maps grey 0 to 255 onto 110 to 220: black becomes 110, white 220, and grey 128
            // becomes 110 + 14080 / 255 = 165; alpha 255 becomes 191 below.
            const int g = 110 + qGray(line[x]) * 110 / 255;
            line[x] = qRgba(g, g, g, a * 3 / 4);
        }
    }
    return img;
}

} // namespace

QPixmap Draw(Icon icon, bool greyed, int size)
{
    const QImage img = Render(icon, size);
    return QPixmap::fromImage(greyed ? Grey(img) : img);
}

QList<QPixmap> IconList(int size)
{
    QList<QPixmap> list;
    // Icon i lands at entry 2i in colour and 2i + 1 greyed.
    for (int i = 0; i < IconCount; ++i) {
        list << Draw(static_cast<Icon>(i), false, size);
        list << Draw(static_cast<Icon>(i), true, size);
    }
    return list;
}

QIcon ForTag(int tag, int size)
{
    // Tags count from 1: tag 3 gives enum value 2 (Information), and tags 0 or 12 give a null
    // icon.
    if (tag < 1 || tag > IconCount)
        return {};
    QIcon icon;
    // With both modes filled, a disabled button shows the greyed picture without Qt deriving its
    // own.
    icon.addPixmap(Draw(static_cast<Icon>(tag - 1), false, size), QIcon::Normal);
    icon.addPixmap(Draw(static_cast<Icon>(tag - 1), true, size), QIcon::Disabled);
    return icon;
}

} // namespace icons
