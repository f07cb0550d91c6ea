/*
 * Fills in accessible names and descriptions that widgets lack, and exposes the links of a
 * TDisplay page to assistive technology. InstallAccessibleNames registers PageLinksFactory and an
 * application-wide TNamer filter. Each time a top-level window is shown, TNamer has NameControls
 * ask MadeAccessibleName about every widget in that window. For input controls, MadeAccessibleName
 * uses LabelText, which tries in turn a buddy label, the layout neighbour, the nearest label on
 * screen and a group box title. The factory gives a page's viewport a TPageLinksAccessible, which
 * registers one TLinkAccessible per link and rebuilds them when the document or its revision
 * changes.
 */
#include "viewer/accessnames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>
#include <QTextEdit>
#include <QWindow>

#include "viewer/display.h"

namespace {

// A hint as a name: its first sentence, without the key in brackets ("Next hit (Enter, F3)" names "Next hit").
QString NameFromHint(QString hint)
{
    // Only the first line counts. A bracket at position 0 is not cut, so a hint that starts with
    // "(" stays whole.
    hint = hint.section(u'\n', 0, 0).trimmed();
    const qsizetype bracket = hint.indexOf(u'(');
    if (bracket > 0)
        hint = hint.left(bracket).trimmed();
    return hint;
}

bool TakesInput(const QWidget* w)
{
    // These are the controls that take their name from a nearby label. MadeAccessibleName handles
    // buttons separately and names every other kind of widget nothing.
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QSlider*>(w);
}

// A label, or a radio or check button, that can name the box after it; null for anything else.
const QWidget* Namer(const QWidget* w)
{
    if (qobject_cast<const QLabel*>(w) || qobject_cast<const QRadioButton*>(w) || qobject_cast<const QCheckBox*>(w))
        return w;
    return nullptr;
}

// The label just before w in its layout (left of it in a row, or in the column before it in a grid), or null. A
// radio or check button there names the box too: "Pages from [ 1 ]" in a row, where the button governs the box.
const QWidget* LabelBefore(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    // Without a parent layout there is nothing to search.
    if (!parent || !parent->layout())
        return nullptr;
    // The search goes breadth-first through nested layouts, because w may sit in a sub-layout of
    // the parent's top layout.
    QList<QLayout*> layouts{parent->layout()};
    while (!layouts.isEmpty()) {
        QLayout* layout = layouts.takeFirst();
        const int at = layout->indexOf(const_cast<QWidget*>(w));
        if (at >= 0) {
            if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
                int row = 0, column = 0, rows = 0, columns = 0;
                grid->getItemPosition(at, &row, &column, &rows, &columns);
                // An empty cell to the left gives no item, and so no label.
                QLayoutItem* left = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
                return left ? Namer(left->widget()) : nullptr;
            }
            // In a box layout the previous item is the one to the left in a row or above in a
            // column. A spacer there has no widget, so Namer gets null and returns null.
            QLayoutItem* before = at > 0 ? layout->itemAt(at - 1) : nullptr;
            return before ? Namer(before->widget()) : nullptr;
        }
        // Sub-layouts of this layout are queued, to be searched after the layouts already waiting.
        for (int i = 0; i < layout->count(); ++i)
            if (QLayout* inner = layout->itemAt(i)->layout())
                layouts << inner;
    }
    return nullptr;
}

// The text of the label that names w: its buddy label, else the label before it in its layout, else the label just
// left of it on its row or just above it on the screen; empty when there is none.
QString LabelText(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    if (!parent)
        return QString();
    // Only direct children of w's parent count, both for the buddy check and for the search by
    // position.
    const QList<QLabel*> labels = parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // A label made w's buddy names it before any guess by position.
    for (const QLabel* l : labels)
        if (l->buddy() == w)
            return l->text();
    if (const QWidget* before = LabelBefore(w)) {
        const auto* l = qobject_cast<const QLabel*>(before);
        // Namer returns only labels, radio buttons and check buttons, so anything that is not a
        // label is a button here.
        const QString text = l ? l->text() : static_cast<const QAbstractButton*>(before)->text();
        // A label with a buddy names that buddy, not w. Blank text falls through to the search by
        // position.
        if (!(l && l->buddy()) && !text.trimmed().isEmpty())
            return text;
    }
    const QRect r = w->geometry();
    const QLabel* best = nullptr;
    int bestDistance = 0;
    for (const QLabel* l : labels) {
        if (l->isHidden() || l->text().trimmed().isEmpty() || l->buddy())
            continue;
        const QRect g = l->geometry();
        int distance = -1;
        // The first branch is a label ending at most 2 px past w's left edge while overlapping it
        // vertically, scored by the horizontal gap. The second is a label above w, overlapping it
        // horizontally, scored by twice the vertical gap. For example, a label 10 px to the left
        // scores 10 and one 10 px above scores 20, so the label to the left wins.
        if (g.right() <= r.left() + 2 && g.bottom() >= r.top() && g.top() <= r.bottom())
            distance = r.left() - g.right();
        else if (g.bottom() <= r.top() + 2 && g.left() < r.right() && g.right() > r.left())
            distance = 2 * (r.top() - g.bottom());
        // Labels 200 or more away are ignored, and on a tie the first label found stays.
        if (distance >= 0 && distance < 200 && (!best || distance < bestDistance)) {
            best = l;
            bestDistance = distance;
        }
    }
    if (best)
        return best->text();
    // The last resort is the title of the nearest enclosing group box below the window.
    for (const QWidget* up = parent; up && !up->isWindow(); up = up->parentWidget())
        if (const auto* box = qobject_cast<const QGroupBox*>(up); box && !box->title().isEmpty())
            return box->title();
    return QString();
}

