#pragma once
// Search the Guide (Ctrl+Shift+F): a panel beside the page with the words to look for and the nodes that hold
// them all, each with its number of hits and its first matching line with the words marked. Choosing a hit asks
// to show its node; the panel stays beside the page for the next one. Down in the words box goes into the list;
// Esc or the close button hides the panel.
#include <QWidget>

#include "core/search.h"

class QLineEdit;
class QTreeWidget;
class QLabel;
class QToolButton;

class TSearchForm : public QWidget {
    Q_OBJECT
public:
    explicit TSearchForm(QWidget* parent = nullptr);

    // Searches Doc for the words in the box (a new document forgets the old hits).
    void Search(const TDocument* Doc);
    const QList<TSearchHit>& Hits() const { return FHits; }
    QStringList Words() const;
    const TDocument* Document() const { return FDocument; }
    // Chooses the hit in row Row as a double click does.
    void Choose(int Row);

    QLineEdit* Query;
    QTreeWidget* Results;
    QLabel* Summary;
    QToolButton* CloseBtn;

signals:
    void HitChosen(TNode* Node, const QStringList& Words);
    // Esc or the close button.
    void CloseRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const TDocument* FDocument = nullptr;
    QList<TSearchHit> FHits;
};
