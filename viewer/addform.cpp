/*
 * Builds and runs a modal dialog that takes a new node's name and three optional links (next,
 * previous, TOC) and adds that node to a document. Execute fills the three lists from the
 * document, clears the name and runs the dialog. While it runs, each edit of the name re-enables
 * or disables OK through AllowOK. After OK it checks the name once more and calls AddNewNode with
 * the chosen link names. FDocument is set only for the length of Execute, so AllowOK sees a
 * document only then.
 */
#include "viewer/addform.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/docedit.h"
#include "core/document.h"
#include "services/formpos.h"

// Set by the first dialog constructed and cleared only when that same dialog is destroyed.
TAddForm* AddForm = nullptr;

void FillNodeList(QComboBox* List, const TDocument* Doc)
{
    List->clear();
    if (!Doc)
        return;
    // Each trimmed name stays paired with its node, so sorting keeps the name and the pointer
    // together.
    std::vector<std::pair<QString, TNode*>> entries;
    for (TNode* n : Doc->Nodes)
        entries.emplace_back(n->NodeName.trimmed(), n);
    // A stable sort keeps names that are equal apart from letter case in document order; for
    // example, "intro" and "Intro" stay in the order the nodes appear.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    // Entry 0 carries a zero pointer, which ListNode turns back into nullptr.
    List->addItem(NoneStr, QVariant::fromValue<quintptr>(0));
    for (const auto& [name, node] : entries)
        List->addItem(name, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
}

TNode* ListNode(const QComboBox* List)
{
    if (List->currentIndex() < 0)
        return nullptr;
    return reinterpret_cast<TNode*>(List->currentData().value<quintptr>());
}

TAddForm::TAddForm(QWidget* parent) : QDialog(parent)
{
    if (!AddForm)
        AddForm = this;
    setObjectName(QStringLiteral("AddForm"));
    setWindowTitle(QStringLiteral("Add New Node"));

    NodeName = new QLineEdit(this);
    NodeName->setObjectName(QStringLiteral("NodeName"));
    // The limit applies to what is typed; AllowOK still checks the name against the document.
    NodeName->setMaxLength(15);
    auto list = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(false);
        c->setMinimumWidth(180);
        return c;
    };
    NextNode = list("NextNode");
    PrevNode = list("PrevNode");
    TocNode = list("TocNode");

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), NodeName);
    form->addRow(QStringLiteral("Next Node"), NextNode);
    form->addRow(QStringLiteral("Prev Node"), PrevNode);
    form->addRow(QStringLiteral("TOC Node"), TocNode);

    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    OkBtn = new QPushButton(QStringLiteral("&OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(OkBtn);

    auto* col = new QVBoxLayout(this);
    col->addLayout(form);
    col->addLayout(buttons);

    connect(NodeName, &QLineEdit::textChanged, this, &TAddForm::NodeNameChange);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // A fixed size: the designed one.
    adjustSize();
    // The dialog is fixed at its laid-out size, so the user cannot resize it.
    setFixedSize(sizeHint());
    CommonFormCreate(this);
}

TAddForm::~TAddForm()
{
    CommonFormDestroy(this);
    if (AddForm == this)
        AddForm = nullptr;
}

bool TAddForm::AllowOK() const
{
    return CanAddNode(FDocument, NodeName->text());
}

void TAddForm::NodeNameChange()
{
    OkBtn->setEnabled(AllowOK());
}

TNode* TAddForm::Execute(TDocument* Doc)
{
    if (!Doc)
        return nullptr;
    // The document must be set before AllowOK runs below and before NodeNameChange runs while the
    // dialog is open.
    FDocument = Doc;
    for (QComboBox* c : {NextNode, PrevNode, TocNode}) {
        FillNodeList(c, Doc);
        c->setCurrentIndex(0);
    }
    NodeName->clear();
    // Clearing a field that is already empty emits no textChanged, so OK's state is set here
    // directly.
    OkBtn->setEnabled(AllowOK());
    NodeName->setFocus();
    // The result counts only if the name still passes the check when the dialog closes.
    const bool ok = exec() == QDialog::Accepted && AllowOK();
    FDocument = nullptr;
    if (!ok)
        return nullptr;
    // Index 0 is the "none" entry and becomes an empty string; any other entry passes its shown,
    // trimmed name rather than the node.
    auto link = [](QComboBox* c) { return c->currentIndex() > 0 ? c->currentText() : QString(); };
    return AddNewNode(*Doc, NodeName->text(), link(NextNode), link(PrevNode), link(TocNode));
}
