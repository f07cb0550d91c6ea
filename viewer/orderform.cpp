/*
 * Runs a dialog that lists every node in reading order for reordering and, on OK, relinks the
 * nodes in the list's order and can make one node the contents target. Execute calls Fill, shows
 * the dialog modally and calls Apply only on OK; Fill stores the document in FDocument, which
 * Apply then works on. Each list row carries its node's pointer as the item object, which Order
 * reads back in row order, and the TOC combo box holds the same pointers as item data.
 * Double-clicking a row hands a copy of its node to the ViewNode callback.
 */
#include "viewer/orderform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/document.h"
#include "core/readingorder.h"
#include "core/relink.h"
#include "services/formpos.h"
#include "viewer/orderlistbox.h"

TOrderForm::TOrderForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OrderForm"));
    setWindowTitle(QStringLiteral("Natural Reading Order"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    resize(635, 337);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    ListBox = new TOrderListBox(this);
    ListBox->SetName(QStringLiteral("ListBox"));
    ListBox->SetMultiSelect(true);
    ListBox->ListBox->setAccessibleName(QStringLiteral("Nodes in reading order"));
    // Deleting and adding are hidden, so the list can only be rearranged.
    ListBox->SetShowDelete(false);
    ListBox->SetShowNew(false);
    ListBox->DoubleClick = [this](int index) { ListBoxDblClick(index); };
    main->addWidget(ListBox, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(8, 6, 8, 6);
    SetTOC = new QCheckBox(QStringLiteral("Set Table of Contents:"), bottom);
    SetTOC->setObjectName(QStringLiteral("SetTOC"));
    TOC = new QComboBox(bottom);
    TOC->setObjectName(QStringLiteral("TOC"));
    TOC->setEditable(false);
    TOC->setMinimumWidth(180);
    // A drop-down list is read by its value; with none chosen yet its description says what it is for.
    TOC->setAccessibleName(QStringLiteral("Table of Contents node"));
    TOC->setAccessibleDescription(QStringLiteral("The node every Contents link points to"));
    OkBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&OK"), bottom);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn =
        new QPushButton(style()->standardIcon(QStyle::SP_MessageBoxCritical), QStringLiteral("&Cancel"), bottom);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    row->addWidget(SetTOC);
    row->addWidget(TOC);
    row->addStretch(1);
    row->addWidget(OkBtn);
    row->addWidget(CancelBtn);
    main->addWidget(bottom);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Paired with CommonFormDestroy in the destructor.
    CommonFormCreate(this);
}

TOrderForm::~TOrderForm()
{
    CommonFormDestroy(this);
}

bool TOrderForm::Execute(TDocument* doc)
{
    // With fewer than two nodes there is no order to choose, so the dialog is not shown.
    if (!doc || doc->NodeCount() <= 1)
        return false;
    Fill(doc);
    if (exec() != QDialog::Accepted)
        return false;
    Apply();
    return true;
}

void TOrderForm::Fill(TDocument* doc)
{
    // Paired with restoreOverrideCursor at the end of Fill.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FDocument = doc;
    // Repainting is off while the rows are added and comes back on once the list is full.
    ListBox->ListBox->setUpdatesEnabled(false);
    ListBox->Clear();
    TOC->clear();
    for (TNode* n : doc->Nodes) {
        // Every node is unchecked here and only those ReadingOrder returns are checked below, so a
        // node left out of the reading order ends with Checked false.
        n->Checked = false;
        // The combo box lists all nodes in document order, each with its pointer as data, so Apply
        // can get the chosen node back.
        TOC->addItem(n->NodeName, QVariant::fromValue<void*>(n));
    }
    const TNode* proposed = ProposedContents(*doc);
    // With no proposed node the box shows nothing and the check box is cleared, so Apply will not
    // call SetContents.
    TOC->setCurrentIndex(proposed ? TOC->findData(QVariant::fromValue<void*>(const_cast<TNode*>(proposed))) : -1);
    SetTOC->setChecked(proposed != nullptr);
    for (TNode* n : ReadingOrder(*doc)) {
        n->Checked = true;
        ListBox->AddObject(n->NodeName, n);
    }
    ListBox->ListBox->setUpdatesEnabled(true);
    ListBox->EnableButtons();
    QApplication::restoreOverrideCursor();
}

QList<TNode*> TOrderForm::Order() const
{
    QList<TNode*> order;
    order.reserve(ListBox->GetCount());
    for (int i = 0; i < ListBox->GetCount(); ++i)
        order.append(static_cast<TNode*>(ListBox->GetObject(i)));
    return order;
}

void TOrderForm::Apply()
{
    if (!FDocument)
        return;
    // The Next and Prev links are rewritten whatever the contents check box says.
    LinkInOrder(*FDocument, Order());
    // The contents link is set only if the check box is checked, enabled and shown, and a node is
    // chosen in the box.
    if (SetTOC->isChecked() && SetTOC->isEnabled() && !SetTOC->isHidden() && TOC->currentIndex() >= 0)
        SetContents(*FDocument, static_cast<TNode*>(TOC->currentData().value<void*>()));
}

void TOrderForm::ListBoxDblClick(int index)
{
    auto* n = static_cast<TNode*>(ListBox->GetObject(index));
    if (!n || !ViewNode) {
        QApplication::beep();
        return;
    }
    // The editor gets a copy, so nothing it does can reach the node.
    TNode copy;
    // The copy lives on the stack only for the ViewNode call, so ViewNode must not keep the
    // pointer.
    copy.Assign(*n);
    copy.Document = n->Document;
    ViewNode(&copy);
}
