// The main window's editing commands: Edit Node and the two source views, New Guide, Add Node, Edit Guide,
// saving with its dialog, and the question before unsaved changes would be lost.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include "core/docedit.h"
#include "core/document.h"
#include "core/savetarget.h"
#include "core/writer.h"
#include "render/render.h"
#include "services/inifiles.h"
#include "services/prompts.h"
#include "viewer/addform.h"
#include "viewer/display.h"
#include "viewer/docform.h"
#include "viewer/mainform.h"
#include "viewer/viewform.h"

namespace {

const QString ConfigSection = QStringLiteral("CONFIG");
const QString GuideFilter = QStringLiteral("Guide File (*.gde *.guide)");
const QString BinaryFilter = QStringLiteral("Binary Guide File (*.gdz)");
const QString AllFilter = QStringLiteral("All Files (*)");

// Runs a function whenever a button is shown, hidden, enabled or disabled.
class TStateWatch : public QObject {
public:
    TStateWatch(QObject* parent, std::function<void()> changed) : QObject(parent), FChanged(std::move(changed)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::EnabledChange || t == QEvent::ShowToParent || t == QEvent::HideToParent)
            FChanged();
        return false;
    }

private:
    std::function<void()> FChanged;
};

QStringList SplitLines(const QString& S)
{
    QStringList lines;
    for (QStringView line : SplitGuideLines(S))
        lines << line.toString();
    return lines;
}

// The first mask of a dialog filter such as "Guide File (*.gde *.guide)".
QString FilterMask(const QString& filter)
{
    const qsizetype open = filter.lastIndexOf(u'('), close = filter.lastIndexOf(u')');
    if (open < 0 || close < open)
        return QString();
    return filter.mid(open + 1, close - open - 1).section(u' ', 0, 0);
}

} // namespace

void TMainForm::InitEditing()
{
    FBaseTitle = windowTitle();
    // The page shows the editor's font from the start, though the editor is made only when first opened.
    FPage->SetPageFont(StoredEditorFont());

    connect(SaveBtn, &QToolButton::clicked, this, &TMainForm::SaveBtnClick);
    connect(NewBtn, &QToolButton::clicked, this, &TMainForm::NewBtnClick);
    connect(AddBtn, &QToolButton::clicked, this, &TMainForm::AddBtnClick);
    connect(GuideEditBtn, &QToolButton::clicked, this, &TMainForm::GuideEditBtnClick);
    connect(NodeEditBtn, &QToolButton::clicked, this, &TMainForm::ViewGuideSourceItemClick);
    connect(ViewHTMLSourceItem, &QAction::triggered, this, &TMainForm::ViewHTMLSourceItemClick);
    connect(ViewGuideSourceItem, &QAction::triggered, this, &TMainForm::ViewGuideSourceItemClick);
    SetEditingCommands(true);
    NewBtn->setVisible(true);
    BuildDeleteCommands();
    // Save Guide keeps its place while it is hidden, so that the buttons after it stay where they are when it
    // appears.
    QSizePolicy keep = SaveBtn->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    SaveBtn->setSizePolicy(keep);

    SaveBtn->installEventFilter(new TStateWatch(this, [this] { UpdateTitle(); }));
}

TViewForm* TMainForm::NodeEditorForm()
{
    if (!FViewForm) {
        FViewForm = new TViewForm(this);
        WirePicturePicker();
    }
    return FViewForm;
}

TAddForm* TMainForm::AddNodeForm()
{
    if (!FAddForm)
        FAddForm = new TAddForm(this);
    return FAddForm;
}

TDocForm* TMainForm::GuideForm()
{
    if (!FDocForm)
        FDocForm = new TDocForm(this);
    return FDocForm;
}

void TMainForm::UpdateDocumentCommands()
{
    if (!FDocument)
        return;
    const bool several = FDocument->NodeCount() > 1;
    IndexBtn->setEnabled(!FDocument->Index.isEmpty());
    LinkBtn->setEnabled(several);
    OrderBtn->setEnabled(several);
    DeleteNodeBtn->setEnabled(several && FNode);
    ViewBLOBsBtn->setEnabled(FDocument->HasBLOBs());
    if (!FEditingCommands)
        return;
    const bool advanced = AdvancedMode();
    for (QToolButton* b : {AddBtn, GuideEditBtn, LinkBtn, OrderBtn, DeleteNodeBtn})
        b->setVisible(true);
    ImportImageBtn->setVisible(advanced);
    ViewBLOBsBtn->setVisible(advanced);
}

