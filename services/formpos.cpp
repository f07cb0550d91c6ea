/*
 * Saves and restores top-level window placements in the settings file, one entry per form name.
 * The section is named after the size of the whole desktop, so each screen layout keeps its own
 * placements. WindowPosStr writes the normal rectangle, relative to its monitor when there are
 * several, plus a MIN or MAX flag. LoadWindowPos reads it back, or without a record centres the
 * form by the Position set through SetFormPosition, then pulls the result onto a work area with
 * OnScreen. CommonFormCreate and CommonFormDestroy pair the two, and BesidePosition and
 * PlaceBeside put a window next to a main window.
 */
#include "services/formpos.h"

#include "services/inifiles.h"

#include <QApplication>
#include <QDebug>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

// QPointer becomes null once the widget is destroyed, so a deleted main form falls back to the
// QMainWindow test.
QPointer<QWidget> MainFormPtr;

// The position is kept as a dynamic Qt property on the widget, so form classes need no field for
// it.
const char* const PositionProperty = "Position";

bool IsMainForm(const QWidget* F)
{
    if (MainFormPtr)
        return F == MainFormPtr;
    return qobject_cast<const QMainWindow*>(F) != nullptr;
}

// Fixed dialogs keep their designed size; sizeable and borderless windows take the stored one.
bool IsSizeable(const QWidget* F)
{
    // Frameless is tested first, so a frameless window with equal minimum and maximum still counts
    // as sizeable.
    if (F->windowFlags() & Qt::FramelessWindowHint)
        return true;
    if (F->windowFlags() & Qt::MSWindowsFixedSizeDialogHint)
        return false;
    return F->minimumSize() != F->maximumSize();
}

QRect RestoredRect(const QWidget* F)
{
    // A maximised, minimised or full-screen geometry is not the one to restore, so the normal
    // geometry is used when Qt has a valid one.
    if (F->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) {
        const QRect normal = F->normalGeometry();
        if (normal.isValid())
            return normal;
    }
    return F->geometry();
}

} // namespace

void SetFormPosition(QWidget* F, TPosition Position)
{
    F->setProperty(PositionProperty, int(Position));
}

TPosition FormPosition(const QWidget* F)
{
    const QVariant v = F->property(PositionProperty);
    // Forms never given a position read as poDesigned.
    return v.isValid() ? TPosition(v.toInt()) : poDesigned;
}

void SetApplicationMainForm(QWidget* F)
{
    MainFormPtr = F;
}

QWidget* ApplicationMainForm()
{
    return MainFormPtr;
}

QString ScreenSizeStr()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The virtual geometry spans all screens, so adding or rearranging a monitor changes the
    // section; without a screen it is 0x0.
    const QSize size = screen ? screen->virtualGeometry().size() : QSize(0, 0);
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString ScreenConfigSection()
{
    // Two 1920x1080 screens side by side give "CONFIG.3840x1080".
    return QStringLiteral("CONFIG.") + ScreenSizeStr();
}

QString CoordStr(int Left, int Top, int Width, int Height)
{
    return QStringLiteral("%1,%2,%3,%4").arg(Left).arg(Top).arg(Width).arg(Height);
}

QString WindowPosStr(const QWidget* F)
{
    const QRect r = RestoredRect(F);
    QString s;
    const QList<QScreen*> screens = QGuiApplication::screens();
    int monitor = -1;
    // A monitor number is written only with two or more screens, and only when one of them holds
    // the window's centre.
    if (screens.size() >= 2)
        for (int i = 0; i < screens.size(); ++i)
            if (screens[i]->geometry().contains(r.center())) {
                monitor = i;
                break;
            }
    if (monitor >= 0) {
        const QPoint origin = screens[monitor]->geometry().topLeft();
        // On a second screen with origin (1920,0), an 800x600 window at (2000,100) is written
        // "2:80,100,800,600"; the number is one-based.
        s = QStringLiteral("%1:").arg(monitor + 1) +
            CoordStr(r.left() - origin.x(), r.top() - origin.y(), r.width(), r.height());
    } else {
        s = CoordStr(r.left(), r.top(), r.width(), r.height());
    }
    // Minimised is tested first, and full screen gets no flag.
    if (F->windowState() & Qt::WindowMinimized)
        s += QStringLiteral(",MIN");
    else if (F->windowState() & Qt::WindowMaximized)
        s += QStringLiteral(",MAX");
    return s;
}

