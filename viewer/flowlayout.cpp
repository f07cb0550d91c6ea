/*
 * Lays out the items held in FItems in order, filling rows left to right and wrapping when the
 * next item would overflow the width. doLayout serves both heightForWidth, where it only measures,
 * and setGeometry, where it places the items. The trailing item is pushed to the right edge of its
 * row. The layout owns its items, and the destructor deletes them.
 */
#include "viewer/flowlayout.h"

#include <QWidget>
#include <algorithm>

TFlowLayout::TFlowLayout(QWidget* parent, int spacing) : QLayout(parent), FSpacing(spacing) {}

TFlowLayout::~TFlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TFlowLayout::AddTrailingWidget(QWidget* widget)
{
    addWidget(widget);
    // addWidget goes through addItem, so the last item is the one just added.
    FTrailing = FItems.last();
}

void TFlowLayout::InsertWidgetAfter(QWidget* after, QWidget* widget)
{
    // The item is put straight into FItems, bypassing addItem, so the widget is adopted here.
    addChildWidget(widget);
    qsizetype at = FItems.size();
    // Without a break the last match wins; when nothing matches, at stays at the end.
    for (qsizetype i = 0; i < FItems.size(); ++i)
        if (FItems[i]->widget() == after)
            at = i + 1;
    FItems.insert(at, new QWidgetItem(widget));
    invalidate();
}

void TFlowLayout::addItem(QLayoutItem* item)
{
    FItems.append(item);
}

int TFlowLayout::count() const
{
    return int(FItems.size());
}

QLayoutItem* TFlowLayout::itemAt(int index) const
{
    // value gives nullptr for an index out of range.
    return FItems.value(index);
}

QLayoutItem* TFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= FItems.size())
        return nullptr;
    // A removed trailing item must not be pushed right any more.
    if (FItems[index] == FTrailing)
        FTrailing = nullptr;
    return FItems.takeAt(index);
}

Qt::Orientations TFlowLayout::expandingDirections() const
{
    // Items never grow past their preferred sizes.
    return {};
}

bool TFlowLayout::hasHeightForWidth() const
{
    return true;
}

int TFlowLayout::heightForWidth(int width) const
{
    // Measures only, so no item geometry changes.
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize TFlowLayout::minimumSize() const
{
    // As narrow as the widest item (the height comes from heightForWidth).
    QSize size;
    for (const QLayoutItem* item : FItems)
        if (!item->isEmpty())
            size = size.expandedTo(item->sizeHint());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const
{
    // All in one row.
    int width = 0, height = 0;
    for (const QLayoutItem* item : FItems) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? FSpacing : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void TFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int TFlowLayout::doLayout(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    QList<QLayoutItem*> row;
    int rowWidth = 0, rowHeight = 0;
    // Each row's items are centred on the row's height.
    const auto endRow = [&] {
        if (apply) {
            int x = area.x();
            for (QLayoutItem* item : row) {
                const QSize size = item->sizeHint();
                if (item == FTrailing)
                    x = std::max(x, area.right() + 1 - size.width());
                // E.g. a row 30 high and an item 20 high puts the item 5 below the row's top.
                item->setGeometry(QRect(QPoint(x, y + (rowHeight - size.height()) / 2), size));
                x += size.width() + FSpacing;
            }
        }
        y += rowHeight + FSpacing;
        row.clear();
        rowWidth = rowHeight = 0;
    };
    for (QLayoutItem* item : FItems) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // The first item of a row is always taken, even when wider than the area, so no row is
        // empty and a wide item overflows.
        if (!row.isEmpty() && rowWidth + FSpacing + size.width() > area.width())
            endRow();
        rowWidth += (row.isEmpty() ? 0 : FSpacing) + size.width();
        rowHeight = std::max(rowHeight, size.height());
        row.append(item);
    }
    if (!row.isEmpty())
        endRow();
    // The spacing added after the last row is taken back; e.g. two rows 24 high with spacing 3 use
    // 51.
    const int used = y > area.y() ? y - FSpacing - area.y() : 0;
    const QMargins m = contentsMargins();
    return used + m.top() + m.bottom();
}
