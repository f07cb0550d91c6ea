/*
 * The Setup dialog is a grid of ten rows, each with a caption, three palette buttons and a colour
 * panel, and the underline switch with Reset, Cancel and Save below. Each panel carries its colour
 * as a TColor in a dynamic property, which PanelColor, and through it SaveWindow, reads back.
 * Execute fills the panels from CFG; on Save it copies them into CFG and marks CFG to be written
 * to the settings store when the window is destroyed. Every palette pick, the switch and Reset
 * copy the window into CFG only while RefreshNode redraws the main window, then put CFG back.
 */
#include "viewer/setupform.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "render/config.h"
#include "services/formpos.h"
#include "services/inifiles.h"
#include "zx/ui/paletteform.h"

// Set by the constructor of the first window and cleared by its destructor.
TSetupForm* SetupForm = nullptr;

namespace {

// Entry Index-1 names colour Index of CFG's GetColor and SetColor, so the order must follow those
// indices.
const char* const RowLabels[10] = {"H1 Colour",   "H2 Colour",     "H3 Colour",          "H4 Colour",
                                   "Bold Colour", "Italic Colour", "Bold Italic Colour", "Background Colour",
                                   "Text Colour", "Link Colour"};

struct TKind {
    const char* Caption;
    const char* Palette;
};
// Kind 1 to 3 in this order; ColourBtnClick creates the 8-bit, 9-bit and 24-bit palette windows by
// the same numbers.
const TKind Kinds[3] = {{"8", "ZX Spectrum Next 8-bit palette"},
                        {"9", "ZX Spectrum Next 9-bit palette"},
                        {"W", "Full Windows 24-bit palette"}};

const char* const TagProperty = "Tag";
const char* const ColorProperty = "Color";

} // namespace

