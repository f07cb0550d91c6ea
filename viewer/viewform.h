#pragma once
// The node editor window ("Edit Node — NAME"): one node as raw Guide text (its name, its three links and its
// body) with buttons, a context menu and Ctrl keys for the text operations, a graphics-character picker and a
// choice of editor font; or, with the node panel hidden, an HTML text with syntax colouring. Every change is
// handed to a callback for the live preview. Created once and reused through Execute.
#include <QDialog>
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSyntaxHighlighter;
class QTimer;
class QWidget;
class TDocument;
class TGraphForm;
class TMemoBinding;
class TNode;

class TViewForm : public QDialog {
    Q_OBJECT
public:
    using TChangeCallback = std::function<void(const QStringList& lines)>;

    explicit TViewForm(QWidget* parent = nullptr);
    ~TViewForm() override;

    // Edit one node; "" when cancelled, else the edited node text. onChange may be empty.
    QString Execute(TNode* n, TChangeCallback onChange);
    // Edit text S: a node as Guide text (IsHTML false) or HTML (IsHTML true).
    QString Execute(const QString& s, bool isHTML, TDocument* doc, TChangeCallback onChange);
    // Picture button / Ctrl+P: returns the chosen BLOB name or "" (set by the picture work; unset = beep).
    void SetPicturePicker(std::function<QString(TDocument*)> picker);

    // Whether advanced mode is on; the main window's rule unless a test replaces it.
    std::function<bool()> AdvancedMode;

    bool IsHTML() const { return FIsHTML; }
    TDocument* Document() const { return FDocument; }
    // The lines the change callback gets now.
    QStringList CurrentLines() const;

    // Controls, by their role.
    QWidget* TopPanel;
    QLineEdit* NodeName;
    QComboBox *NextNode, *PrevNode, *TocNode;
    QPushButton *BoldBtn, *ItalicsBtn, *CenterBtn, *FullJustBtn, *RightJustBtn, *AnchorBtn, *Header1Btn, *Header2Btn,
        *Header3Btn, *Header4Btn, *ReFlowBtn, *GraphBtn, *PictureBtn;
    QPlainTextEdit* Memo;
    QLabel* Label5;
    QFontComboBox* FontSelector;
    QPushButton *CancelBtn, *OkBtn;
    QTimer* Timer;
    QMenu* PopupMenu;
    QAction *AnchorItem, *BoldItem, *ItalicsItem, *CenterItem, *RightJustifyItem, *FullJustifyItem, *InsertPictureItem,
        *Header1Item, *Header2Item, *Header3Item, *Header4Item, *GraphItem, *WrapItem;
    TGraphForm* GraphForm;

    // What OK would return now; and whether it differs from what the window was given.
    QString ResultText() const;
    bool Changed() const { return ResultText() != FStartText; }

signals:
    // The editor font changed (at creation and on the user's choice); the main window's page follows it.
    void EditorFontChanged(const QFont& font);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc and the close box: with changes, "Save changes to NODE?" (Yes closes as OK does, No drops the changes,
    // Cancel stays). The Cancel button drops them without a question.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    QString Run(const QString& s, bool isHTML, TDocument* doc, TChangeCallback onChange, const QString& next,
                const QString& prev, const QString& toc);
    void Fill(QComboBox* list, const QStringList& entries, const QString& value);
    void SetValue(QComboBox* list, const QString& value);
    // The list's value for the preview: the selected entry when one other than "<None>" is selected.
    QString SelectedLink(const QComboBox* list) const;
    QStringList MemoLines() const;
    // Keeps FLines in step with the editing area: only the blocks a change touched are read again.
    void MemoContentsChange(int position, int removed, int added);

    // Handles Ctrl plus key (from the editing area or a menu item); true when the key was one of the editor's.
    bool MemoKeyDown(int key);
    void MemoChange();
    void MemoTextChanged();
    void TimerTick();
    void PopupMenuOpen(const QPoint& pos);
    void HeaderBtnClick(int tag);
    void Justify(QChar token);
    void Mark(QChar token);
    void Anchor();
    void Wrap();
    void GraphBtnClick();
    void InsertImage();
    void FontSelectorChange(const QFont& font);
    void ApplyFont(bool userChange);
    bool NodeNameKeyPress(QKeyEvent* event);
    // The question before the window closes other than by OK or Cancel; true when it may close as cancelled (it
    // has then closed already when the answer was Yes).
    bool MayClose();

    std::unique_ptr<TMemoBinding> FBinding;
    QSyntaxHighlighter* FHighlighter = nullptr;
    TDocument* FDocument = nullptr;
    TChangeCallback FOnChange;
    std::function<QString(TDocument*)> FPicturePicker;
    QStringList FLines;    // the editing area's lines, one per block, for the preview
    bool FFilling = false; // Run is putting a new text into the editing area
    bool FIsHTML = false;
    QString FStartText;           // ResultText() when the window opened
    bool FDone = false;           // closing by OK or Cancel: no question
    bool FPreviewPending = false; // a preview waits for the keys still queued
    qint64 FPreviewTime = 0;      // milliseconds the last preview took
};

// The one node editor of the program (set by the first TViewForm created, cleared when it is destroyed).
extern TViewForm* ViewForm;

// The node editor's font, which the main window's page shows too: the one the user chose when it is installed.
QFont StoredEditorFont();
