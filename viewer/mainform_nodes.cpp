// The nodes panel beside the page (F9).
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "core/document.h"
#include "viewer/display.h"
#include "viewer/mainform.h"
#include "viewer/nodespanel.h"
#include "viewer/searchform.h"

namespace {
constexpr int PanelWidth = 200;
}

QMenu* TMainForm::ViewMenu()
{
    for (QAction* a : menuBar()->actions())
        if (a->menu() && QString(a->text()).remove(u'&') == u"View")
            return a->menu();
    return menuBar()->insertMenu(OptionsMenu->menuAction(), new QMenu(QStringLiteral("View"), this))->menu();
}

void TMainForm::BuildNodesPanel()
{
    NodesPanel = new TNodesPanel(this);
    NodesPanel->setFixedWidth(PanelWidth);
    NodesPanel->hide();
    // The panel goes left of the page, in the page's place in the window's column.
    QLayout* col = centralWidget()->layout();
    auto* row = new QWidget(centralWidget());
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    delete col->replaceWidget(FPage, row);
    rowLayout->addWidget(NodesPanel);
    rowLayout->addWidget(FPage, 1);
    if (auto* box = qobject_cast<QBoxLayout*>(col))
        box->setStretchFactor(row, 1);

    NodesPanelItem = new QAction(QStringLiteral("Nodes Panel"), this);
    NodesPanelItem->setCheckable(true);
    NodesPanelItem->setShortcut(Qt::Key_F9);
    NodesPanelItem->setShortcutContext(Qt::WindowShortcut);
    connect(NodesPanelItem, &QAction::triggered, this, [this] { ToggleNodesPanel(); });
    addAction(NodesPanelItem); // F9 works while the menus are hidden too
    ViewMenu()->addAction(NodesPanelItem);
    connect(NodesPanel, &TNodesPanel::NodeChosen, this, [this](TNode* N) {
        if (N != FNode)
            Show(N, true);
    });
}

int TMainForm::NodesPanelWidth() const
{
    return NodesPanel && !NodesPanel->isHidden() ? PanelWidth : 0;
}

void TMainForm::ToggleNodesPanel()
{
    const bool show = NodesPanel->isHidden();
    const bool hadFocus = NodesPanel->isAncestorOf(QApplication::focusWidget());
    NodesPanel->setVisible(show);
    NodesPanelItem->setChecked(show);
    SyncNodesPanel();
    FitToScreen();
    // Shown, it takes the keys at once, so that typing filters the nodes instead of running the page's letter
    // commands; hidden, it gives them back to the page.
    if (show) {
        NodesPanel->Filter->setFocus();
        NodesPanel->Filter->selectAll();
    } else if (hadFocus) {
        FPage->setFocus();
    }
}

void TMainForm::SyncNodesPanel()
{
    if (NodesPanel && !NodesPanel->isHidden())
        NodesPanel->Sync(FDocument.get(), FNode);
    // The search's hits belong to one document: another one is searched anew.
    if (SearchForm && !SearchForm->isHidden() && SearchForm->Document() != FDocument.get())
        SearchForm->Search(FDocument.get());
}
