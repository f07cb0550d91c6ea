/*
 * Converts a picture to a chosen target in a modal window: the source is shown fitted on the left,
 * and the result on the right at a whole-number zoom inside a scroll area. Every change of target,
 * dither, resample or boxing colour starts a new conversion on a one-thread pool. A shared
 * generation counter both cancels the running conversion and discards results that arrive late, so
 * only the latest request reaches the view. The choices and the splitter position are read from
 * and written to the INI settings. MakeSpectrum builds a single window on first use and runs
 * Execute on it.
 */
#include "zx/ui/makespectrumform.h"

#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include "services/formpos.h"
#include "services/inifiles.h"
#include "zx/colors.h"

// The chessboard behind pictures, so that their own edges show.
static const QPixmap& chessboard()
{
    // Built once, on the first call, and shared by every view afterwards.
    static const QPixmap board = [] {
        QPixmap pm(16, 16);
        pm.fill(QColor(204, 204, 204));
        QPainter q(&pm);
        q.fillRect(0, 0, 8, 8, Qt::white);
        q.fillRect(8, 8, 8, 8, Qt::white);
        return pm;
    }();
    return board;
}

// A picture on a chessboard: fitted into the widget with smoothing, or shown at a whole-number zoom without.
class TPictureView : public QWidget {
public:
    explicit TPictureView(bool fit, QWidget* parent = nullptr) : QWidget(parent), FFit(fit) {}

    void SetPicture(const QImage& picture)
    {
        // Setting the picture also resizes a zoomed view, so the scroll area's range follows the
        // new picture.
        FPicture = picture;
        Resize();
        update();
    }
    void SetZoom(int zoom)
    {
        FZoom = zoom;
        Resize();
        update();
    }
    const QImage& Picture() const { return FPicture; }
    int ZoomFactor() const { return FZoom; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), chessboard());
        if (FPicture.isNull())
            return;
        if (FFit) {
            QSize size = FPicture.size();
            // The size grows or shrinks to the widget while keeping proportions: a 256x192 picture
            // in a 400x400 view becomes 400x300 at (0, 50).
            size.scale(this->size(), Qt::KeepAspectRatio);
            const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, FPicture);
        } else {
            // Whole pixels, no smoothing: the zoom shows the Next's pixels as they are.
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            // The view was already fixed at picture size times zoom, so the drawing fills it
            // exactly.
            p.drawImage(QRect(QPoint(0, 0), FPicture.size() * FZoom), FPicture);
        }
    }

private:
    void Resize()
    {
        // Only the zoomed view has a fixed size, for example 768x576 for a 256x192 picture at x3.
        // An empty picture gets 1x1 rather than zero.
        if (!FFit)
            setFixedSize(FPicture.isNull() ? QSize(1, 1) : FPicture.size() * FZoom);
    }

    bool FFit;
    int FZoom = 1;
    QImage FPicture;
};

namespace {

// The settings section shared by the conversion choices.
const QString Config = QStringLiteral("CONFIG");
const QString CustomText = QStringLiteral("Custom...");

QIcon swatch(QRgb colour)
{
    QPixmap pm(16, 16);
    pm.fill(QColor::fromRgb(colour));
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 15, 15);
    return QIcon(pm);
}

// The desktop's own colours under readable names, as they are when the list is built.
QList<zx::TNamedColor> systemColors()
{
    // Colours are read each time the list is built, so they follow the palette in use at that
    // moment.
    const QPalette pal = QApplication::palette();
    return {{"Window", pal.color(QPalette::Window).rgb()},
            {"Window Text", pal.color(QPalette::WindowText).rgb()},
            {"Base", pal.color(QPalette::Base).rgb()},
            {"Text", pal.color(QPalette::Text).rgb()},
            {"Button Face", pal.color(QPalette::Button).rgb()},
            {"Button Text", pal.color(QPalette::ButtonText).rgb()},
            {"Highlight", pal.color(QPalette::Highlight).rgb()},
            {"Highlight Text", pal.color(QPalette::HighlightedText).rgb()},
            {"Tool Tip", pal.color(QPalette::ToolTipBase).rgb()}};
}

