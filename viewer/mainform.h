#pragma once
// The main window: the current document, the node shown, the history, and the controls around the display.
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;
class TDisplay;
class TDocument;
class TViewForm;
class TAddForm;
class TDocForm;
enum class TUnsavedAnswer;
class TLinkForm;
class TOrderForm;
class TNode;
class TNodesPanel;
class TSearchForm;
class TPrintChoiceForm;
struct TPrintOptions;
struct TRenderOptions;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The narrowest a navigation button with its caption is drawn.
    static constexpr int NavButtonWidth = 84;

    // The data of the built-in Guide (a binary Guide named "Tarnbrook.gdz"); set before the first activation.
    static void SetBuiltInGuide(const QByteArray& data);
    static QByteArray BuiltInGuide();

    // The window title made from a design title: "X.YY" becomes the version, "YYYY" the build year, and
    // "[Administrator] " goes in front when running with administrator rights.
    static QString MakeTitle(const QString& design);

    // True when the command line holds IMAGES and the development directory exists; evaluated at every use.
    static bool AdvancedMode();
    // For tests: advanced mode on or off whatever the command line and folders say; nullopt ends it.
    static void OverrideAdvancedMode(std::optional<bool> on);

    // Document and files.
    void Load(const QString& N, const QString& MainNode);
    // Reads the Guide N. When the reader stops at a directive it does not know, offers to open it anyway and
    // then reads it leniently; no document when the user declines. Other reader errors are raised.
    std::unique_ptr<TDocument> ReadGuide(const QString& N);
    // Follows an anchor "#file/node" into the Guide file beside the current one; false when it is no such link.
    bool FollowFileLink(const QString& Anchor);
    QString LastFile();
    void SetLastFile(const QString& value);

    // Updates and shell registration (mainform_update.cpp). The update commands exist only when the build has
    // an update server.
    static bool UpdatesEnabled();
    bool GetAutoUpdate() const;
    void SetAutoUpdate(bool value);
    void DoUpdate(bool Force);

    // Navigation (the history stack holds the nodes the user went forward from, most recent last).
    void Display(TNode* N);
    void Display(const QString& HTML);
    void Show(TNode* N, bool AddToPath);
    void Show(const QString& NodeName, bool AddToPath);
    QString ToHTML(TNode* N);
    QString ToHTML(const QStringList& SL);
    // The renderer's options for the display as it is now; also sets the display's link and page colours.
    TRenderOptions RenderOptions();
    // Shows the current node again (the Setup window's preview and the highlight buttons).
    void RefreshNode();

    // Runs the first-activation work (opening the Guide of the command line or the built-in one) at once;
    // normally done when the window is first activated.
    void FormActivate();

    // The editing buttons follow their visibility rules only once their windows exist; until then they
    // stay hidden.
    void SetEditingCommands(bool on);
    bool EditingCommands() const { return FEditingCommands; }

    // Editing (mainform_edit.cpp). A change shows and enables "Save Guide", which is the changed flag; the title
    // carries a "*" while it is set.
    bool Modified() const;
    void SetModified();
    // Saves the document (Ask: through the save dialog); true when the file was written.
    bool SaveDocument(bool Ask);
    // Options > Keep Layout When Saving (setting "KeepLayout", on unless the user turned it off).
    bool GetKeepLayout() const;
    // Asks "Save changes to NAME?" when there are unsaved changes; false when the caller must stop.
    bool ConfirmDropChanges();
    // The node editor's change callbacks: a preview of the node's lines, and of an HTML text.
    void GuideChanged(const QStringList& Lines);
    void HTMLChanged(const QStringList& Lines);

    TDocument* Document() const { return FDocument.get(); }
    TNode* Node() const { return FNode; }
    const QList<TNode*>& Path() const { return FPath; }
    bool Editing() const { return FEditing; }
    bool AskUpdate() const { return FAskUpdate; }
    bool ColoursStyle() const;
    TDisplay* Page() const { return FPage; }

    // Controls, by their role.
    QWidget* ActionPanel;
    QToolButton *LoadBtn, *SaveBtn, *NewBtn, *GuideEditBtn, *AddBtn, *NodeEditBtn, *LinkBtn, *OrderBtn, *ImportImageBtn,
        *ViewBLOBsBtn, *SetupBtn, *ContextMenuBtn;
    QRadioButton *StyleColors, *StyleFont;
    QWidget* NavPanel;
    QPushButton *BackBtn, *IndexBtn, *ContentBtn, *MainBtn;
    QLabel* LinkLbl;
    QToolButton *PrevBtn, *NextBtn;
    QMenu *FileMenu, *OptionsMenu;
    QAction *FileOpenItem, *FileSaveItem, *ExitItem, *SetupItem;
    QAction *AutoUpdateItem, *CheckForUpdateItem, *UpdateSeparator;
    QAction* KeepLayoutItem;
    QMenu* PageMenu; // the display's context menu in advanced mode
    QAction *ViewHTMLSourceItem, *ViewGuideSourceItem;

