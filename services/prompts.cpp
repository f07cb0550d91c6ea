/*
 * Shows message boxes, yes/no confirmations, a dialog with a row of custom answer buttons laid out
 * from font measurements, and a text or list entry dialog with optional validation. Each prompt is
 * parented to the active window or the main form. Message boxes and confirmations force the arrow
 * cursor while they are open. Confirmations and the answer-button dialog can move the pointer to
 * the default button once shown. Confirmations and entry prompts raise the RemapEnterKey counter
 * while they are open. The application-wide filter that InstallEnterKeyFilter installs swallows
 * the keypad's Enter whenever that counter is zero.
 */
#include "services/prompts.h"

#include "services/formpos.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTimer>

// A counter rather than a flag, so nested prompts keep the keypad's Enter enabled until the
// outermost one closes.
int RemapEnterKey = 0;

namespace {

bool ReadSnapSetting()
{
#ifdef Q_OS_WIN
    QSettings mouse(QStringLiteral("HKEY_CURRENT_USER\\Control Panel\\Mouse"), QSettings::NativeFormat);
    // On Windows this is the user's mouse setting, where "1" turns snapping on; other platforms
    // never snap.
    return mouse.value(QStringLiteral("SnapToDefaultButton")).toString() == QLatin1String("1");
#else
    return false;
#endif
}

// Raised while a prompt that accepts the keypad's Enter is open; lowered on every way out.
struct TRemapEnterKey {
    TRemapEnterKey() { ++RemapEnterKey; }
    ~TRemapEnterKey() { --RemapEnterKey; }
    TRemapEnterKey(const TRemapEnterKey&) = delete;
    TRemapEnterKey& operator=(const TRemapEnterKey&) = delete;
};

// The normal arrow while a prompt is open; the previous cursor (an hourglass, say) comes back afterwards.
struct TArrowCursor {
    TArrowCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~TArrowCursor() { QApplication::restoreOverrideCursor(); }
    TArrowCursor(const TArrowCursor&) = delete;
    TArrowCursor& operator=(const TArrowCursor&) = delete;
};

// The keypad's Enter does nothing while no confirmation or input prompt is open; the main Enter is never touched.
class TEnterKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        const QEvent::Type t = Event->type();
        // Press, release and shortcut override are all caught, so neither a widget nor a shortcut
        // sees the key.
        if ((t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride) && RemapEnterKey <= 0) {
            const auto* k = static_cast<QKeyEvent*>(Event);
            // Qt reports the keypad's Enter as Key_Enter with KeypadModifier; the main Enter key
            // is Key_Return.
            if (k->key() == Qt::Key_Enter && (k->modifiers() & Qt::KeypadModifier)) {
                Event->accept(); // a shortcut override taken here keeps shortcuts from firing too
                return true;
            }
        }
        return QObject::eventFilter(Watched, Event);
    }
};

QWidget* DialogParent()
{
    if (QWidget* w = QApplication::activeWindow())
        return w;
    return ApplicationMainForm();
}

void SnapPointerTo(QWidget* Button)
{
    // A hidden or null button leaves the pointer where it is.
    if (Button && Button->isVisible())
        QCursor::setPos(Button->mapToGlobal(Button->rect().center()));
}

// Once the dialog is up and active, put the pointer on its default button.
void SnapWhenShown(QDialog* Dialog, std::function<QWidget*()> DefaultButton)
{
    if (!SnapToDefaultButton)
        return;
    // The zero-delay timer runs once the dialog's own event loop is processing events after it is
    // shown. With Dialog as context, it never fires after the dialog is destroyed. The button is
    // looked up only when the timer fires.
    QTimer::singleShot(0, Dialog, [DefaultButton] { SnapPointerTo(DefaultButton()); });
}

QMessageBox::StandardButton StandardButton(TMsgDlgBtn B)
{
    switch (B) {
    case mbYes:
        return QMessageBox::Yes;
    case mbNo:
        return QMessageBox::No;
    case mbOK:
        return QMessageBox::Ok;
    case mbCancel:
        return QMessageBox::Cancel;
    case mbAbort:
        return QMessageBox::Abort;
    case mbRetry:
        return QMessageBox::Retry;
    case mbIgnore:
        return QMessageBox::Ignore;
    case mbAll:
        return QMessageBox::YesAll; // no "All" of its own; shown as "Yes to All"
    case mbNoToAll:
        return QMessageBox::NoToAll;
    case mbYesToAll:
        return QMessageBox::YesToAll;
    case mbHelp:
        return QMessageBox::Help;
    case mbClose:
        return QMessageBox::Close;
    }
    // Reached only for a value outside the listed cases.
    return QMessageBox::Ok;
}

