#pragma once
// The "Natural Reading Order" window: every node in reading order, moved with Up and Down (or by dragging), and on
// OK the Next and Prev links of all nodes rewritten to follow the list, optionally every contents link too.
// Created once and reused through Execute.
#include <QDialog>
#include <QList>
#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class TDocument;
class TNode;
class TOrderListBox;

class TOrderForm : public QDialog {
    Q_OBJECT
public:
    explicit TOrderForm(QWidget* parent = nullptr);
    ~TOrderForm() override;

    // Runs the window for doc; true when the user chose OK and the links were rewritten. With one node or none
    // it returns false at once and shows nothing.
    bool Execute(TDocument* doc);

    // Opens a node in the node editor for viewing; what the editor returns is not used. Set by the main window;
    // without it a double-click only beeps.
    std::function<void(TNode*)> ViewNode;

    // The two halves of Execute, for callers that show the window themselves.
    void Fill(TDocument* doc);
    void Apply();

    // The nodes in the list's order.
    QList<TNode*> Order() const;

    TOrderListBox* ListBox = nullptr;
    QCheckBox* SetTOC = nullptr;
    QComboBox* TOC = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void ListBoxDblClick(int index);

private:
    TDocument* FDocument = nullptr;
};