public slots:
    void LoadBtnClick();
    void FileOpenItemClick();
    void ExitItemClick();
    void HighlightClick();
    void SetupBtnClick();
    void SetupItemClick();
    void AutoUpdateItemClick();
    void CheckForUpdateItemClick();
    void ContextMenuBtnClick();
    void BackBtnClick();
    void NextBtnClick();
    void PrevBtnClick();
    void ContentBtnClick();
    void IndexBtnClick();
    void MainBtnClick();
    void PageAnchorClick(const QString& Anchor);
    void PageAnchorEnter(const QString& Anchor);
    void PageAnchorExit(const QString& Anchor);
    // Editing commands (mainform_edit.cpp).
    void SaveBtnClick();
    void NewBtnClick();
    void AddBtnClick();
    void GuideEditBtnClick();
    void ViewGuideSourceItemClick();
    void ViewHTMLSourceItemClick();
    // Reading order (mainform_order.cpp).
    void LinkBtnClick();
    void OrderBtnClick();

public:
    // The link generator and the reading-order window, created with the main window (mainform_order.cpp).
    TLinkForm* LinkForm = nullptr;
    TOrderForm* OrderForm = nullptr;
    // Pictures (mainform_pictures.cpp).
    void ImportImageBtnClick();
    void ViewBLOBsBtnClick();

public:
    // Copy, find in page, zoom and web links (mainform_find.cpp).
    QWidget* FindBar = nullptr;
    QLineEdit* FindEdit = nullptr;
    QCheckBox* FindCaseBox = nullptr;
    QLabel* FindCountLbl = nullptr;
    QAction* CopyItem = nullptr;
    void CopyItemClick();
    void SelectAllItemClick();
    // Ctrl+F: shows the find bar with the page's selection (if any) as the text, and focuses it.
    void FindItemClick();
    // Enter/F3 and Shift+F3: the next or previous hit, wrapping around.
    void FindNextClick(bool Forward);
    void FindCloseClick();
    // Zoom in steps (Ctrl++ / Ctrl+-, Ctrl+wheel) and back to the standard size (Ctrl+0); kept in the settings.
    void ZoomBy(int Steps);
    void ZoomReset();
    void SetZoomPoints(int Points);
    // The message for a link of the page that leads nowhere, "" for a good one.
    QString LinkProblem(const QString& Anchor) const;
    // What the "Link Target" label says for a link under the mouse.
    QString LinkLabel(const QString& Anchor) const;
    // A web address opens in the browser; a link that leads nowhere says so in the label. False for others.
    bool FollowOtherLink(const QString& Anchor);

protected:
    // Opens an http:// or https:// address in the desktop's browser.
    virtual void OpenWebLink(const QUrl& Url);
    // Asks for a Guide file starting in Dir; empty on Cancel.
    virtual QString ExecOpenDialog(const QString& Dir);
    // Shows an error's message the way the application reports failed commands.
    virtual void ReportError(const QString& Message);
    // Editing (mainform_edit.cpp): the save dialog (Name: the name it starts with; empty on Cancel), the
    // unsaved-changes question, and the node editor on a node or on a text (empty when cancelled).
    virtual QString ExecSaveDialog(const QString& Dir, const QString& Name);
    virtual TUnsavedAnswer AskSaveChanges(const QString& Question);
    virtual QString ExecNodeEditor(TNode* N);
    virtual QString ExecTextEditor(const QString& S, bool IsHTML, TDocument* Doc);
    // The editing windows, each made when first needed: building them with the main window cost more than the main
    // window itself.
    TViewForm* NodeEditorForm();
    TAddForm* AddNodeForm();
    TDocForm* GuideForm();
    // The question whether to open a Guide anyway (ReadGuide); true for Yes, the default.
    virtual bool AskOpenAnyway(const QString& Question);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    // The node editor's picture picker: the name of the BLOB to insert, or "" (a beep without BLOBs). A screen
    // converted on the way becomes a new BLOB of the document.
    QString PickPicture(TDocument* Doc);
    // Gives every node editor window of the main window the picture picker above (safe to call again).
    void WirePicturePicker();

