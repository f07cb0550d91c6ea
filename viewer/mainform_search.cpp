// Search the Guide (Ctrl+Shift+F): the search window, and the chosen node shown with its hits highlighted.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTextBlock>
#include <QTextEdit>

#include "core/document.h"
#include "viewer/display.h"
#include "viewer/mainform.h"
#include "viewer/searchform.h"

void TMainForm::BuildSearchCommands()
{
    SearchForm = new TSearchForm(this);
    SearchItem = new QAction(QStringLiteral("Search the Guide..."), this);
    SearchItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    SearchItem->setShortcutContext(Qt::WindowShortcut);
    connect(SearchItem, &QAction::triggered, this, &TMainForm::SearchItemClick);
    addAction(SearchItem);
    ViewMenu()->addAction(SearchItem);
    connect(SearchForm, &TSearchForm::HitChosen, this, &TMainForm::ShowSearchHit);
}

void TMainForm::SearchItemClick()
{
    SearchForm->show();
    SearchForm->raise();
    SearchForm->activateWindow();
    SearchForm->Query->setFocus();
    SearchForm->Query->selectAll();
    SearchForm->Search(FDocument.get());
}

void TMainForm::ShowSearchHit(TNode* N, const QStringList& Words)
{
    // A hit listed before the Guide changed (another Guide loaded, a node deleted) may name a node that is gone:
    // the list is made again for the Guide open now.
    bool ours = false;
    if (FDocument)
        for (TNode* n : FDocument->Nodes)
            ours = ours || n == N;
    if (!ours) {
        QApplication::beep();
        SearchForm->Search(FDocument.get());
        return;
    }
    if (N != FNode)
        Show(N, true);
    // Every hit highlighted (the page keeps the words, so a zoom finds them again), the first one in view.
    const int first = FPage->SetMarks(Words);
    if (first >= 0) {
        QTextCursor at(FPage->document());
        at.setPosition(first);
        FPage->setTextCursor(at);
        FPage->ensureCursorVisible();
    }
}
