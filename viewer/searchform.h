#pragma once
// Search the Guide (Ctrl+Shift+F): the words to look for and the nodes that hold them all, each with its number
// of hits and its first matching line with the words marked. Choosing a hit asks to show its node.
#include <QDialog>

#include "core/search.h"

class QLineEdit;
class QTreeWidget;
class QLabel;

class TSearchForm : public QDialog {
    Q_OBJECT
public:
    explicit TSearchForm(QWidget* parent = nullptr);

    // Searches Doc for the words in the box (a new document forgets the old hits).
    void Search(const TDocument* Doc);
    const QList<TSearchHit>& Hits() const { return FHits; }
    QStringList Words() const;
    // Chooses the hit in row Row as a double click does.
    void Choose(int Row);

    QLineEdit* Query;
    QTreeWidget* Results;
    QLabel* Summary;

signals:
    void HitChosen(TNode* Node, const QStringList& Words);

private:
    const TDocument* FDocument = nullptr;
    QList<TSearchHit> FHits;
};
