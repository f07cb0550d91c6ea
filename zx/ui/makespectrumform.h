#pragma once
// The conversion window: an ordinary picture on the left, its Spectrum or Next form on the right, with the
// target, dither, resample and boxing choices. Conversions run on a worker thread; a newer choice cancels the
// conversion still running, so the window never waits for one.
#include <QDialog>
#include <QImage>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <optional>

#include "zx/makescreen.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSplitter;
class TPictureView;

class TMakeSpectrumForm : public QDialog {
    Q_OBJECT
public:
    explicit TMakeSpectrumForm(QWidget* parent = nullptr);
    ~TMakeSpectrumForm() override;

    // Runs the window modally for a source picture. The conversion (stored bytes and the picture the Next
    // shows) when the user pressed OK and a result exists; otherwise nothing.
    std::optional<zx::TConversion> Execute(const QImage& bitmap);

    // The controls and state, for the program's tests.
    QButtonGroup* TargetRes() const { return FTargetRes; }
    QButtonGroup* Zoom() const { return FZoom; }
    QComboBox* BoxingColor() const { return FBoxingColor; }
    QComboBox* DitherMethod() const { return FDitherMethod; }
    QComboBox* ResampleMethod() const { return FResampleMethod; }
    QPushButton* OkBtn() const { return FOkBtn; }
    QPushButton* CancelBtn() const { return FCancelBtn; }
    QWidget* ZXView() const;
    bool IsSCR() const { return FIsSCR; }
    // The result shown, when there is one.
    const std::optional<zx::TConversion>& Result() const { return FB2; }
    // True while a conversion for the current choices is still running.
    bool Busy() const { return FBusy; }
    // The choices as they stand.
    zx::TConvertOptions Options() const;

signals:
    // A result (or a failure) for the current choices has been drawn.
    void ResultShown();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormActivate();
    void TargetResClick();
    void BuildDitherList();
    void BoxingColorGetColors();
    void SelectBoxingColor(const QString& text);
    void BoxingColorChange(int index);
    void UpdateImage();
    void ShowResult(quint64 generation, std::optional<zx::TConversion> result, const QString& error);
    void ShowZoomed();

    QImage FSource;
    bool FIsSCR = false;
    std::optional<zx::TConversion> FB2;
    bool FActivated = false;
    bool FBusy = false;
    bool FUpdating = false; // lists are being rebuilt: their change signals convert nothing

    QSplitter* FSplitter = nullptr;
    TPictureView* FOriginal = nullptr;
    QScrollArea* FZXScroll = nullptr;
    TPictureView* FZX = nullptr;
    QLabel* FStatus = nullptr;
    QButtonGroup* FZoom = nullptr;
    QButtonGroup* FTargetRes = nullptr;
    QComboBox* FBoxingColor = nullptr;
    QComboBox* FDitherMethod = nullptr;
    QComboBox* FResampleMethod = nullptr;
    QPushButton* FOkBtn = nullptr;
    QPushButton* FCancelBtn = nullptr;
    QWidget* FRightPanel = nullptr;
    QRgb FCustomColor = qRgb(0, 0, 0);

    QThreadPool FPool;
    std::shared_ptr<std::atomic<quint64>> FGeneration = std::make_shared<std::atomic<quint64>>(0);
};

// The conversion window of the process, made on first use over Parent and reused afterwards, run on a picture:
// the conversion when the user pressed OK, otherwise nothing. The import window's "ZX" button calls this.
std::optional<zx::TConversion> MakeSpectrum(const QImage& Source, QWidget* Parent);
// That window (nullptr before the first use).
TMakeSpectrumForm* MakeSpectrumForm();
