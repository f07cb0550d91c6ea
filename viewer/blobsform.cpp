/*
 * Shows a document's BLOB rows and lets the user replace, rename or remove them, without touching
 * the document itself. Each list item carries its TBLOB pointer as an integer in Qt::UserRole, and
 * Rows reads the pointers back the same way. Execute loads the rows and runs the dialog. It hands
 * back the remaining rows only when OK follows an edit or a removal, both of which set Edited. An
 * event filter on the list routes Delete to DeleteBLOB and F2 to the same path as a double-click,
 * which edits through EditImage. A private delegate paints each row's TAB-separated columns.
 */
#include "viewer/blobsform.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/blobs.h"
#include "core/document.h"
#include "services/prompts.h"
#include "zx/ui/imageform.h"

namespace {

// Draws a row's columns: text after a TAB that starts with RightJustBox goes to the right edge.
class TColumnsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // The style draws only the background, selection and focus; without clearing the text it
        // would also draw the raw TAB-separated string under the columns.
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        // Columns are inset 4 pixels from each side of the row.
        const QRect r = opt.rect.adjusted(4, 0, -4, 0);
        painter->save();
        painter->setPen(
            opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        int left = r.left();
        for (const QString& column : text.split(u'\t')) {
            // A marked column is drawn flush with the right edge without moving the left position;
            // mid(1) drops the marker character.
            if (column.startsWith(RightJustBox))
                painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter, column.mid(1));
            else {
                painter->drawText(QRect(left, r.top(), r.right() - left, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                                  column);
                // The next left-aligned column starts 16 pixels after this one ends; for example,
                // a column starting at 4 and 80 pixels wide puts the next one at 100.
                left += opt.fontMetrics.horizontalAdvance(column) + 16;
            }
        }
        painter->restore();
    }
};

} // namespace

TBLOBsForm::TBLOBsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BLOBsForm"));
    setWindowTitle(QStringLiteral("Imported BLOBs"));
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    // The delegate is parented to the list, so it is deleted along with the list.
    ListBox->setItemDelegate(new TColumnsDelegate(ListBox));
    ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    // No label above the list: a screen reader learns what it holds and its keys from these.
    ListBox->setAccessibleName(QStringLiteral("BLOBs"));
    ListBox->setAccessibleDescription(
        QStringLiteral("Double-click or F2: replace the picture or rename it. Delete: remove it."));
    OkBtn = new QPushButton(QStringLiteral("&OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBox, 1);
    layout->addLayout(buttons);
    resize(420, 360);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox, &QListWidget::itemDoubleClicked, this, &TBLOBsForm::ListBoxDblClick);
    ListBox->installEventFilter(this);

    // The default editor returns an edit with Accepted false when no ImageForm exists, so a
    // double-click then changes nothing.
    EditImage = [](TBLOB* blob) {
        TImageEdit edit;
        if (!ImageForm)
            return edit;
        edit.FileName = ImageForm->Execute(blob);
        edit.Accepted = ImageForm->Accepted();
        edit.Name = ImageForm->ImageName->text().trimmed();
        return edit;
    };
}

void TBLOBsForm::SetRows(const QList<TRow>& rows)
{
    ListBox->clear();
    for (const TRow& row : rows) {
        auto* item = new QListWidgetItem(row.Text, ListBox);
        item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(row.BLOB)));
    }
}

QList<TBLOBsForm::TRow> TBLOBsForm::Rows() const
{
    QList<TRow> rows;
    for (int i = 0; i < ListBox->count(); ++i)
        rows.append({ListBox->item(i)->text(),
                     reinterpret_cast<TBLOB*>(ListBox->item(i)->data(Qt::UserRole).value<quintptr>())});
    return rows;
}

bool TBLOBsForm::Execute(QList<TRow>& SL)
{
    SetRows(SL);
    // Edited is reset on each run, so a change from an earlier run does not make this one report
    // true.
    Edited = false;
    ListBox->setFocus();
    if (exec() == QDialog::Accepted && Edited) {
        // On Cancel, or on OK with no change, SL keeps the rows it was given.
        SL = Rows();
        return true;
    }
    return false;
}

