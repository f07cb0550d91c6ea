#pragma once
// Names for assistive technology. Every window that shows gets an accessible name for each of its controls that has
// none from its own text: a button's hint, a box's label (the label beside it or its hint); and a description from
// the hint. The page's links become objects of their own (name: the link's text; action: follow).
#include <QString>

class QWidget;

// Installs the naming of every window that shows, and the page's links, for the whole application (once).
void InstallAccessibleNames();
// Names the controls of Window that have no name yet (InstallAccessibleNames does it whenever a window shows).
void NameControls(QWidget* Window);
// The name a control without a name of its own gets from its surroundings; empty when it has one or none is found.
QString MadeAccessibleName(const QWidget* Control);
