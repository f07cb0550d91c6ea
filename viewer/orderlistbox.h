#pragma once
// The order list box family: a list with small Up, Down, Delete and New buttons at its right. Up and Down move the
// selected items as one block (and so does dragging them); the list holds an object pointer with every item.
// TOrderListBox has a plain list, TOrderCheckListBox one check box per item.
#include <QList>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QToolButton;
class TBaseOrderListBox;

// The list control of the family. Dragging the selected items with the mouse moves them as one block to the gap
// under the mouse (a line shows it); the items never leave the list. The move is done here, with the mouse, rather
// than through the desktop's drag and drop, whose move action would take the dragged rows out afterwards.
class TOrderListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit TOrderListWidget(TBaseOrderListBox* owner);
    // The gap a drag now points at (the row the block goes before), -1 while no drag runs.
    int DropRow() const { return FDragging ? FDropRow : -1; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The gap nearest to a viewport position: before the row under it (upper half) or after it (lower half); below
    // the last row, the end.
    int GapAt(const QPoint& pos) const;
    void EndDrag();

    TBaseOrderListBox* FOwner;
    QPoint FPressPos;
    int FPressRow = -1;
    bool FKeepSelection = false; // pressed on a selected item: the selection stays for a drag
    bool FDragging = false;
    int FDropRow = -1;
};

class TBaseOrderListBox : public QWidget {
    Q_OBJECT
public:
    ~TBaseOrderListBox() override;

    QListWidget* ListBox = nullptr;
    QToolButton *UpBtn = nullptr, *DownBtn = nullptr, *DelBtn = nullptr, *NewBtn = nullptr;

    // Replace the default actions of the buttons when set.
    std::function<void()> UpBtnClick, DownBtnClick, DelBtnClick, NewBtnClick;
    // A click in the list, and a double-click on the item at index.
    std::function<void()> OnBoxClick;
    std::function<void(int index)> DoubleClick;

    bool ShowUp() const { return FShow[0]; }
    bool ShowDown() const { return FShow[1]; }
    bool ShowDelete() const { return FShow[2]; }
    bool ShowNew() const { return FShow[3]; }
    void SetShowUp(bool on) { SetShow(0, on); }
    void SetShowDown(bool on) { SetShow(1, on); }
    void SetShowDelete(bool on) { SetShow(2, on); }
    void SetShowNew(bool on) { SetShow(3, on); }

    // Names the panel and its children (name + "_ListBox", "_UpBtn", "_DownBtn", "_DelBtn", "_NewBtn").
    void SetName(const QString& name);

    int Add(const QString& s);
    int AddObject(const QString& s, void* obj);
    void AddItem(const QString& s, void* obj) { AddObject(s, obj); }
    void Delete(int index);
    void Clear();
    void ClearSelection();
    int GetCount() const;
    int HIGH() const { return GetCount() - 1; }
    QStringList GetItems() const;
    void SetItems(const QStringList& items);
    QString GetItem(int index) const;
    void SetItem(int index, const QString& s);
    void* GetObject(int index) const;
    void SetObject(int index, void* obj);
    int GetItemIndex() const;
    // Sets the current item, runs the click handler once and updates the buttons.
    void SetItemIndex(int index);
    bool GetSelected(int index) const;
    void SetSelected(int index, bool state);
    int SelCount() const;
    bool GetMultiSelect() const;
    void SetMultiSelect(bool on);
    bool Focused() const;

    void MoveItemsUp();
    void MoveItemsDown();
    // Moves the selected items as one block before the item now at row (GetCount(): to the end); dragging.
    void MoveItemsBefore(int row);
    void DeleteItems();
    void EnableButtons();

protected:
    TBaseOrderListBox(QListWidget* list, QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void SetShow(int which, bool on);
    QList<qsizetype> SelectedRows() const;
    void Reorder(const QList<qsizetype>& order, const QList<qsizetype>& selected);

    bool FShow[4] = {true, true, true, true};
};

class TOrderListBox : public TBaseOrderListBox {
    Q_OBJECT
public:
    explicit TOrderListBox(QWidget* parent = nullptr);
};

class TOrderCheckListBox : public TBaseOrderListBox {
    Q_OBJECT
public:
    explicit TOrderCheckListBox(QWidget* parent = nullptr);
    // Both ignore an index out of range.
    bool GetChecked(int index) const;
    void SetChecked(int index, bool state);
    // A click on an item's check box.
    std::function<void(int index)> OnClickCheck;
};

// One item as GetArray hands it out.
struct TOrderItem {
    int Index = -1;
    QString Text;
    void* Object = nullptr;
    bool Checked = false;
};

// The selected items of lb in list order (single selection: the current item, if any). With deleteFromList they
// are also taken out of the list and the selection is cleared.
QList<TOrderItem> GetArray(TBaseOrderListBox* lb, bool deleteFromList);