TSetupForm::TSetupForm(QWidget* parent) : QDialog(parent)
{
    // A later window leaves the global pointing at the first.
    if (!SetupForm)
        SetupForm = this;
    setObjectName(QStringLiteral("SetupForm"));
    setWindowTitle(tr("Setup"));

    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(12, 12, 12, 12);
    Main->setSpacing(8);

    // Kept for the window's designed look; it stays hidden.
    auto* TopPanel = new QLabel(tr("Setup"), this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->hide();
    Main->addWidget(TopPanel);

    auto* Rows = new QGridLayout;
    Rows->setHorizontalSpacing(6);
    Rows->setVerticalSpacing(6);
    Rows->setColumnStretch(4, 1);
    // Rows are numbered 1 to 10 to match CFG's colour indices. The grid row is Index-1: the
    // caption is in column 0, the buttons in columns 1 to 3 and the panel in column 4.
    for (int Index = 1; Index <= 10; ++Index) {
        const QString Caption = tr(RowLabels[Index - 1]);
        auto* Label = new QLabel(Caption, this);
        Label->setProperty(TagProperty, Index);
        Label->setContentsMargins(0, 0, 6, 0);
        FLabels[Index - 1] = Label;
        Rows->addWidget(Label, Index - 1, 0);
        for (int Kind = 1; Kind <= 3; ++Kind) {
            auto* Btn = new QPushButton(QString::fromLatin1(Kinds[Kind - 1].Caption), this);
            // The tag packs row and kind in decimal, for ColourBtnClick to split with /10 and %10:
            // row 7 and kind 3 give 73, and row 10 and kind 2 give 102, which splits into 10 and
            // 2.
            const int Tag = 10 * Index + Kind;
            Btn->setProperty(TagProperty, Tag);
            Btn->setToolTip(tr("Select ") + Caption + tr(" using ") + tr(Kinds[Kind - 1].Palette));
            Btn->setFixedSize(28, 26);
            Btn->setAccessibleName(Caption + QStringLiteral(": ") + tr(Kinds[Kind - 1].Palette));
            Btn->setAutoDefault(false);
            connect(Btn, &QPushButton::clicked, this, [this, Tag] { ColourBtnClick(Tag); });
            // The buttons are stored row by row, three to a row: row 2 with kind 1 sits at slot 3,
            // as ColourBtn computes.
            FColourBtns[(Index - 1) * 3 + Kind - 1] = Btn;
            Rows->addWidget(Btn, Index - 1, Kind);
        }
        auto* Panel = new QFrame(this);
        Panel->setProperty(TagProperty, Index);
        Panel->setFrameShape(QFrame::Box);
        // Without auto-fill, the Window colour that SetPanelColor puts in the palette would not be
        // painted.
        Panel->setAutoFillBackground(true);
        Panel->setMinimumHeight(26);
        Panel->setAccessibleName(Caption);
        FPanels[Index - 1] = Panel;
        Rows->addWidget(Panel, Index - 1, 4);
    }
    Main->addLayout(Rows);

    FUnderlined = new QCheckBox(tr("Underlined?"), this);
    FUnderlined->setObjectName(QStringLiteral("Underlined"));
    connect(FUnderlined, &QCheckBox::clicked, this, [this] { UnderlinedClick(); });
    Main->addWidget(FUnderlined);
    Main->addStretch(1);

    auto* Bottom = new QHBoxLayout;
    FResetBtn = new QPushButton(tr("&Reset"), this);
    FResetBtn->setObjectName(QStringLiteral("ResetBtn"));
    FResetBtn->setAutoDefault(false);
    FCancelBtn = new QPushButton(tr("&Cancel"), this);
    FCancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    FCancelBtn->setAutoDefault(false);
    FSaveBtn = new QPushButton(tr("&Save"), this);
    FSaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    // Save is the default button, so Return saves.
    FSaveBtn->setDefault(true);
    Bottom->addWidget(FResetBtn);
    Bottom->addStretch(1);
    Bottom->addWidget(FCancelBtn);
    Bottom->addWidget(FSaveBtn);
    Main->addLayout(Bottom);
    connect(FResetBtn, &QPushButton::clicked, this, [this] { ResetBtnClick(); });
    connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(FSaveBtn, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(412, 428);
    SetFormPosition(this, poMainFormCenter);
    // A position stored under the window's object name plus "Pos" counts as placed, and Execute
    // then does not centre the window.
    FPlaced = INI().ValueExists(ScreenConfigSection(), objectName() + QStringLiteral("Pos"));
    CommonFormCreate(this);
}

TSetupForm::~TSetupForm()
{
    CommonFormDestroy(this);
    // CFG is written to the store only when Save was chosen at least once during the run; a run
    // with only cancels writes nothing.
    if (FSaveCFG)
        CFG.Save(INI(), ColoursSection);
    if (SetupForm == this)
        SetupForm = nullptr;
}

QColor TSetupForm::PanelColor(int Index) const
{
    // Reads back the TColor that SetPanelColor stored. Panel uses at(), so an Index outside 1 to
    // 10 throws std::out_of_range.
    return ToQColor(Panel(Index)->property(ColorProperty).value<TColor>());
}

void TSetupForm::SetPanelColor(QFrame* Panel, const QColor& C)
{
    // The property keeps the colour for SaveWindow and the palette shows it. The accessible
    // description gives it as upper-case hex, such as "#FF8000".
    Panel->setProperty(ColorProperty, QVariant::fromValue<TColor>(FromQColor(C)));
    QPalette Pal = Panel->palette();
    Pal.setColor(QPalette::Window, C);
    Panel->setPalette(Pal);
    Panel->setAccessibleDescription(C.name().toUpper());
}

// Copies the window into a record: the defaults first, then every panel by its row, then the switch.
static void SaveWindow(const TSetupForm& Form, TConfig& Config)
{
    // Reset comes first, so any setting the window does not show takes its default value, not what
    // CFG held before.
    Config.Reset();
    for (int Index = 1; Index <= 10; ++Index)
        Config.SetColor(Index, FromQColor(Form.PanelColor(Index)));
    Config.UnderLineLinks = Form.Underlined()->isChecked();
}

bool TSetupForm::Execute()
{
    // The panels are refilled from CFG on every Execute, so picks left from a cancelled run are
    // dropped.
    for (int Index = 1; Index <= 10; ++Index)
        SetPanelColor(Panel(Index), ToQColor(CFG.GetColor(Index)));
    FUnderlined->setChecked(CFG.UnderLineLinks);
    // No palette is open yet, so a stray colour callback paints nothing.
    FCurrPanel = nullptr;
    // Without a remembered placement the window opens in the middle of the main window, wherever that is now.
    if (!FPlaced && parentWidget()) {
        const QRect Main = parentWidget()->window()->frameGeometry();
        // Centres the frame on the main window's frame. A main-window centre of (600, 400) and a
        // frame 420 wide and 460 high put the window at (390, 170).
        move(Main.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
        // Set only once, so within a run the window afterwards opens where the user last left it.
        FPlaced = true;
    }
    if (exec() != QDialog::Accepted)
        return false;
    // Stays true for the rest of the run, so the destructor saves CFG.
    FSaveCFG = true;
    SaveWindow(*this, CFG);
    return true;
}

void TSetupForm::ColourBtnClick(int Tag)
{
    const int Index = Tag / 10, Kind = Tag % 10;
    // A tag outside rows 1 to 10 or kinds 1 to 3 does nothing.
    if (Index < 1 || Index > 10 || Kind < 1 || Kind > 3)
        return;
    // Set for the whole time the palette window is open, so the live callback ColorPicked knows
    // which panel to paint.
    FCurrPanel = Panel(Index);
    TPaletteForm*& Palette = FPalettes[Kind - 1];
    // Each kind's palette window is created on first use, as a child of this dialog, and reused
    // afterwards.
    if (!Palette) {
        if (Kind == 1)
            Palette = new TPal8Form(this);
        else if (Kind == 2)
            Palette = new TPal9Form(this);
        else
            Palette = new TPal24Form(this);
    }
    const QColor Before = PanelColor(Index);
    // The palette starts from the panel's colour and calls the callback for each colour the user
    // browses. It returns the chosen colour, or NoColor when nothing was chosen.
    const TPaletteForm::TColor Chosen = Palette->Execute(
        TPaletteForm::FromQColor(Before), [this](TPaletteForm::TColor C) { ColorPicked(TPaletteForm::ToQColor(C)); },
        this);
    // With NoColor the panel goes back to its colour from before, undoing what browsing painted on
    // it.
    SetPanelColor(Panel(Index), Chosen == TPaletteForm::NoColor ? Before : TPaletteForm::ToQColor(Chosen));
    // Cleared before the final preview, so later callbacks paint nothing.
    FCurrPanel = nullptr;
    Preview();
}

void TSetupForm::ColorPicked(const QColor& C)
{
    // Callbacks that come while no palette runs from ColourBtnClick are ignored.
    if (!FCurrPanel)
        return;
    SetPanelColor(FCurrPanel, C);
    Preview(); // every colour shows on the page behind the window as the user browses
}

void TSetupForm::UnderlinedClick()
{
    Preview();
}

void TSetupForm::Preview()
{
    // The main window shows the node with the window's settings, CFG itself stays as it was.
    const TConfig Saved = CFG;
    // The order matters: CFG must hold the window's settings while RefreshNode redraws, and
    // putting CFG back afterwards means Cancel leaves CFG unchanged.
    SaveWindow(*this, CFG);
    if (RefreshNode)
        RefreshNode();
    CFG = Saved;
}

void TSetupForm::ResetBtnClick()
{
    // A separate record holds the defaults, so CFG is untouched; only the window shows them until
    // Save.
    TConfig Defaults;
    Defaults.Reset();
    for (int Index = 1; Index <= 10; ++Index)
        SetPanelColor(Panel(Index), ToQColor(Defaults.GetColor(Index)));
    FUnderlined->setChecked(Defaults.UnderLineLinks);
    // Going through UnderlinedClick previews the reset colours and switch together in one redraw.
    UnderlinedClick();
}