// A stored boxing colour that is a value rather than a name: "#RRGGBB", or "$00BBGGRR" as older settings hold.
std::optional<QRgb> colourValue(const QString& text)
{
    // QColor parses "#RRGGBB"; an invalid text falls through to nullopt.
    if (text.startsWith('#')) {
        const QColor c = QColor::fromString(text);
        if (c.isValid())
            return c.rgb();
    } else if (text.startsWith('$') && text.size() > 1) {
        bool ok = false;
        // Only the low 24 bits are kept: "$010000FF" gives 0x0000FF. Any other text, such as a
        // colour name, gives nullopt and is looked up by name instead.
        const uint v = text.mid(1).toUInt(&ok, 16);
        if (ok)
            return zx::ToRgb(v & 0xFFFFFF);
    }
    return std::nullopt;
}

} // namespace

TMakeSpectrumForm::TMakeSpectrumForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MakeSpectrumForm"));
    setWindowTitle(QStringLiteral("Convert Picture"));
    SetFormPosition(this, poMainFormCenter);
    // One thread means conversions never run side by side; a new one waits until the cancelled one
    // has returned.
    FPool.setMaxThreadCount(1);

    FOriginal = new TPictureView(true);
    FOriginal->setObjectName(QStringLiteral("Original"));
    FOriginal->setMinimumSize(64, 64);
    FZX = new TPictureView(false);
    FZX->setObjectName(QStringLiteral("ZX"));
    FZXScroll = new QScrollArea;
    FZXScroll->setWidget(FZX);
    FZXScroll->setAlignment(Qt::AlignCenter);
    FZXScroll->setMinimumSize(64, 64);
    // The scroll area's background shows the chessboard too, beyond a picture smaller than the
    // viewport.
    QPalette board = FZXScroll->viewport()->palette();
    board.setBrush(QPalette::Window, chessboard());
    FZXScroll->viewport()->setPalette(board);
    FZXScroll->viewport()->setAutoFillBackground(true);
    FSplitter = new QSplitter(Qt::Horizontal);
    FSplitter->setObjectName(QStringLiteral("Splitter"));
    FSplitter->setOpaqueResize(true);
    FSplitter->addWidget(FOriginal);
    FSplitter->addWidget(FZXScroll);
    FSplitter->setChildrenCollapsible(false);

    FRightPanel = new QWidget;
    auto* right = new QVBoxLayout(FRightPanel);
    right->setContentsMargins(0, 0, 0, 0);

    auto* zoomBox = new QGroupBox(QStringLiteral("Zoom Factor"));
    auto* zoomGrid = new QGridLayout(zoomBox);
    FZoom = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QStringLiteral("x%1").arg(i + 1));
        FZoom->addButton(b, i);
        zoomGrid->addWidget(b, 0, i);
    }
    // Zoom ids 0 to 3 stand for x1 to x4, which ShowZoomed turns back into a factor by adding 1.
    FZoom->button(0)->setChecked(true);
    right->addWidget(zoomBox);

    auto* targetBox = new QGroupBox(QStringLiteral("Target Resolution"));
    targetBox->setObjectName(QStringLiteral("TargetRes"));
    auto* targetLayout = new QVBoxLayout(targetBox);
    FTargetRes = new QButtonGroup(this);
    // Button ids are the TTarget values, so checkedId converts straight back into a target.
    for (int i = 0; i < zx::TargetCount; ++i) {
        auto* b = new QRadioButton(QLatin1String(zx::TargetInfo(zx::TTarget(i)).Caption));
        FTargetRes->addButton(b, i);
        targetLayout->addWidget(b);
    }
    FTargetRes->button(0)->setChecked(true);
    right->addWidget(targetBox);

    auto* form = new QFormLayout;
    FBoxingColor = new QComboBox;
    FBoxingColor->setObjectName(QStringLiteral("BoxingColor"));
    FDitherMethod = new QComboBox;
    FDitherMethod->setObjectName(QStringLiteral("DitherMethod"));
    FResampleMethod = new QComboBox;
    FResampleMethod->setObjectName(QStringLiteral("ResampleMethod"));
    form->addRow(QStringLiteral("Boxing Color:"), FBoxingColor);
    form->addRow(QStringLiteral("Dithering:"), FDitherMethod);
    form->addRow(QStringLiteral("Resample Method:"), FResampleMethod);
    right->addLayout(form);

    FStatus = new QLabel;
    FStatus->setWordWrap(true);
    right->addWidget(FStatus);
    right->addStretch(1);

    FOkBtn = new QPushButton(QStringLiteral("&OK"));
    FOkBtn->setObjectName(QStringLiteral("OkBtn"));
    FOkBtn->setDefault(true);
    FCancelBtn = new QPushButton(QStringLiteral("&Cancel"));
    FCancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FOkBtn);
    buttons->addWidget(FCancelBtn);
    right->addLayout(buttons);
    connect(FOkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* main = new QHBoxLayout(this);
    main->addWidget(FSplitter, 1);
    main->addWidget(FRightPanel);

    // The size when created is the smallest the window may get.
    resize(sizeHint().expandedTo(QSize(820, 480)));
    setMinimumSize(size());

    // Dither list: the full one, selected by the stored text, else its last entry.
    FUpdating = true;
    for (const zx::TListEntry& e : zx::DitherList(true))
        FDitherMethod->addItem(e.Text, e.Code);
    const int dither = FDitherMethod->findText(INI().ReadString(Config, QStringLiteral("DitherMethod"), "None"));
    // This first list is the full one; BuildDitherList replaces it for the checked target before
    // any conversion.
    FDitherMethod->setCurrentIndex(dither >= 0 ? dither : FDitherMethod->count() - 1);
    for (const zx::TListEntry& e : zx::ResampleList())
        FResampleMethod->addItem(e.Text, e.Code);
    const int resample =
        FResampleMethod->findText(INI().ReadString(Config, QStringLiteral("ResampleMethod"), "Bicubic"));
    FResampleMethod->setCurrentIndex(resample >= 0 ? resample : FResampleMethod->findText("Bicubic"));
    FUpdating = false;

    const int rightWidth = FRightPanel->sizeHint().width();
    const int half = (width() - rightWidth) / 2;
    // The left pane's width is restored, by default half of the room beside the right panel. With
    // a width of 820 and a panel of 260, both panes get 280; the right pane never gets less than
    // 64.
    const int saved = INI().ReadInteger(ScreenConfigSection(), QStringLiteral("Splitter"), half);
    FSplitter->setSizes({saved, std::max(64, width() - rightWidth - saved)});
    CommonFormCreate(this);

    connect(FTargetRes, &QButtonGroup::idClicked, this, [this](int id) {
        // The target is stored by name, so Execute can check it again next time.
        INI().WriteString(Config, QStringLiteral("TargetResolution"),
                          QLatin1String(zx::TargetInfo(zx::TTarget(id)).Name));
        TargetResClick();
    });
    connect(FZoom, &QButtonGroup::idClicked, this, [this] { ShowZoomed(); });
    connect(FDitherMethod, &QComboBox::currentIndexChanged, this, [this] {
        if (!FUpdating)
            UpdateImage();
    });
    connect(FResampleMethod, &QComboBox::currentIndexChanged, this, [this] {
        if (!FUpdating)
            UpdateImage();
    });
    // activated fires even when the same entry is chosen again, so picking "Custom..." a second
    // time still opens the colour dialog. currentIndexChanged handles the conversion for real
    // changes of entry.
    connect(FBoxingColor, &QComboBox::activated, this, [this](int index) { BoxingColorChange(index); });
    connect(FBoxingColor, &QComboBox::currentIndexChanged, this, [this] {
        if (!FUpdating)
            UpdateImage();
    });
}

