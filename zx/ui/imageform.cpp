/*
 * The import dialog that picks a picture for a document, either from a file through an open dialog
 * with a preview, from the clipboard, or through the ZX conversion hook. Loading and naming rules
 * come from the zx helpers; each shown picture is backed by a file in the temporary folder. Run
 * returns that file's name when the user accepts. A half-second timer polls the clipboard to
 * enable Paste, and an event filter on the dialog and its children handles the shortcut keys.
 */
#include "zx/ui/imageform.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/document.h"
#include "services/formpos.h"
#include "services/inifiles.h"
#include "services/prompts.h"
#include "zx/imageimport.h"
#include "zx/magick.h"
#include "zx/screen.h"
#include "zx/tempfolder.h"
#include "zx/ui/imgpickform.h"

// Set by the first form built; QPointer turns null when that form is destroyed.
QPointer<TImageForm> ImageForm;

namespace {

const char* const ConfigSection = "CONFIG";

// The open dialog's filter, as the program has always written it ("Name|patterns|Name|patterns...").
const char* const PictureFilter =
    "Graphics Files|*.png;*.jpg;*.jpeg;*.jpe;*.jif;*.jp2;*.gif;*.tif;*.tiff;*.pcx;*.bmp;*.scr;*.slr;*.shr;*.shc;*.sl2;"
    "*.nxi;*.nex;*.sna;*.z80;*.tap|Portable Network Graphics|*.png|JPEG Image|*.jpg;*.jpeg;*.jpe;*.jif;*.jp2|GIF "
    "Image|*.gif|TIFF Image|*.tif;*.tiff|Paint Brush|*.pcx|Bitmap|*.bmp|Spectrum Files|*.scr;*.slr;*.shr;*.shc;*.sl2;"
    "*.nxi;*.nex;*.sna;*.z80;*.tap|Spectrum Screens|*.scr;*.sna;*.z80;*.nxi|Spectrum Snapshots|*.sna;*.z80;*.nxi;*."
    "nex|All Files|*.*";

TConvertCall& ConvertCall()
{
    // A function-local static, so the hook is shared by every form and can be set before any form
    // exists.
    static TConvertCall call;
    return call;
}

} // namespace

// The picture of the import window: a chessboard behind it, ordinary pictures fitted to the view, Spectrum
// pictures at their own size unless they do not fit; a GIF animates.
class TImageView : public QWidget {
public:
    explicit TImageView(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("ImageView"));
        setMinimumSize(320, 240);
    }

    // FGif keeps the bytes FBuffer reads from, so they outlive the movie. Each new frame replaces
    // FImage, so Image() answers the frame on show.
    void SetPicture(const QImage& image, const QByteArray& gif, bool ownSize)
    {
        Clear();
        FImage = image;
        FOwnSize = ownSize;
        if (!gif.isEmpty()) {
            FGif = gif;
            FBuffer.setData(FGif);
            FBuffer.open(QIODevice::ReadOnly);
            // An empty format lets QMovie detect it from the data.
            FMovie = new QMovie(&FBuffer, QByteArray(), this);
            connect(FMovie, &QMovie::frameChanged, this, [this] {
                FImage = FMovie->currentImage();
                update();
            });
            FMovie->start();
        }
        update();
    }

    void Clear()
    {
        // The movie is deleted before the buffer it reads from is closed.
        if (FMovie) {
            FMovie->stop();
            delete FMovie;
            FMovie = nullptr;
        }
        FBuffer.close();
        FGif.clear();
        FImage = QImage();
        update();
    }

    QImage Image() const { return FImage; }
    bool Animated() const { return FMovie != nullptr; }
    bool OwnSize() const { return FOwnSize; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int cell = 8;
        // 8-pixel squares of white and light grey show through transparent parts.
        for (int y = 0; y < height(); y += cell)
            for (int x = 0; x < width(); x += cell)
                p.fillRect(x, y, cell, cell, ((x / cell + y / cell) & 1) ? QColor(0xCC, 0xCC, 0xCC) : Qt::white);
        if (FImage.isNull())
            return;
        QSize size = FImage.size();
        // Ordinary pictures always fit the view; own-size pictures shrink only when too big. In a
        // 640x400 view, a 256x192 own-size screen stays 256x192, while an ordinary one becomes
        // 533x400.
        if (!FOwnSize || size.width() > width() || size.height() > height())
            size.scale(this->size(), Qt::KeepAspectRatio);
        // Centred in the view.
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        // Smooth when scaled, sharp pixels at their own size.
        p.setRenderHint(QPainter::SmoothPixmapTransform, size != FImage.size());
        p.drawImage(target, FImage);
    }

private:
    QImage FImage;
    QByteArray FGif;
    QBuffer FBuffer;
    QMovie* FMovie = nullptr;
    bool FOwnSize = false;
};

