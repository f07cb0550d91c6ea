/*
 * Builds and runs the main viewer window. FormCreate lays out the action panel, the page display
 * and the navigation panel, builds the menus and the command groups, fixes the width to 80 columns
 * and filters every key in the application. The first show schedules FormActivate, which opens the
 * file named on the command line as a plain viewer with panel and menu bar hidden, or else the
 * built-in Guide. Load reads a Guide, replaces the document and history, picks the start node and
 * updates the buttons. Keys pass through eventFilter to the history, desktop and find handlers,
 * then to FormKeyDown, which maps Ctrl keys and single letters to button clicks.
 */
#include "viewer/mainform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "core/document.h"
#include "core/zipstream.h"
#include "render/config.h"
#include "services/commandline.h"
#include "services/fonts.h"
#include "services/formpos.h"
#include "services/inifiles.h"
#include "services/prompts.h"
#include "tarnbrook_version.h"
#include "viewer/display.h"
#include "viewer/elidedlabel.h"
#include "viewer/flowlayout.h"
#include "viewer/icons.h"
#include "viewer/setupform.h"

// The first main window made; the QPointer goes null by itself if that window is deleted.
QPointer<TMainForm> MainForm;

namespace {

// A function-local static, so the data exists before any window uses it; SetBuiltInGuide has to
// fill it before FormActivate reads it.
QByteArray& BuiltInGuideData()
{
    static QByteArray data;
    return data;
}

const char* const DesignTitle = "Tarnbrook X.YY - Guide Viewer for the ZX Spectrum Next (YYYY)";
const char* const ConfigSection = "CONFIG";

// Only Unix can tell, by an effective user id of 0; elsewhere this is false.
bool RunningAsAdministrator()
{
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}

// The tag picks the icon through icons::ForTag (tag 6 is enum value 5, the floppy) and is also
// kept as a property.
QToolButton* MakeActionButton(QWidget* parent, const QString& caption, const QString& hint, int tag)
{
    auto* b = new QToolButton(parent);
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(icons::ForTag(tag, 24));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumWidth(68);
    b->setFixedHeight(52);
    // No focus, so keys stay with the page, where eventFilter handles them.
    b->setFocusPolicy(Qt::NoFocus);
    b->setProperty("Tag", tag);
    return b;
}

QPushButton* MakeNavButton(QWidget* parent, const QString& caption, const QString& hint, int tag)
{
    auto* b = new QPushButton(caption, parent);
    b->setToolTip(hint);
    b->setIcon(icons::ForTag(tag, 16));
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumWidth(TMainForm::NavButtonWidth);
    b->setProperty("Tag", tag);
    return b;
}

// At the smallest zooms the window (80 columns wide) is narrower than the navigation buttons with their captions;
// then they show only their icons and keep the captions as hints, rather than overlapping each other.
class TNavCaptions : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returns false, so the panel still gets its resize event.
        if (event->type() == QEvent::Resize)
            Fit(static_cast<QWidget*>(watched));
        return false;
    }

private:
    static void Fit(QWidget* panel)
    {
        const auto buttons = panel->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
        for (QPushButton* b : buttons) {
            // The caption is stored once, at the first resize, so clearing the text later does not
            // lose it.
            if (!b->property("Caption").isValid())
                b->setProperty("Caption", b->text());
            b->setText(b->property("Caption").toString());
            b->setMinimumWidth(TMainForm::NavButtonWidth);
        }
        // Each resize starts with every caption back and measures again, so widening the window
        // brings the captions back; only if the layout then needs more than the panel's width do
        // all buttons drop to icons.
        panel->layout()->invalidate();
        if (panel->layout()->minimumSize().width() <= panel->width())
            return;
        for (QPushButton* b : buttons) {
            b->setText(QString());
            b->setMinimumWidth(0);
        }
    }
};

} // namespace

void TMainForm::SetBuiltInGuide(const QByteArray& data)
{
    BuiltInGuideData() = data;
}
QByteArray TMainForm::BuiltInGuide()
{
    return BuiltInGuideData();
}

QString TMainForm::MakeTitle(const QString& design)
{
    QString title = design;
    // Fills in the design title's version and build-year placeholders from the build macros.
    title.replace(QStringLiteral("X.YY"), QStringLiteral(TB_VERSION));
    title.replace(QStringLiteral("YYYY"), QStringLiteral(TB_BUILD_YEAR));
    if (RunningAsAdministrator())
        title.prepend(QStringLiteral("[Administrator] "));
    return title;
}

