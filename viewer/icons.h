#pragma once
// The main window's icon list, drawn in code: every icon is followed by its greyed form, so a button
// with tag n shows entry 2n - 2 and, while disabled, entry 2n - 1.
#include <QIcon>
#include <QList>
#include <QPixmap>

namespace icons {

enum class Icon { Gear, LeftArrow, Information, Code, House, Floppy, SaveAs, Plus, Pencil, Fork, Popup };
constexpr int IconCount = 11;

// One icon in colour (Greyed false) or in its greyed form, size x size pixels.
QPixmap Draw(Icon icon, bool greyed, int size = 16);

// The whole list in order: icon 0, icon 0 greyed, icon 1, ... (22 entries).
QList<QPixmap> IconList(int size = 16);

// The icon for a button with the given tag (1 to 11): normal and disabled forms; empty for other tags.
QIcon ForTag(int tag, int size = 16);

} // namespace icons