void ShowMessage(QMessageBox::Icon Icon, const QString& Title, const QString& Msg, TMsgDlgBtn Btn)
{
    TArrowCursor cursor;
    QMessageBox box(Icon, Title, Msg, QMessageBox::NoButton, DialogParent());
    // Plain text, so markup characters in Msg are shown as written.
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(StandardButton(Btn));
    box.exec();
}

bool Confirm(const QString& Question, TMsgDlgBtn DefaultButton, bool AllowAbort, TMsgDlgBtn AbortBtn)
{
    TArrowCursor cursor;
    // Plain text: the question shows every "&" and "<" as typed.
    QMessageBox box(QMessageBox::Question, QObject::tr("Confirm"), Question, QMessageBox::NoButton, DialogParent());
    box.setTextFormat(Qt::PlainText);
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (AllowAbort)
        buttons |= StandardButton(AbortBtn);
    box.setStandardButtons(buttons);
    box.setDefaultButton(StandardButton(DefaultButton));
    // Escape and the close button give No, so they return false and never abort.
    box.setEscapeButton(QMessageBox::No);
    SnapWhenShown(&box, [&box] { return box.defaultButton(); });
    int result;
    {
        TRemapEnterKey remap;
        result = box.exec();
    }
    // With AbortBtn mbCancel, a Cancel button is added, and choosing it throws EAbort; with mbYes
    // or mbNo, no extra button appears and nothing is thrown.
    if (AllowAbort && result == StandardButton(AbortBtn) && AbortBtn != mbYes && AbortBtn != mbNo)
        throw EAbort(QString());
    return result == QMessageBox::Yes;
}

// Text measures of the answer-button dialog.
int MulDiv(int a, int b, int c)
{
    // Rounds to nearest: MulDiv(50, 7, 4) = (350 + 2) / 4 = 88.
    return int((qint64(a) * b + c / 2) / c);
}

} // namespace

// Read once at static initialisation, so later changes to the system setting are not seen.
bool SnapToDefaultButton = ReadSnapSetting();

int DefaultReply(TMsgDlgBtn Button)
{
    static const int replies[] = {6, 7, 1, 2, 3, 4, 5, 12, 13, 14, 9, 8};
    return replies[Button];
}

