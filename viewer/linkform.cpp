/*
 * Three classes make up the navigation-order window. TLinkCombo is a drop-down list that holds one
 * item until it is used. TMyPanel is one row of a label and two lists. TLinkForm fills rows from
 * LinkRows, reusing the panels of earlier runs. Apply gathers each row's node and choices into
 * TLinkRow values for ApplyLinkRows, and AutoLinkClick runs AutoLink over the same rows and writes
 * its changes back. FormResize places the rows and the column headings by hand, because the scroll
 * area does not size its content.
 */
#include "viewer/linkform.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "core/document.h"
#include "core/relink.h"
#include "services/formpos.h"

// ---------------------------------------------------------------------------------------------------------------
// TLinkCombo

TLinkCombo::TLinkCombo(const QList<TNode*>* entries, TNode* own, QWidget* parent)
    : QComboBox(parent), FEntries(entries), FOwn(own)
{
    // activated is sent only for a choice by the user; the item data holds the node pointer, or
    // null for "<None>".
    connect(this, &QComboBox::activated, this,
            [this](int index) { FSelected = static_cast<TNode*>(itemData(index).value<void*>()); });
}

void TLinkCombo::Reset(TNode* own)
{
    FOwn = own;
    // The list is marked unfilled because its entries were built for the old node, which they left
    // out.
    FSelected = nullptr;
    FFilled = false;
    Show();
}

void TLinkCombo::Show()
{
    // Blocks the combo box's signals while items are replaced and the index is set from code.
    const QSignalBlocker block(this);
    if (FFilled) {
        // When filled, the selection is looked up by its node pointer; a node that is not among
        // the entries gives -1, which leaves the box blank.
        setCurrentIndex(FSelected ? findData(QVariant::fromValue<void*>(FSelected)) : 0);
        return;
    }
    clear();
    // Unfilled, the box holds one item, the selection or "<None>", so it shows the right text
    // without building the whole list.
    addItem(FSelected ? FSelected->NodeName : NoneStr, QVariant::fromValue<void*>(FSelected));
    setCurrentIndex(0);
}

void TLinkCombo::SetSelected(TNode* n)
{
    // A node cannot link to itself: choosing the row's own node is stored as no link.
    FSelected = n == FOwn ? nullptr : n;
    Show();
}

void TLinkCombo::Fill()
{
    if (FFilled)
        return;
    const QSignalBlocker block(this);
    clear();
    // "<None>" first: choosing it removes the link.
    addItem(NoneStr, QVariant::fromValue<void*>(nullptr));
    // Every combo reads the same shared list, so the cost of a thousand rows falls only on the
    // lists that are actually opened.
    for (TNode* n : *FEntries)
        if (n != FOwn)
            addItem(n->NodeName, QVariant::fromValue<void*>(n));
    FFilled = true;
    // Puts the current index back on the selection among the newly loaded entries.
    Show();
}

void TLinkCombo::showPopup()
{
    // Loaded before the base class opens the popup, so the popup shows every entry.
    Fill();
    QComboBox::showPopup();
}

void TLinkCombo::focusInEvent(QFocusEvent* event)
{
    Fill();
    QComboBox::focusInEvent(event);
}

void TLinkCombo::wheelEvent(QWheelEvent* event)
{
    Fill();
    QComboBox::wheelEvent(event);
}

// ---------------------------------------------------------------------------------------------------------------
// TMyPanel

TMyPanel::TMyPanel(TNode* node, const QList<TNode*>* entries, QWidget* parent)
    : QWidget(parent), Node(node), Label(new QLabel(node->NodeName, this)), Next(new TLinkCombo(entries, node, this)),
      Prev(new TLinkCombo(entries, node, this))
{
    Next->setToolTip(QStringLiteral("Next"));
    Prev->setToolTip(QStringLiteral("Prev"));
}

void TMyPanel::SetNode(TNode* node)
{
    Node = node;
    Label->setText(node->NodeName);
    Next->Reset(node);
    Prev->Reset(node);
}

// ---------------------------------------------------------------------------------------------------------------
// TLinkForm

