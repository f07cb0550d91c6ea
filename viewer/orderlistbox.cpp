/*
 * Implements the reorderable list box family: a QListWidget subclass that moves the selected rows
 * by mouse drag, and a panel that places it beside Up, Down, Delete and New buttons whose glyphs
 * are drawn in code. Each row carries an untyped object pointer under ObjectRole. Up, Down and a
 * drag get a new row order from MoveBlockUp, MoveBlockDown or MoveBlockBefore and hand it to
 * Reorder, which puts the same items back in that order and selects the moved block again.
 * EnableButtons runs after each change and on resize or move, both laying out the children and
 * enabling buttons from the selection.
 */
#include "viewer/orderlistbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>

#include "core/relink.h"

namespace {

// A role of its own keeps the object pointer apart from the text and check state Qt shows.
constexpr int ObjectRole = Qt::UserRole + 1;
// The side of each square button, and so the width of the button strip to the right of the list.
constexpr int ButtonSize = 20;

enum class Glyph { Up, Down, Delete, New };

// The buttons' 16 x 16 glyphs, drawn in code: the normal and the disabled form.
QPixmap DrawGlyph(Glyph g, bool disabled)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled glyphs are grey; otherwise Delete and New differ from Up and Down in colour.
    const QColor ink = disabled ? QColor(160, 160, 160)
                                : QColor(g == Glyph::Delete ? 0xB0 : 0x20, g == Glyph::New ? 0x80 : 0x40, 0x30);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    switch (g) {
    case Glyph::Up:
        p.drawPolygon(QPolygonF({QPointF(8, 3), QPointF(14, 11), QPointF(2, 11)}));
        break;
    case Glyph::Down:
        p.drawPolygon(QPolygonF({QPointF(2, 5), QPointF(14, 5), QPointF(8, 13)}));
        break;
    case Glyph::Delete:
        p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case Glyph::New:
        p.drawRect(QRectF(7, 2.5, 2.5, 11));
        p.drawRect(QRectF(2.5, 7, 11, 2.5));
        break;
    }
    return pm;
}

