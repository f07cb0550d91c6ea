#pragma once
// The few services the main window uses, in one place: settings, the command line, prompts, fonts.
#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QString>
#include <QWidget>

#include "services/commandline.h"
#include "services/fonts.h"
#include "services/inifiles.h"
#include "services/prompts.h"

namespace mainform_deps {

inline QString ReadString(const QString& section, const QString& key, const QString& def)
{
    return INI().ReadString(section, key, def);
}

inline void WriteString(const QString& section, const QString& key, const QString& value)
{
    INI().WriteString(section, key, value);
}

using ::ErrorMsg;
using ::Information;

using ::FontHasGlyph;

} // namespace mainform_deps
