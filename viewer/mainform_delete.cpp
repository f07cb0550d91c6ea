// Delete Node: the button and the Delete key, the question, and taking the node out of the window's history.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

#include "core/docedit.h"
#include "core/document.h"
#include "services/prompts.h"
#include "viewer/flowlayout.h"
#include "viewer/mainform.h"
#include "viewer/searchform.h"

// mainform_history.cpp: whether a control edits text (and keeps Backspace and Delete for itself).
bool EditsText(QObject* o);

namespace {

// Delete pressed anywhere in the main window but a text box: the Delete Node button, or a beep when it is not there.
class TDeleteKey : public QObject {
public:
    explicit TDeleteKey(TMainForm* form) : QObject(form), FForm(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        if (key->key() != Qt::Key_Delete || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !w ||
            w->window() != FForm || EditsText(w))
            return false;
        QToolButton* b = FForm->DeleteNodeBtn;
        if (b->isVisible() && b->isEnabled())
            b->click();
        else
            QApplication::beep();
        return true;
    }

private:
    TMainForm* FForm;
};

} // namespace

void TMainForm::BuildDeleteCommands()
{
    DeleteNodeBtn = new QToolButton(ActionPanel);
    DeleteNodeBtn->setObjectName(QStringLiteral("DeleteNodeBtn"));
    DeleteNodeBtn->setText(QStringLiteral("Delete Node"));
    DeleteNodeBtn->setToolTip(QStringLiteral("Delete the currently displayed node (Del)"));
    DeleteNodeBtn->setIcon(NodeEditBtn->icon());
    DeleteNodeBtn->setIconSize(NodeEditBtn->iconSize());
    DeleteNodeBtn->setToolButtonStyle(NodeEditBtn->toolButtonStyle());
    DeleteNodeBtn->setMinimumWidth(NodeEditBtn->minimumWidth());
    DeleteNodeBtn->setFixedHeight(NodeEditBtn->height());
    DeleteNodeBtn->setFocusPolicy(Qt::NoFocus);
    DeleteNodeBtn->setVisible(false);
    // Beside Edit Node.
    if (auto* row = dynamic_cast<TFlowLayout*>(ActionPanel->layout()))
        row->InsertWidgetAfter(NodeEditBtn, DeleteNodeBtn);
    connect(DeleteNodeBtn, &QToolButton::clicked, this, &TMainForm::DeleteNodeBtnClick);

    // The Delete key, where no text box takes it for itself: as the window's shortcut, and for the page and the
    // other controls of the window that do not edit text, also when the window is not the active one.
    DeleteNodeItem = new QAction(QStringLiteral("Delete Node"), this);
    DeleteNodeItem->setShortcut(QKeySequence(Qt::Key_Delete));
    DeleteNodeItem->setShortcutContext(Qt::WindowShortcut);
    connect(DeleteNodeItem, &QAction::triggered, this, [this] {
        if (DeleteNodeBtn->isVisible() && DeleteNodeBtn->isEnabled())
            DeleteNodeBtn->click();
        else
            QApplication::beep();
    });
    addAction(DeleteNodeItem);
    qApp->installEventFilter(new TDeleteKey(this));
}

void TMainForm::DeleteNodeBtnClick()
{
    if (!FDocument || !FNode) {
        QApplication::beep();
        return;
    }
    TNode* node = FNode;
    const QString question = DeleteNodeQuestion(*FDocument, *node);
    bool unlink = true;
    if (LinksTo(*FDocument, *node) > 0) {
        const int answer = Ask(QStringLiteral("Delete Node"),
                               question + QStringLiteral("\n\nThe links can become plain text or stay, leading "
                                                         "nowhere."),
                               {QStringLiteral("Delete, links become &text"), QStringLiteral("Delete, &keep the links"),
                                QStringLiteral("&Cancel")},
                               2, 0);
        if (answer == 2)
            return;
        unlink = answer == 0;
    } else if (Ask(QStringLiteral("Delete Node"), question, {QStringLiteral("&Delete"), QStringLiteral("&Cancel")}, 1,
                   0) != 0) {
        return;
    }
    RemoveNode(node, unlink);
}

bool TMainForm::RemoveNode(TNode* N, bool Unlink)
{
    if (!FDocument || !N)
        return false;
    try {
        DeleteNode(*FDocument, N, Unlink ? TDeadLinks::PlainText : TDeadLinks::Dangling);
    } catch (const TException& e) {
        ReportError(e.message());
        return false;
    }
    // Back and Forward no longer lead to it.
    auto drop = [N](QList<TNode*>& nodes, QList<int>& scrolls) {
        for (qsizetype i = nodes.size() - 1; i >= 0; --i)
            if (nodes[i] == N) {
                nodes.removeAt(i);
                if (i < scrolls.size())
                    scrolls.removeAt(i);
            }
    };
    drop(FPath, FPathScroll);
    drop(FForward, FForwardScroll);
    if (FNode == N) {
        FNode = nullptr;
        Show(!FPath.isEmpty() ? FPath.last() : FDocument->FirstNode, false);
    } else {
        Show(FNode, false); // its links to the node may have become text
    }
    SetModified();
    UpdateDocumentCommands();
    // The search window's list may hold the node.
    if (SearchForm && SearchForm->isVisible())
        SearchForm->Search(FDocument.get());
    return true;
}
