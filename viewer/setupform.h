#pragma once
// The Setup window: the ten display colours of CFG and the link-underline switch, with a live preview in the
// main window. Create it once at start-up (as a child of the main window so that it is destroyed at program end)
// and reuse it through Execute. CFG is written to the settings store when the window is destroyed, and only when
// the user saved it at least once during the run.
#include <QColor>
#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class TPaletteForm;

class TSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetupForm(QWidget* parent = nullptr);
    ~TSetupForm() override;

    // Shows the window modally, filled from CFG. Returns true when the user chose "Save"; CFG then holds the
    // window's colours. On "Cancel" CFG is unchanged.
    bool Execute();

    // Shows the main window's current node again with CFG as it stands; the main window sets it to its
    // RefreshNode. Used for the preview of every colour picked, "Underlined?" and "Reset". May be empty.
    std::function<void()> RefreshNode;

    // True once the user has saved the window during this run.
    bool SaveCFG() const { return FSaveCFG; }

    // The colour panel of row Index (1 to 10) and its current colour, for callers and tests.
    QFrame* Panel(int Index) const { return FPanels.at(Index - 1); }
    QColor PanelColor(int Index) const;
    QCheckBox* Underlined() const { return FUnderlined; }
    QPushButton* ResetBtn() const { return FResetBtn; }
    QPushButton* CancelBtn() const { return FCancelBtn; }
    QPushButton* SaveBtn() const { return FSaveBtn; }
    // The palette button of a row; Kind 1 is the 8-bit chart, 2 the 9-bit chart, 3 the 24-bit picker.
    QPushButton* ColourBtn(int Index, int Kind) const { return FColourBtns.at((Index - 1) * 3 + Kind - 1); }
    // The palette window of a kind, once it was used (nullptr before).
    TPaletteForm* PaletteForm(int Kind) const { return FPalettes.at(Kind - 1); }

private:
    void ColourBtnClick(int Tag);
    void ColorPicked(const QColor& C);
    void UnderlinedClick();
    // The main window shows the node with the window's settings; CFG stays as it was.
    void Preview();
    void ResetBtnClick();
    void SetPanelColor(QFrame* Panel, const QColor& C);

    std::array<QFrame*, 10> FPanels{};
    std::array<QLabel*, 10> FLabels{};
    std::array<QPushButton*, 30> FColourBtns{};
    std::array<TPaletteForm*, 3> FPalettes{};
    QFrame* FCurrPanel = nullptr;
    QCheckBox* FUnderlined = nullptr;
    QPushButton* FResetBtn = nullptr;
    QPushButton* FCancelBtn = nullptr;
    QPushButton* FSaveBtn = nullptr;
    bool FSaveCFG = false;
    bool FPlaced = false; // has a position: remembered from an earlier run, or set when first shown
};

// The one Setup window of the program (set by the first TSetupForm created, cleared when it is destroyed).
extern TSetupForm* SetupForm;
