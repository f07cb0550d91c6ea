#pragma once
// "Document Properties": the header values, the index node and the main (first) node of a document. Created once
// and reused through Execute.
#include <QDate>
#include <QDialog>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDocument;

class TDocForm : public QDialog {
    Q_OBJECT
public:
    explicit TDocForm(QWidget* parent = nullptr);
    ~TDocForm() override;

    // Edits Doc in place; returns it, or nullptr on Cancel (Doc unchanged).
    TDocument* Execute(TDocument* Doc);
    // A new document made from the window's values, or none on Cancel.
    std::unique_ptr<TDocument> ExecuteNew();

    // A title, and a selection in the Main Page list when it has entries.
    bool AllowOK() const;
    // Replaces the copyright's selection by "©" (or inserts it at the caret) through the clipboard, whose
    // previous content is put back afterwards.
    void CopyrightBtnClick();

    QLineEdit *DocTitle, *DocAuthor, *DocVersion, *DocBuild, *DocCopyright;
    QToolButton* CopyrightBtn;
    QDateEdit* DocDate;
    QLabel *IndexLbl, *MainLbl;
    QComboBox *DocIndex, *DocMain;
    QPushButton *OkBtn, *CancelBtn;

private:
    void DocChanged();
    // Fills the window from Doc (or empties it), shows it; true on OK.
    bool Run(const TDocument* Doc);
    void Store(TDocument& Doc) const;

    QDate FShownDate; // the date the window was filled with
};

extern TDocForm* DocForm;
