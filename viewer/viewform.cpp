#include "viewer/viewform.h"

#include "core/document.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TViewForm::TViewForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Viewing Source"));
    auto* layout = new QVBoxLayout(this);
    FMemo = new QPlainTextEdit(this);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(FMemo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FMemo, &QPlainTextEdit::textChanged, this, [this] {
        if (FOnChange)
            FOnChange(FMemo->toPlainText().split(QLatin1Char('\n')));
    });
    resize(800, 600);
}

TViewForm::~TViewForm() = default;

QString TViewForm::Execute(TNode* n, TChangeCallback onChange)
{
    n->Trim();
    QString s;
    for (const QString& line : n->CMDs + n->Text)
        s += line + QStringLiteral("\r\n");
    return Execute(s, false, n->Document, std::move(onChange));
}

QString TViewForm::Execute(const QString& s, bool isHTML, TDocument* doc, TChangeCallback onChange)
{
    Q_UNUSED(isHTML);
    FOnChange = nullptr;
    FDocument = doc;
    QString text = s;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    FMemo->setPlainText(text);
    FOnChange = std::move(onChange);
    FMemo->setFocus();
    if (exec() != QDialog::Accepted)
        return QString();
    const QStringList lines = FMemo->toPlainText().split(QLatin1Char('\n'));
    QString result;
    for (const QString& line : lines)
        result += line + QStringLiteral("\r\n");
    return result;
}

void TViewForm::SetPicturePicker(std::function<QString(TDocument*)> picker)
{
    FPicturePicker = std::move(picker);
}
