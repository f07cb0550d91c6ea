#pragma once
// The nodes panel beside the page: every node of the Guide in reading order (by its title where the node has one,
// as an AmigaGuide node does, else by its name), a filter box that keeps the nodes whose title or name contains
// its text, the current node selected; clicking a node asks to show it. Down in the filter box goes to the list.
#include <QList>
#include <QStringList>
#include <QWidget>

#include "core/document.h"

class QLineEdit;
class QListWidget;

class TNodesPanel : public QWidget {
    Q_OBJECT
public:
    explicit TNodesPanel(QWidget* parent = nullptr);

    // Lists the document's nodes again when they or their names changed since the last call, and selects Current.
    void Sync(const TDocument* Doc, TNode* Current);
    // The nodes listed, in order, and those the filter lets through.
    const QList<TNode*>& Nodes() const { return FNodes; }
    QList<TNode*> VisibleNodes() const;
    TNode* SelectedNode() const;

    QLineEdit* Filter;
    QListWidget* List;

signals:
    void NodeChosen(TNode* Node);

private:
    void ApplyFilter();
    void Select(TNode* Node);

    bool eventFilter(QObject* watched, QEvent* event) override;

    QList<TNode*> FNodes;
    QStringList FNames;  // what each row shows
    QStringList FSearch; // what the filter looks in: the row's text and the node's name
};
