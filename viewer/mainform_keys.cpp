// The keyboard's share of the main window: a mnemonic on every menu and item, F10 into the menus, the Help menu
// with F1, the desktop's standard keys beside the program's own letters, and Tab and Enter on the buttons.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTextEdit>
#include <QToolButton>

#include "core/document.h"
#include "viewer/accessnames.h"
#include "viewer/display.h"
#include "viewer/mainform.h"
#include "viewer/nodespanel.h"

namespace {

// The letter after a single "&" of Text (lower case), or a null character.
QChar MnemonicOf(const QString& Text)
{
    for (qsizetype i = 0; i + 1 < Text.size(); ++i)
        if (Text[i] == u'&') {
            if (Text[i + 1] != u'&')
                return Text[i + 1].toLower();
            ++i;
        }
    return QChar();
}

} // namespace

void GiveMnemonics(const QList<QAction*>& Actions)
{
    QSet<QChar> used;
    for (const QAction* a : Actions)
        if (const QChar m = MnemonicOf(a->text()); !m.isNull())
            used.insert(m);
    for (QAction* a : Actions) {
        const QString text = a->text();
        if (a->isSeparator() || text.isEmpty() || !MnemonicOf(text).isNull())
            continue;
        // The caption before a shown key ("Open\tCtrl+O"); the first letters of its words first, then any other.
        const qsizetype end = text.contains(u'\t') ? text.indexOf(u'\t') : text.size();
        qsizetype at = -1;
        for (int pass = 0; pass < 2 && at < 0; ++pass)
            for (qsizetype i = 0; i < end; ++i) {
                const QChar c = text[i];
                const bool wordStart = i == 0 || !text[i - 1].isLetterOrNumber();
                if (c.isLetterOrNumber() && c != u'&' && (pass == 1 || wordStart) && !used.contains(c.toLower())) {
                    at = i;
                    break;
                }
            }
        if (at < 0)
            continue;
        used.insert(text[at].toLower());
        a->setText(text.left(at) + u'&' + text.mid(at));
    }
}

void TMainForm::BuildKeyCommands()
{
    // Every window names its controls for assistive technology when it shows; the page shows its links.
    InstallAccessibleNames();

    // Help, last in the menu bar; F1 works in the plain viewer too, whose menu bar is hidden.
    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    HelpItem = help->addAction(QStringLiteral("Tarnbrook Help"), this, [this] { ShowHelp(QString()); });
    HelpItem->setShortcut(QKeySequence(Qt::Key_F1));
    HelpItem->setShortcutContext(Qt::WindowShortcut);
    addAction(HelpItem);
    KeyboardHelpItem = help->addAction(QStringLiteral("Keyboard"), this, [this] { ShowHelp(QStringLiteral("KEYS")); });

    ExitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    ExitItem->setShortcutContext(Qt::WindowShortcut);
    addAction(ExitItem);
    SetupItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    SetupItem->setShortcutContext(Qt::WindowShortcut);
    addAction(SetupItem);

    // F10 opens the first menu, as Alt does with a letter.
    auto* menus = new QAction(this);
    menus->setShortcut(QKeySequence(Qt::Key_F10));
    menus->setShortcutContext(Qt::WindowShortcut);
    connect(menus, &QAction::triggered, this, [this] {
        if (menuBar()->isHidden())
            return;
        for (QAction* a : menuBar()->actions())
            if (a->isVisible() && a->isEnabled()) {
                menuBar()->setActiveAction(a);
                return;
            }
    });
    addAction(menus);

    // Every menu gets its letters: the bar's now, the items' whenever a menu opens (the recent Guides change).
    GiveMnemonics(menuBar()->actions());
    QList<QMenu*> all = findChildren<QMenu*>();
    for (QMenu* m : all)
        connect(m, &QMenu::aboutToShow, this, [m] { GiveMnemonics(m->actions()); });

    // The buttons take the focus from Tab (not from a click, which leaves it on the page) and show it.
    for (QAbstractButton* b : ActionPanel->findChildren<QAbstractButton*>())
        b->setFocusPolicy(Qt::TabFocus);
    for (QAbstractButton* b : NavPanel->findChildren<QAbstractButton*>())
        b->setFocusPolicy(Qt::TabFocus);
    // The style draws no focus on a tool button: a frame in the highlight colour shows it.
    const QString focusFrame =
        QStringLiteral("QToolButton:focus { border: 2px solid palette(highlight); border-radius: 3px; }");
    ActionPanel->setStyleSheet(focusFrame);
    NavPanel->setStyleSheet(focusFrame);
    // Tab goes the way the eye reads the window: the buttons above, the nodes, the page, the find bar, the buttons
    // below.
    QList<QWidget*> order{LoadBtn,      SaveBtn,       NewBtn,    GuideEditBtn, AddBtn,
                          NodeEditBtn,  DeleteNodeBtn, LinkBtn,   OrderBtn,     ImportImageBtn,
                          ViewBLOBsBtn, StyleColors,   StyleFont, SetupBtn,     ContextMenuBtn};
    if (NodesPanel)
        order << NodesPanel;
    order << FPage << FindEdit << FindCaseBox << BackBtn << ForwardBtn << IndexBtn << ContentBtn << MainBtn << PrevBtn
          << NextBtn;
    order.removeAll(nullptr);
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The keys start with the page (the arrows scroll it), not with the first button.
    FPage->setFocus();
}

void TMainForm::ShowHelp(const QString& Node)
{
    if (!ConfirmDropChanges())
        return;
    LoadBuiltInGuide();
    if (!FDocument)
        return;
    FNewDocument = false;
    IndexBtn->setEnabled(!FDocument->Index.isEmpty());
    if (!Node.isEmpty() && FDocument->HasNode(Node))
        Show(Node, true);
    UpdateDocumentCommands();
    FPage->setFocus();
}

bool TMainForm::DesktopKeyDown(QWidget* Target, int Key, Qt::KeyboardModifiers Mods)
{
    // Enter on a button that has the focus presses it, as Space does.
    auto* button = qobject_cast<QAbstractButton*>(Target);
    if (button && (Key == Qt::Key_Return || Key == Qt::Key_Enter) && Mods == Qt::NoModifier) {
        if (button->isEnabled())
            button->animateClick();
        return true;
    }
    if (Mods != Qt::ControlModifier)
        return false;
    // Ctrl+W closes the plain viewer; in the full window it stays one of the Ctrl keys that do nothing.
    if (Key == Qt::Key_W) {
        if (ActionPanel->isHidden())
            close();
        return true;
    }
    // Ctrl+Home and Ctrl+End: the top and the end of the page (a box to type in keeps them).
    const bool editsText = Target != FPage && (qobject_cast<QLineEdit*>(Target) || qobject_cast<QTextEdit*>(Target));
    if ((Key == Qt::Key_Home || Key == Qt::Key_End) && !editsText) {
        const bool top = Key == Qt::Key_Home;
        FPage->moveCursor(top ? QTextCursor::Start : QTextCursor::End);
        QScrollBar* bar = FPage->verticalScrollBar();
        bar->setValue(top ? bar->minimum() : bar->maximum());
        return true;
    }
    return false;
}
