// History both ways: the Forward button beside Back, Alt+Left/Alt+Right, Backspace, the mouse's back and forward
// buttons, and the scroll position each page had when it was left.
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QTransform>

#include "viewer/display.h"
#include "viewer/icons.h"
#include "viewer/mainform.h"

// Backspace (and Delete) belong to a control that edits text.
bool EditsText(QObject* o)
{
    // A line edit and a spin box always edit text, a combo box only when editable, and text edits
    // only when not read-only. This way Backspace on a read-only page still goes back.
    if (qobject_cast<QLineEdit*>(o) || qobject_cast<QAbstractSpinBox*>(o))
        return true;
    if (auto* c = qobject_cast<QComboBox*>(o))
        return c->isEditable();
    if (auto* t = qobject_cast<QTextEdit*>(o))
        return !t->isReadOnly();
    if (auto* t = qobject_cast<QPlainTextEdit*>(o))
        return !t->isReadOnly();
    return false;
}

void TMainForm::BuildHistoryCommands()
{
    // The button starts disabled and sits just after BackBtn, but only when the panel's layout is
    // a QHBoxLayout.
    ForwardBtn = new QPushButton(QStringLiteral("Forward"), NavPanel);
    ForwardBtn->setObjectName(QStringLiteral("ForwardBtn"));
    ForwardBtn->setToolTip(QStringLiteral("Go Forward in History"));
    // Back's arrow turned round, after the caption.
    ForwardBtn->setIcon(QIcon(icons::ForTag(2, 16).pixmap(16, 16).transformed(QTransform().scale(-1, 1))));
    ForwardBtn->setLayoutDirection(Qt::RightToLeft);
    ForwardBtn->setFocusPolicy(Qt::NoFocus);
    ForwardBtn->setMinimumWidth(NavButtonWidth);
    ForwardBtn->setEnabled(false);
    if (auto* row = qobject_cast<QHBoxLayout*>(NavPanel->layout()))
        row->insertWidget(row->indexOf(BackBtn) + 1, ForwardBtn);
    connect(ForwardBtn, &QPushButton::clicked, this, &TMainForm::ForwardBtnClick);
}

void TMainForm::ForwardBtnClick()
{
    // The last entry of FForward is the page to go to; with none, nothing happens.
    if (!FForward.isEmpty())
        Show(FForward.last(), true);
}

void TMainForm::ClearHistory()
{
    // The page lists and their scroll lists are cleared together, and Forward is disabled, so
    // nothing from an earlier document can be revisited.
    FPath.clear();
    FPathScroll.clear();
    FForward.clear();
    FForwardScroll.clear();
    if (ForwardBtn)
        ForwardBtn->setEnabled(false);
}

bool TMainForm::HistoryEvent(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    // Only events on widgets of this window count. The mouse's back and forward buttons are
    // swallowed, while other presses pass on.
    if (!w || w->window() != this)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton b = static_cast<QMouseEvent*>(event)->button();
        if (b == Qt::BackButton)
            BackBtnClick();
        else if (b == Qt::ForwardButton)
            ForwardBtnClick();
        return b == Qt::BackButton || b == Qt::ForwardButton;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods == Qt::AltModifier && key->key() == Qt::Key_Left) {
        BackBtnClick();
        return true;
    }
    if (mods == Qt::AltModifier && key->key() == Qt::Key_Right) {
        ForwardBtnClick();
        return true;
    }
    // Backspace goes back only outside a control that edits text, where it would delete instead.
    if (mods == Qt::NoModifier && key->key() == Qt::Key_Backspace && !EditsText(watched)) {
        BackBtnClick();
        return true;
    }
    return false;
}

void TMainForm::RestoreScroll(int Value)
{
    QScrollBar* bar = FPage->verticalScrollBar();
    // The scroll bar clamps the value to its present maximum. A retry after the event loop runs
    // again, but only while the same node is still shown.
    bar->setValue(Value);
    // A long page may finish its layout only later; try again once it has.
    if (bar->value() != Value)
        QTimer::singleShot(0, this, [this, Value, N = FNode] {
            if (FNode == N)
                FPage->verticalScrollBar()->setValue(Value);
        });
}