TMakeSpectrumForm::~TMakeSpectrumForm()
{
    // Moving the generation makes the running conversion's cancel test true. Waiting for the pool
    // keeps the task from outliving this window's members.
    ++*FGeneration; // stops a conversion still running
    FPool.waitForDone();
    // A custom colour is saved as its "#rrggbb" value, which colourValue reads back; any other
    // entry is saved by its name.
    INI().WriteString(Config, QStringLiteral("BoxingColor"),
                      FBoxingColor->currentIndex() == 0 && FBoxingColor->currentText() == CustomText
                          ? QColor::fromRgb(FCustomColor).name()
                          : FBoxingColor->currentText());
    INI().WriteString(Config, QStringLiteral("DitherMethod"), FDitherMethod->currentText());
    INI().WriteString(Config, QStringLiteral("ResampleMethod"), FResampleMethod->currentText());
    // The left view's width is what the splitter default reads back next time.
    INI().WriteInteger(ScreenConfigSection(), QStringLiteral("Splitter"), FOriginal->width());
    CommonFormDestroy(this);
}

QWidget* TMakeSpectrumForm::ZXView() const
{
    return FZX;
}

std::optional<zx::TConversion> TMakeSpectrumForm::Execute(const QImage& bitmap)
{
    FSource = bitmap;
    // Whether the source already fits the 256x192 four-bit form decides which boxing colours the
    // list offers.
    FIsSCR = zx::Is256x192x4bit(bitmap, zx::NormalIntensity);
    FOriginal->SetPicture(bitmap);
    FB2.reset();
    FZX->SetPicture(QImage());
    FZoom->button(0)->setChecked(true);
    FZX->SetZoom(1);
    // The target chosen last time, by its name.
    const std::optional<zx::TTarget> last =
        zx::TargetByName(INI().ReadString(Config, QStringLiteral("TargetResolution"), QString()));
    FTargetRes->button(last ? int(*last) : 0)->setChecked(true);
    // On the first showing, the boxing list is still empty, so the conversion is left to
    // FormActivate, which showEvent runs once after filling the list.
    if (FActivated)
        TargetResClick();
    const int answer = exec();
    std::optional<zx::TConversion> result;
    // Waiting for the pool finishes the task, and sending the posted meta-calls delivers its
    // queued ShowResult now. FBusy and FB2 then hold the latest result before they are read.
    if (answer == QDialog::Accepted && FBusy) {
        // OK while the last choice is still converting: its result is a moment away, and it is what the user
        // chose.
        FPool.waitForDone();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    // Moving the generation here discards any result still queued, so nothing reaches the view
    // after the window has closed.
    ++*FGeneration;
    // A conversion that failed with an exception leaves FBusy false and FB2 empty, so OK then
    // yields nothing, as Cancel does.
    if (answer == QDialog::Accepted && !FBusy)
        result = std::move(FB2);
    FB2.reset();
    FSource = QImage();
    return result;
}

void TMakeSpectrumForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!FActivated) {
        FActivated = true;
        FormActivate();
    }
}

