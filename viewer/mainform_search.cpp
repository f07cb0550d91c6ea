// Search the Guide (Ctrl+Shift+F): the search window, and the chosen node shown with its hits highlighted.
#include <QAction>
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