namespace {
// Empty until OverrideAdvancedMode sets it; then AdvancedMode returns it instead of checking the
// switch and the folder.
std::optional<bool> AdvancedOverride;
}

void TMainForm::OverrideAdvancedMode(std::optional<bool> on)
{
    AdvancedOverride = on;
}

bool TMainForm::AdvancedMode()
{
    if (AdvancedOverride)
        return *AdvancedOverride;
    // Both the IMAGES switch and an existing development folder are needed.
    return Switch(QStringLiteral("IMAGES"), false) && QDir(DevelopmentFolder()).exists();
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    // Only the first window registers itself; later ones leave MainForm pointing at it.
    if (!MainForm)
        MainForm = this;
    FormCreate();
}

TMainForm::~TMainForm()
{
    // Removes the application-wide filter installed at the end of FormCreate, so no key reaches a
    // window being destroyed.
    qApp->removeEventFilter(this);
    CommonFormDestroy(this);
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::BuildActionPanel()
{
    ActionPanel = new QWidget(this);
    ActionPanel->setObjectName(QStringLiteral("ActionPanel"));
    // The buttons keep their size and wrap to a second row when the window is too narrow for all of them.
    auto* row = new TFlowLayout(ActionPanel, 3);
    row->setContentsMargins(6, 4, 6, 4);

    LoadBtn =
        MakeActionButton(ActionPanel, QStringLiteral("Load Guide"), QStringLiteral("Load a Guide File from disk"), 6);
    SaveBtn = MakeActionButton(ActionPanel, QStringLiteral("Save Guide"),
                               QStringLiteral("Save edited Guide File to disk"), 7);
    NewBtn = MakeActionButton(ActionPanel, QStringLiteral("New Guide"),
                              QStringLiteral("Create a new Document from scratch"), 8);
    GuideEditBtn =
        MakeActionButton(ActionPanel, QStringLiteral("Edit Guide"), QStringLiteral("Edit Document Properties"), 9);
    AddBtn = MakeActionButton(ActionPanel, QStringLiteral("Add Node"),
                              QStringLiteral("Add a new Node to the current Guide"), 8);
    NodeEditBtn = MakeActionButton(ActionPanel, QStringLiteral("Edit Node"),
                                   QStringLiteral("Edit the currently displayed node"), 9);
    LinkBtn =
        MakeActionButton(ActionPanel, QStringLiteral("Next/Prev"), QStringLiteral("Generate Next/Prev links"), 10);
    OrderBtn =
        MakeActionButton(ActionPanel, QStringLiteral("Read Order"), QStringLiteral("Generate Next/Prev links"), 10);
    ImportImageBtn = MakeActionButton(ActionPanel, QStringLiteral("Import Image"),
                                      QStringLiteral("Import an image into the document"), 8);
    ViewBLOBsBtn = MakeActionButton(ActionPanel, QStringLiteral("View BLOBs"),
                                    QStringLiteral("View imported BLOBs (Binary Large OBjects - Images)"), 9);
    SetupBtn = MakeActionButton(ActionPanel, QStringLiteral("Setup"), QStringLiteral("Configure the Viewer"), 1);
    ContextMenuBtn =
        MakeActionButton(ActionPanel, QString(), QStringLiteral("Register file extensions for this program"), 11);
    // The context-menu button has no caption, only its icon, so it may be narrower than the
    // others.
    ContextMenuBtn->setMinimumWidth(40);

    const QList<std::pair<QToolButton*, const char*>> names = {
        {LoadBtn, "LoadBtn"},           {SaveBtn, "SaveBtn"},   {NewBtn, "NewBtn"},
        {GuideEditBtn, "GuideEditBtn"}, {AddBtn, "AddBtn"},     {NodeEditBtn, "NodeEditBtn"},
        {LinkBtn, "LinkBtn"},           {OrderBtn, "OrderBtn"}, {ImportImageBtn, "ImportImageBtn"},
        {ViewBLOBsBtn, "ViewBLOBsBtn"}, {SetupBtn, "SetupBtn"}, {ContextMenuBtn, "ContextMenuBtn"}};
    for (const auto& [b, name] : names)
        b->setObjectName(QLatin1String(name));

    for (QToolButton* b :
         {LoadBtn, SaveBtn, NewBtn, GuideEditBtn, AddBtn, NodeEditBtn, LinkBtn, OrderBtn, ImportImageBtn, ViewBLOBsBtn})
        row->addWidget(b);

    // The styles, Setup and the context-menu button stay together at the right end.
    auto* tail = new QWidget(ActionPanel);
    auto* tailRow = new QHBoxLayout(tail);
    tailRow->setContentsMargins(0, 0, 0, 0);
    tailRow->setSpacing(3);
    auto* styles = new QWidget(tail);
    auto* styleCol = new QVBoxLayout(styles);
    styleCol->setContentsMargins(8, 0, 8, 0);
    styleCol->setSpacing(2);
    StyleColors = new QRadioButton(QStringLiteral("Colours"), styles);
    StyleColors->setObjectName(QStringLiteral("StyleColors"));
    StyleColors->setToolTip(QStringLiteral("Rendering uses colours to signify Bold/Italic/Link"));
    StyleFont = new QRadioButton(QStringLiteral("Font Styles"), styles);
    StyleFont->setObjectName(QStringLiteral("StyleFont"));
    StyleFont->setToolTip(QStringLiteral("Rendering uses Font Styles to signify Bold/Italic/Link"));
    StyleFont->setChecked(true);
    for (QRadioButton* r : {StyleColors, StyleFont}) {
        r->setFocusPolicy(Qt::NoFocus);
        styleCol->addWidget(r);
        connect(r, &QRadioButton::clicked, this, &TMainForm::HighlightClick);
    }
    tailRow->addWidget(styles);
    tailRow->addWidget(SetupBtn);
    tailRow->addWidget(ContextMenuBtn);
    row->AddTrailingWidget(tail);

    // Editing commands appear once their windows exist.
    for (QToolButton* b :
         {SaveBtn, NewBtn, GuideEditBtn, AddBtn, NodeEditBtn, LinkBtn, OrderBtn, ImportImageBtn, ViewBLOBsBtn})
        b->setVisible(false);

    connect(LoadBtn, &QToolButton::clicked, this, &TMainForm::LoadBtnClick);
    connect(SetupBtn, &QToolButton::clicked, this, &TMainForm::SetupBtnClick);
    connect(ContextMenuBtn, &QToolButton::clicked, this, &TMainForm::ContextMenuBtnClick);

    // FormKeyDown compares these keywords with one upper-case letter, so there only the one-letter
    // keywords can match; the first entry with a given letter wins.
    AddKey(LoadBtn, QStringLiteral("L"));
    AddKey(SaveBtn, QStringLiteral("V"));
    for (QToolButton* b : {AddBtn, NodeEditBtn, LinkBtn, OrderBtn, ImportImageBtn, ViewBLOBsBtn})
        AddKey(b, QStringLiteral("INS"));
    AddKey(SetupBtn, QStringLiteral("S"));
}

void TMainForm::BuildNavPanel()
{
    NavPanel = new QWidget(this);
    NavPanel->setObjectName(QStringLiteral("NavPanel"));
    NavPanel->setFixedHeight(41);
    auto* row = new QHBoxLayout(NavPanel);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);
    BackBtn = MakeNavButton(NavPanel, QStringLiteral("Back"), QStringLiteral("Go Back in History"), 2);
    IndexBtn = MakeNavButton(NavPanel, QStringLiteral("Index"), QStringLiteral("Go to Index Page"), 3);
    ContentBtn = MakeNavButton(NavPanel, QStringLiteral("Contents"), QStringLiteral("Go to Table of Contents"), 4);
    MainBtn = MakeNavButton(NavPanel, QStringLiteral("Main"), QStringLiteral("Go to Main Page"), 5);
    BackBtn->setObjectName(QStringLiteral("BackBtn"));
    IndexBtn->setObjectName(QStringLiteral("IndexBtn"));
    ContentBtn->setObjectName(QStringLiteral("ContentBtn"));
    MainBtn->setObjectName(QStringLiteral("MainBtn"));
    // A long web address loses its middle, not its host.
    LinkLbl = new TElidedLabel(QStringLiteral("Link Target"), NavPanel);
    LinkLbl->setObjectName(QStringLiteral("LinkLbl"));
    LinkLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LinkLbl->setMinimumWidth(60);
    LinkLbl->setAccessibleName(QStringLiteral("Link Target"));
    PrevBtn = new QToolButton(NavPanel);
    PrevBtn->setObjectName(QStringLiteral("PrevBtn"));
    PrevBtn->setText(QStringLiteral("<<"));
    PrevBtn->setToolTip(QStringLiteral("Previous Page"));
    NextBtn = new QToolButton(NavPanel);
    NextBtn->setObjectName(QStringLiteral("NextBtn"));
    NextBtn->setText(QStringLiteral(">>"));
    NextBtn->setToolTip(QStringLiteral("Next Page"));
    for (QToolButton* b : {PrevBtn, NextBtn}) {
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(32, 28);
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{BackBtn, IndexBtn, ContentBtn, MainBtn})
        row->addWidget(w);
    row->addWidget(LinkLbl, 1);
    row->addWidget(PrevBtn);
    row->addWidget(NextBtn);
    // The navigation buttons start disabled; Load enables Index according to whether the Guide has
    // an index.
    for (QWidget* w : std::initializer_list<QWidget*>{BackBtn, IndexBtn, ContentBtn, MainBtn, PrevBtn, NextBtn})
        w->setEnabled(false);
    // The filter is a child of the panel and is deleted with it.
    NavPanel->installEventFilter(new TNavCaptions(NavPanel));

    connect(BackBtn, &QPushButton::clicked, this, &TMainForm::BackBtnClick);
    connect(IndexBtn, &QPushButton::clicked, this, &TMainForm::IndexBtnClick);
    connect(ContentBtn, &QPushButton::clicked, this, &TMainForm::ContentBtnClick);
    connect(MainBtn, &QPushButton::clicked, this, &TMainForm::MainBtnClick);
    connect(PrevBtn, &QToolButton::clicked, this, &TMainForm::PrevBtnClick);
    connect(NextBtn, &QToolButton::clicked, this, &TMainForm::NextBtnClick);

    AddKey(BackBtn, QStringLiteral("B"));
    AddKey(IndexBtn, QStringLiteral("I"));
    AddKey(ContentBtn, QStringLiteral("C"));
    AddKey(MainBtn, QStringLiteral("M"));
}