QString StripAmpersand(QString s)
{
    // Mnemonic markers are dropped, but a doubled ampersand is kept as one: "Save && &Quit"
    // becomes "Save & Quit". \x01 holds the doubled pairs out of the way while single ampersands
    // are removed.
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(u'&');
    s.replace(u'\x01', u'&');
    return s;
}

// One link of the page, for assistive technology: its text as the name, "follow" as its action.
class TLinkAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TLinkAccessible(TDisplay* Page, const TDisplay::TLink& Link) : FPage(Page), FLink(Link) {}

    // The QPointer goes null when the page is destroyed, so the interface then reports itself
    // invalid and every method falls back to an empty value.
    bool isValid() const override { return !FPage.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FPage ? FPage->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        // The link's parent is the viewport's interface, which is the TPageLinksAccessible that
        // lists it.
        return FPage ? QAccessible::queryAccessibleInterface(FPage->viewport()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return FLink.Text;
        if (t == QAccessible::Description && FPage) {
            const QString problem = FPage->LinkProblem(FLink.Href);
            if (!problem.isEmpty())
                return problem;
            // A reported problem with the link replaces the plain description. A leading '#' is
            // dropped, so "#intro" reads "Link to intro".
            return QStringLiteral("Link to %1").arg(FLink.Href.startsWith(u'#') ? FLink.Href.mid(1) : FLink.Href);
        }
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!FPage)
            return QRect();
        QTextCursor c(FPage->document());
        c.setPosition(FLink.Start);
        const QRect a = FPage->cursorRect(c);
        c.setPosition(FLink.End);
        const QRect b = FPage->cursorRect(c);
        // cursorRect gives thin carets in viewport coordinates. On one line the result spans from
        // the start caret to the end caret. When the link wraps, it is the union of the two
        // carets' rectangles. The result is then mapped to screen coordinates.
        const QRect r = a.top() == b.top() ? QRect(a.topLeft(), b.bottomRight()) : a.united(b);
        return QRect(FPage->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.focusable = true;
        s.linked = true;
        s.traversed = false;
        if (FPage) {
            // Only the link whose start matches the page's focused link is focused, and only while
            // the page itself has focus.
            s.focused = FPage->hasFocus() && FPage->FocusedLinkStart() == FLink.Start;
            const QRect shown(FPage->viewport()->mapToGlobal(QPoint(0, 0)), FPage->viewport()->size());
            s.invisible = !FPage->isVisible();
            // Offscreen means the link lies wholly outside the viewport's area on screen, as when
            // it is scrolled out of view.
            s.offscreen = !shown.intersects(rect());
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The action interface is the only extra interface this object gives.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {FollowAction()}; }
    QString localizedActionDescription(const QString&) const override { return QStringLiteral("Follows the link"); }
    void doAction(const QString& name) override
    {
        // Both this class's own "follow" action and the standard press action follow the link.
        if (FPage && (name == FollowAction() || name == pressAction()))
            FPage->FollowLink(FLink.Href);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {QStringLiteral("Return")}; }
    static QString FollowAction() { return QStringLiteral("follow"); }

private:
    QPointer<TDisplay> FPage;
    TDisplay::TLink FLink;
};

// The page's view area: it holds the links of the page shown, made anew whenever the page changes.
class TPageLinksAccessible : public QAccessibleWidget {
public:
    explicit TPageLinksAccessible(QWidget* Viewport) : QAccessibleWidget(Viewport, QAccessible::Grouping) {}
    // The links stay with the accessibility cache, which deletes every interface it holds when it goes.

    TDisplay* Page() const { return qobject_cast<TDisplay*>(widget()->parentWidget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Links of the page");
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(Links().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const auto& links = Links();
        // Indexes are positions in the id list, in the order page->Links() returned the links.
        return index >= 0 && index < links.size() ? QAccessible::accessibleInterface(links[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* c) const override
    {
        const auto& links = Links();
        for (int i = 0; i < links.size(); ++i)
            if (QAccessible::accessibleInterface(links[i]) == c)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (QAccessible::Id id : Links())
            if (QAccessibleInterface* c = QAccessible::accessibleInterface(id); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }

private:
    const QList<QAccessible::Id>& Links() const
    {
        TDisplay* page = Page();
        const QTextDocument* doc = page ? page->document() : nullptr;
        // The links are rebuilt when the page shows another document, or when its document has
        // changed since the list was made. With no page there is no document, so every call drops
        // the list and leaves it empty.
        if (doc != FDocument || !doc || doc->revision() != FRevision) {
            // The old interfaces are unregistered first, so ids of links that are gone are not
            // left behind.
            Drop();
            FDocument = doc;
            FRevision = doc ? doc->revision() : -1;
            if (page)
                for (const TDisplay::TLink& l : page->Links())
                    FIds.append(QAccessible::registerAccessibleInterface(new TLinkAccessible(page, l)));
        }
        return FIds;
    }
    void Drop() const
    {
        for (QAccessible::Id id : std::as_const(FIds))
            QAccessible::deleteAccessibleInterface(id);
        FIds.clear();
    }
    // These fields are mutable because const accessors such as childCount rebuild the list on
    // demand.
    mutable QList<QAccessible::Id> FIds;
    mutable const QTextDocument* FDocument = nullptr;
    mutable int FRevision = -1;
};

QAccessibleInterface* PageLinksFactory(const QString&, QObject* object)
{
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    auto* page = qobject_cast<TDisplay*>(w->parentWidget());
    // Only a widget that is a TDisplay's viewport gets this interface. For any other widget the
    // factory returns null, and Qt builds its usual interface instead.
    if (page && page->viewport() == w)
        return new TPageLinksAccessible(w);
    return nullptr;
}

class TNamer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every show of a top-level window names its controls again, which catches widgets added
        // since the window was last shown.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow())
                NameControls(w);
        }
        // The filter only watches. Returning false lets the Show event go on to the window.
        return false;
    }
};

} // namespace

QString MadeAccessibleName(const QWidget* w)
{
    // A name already set, by code or by an earlier pass, is kept, and the empty result tells
    // NameControls to leave it.
    if (!w->accessibleName().isEmpty())
        return QString();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        const QString text = StripAmpersand(b->text()).trimmed();
        // A caption of signs only ("<<", "X") says nothing read aloud: the hint names the button then.
        const bool words = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
        // A caption with a letter or digit and more than one character is left as the button's own
        // name, so "OK" gets nothing here, while "X" and "<<" go on to the hint.
        if (words && text.size() > 1)
            return QString();
        QString hint = NameFromHint(b->toolTip());
        // "..." beside a box: the desktop's sign for choosing a file or folder.
        if (hint.isEmpty() && (text == QStringLiteral("...") || text == QStringLiteral("\u2026")))
            hint = QStringLiteral("Browse");
        // The clear button inside a box to type in.
        if (hint.isEmpty() && text.isEmpty() && qobject_cast<const QLineEdit*>(b->parentWidget()))
            hint = QStringLiteral("Clear");
        // With no hint and no special case, the bare caption is returned, which may be empty.
        return hint.isEmpty() ? text : hint;
    }
    if (TakesInput(w)) {
        // The box a drop-down list types in goes by the list's name.
        if (const auto* combo = qobject_cast<const QComboBox*>(w->parentWidget()); combo && combo->lineEdit() == w) {
            const QString own = combo->accessibleName();
            // Calling this function on the combo box reaches the input branch, because a combo box
            // takes input, so the combo box's own label names the box.
            return own.isEmpty() ? MadeAccessibleName(combo) : own;
        }
        QString name = StripAmpersand(LabelText(w)).trimmed();
        // A label such as "&Width:" yields "Width".
        if (name.endsWith(u':'))
            name.chop(1);
        if (name.isEmpty())
            name = NameFromHint(w->toolTip());
        if (name.isEmpty())
            if (const auto* e = qobject_cast<const QLineEdit*>(w))
                name = e->placeholderText();
        return name;
    }
    return QString();
}

void NameControls(QWidget* Window)
{
    QList<QWidget*> all = Window->findChildren<QWidget*>();
    all.prepend(Window);
    for (QWidget* w : std::as_const(all)) {
        // Scroll bars are never named or described.
        if (qobject_cast<QScrollBar*>(w))
            continue;
        const QString name = MadeAccessibleName(w);
        if (!name.isEmpty())
            w->setAccessibleName(name);
        // The tooltip becomes the description only when the widget has none, so descriptions set
        // in code stay.
        if (w->accessibleDescription().isEmpty() && !w->toolTip().isEmpty())
            w->setAccessibleDescription(w->toolTip());
    }
}

void InstallAccessibleNames()
{
    static bool installed = false;
    // Installation happens once per process. If no application object exists yet, nothing is
    // installed and a later call can still install.
    if (installed || !qApp)
        return;
    installed = true;
    QAccessible::installFactory(PageLinksFactory);
    // The filter is parented to the application, which deletes it.
    qApp->installEventFilter(new TNamer(qApp));
}
