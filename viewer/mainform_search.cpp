// Search the Guide (Ctrl+Shift+F): the search window, and the chosen node shown with its hits highlighted.
#include <QAction>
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
    // Every hit highlighted, the first one in view.
    QList<QTextEdit::ExtraSelection> marks;
    QTextDocument* doc = FPage->document();
    QTextCursor first;
    for (const QString& w : Words)
        for (QTextCursor c = doc->find(w); !c.isNull(); c = doc->find(w, c)) {
            QTextEdit::ExtraSelection s;
            s.cursor = c;
            s.format.setBackground(QColor(255, 230, 0));
            s.format.setForeground(Qt::black);
            marks << s;
            if (first.isNull() || c.selectionStart() < first.selectionStart())
                first = c;
        }
    FPage->setExtraSelections(marks);
    if (!first.isNull()) {
        QTextCursor at(doc);
        at.setPosition(first.selectionStart());
        FPage->setTextCursor(at);
        FPage->ensureCursorVisible();
    }
}
