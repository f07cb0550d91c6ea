// Search the Guide (Ctrl+Shift+F): the search window, and the chosen node shown with its hits highlighted.
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTextBlock>
#include <QTextEdit>

#include "core/document.h"
#include "viewer/display.h"
#include "viewer/mainform.h"
#include "viewer/searchform.h"

namespace {
constexpr int SearchWidth = 360;
}

void TMainForm::BuildSearchCommands()
{
    // The panel goes right of the page, in the row the nodes panel shares with it.
    SearchForm = new TSearchForm(FPage->parentWidget());
    SearchForm->setFixedWidth(SearchWidth);
    SearchForm->hide();
    if (auto* row = qobject_cast<QBoxLayout*>(FPage->parentWidget()->layout()))
        row->insertWidget(row->indexOf(FPage) + 1, SearchForm);
    SearchItem = new QAction(QStringLiteral("Search the Guide..."), this);
    SearchItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    SearchItem->setShortcutContext(Qt::WindowShortcut);
    connect(SearchItem, &QAction::triggered, this, &TMainForm::SearchItemClick);
    addAction(SearchItem);
    ViewMenu()->addAction(SearchItem);
    connect(SearchForm, &TSearchForm::HitChosen, this, &TMainForm::ShowSearchHit);
    connect(SearchForm, &TSearchForm::CloseRequested, this, &TMainForm::CloseSearchPanel);
}

int TMainForm::SearchPanelWidth() const
{
    return SearchForm && !SearchForm->isHidden() ? SearchWidth : 0;
}

void TMainForm::SearchItemClick()
{
    if (SearchForm->isHidden()) {
        SearchForm->show();
        FitToScreen();
    }
    SearchForm->Query->setFocus();
    SearchForm->Query->selectAll();
    SearchForm->Search(FDocument.get());
}

void TMainForm::CloseSearchPanel()
{
    if (SearchForm->isHidden())
        return;
    SearchForm->hide();
    FitToScreen();
    FPage->setFocus();
}

void TMainForm::ShowSearchHit(TNode* N, const QStringList& Words)
{
    // A hit of a node that is gone (another Guide, a node deleted) is searched for anew.
    bool known = false;
    if (FDocument)
        for (const TNode* n : FDocument->Nodes)
            known = known || n == N;
    if (!known) {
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