void InstallEnterKeyFilter()
{
    // While the filter exists, further calls do nothing; it is parented to qApp and dies with it,
    // which nulls the QPointer. Without a qApp nothing is installed.
    static QPointer<TEnterKeyFilter> filter;
    if (!filter && qApp) {
        filter = new TEnterKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

void ErrorMsg(const QString& Msg, TMsgDlgBtn Btn)
{
    ShowMessage(QMessageBox::Critical, QObject::tr("Error"), Msg, Btn);
}

void Information(const QString& Msg)
{
    ShowMessage(QMessageBox::Information, QObject::tr("Information"), Msg, mbOK);
}

bool ConfirmDefYes(const QString& Question, bool AllowAbort, TMsgDlgBtn AbortBtn)
{
    return Confirm(Question, mbYes, AllowAbort, AbortBtn);
}

bool ConfirmDefNo(const QString& Question, bool AllowAbort, TMsgDlgBtn AbortBtn)
{
    return Confirm(Question, mbNo, AllowAbort, AbortBtn);
}

// ---- TMessageForm --------------------------------------------------------------------------------------------

TMessageForm::TMessageForm(const QString& Caption, const QString& Prompt, const QStringList& Values, int CancelIndex,
                           int DefIndex, QWidget* Parent)
    : QDialog(Parent), ClickedBtn(CancelIndex), FCancelIndex(CancelIndex), FDefIndex(DefIndex)
{
    // ClickedBtn starts as CancelIndex, so a window closed without any button reports the cancel
    // index.
    setWindowTitle(Caption);
    setFont(QApplication::font("QMessageBox"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    const QFontMetrics fm(font());
    // The average character width, taken over the 52 letters.
    const int avgX = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    const int avgY = fm.height();
    // With avgX 7 and avgY 16: margins 14 and 16, spacings 18 and 20, buttonSpacing 7,
    // buttonHeight 28 and minimum buttonWidth 88.
    const int horzMargin = MulDiv(8, avgX, 4);
    const int vertMargin = MulDiv(8, avgY, 8);
    const int horzSpacing = MulDiv(10, avgX, 4);
    const int vertSpacing = MulDiv(10, avgY, 8);
    const int buttonSpacing = MulDiv(4, avgX, 4);
    const int buttonHeight = MulDiv(14, avgY, 8);
    int buttonWidth = MulDiv(50, avgX, 4);
    for (const QString& v : Values)
        buttonWidth = qMax(buttonWidth, fm.horizontalAdvance(QString(v).remove(u'&')) + 8 + 4 * avgX);

    const QScreen* screen = Parent && Parent->screen() ? Parent->screen() : QGuiApplication::primaryScreen();
    // Text wraps at half the screen width, or at 512 when no screen is known.
    const int wrapWidth = screen ? screen->geometry().width() / 2 : 512;
    QRect textRect = fm.boundingRect(QRect(0, 0, wrapWidth, 0), Qt::TextWordWrap | Qt::TextExpandTabs, Prompt);
    const int iconSize = 32;
    // The text block is at least as tall as the icon, so the buttons stay below it.
    textRect.setHeight(qMax(textRect.height(), iconSize));

    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize, iconSize));
    Image->setGeometry(horzMargin, vertMargin, iconSize, iconSize);

    Message = new QLabel(this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setTextFormat(Qt::PlainText);
    Message->setWordWrap(true);
    Message->setText(Prompt);
    const int textLeft = horzMargin + iconSize + horzSpacing;
    Message->setGeometry(textLeft, vertMargin, textRect.width() + 2, textRect.height());

    const int n = int(Values.size());
    const int buttonsWidth = n * buttonWidth + qMax(0, n - 1) * buttonSpacing;
    // The window fits the wider of the text area and the button row; three 88-wide buttons with 7
    // spacing make a row 278 wide.
    const int clientWidth = qMax(textLeft + textRect.width() + 2, buttonsWidth) + 2 * horzMargin;
    const int buttonTop = vertMargin + textRect.height() + vertSpacing;
    // Centres the button row.
    int x = (clientWidth - buttonsWidth) / 2;
    for (int i = 0; i < n; ++i) {
        auto* b = new QPushButton(Values[i], this);
        b->setObjectName(QStringLiteral("Button_%1").arg(i));
        b->setProperty("tag", i);
        b->setGeometry(x, buttonTop, buttonWidth, buttonHeight);
        x += buttonWidth + buttonSpacing;
        connect(b, &QPushButton::clicked, this, [this, i] {
            // The cancel button goes through reject, and the rejected handler sets ClickedBtn.
            if (i == FCancelIndex) {
                reject();
            } else {
                ClickedBtn = i;
                accept();
            }
        });
        Buttons.append(b);
    }
    // A DefIndex out of range, such as -1, leaves no default button.
    if (FDefIndex >= 0 && FDefIndex < n) {
        Buttons[FDefIndex]->setDefault(true);
        Buttons[FDefIndex]->setFocus();
    }
    setFixedSize(clientWidth, buttonTop + buttonHeight + vertMargin);
    // Escape, the close button and the cancel button all reject, and each one leaves CancelIndex
    // as the answer.
    connect(this, &QDialog::rejected, this, [this] { ClickedBtn = FCancelIndex; });
}

QString TMessageForm::ClipboardText() const
{
    // Title, text and the button captions (without '&', three spaces apart) between lines of 27
    // dashes, with CRLF line ends.
    const QString divider = QString(27, u'-') + QStringLiteral("\r\n");
    QString buttons;
    for (const QPushButton* b : Buttons)
        buttons += QString(b->text()).remove(u'&') + QStringLiteral("   ");
    return divider + windowTitle() + QStringLiteral("\r\n") + divider + Message->text() + QStringLiteral("\r\n") +
           divider + buttons + QStringLiteral("\r\n") + divider;
}

void TMessageForm::keyPressEvent(QKeyEvent* Event)
{
    // Ctrl+C copies the whole dialog as text; other keys keep QDialog's handling, where Escape
    // rejects and Enter presses the default button.
    if (Event->key() == Qt::Key_C && (Event->modifiers() & Qt::ControlModifier)) {
        QApplication::beep();
        QGuiApplication::clipboard()->setText(ClipboardText());
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TMessageForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    if (FDefIndex >= 0 && FDefIndex < Buttons.size()) {
        // Focus is set again here, after the base show handling, and the pointer snap uses a
        // QPointer in case the button is gone when the timer fires.
        Buttons[FDefIndex]->setFocus();
        SnapWhenShown(this, [b = QPointer<QPushButton>(Buttons[FDefIndex])] { return b.data(); });
    }
}

int Ask(const QString& Caption, const QString& Prompt, const QStringList& Values, int CancelIndex, int DefIndex)
{
    TMessageForm form(Caption, Prompt, Values, CancelIndex, DefIndex, DialogParent());
    form.exec();
    return form.Result();
}

// ---- TAskForm ------------------------------------------------------------------------------------------------

namespace {
constexpr int StandardEditWidth = 121; // a text box's designed width
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
} // namespace

TAskForm::TAskForm(const QString& Caption, const QString& Prompt, const QString& Value, int Style,
                   const TValidateFunc& Validate_, const QStringList& Values, QWidget* Parent)
    : QDialog(Parent), Validate(Validate_)
{
    setWindowTitle(Caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    PromptLbl = new QLabel(Prompt, this);
    PromptLbl->setObjectName(QStringLiteral("Prompt"));
    PromptLbl->setTextFormat(Qt::PlainText);
    PromptLbl->adjustSize();

    QWidget* field;
    // A line edit is used for csSimple or when there are no Values; otherwise a combo box,
    // editable only for csDropDown.
    if (Style == csSimple || Values.isEmpty()) {
        Edit = new QLineEdit(Value, this);
        Edit->setObjectName(QStringLiteral("Edit"));
        Edit->resize(qMax(StandardEditWidth, Edit->sizeHint().width()), Edit->sizeHint().height());
        field = Edit;
    } else {
        Combo = new QComboBox(this);
        Combo->setObjectName(QStringLiteral("Combo"));
        Combo->setEditable(Style == csDropDown);
        Combo->addItems(Values);
        int width = 2 * StandardEditWidth;
        const QFontMetrics fm(Combo->font());
        for (const QString& v : Values)
            width = qMax(width, fm.horizontalAdvance(v + QStringLiteral("**")));
        if (Style == csDropDown) {
            Combo->setEditText(Value);
        } else {
            int index = Combo->findText(Value, Qt::MatchExactly);
            // In a fixed list, a non-blank Value missing from the list is appended and selected; a
            // blank one leaves no selection (index -1).
            if (index < 0 && !Value.trimmed().isEmpty()) {
                Combo->addItem(Value);
                index = Combo->count() - 1;
            }
            Combo->setCurrentIndex(index);
        }
        Combo->resize(qMax(width, Combo->sizeHint().width()), Combo->sizeHint().height());
        field = Combo;
    }

    OKBtn = new QPushButton(tr("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(tr("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    for (QPushButton* b : {OKBtn, CancelBtn})
        b->resize(qMax(ButtonWidth, b->sizeHint().width()), qMax(ButtonHeight, b->sizeHint().height()));
    connect(OKBtn, &QPushButton::clicked, this, &TAskForm::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TAskForm::reject);

    PromptLbl->move(8, 16);
    // The field sits 8 pixels right of the prompt and 3 pixels higher.
    field->move(PromptLbl->x() + PromptLbl->width() + 8, PromptLbl->y() - 3);
    const int buttonsWidth = OKBtn->width() + 8 + CancelBtn->width() + 16;
    // The 24 covers the left margin, the gap and the right margin of 8 pixels each.
    const int width = qMax(PromptLbl->width() + field->width() + 24, buttonsWidth);
    const int height = OKBtn->height() + qMax(PromptLbl->height(), field->height()) + 32;
    setMinimumSize(width, height);
    resize(width, height);
    field->setFocus();
    // Selecting the text lets typing replace it.
    if (Edit)
        Edit->selectAll();
}

void TAskForm::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    // The entry field stretches with the window; the buttons keep to the bottom right.
    QWidget* field = Edit ? static_cast<QWidget*>(Edit) : Combo;
    // The field keeps an 8-pixel right margin and is never narrower than 40.
    field->resize(qMax(40, width() - field->x() - 8), field->height());
    CancelBtn->move(width() - 8 - CancelBtn->width(), height() - 8 - CancelBtn->height());
    OKBtn->move(CancelBtn->x() - 8 - OKBtn->width(), CancelBtn->y());
}

QString TAskForm::Entry() const
{
    if (Edit)
        return Edit->text();
    if (!Combo->isEditable())
        return Combo->currentIndex() >= 0 ? Combo->currentText() : QString();
    return Combo->currentText();
}

void TAskForm::accept()
{
    // A rejected entry keeps the dialog open; Cancel and Escape go through reject and skip
    // validation.
    if (Validate && !Validate(Entry()))
        return; // stays open
    QDialog::accept();
}

bool Ask(const QString& Caption, const QString& Prompt, QString& Value, int Style, const TValidateFunc& Validate,
         const QStringList& Values)
{
    // The main form is preferred over the active window as the parent.
    QWidget* parent = ApplicationMainForm() ? ApplicationMainForm() : DialogParent();
    TAskForm form(Caption, Prompt, Value, Style, Validate, Values, parent);
    bool ok;
    {
        TRemapEnterKey remap;
        ok = form.exec() == QDialog::Accepted;
    }
    // Value is changed only when the dialog is accepted.
    if (ok)
        Value = form.Entry();
    return ok;
}