void TMainForm::BuildMenus()
{
    FileMenu = menuBar()->addMenu(QStringLiteral("File"));
    // Ctrl+O is the window's key (it works in the plain viewer too); the menu only shows it.
    FileOpenItem = FileMenu->addAction(QStringLiteral("Open\tCtrl+O"), this, &TMainForm::FileOpenItemClick);
    // The item acts only through the Save button, and only while that button is visible and
    // enabled.
    FileSaveItem = FileMenu->addAction(QStringLiteral("Save"), this, [this] {
        if (SaveBtn->isVisible() && SaveBtn->isEnabled())
            SaveBtn->click();
    });
    // isHidden reads the button's own hidden flag, so this is right even before the window is
    // shown; eventFilter keeps the item in step afterwards.
    FileSaveItem->setVisible(!SaveBtn->isHidden());
    FileMenu->addSeparator();
    ExitItem = FileMenu->addAction(QStringLiteral("Exit"), this, &TMainForm::ExitItemClick);
    OptionsMenu = menuBar()->addMenu(QStringLiteral("Options"));
    BuildUpdateItems();
    BuildKeepLayoutItem();
    SetupItem = OptionsMenu->addAction(QStringLiteral("Setup"), this, &TMainForm::SetupItemClick);

    PageMenu = new QMenu(this);
    ViewHTMLSourceItem = PageMenu->addAction(QStringLiteral("View HTML Source"));
    ViewGuideSourceItem = PageMenu->addAction(QStringLiteral("View Guide Source"));
}

