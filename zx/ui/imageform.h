#pragma once
// The image import window: choose a picture (a picture file, the screen of a Spectrum or Next file, or the
// clipboard's bitmap), see it, name it, and hand back the file whose bytes the document will store.
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "zx/containers.h"

class QLabel;
class QLineEdit;
class QMovie;
class QPushButton;
class QTimer;
class TBLOB;
class TDocument;
class TImageView;

namespace zx {
class TTempFolder;
struct TLoadedPicture;
} // namespace zx

// What the conversion window hands back: the bytes the document stores (a screen or Next picture in its own
// memory form), the extension of that form ("SCR", "NXI", "SL2"), and the picture the Next shows.
struct TImageConversion {
    QByteArray Stored;
    QString Extension;
    QImage Picture;
};
// Opens the conversion window on a picture; nothing when the user cancelled.
using TConvertCall = std::function<std::optional<TImageConversion>(const QImage& source, QWidget* parent)>;

class TImageForm : public QDialog {
    Q_OBJECT
public:
    // temp: the folder of the temporary files (the process's own when null).
    explicit TImageForm(QWidget* parent = nullptr, zx::TTempFolder* temp = nullptr);
    ~TImageForm() override;

    // A new import: the file that holds the chosen picture, or empty when cancelled.
    QString Execute(TDocument* Document);
    // Editing a stored picture: the file that holds the picture now shown, or empty when there is none or the
    // user cancelled. The BLOB's new name is then the trimmed text of ImageName.
    QString Execute(TBLOB* BLOB);

    // The conversion window, set where the program wires its windows; without it "ZX" stays disabled.
    static void SetConvertCall(TConvertCall call);
    static bool HasConvertCall();

    // Whether the last run ended with OK (editing may end with OK and only a new name, without a file).
    bool Accepted() const { return FAccepted; }
    // The file the shown picture comes from ("" when none or shown from memory only).
    QString FileName() const { return FFileName; }
    QImage Picture() const;
    bool Animated() const;
    // Whether the view shows the picture at its own size (Spectrum screens) rather than fitted.
    bool ShownAtOwnSize() const;

    // The steps behind the buttons, callable with their inputs.
    void BrowseFile(const QString& chosen); // the browse step after the dialog
    void Paste(const QImage& image);        // the paste step with the clipboard's bitmap
    void AllowOK();
    void TimerTimer();

    TDocument* Document = nullptr;
    QString DocName;
    bool Editing = false;

    QLineEdit* ImageName = nullptr;
    QPushButton *BrowseBtn = nullptr, *ZXBtn = nullptr, *PasteBtn = nullptr, *CancelBtn = nullptr, *OkBtn = nullptr;
    TImageView* ImageView = nullptr;
    QLabel* ErrLbl = nullptr;
    QTimer* Timer = nullptr;

    // Chooses among several screens of a tape (the image picker by default).
    zx::TScreenPicker TapePicker;

public slots:
    void BrowseBtnClick();
    void PasteBtnClick();
    void ZXBtnClick();

protected:
    // Asks for a picture file starting in Dir; empty on Cancel.
    virtual QString ExecOpenDialog(const QString& Dir);
    // Reports a failed step.
    virtual void ReportError(const QString& Message);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString Run(const QString& Name);
    void Show(const zx::TLoadedPicture& picture);
    void ClearView();
    int PickTapeScreen(const QString& file, const QList<zx::TScreen>& screens);

    // The program's temporary folder is made on the first picture, not when the window is built at start-up.
    zx::TTempFolder& Temp();
    zx::TTempFolder* FTemp;
    QString FFileName;
    QString FTapeFile;
    bool FAccepted = false; // the file being browsed, for the tape picker
};

// The one import window of the process (set by the first one made).
extern QPointer<TImageForm> ImageForm;
