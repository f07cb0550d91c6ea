#pragma once
// For tests that look at what a window shows: pictures kept for the eye, and a page's blocks and formats written
// out so that two pages can be compared line by line.
#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

namespace apptest {

// Saves the picture when TB_SCREENSHOT_DIR names a folder.
inline void Keep(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("TB_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(name));
}

// Every block with its format and every fragment with its text and format ("=" where the fragment has the block's
// own format, "~" where not).
inline QStringList Dump(const QTextDocument* doc)
{
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        out << QString("block %1 %2").arg(b.blockFormat().properties().size()).arg(b.charFormat().font().toString());
        for (auto it = b.begin(); !it.atEnd(); ++it)
            out << it.fragment().text() + " | " + it.fragment().charFormat().font().toString() + " | " +
                       it.fragment().charFormat().foreground().color().name() + " | " +
                       it.fragment().charFormat().anchorHref() +
                       (it.fragment().charFormat() == b.charFormat() ? " =" : " ~");
    }
    return out;
}

} // namespace apptest
