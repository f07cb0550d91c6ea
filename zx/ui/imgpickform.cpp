/*
 * Fills a list of icon thumbnails from picture bytes, each item carrying an untyped pointer back
 * to its source, and runs it as a modal choice that returns a row index. The document variant adds
 * every BLOB of a document and maps the chosen row back to its TBLOB through that pointer. It
 * offers to convert a 6912-byte Spectrum screen before returning a BLOB name. Rows stay valid
 * until Clear, because Add only ever appends items.
 */
#include "zx/ui/imgpickform.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/document.h"
#include "services/formpos.h"
#include "services/prompts.h"
#include "zx/imageimport.h"

// Set by the first picker constructed; being a QPointer, it reads null again once that window is
// destroyed.
QPointer<TImgPickForm> ImgPickForm;

namespace {

// The picture scaled into the thumbnail's frame, centred, keeping its proportions.
QPixmap Thumbnail(const QImage& image)
{
    // Images no larger than 256x192 are drawn unscaled and larger ones shrink to fit. A 512x192
    // image becomes 256x96 and is drawn at (0, 48), and a 128x96 one stays as it is at (64, 48);
    // the transparent fill shows around either.
    QPixmap thumb(TImgPickForm::ThumbWidth, TImgPickForm::ThumbHeight);
    thumb.fill(Qt::transparent);
    const QImage scaled = image.width() <= TImgPickForm::ThumbWidth && image.height() <= TImgPickForm::ThumbHeight
                              ? image
                              : image.scaled(TImgPickForm::ThumbWidth, TImgPickForm::ThumbHeight, Qt::KeepAspectRatio,
                                             Qt::SmoothTransformation);
    QPainter p(&thumb);
    p.drawImage((thumb.width() - scaled.width()) / 2, (thumb.height() - scaled.height()) / 2, scaled);
    return thumb;
}

} // namespace

TImgPickForm::TImgPickForm(QWidget* parent) : QDialog(parent)
{
    if (!ImgPickForm)
        ImgPickForm = this;
    setObjectName(QStringLiteral("ImgPickForm"));
    setWindowTitle(QStringLiteral("Image Picker"));
    ThumbView = new QListWidget(this);
    ThumbView->setObjectName(QStringLiteral("ThumbView"));
    ThumbView->setViewMode(QListView::IconMode);
    ThumbView->setIconSize(QSize(ThumbWidth, ThumbHeight));
    ThumbView->setResizeMode(QListView::Adjust);
    ThumbView->setMovement(QListView::Static);
    ThumbView->setSpacing(6);
    ThumbView->setSelectionMode(QAbstractItemView::SingleSelection);
    ThumbView->setWordWrap(true);
    OkBtn = new QPushButton(QStringLiteral("&OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ThumbView, 1);
    layout->addLayout(buttons);
    // 3 * (256 + 24) + 40 = 880 wide by 192 * 2 + 120 = 504 high.
    resize(3 * (ThumbWidth + 24) + 40, ThumbHeight * 2 + 120);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // OK is enabled only while a thumbnail is selected; a double-click goes through the same
    // button, so it accepts exactly as OK does.
    connect(ThumbView, &QListWidget::itemSelectionChanged, this,
            [this] { OkBtn->setEnabled(!ThumbView->selectedItems().isEmpty()); });
    connect(ThumbView, &QListWidget::itemDoubleClicked, this, [this] { OkBtn->click(); });
    SetFormPosition(this, poMainFormCenter);
    CommonFormCreate(this);
}

TImgPickForm::~TImgPickForm()
{
    CommonFormDestroy(this);
}

void TImgPickForm::Clear()
{
    ThumbView->clear();
}

int TImgPickForm::Add(const QByteArray& Data, const QString& Name, void* Pointer)
{
    // PickerPicture prepares the stored bytes for QImage to decode. Bytes that decode to nothing
    // add no item and give -1, so a row need not match the BLOB's position in the document.
    const QImage image = QImage::fromData(zx::PickerPicture(Data));
    if (image.isNull())
        return -1;
    auto* item = new QListWidgetItem(QIcon(Thumbnail(image)), Name, ThumbView);
    // The pointer is kept in the item as a plain integer and cast back by Pointer; the picker
    // neither owns it nor checks it.
    item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(Pointer)));
    item->setToolTip(Name);
    // The item was appended, so its row is the last one.
    return ThumbView->count() - 1;
}

int TImgPickForm::Add(TBLOB* BLOB)
{
    return Add(BLOB->Data, BLOB->Name, BLOB);
}

void* TImgPickForm::Pointer(int index) const
{
    const QListWidgetItem* item = ThumbView->item(index);
    // An index out of range gives null rather than failing.
    return item ? reinterpret_cast<void*>(item->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

int TImgPickForm::Count() const
{
    return ThumbView->count();
}

int TImgPickForm::Execute()
{
    // Every run starts with no choice and OK disabled, whatever the previous run selected.
    ThumbView->clearSelection();
    ThumbView->setCurrentItem(nullptr);
    OkBtn->setEnabled(false);
    ThumbView->setFocus();
    if (exec() != QDialog::Accepted)
        return -1;
    const QList<QListWidgetItem*> selected = ThumbView->selectedItems();
    return selected.isEmpty() ? -1 : ThumbView->row(selected.first());
}

QString TImgPickForm::Execute(TDocument* doc)
{
    Document = doc;
    Clear();
    // A null document yields no thumbnails, and so the error below.
    if (doc)
        for (TBLOB* b : doc->BLOBs())
            Add(b);
    if (Count() == 0) {
        ErrorMsg(QStringLiteral("No recognizable images in the current document"));
        return {};
    }
    const int index = Execute();
    if (index < 0)
        return {};
    // Every item here was added through Add(TBLOB*), so the pointer casts back to a BLOB of this
    // document.
    auto* blob = static_cast<TBLOB*>(Pointer(index));
    // Only when the user confirms is the screen converted; the converted name is returned even
    // after its error has been reported. Declining returns the screen BLOB's own name.
    if (blob->Data.size() == 6912 &&
        ConfirmDefNo(QStringLiteral("The selected image is a ZX Spectrum Image...\r\nConvert to GIF/PNG?"))) {
        const zx::TPickedImage picked = zx::ConvertPickedScreen(*doc, blob);
        if (!picked.Error.isEmpty())
            ErrorMsg(picked.Error);
        return picked.Name;
    }
    return blob->Name;
}
