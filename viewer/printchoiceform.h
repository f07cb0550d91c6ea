#pragma once
// What to print or export as PDF: the node shown or the whole Guide. The window keeps the last choice.
#include <QDialog>

class QLabel;
class QRadioButton;

class TPrintChoiceForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintChoiceForm(QWidget* parent = nullptr);

    // Asks with Title and Question; Node names the node shown, Nodes counts the Guide's nodes. False when
    // cancelled.
    bool Execute(const QString& Title, const QString& Question, const QString& Node, int Nodes);
    bool WholeGuide() const;

    QLabel* QuestionLbl;
    QRadioButton* NodeBtn;
    QRadioButton* GuideBtn;
};
