#pragma once
// The "Document Navigation Order" window: one row per node with drop-down lists for its Next and Prev links,
// Auto-Link to fill missing reverse links, and on OK every Next and Prev link replaced by the rows' choices.
// Created once and reused through Execute.
#include <QComboBox>
#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class TDocument;
class TNode;

// A drop-down list of "<None>" and every node but one, in name order, without typing. It takes its entries only when it
// is opened or used, so that a window of a thousand rows opens at once.
class TLinkCombo : public QComboBox {
    Q_OBJECT
public:
    // entries: every node by name (shared, outlives the list); own: the node left out.
    TLinkCombo(const QList<TNode*>* entries, TNode* own, QWidget* parent);
    TNode* Selected() const { return FSelected; }
    // Starts again for another node: nothing selected, entries loaded again when needed.
    void Reset(TNode* own);
    void SetSelected(TNode* n);
    void showPopup() override;
    // Loads every entry now (opening, keyboard, wheel do it themselves).
    void Fill();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Show();
    const QList<TNode*>* FEntries;
    TNode* FOwn;
    TNode* FSelected = nullptr;
    bool FFilled = false;
};

// One row: the node, its name and its two lists.
class TMyPanel : public QWidget {
    Q_OBJECT
public:
    TMyPanel(TNode* node, const QList<TNode*>* entries, QWidget* parent);
    // The row stands for another node (rows are reused from one run to the next).
    void SetNode(TNode* node);
    TNode* Node;
    QLabel* Label;
    TLinkCombo* Next;
    TLinkCombo* Prev;
};

class TLinkForm : public QDialog {
    Q_OBJECT
public:
    explicit TLinkForm(QWidget* parent = nullptr);
    ~TLinkForm() override;

    // True when the user confirmed with OK (the links have then been replaced); false on Cancel.
    bool Execute(TDocument* doc);

    // The two halves of Execute, for callers that show the window themselves.
    void Fill(TDocument* doc);
    void Apply();

    void AutoLinkClick();
    void FormResize();

    // The rows in their order.
    const QList<TMyPanel*>& Panels() const { return FPanels; }
    TMyPanel* Panel(const QString& nodeName) const;

    QScrollArea* ScrollBox = nullptr;
    // The column headings above the rows.
    QLabel *NodeHeading = nullptr, *NextHeading = nullptr, *PrevHeading = nullptr;
    QCheckBox* AutoLink = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* OkBtn = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* FHeadings = nullptr;
    TDocument* FDocument = nullptr;
    QWidget* FRows = nullptr; // the scrolling area's content, holding the rows
    QList<TMyPanel*> FPanels; // the rows of this run, in order
    QList<TMyPanel*> FPool;   // every row made so far; making and freeing thousands of widgets is slow
    QList<TNode*> FEntries;
};
