// The main window's picture commands: Import Image, View BLOBs, and the node editor's picture picker.
#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

#include "core/blobs.h"
#include "core/document.h"
#include "viewer/blobsform.h"
#include "viewer/mainform.h"
#include "viewer/viewform.h"
#include "zx/ui/imageform.h"
#include "zx/ui/imgpickform.h"
#include "zx/ui/makespectrumform.h"

void TMainForm::BuildPictureCommands()
{
    // One of each window for the life of the program.
    if (!ImageForm)
        new TImageForm(this);
    if (!ImgPickForm)
        new TImgPickForm(this);
    auto* blobs = new TBLOBsForm(this);
    blobs->setObjectName(QStringLiteral("BLOBsForm"));
    connect(ImportImageBtn, &QToolButton::clicked, this, &TMainForm::ImportImageBtnClick);
    connect(ViewBLOBsBtn, &QToolButton::clicked, this, &TMainForm::ViewBLOBsBtnClick);
    // The import window's "ZX" button opens the conversion window; its stored form becomes the picture's file.
    TImageForm::SetConvertCall([](const QImage& source, QWidget* parent) -> std::optional<TImageConversion> {
        const std::optional<zx::TConversion> result = MakeSpectrum(source, parent);
        if (!result)
            return std::nullopt;
        return TImageConversion{result->Data, QString::fromLatin1(zx::TargetInfo(result->Target).Extension).toUpper(),
                                result->Picture};
    });
    WirePicturePicker();
}

void TMainForm::WirePicturePicker()
{
    QList<TViewForm*> editors = findChildren<TViewForm*>();
    if (::ViewForm && !editors.contains(::ViewForm))
        editors << ::ViewForm;
    for (TViewForm* editor : editors)
        editor->SetPicturePicker(
            [self = QPointer<TMainForm>(this)](TDocument* Doc) { return self ? self->PickPicture(Doc) : QString(); });
}

void TMainForm::PicturesChanged()
{
    SetModified();
    // The command follows the document's pictures, not only the state at loading.
    ViewBLOBsBtn->setEnabled(FDocument && FDocument->HasBLOBs());
}

void TMainForm::ImportImageBtnClick()
{
    if (!FDocument || !ImageForm) {
        QApplication::beep();
        return;
    }
    const QString file = ImageForm->Execute(FDocument.get()).trimmed();
    if (file.isEmpty())
        return;
    try {
        FDocument->AddBLOBFromFile(file, ImageForm->ImageName->text().trimmed());
    } catch (const TException& e) {
        ReportError(e.message());
        return;
    }
    PicturesChanged();
}

void TMainForm::ViewBLOBsBtnClick()
{
    auto* form = findChild<TBLOBsForm*>(QStringLiteral("BLOBsForm"));
    if (!FDocument || !form) {
        QApplication::beep();
        return;
    }
    QList<TBLOBsForm::TRow> rows;
    for (TBLOB* b : FDocument->BLOBs()) {
        b->NewName.clear();
        b->NewData.clear();
        b->Checked = false;
        rows.append({BLOBRow(b->Name, b->Data.size()), b});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TBLOBsForm::TRow& a, const TBLOBsForm::TRow& b) {
        return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
    });
    if (!form->Execute(rows)) {
        ClearBLOBWork(*FDocument);
        return;
    }
    QList<TBLOB*> kept;
    for (const TBLOBsForm::TRow& row : rows)
        kept << row.BLOB;
    try {
        ApplyBLOBChanges(*FDocument, kept);
    } catch (const TException& e) {
        ReportError(e.message());
        return;
    }
    PicturesChanged();
    // The node shown may have lost or renamed pictures.
    if (FNode)
        Show(FNode, false);
}

QString TMainForm::PickPicture(TDocument* Doc)
{
    // Advanced mode is the node editor's own test, made before it asks.
    if (!Doc || !Doc->HasBLOBs() || !ImgPickForm) {
        QApplication::beep();
        return {};
    }
    const qsizetype before = Doc->BLOBs().size();
    const QString name = ImgPickForm->Execute(Doc);
    if (Doc == FDocument.get() && Doc->BLOBs().size() != before)
        PicturesChanged();
    return name;
}
