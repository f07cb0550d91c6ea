#pragma once
// The few services the main window uses, in one place: settings, the command line, prompts, fonts.
#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "services/commandline.h"
#include "services/inifiles.h"

namespace mainform_deps {

inline QString ReadString(const QString& section, const QString& key, const QString& def)
{
    return INI().ReadString(section, key, def);
}

inline void WriteString(const QString& section, const QString& key, const QString& value)
{
    INI().WriteString(section, key, value);
}

inline void ErrorMsg(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message, QMessageBox::Abort,
                    QApplication::activeWindow());
    box.exec();
}

inline void Information(const QString& message)
{
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), message, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

inline bool FontHasGlyph(const QFont& font, QChar ch)
{
    return QFontMetrics(font).inFont(ch);
}

} // namespace mainform_deps
