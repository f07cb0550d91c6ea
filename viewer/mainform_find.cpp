// The main window's reading aids: copying from the page, the find bar, zoom, and links that lead nowhere or
// out to the web.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <array>

#include "core/amigaguide.h"
#include "core/document.h"
#include "services/inifiles.h"
#include "viewer/display.h"
#include "viewer/mainform.h"

namespace {

const char* const ZoomSection = "CONFIG";
const char* const ZoomKey = "ZoomPoints";
constexpr int StandardPoints = 10;
// The page's font sizes in points; the window grows with them to keep 80 columns.
constexpr std::array<int, 15> ZoomSteps{6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 28};

bool IsWebAddress(const QString& anchor)
{
    return anchor.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           anchor.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool Inside(const QWidget* w, const QWidget* container)
{
    return container && w && (w == container || container->isAncestorOf(w));
}

} // namespace

// Copy goes in before the menu's first action, with a separator after it, so it always sits at
// index 0; ShowPageMenu relies on that when it hides every action after the first.
void TMainForm::BuildFindCommands()
{
    // The page's context menu: Copy first, then the advanced source views (shown only when they work).
    CopyItem = new QAction(QStringLiteral("Copy"), this);
    CopyItem->setObjectName(QStringLiteral("CopyItem"));
    connect(CopyItem, &QAction::triggered, this, &TMainForm::CopyItemClick);
    QAction* first = PageMenu->actions().value(0);
    PageMenu->insertAction(first, CopyItem);
    PageMenu->insertSeparator(first);

    FindBar = new QWidget(centralWidget());
    FindBar->setObjectName(QStringLiteral("FindBar"));
    auto* row = new QHBoxLayout(FindBar);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(4);
    auto* caption = new QLabel(QStringLiteral("Find:"), FindBar);
    FindEdit = new QLineEdit(FindBar);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    FindEdit->setClearButtonEnabled(true);
    FindEdit->setAccessibleName(QStringLiteral("Find"));
    auto* prev = new QToolButton(FindBar);
    prev->setText(QStringLiteral("Previous"));
    prev->setToolTip(QStringLiteral("Previous hit (Shift+F3)"));
    auto* next = new QToolButton(FindBar);
    next->setText(QStringLiteral("Next"));
    next->setToolTip(QStringLiteral("Next hit (Enter, F3)"));
    FindCaseBox = new QCheckBox(QStringLiteral("Match case"), FindBar);
    FindCaseBox->setObjectName(QStringLiteral("FindCaseBox"));
    FindCountLbl = new QLabel(FindBar);
    FindCountLbl->setObjectName(QStringLiteral("FindCountLbl"));
    // The label keeps the width of the longest count it can show, so the row does not jump as the
    // count changes.
    FindCountLbl->setMinimumWidth(FindCountLbl->fontMetrics().horizontalAdvance(QStringLiteral("99999 of 99999")));
    auto* close = new QToolButton(FindBar);
    close->setText(QStringLiteral("X"));
    close->setToolTip(QStringLiteral("Close the find bar (Esc)"));
    close->setAutoRaise(true);
    // These controls take no focus, so a click on them leaves the keys with FindEdit and typing
    // goes on into the search.
    for (QWidget* w : std::initializer_list<QWidget*>{prev, next, FindCaseBox, close})
        w->setFocusPolicy(Qt::NoFocus);
    row->addWidget(caption);
    row->addWidget(FindEdit, 1);
    row->addWidget(prev);
    row->addWidget(next);
    row->addWidget(FindCaseBox);
    row->addWidget(FindCountLbl);
    row->addWidget(close);
    // The bar is placed just below the page, and only when the central layout is a QVBoxLayout.
    if (auto* col = qobject_cast<QVBoxLayout*>(centralWidget()->layout()))
        col->insertWidget(col->indexOf(FPage) + 1, FindBar);
    FindBar->hide();

    // Each change to the text or to the case box searches again, moves forward to a hit and
    // refreshes the count; setting FindEdit's text from code runs this too.
    auto refind = [this] {
        FPage->FindText(FindEdit->text(), FindCaseBox->isChecked());
        FPage->NextHit(true);
        UpdateFindCount();
    };
    connect(FindEdit, &QLineEdit::textChanged, this, refind);
    connect(FindCaseBox, &QCheckBox::toggled, this, refind);
    connect(prev, &QToolButton::clicked, this, [this] { FindNextClick(false); });
    connect(next, &QToolButton::clicked, this, [this] { FindNextClick(true); });
    connect(close, &QToolButton::clicked, this, &TMainForm::FindCloseClick);

    // Links that lead nowhere, and zoom by the wheel.
    FPage->SetLinkProblem([this](const QString& href) { return LinkProblem(href); });
    connect(FPage, &TDisplay::ZoomRequested, this, &TMainForm::ZoomBy);
}

// A stored size is used only when it is exactly one of ZoomSteps: a stored 15 is ignored and the
// page keeps the standard size. It is then capped to what fits, so a stored 28 on a narrow screen
// may come back as 16.
void TMainForm::ApplyZoomSetting()
{
    // After the window is shown: polishing it sets the page's font back to the standard one.
    const int points = INI().ReadInteger(QLatin1String(ZoomSection), QLatin1String(ZoomKey), StandardPoints);
    if (std::find(ZoomSteps.begin(), ZoomSteps.end(), points) != ZoomSteps.end())
        SetZoomPoints(qMin(points, LargestFittingZoom()));
}

// The steps are tried from the largest down: the page's font is set to each size, and the first
// one whose WidthFor fits in the screen's available width, less the frame, wins. When none fits,
// the result is 6. With no screen, it is 28.
int TMainForm::LargestFittingZoom() const
{
    const QScreen* s = screen();
    if (!s)
        return ZoomSteps.back();
    // This is the width the window frame adds, never below zero.
    const int frame = qMax(0, frameGeometry().width() - geometry().width());
    const int room = s->availableGeometry().width() - frame;
    QFont font = FPage->font();
    for (auto it = ZoomSteps.rbegin(); it != ZoomSteps.rend(); ++it) {
        font.setPointSize(*it);
        if (WidthFor(font) <= room)
            return *it;
    }
    return ZoomSteps.front();
}

void TMainForm::KeepOnScreen()
{
    const QScreen* s = screen();
    if (!s || !isVisible())
        return;
    const QRect room = s->availableGeometry();
    // The frame's size from the window's new size: the frame geometry may still hold the old one.
    const QRect frame = frameGeometry();
    const int w = width() + (frame.width() - geometry().width());
    const int h = height() + (frame.height() - geometry().height());
    // Each edge is clamped into the available area, with left and top winning when the window is
    // larger than the screen. For example, with room 0..1920, w 1000 and a left edge of 1500: x =
    // max(0, min(1500, 920)) = 920.
    const int x = qMax(room.left(), qMin(frame.left(), room.left() + room.width() - w));
    const int y = qMax(room.top(), qMin(frame.top(), room.top() + room.height() - h));
    if (x != frame.left() || y != frame.top())
        move(x, y);
}

void TMainForm::FitToScreen()
{
    FixWidth();
    // A side panel that would push the window past the screen takes the text a step or two smaller; the size
    // the reader chose comes back when there is room again (unless they zoomed in the meantime).
    const int now = FPage->FontPointSize(), fit = LargestFittingZoom();
    // FZoomBeforeFit keeps the reader's own size. At 20 with a fit of 16, it stores 20 and shows
    // 16. When the fit rises to 18, it shows 18 and keeps 20. At a fit of 22, it shows 20 and
    // clears the stored value.
    if (now > fit) {
        if (!FZoomBeforeFit)
            FZoomBeforeFit = now;
        SetZoomPoints(fit);
    } else if (FZoomBeforeFit && fit > now) {
        const int back = qMin(FZoomBeforeFit, fit);
        if (back == FZoomBeforeFit)
            FZoomBeforeFit = 0;
        SetZoomPoints(back);
    }
    // The window narrows to its minimum width, keeping its height, and is then moved back if that
    // left it partly off the screen.
    resize(minimumWidth(), height());
    KeepOnScreen();
}

void TMainForm::ShowPageMenu(const QPoint& Pos)
{
    // Copy is usable only with a selection. Every action after it, the separator included, shows
    // only in advanced mode with the editing commands.
    CopyItem->setEnabled(FPage->textCursor().hasSelection());
    // The source views come with the node editor in advanced mode.
    const bool sources = AdvancedMode() && FEditingCommands;
    const QList<QAction*> actions = PageMenu->actions();
    for (int i = 1; i < actions.size(); ++i)
        actions[i]->setVisible(sources);
    PageMenu->popup(FPage->mapToGlobal(Pos));
}

void TMainForm::CopyItemClick()
{
    const QString text = FPage->SelectedText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TMainForm::SelectAllItemClick()
{
    FPage->selectAll();
}

void TMainForm::FindItemClick()
{
    const QString selected = FPage->SelectedText();
    FindBar->show();
    // A one-line selection becomes the search text. A selection spanning lines is ignored and the
    // previous search text stays. Selecting all lets new typing replace it.
    if (!selected.isEmpty() && !selected.contains(u'\n'))
        FindEdit->setText(selected);
    FindEdit->setFocus();
    FindEdit->selectAll();
    UpdateFindCount();
}

void TMainForm::FindNextClick(bool Forward)
{
    // With nothing to look for, F3 or Next opens the bar instead. A negative result from NextHit
    // means there was no hit to go to, and the user hears a beep.
    if (FindEdit->text().isEmpty()) {
        FindItemClick();
        return;
    }
    if (FPage->NextHit(Forward) < 0)
        QApplication::beep();
    UpdateFindCount();
}

void TMainForm::FindCloseClick()
{
    FindBar->hide();
    // An empty search removes the hits from the page before the focus goes back to it.
    FPage->FindText(QString(), false);
    FPage->setFocus();
}

void TMainForm::UpdateFindCount()
{
    const int n = FPage->HitCount();
    // There are four texts: empty for no search, "No hits", a plain count while no hit is current,
    // or the current hit counted from one. For example, CurrentHit 2 with 5 hits shows "3 of 5".
    if (FindEdit->text().isEmpty())
        FindCountLbl->clear();
    else if (n == 0)
        FindCountLbl->setText(QStringLiteral("No hits"));
    else if (FPage->CurrentHit() < 0)
        FindCountLbl->setText(n == 1 ? QStringLiteral("1 hit") : QStringLiteral("%1 hits").arg(n));
    else
        FindCountLbl->setText(QStringLiteral("%1 of %2").arg(FPage->CurrentHit() + 1).arg(n));
    // A screen reader says the count through the find box, which has the focus.
    FindEdit->setAccessibleDescription(FindCountLbl->text());
}

void TMainForm::SetZoomPoints(int Points)
{
    // Asking for the present size changes nothing and stores nothing.
    if (Points == FPage->FontPointSize())
        return;
    QScrollBar* bar = FPage->verticalScrollBar();
    // The scroll position is kept as a fraction. A value of 300 of a maximum of 1200 gives 0.25,
    // which becomes 500 once the new maximum is 2000. A page that cannot scroll starts at the top.
    const double at = bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 0;
    FPage->SetFontPointSize(Points);
    FixWidth();
    resize(minimumWidth(), height());
    KeepOnScreen();
    // The page again at the new size (the renderer sizes the Spectrum font from the display's).
    if (FEditing)
        FPage->SetHTML(FPage->HTML());
    else
        Display(FNode);
    bar->setValue(qRound(at * bar->maximum()));
    // Every size that is applied is stored, so ApplyZoomSetting brings it back on the next start.
    INI().WriteInteger(QLatin1String(ZoomSection), QLatin1String(ZoomKey), Points);
    if (FindBar->isVisible())
        UpdateFindCount();
}

void TMainForm::ZoomBy(int Steps)
{
    // Any explicit zoom ends the size FitToScreen would bring back.
    FZoomBeforeFit = 0;
    const int now = FPage->FontPointSize();
    // The step at or above the present size; an odd size between steps moves to its neighbours.
    int i = int(std::lower_bound(ZoomSteps.begin(), ZoomSteps.end(), now) - ZoomSteps.begin());
    // For example, at 14 one step in takes the index of 14 (8) to 9, giving 16, and one step out
    // takes it to 7, giving 13. Above the last step, the index equals the table's size and is
    // clamped to 14, giving 28.
    if (Steps < 0 && (i >= int(ZoomSteps.size()) || ZoomSteps[size_t(i)] != now))
        ++Steps;
    int to = qBound(0, i + Steps, int(ZoomSteps.size()) - 1);
    // Zooming in stops where the window with 80 columns would no longer fit the screen.
    if (Steps > 0) {
        const int fit = LargestFittingZoom();
        // Zooming in falls back step by step while the target is above both the present size and
        // the fitting size. At 14 with a fit of 14, the target 16 falls to 14 and the user hears a
        // beep.
        while (to > 0 && ZoomSteps[size_t(to)] > now && ZoomSteps[size_t(to)] > fit)
            --to;
    }
    // A beep marks a zoom that changes nothing, or a zoom in that would make the text smaller.
    if (ZoomSteps[size_t(to)] == now || (Steps > 0 && ZoomSteps[size_t(to)] < now))
        QApplication::beep();
    else
        SetZoomPoints(ZoomSteps[size_t(to)]);
}

void TMainForm::ZoomReset()
{
    FZoomBeforeFit = 0;
    // With the remembered size cleared, a later FitToScreen will not bring back the size from
    // before the reset.
    SetZoomPoints(StandardPoints);
}

QString TMainForm::LinkProblem(const QString& Anchor) const
{
    // Only "#name" anchors can lead nowhere, and only while a document is open. An empty result
    // means the link is fine.
    if (!Anchor.startsWith(u'#') || !FDocument)
        return QString();
    const QString name = Anchor.mid(1);
    // A name is good when the document has the node or FileLinkTarget resolves it against the
    // document's file.
    if (FDocument->HasNode(name) || FileLinkTarget(FDocument->FileName, name))
        return QString();
    return QStringLiteral("No node called %1").arg(name);
}

QString TMainForm::LinkLabel(const QString& Anchor) const
{
    // The label has an order: a problem first, then a web address in full, then a node name
    // without its "#". Anything else gets no label.
    const QString problem = LinkProblem(Anchor);
    if (!problem.isEmpty())
        return problem;
    if (IsWebAddress(Anchor))
        return Anchor;
    return Anchor.startsWith(u'#') ? Anchor.mid(1) : QString();
}

bool TMainForm::FollowOtherLink(const QString& Anchor)
{
    // A true result means the link was dealt with here, either by opening a browser or by showing
    // its problem in LinkLbl. False leaves following it to the caller.
    if (IsWebAddress(Anchor)) {
        OpenWebLink(QUrl(Anchor));
        return true;
    }
    const QString problem = LinkProblem(Anchor);
    if (problem.isEmpty())
        return false;
    LinkLbl->setText(problem);
    return true;
}

void TMainForm::OpenWebLink(const QUrl& Url)
{
    if (!QDesktopServices::openUrl(Url))
        ReportError(QStringLiteral("Could not open %1 in the browser").arg(Url.toString()));
}

bool TMainForm::FindKeyDown(QWidget* Target, QKeyEvent* Key, bool& Consumed)
{
    // When this returns true, Consumed says whether the key is used up; false lets it go on to
    // Target. A false return leaves the key to other handling.
    Consumed = true;
    const int key = Key->key();
    // Only Shift, Ctrl and Alt count, so other modifiers such as the keypad flag do not stop a
    // match.
    const Qt::KeyboardModifiers mods = Key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // F3 works anywhere in the window, even in a box to type in. Shift turns it backwards.
    if (key == Qt::Key_F3 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        FindNextClick(mods == Qt::NoModifier);
        return true;
    }
    if (Inside(Target, FindBar)) {
        if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
            FindCloseClick();
            return true;
        }
        // Enter looks for the next hit, and Shift+Enter for the previous one. Other modifiers
        // leave the key to the edit.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (mods & ~Qt::ShiftModifier) == Qt::NoModifier) {
            FindNextClick(mods == Qt::NoModifier);
            return true;
        }
        if (key == Qt::Key_F && mods == Qt::ControlModifier) {
            FindItemClick();
            return true;
        }
        // Typing, and the edit's own keys (Ctrl+A, Ctrl+C, Ctrl+V...), stay with the find box.
        Consumed = false;
        return true;
    }
    // Another box to type in (the nodes filter, the search words) keeps its typing and its own editing keys: only
    // the window's Ctrl keys (find, zoom) reach past it.
    const bool editsText = Target != FPage && (qobject_cast<QLineEdit*>(Target) || qobject_cast<QTextEdit*>(Target));
    // Plus, equal, minus and underscore are accepted with Shift too, since on many layouts "+" and
    // "_" need Shift.
    if (editsText && !(mods == Qt::ControlModifier && (key == Qt::Key_F || key == Qt::Key_0)) &&
        !((mods & ~Qt::ShiftModifier) == Qt::ControlModifier &&
          (key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus || key == Qt::Key_Underscore))) {
        Consumed = false;
        return true;
    }
    if (key == Qt::Key_Escape && mods == Qt::NoModifier && FindBar->isVisible()) {
        FindCloseClick();
        return true;
    }
    // Plus and equal share a key when unshifted, as do minus and underscore, so both of each pair
    // zoom.
    if ((mods & ~Qt::ShiftModifier) == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            ZoomBy(1);
            return true;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            ZoomBy(-1);
            return true;
        default:
            break;
        }
    }
    // Other Ctrl keys return false and are left to other handling.
    if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_0:
            ZoomReset();
            return true;
        case Qt::Key_C:
            CopyItemClick();
            return true;
        case Qt::Key_A:
            SelectAllItemClick();
            return true;
        case Qt::Key_F:
            FindItemClick();
            return true;
        default:
            return false;
        }
    }
    // Shift with the cursor keys selects on the page, as in any text.
    if (mods == Qt::ShiftModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier)) {
        const bool ctrl = mods & Qt::ControlModifier;
        QTextCursor::MoveOperation op = QTextCursor::NoMove;
        switch (key) {
        case Qt::Key_Left:
            op = ctrl ? QTextCursor::PreviousWord : QTextCursor::Left;
            break;
        case Qt::Key_Right:
            op = ctrl ? QTextCursor::NextWord : QTextCursor::Right;
            break;
        case Qt::Key_Up:
            op = QTextCursor::Up;
            break;
        case Qt::Key_Down:
            op = QTextCursor::Down;
            break;
        case Qt::Key_Home:
            op = ctrl ? QTextCursor::Start : QTextCursor::StartOfLine;
            break;
        case Qt::Key_End:
            op = ctrl ? QTextCursor::End : QTextCursor::EndOfLine;
            break;
        default:
            return false;
        }
        FPage->ExtendSelection(op);
        return true;
    }
    return false;
}