bool TMainForm::Modified() const
{
    return !SaveBtn->isHidden() && SaveBtn->isEnabled();
}

void TMainForm::SetModified()
{
    SaveBtn->setVisible(true);
    SaveBtn->setEnabled(true);
}

void TMainForm::UpdateTitle()
{
    if (FBaseTitle.isEmpty())
        return;
    const QString title = FBaseTitle + GuideTitleSuffix();
    setWindowTitle(Modified() ? QStringLiteral("*") + title : title);
}

// ---------------------------------------------------------------------------------------------------------------
// Saving

QString TMainForm::ExecSaveDialog(const QString& Dir, const QString& Name)
{
    const bool advanced = AdvancedMode();
    QFileDialog dialog(this, QStringLiteral("Select where to save your edited Guide File"), Dir);
    // The Qt dialog everywhere: the file-type change below needs its name box.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters{GuideFilter};
    if (advanced)
        filters << BinaryFilter;
    filters << AllFilter;
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(advanced && HasExtension(Name, QStringLiteral("gdz")) ? BinaryFilter : GuideFilter);
    dialog.selectFile(Name);
    // A change of the file type gives the typed name that type's extension.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!box)
            return;
        const QString name = TypeChangedName(box->text(), FilterMask(filter));
        if (!name.isNull())
            box->setText(name);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool TMainForm::SaveDocument(bool Ask)
{
    if (!FDocument) {
        QApplication::beep();
        return false;
    }
    TDocument& doc = *FDocument;
    const bool advanced = AdvancedMode();
    Ask = Ask || doc.FileName.trimmed().isEmpty();
    QString N = doc.FileName;
    // Pictures live only in binary Guides: the dialog offers a Guide that holds some as one.
    if (Ask && advanced && doc.HasBLOBs() && !N.trimmed().isEmpty() && !IsBinaryGuideName(N))
        N = ChangeExtension(N, QStringLiteral("gdz"));
    for (;;) {
        if (Ask) {
            QString D =
                INI().ReadDirectory(ConfigSection, QStringLiteral("SaveDir"),
                                    INI().ReadDirectory(ConfigSection, QStringLiteral("GuideDir"), DocumentsFolder()));
            const QString chosen = ExecSaveDialog(D, SaveDialogStartName(N, D));
            if (chosen.trimmed().isEmpty())
                return false;
            N = SaveTargetName(chosen, D, advanced, doc.HasBLOBs());
            INI().WriteDirectory(ConfigSection, QStringLiteral("SaveDir"), D);
            SetLastFile(N);
        }
        const bool binary = IsBinaryGuideName(N);
        if (binary && !advanced) {
            ErrorMsg(QStringLiteral("This version does not support saving binary Guide Files"));
            return false;
        }
        if (!doc.HasBLOBs() || binary)
            break;
        if (!advanced) {
            ErrorMsg(QStringLiteral("Guide Files with BLOBs can only be saved as binary files"));
            return false;
        }
        // Ctrl+S on a text Guide that has gained pictures, or a text type chosen for one: Save As, on the binary
        // type.
        if (!ConfirmDefYes(QStringLiteral("This Guide holds pictures, and only a binary Guide (.gdz) can keep "
                                          "them.\r\n\r\nSave it as a binary Guide?")))
            return false;
        Ask = true;
        N = ChangeExtension(N, QStringLiteral("gdz"));
    }
    QChar foreign;
    TAskUtf8 askUtf8;
    if (Ask)
        askUtf8 = [&foreign](const QString& question, QChar c) {
            foreign = c;
            return ConfirmDefYes(question);
        };
    try {
        if (!SaveGuide(doc, N, askUtf8, TB_GUIDE_KEY, GetKeepLayout())) {
            Information(QStringLiteral("The Guide was not saved: \"%1\" has no code in the ZX Spectrum Next's "
                                       "character set, so only a UTF-8 file can keep it.")
                            .arg(foreign));
            return false;
        }
    } catch (const TException& e) {
        // The old file is untouched and the changes stay unsaved.
        ReportError(e.message());
        return false;
    }
    AddRecentGuide(N);
    SaveBtn->setEnabled(false);
    UpdateTitle();
    return true;
}

bool TMainForm::GetKeepLayout() const
{
    return INI().ReadBool(ConfigSection, QStringLiteral("KeepLayout"), true);
}

void TMainForm::BuildKeepLayoutItem()
{
    KeepLayoutItem = OptionsMenu->addAction(QStringLiteral("Keep Layout When Saving"));
    KeepLayoutItem->setCheckable(true);
    KeepLayoutItem->setChecked(GetKeepLayout());
    connect(KeepLayoutItem, &QAction::triggered, this,
            [](bool on) { INI().WriteBool(ConfigSection, QStringLiteral("KeepLayout"), on); });
}

void TMainForm::SaveBtnClick()
{
    SaveDocument(true);
}

TUnsavedAnswer TMainForm::AskSaveChanges(const QString& Question)
{
    switch (::Ask(QStringLiteral("Tarnbrook"), Question,
                  {QStringLiteral("&Save"), QStringLiteral("&Discard"), QStringLiteral("&Cancel")}, 2, 0)) {
    case 0:
        return TUnsavedAnswer::Save;
    case 1:
        return TUnsavedAnswer::Discard;
    default:
        return TUnsavedAnswer::Cancel;
    }
}

bool TMainForm::ConfirmDropChanges()
{
    return MayDropChanges(
        Modified(), [this] { return AskSaveChanges(SaveChangesQuestion(FDocument.get())); },
        [this] { return SaveDocument(false); });
}

// ---------------------------------------------------------------------------------------------------------------
// The node editor

QString TMainForm::ExecNodeEditor(TNode* N)
{
    return NodeEditorForm()->Execute(N, [this](const QStringList& Lines) { GuideChanged(Lines); });
}

QString TMainForm::ExecTextEditor(const QString& S, bool IsHTML, TDocument* Doc)
{
    if (IsHTML)
        return NodeEditorForm()->Execute(S, true, Doc, [this](const QStringList& Lines) { HTMLChanged(Lines); });
    return NodeEditorForm()->Execute(S, false, Doc, [this](const QStringList& Lines) { GuideChanged(Lines); });
}

void TMainForm::GuideChanged(const QStringList& Lines)
{
    try {
        QStringList lines = Lines;
        for (QString& line : lines)
            FixHTML(line);
        TNode temp;
        temp.Document = FPreviewDocument ? FPreviewDocument : FDocument.get();
        temp.Parse(lines, false);
        // The preview stays where it is and shows the line that changed (a long node is not scrolled to its end).
        QScrollBar* bar = FPage->verticalScrollBar();
        const int at = bar->value();
        Display(ToHTML(&temp));
        bar->setValue(at);
        if (FPage->ChangedPosition() >= 0)
            FPage->ShowPosition(FPage->ChangedPosition());
    } catch (const std::exception&) {
        QApplication::beep();
    }
}

void TMainForm::HTMLChanged(const QStringList& Lines)
{
    Display(Lines.join(QStringLiteral("\r\n")));
}

void TMainForm::ViewGuideSourceItemClick()
{
    if (!FDocument || !FNode) {
        QApplication::beep();
        return;
    }
    EditNode(FNode);
}

bool TMainForm::EditNode(TNode* node)
{
    // What the node says, to tell an OK that changed nothing: its name, links and lines (the link lines the
    // editor writes, "<None>" ones included, say no more than the links).
    const auto state = [](const TNode* n) {
        QStringList s{n->NodeName, n->NextNode, n->PrevNode, n->TOCNode};
        for (const QString& line : n->CMDs) {
            const QString word = line.section(u' ', 0, 0).toUpper();
            if (word != u"@NODE" && word != u"@NEXT" && word != u"@PREV" && word != u"@TOC")
                s << line;
        }
        return s << QString() << n->Text;
    };
    QString S;
    bool fresh = true;
    bool taken = false;
    for (;;) {
        FEditing = true;
        try {
            S = fresh ? ExecNodeEditor(node) : ExecTextEditor(S, false, FDocument.get());
        } catch (...) {
            FEditing = false;
            throw;
        }
        FEditing = false;
        fresh = false;
        if (S.isEmpty())
            break;
        FixHTML(S);
        try {
            const QStringList before = state(node);
            TNode kept;
            kept.Assign(*node);
            TNodeEdit edit = PrepareNodeEdit(*FDocument, *node, SplitLines(S));
            const bool relink = edit.Renamed() && edit.LinkCount > 0 && ConfirmDefYes(UpdateLinksQuestion(edit));
            CommitNodeEdit(*FDocument, edit, relink);
            if (relink || state(node) != before)
                SetModified();
            else
                node->Assign(kept); // nothing changed: the node keeps its lines exactly as they were
            taken = true;
            break;
        } catch (const TException& e) {
            // Refused text is not lost: the editor opens again with it.
            ReportError(e.message());
        }
    }
    Show(node, false);
    return taken;
}

void TMainForm::ViewHTMLSourceItemClick()
{
    const QString T = FPage->HTML();
    const QString R = ExecTextEditor(T, true, FDocument.get());
    Display(R.isEmpty() ? T : R);
}

// ---------------------------------------------------------------------------------------------------------------
// New Guide, Add Node, Edit Guide

void TMainForm::NewBtnClick()
{
    if (!ConfirmDropChanges())
        return;
    std::unique_ptr<TDocument> doc = GuideForm()->ExecuteNew();
    if (!doc)
        return;
    TNode* node = AddNodeForm()->Execute(doc.get());
    if (!node)
        return;
    QString S = (node->CMDs + node->Text).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    FPreviewDocument = doc.get();
    for (;;) {
        FEditing = true;
        QString R;
        try {
            R = ExecTextEditor(S, false, doc.get());
        } catch (...) {
            FEditing = false;
            FPreviewDocument = nullptr;
            throw;
        }
        FEditing = false;
        if (R.isEmpty()) {
            // Cancelled: the old document stays, without the preview.
            FPreviewDocument = nullptr;
            Display(FNode);
            return;
        }
        try {
            TNodeEdit edit = PrepareNodeEdit(*doc, *node, SplitLines(R));
            CommitNodeEdit(*doc, edit, false);
            break;
        } catch (const TException& e) {
            ReportError(e.message());
            S = R;
        }
    }
    FPreviewDocument = nullptr;

    doc->FirstNode = node;
    FNode = nullptr;
    ClearHistory();
    FDocument = std::move(doc);
    FNewDocument = true;
    GuideEditBtn->setVisible(true);
    AddBtn->setVisible(true);
    ImportImageBtn->setVisible(AdvancedMode());
    SetModified();
    UpdateTitle(); // the new Guide's name, even when Save was showing already
    Show(node, false);
    UpdateDocumentCommands();
}

void TMainForm::AddBtnClick()
{
    if (!FDocument)
        return;
    // The changed state before, for a Cancel in the editor to give back.
    const bool saveShown = !SaveBtn->isHidden(), saveEnabled = SaveBtn->isEnabled();
    TNode* node = AddNodeForm()->Execute(FDocument.get());
    if (!node)
        return;
    SetModified();
    Show(node, true);
    UpdateDocumentCommands();
    if (EditNode(node))
        return;
    // Cancel in the editor of the node just added: the node goes again, and so does the change it made.
    if (RemoveNode(node, false)) {
        SaveBtn->setVisible(saveShown);
        SaveBtn->setEnabled(saveEnabled);
        UpdateTitle();
    }
}

void TMainForm::GuideEditBtnClick()
{
    if (!FDocument)
        return;
    if (!GuideForm()->Execute(FDocument.get()))
        return;
    IndexBtn->setEnabled(!FDocument->Index.isEmpty());
    Show(FNode, false);
    SetModified();
}
