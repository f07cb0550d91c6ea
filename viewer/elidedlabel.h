#pragma once
// A one-line label that shows a text too long for it with its middle left out, so that both ends stay in sight;
// a web address keeps its host ("https://www.host.org/…/page.html", then "www.host.org/…"). text() keeps the
// whole text.
#include <QLabel>

class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The text as it is drawn at the label's present width.
    QString ShownText() const;

    // The label takes the room its layout gives it rather than asking for the whole text's width.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
