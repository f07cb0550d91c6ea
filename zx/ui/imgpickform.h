#pragma once
// The image picker: the pictures of a document (or the screens of a tape) as 256x192 thumbnails, one to choose.
#include <QDialog>
#include <QPointer>
#include <QString>

class QListWidget;
class QPushButton;
class TBLOB;
class TDocument;

class TImgPickForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ThumbWidth = 256;
    static constexpr int ThumbHeight = 192;

    explicit TImgPickForm(QWidget* parent = nullptr);
    ~TImgPickForm() override;

    void Clear();
    // Adds a thumbnail of picture bytes (a 6912-byte screen is converted) labelled Name and carrying Pointer.
    // Returns its index, or -1 when the bytes are no picture.
    int Add(const QByteArray& Data, const QString& Name, void* Pointer);
    int Add(TBLOB* BLOB);
    // Shows the thumbnails with nothing selected and OK disabled; the chosen index after OK, else -1.
    int Execute();
    // The node editor's picker: the name of the BLOB to insert, or empty. A chosen Spectrum screen may be
    // converted into a new PNG or GIF BLOB first.
    QString Execute(TDocument* Document);

    // The pointer of a thumbnail.
    void* Pointer(int index) const;
    int Count() const;

    TDocument* Document = nullptr;
    QListWidget* ThumbView = nullptr;
    QPushButton *OkBtn = nullptr, *CancelBtn = nullptr;
};

// The one picker of the process (set by the first one made).
extern QPointer<TImgPickForm> ImgPickForm;
