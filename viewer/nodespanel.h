#pragma once
// The nodes panel beside the page: every node of the Guide in reading order, a filter box that keeps the nodes
// whose names contain its text, the current node selected; clicking a node asks to show it.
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

    QList<TNode*> FNodes;
    QStringList FNames;
};