namespace {

// The filter in Qt's form; every pattern also in capitals, as Spectrum files often are.
QString QtFilter()
{
    // Entries alternate name and patterns, so "A|*.a;*.b" becomes "A (*.a *.A *.b *.B)". A
    // trailing unpaired name is skipped by the i + 1 check.
    const QStringList parts = QString::fromLatin1(PictureFilter).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(u';')) {
            patterns << pattern;
            if (pattern != u"*.*")
                patterns << pattern.toUpper();
        }
        filters << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters.join(QStringLiteral(";;"));
}

// The dialog's preview: the picture of the highlighted file, or nothing.
class TPreview : public QLabel {
public:
    explicit TPreview(QWidget* parent) : QLabel(parent)
    {
        setObjectName(QStringLiteral("Preview"));
        setFixedSize(256, 192);
        setAlignment(Qt::AlignCenter);
    }
    void ShowFile(const QString& fileName)
    {
        // As in TImageView, the movie goes before its buffer is closed.
        if (FMovie) {
            delete FMovie;
            FMovie = nullptr;
        }
        FBuffer.close();
        clear();
        QByteArray picture;
        // Anything PreviewPicture throws just hides the preview.
        try {
            if (QFileInfo(fileName).isFile())
                picture = zx::PreviewPicture(fileName);
        } catch (const std::exception&) {
            // What the preview cannot use shows nothing.
        }
        // An empty or unreadable picture gives a null image, and the preview hides.
        const QImage image = QImage::fromData(picture);
        if (image.isNull()) {
            setVisible(false);
            return;
        }
        if (zx::IsGIF(picture)) {
            FData = picture;
            FBuffer.setData(FData);
            FBuffer.open(QIODevice::ReadOnly);
            FMovie = new QMovie(&FBuffer, QByteArray(), this);
            // Frames are scaled into the 256x192 label, keeping their aspect ratio.
            FMovie->setScaledSize(image.size().scaled(size(), Qt::KeepAspectRatio));
            setMovie(FMovie);
            FMovie->start();
        } else {
            // The target works out to the label's own 256x192, so the picture is scaled up or down
            // to fit it with its aspect ratio kept. For example, 512x192 becomes 256x96.
            setPixmap(QPixmap::fromImage(image.scaled(size().boundedTo(image.size().expandedTo(size())),
                                                      Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
        setVisible(true);
    }

private:
    QByteArray FData;
    QBuffer FBuffer;
    QMovie* FMovie = nullptr;
};

} // namespace

zx::TTempFolder& TImageForm::Temp()
{
    // An injected folder is used when given; otherwise the process-wide one is made on first need.
    if (!FTemp)
        FTemp = &zx::TTempFolder::Instance();
    return *FTemp;
}

TImageForm::TImageForm(QWidget* parent, zx::TTempFolder* temp) : QDialog(parent), FTemp(temp)
{
    // Only the first form becomes the global ImageForm.
    if (!ImageForm)
        ImageForm = this;
    setObjectName(QStringLiteral("ImageForm"));
    setWindowTitle(QStringLiteral("Import Image into Document"));

    auto* nameLbl = new QLabel(QStringLiteral("Image Name:"), this);
    ImageName = new QLineEdit(this);
    ImageName->setObjectName(QStringLiteral("ImageName"));
    ImageName->setMaxLength(zx::ImageNameMax);
    nameLbl->setBuddy(ImageName);
    BrowseBtn = new QPushButton(QStringLiteral("&Browse"), this);
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));
    ZXBtn = new QPushButton(QStringLiteral("ZX"), this);
    ZXBtn->setObjectName(QStringLiteral("ZXBtn"));
    PasteBtn = new QPushButton(QStringLiteral("Paste"), this);
    PasteBtn->setObjectName(QStringLiteral("PasteBtn"));
    // With auto-default off, Enter in the name field goes to OK, the default button.
    for (QPushButton* b : {BrowseBtn, ZXBtn, PasteBtn})
        b->setAutoDefault(false);
    ImageView = new TImageView(this);
    ErrLbl = new QLabel(this);
    ErrLbl->setObjectName(QStringLiteral("ErrLbl"));
    ErrLbl->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    OkBtn = new QPushButton(QStringLiteral("&OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    Timer = new QTimer(this);
    // Clipboard poll interval in milliseconds.
    Timer->setInterval(500);

    auto* top = new QHBoxLayout;
    top->addWidget(nameLbl);
    top->addWidget(ImageName, 1);
    top->addWidget(BrowseBtn);
    top->addWidget(ZXBtn);
    top->addWidget(PasteBtn);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ErrLbl, 1);
    bottom->addWidget(OkBtn);
    bottom->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ImageView, 1);
    layout->addLayout(bottom);
    resize(640, 520);

    connect(BrowseBtn, &QPushButton::clicked, this, &TImageForm::BrowseBtnClick);
    connect(PasteBtn, &QPushButton::clicked, this, &TImageForm::PasteBtnClick);
    connect(ZXBtn, &QPushButton::clicked, this, &TImageForm::ZXBtnClick);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Each edit of the name rechecks whether OK is allowed.
    connect(ImageName, &QLineEdit::textChanged, this, &TImageForm::AllowOK);
    connect(Timer, &QTimer::timeout, this, &TImageForm::TimerTimer);

    // The window sees the keys before its controls.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // Only the children that exist now are filtered, plus the dialog itself.
    installEventFilter(this);

    // FTapeFile is read when the picker runs; BrowseFile sets it before loading.
    TapePicker = [this](const QList<zx::TScreen>& screens) { return PickTapeScreen(FTapeFile, screens); };
    SetFormPosition(this, poMainFormCenter);
    CommonFormCreate(this);
}

TImageForm::~TImageForm()
{
    CommonFormDestroy(this);
}

bool TImageForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only these four modifiers count, so keypad and similar flags do not spoil the matches below.
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (key->key()) {
    case Qt::Key_F2:
    case Qt::Key_F3:
        if (mods == Qt::NoModifier) {
            BrowseBtnClick();
            return true;
        }
        break;
    case Qt::Key_F10:
        if (mods == Qt::NoModifier) {
            // F10 is consumed even while OK is disabled.
            if (OkBtn->isEnabled())
                OkBtn->click();
            return true;
        }
        break;
    case Qt::Key_O:
        if (mods == Qt::ControlModifier) {
            BrowseBtnClick();
            return true;
        }
        break;
    case Qt::Key_Q:
    case Qt::Key_W:
        if (mods == Qt::ControlModifier) {
            // Ctrl+Q, Ctrl+W and Alt+X all cancel.
            reject();
            return true;
        }
        break;
    case Qt::Key_X:
        if (mods == Qt::AltModifier) {
            reject();
            return true;
        }
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TImageForm::SetConvertCall(TConvertCall call)
{
    // Replaces the hook for every form.
    ConvertCall() = std::move(call);
}

bool TImageForm::HasConvertCall()
{
    return bool(ConvertCall());
}

QImage TImageForm::Picture() const
{
    return ImageView->Image();
}

bool TImageForm::Animated() const
{
    return ImageView->Animated();
}

bool TImageForm::ShownAtOwnSize() const
{
    return ImageView->OwnSize();
}

QString TImageForm::Execute(TDocument* doc)
{
    // A new picture: no name is proposed and nothing is shown.
    Editing = false;
    Document = doc;
    ClearView();
    return Run(QString());
}

QString TImageForm::Execute(TBLOB* BLOB)
{
    Editing = true;
    // Editing an existing BLOB: its data is shown when it loads. A load error is reported, but the
    // dialog still opens with the name.
    Document = BLOB->Document;
    ClearView();
    try {
        if (const auto picture = zx::LoadPictureData(BLOB->Data, BLOB->Name, Temp()))
            Show(*picture);
    } catch (const TException& e) {
        ReportError(e.message());
    }
    return Run(BLOB->Name);
}

QString TImageForm::Run(const QString& Name)
{
    // The trimmed original name, which zx::AllowOK compares with the edited one.
    DocName = Name.trimmed();
    ImageName->setText(DocName);
    ImageName->setFocus();
    // Paste stays disabled until the first timer tick, half a second later.
    PasteBtn->setEnabled(false);
    Timer->start();
    AllowOK();
    // The ZX button needs both the hook and an existing Magick file.
    ZXBtn->setEnabled(HasConvertCall() && QFileInfo::exists(zx::Magick()));
    const bool ok = exec() == QDialog::Accepted;
    FAccepted = ok;
    Timer->stop();
    // Taken before ClearView, which empties FFileName.
    const QString result = ok ? FFileName : QString();
    ClearView();
    return result;
}

void TImageForm::ClearView()
{
    ImageView->Clear();
    FFileName.clear();
}

void TImageForm::Show(const zx::TLoadedPicture& picture)
{
    // The GIF bytes are passed only for an animated picture; Spectrum pictures are shown at their
    // own size.
    ImageView->SetPicture(picture.Image, picture.Animated ? picture.Picture : QByteArray(), picture.Spectrum);
    // The file name Run returns on OK.
    FFileName = picture.FileName;
}

void TImageForm::AllowOK()
{
    // An empty message means the name and picture are acceptable.
    const QString message = zx::AllowOK(Editing, ImageName->text(), DocName, !FFileName.isEmpty(), Document);
    ErrLbl->setText(message);
    OkBtn->setEnabled(message.isEmpty());
}

void TImageForm::TimerTimer()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    PasteBtn->setEnabled(data && data->hasImage());
}

QString TImageForm::ExecOpenDialog(const QString& Dir)
{
    QFileDialog dialog(this, QStringLiteral("Import Picture into Guide"), Dir, QtFilter());
    dialog.setOption(QFileDialog::DontUseNativeDialog); // for the preview beside the list
    dialog.setOption(QFileDialog::ReadOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::List);
    auto* preview = new TPreview(&dialog);
    preview->setVisible(false);
    // The preview sits in a new right-hand column of the non-native dialog's grid, spanning from
    // row 1 down.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 1, grid->columnCount(), grid->rowCount() - 1, 1, Qt::AlignTop);
    // Fires for each highlighted entry, files or not.
    connect(&dialog, &QFileDialog::currentChanged, preview, &TPreview::ShowFile);
    // Empty on Cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void TImageForm::ReportError(const QString& Message)
{
    ErrorMsg(Message);
}

void TImageForm::BrowseBtnClick()
{
    // ImageDir is tried first, then GuideDir, then the program folder.
    QString dir = INI().ReadDirectory(
        QLatin1String(ConfigSection), QStringLiteral("ImageDir"),
        INI().ReadDirectory(QLatin1String(ConfigSection), QStringLiteral("GuideDir"), ProgramFolder()));
    // Trailing separators are stripped; a one-character root such as "/" is kept.
    while (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\')))
        dir.chop(1);
    const QString chosen = ExecOpenDialog(dir);
    if (chosen.isEmpty())
        return;
    // A relative choice is joined to the start folder.
    BrowseFile(QFileInfo(chosen).isRelative() ? dir + u'/' + chosen : chosen);
}

void TImageForm::BrowseFile(const QString& chosen)
{
    // The folder is remembered before loading, so it is stored even when the load fails.
    INI().WriteDirectory(QLatin1String(ConfigSection), QStringLiteral("ImageDir"), QFileInfo(chosen).absolutePath());
    // Kept for TapePicker, in case the file holds several screens.
    FTapeFile = chosen;
    std::optional<zx::TLoadedPicture> picture;
    try {
        picture = zx::LoadPictureFile(chosen, Temp(), TapePicker);
    } catch (const TException& e) {
        // The view keeps what it showed.
        ReportError(e.message());
        return;
    }
    // An empty result changes nothing and reports no error.
    if (!picture)
        return;
    Show(*picture);
    // A name is proposed only when the field is empty, so a typed name is kept.
    if (ImageName->text().trimmed().isEmpty())
        ImageName->setText(zx::CutImageName(picture->ProposedName));
    AllowOK();
}

void TImageForm::PasteBtnClick()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // With no image on the clipboard a null QImage goes on, and PastePicture decides what that
    // means.
    Paste(data && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage());
}

void TImageForm::Paste(const QImage& image)
{
    try {
        Show(zx::PastePicture(image, Temp()));
    } catch (const TException& e) {
        ReportError(e.message());
        return;
    }
    ImageName->setFocus();
    AllowOK();
}

void TImageForm::ZXBtnClick()
{
    // Without a hook or a picture there is nothing to convert.
    if (!HasConvertCall() || Picture().isNull()) {
        QApplication::beep();
        return;
    }
    const std::optional<TImageConversion> result = ConvertCall()(Picture(), this);
    // No result leaves the view and name unchanged.
    if (!result)
        return;
    try {
        zx::TLoadedPicture p;
        // The converted bytes get a new temporary file with the conversion's extension; that file
        // is what OK returns.
        p.FileName = Temp().TmpFile(result->Extension);
        QFile f(p.FileName);
        // A short write counts as a failure.
        if (!f.open(QIODevice::WriteOnly) || f.write(result->Stored) != result->Stored.size())
            throw EFileError(QStringLiteral("Cannot write the temporary file \"%1\"").arg(p.FileName));
        p.Image = result->Picture;
        // Shown at its own size, like other Spectrum pictures.
        p.Spectrum = true;
        Show(p);
    } catch (const TException& e) {
        ReportError(e.message());
        return;
    }
    AllowOK();
}

int TImageForm::PickTapeScreen(const QString& file, const QList<zx::TScreen>& screens)
{
    TImgPickForm* picker = ImgPickForm;
    std::unique_ptr<TImgPickForm> own;
    // The global picker is reused; otherwise one of this form's own is made and freed on return.
    if (!picker) {
        own = std::make_unique<TImgPickForm>(this);
        picker = own.get();
    }
    picker->Clear();
    for (const zx::TScreen& s : screens)
        picker->Add(zx::ReadScreenAt(file, s.Offset), s.Name, nullptr);
    // The picker's answer goes straight back to the tape loader.
    return picker->Execute();
}
