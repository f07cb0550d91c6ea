/*
 * A modal question with two radio buttons, the node shown and the whole Guide, over OK and Cancel.
 * The form is built once and reused: Execute sets the texts for each asking and runs the dialog,
 * and WholeGuide reads the choice afterwards, so the checked button carries over from one asking
 * to the next.
 */
#include "viewer/printchoiceform.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TPrintChoiceForm::TPrintChoiceForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintChoiceForm"));
    auto* col = new QVBoxLayout(this);
    QuestionLbl = new QLabel(this);
    col->addWidget(QuestionLbl);
    NodeBtn = new QRadioButton(this);
    NodeBtn->setObjectName(QStringLiteral("NodeBtn"));
    // Checked only here, so the node shown is the choice on the first asking; later askings start
    // from whatever was checked last.
    NodeBtn->setChecked(true);
    GuideBtn = new QRadioButton(this);
    GuideBtn->setObjectName(QStringLiteral("GuideBtn"));
    col->addWidget(NodeBtn);
    col->addWidget(GuideBtn);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    col->addWidget(buttons);
}

bool TPrintChoiceForm::Execute(const QString& Title, const QString& Question, const QString& Node, int Nodes)
{
    setWindowTitle(Title);
    QuestionLbl->setText(Question);
    NodeBtn->setText(QStringLiteral("The node shown: %1").arg(Node));
    // Singular only for exactly one node: Nodes 1 gives "(1 node)", Nodes 5 gives "(5 nodes)". The
    // focus then goes to whichever button is checked.
    GuideBtn->setText(Nodes == 1 ? QStringLiteral("The whole Guide (1 node)")
                                 : QStringLiteral("The whole Guide (%1 nodes)").arg(Nodes));
    (NodeBtn->isChecked() ? NodeBtn : GuideBtn)->setFocus();
    return exec() == QDialog::Accepted;
}

bool TPrintChoiceForm::WholeGuide() const
{
    return GuideBtn->isChecked();
}