void SaveWindowPos(QWidget* F, TIniFile* Ini, const QString& FormName)
{
    if (!F) {
        qDebug("SaveWindowPos(NIL)!");
        return;
    }
    // An explicit FormName overrides the object name, and without either nothing is saved.
    const QString name = FormName.isEmpty() ? F->objectName() : FormName;
    if (name.isEmpty())
        return;
    // A null Ini means the program's default settings file.
    TIniFile& ini = Ini ? *Ini : INI();
    ini.WriteString(ScreenConfigSection(), name + QStringLiteral("Pos"), WindowPosStr(F));
}

void LoadWindowPos(QWidget* F, TIniFile* Ini, const QString& FormName)
{
    if (!F)
        return;
    if (F->objectName().isEmpty()) {
        // A form without an object name is named after its class minus a leading 'T'. A duplicate
        // is only reported and the name is still set, so such forms share one settings entry.
        QString name = QString::fromLatin1(F->metaObject()->className());
        if (name.startsWith(u'T'))
            name.remove(0, 1);
        for (const QWidget* w : QApplication::topLevelWidgets())
            if (w != F && w->objectName() == name) {
                qDebug().noquote() << QStringLiteral("Form \"%1\" already exists!").arg(name);
                break;
            }
        F->setObjectName(name);
    }
    const QString name = FormName.isEmpty() ? F->objectName() : FormName;
    TIniFile& ini = Ini ? *Ini : INI();
    const QString record = ini.ReadString(ScreenConfigSection(), name + QStringLiteral("Pos"), QString());

    const TPosition designed = FormPosition(F);
    // Leaving maximised or minimised state first makes geometry() and setGeometry work on the
    // normal rectangle; the stored state is applied again at the end.
    F->setWindowState(F->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    QRect r = F->geometry();
    Qt::WindowStates state = Qt::WindowNoState;
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* monitor = nullptr;
    const QScreen* primary = QGuiApplication::primaryScreen();

    if (!record.isEmpty()) {
        QString text = record;
        // An "n:" prefix selects monitor n. A number out of range leaves the coordinates as
        // absolute desktop positions.
        const qsizetype colon = text.indexOf(u':');
        if (colon >= 0) {
            const int n = text.left(colon).trimmed().toInt();
            if (n >= 1 && n <= screens.size())
                monitor = screens[n - 1];
            text.remove(0, colon + 1);
        }
        const QStringList parts = text.split(u',');
        if (parts.size() < 4)
            return;                                                            // the designed bounds, in normal state
        const auto Number = [&](int i) { return parts[i].trimmed().toInt(); }; // not a number: 0
        r.moveTo(Number(0), Number(1));
        // Fixed-size forms keep their designed size and take only the stored position.
        if (IsSizeable(F))
            r.setSize(QSize(Number(2), Number(3)));
        const QString rest = parts.mid(4).join(u',').trimmed();
        // MIN is ignored for the main form, so it is never restored minimised.
        if (rest == QLatin1String("MAX"))
            state = Qt::WindowMaximized;
        else if (rest == QLatin1String("MIN"))
            state = IsMainForm(F) ? Qt::WindowNoState : Qt::WindowMinimized;
    } else if (designed != poDesigned && primary) {
        // An 800x600 form in a 1920x1040 area at (0,0) goes to (560,220).
        const auto Centre = [&r](const QRect& area) {
            r.moveTo(area.left() + (area.width() - r.width()) / 2, area.top() + (area.height() - r.height()) / 2);
        };
        const QRect workArea = primary->availableGeometry();
        if (designed == poScreenCenter) {
            // poScreenCenter uses the whole primary screen, taskbar included, placed at the
            // desktop origin.
            Centre(QRect(QPoint(0, 0), primary->size()));
        } else if (designed == poDesktopCenter) {
            Centre(workArea);
        } else if (designed == poMainFormCenter) {
            const QWidget* main = ApplicationMainForm();
            // The main form is used only when it is another window whose top-left lies in the
            // primary work area.
            if (main && main != F && workArea.contains(main->geometry().topLeft()))
                Centre(main->geometry());
            else if (screens.size() <= 1)
                Centre(workArea);
            else
                Centre(QRect(QPoint(0, 0), primary->size()));
        }
    }

    // Size constraints (Qt's maximum is "none" when it is QWIDGETSIZE_MAX).
    r.setWidth(qBound(F->minimumWidth(), r.width(), qMax(F->minimumWidth(), F->maximumWidth())));
    r.setHeight(qBound(F->minimumHeight(), r.height(), qMax(F->minimumHeight(), F->maximumHeight())));
    // Adding the monitor's origin turns the stored relative position back into desktop
    // coordinates.
    if (monitor)
        r.translate(monitor->geometry().topLeft());
    // A placement remembered on a monitor that is gone, or centred past the screen's edge, comes back on.
    if (!record.isEmpty() || designed != poDesigned) {
        QList<QRect> areas;
        // The primary work area comes first, so OnScreen picks it when no area overlaps the
        // window.
        if (primary)
            areas << primary->availableGeometry();
        for (const QScreen* s : screens)
            if (s != primary)
                areas << s->availableGeometry();
        r = OnScreen(r, areas);
    }
    // Qt works in device-independent pixels, so the rectangle needs no rescaling per monitor resolution.
    if (record.isEmpty() && designed == poDesigned)
        F->resize(r.size()); // leave the position to the toolkit (dialogs centre on their parent)
    else
        F->setGeometry(r);
    // The state is applied after setGeometry so that r becomes the normal rectangle behind a
    // maximised window.
    if (state != Qt::WindowNoState)
        F->setWindowState(state);
}

QRect OnScreen(const QRect& Rect, const QList<QRect>& Areas)
{
    // With no areas, or with the rectangle wholly inside any one area, the rectangle is returned
    // unchanged.
    if (Areas.isEmpty())
        return Rect;
    const QRect* best = &Areas.first();
    qint64 most = 0;
    for (const QRect& a : Areas) {
        if (a.contains(Rect))
            return Rect;
        const QRect common = a.intersected(Rect);
        const qint64 overlap = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        // Only a strictly larger overlap replaces the choice, so ties and the no-overlap case keep
        // the first area.
        if (overlap > most) {
            most = overlap;
            best = &a;
        }
    }
    QRect r = Rect;
    r.setWidth(qMin(r.width(), best->width()));
    r.setHeight(qMin(r.height(), best->height()));
    // The rectangle is shrunk to fit, then clamped inside: in a 0..1919 area, a 400-wide window at
    // left 1800 moves to 1520.
    r.moveLeft(qBound(best->left(), r.left(), best->right() + 1 - r.width()));
    r.moveTop(qBound(best->top(), r.top(), best->bottom() + 1 - r.height()));
    return r;
}

QPoint BesidePosition(const QRect& Main, const QSize& Size, const QRect& Area)
{
    // These are the free space on each side of Main within Area.
    const int right = Area.right() - Main.right(), left = Main.left() - Area.left();
    int x;
    // Right is preferred, then left; if neither fits, the window goes against the area's side with
    // more room.
    if (right >= Size.width())
        x = Main.right() + 1;
    else if (left >= Size.width())
        x = Main.left() - Size.width();
    else if (right >= left)
        x = Area.right() + 1 - Size.width();
    else
        x = Area.left();
    // The top aligns with Main, clamped so the bottom fits; qMax keeps the upper bound at Area.top
    // when the window is taller than the area.
    const int y = qBound(Area.top(), Main.top(), qMax(Area.top(), Area.bottom() + 1 - Size.height()));
    // qMax keeps a window wider than the area from starting left of it.
    return QPoint(qMax(Area.left(), x), y);
}

void PlaceBeside(QWidget* F, const QWidget* Main)
{
    // WA_Moved is set once the window has an explicit position, so an existing placement is kept;
    // nothing is done beside a hidden Main.
    if (!F || !Main || F->testAttribute(Qt::WA_Moved) || !Main->isVisible())
        return;
    const QScreen* screen = Main->screen();
    if (!screen)
        return;
    const QRect frame = Main->frameGeometry();
    // Main's frame border is added to F's client size so that F's whole frame is placed beside
    // Main's frame.
    const QSize border = frame.size() - Main->geometry().size();
    const QPoint at = BesidePosition(frame, F->size() + border, screen->availableGeometry());
    // move() sets the frame's top-left, which matches the frame-based position computed.
    F->move(at);
}

void CommonFormCreate(QWidget* F)
{
    LoadWindowPos(F, nullptr, QString());
}

void CommonFormDestroy(QWidget* F)
{
    // An empty FormName uses the object name, which LoadWindowPos set from the class when missing,
    // so this save writes the key that load read.
    SaveWindowPos(F, nullptr, QString());
}