QToolButton* MakeButton(QWidget* parent, Glyph g, const QString& hint)
{
    auto* b = new QToolButton(parent);
    QIcon icon;
    icon.addPixmap(DrawGlyph(g, false), QIcon::Normal);
    icon.addPixmap(DrawGlyph(g, true), QIcon::Disabled);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    // The buttons take no focus, so clicking one leaves the keyboard focus in the list.
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(hint);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TOrderListWidget

TOrderListWidget::TOrderListWidget(TBaseOrderListBox* owner) : QListWidget(nullptr), FOwner(owner)
{
    // Qt's own drag and drop stays off; the mouse handlers below do the moving.
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAutoScroll(true);
}

int TOrderListWidget::GapAt(const QPoint& pos) const
{
    // An empty list, or a point above the viewport, gives the first gap.
    if (count() == 0 || pos.y() < 0)
        return 0;
    // x is clamped into the viewport so that a point beside the items still finds the row at that
    // height.
    const QModelIndex at = indexAt(QPoint(qBound(0, pos.x(), viewport()->width() - 1), pos.y()));
    if (!at.isValid())
        return pos.y() < visualRect(model()->index(0, 0)).top() ? 0 : count();
    // Example: row 3 spans y 60 to 79; y 65 gives gap 3 (before row 3) and y 75 gives gap 4 (after
    // it).
    return pos.y() < visualRect(at).center().y() ? at.row() : at.row() + 1;
}

void TOrderListWidget::mousePressEvent(QMouseEvent* event)
{
    FDragging = false;
    FKeepSelection = false;
    FPressPos = event->position().toPoint();
    const QModelIndex at = indexAt(FPressPos);
    // Only a left press on an item can start a drag; any other press leaves -1.
    FPressRow = event->button() == Qt::LeftButton && at.isValid() ? at.row() : -1;
    // A press on a selected item without Shift or Ctrl may start dragging all the selected items: the others stay
    // selected until the button is released without a drag.
    if (FPressRow >= 0 && item(FPressRow)->isSelected() &&
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        FKeepSelection = true;
        // NoUpdate moves the current index to the pressed item without changing which items are
        // selected.
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void TOrderListWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (!FDragging && FPressRow >= 0 && (event->buttons() & Qt::LeftButton) &&
        (pos - FPressPos).manhattanLength() >= QApplication::startDragDistance() && item(FPressRow)->isSelected()) {
        FDragging = true;
        // Stops the view from treating further movement as selecting by dragging.
        setState(QAbstractItemView::NoState); // no selecting by dragging from here on
    }
    if (FDragging) {
        // Near the top or bottom edge the list scrolls, so that any gap can be reached.
        const int edge = qMax(4, viewport()->height() / 10);
        QScrollBar* bar = verticalScrollBar();
        if (pos.y() < edge)
            bar->setValue(bar->value() - bar->singleStep());
        else if (pos.y() > viewport()->height() - edge)
            bar->setValue(bar->value() + bar->singleStep());
        // The gap is worked out after any scrolling, so it matches the rows now under the mouse.
        FDropRow = GapAt(pos);
        viewport()->update();
        event->accept();
        return;
    }
    if (FPressRow >= 0 && (event->buttons() & Qt::LeftButton))
        return; // pressed on an item: moving may start a drag, and selects nothing on the way
    QListWidget::mouseMoveEvent(event);
}

void TOrderListWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (FDragging) {
        // The gap is taken from the release point; EndDrag resets the state and removes the line
        // before the owner moves the block.
        const int row = GapAt(event->position().toPoint());
        EndDrag();
        FOwner->MoveItemsBefore(row);
        event->accept();
        return;
    }
    if (FKeepSelection && event->button() == Qt::LeftButton) {
        // A click on a selected item without a drag: that item alone is selected, as in any list.
        FKeepSelection = false;
        if (FPressRow >= 0 && FPressRow < count())
            setCurrentRow(FPressRow, QItemSelectionModel::ClearAndSelect);
        FPressRow = -1;
        // The base release handler is skipped here, so clicked is emitted by hand; the owner
        // updates its buttons and runs OnBoxClick on it.
        emit clicked(currentIndex());
        event->accept();
        return;
    }
    FPressRow = -1;
    QListWidget::mouseReleaseEvent(event);
}

void TOrderListWidget::keyPressEvent(QKeyEvent* event)
{
    if (FDragging && event->key() == Qt::Key_Escape) {
        // Only while a drag runs; Escape otherwise goes to the list as usual.
        EndDrag(); // the drag is called off; nothing moves
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TOrderListWidget::EndDrag()
{
    FDragging = false;
    FKeepSelection = false;
    FPressRow = -1;
    FDropRow = -1;
    viewport()->update();
}

void TOrderListWidget::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    if (!FDragging || FDropRow < 0)
        return;
    // The gap the block goes to: a line between two rows.
    int y = 0;
    // The end gap is drawn just below the last row; with no rows the line sits at the top.
    if (count() > 0)
        y = FDropRow < count() ? visualRect(model()->index(FDropRow, 0)).top()
                               : visualRect(model()->index(count() - 1, 0)).bottom() + 1;
    QPainter p(viewport());
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.drawLine(2, y, viewport()->width() - 3, y);
}
// ---------------------------------------------------------------------------------------------------------------
// TBaseOrderListBox

TBaseOrderListBox::TBaseOrderListBox(QListWidget* list, QWidget* parent) : QWidget(parent), ListBox(list)
{
    resize(120, 120);
    // The list is created without a parent and is taken into the panel here.
    ListBox->setParent(this);
    UpBtn = MakeButton(this, Glyph::Up, tr("Move up"));
    DownBtn = MakeButton(this, Glyph::Down, tr("Move down"));
    DelBtn = MakeButton(this, Glyph::Delete, tr("Delete"));
    NewBtn = MakeButton(this, Glyph::New, tr("New"));
    // A set callback replaces the default action; New has no default, so it does nothing without
    // NewBtnClick.
    connect(UpBtn, &QToolButton::clicked, this, [this] { UpBtnClick ? UpBtnClick() : MoveItemsUp(); });
    connect(DownBtn, &QToolButton::clicked, this, [this] { DownBtnClick ? DownBtnClick() : MoveItemsDown(); });
    connect(DelBtn, &QToolButton::clicked, this, [this] { DelBtnClick ? DelBtnClick() : DeleteItems(); });
    connect(NewBtn, &QToolButton::clicked, this, [this] {
        if (NewBtnClick)
            NewBtnClick();
    });
    connect(ListBox, &QListWidget::itemSelectionChanged, this, &TBaseOrderListBox::EnableButtons);
    connect(ListBox, &QListWidget::clicked, this, [this] {
        EnableButtons();
        if (OnBoxClick)
            OnBoxClick();
    });
    connect(ListBox, &QListWidget::doubleClicked, this, [this](const QModelIndex& index) {
        if (DoubleClick && index.isValid())
            DoubleClick(index.row());
    });
    EnableButtons();
}

TBaseOrderListBox::~TBaseOrderListBox() = default;

void TBaseOrderListBox::SetName(const QString& name)
{
    setObjectName(name);
    ListBox->setObjectName(name + QStringLiteral("_ListBox"));
    UpBtn->setObjectName(name + QStringLiteral("_UpBtn"));
    DownBtn->setObjectName(name + QStringLiteral("_DownBtn"));
    DelBtn->setObjectName(name + QStringLiteral("_DelBtn"));
    NewBtn->setObjectName(name + QStringLiteral("_NewBtn"));
}

void TBaseOrderListBox::SetShow(int which, bool on)
{
    // which indexes FShow as Up, Down, Delete, New, as the ShowUp to ShowNew accessors do.
    FShow[which] = on;
    EnableButtons();
}

int TBaseOrderListBox::Add(const QString& s)
{
    return AddObject(s, nullptr);
}

int TBaseOrderListBox::AddObject(const QString& s, void* obj)
{
    if (!ListBox)
        return -1;
    auto* item = new QListWidgetItem(s);
    item->setData(ObjectRole, QVariant::fromValue(obj));
    // Only items of a TOrderCheckListBox get a check box, starting unchecked.
    if (dynamic_cast<TOrderCheckListBox*>(this)) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    ListBox->addItem(item);
    // The new item is always appended, so its index is the last row.
    return ListBox->count() - 1;
}

void TBaseOrderListBox::Delete(int index)
{
    // An index out of range deletes nothing, but the buttons are still updated.
    if (index >= 0 && index < GetCount())
        delete ListBox->takeItem(index);
    EnableButtons();
}

void TBaseOrderListBox::Clear()
{
    ListBox->clear();
    EnableButtons();
}

void TBaseOrderListBox::ClearSelection()
{
    ListBox->clearSelection();
    EnableButtons();
}

int TBaseOrderListBox::GetCount() const
{
    return ListBox ? ListBox->count() : 0;
}

QStringList TBaseOrderListBox::GetItems() const
{
    QStringList items;
    for (int i = 0; i < GetCount(); ++i)
        items << ListBox->item(i)->text();
    return items;
}

void TBaseOrderListBox::SetItems(const QStringList& items)
{
    ListBox->clear();
    // Items added this way carry a null object.
    for (const QString& s : items)
        Add(s);
    EnableButtons();
}

QString TBaseOrderListBox::GetItem(int index) const
{
    return index >= 0 && index < GetCount() ? ListBox->item(index)->text() : QString();
}

void TBaseOrderListBox::SetItem(int index, const QString& s)
{
    if (index >= 0 && index < GetCount())
        ListBox->item(index)->setText(s);
}

void* TBaseOrderListBox::GetObject(int index) const
{
    // Null for an index out of range, as well as for an item added without an object.
    return index >= 0 && index < GetCount() ? ListBox->item(index)->data(ObjectRole).value<void*>() : nullptr;
}

void TBaseOrderListBox::SetObject(int index, void* obj)
{
    if (index >= 0 && index < GetCount())
        ListBox->item(index)->setData(ObjectRole, QVariant::fromValue(obj));
}

int TBaseOrderListBox::GetItemIndex() const
{
    return ListBox ? ListBox->currentRow() : -1;
}

void TBaseOrderListBox::SetItemIndex(int index)
{
    // An index of -1 leaves no current item; OnBoxClick runs in either case.
    ListBox->setCurrentRow(index);
    if (OnBoxClick)
        OnBoxClick();
    EnableButtons();
}

bool TBaseOrderListBox::GetSelected(int index) const
{
    return index >= 0 && index < GetCount() && ListBox->item(index)->isSelected();
}

void TBaseOrderListBox::SetSelected(int index, bool state)
{
    if (index >= 0 && index < GetCount())
        ListBox->item(index)->setSelected(state);
}

int TBaseOrderListBox::SelCount() const
{
    return int(SelectedRows().size());
}

bool TBaseOrderListBox::GetMultiSelect() const
{
    return ListBox->selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TBaseOrderListBox::SetMultiSelect(bool on)
{
    ListBox->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool TBaseOrderListBox::Focused() const
{
    return ListBox && ListBox->hasFocus();
}

QList<qsizetype> TBaseOrderListBox::SelectedRows() const
{
    QList<qsizetype> rows;
    if (!ListBox)
        return rows;
    for (const QModelIndex& i : ListBox->selectionModel()->selectedRows())
        rows.append(i.row());
    // selectedRows follows the order in which items were selected, so the rows are sorted;
    // EnableButtons and the block moves use the first and last entries as the block's ends.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TBaseOrderListBox::Reorder(const QList<qsizetype>& order, const QList<qsizetype>& selected)
{
    // All items out and back in the new order, in one batch: the items themselves (text, object, check state)
    // stay what they were.
    ListBox->setUpdatesEnabled(false);
    {
        // Blocking signals keeps itemSelectionChanged and itemChanged quiet while items come out
        // and go back; EnableButtons is called once at the end instead.
        const QSignalBlocker block(ListBox);
        const int n = ListBox->count();
        QList<QListWidgetItem*> items(n);
        // Taking from the last row down keeps each lower row number valid, so items[i] holds the
        // item that was at row i.
        for (int i = n - 1; i >= 0; --i)
            items[i] = ListBox->takeItem(i);
        // order[k] names the old row that goes to new row k: with four items, an order of 0, 2, 3,
        // 1 puts old rows 2 and 3 at rows 1 and 2.
        for (qsizetype from : order)
            ListBox->addItem(items[from]);
        ListBox->clearSelection();
        for (qsizetype row : selected)
            ListBox->item(int(row))->setSelected(true);
        if (!selected.isEmpty())
            ListBox->setCurrentRow(int(selected.first()), QItemSelectionModel::Current);
    }
    ListBox->setUpdatesEnabled(true);
    if (!selected.isEmpty())
        ListBox->scrollToItem(ListBox->item(int(selected.first())));
    EnableButtons();
}

void TBaseOrderListBox::MoveItemsUp()
{
    const TBlockMove m = MoveBlockUp(GetCount(), SelectedRows());
    // An empty Selected means nothing could move, and the list is left alone.
    if (!m.Selected.isEmpty())
        Reorder(m.Order, m.Selected);
}

void TBaseOrderListBox::MoveItemsDown()
{
    const TBlockMove m = MoveBlockDown(GetCount(), SelectedRows());
    if (!m.Selected.isEmpty())
        Reorder(m.Order, m.Selected);
}

void TBaseOrderListBox::MoveItemsBefore(int row)
{
    const TBlockMove m = MoveBlockBefore(GetCount(), SelectedRows(), row);
    if (!m.Selected.isEmpty())
        Reorder(m.Order, m.Selected);
}

void TBaseOrderListBox::DeleteItems()
{
    // GetArray takes the selected rows out of the list; the items it returns are not used.
    GetArray(this, true);
    EnableButtons();
}

void TBaseOrderListBox::EnableButtons()
{
    if (!ListBox)
        return;
    const int w = width(), h = height();
    const int bw = ButtonSize;
    // The list takes the width left of the button strip; Up and Down sit at its top, New and
    // Delete at its bottom. With a width of 120 the list is 100 wide and the buttons sit at x 100.
    ListBox->setGeometry(0, 0, qMax(0, w - bw), h);
    UpBtn->setGeometry(w - bw, 0, bw, bw);
    DownBtn->setGeometry(w - bw, bw, bw, bw);
    DelBtn->setGeometry(w - bw, h - bw, bw, bw);
    NewBtn->setGeometry(w - bw, h - 2 * bw, bw, bw);
    const QList<qsizetype> sel = SelectedRows();
    const int n = GetCount();
    // Up is disabled when the block touches the top row, Down when it touches the bottom row.
    UpBtn->setEnabled(!sel.isEmpty() && sel.first() != 0);
    DownBtn->setEnabled(!sel.isEmpty() && sel.last() != n - 1);
    DelBtn->setEnabled(!sel.isEmpty());
    NewBtn->setEnabled(true);
    // A hidden button is still placed and enabled, so showing it again needs no other step.
    UpBtn->setVisible(FShow[0]);
    DownBtn->setVisible(FShow[1]);
    DelBtn->setVisible(FShow[2]);
    NewBtn->setVisible(FShow[3]);
}

void TBaseOrderListBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    EnableButtons();
}

void TBaseOrderListBox::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    EnableButtons();
}

// ---------------------------------------------------------------------------------------------------------------
// TOrderListBox, TOrderCheckListBox

TOrderListBox::TOrderListBox(QWidget* parent) : TBaseOrderListBox(new TOrderListWidget(this), parent) {}

TOrderCheckListBox::TOrderCheckListBox(QWidget* parent) : TBaseOrderListBox(new TOrderListWidget(this), parent)
{
    // itemChanged fires on any change to an item's data, so OnClickCheck also runs when SetItem or
    // SetChecked changes a row.
    connect(ListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (OnClickCheck)
            OnClickCheck(ListBox->row(item));
    });
}

bool TOrderCheckListBox::GetChecked(int index) const
{
    return index >= 0 && index < GetCount() && ListBox->item(index)->checkState() == Qt::Checked;
}

void TOrderCheckListBox::SetChecked(int index, bool state)
{
    if (index >= 0 && index < GetCount())
        ListBox->item(index)->setCheckState(state ? Qt::Checked : Qt::Unchecked);
}

// ---------------------------------------------------------------------------------------------------------------

QList<TOrderItem> GetArray(TBaseOrderListBox* lb, bool deleteFromList)
{
    QList<TOrderItem> items;
    if (!lb || !lb->ListBox)
        return items;
    QList<int> rows;
    // With multiple selection every selected row is taken in ascending order; otherwise only the
    // current row, and none when there is no current row.
    if (lb->GetMultiSelect()) {
        for (int i = 0; i < lb->GetCount(); ++i)
            if (lb->GetSelected(i))
                rows.append(i);
    } else if (lb->GetItemIndex() >= 0) {
        rows.append(lb->GetItemIndex());
    }
    for (int i : rows) {
        const QListWidgetItem* item = lb->ListBox->item(i);
        items.append({i, item->text(), lb->GetObject(i),
                      (item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked});
    }
    if (deleteFromList) {
        const QSignalBlocker block(lb->ListBox);
        // Rows are taken out from the highest down so the lower row numbers stay valid; each
        // returned Index still gives the row as it was before the delete.
        for (qsizetype k = rows.size() - 1; k >= 0; --k)
            delete lb->ListBox->takeItem(rows[k]);
        lb->ListBox->clearSelection();
    }
    return items;
}
