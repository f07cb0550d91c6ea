/*
 * Builds a small tool dialog of sixteen block-graphic buttons in a 4 by 4 grid, each picture drawn
 * by blockPicture from the quadrants BlockQuadrants reports for the button's index. Clicking a
 * button ends the dialog with 128 plus that index. Execute passes that code on after a range
 * check, so any other way of closing gives 0.
 */
#include "viewer/graphform.h"

#include "editor/nodetext.h"

#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace {

// 32 x 32, white, with the filled quadrants black.
QPixmap blockPicture(int b)
{
    // Each quadrant is half the 32-pixel side, so the four 16 x 16 rectangles below tile the image
    // exactly.
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const TQuadrants q = BlockQuadrants(b);
    if (q.TopLeft)
        p.fillRect(0, 0, 16, 16, Qt::black);
    if (q.TopRight)
        p.fillRect(16, 0, 16, 16, Qt::black);
    if (q.BottomLeft)
        p.fillRect(0, 16, 16, 16, Qt::black);
    if (q.BottomRight)
        p.fillRect(16, 16, 16, 16, Qt::black);
    p.end();
    return QPixmap::fromImage(img);
}

} // namespace

TGraphForm::TGraphForm(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("GraphForm"));
    setWindowTitle(QStringLiteral("Graphics Character"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int b = 0; b < 16; ++b) {
        auto* btn = new QToolButton(this);
        btn->setAutoRaise(true);
        btn->setFixedSize(36, 36);
        btn->setIconSize(QSize(32, 32));
        btn->setIcon(QIcon(blockPicture(b)));
        // The code the button stands for, kept as a property so other code can read it from the
        // widget.
        btn->setProperty("Tag", 128 + b);
        // Read aloud: which quarters of the cell are ink.
        QStringList ink;
        // Bit 1 is top left, bit 0 top right, bit 3 bottom left and bit 2 bottom right; for b = 5
        // (bits 0 and 2) the name reads "Block graphic 133: top right, bottom right", and b = 0
        // reads "empty".
        for (const auto& [bit, quarter] : {std::pair{1, "top left"}, std::pair{0, "top right"},
                                           std::pair{3, "bottom left"}, std::pair{2, "bottom right"}})
            if (b & (1 << bit))
                ink << QLatin1String(quarter);
        btn->setAccessibleName(QStringLiteral("Block graphic %1: %2")
                                   .arg(128 + b)
                                   .arg(ink.isEmpty() ? QStringLiteral("empty") : ink.join(QStringLiteral(", "))));
        // done() makes exec() in Execute return this code, 128 to 143.
        connect(btn, &QToolButton::clicked, this, [this, b] { done(128 + b); });
        FButtons[size_t(b)] = btn;
        // Row b / 4, column b % 4: b = 6 goes to row 1, column 2.
        grid->addWidget(btn, b / 4, b % 4);
    }
    // Four 36-pixel buttons with no margins or spacing make 144 in each direction.
    setFixedSize(144, 144);
}

int TGraphForm::Execute(int X, int Y)
{
    move(X, Y);
    const int r = exec();
    // A rejected dialog returns 0 from exec(), and anything outside 128 to 143 is turned into 0 as
    // well.
    return r >= 128 && r <= 143 ? r : 0;
}
