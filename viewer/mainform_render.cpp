// The main window's side of rendering: the options from the window (highlight style, display font and
// width, picture store) and the display's link colour, underline and page colour.
#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QRadioButton>
#include <QScrollBar>

#include "core/document.h"
#include "render/config.h"
#include "render/render.h"
#include "viewer/display.h"
#include "viewer/mainform.h"

namespace {

bool FontInstalled(const QString& family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

} // namespace

TRenderOptions TMainForm::RenderOptions()
{
    TRenderOptions o;
    o.Style = ColoursStyle() ? THighlightStyle::Colours : THighlightStyle::FontStyles;
    o.Config = &CFG;
    o.FontSize = FPage->FontPointSize();
    o.FontInstalled = FontInstalled;
    o.DisplayWidth = qMax(1, FPage->viewport()->width() - 2 * int(FPage->document()->documentMargin()));
    o.FastScaling = FEditing;
    o.Pictures = FPage;
    // On a dark desktop the Font Styles look takes the desktop's colours (a white page would glare); the Colours
    // look keeps its own.
    const QPalette desktop = QApplication::palette();
    const QColor base = desktop.color(QPalette::Base), text = desktop.color(QPalette::Text);
    if (base.lightness() < text.lightness()) {
        o.PlainBackground = base.rgb() & 0xFFFFFF;
        o.PlainText = text.rgb() & 0xFFFFFF;
        const QColor link = desktop.color(QPalette::Link);
        // A link colour that hardly stands out from the page gives way to a light blue.
        o.PlainLink =
            (qAbs(link.lightness() - base.lightness()) >= 100 ? link.rgb() : qRgb(0x8A, 0xB4, 0xF8)) & 0xFFFFFF;
    }
    const TDisplayLook look = DisplayLook(o);
    FPage->SetPageColor(QColor::fromRgb(look.Background));
    FPage->SetLinkColor(QColor::fromRgb(look.Link));
    FPage->SetHoverUnderline(look.UnderlineOnHover);
    return o;
}

QString TMainForm::ToHTML(TNode* N)
{
    return ::ToHTML(N, RenderOptions());
}

QString TMainForm::ToHTML(const QStringList& SL)
{
    return ::ToHTML(SL, RenderOptions());
}
