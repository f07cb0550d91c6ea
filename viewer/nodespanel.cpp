#include "viewer/nodespanel.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/document.h"
#include "core/readingorder.h"

TNodesPanel::TNodesPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NodesPanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(4, 4, 0, 4);
    col->setSpacing(4);
    Filter = new QLineEdit(this);
    Filter->setObjectName(QStringLiteral("NodesFilter"));
    Filter->setPlaceholderText(QStringLiteral("Filter"));
    Filter->setClearButtonEnabled(true);
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("NodesList"));
    List->setUniformItemSizes(true);
    col->addWidget(Filter);
    col->addWidget(List, 1);
    connect(Filter, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    connect(List, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = List->row(item);
        if (row >= 0 && row < FNodes.size())
            emit NodeChosen(FNodes[row]);
    });
    // Enter on a node shows it as a click does.
    connect(List, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int row = List->row(item);
        if (row >= 0 && row < FNodes.size())
            emit NodeChosen(FNodes[row]);
    });
}

void TNodesPanel::Sync(const TDocument* Doc, TNode* Current)
{
    QList<TNode*> nodes = Doc ? ReadingOrder(*Doc) : QList<TNode*>();
    QStringList names;
    names.reserve(nodes.size());
    for (TNode* n : nodes)
        names << n->NodeName;
    if (nodes != FNodes || names != FNames) {
        FNodes = std::move(nodes);
        FNames = std::move(names);
        const QSignalBlocker block(List);
        List->clear();
        List->addItems(FNames);
        ApplyFilter();
    }
    Select(Current);
}

void TNodesPanel::ApplyFilter()
{
    const QString text = Filter->text().trimmed();
    for (int i = 0; i < FNames.size(); ++i)
        List->item(i)->setHidden(!text.isEmpty() && !FNames[i].contains(text, Qt::CaseInsensitive));
}

void TNodesPanel::Select(TNode* Node)
{
    const QSignalBlocker block(List);
    const int row = FNodes.indexOf(Node);
    if (row < 0) {
        List->clearSelection();
        return;
    }
    List->setCurrentRow(row);
    List->scrollToItem(List->item(row));
}

QList<TNode*> TNodesPanel::VisibleNodes() const
{
    QList<TNode*> nodes;
    for (int i = 0; i < FNodes.size(); ++i)
        if (!List->item(i)->isHidden())
            nodes << FNodes[i];
    return nodes;
}

TNode* TNodesPanel::SelectedNode() const
{
    const int row = List->currentRow();
    return row >= 0 && row < FNodes.size() && List->item(row)->isSelected() ? FNodes[row] : nullptr;
}