void TMakeSpectrumForm::FormActivate()
{
    FUpdating = true;
    BoxingColorGetColors();
    const QString stored = INI().ReadString(Config, QStringLiteral("BoxingColor"), QStringLiteral("Black"));
    // A stored value selects the "Custom..." entry with that colour. A stored name is searched for
    // in the list, falling back to entry 1, the first colour after "Custom...".
    if (const auto value = colourValue(stored)) {
        FCustomColor = *value;
        FBoxingColor->setItemIcon(0, swatch(FCustomColor));
        FBoxingColor->setItemData(0, QVariant::fromValue<uint>(FCustomColor));
        FBoxingColor->setCurrentIndex(0);
    } else {
        const int found = FBoxingColor->findText(stored);
        FBoxingColor->setCurrentIndex(found >= 0 ? found : 1);
    }
    FUpdating = false;
    // Converts once the colours are in place; FUpdating kept the index changes above from each
    // starting one.
    TargetResClick();
}

void TMakeSpectrumForm::BuildDitherList()
{
    const bool full = zx::FullDitherList(zx::TTarget(FTargetRes->checkedId()));
    FDitherMethod->clear();
    for (const zx::TListEntry& e : zx::DitherList(full))
        FDitherMethod->addItem(e.Text, e.Code);
    // The full and short lists keep separate choices under DitherMethod2 and DitherMethod1. When
    // the stored name is missing, the entry before the last is chosen.
    const QString key = QStringLiteral("DitherMethod") + (full ? "2" : "1");
    const int found = FDitherMethod->findText(INI().ReadString(Config, key, QStringLiteral("Floyd-Steinberg")));
    FDitherMethod->setCurrentIndex(found >= 0 ? found : FDitherMethod->count() - 2);
}

void TMakeSpectrumForm::BoxingColorGetColors()
{
    FBoxingColor->clear();
    FBoxingColor->addItem(swatch(FCustomColor), CustomText, QVariant::fromValue<uint>(FCustomColor));
    // With no target checked, checkedId gives -1, which is clamped to the first target.
    const zx::TTarget target = zx::TTarget(std::max(0, FTargetRes->checkedId()));
    // Entry 0 is always "Custom..." and carries FCustomColor, followed by the target's boxing
    // colours and then the desktop's.
    for (const zx::TNamedColor& c : zx::BoxingColors(target, FIsSCR) + systemColors())
        FBoxingColor->addItem(swatch(c.Color), c.Name, QVariant::fromValue<uint>(c.Color));
}