TLinkForm::TLinkForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LinkForm"));
    setWindowTitle(QStringLiteral("Document Navigation Order"));
    resize(640, 420);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    // The column headings, placed over the columns by FormResize.
    FHeadings = new QWidget(this);
    FHeadings->setObjectName(QStringLiteral("Headings"));
    NodeHeading = new QLabel(QStringLiteral("Node"), FHeadings);
    NextHeading = new QLabel(QStringLiteral("Next Node"), FHeadings);
    PrevHeading = new QLabel(QStringLiteral("Prev Node"), FHeadings);
    for (QLabel* l : {NodeHeading, NextHeading, PrevHeading}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    // The heading strip is 8 pixels taller than a heading, leaving 4 above and 4 below for
    // FormResize to centre it.
    FHeadings->setFixedHeight(NodeHeading->sizeHint().height() + 8);
    main->addWidget(FHeadings);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    // FormResize sets the rows' size itself; a resizable widget would be stretched to the viewport
    // instead.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // FormResize counts on the vertical bar being there when it computes the client width.
    ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    main->addWidget(ScrollBox, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(8, 6, 8, 6);
    AutoLink = new QCheckBox(QStringLiteral("Auto-Link"), bottom);
    AutoLink->setObjectName(QStringLiteral("AutoLink"));
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), bottom);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Not auto-default, so Enter goes to OK even while Cancel has the focus.
    CancelBtn->setAutoDefault(false);
    OkBtn = new QPushButton(QStringLiteral("&OK"), bottom);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    row->addWidget(AutoLink);
    row->addStretch(1);
    row->addWidget(CancelBtn);
    row->addWidget(OkBtn);
    main->addWidget(bottom);
    connect(AutoLink, &QCheckBox::clicked, this, &TLinkForm::AutoLinkClick);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Paired with CommonFormDestroy in the destructor.
    CommonFormCreate(this);
}

TLinkForm::~TLinkForm()
{
    CommonFormDestroy(this);
}

bool TLinkForm::Execute(TDocument* doc)
{
    if (!doc)
        return false;
    // The document is changed only after OK; Cancel leaves every link as it was.
    Fill(doc);
    if (exec() != QDialog::Accepted)
        return false;
    Apply();
    return true;
}

void TLinkForm::Fill(TDocument* doc)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FDocument = doc;
    // The rows of the previous run are taken again for this one; the ones left over are hidden.
    FPanels.clear();
    if (!FRows) {
        FRows = new QWidget;
        FRows->setObjectName(QStringLiteral("Rows"));
        ScrollBox->setWidget(FRows);
    }
    // The combos hold a pointer to this member, so they see the new list without being told.
    FEntries = NodesByName(*doc);
    const QList<TLinkRow> rows = LinkRows(*doc);
    FPanels.reserve(rows.size());
    for (const TLinkRow& r : rows) {
        TMyPanel* p;
        // With 10 pooled rows and 7 links, rows 0 to 6 are reused and 7 to 9 hidden below; with 12
        // links, all 10 are reused and 2 new ones made.
        if (FPanels.size() < FPool.size()) {
            p = FPool[FPanels.size()];
            p->SetNode(r.Node);
        } else {
            p = new TMyPanel(r.Node, &FEntries, FRows);
            FPool.append(p);
        }
        // Rows made while the window is on screen are not shown with it.
        p->show();
        p->Next->SetSelected(r.Next);
        p->Prev->SetSelected(r.Prev);
        FPanels.append(p);
    }
    for (qsizetype i = FPanels.size(); i < FPool.size(); ++i)
        FPool[i]->hide();
    // Each run starts at the top of the list.
    ScrollBox->verticalScrollBar()->setValue(0);
    FormResize();
    QApplication::restoreOverrideCursor();
}

TMyPanel* TLinkForm::Panel(const QString& nodeName) const
{
    // The name is turned into a node first and the rows are matched by node pointer.
    const TNode* n = FDocument ? FDocument->GetNode(nodeName) : nullptr;
    for (TMyPanel* p : FPanels)
        if (p->Node == n)
            return p;
    return nullptr;
}