void TMainForm::AddKey(QAbstractButton* button, const QString& keyword)
{
    // Entries are searched in the order added.
    FKeys.append({button, keyword});
}

int TMainForm::WidthFor(const QFont& Font) const
{
    // Room for 80 characters of the display font, the display's margins (8 + 8), a vertical scroll bar and 8.
    const int text = QFontMetrics(Font).horizontalAdvance(QString(80, u' '));
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FPage->verticalScrollBar());
    return text + 8 + 8 + scrollBar + 8 + NodesPanelWidth() + SearchPanelWidth();
}

void TMainForm::FixWidth()
{
    const int width = WidthFor(FPage->font());
    // Minimum equal to maximum fixes the width, so a new page font needs another FixWidth to
    // change it.
    setMinimumWidth(width);
    setMaximumWidth(width);
}

int TMainForm::DefaultHeight() const
{
    // Room for 28 lines of the page (a heading is taller than a line) under the buttons, but never taller than the
    // screen's work area with the window's frame (guessed until the window manager has framed the window).
    const int width = minimumWidth();
    // The flow layout wraps its buttons at narrow widths, so its height has to be asked for the
    // actual width.
    const int panel =
        ActionPanel->hasHeightForWidth() ? ActionPanel->heightForWidth(width) : ActionPanel->sizeHint().height();
    const int lines = 28 * QFontMetrics(FPage->font()).lineSpacing() + 2 * 8;
    const int wanted = menuBar()->sizeHint().height() + panel + lines + NavPanel->height();
    const QScreen* s = screen();
    if (!s)
        return wanted;
    // Before framing, frameGeometry equals geometry and the difference is 0, so at least 32 is
    // allowed; a work area of 1040 then caps a wanted 1100 at 1008.
    const int frame = qMax(32, frameGeometry().height() - geometry().height());
    return qMin(wanted, s->availableGeometry().height() - frame);
}