void TMakeSpectrumForm::SelectBoxingColor(const QString& text)
{
    const int found = FBoxingColor->findText(text);
    // A name missing from the rebuilt list falls back to "Custom...".
    FBoxingColor->setCurrentIndex(found >= 0 ? found : 0);
}

void TMakeSpectrumForm::BoxingColorChange(int index)
{
    if (index != 0)
        return;
    // "Custom...": the full-colour dialog picks the colour the entry stands for.
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(FCustomColor), this);
    // A cancelled colour dialog keeps the previous custom colour, and no new conversion starts.
    if (!chosen.isValid())
        return;
    FCustomColor = chosen.rgb();
    FBoxingColor->setItemIcon(0, swatch(FCustomColor));
    FBoxingColor->setItemData(0, QVariant::fromValue<uint>(FCustomColor));
    UpdateImage();
}

void TMakeSpectrumForm::TargetResClick()
{
    // Both lists are rebuilt under FUpdating, and the boxing colour is kept by name across the
    // rebuild, so a target change starts exactly one conversion.
    FUpdating = true;
    BuildDitherList();
    const QString boxing = FBoxingColor->currentText();
    BoxingColorGetColors();
    SelectBoxingColor(boxing);
    FUpdating = false;
    UpdateImage();
}

zx::TConvertOptions TMakeSpectrumForm::Options() const
{
    zx::TConvertOptions o;
    o.Target = zx::TTarget(std::max(0, FTargetRes->checkedId()));
    o.Dither = FDitherMethod->currentData().toInt();
    o.Resample = FResampleMethod->currentData().toInt();
    // The colour comes from the entry's data; with no entry selected, black is used.
    o.Boxing = FBoxingColor->currentIndex() >= 0 ? QRgb(FBoxingColor->currentData().toUInt()) : qRgb(0, 0, 0);
    return o;
}

void TMakeSpectrumForm::UpdateImage()
{
    // Without a source, as before Execute or after it has returned, nothing is converted.
    if (FSource.isNull())
        return;
    // A new request: the one still running sees the generation move on and stops.
    const quint64 generation = ++*FGeneration;
    FBusy = true;
    FStatus->setText(QString());
    // The task works on its own source and options, so later changes to the controls cannot reach
    // a conversion already running.
    const QImage source = FSource;
    const zx::TConvertOptions options = Options();
    const auto current = FGeneration;
    FPool.start([this, source, options, current, generation] {
        std::optional<zx::TConversion> result;
        QString error;
        try {
            // MakeScreen is handed a test that turns true once a newer request exists, so it can
            // give up early.
            result = zx::MakeScreen(source, options, [current, generation] { return current->load() != generation; });
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // A superseded task posts nothing; a current one posts its result, or the exception's
        // text, to the window's own thread.
        if (current->load() != generation)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, generation, result = std::move(result), error]() mutable {
                ShowResult(generation, std::move(result), error);
            },
            Qt::QueuedConnection);
    });
}

void TMakeSpectrumForm::ShowResult(quint64 generation, std::optional<zx::TConversion> result, const QString& error)
{
    // The generation can move on between the task's check and this delivery, so it is checked
    // again here.
    if (generation != FGeneration->load())
        return; // an older request that finished before it noticed
    FBusy = false;
    FB2 = std::move(result);
    // A successful conversion has an empty error, which clears the status line.
    FStatus->setText(error);
    ShowZoomed();
    emit ResultShown();
}

void TMakeSpectrumForm::ShowZoomed()
{
    // A zoom id of 0 to 3 gives a factor of 1 to 4; with no result, the view shows an empty 1x1
    // picture.
    FZX->SetZoom(std::max(0, FZoom->checkedId()) + 1);
    FZX->SetPicture(FB2 ? FB2->Picture : QImage());
}

namespace {
QPointer<TMakeSpectrumForm>& theForm()
{
    // A QPointer, so it reads null once the window has been deleted, and MakeSpectrum then builds
    // a new one.
    static QPointer<TMakeSpectrumForm> form;
    return form;
}
} // namespace

TMakeSpectrumForm* MakeSpectrumForm()
{
    return theForm().data();
}

std::optional<zx::TConversion> MakeSpectrum(const QImage& Source, QWidget* Parent)
{
    // Parent is used only when the window is first built; later calls reuse that window whatever
    // parent they pass.
    if (!theForm())
        theForm() = new TMakeSpectrumForm(Parent);
    return theForm()->Execute(Source);
}