void TLinkForm::Apply()
{
    QList<TLinkRow> rows;
    rows.reserve(FPanels.size());
    for (const TMyPanel* p : FPanels)
        rows.append({p->Node, p->Next->Selected(), p->Prev->Selected()});
    ApplyLinkRows(rows);
}

void TLinkForm::AutoLinkClick()
{
    // Unticking the box leaves the rows as they are; nothing done by an earlier tick is undone.
    if (!AutoLink->isChecked())
        return;
    QList<TLinkRow> rows;
    rows.reserve(FPanels.size());
    for (const TMyPanel* p : FPanels)
        rows.append({p->Node, p->Next->Selected(), p->Prev->Selected()});
    ::AutoLink(rows);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        TMyPanel* p = FPanels[i];
        // Only lists whose link changed are set, so the others keep their state.
        if (p->Next->Selected() != rows[i].Next)
            p->Next->SetSelected(rows[i].Next);
        if (p->Prev->Selected() != rows[i].Prev)
            p->Prev->SetSelected(rows[i].Prev);
    }
}

void TLinkForm::FormResize()
{
    // With no rows there is nothing to size the columns from.
    if (FPanels.isEmpty() || !FRows)
        return;
    // Stops the rows from repainting after each geometry change; they repaint once when updates
    // are enabled again.
    FRows->setUpdatesEnabled(false);
    const int sbw = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The vertical scroll bar is always on, so the viewport is the client width less the bar.
    const int clientW = ScrollBox->viewport()->width() + sbw;
    int W = 0;
    for (const TMyPanel* p : FPanels)
        W = qMax(W, p->Label->fontMetrics().horizontalAdvance(p->Label->text()));
    // Never slivers: a list is at least wide enough for a name of 15 characters and its arrow.
    const int least = FPanels.first()->Next->fontMetrics().horizontalAdvance(QString(15, u'M')) / 2 + 40;
    // Half of the width left after the left margin, the name column and the gaps (8 + 16 + 8 = 32
    // with the scroll bar removed): a viewport of 600 with W = 120 gives (600 - 8 - 120 - 32) / 2
    // = 220 per list.
    const int BW = qMax(least, (clientW - sbw - 8 - W - 32) / 2);
    const int comboH = FPanels.first()->Next->sizeHint().height();
    const int labelH = FPanels.first()->Label->fontMetrics().height();
    const int rowH = comboH + 4;
    const int rowW = clientW - sbw;
    const int labelTop = (rowH - labelH) / 2;
    // The list starts 3 pixels above the label's top, clamped so that it stays inside the row.
    const int comboTop = qMax(0, qMin(labelTop - 3, rowH - comboH));
    int y = 0;
    for (TMyPanel* p : FPanels) {
        p->setGeometry(0, y, rowW, rowH);
        p->Label->setGeometry(8, labelTop, W, labelH);
        p->Next->setGeometry(8 + W + 16, comboTop, BW, comboH);
        p->Prev->setGeometry(8 + W + 16 + BW + 8, comboTop, BW, comboH);
        y += rowH;
    }
    // The content is at least as wide as the viewport, and wider when the minimum list width
    // forces it, which brings in the horizontal scroll bar.
    FRows->resize(qMax(rowW, 8 + W + 16 + 2 * BW + 8 + 8), y);
    FRows->setUpdatesEnabled(true);
    const int headTop = (FHeadings->height() - NodeHeading->sizeHint().height()) / 2;
    const int frame = ScrollBox->frameWidth();
    // The headings are shifted by the scroll area's frame so that they line up with the columns
    // inside it.
    NodeHeading->setGeometry(frame + 8, headTop, qMax(W, NodeHeading->sizeHint().width()),
                             NodeHeading->sizeHint().height());
    NextHeading->setGeometry(frame + 8 + W + 16, headTop, BW, NextHeading->sizeHint().height());
    PrevHeading->setGeometry(frame + 8 + W + 16 + BW + 8, headTop, BW, PrevHeading->sizeHint().height());
}

void TLinkForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The rows were laid out before the window had its size; now the columns fill it.
    FormResize();
}

void TLinkForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Each new window size spreads the two list columns over the new width.
    FormResize();
}
