#pragma once
// The BLOB window: the pictures of a document with their sizes; replace or rename one (double-click or F2, through
// the import window) or remove it (Delete). Nothing in the document changes here: the changes wait in the rows and
// in the BLOBs' NewData and NewName until the main window applies them.
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QListWidget;
class QPushButton;
class TBLOB;

class TBLOBsForm : public QDialog {
    Q_OBJECT
public:
    // One row: its text (name, TAB, RightJustBox, size) and its BLOB.
    struct TRow {
        QString Text;
        TBLOB* BLOB = nullptr;
    };
    // What editing a row's picture gave: whether the user pressed OK, the file holding the picture now shown
    // (empty when the picture was not changed) and the name.
    struct TImageEdit {
        bool Accepted = false;
        QString FileName;
        QString Name;
    };

    explicit TBLOBsForm(QWidget* parent = nullptr);

    // Shows the rows; true only after OK with a change, and then the remaining rows are in SL.
    bool Execute(QList<TRow>& SL);

    void ListBoxDblClick();
    void DeleteBLOB();
    QList<TRow> Rows() const;

    bool Edited = false;
    QListWidget* ListBox = nullptr;
    QPushButton *OkBtn = nullptr, *CancelBtn = nullptr;

    // The import window on a BLOB (ImageForm by default).
    std::function<TImageEdit(TBLOB*)> EditImage;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetRows(const QList<TRow>& rows);
};
