/*
 * A modal dialog that builds its widgets in code, fills them from a document in Run, and writes
 * them back through Store, which gathers a TDocProperties and hands it to SetProperties. Execute
 * edits a given document in place, and ExecuteNew creates a document only after OK. Every edit
 * reaches DocChanged, which re-evaluates AllowOK so that the OK button follows the title and the
 * Main Page selection. The first form created registers itself in the global DocForm and clears it
 * again when destroyed.
 */
#include "viewer/docform.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/docedit.h"
#include "core/document.h"
#include "services/formpos.h"
#include "viewer/addform.h"

TDocForm* DocForm = nullptr;

namespace {

// Selects the entry (from the second on) whose name reads back like name, or "<None>".
void SelectName(QComboBox* list, const QString& name)
{
    // at stays 0 when the key is empty or no entry matches, and the search starts at entry 1, so
    // entry 0 is the fallback and never a name match.
    int at = 0;
    const QString key = NameKey(ReadBackName(name));
    for (int i = 1; i < list->count() && !key.isEmpty(); ++i)
        if (NameKey(list->itemText(i)) == key) {
            at = i;
            break;
        }
    // An empty list gets index -1, so nothing is selected.
    list->setCurrentIndex(list->count() ? at : -1);
}

} // namespace

TDocForm::TDocForm(QWidget* parent) : QDialog(parent)
{
    // A later instance never replaces the form already registered.
    if (!DocForm)
        DocForm = this;
    setObjectName(QStringLiteral("DocForm"));
    setWindowTitle(QStringLiteral("Document Properties"));

    // Each line edit reports changes to DocChanged, so typing or clearing the title enables or
    // disables OK at once.
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        connect(e, &QLineEdit::textChanged, this, &TDocForm::DocChanged);
        return e;
    };
    DocTitle = edit("DocTitle");
    DocAuthor = edit("DocAuthor");
    DocVersion = edit("DocVersion");
    DocBuild = edit("DocBuild");
    DocCopyright = edit("DocCopyright");
    CopyrightBtn = new QToolButton(this);
    CopyrightBtn->setObjectName(QStringLiteral("CopyrightBtn"));
    CopyrightBtn->setText(QStringLiteral("\u00a9"));
    // With no focus, Tab skips the button.
    CopyrightBtn->setFocusPolicy(Qt::NoFocus);
    // A sign alone reads badly aloud.
    CopyrightBtn->setAccessibleName(QStringLiteral("Copyright sign"));
    CopyrightBtn->setAccessibleDescription(QStringLiteral("Puts the \u00a9 sign into the Copyright box"));
    DocDate = new QDateEdit(this);
    DocDate->setObjectName(QStringLiteral("DocDate"));
    DocDate->setCalendarPopup(true);
    DocDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    connect(DocDate, &QDateEdit::dateChanged, this, &TDocForm::DocChanged);
    auto list = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(false);
        // Combo index changes also reach DocChanged, because the Main Page selection is part of
        // AllowOK.
        connect(c, &QComboBox::currentIndexChanged, this, &TDocForm::DocChanged);
        return c;
    };
    DocIndex = list("DocIndex");
    DocMain = list("DocMain");
    IndexLbl = new QLabel(QStringLiteral("Index"), this);
    IndexLbl->setObjectName(QStringLiteral("IndexLbl"));
    MainLbl = new QLabel(QStringLiteral("Main Page"), this);
    MainLbl->setObjectName(QStringLiteral("MainLbl"));

    auto* copyright = new QHBoxLayout;
    copyright->setContentsMargins(0, 0, 0, 0);
    copyright->addWidget(DocCopyright, 1);
    copyright->addWidget(CopyrightBtn);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Document Title"), DocTitle);
    form->addRow(QStringLiteral("Author"), DocAuthor);
    form->addRow(QStringLiteral("Version"), DocVersion);
    form->addRow(QStringLiteral("Build"), DocBuild);
    form->addRow(QStringLiteral("Copyright"), copyright);
    form->addRow(QStringLiteral("Date"), DocDate);
    form->addRow(IndexLbl, DocIndex);
    form->addRow(MainLbl, DocMain);

    OkBtn = new QPushButton(QStringLiteral("&OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* col = new QVBoxLayout(this);
    col->addLayout(form);
    col->addLayout(buttons);
    setMinimumWidth(360);

    connect(CopyrightBtn, &QToolButton::clicked, this, &TDocForm::CopyrightBtnClick);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    CommonFormCreate(this);
}

TDocForm::~TDocForm()
{
    CommonFormDestroy(this);
    if (DocForm == this)
        DocForm = nullptr;
}

bool TDocForm::AllowOK() const
{
    // For example, a title of only spaces fails, as does a Main Page list with entries and no
    // current index; an empty list passes.
    return !DocTitle->text().trimmed().isEmpty() && (DocMain->count() == 0 || DocMain->currentIndex() >= 0);
}

void TDocForm::DocChanged()
{
    OkBtn->setEnabled(AllowOK());
}

void TDocForm::CopyrightBtnClick()
{
    const bool hadSelection = DocCopyright->hasSelectedText();
    // The sign goes where the selection starts, or at the caret when nothing is selected.
    const int start = hadSelection ? DocCopyright->selectionStart() : DocCopyright->cursorPosition();

    // The whole previous content goes back, whatever it was (an image stays an image).
    QClipboard* clipboard = QApplication::clipboard();
    // Every format's bytes are copied now, because setText replaces the clipboard's content.
    auto saved = std::make_unique<QMimeData>();
    if (const QMimeData* old = clipboard->mimeData())
        for (const QString& format : old->formats())
            saved->setData(format, old->data(format));
    clipboard->setText(QStringLiteral("\u00a9"));
    DocCopyright->setFocus();
    // paste inserts the sign at the caret, replacing the selection when there is one.
    DocCopyright->paste();
    // A clipboard that was empty before is cleared rather than left holding the sign; setMimeData
    // takes ownership, hence release.
    if (saved->formats().isEmpty())
        clipboard->clear();
    else
        clipboard->setMimeData(saved.release());

    // A replaced selection leaves the one-character sign selected; otherwise the caret moves past
    // it, e.g. from 4 to 5.
    if (hadSelection)
        DocCopyright->setSelection(start, 1);
    else
        DocCopyright->setCursorPosition(start + 1);
}

bool TDocForm::Run(const TDocument* Doc)
{
    // Without nodes, the Index and Main Page lists and their labels are disabled below.
    const bool nodes = Doc && Doc->NodeCount() > 0;
    {
        // Filling the window is no change of the user's.
        const QSignalBlocker b1(DocIndex), b2(DocMain), b3(DocDate);
        FillNodeList(DocIndex, Doc);
        FillNodeList(DocMain, Doc);
        if (Doc) {
            DocTitle->setText(Doc->Title);
            DocAuthor->setText(Doc->Author);
            DocVersion->setText(Doc->Version);
            DocBuild->setText(Doc->Build);
            DocCopyright->setText(Doc->Copyright);
            // A Date of 1.0 or less shows today's date instead.
            DocDate->setDate(Doc->Date > 1.0 ? Doc->DateValue() : QDate::currentDate());
            SelectName(DocIndex, Doc->Index);
            SelectName(DocMain, Doc->FirstNode ? Doc->FirstNode->NodeName : QString());
        } else {
            for (QLineEdit* e : {DocTitle, DocAuthor, DocVersion, DocBuild, DocCopyright})
                e->clear();
            DocDate->setDate(QDate::currentDate());
        }
        // The date shown is recorded after filling, so that Store reports a date change only when
        // the user picked another date.
        FShownDate = DocDate->date();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{DocIndex, DocMain, IndexLbl, MainLbl})
        w->setEnabled(nodes);
    OkBtn->setEnabled(AllowOK());
    DocTitle->setFocus();
    // Acceptance counts only when AllowOK still holds at the moment the dialog closes.
    return exec() == QDialog::Accepted && AllowOK();
}

void TDocForm::Store(TDocument& Doc) const
{
    TDocProperties p;
    p.Title = DocTitle->text();
    p.Author = DocAuthor->text();
    p.Version = DocVersion->text();
    p.Build = DocBuild->text();
    p.Copyright = DocCopyright->text();
    p.Date = DocDate->date();
    // An untouched date field is not reported as changed, even when it shows today's date in place
    // of a missing one.
    p.DateChanged = p.Date != FShownDate;
    const TNode* index = ListNode(DocIndex);
    // No selected index node gives an empty index name.
    p.Index = index ? index->NodeName : QString();
    p.Main = ListNode(DocMain);
    SetProperties(Doc, p);
}

TDocument* TDocForm::Execute(TDocument* Doc)
{
    if (!Doc)
        return nullptr;
    // On Cancel, Store is never called, so Doc keeps its values.
    if (!Run(Doc))
        return nullptr;
    Store(*Doc);
    return Doc;
}

std::unique_ptr<TDocument> TDocForm::ExecuteNew()
{
    // Run(nullptr) shows blank fields, so the document is created only on OK.
    if (!Run(nullptr))
        return nullptr;
    auto doc = std::make_unique<TDocument>();
    Store(*doc);
    return doc;
}