void TBLOBsForm::ListBoxDblClick()
{
    QListWidgetItem* item = ListBox->currentItem();
    if (!item || !item->isSelected()) {
        QApplication::beep();
        return;
    }
    auto* blob = reinterpret_cast<TBLOB*>(item->data(Qt::UserRole).value<quintptr>());
    const TImageEdit edit = EditImage(blob);
    // A file counts only if it names an existing regular file.
    const bool hasFile = !edit.FileName.isEmpty() && QFileInfo(edit.FileName).isFile();
    // OK with only a new name renames too; nothing else changes without a file.
    const QString current = blob->NewName.isEmpty() ? blob->Name : blob->NewName;
    // For example, if the current name is "logo" and the user presses OK with "logo" and no file,
    // there is nothing to change.
    if (!edit.Accepted || edit.Name.isEmpty() || (!hasFile && edit.Name == current))
        return;
    // The clash check runs against the BLOBs still listed, so rows already removed in this session
    // do not block a name.
    QList<TBLOB*> listed;
    for (const TRow& row : Rows())
        listed << row.BLOB;
    if (const QString clash = BLOBRenameClash(listed, blob, edit.Name); !clash.isEmpty()) {
        ErrorMsg(clash);
        return;
    }
    if (hasFile) {
        QFile f(edit.FileName);
        // If the file cannot be read, an error is shown and the BLOB keeps both its old data and
        // its old name.
        if (!f.open(QIODevice::ReadOnly)) {
            ErrorMsg(QStringLiteral("Cannot open file \"%1\"").arg(edit.FileName));
            return;
        }
        blob->NewData = f.readAll();
    }
    blob->NewName = edit.Name;
    // The size shown is that of the replacement data if there is any, otherwise that of the stored
    // data.
    const qint64 size = blob->NewData.isEmpty() ? blob->Data.size() : blob->NewData.size();
    item->setText(BLOBRow(edit.Name, size));
    Edited = true;
    item->setSelected(true);
    ListBox->viewport()->update();
}

void TBLOBsForm::DeleteBLOB()
{
    QListWidgetItem* item = ListBox->currentItem();
    if (!item || !item->isSelected()) {
        QApplication::beep();
        return;
    }
    auto* blob = reinterpret_cast<TBLOB*>(item->data(Qt::UserRole).value<quintptr>());
    // A BLOB with no document is left alone, and so is one whose removal the user does not
    // confirm.
    if (!blob->Document || !ConfirmDefNo(DeleteBLOBQuestion(*blob->Document, blob)))
        return;
    const int row = ListBox->row(item);
    {
        // Signals stay blocked while the item is taken out and the current row moves, so listeners
        // never see the in-between states.
        const QSignalBlocker quiet(ListBox);
        delete ListBox->takeItem(row);
        if (ListBox->count() > 0) {
            // The row below moves up into the same place, or the last row is chosen if the removed
            // one was last; for example, removing index 4 of 5 leaves 4 rows and selects index 3.
            ListBox->setCurrentRow(qMin(row, ListBox->count() - 1));
            ListBox->currentItem()->setSelected(true);
        }
    }
    Edited = true;
    // With the list empty, focus goes to OK so the keyboard still has a target.
    if (ListBox->count() == 0)
        OkBtn->setFocus();
}

bool TBLOBsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListBox && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keys work on the row that shows the focus, selected or not yet.
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_F2) && ListBox->currentItem())
            ListBox->currentItem()->setSelected(true);
        // Delete with Shift, Ctrl or Alt held falls through to the list's own handling.
        if (key->key() == Qt::Key_Delete &&
            !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            DeleteBLOB();
            // Returning true consumes the key so the list does not also act on it.
            return true;
        }
        // The double-click's work from the keyboard: F2, the desktop's key for renaming.
        if (key->key() == Qt::Key_F2 &&
            !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            ListBoxDblClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TBLOBsForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Right-aligned columns depend on the row width, so the rows are repainted at the new size.
    ListBox->viewport()->update();
}