private:
    // mainform_find.cpp: the find bar, the page's context menu and keys; FindKeyDown tells through Consumed
    // whether the key goes no further when it returns true.
    void BuildFindCommands();
    void ApplyZoomSetting();
    // The window's width for 80 columns of the display font Font (frame left out), and the largest zoom step whose
    // window fits the screen's available width (the smallest step when none does).
    int WidthFor(const QFont& Font) const;
    int LargestFittingZoom() const;
    // After the window's width changed (zoom, a side panel shown or hidden): a smaller zoom when the window would
    // be wider than the screen, and the window moved where it lies on the screen whole.
    void FitToScreen();
    void KeepOnScreen();
    int FZoomBeforeFit = 0; // the zoom FitToScreen made smaller, to come back to
    bool FindKeyDown(QWidget* Target, QKeyEvent* Key, bool& Consumed);
    void ShowPageMenu(const QPoint& Pos);
    void UpdateFindCount();
    // Pictures (mainform_pictures.cpp): the picture windows and the two buttons.
    void BuildPictureCommands();
    void PicturesChanged();

    void FormCreate();
    void BuildActionPanel();
    void BuildNavPanel();
    void BuildMenus();
    void BuildUpdateItems();
    void BuildKeepLayoutItem();
    void BuildOrderCommands();
    void FixWidth();
    // The height the window opens with when it has no remembered placement.
    int DefaultHeight() const;
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void AddKey(QAbstractButton* button, const QString& keyword);
    QString OpenFilter() const;
    void LoadBuiltInGuide();
    // Loads the file the way the Load button does after the dialog (extension and folder rules).
    void LoadChosenFile(QString N, QString D);
    // Connects the editing commands (mainform_edit.cpp).
    void InitEditing();
    void UpdateTitle();

    std::unique_ptr<TDocument> FDocument;
    TNode* FNode = nullptr;
    QList<TNode*> FPath;
    QString vLastFile;
    bool FEditing = false;
    bool FAskUpdate = false;
    bool FActivated = false;
    bool FEditingCommands = false;
    TDisplay* FPage = nullptr;
    QList<std::pair<QAbstractButton*, QString>> FKeys; // ordinary buttons first, then the speed buttons
    // Editing (mainform_edit.cpp); the windows through the functions above.
    TViewForm* FViewForm = nullptr;
    TAddForm* FAddForm = nullptr;
    TDocForm* FDocForm = nullptr;
    TDocument* FPreviewDocument = nullptr; // the new document while New Guide edits its first node
    QString FBaseTitle;
    bool FNewDocument = false; // the document was made with New Guide and not loaded since
    QString FStartProblem;     // why the file of the command line was not opened

public:
    // History both ways (mainform_history.cpp): the nodes Forward goes to, most recent last, and the scroll
    // positions the pages had when they were left.
    QPushButton* ForwardBtn = nullptr;
    const QList<TNode*>& ForwardPath() const { return FForward; }
    void ForwardBtnClick();
    // Empties Back and Forward (a new document).
    void ClearHistory();

    // View > Encoding (mainform_encoding.cpp): the character set the AmigaGuide database in file N is read with,
    // kept for each file; empty for the default, ISO 8859-1.
    QByteArray GuideEncoding(const QString& N) const;
    void SetGuideEncoding(const QString& N, const QByteArray& Encoding);
    QMenu* EncodingMenu = nullptr;

private:
    void BuildEncodingMenu();
    void BuildHistoryCommands();
    // Alt+Left/Right, Backspace and the mouse's back and forward buttons; true when the event was used.
    bool HistoryEvent(QObject* watched, QEvent* event);
    // Scrolls the page to Value once its layout allows it.
    void RestoreScroll(int Value);
    QList<TNode*> FForward;
    QList<int> FPathScroll, FForwardScroll; // beside FPath and FForward

public:
    // Recent Guides (mainform_recent.cpp): the last eight Guides opened or saved, most recent first, shown in the
    // File menu; a missing file is dropped with a message when chosen.
    QStringList RecentGuides() const;
    void AddRecentGuide(const QString& N);
    void OpenRecentGuide(const QString& N);
    QList<QAction*> RecentItems() const { return FRecentItems; }
    // " - NAME" for the open Guide's file, to follow the program's title (" - untitled" for a new Guide not saved
    // yet).
    QString GuideTitleSuffix() const;

