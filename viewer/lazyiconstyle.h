#pragma once
// The application's style: the one Qt would choose, except that its standard icons are made when first drawn.
// Making one reads the style's PNG files, and the first of them has Qt load every image format plug-in, at
// start-up, for icons (a menu bar's overflow button, a line edit's clear button, windows not yet open) that most
// sessions never show.
#include <QProxyStyle>

class TLazyIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
