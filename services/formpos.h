#pragma once
// Window placements remembered per desktop size: section "CONFIG.<width>x<height>", key <window name> + "Pos",
// value "[monitor:]left,top,width,height[,MIN|,MAX]".
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;
class TIniFile;

// How a window places itself when it has no remembered placement (a widget property "Position" holds it).
enum TPosition { poDesigned = 0, poScreenCenter = 4, poDesktopCenter = 5, poMainFormCenter = 6 };
void SetFormPosition(QWidget* F, TPosition Position);
TPosition FormPosition(const QWidget* F);

// The application's main window: it never comes back minimised, and prompts centre on it.
void SetApplicationMainForm(QWidget* F);
QWidget* ApplicationMainForm();

// Width and height of the whole desktop (all monitors together) joined by "x", e.g. "3840x1080".
QString ScreenSizeStr();
// "CONFIG." + ScreenSizeStr().
QString ScreenConfigSection();
QString CoordStr(int Left, int Top, int Width, int Height);
// The placement record of F: its restored rectangle, on its monitor when there are several, and its state.
QString WindowPosStr(const QWidget* F);

// Where a window whose frame has Size goes beside the window framed by Main, within Area: to the right of it when
// the room there takes it, else to the left, else against the edge of Area on the side with more room (covering as
// little of Main as may be); level with Main's top, kept inside Area.
QPoint BesidePosition(const QRect& Main, const QSize& Size, const QRect& Area);
// Rect moved (and made smaller where it must) so that it lies wholly in one of Areas: the area it overlaps most, or
// the first one (the primary screen's) when it overlaps none, as after a monitor was unplugged. Unchanged when it
// lies wholly in one already or when there are no areas.
QRect OnScreen(const QRect& Rect, const QList<QRect>& Areas);
// Moves F beside Main by BesidePosition on Main's screen, unless F has a placement already (remembered or moved).
void PlaceBeside(QWidget* F, const QWidget* Main);

// Ini null: the process's settings object; FormName empty: the window's own name.
void LoadWindowPos(QWidget* F, TIniFile* Ini = nullptr, const QString& FormName = QString());
void SaveWindowPos(QWidget* F, TIniFile* Ini = nullptr, const QString& FormName = QString());
// Called by each window with a remembered placement once it has set its own size constraints, and when it is
// destroyed.
void CommonFormCreate(QWidget* F);
void CommonFormDestroy(QWidget* F);
