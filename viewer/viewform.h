#pragma once
// The node editor window: one node as raw Guide text (name, the three links, the body) or an HTML text, with a
// live preview through a change callback. Created once and reused through Execute.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QPlainTextEdit;
class TDocument;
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

private:
    QPlainTextEdit* FMemo = nullptr;
    TDocument* FDocument = nullptr;
    TChangeCallback FOnChange;
    std::function<QString(TDocument*)> FPicturePicker;
};
