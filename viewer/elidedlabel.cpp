#include "viewer/elidedlabel.h"

#include <QPainter>
#include <QStyle>

QString TElidedLabel::ShownText() const
{
    const QFontMetrics fm = fontMetrics();
    const int room = qMax(0, contentsRect().width() - 2 * margin() - 2 * indent());
    const QString t = text();
    if (fm.horizontalAdvance(t) <= room)
        return t;
    // A web address keeps its host in sight: the middle of its path goes first, then the end of the path, then
    // the scheme ("https://"), and only then the end of the host itself.
    const qsizetype scheme = t.indexOf(QLatin1String("://"));
    const qsizetype path = scheme < 0 ? -1 : t.indexOf(u'/', scheme + 3);
    if (path < 0)
        return fm.elidedText(t, Qt::ElideMiddle, room);
    const QString ellipsis(QChar(0x2026));
    const QString rest = t.mid(path + 1);
    for (const QString& head : {t.left(path + 1), t.mid(scheme + 3, path - scheme - 2)}) {
        if (fm.horizontalAdvance(head + ellipsis) > room)
            continue;
        // As much of the path's end as fits after the host.
        qsizetype lo = 0, hi = rest.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            if (fm.horizontalAdvance(head + ellipsis + rest.right(mid)) <= room)
                lo = mid;
            else
                hi = mid - 1;
        }
        return head + ellipsis + rest.right(lo);
    }
    return fm.elidedText(t.mid(scheme + 3), Qt::ElideRight, room);
}

QSize TElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

QSize TElidedLabel::sizeHint() const
{
    return QSize(minimumWidth(), QLabel::sizeHint().height());
}

void TElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&p, box, int(alignment()), palette(), isEnabled(), ShownText(), foregroundRole());
}
