/*
 * Keeps a filterable list of the document's nodes, in reading order, beside the page. Sync
 * rebuilds the rows only when the nodes, their shown names or their search texts differ from the
 * last call, and then selects the current node. FNodes, FNames, FSearch and the list rows stay
 * index-aligned, so a row number leads straight to its node. ApplyFilter hides rows whose search
 * text lacks the filter text. Clicking or activating a row emits NodeChosen with its node, and the
 * filter box passes Down on to the list.
 */
#include "viewer/nodespanel.h"

#include <QKeyEvent>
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
    Filter->setAccessibleName(QStringLiteral("Filter nodes"));
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("NodesList"));
    List->setUniformItemSizes(true);
    List->setAccessibleName(QStringLiteral("Nodes"));
    // The panel watches the filter box's key presses in eventFilter.
    Filter->installEventFilter(this);
    col->addWidget(Filter);
    col->addWidget(List, 1);
    connect(Filter, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    connect(List, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = List->row(item);
        // The row is checked against FNodes so that an item with no node behind it emits nothing.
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
    // With no document the list is emptied on the next comparison.
    QList<TNode*> nodes = Doc ? ReadingOrder(*Doc) : QList<TNode*>();
    QStringList names, search;
    names.reserve(nodes.size());
    search.reserve(nodes.size());
    for (TNode* n : nodes) {
        const QString title = n->Title.trimmed();
        names << (title.isEmpty() ? n->NodeName : title);
        // Title and name are joined by a newline, so a typed filter matches within either but
        // never across both: for the search text "Intro\nStart", "oSt" finds nothing.
        search << (title.isEmpty() ? n->NodeName : title + u'\n' + n->NodeName);
    }
    // Sync runs on every Show, so skipping an unchanged list keeps the filter, selection and
    // scroll position as they were.
    if (nodes != FNodes || names != FNames || search != FSearch) {
        FNodes = std::move(nodes);
        FNames = std::move(names);
        FSearch = std::move(search);
        // Rebuilding emits no list signals while the rows are cleared and added again.
        const QSignalBlocker block(List);
        List->clear();
        List->addItems(FNames);
        // addItems makes every new row visible, so the current filter text is applied again.
        ApplyFilter();
    }
    // Runs even when nothing was rebuilt, so the selection follows the node shown.
    Select(Current);
}

void TNodesPanel::ApplyFilter()
{
    const QString text = Filter->text().trimmed();
    // An empty or blank filter shows every row; matching ignores case.
    for (int i = 0; i < FNames.size(); ++i)
        List->item(i)->setHidden(!text.isEmpty() && !FSearch[i].contains(text, Qt::CaseInsensitive));
}

bool TNodesPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Down in the filter box goes into the list: to the selected node when the filter lets it through, else to
    // the first node it lets through.
    if (watched == Filter && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        QListWidgetItem* at = List->currentItem();
        // The current item is used only if it is both visible and selected; otherwise the search
        // starts again from the top.
        if (!at || at->isHidden() || !at->isSelected()) {
            at = nullptr;
            for (int i = 0; i < List->count() && !at; ++i)
                if (!List->item(i)->isHidden())
                    at = List->item(i);
        }
        if (at) {
            List->setCurrentItem(at);
            List->setFocus();
        }
        // Down is consumed even when no row is visible, so the filter box never acts on it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TNodesPanel::Select(TNode* Node)
{
    // Selecting from code emits no list signals, so it cannot trigger NodeChosen or any other list
    // handler.
    const QSignalBlocker block(List);
    const int row = FNodes.indexOf(Node);
    // A null node, or one not in the list, leaves no row selected.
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
    // The current row alone is not enough: it counts only when it is also selected, which Select's
    // clearSelection ends.
    return row >= 0 && row < FNodes.size() && List->item(row)->isSelected() ? FNodes[row] : nullptr;
}