void TMainForm::FormCreate()
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(MakeTitle(QLatin1String(DesignTitle)));
    setAcceptDrops(true);

    auto* central = new QWidget(this);
    auto* col = new QVBoxLayout(central);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The action panel comes first because BuildMenus reads SaveBtn's state, and the page has to
    // exist before BuildNavPanel and the width calculation.
    BuildActionPanel();
    FPage = new TDisplay(central);
    FPage->setObjectName(QStringLiteral("Page"));
    FPage->setAccessibleName(QStringLiteral("Page"));
    FPage->setAccessibleDescription(QStringLiteral("The node shown; Tab goes from link to link, Enter follows one"));
    BuildNavPanel();
    col->addWidget(ActionPanel);
    col->addWidget(FPage, 1);
    col->addWidget(NavPanel);
    setCentralWidget(central);
    BuildMenus();
    BuildPictureCommands();

    // FixWidth comes before resize, because DefaultHeight computes the panel height from
    // minimumWidth.
    FixWidth();
    resize(minimumWidth(), DefaultHeight());
    SetApplicationMainForm(this);
    SetFormPosition(this, poScreenCenter);
    CommonFormCreate(this);
    // /UPDATE+ asks even when the check at start is off.
    FAskUpdate = UpdatesEnabled() && (ParamStr(QStringLiteral("UPDATE")) == u"+" || GetAutoUpdate());

    CFG.Load(INI(), ColoursSection);

    // Links and the "Link Target" label.
    LinkLbl->clear();
    connect(FPage, &TDisplay::AnchorClicked, this, &TMainForm::PageAnchorClick);
    connect(FPage, &TDisplay::AnchorEnter, this, &TMainForm::PageAnchorEnter);
    connect(FPage, &TDisplay::AnchorExit, this, &TMainForm::PageAnchorExit);

    // The page's context menu: Copy, and the source views in advanced mode (mainform_find.cpp).
    FPage->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FPage, &QWidget::customContextMenuRequested, this, &TMainForm::ShowPageMenu);
    BuildFindCommands();

    INI().WriteString(QLatin1String(ConfigSection), QString(), QCoreApplication::applicationFilePath());

    BuildOrderCommands();
    BuildHistoryCommands();
    BuildRecentCommands();
    BuildNodesPanel();
    BuildSearchCommands();
    BuildEncodingMenu();
    BuildPrintCommands();
    BuildMarkdownCommands();

    // A file as the first parameter makes the window a plain viewer of that file, whatever its extension (as Load
    // Guide opens it); a name that is no file starts normally and says so.
    const QString file = ParamStr(1);
    // Only the message is kept here; FormActivate shows it after the built-in Guide is loaded.
    if (!file.isEmpty() && !QFileInfo(file).isFile())
        FStartProblem = QFileInfo(file).isDir() ? QStringLiteral("\"%1\" is a folder, not a Guide file.").arg(file)
                                                : QStringLiteral("There is no file \"%1\".").arg(file);
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        // Set directly rather than through SetLastFile, so the file named on the command line is
        // not written to the INI file.
        vLastFile = file;
        FAskUpdate = false;
        // Hidden as well as disabled, so the letter keys find no visible, enabled button there; L
        // and Ctrl+O go through openGuide in FormKeyDown instead.
        for (QWidget* w : ActionPanel->findChildren<QWidget*>())
            w->setEnabled(false);
        ActionPanel->hide();
        // The menu bar goes out of sight rather than out of existence: the window keeps its menus and their
        // actions (recent Guides, printing) and the menus' keys stop with the hidden bar.
        menuBar()->hide();
    }

    InitEditing();
    WirePicturePicker();
    BuildKeyCommands();

    // The window sees every key before its controls.
    qApp->installEventFilter(this);
}

