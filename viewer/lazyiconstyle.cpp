/*
 * Defers the base style's standard icons: standardIcon hands out a QIcon wrapped around a
 * TDeferredIconEngine, which only records the request. The first call that needs a picture, a
 * size, a name or a null test makes the real icon through the base style and caches it. Every
 * engine override forwards to that one cached icon.
 */
#include "viewer/lazyiconstyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>
#include <optional>

namespace {

// Stands for a standard icon of the base style until something needs its pictures.
class TDeferredIconEngine : public QIconEngine {
public:
    // Of the option only the base part is kept (its direction is what the styles read for these icons).
    TDeferredIconEngine(const QStyle* style, QStyle::StandardPixmap which, const QStyleOption* option,
                        const QWidget* widget)
        : FStyle(const_cast<QStyle*>(style)), FWhich(which), FWidget(const_cast<QWidget*>(widget))
    {
        // The option is copied into the engine because the caller's option may no longer exist by
        // the time the icon is drawn.
        if (option)
            FOption = *option;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    bool isNull() override { return Icon().isNull(); }
    QString key() const override { return QStringLiteral("TDeferredIconEngine"); }
    // The copy takes the icon already made, if any, so a cloned QIcon does not ask the style a
    // second time.
    QIconEngine* clone() const override
    {
        auto* copy = new TDeferredIconEngine(FStyle, FWhich, nullptr, FWidget);
        copy->FOption = FOption;
        copy->FIcon = FIcon;
        copy->FMade = FMade;
        return copy;
    }

private:
    const QIcon& Icon()
    {
        // FMade is set before the style is asked, so a null result, or a style already destroyed
        // (the QPointer then reads null), is not retried; such an icon stays null and isNull
        // reports true.
        if (!FMade) {
            FMade = true;
            if (FStyle)
                FIcon = FStyle->standardIcon(FWhich, FOption ? &*FOption : nullptr, FWidget);
        }
        return FIcon;
    }

    // Weak: the icon may outlive the widget or the style that asked for it.
    QPointer<QStyle> FStyle;
    QStyle::StandardPixmap FWhich;
    QPointer<QWidget> FWidget;
    std::optional<QStyleOption> FOption;
    QIcon FIcon;
    bool FMade = false;
};

} // namespace

QIcon TLazyIconStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const
{
    // Without a base style nothing is deferred and the request goes to QProxyStyle at once.
    if (baseStyle())
        return QIcon(new TDeferredIconEngine(baseStyle(), which, option, widget));
    return QProxyStyle::standardIcon(which, option, widget);
}
