#pragma once
// "Add New Node": the name and the three links of a new node. Created once and reused through Execute.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class TDocument;
class TNode;

class TAddForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddForm(QWidget* parent = nullptr);
    ~TAddForm() override;

    // Adds the node the user describes to Doc and returns it; nullptr (Doc unchanged) on Cancel.
    TNode* Execute(TDocument* Doc);
    // The name is not empty and no node (nor "<None>") has it, in any letter case.
    bool AllowOK() const;

    QLineEdit* NodeName;
    QComboBox *NextNode, *PrevNode, *TocNode;
    QPushButton *OkBtn, *CancelBtn;

private:
    void NodeNameChange();
    TDocument* FDocument = nullptr;
};

// Fills a node list: "<None>" first, then the trimmed names of Doc's nodes sorted once, each carrying its node.
void FillNodeList(QComboBox* List, const TDocument* Doc);
// The node an entry of a list filled by FillNodeList carries (nullptr for "<None>" or no selection).
TNode* ListNode(const QComboBox* List);

extern TAddForm* AddForm;
