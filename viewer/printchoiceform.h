#pragma once
// What to print or export as PDF: the node shown or the whole Guide. The window keeps the last choice.
#include <QDialog>

class QRadioButton;

class TPrintChoiceForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintChoiceForm(QWidget* parent = nullptr);

    // Asks with Title; Node names the node shown, Nodes counts the Guide's nodes. False when cancelled.
    bool Execute(const QString& Title, const QString& Node, int Nodes);
    bool WholeGuide() const;

    QRadioButton* NodeBtn;
    QRadioButton* GuideBtn;
};
