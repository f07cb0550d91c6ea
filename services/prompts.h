#pragma once
// Every message, question and small input the program puts to the user: error and information boxes, yes/no
// confirmations with a chosen default, a dialog with captioned answer buttons and a one-line input prompt. Also
// the keypad-Enter filter (the keypad's Enter only works inside confirmations and input prompts) and the pointer
// snapping to a prompt's default button.
#include "core/exceptions.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QPushButton;
class QLineEdit;
class QComboBox;

// Ends the current action silently: the general error report ignores it.
TB_DECLARE_EXCEPTION(EAbort, TException);

enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};

// The dialog result each button produces (Yes 6, No 7, OK 1, Cancel 2, Abort 3, ...).
int DefaultReply(TMsgDlgBtn Button);

// Number of open prompts that accept the keypad's Enter key.
extern int RemapEnterKey;
// Move the pointer onto a prompt's default button when it opens. Taken at start-up from the user's setting where
// the platform has one (Windows: "SnapToDefaultButton" of the mouse settings); off elsewhere. Qt's dialogs also
// follow the platform's own hint for it.
extern bool SnapToDefaultButton;

// Installs the application-wide keypad-Enter filter (once; needs the application object).
void InstallEnterKeyFilter();

void ErrorMsg(const QString& Msg, TMsgDlgBtn Btn = mbAbort);
void Information(const QString& Msg);
// Yes/No questions with Yes or No as default; true when Yes was chosen. Esc and the close box answer No. With
// AllowAbort the AbortBtn button is offered too, and choosing it throws EAbort.
bool ConfirmDefYes(const QString& Question, bool AllowAbort = false, TMsgDlgBtn AbortBtn = mbAbort);
bool ConfirmDefNo(const QString& Question, bool AllowAbort = false, TMsgDlgBtn AbortBtn = mbAbort);

// One button per text of Values; returns the index of the chosen button, or CancelIndex when the dialog was
// cancelled (Esc, close box, or the button with that index). DefIndex is the default button.
int Ask(const QString& Caption, const QString& Prompt, const QStringList& Values, int CancelIndex, int DefIndex);

using TValidateFunc = std::function<bool(const QString&)>;
// Combo-box styles of the input prompt's list.
enum TComboStyle { csDropDown = 0, csSimple = 1, csDropDownList = 2, csOwnerDrawFixed = 3, csOwnerDrawVariable = 4 };
// The input prompt: a text box (Style 1 or no Values) or a drop-down list. On OK — which Validate, when given, must
// accept — Value receives the entry and the result is true; on Cancel Value stays as it was.
bool Ask(const QString& Caption, const QString& Prompt, QString& Value, int Style = csSimple,
         const TValidateFunc& Validate = {}, const QStringList& Values = {});

// The dialog with captioned answer buttons.
class TMessageForm : public QDialog {
    Q_OBJECT
public:
    TMessageForm(const QString& Caption, const QString& Prompt, const QStringList& Values, int CancelIndex,
                 int DefIndex, QWidget* Parent = nullptr);

    // The dialog's text as Ctrl+C puts it on the clipboard.
    QString ClipboardText() const;
    int Result() const { return ClickedBtn; }

    int ClickedBtn;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    QLabel* Message = nullptr;
    QLabel* Image = nullptr;
    QList<QPushButton*> Buttons;
    int FCancelIndex;
    int FDefIndex;
};

// The input prompt's window.
class TAskForm : public QDialog {
    Q_OBJECT
public:
    TAskForm(const QString& Caption, const QString& Prompt, const QString& Value, int Style,
             const TValidateFunc& Validate, const QStringList& Values, QWidget* Parent = nullptr);

    // The current entry: the selected item of a fixed list (empty when none), otherwise the field's text.
    QString Entry() const;
    void accept() override;

    TValidateFunc Validate;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    QLabel* PromptLbl = nullptr;
    QLineEdit* Edit = nullptr;
    QComboBox* Combo = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};
