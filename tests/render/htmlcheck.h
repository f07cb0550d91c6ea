#pragma once
// Checks that a rendered page is one BODY whose FONT, B, I, A and heading tags are balanced and properly
// nested. Shared by the renderer's tests and its fuzz target.
#include <QString>
#include <QStringList>

namespace htmlcheck {

// Empty when the page is well formed, otherwise what is wrong with it.
inline QString problem(const QString& html)
{
    if (!html.startsWith(QLatin1String("<BODY")))
        return QStringLiteral("does not start with <BODY");
    if (!html.endsWith(QLatin1String("</BODY>")))
        return QStringLiteral("does not end with </BODY>");
    static const QStringList checked = {"BODY", "FONT", "B", "I", "A", "H1", "H2", "H3", "H4"};
    QStringList open;
    for (qsizetype i = html.indexOf(QLatin1Char('<')); i >= 0; i = html.indexOf(QLatin1Char('<'), i + 1)) {
        const qsizetype e = html.indexOf(QLatin1Char('>'), i);
        if (e < 0)
            return QStringLiteral("unterminated tag at %1").arg(i);
        QString tag = html.mid(i + 1, e - i - 1);
        const bool closing = tag.startsWith(QLatin1Char('/'));
        if (closing)
            tag.remove(0, 1);
        const qsizetype end = tag.indexOf(QLatin1Char(' '));
        const QString name = (end < 0 ? tag : tag.left(end)).toUpper();
        if (name == QLatin1String("CENTER") || name == QLatin1String("RIGHT") || name == QLatin1String("JUST"))
            return QStringLiteral("alignment marker left at %1").arg(i);
        if (!checked.contains(name))
            continue;
        if (!closing) {
            open << name;
        } else if (open.isEmpty() || open.last() != name) {
            return QStringLiteral("</%1> at %2 closes %3")
                .arg(name)
                .arg(i)
                .arg(open.isEmpty() ? "nothing" : open.last());
        } else {
            open.removeLast();
        }
        i = e;
    }
    if (!open.isEmpty())
        return QStringLiteral("left open: ") + open.join(QLatin1Char(' '));
    return {};
}

} // namespace htmlcheck