private:
    void BuildRecentCommands();
    void UpdateRecentItems();
    QList<QAction*> FRecentItems;
    QAction* FRecentSeparator = nullptr;

public:
    // The nodes panel (mainform_nodes.cpp): F9 shows or hides it beside the page; the window grows by its width.
    TNodesPanel* NodesPanel = nullptr;
    QAction* NodesPanelItem = nullptr;
    void ToggleNodesPanel();
    // The menu the viewer's extra commands go in ("View"), made on first use.
    QMenu* ViewMenu();

private:
    void BuildNodesPanel();
    void SyncNodesPanel();
    int NodesPanelWidth() const;

public:
    // Search the Guide (mainform_search.cpp).
    TSearchForm* SearchForm = nullptr;
    QAction* SearchItem = nullptr;
    void SearchItemClick();
    // Shows N with every occurrence of the words highlighted and the first one in view.
    void ShowSearchHit(TNode* N, const QStringList& Words);

    // Hides the search panel and gives the page the keys again.
    void CloseSearchPanel();

private:
    void BuildSearchCommands();
    int SearchPanelWidth() const;

public:
    // Import Markdown (mainform_markdown.cpp): Markdown files as a new, unsaved Guide; false when nothing changed.
    QAction* ImportMarkdownItem = nullptr;
    void ImportMarkdownItemClick();
    bool ImportMarkdown(const QStringList& Files);
    void BuildMarkdownCommands();
    // Asks for the Markdown files to import, starting in Dir; empty on Cancel.
    virtual QStringList ExecMarkdownDialog(const QString& Dir);

    // Print and PDF (mainform_print.cpp): the node shown or the whole Guide.
    QAction* PrintItem = nullptr;
    QAction* ExportPDFItem = nullptr;
    TPrintChoiceForm* PrintChoiceForm = nullptr;
    void PrintItemClick();
    void ExportPDFItemClick();
    // Writes the PDF file without asking; false (after the message) when it fails, quietly when it was cancelled.
    bool ExportPDFTo(const QString& FileName, bool WholeGuide);
    // How long a print or PDF job runs before its progress window with Cancel shows, in milliseconds.
    int PrintProgressDelay = 500;

public:
    // Delete Node (mainform_delete.cpp): the button beside Edit Node and the Delete key. Asks first, then removes
    // the node shown (RemoveNode).
    QToolButton* DeleteNodeBtn = nullptr;
    QAction* DeleteNodeItem = nullptr;
    void DeleteNodeBtnClick();
    // Removes N from the document, the history and the nodes panel; links to it become plain text (Unlink) or
    // stay leading nowhere. The Guide counts as changed. False (after the message) when the document refuses.
    bool RemoveNode(TNode* N, bool Unlink);

private:
    void BuildDeleteCommands();
    // The document's commands shown and enabled by their rules at once (after a load, New Guide, Add Node and
    // Delete Node).
    void UpdateDocumentCommands();
    // Edit Node on N; true when the editor's text was taken.
    bool EditNode(TNode* N);

public:
    // Keys (mainform_keys.cpp): Help > Tarnbrook Help (F1) and Keyboard show the built-in help, at its first node or
    // at the keyboard's.
    QAction *HelpItem = nullptr, *KeyboardHelpItem = nullptr;
    void ShowHelp(const QString& Node);

private:
    void BuildKeyCommands();
    // Enter on a focused button, Ctrl+W in the plain viewer, Ctrl+Home and Ctrl+End; true when the key was used.
    bool DesktopKeyDown(QWidget* Target, int Key, Qt::KeyboardModifiers Mods);

private:
    void FollowProgress(QProgressDialog& Progress, TPrintOptions& Options);
    void BuildPrintCommands();
    bool AskPrintChoice(const QString& Title, const QString& Question, bool& WholeGuide);
    TPrintOptions PrintOptions(bool WholeGuide) const;
    QList<TNode*> PrintNodeList(bool WholeGuide) const;
};

// A mnemonic ("&") for every item of a menu that has none: the first letter of a word not taken yet, else any.
void GiveMnemonics(const QList<QAction*>& Actions);

// The one main window of the process.
extern QPointer<TMainForm> MainForm;