void TMainForm::SetEditingCommands(bool on)
{
    FEditingCommands = on;
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A zero-length timer runs FormActivate after the show has been handled, so the window is on
    // screen before loading starts; FActivated stops later shows from loading again.
    if (!FActivated)
        QTimer::singleShot(0, this, &TMainForm::FormActivate);
}

void TMainForm::FormActivate()
{
    if (FActivated)
        return;
    FActivated = true;
    ApplyZoomSetting();
    if (!vLastFile.trimmed().isEmpty()) {
        // The second parameter names the node to start at.
        Load(vLastFile, ParamStr(2));
        // A plain viewer whose Guide did not open (an error, or No to opening it anyway) has nothing to show.
        if (!FDocument) {
            close();
            return;
        }
    } else {
        LoadBuiltInGuide();
        if (!FStartProblem.isEmpty())
            ReportError(FStartProblem);
    }
    // The check at start (when AskUpdate), or the reason of an update that has just failed.
    DoUpdate(false);
}

void TMainForm::LoadBuiltInGuide()
{
    QByteArray text;
    try {
        // A damaged archive is reported to the user; only a Guide that fails to parse is passed
        // over in silence.
        text = UnzipStream(BuiltInGuide(), QStringLiteral("Tarnbrook.gdz"));
    } catch (const TException& e) {
        ReportError(e.message());
        return;
    }
    // A broken built-in Guide leaves the window empty without a word.
    try {
        auto doc = TDocument::FromBytes(text, QString());
        // The node pointer and the history are cleared before the old document is replaced, so
        // nothing keeps a node of the document being freed.
        FNode = nullptr;
        ClearHistory();
        FDocument = std::move(doc);
        Show(FDocument->FirstNode, false);
        UpdateTitle();
    } catch (const std::exception&) {
    }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open when the user keeps the unsaved changes.
    if (!ConfirmDropChanges()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TMainForm::ReportError(const QString& Message)
{
    QMessageBox box(QMessageBox::Critical, windowTitle(), Message, QMessageBox::Ok, this);
    box.exec();
}

QString TMainForm::LastFile()
{
    if (vLastFile.trimmed().isEmpty())
        vLastFile = INI().ReadString(QLatin1String(ConfigSection), QStringLiteral("LastFile"), QString());
    return vLastFile;
}

void TMainForm::SetLastFile(const QString& value)
{
    vLastFile = value;
    INI().WriteString(QLatin1String(ConfigSection), QStringLiteral("LastFile"), value);
}

void TMainForm::Load(const QString& N, const QString& MainNode)
{
    // Unsaved changes are not dropped without asking.
    if (!ConfirmDropChanges())
        return;
    std::unique_ptr<TDocument> doc;
    try {
        // Binary Guides are refused in the normal window unless advanced mode is on; the plain
        // viewer, with its panel hidden, opens them anyway.
        if (QFileInfo(N).suffix().compare(u"gdz", Qt::CaseInsensitive) == 0) {
            if (!ActionPanel->isHidden() && !AdvancedMode()) {
                ErrorMsg(QStringLiteral("Loading of binary guide files are not supported in this version"));
                return;
            }
        }
        // A binary Guide goes through UnzipStream under its bare file name; anything else is read as text.
        doc = ReadGuide(N);
    } catch (const EParserError& e) {
        ReportError(ReaderErrorText(N, e));
        return;
    } catch (const TException& e) {
        ReportError(e.message());
        return;
    }
    // With no document the load ends quietly and the current document stays.
    if (!doc)
        return;

    // Same order as in LoadBuiltInGuide: the node and history go before the document is replaced.
    FNode = nullptr;
    ClearHistory();
    FDocument = std::move(doc);
    FNewDocument = false;
    AddRecentGuide(N);
    // The node as the file names it (underscores for spaces, any letter case); a name that finds none is said.
    TNode* start = MainNode.isEmpty() ? nullptr : FDocument->FindNode(MainNode);
    if (!start)
        start = FDocument->FirstNode;
    // True when the named node was not found and the first node was shown instead; for example
    // "Intro_Page" missing from the file shows the first node and reports it below.
    const bool missing = !MainNode.isEmpty() && start != FDocument->FindNode(MainNode);
    Show(start, false);

    IndexBtn->setEnabled(!FDocument->Index.isEmpty());
    const bool advanced = AdvancedMode();
    // Next/Prev and Read Order are enabled only for Guides of more than one node.
    LinkBtn->setEnabled(FDocument->NodeCount() > 1);
    OrderBtn->setEnabled(FDocument->NodeCount() > 1);
    ViewBLOBsBtn->setEnabled(FDocument->HasBLOBs());
    // Visibility changes only with editing commands on, while the enabled states above are set
    // either way.
    if (FEditingCommands) {
        AddBtn->setVisible(true);
        GuideEditBtn->setVisible(true);
        LinkBtn->setVisible(true);
        OrderBtn->setVisible(true);
        ImportImageBtn->setVisible(advanced);
        ViewBLOBsBtn->setVisible(advanced);
    }
    UpdateDocumentCommands();

    UpdateTitle();
    // The error comes after the first node and the title are shown, so the box appears over the
    // loaded Guide.
    if (missing)
        ReportError(QStringLiteral("There is no node \"%1\" in %2.").arg(MainNode, QFileInfo(N).fileName()));
    if (FDocument->NameFix)
        Information(QStringLiteral("Some Node names have been modified during load to ensure better compatibility"));
}

QString TMainForm::OpenFilter() const
{
    QStringList types{QStringLiteral("Guide Files (*.gde *.guide)")};
    if (AdvancedMode())
        types << QStringLiteral("Binary Guide Files (*.gdz)");
    types << QStringLiteral("All Files (*)");
    return types.join(QStringLiteral(";;"));
}

QString TMainForm::ExecOpenDialog(const QString& Dir)
{
    QFileDialog dialog(this, QStringLiteral("Select Guide File to load"), Dir, OpenFilter());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("gde"));
    // Cancel, or a dialog with no selection, gives an empty name, which the callers take as
    // nothing to load.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void TMainForm::LoadBtnClick()
{
    const QString D = INI().ReadDirectory(QLatin1String(ConfigSection), QStringLiteral("GuideDir"), DocumentsFolder());
    const QString N = ExecOpenDialog(D);
    if (N.isEmpty())
        return;
    LoadChosenFile(N, D);
}

void TMainForm::LoadChosenFile(QString N, QString D)
{
    const QString folder = QFileInfo(N).path();
    // A name with a folder in it makes that folder the remembered one; a bare name is joined to D:
    // "notes" with D "/home/u/guides" becomes "/home/u/guides/notes.gde".
    if (N.contains(u'/') || N.contains(QDir::separator()))
        D = folder;
    else
        N = D.isEmpty() ? N : QDir(D).filePath(N);
    // A name without an extension gets ".gde".
    if (QFileInfo(N).suffix().isEmpty())
        N += QStringLiteral(".gde");
    INI().WriteDirectory(QLatin1String(ConfigSection), QStringLiteral("GuideDir"), D);
    SetLastFile(N);
    Load(N, QString());
}

void TMainForm::FileOpenItemClick()
{
    // The menu acts only through the button, so it does nothing while the button is hidden or
    // disabled.
    if (LoadBtn->isVisible() && LoadBtn->isEnabled())
        LoadBtn->click();
}

void TMainForm::ExitItemClick()
{
    close();
}

bool TMainForm::ColoursStyle() const
{
    return StyleColors->isChecked();
}

void TMainForm::HighlightClick()
{
    // Redraws the node in the style just chosen.
    Display(FNode);
}

void TMainForm::RefreshNode()
{
    Display(FNode);
}

void TMainForm::SetupBtnClick()
{
    if (!SetupForm)
        return;
    SetupForm->Execute();
    // Saved or cancelled, the node is drawn again: a saved change shows, and a preview left by the window goes.
    Display(FNode);
}

void TMainForm::SetupItemClick()
{
    if (SetupBtn->isVisible() && SetupBtn->isEnabled())
        SetupBtn->click();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Exactly one local file, and only while Load Guide is available, so the plain viewer refuses
    // drops.
    if (urls.size() == 1 && urls.first().isLocalFile() && LoadBtn->isVisible() && LoadBtn->isEnabled())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile() || !LoadBtn->isVisible() || !LoadBtn->isEnabled())
        return;
    event->acceptProposedAction();
    const QString N = urls.first().toLocalFile();
    // After the drop has finished, as if the file had been chosen in the open dialog.
    QTimer::singleShot(0, this, [this, N] { LoadChosenFile(N, QFileInfo(N).path()); });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // File > Save follows the Save button: there only while the button is, and enabled with it.
    if (watched == SaveBtn && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent ||
                               event->type() == QEvent::EnabledChange)) {
        FileSaveItem->setVisible(!SaveBtn->isHidden());
        FileSaveItem->setEnabled(SaveBtn->isEnabled());
    }
    // History handling comes before any key handling and may take the event.
    if (HistoryEvent(watched, event))
        return true;
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Only keys meant for this window; those of dialogs and other windows pass on untouched.
        if (w && w->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            bool consumed = false;
            // DesktopKeyDown sees Shift, Ctrl and Alt only, so Meta or keypad flags do not change
            // what it matches.
            if (DesktopKeyDown(w, key->key(),
                               key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
                return true;
            // FindKeyDown tells whether it handled the key; consumed tells whether the event stops
            // here.
            if (FindKeyDown(w, key, consumed))
                return consumed;
            if (FormKeyDown(key->key(), key->modifiers()))
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // A modifier pressed on its own goes through, so the combination it starts still arrives.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta)
        return false;
    // Tab and Shift+Tab move the focus, with any modifier.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return false;
    // Load Guide, also in the plain viewer, whose Load button is hidden: Ctrl+O, and L there.
    auto openGuide = [this] {
        if (ActionPanel->isHidden())
            LoadBtnClick();
        else
            FileOpenItemClick();
    };
    if (mods == Qt::ControlModifier) {
        if (key == Qt::Key_O) {
            openGuide();
            return true;
        }
        if (key == Qt::Key_R) {
            // Ctrl+R reloads the last Guide only in the normal window; the plain viewer lets it
            // through.
            if (ActionPanel->isHidden())
                return false;
            const QString last = LastFile();
            if (last.trimmed().isEmpty())
                QApplication::beep();
            else
                Load(last, QString());
            return true;
        }
        if (key == Qt::Key_S) {
            if (SaveBtn->isVisible() && SaveBtn->isEnabled())
                SaveDocument(false);
            else
                QApplication::beep();
            return true;
        }
        // Any other Ctrl combination is swallowed.
        return true;
    }
    // Shift and Alt combinations that reach this point are swallowed as well.
    if (mods != Qt::NoModifier)
        return true;
    // Keys other than letters go on to the focused control.
    if (key < Qt::Key_A || key > Qt::Key_Z)
        return false;
    // Key_A to Key_Z run in order, so Key_C gives "C".
    const QString letter(QChar(u'A' + (key - Qt::Key_A)));
    if (letter == u"L" && ActionPanel->isHidden()) {
        openGuide();
        return true;
    }
    auto press = [](QAbstractButton* b) {
        if (b->isVisible() && b->isEnabled())
            b->click();
    };
    // A matching keyword takes the key even when its button is hidden or disabled; press then does
    // nothing.
    for (const auto& [button, keyword] : FKeys)
        if (keyword == letter) {
            press(button);
            return true;
        }
    // N and P are tried only after the registered keys, so an AddKey entry with either letter
    // takes precedence.
    if (letter == u"N") {
        press(NextBtn);
        return true;
    }
    if (letter == u"P") {
        press(PrevBtn);
        return true;
    }
    return false;
}
