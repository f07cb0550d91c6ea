#pragma once
// A layout that sets its items side by side at their preferred sizes and starts a new row where the width runs
// out, so that a row of buttons wider than its window wraps instead of squeezing the buttons and cutting their
// captions. Its height follows from its width (height for width). Hidden items take no room.
#include <QLayout>
#include <QList>

class TFlowLayout : public QLayout {
public:
    explicit TFlowLayout(QWidget* parent = nullptr, int spacing = 3);
    ~TFlowLayout() override;

    // A widget that stands at the right end of whichever row it falls into (add it last).
    void AddTrailingWidget(QWidget* widget);
    // A widget placed right after another one of the layout (at the end when after is not in it).
    void InsertWidgetAfter(QWidget* after, QWidget* widget);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in rect (or only measures, when apply is false); the height used.
    int doLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> FItems;
    QLayoutItem* FTrailing = nullptr;
    int FSpacing;
};
