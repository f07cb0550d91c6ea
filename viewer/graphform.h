#pragma once
// The graphics-character picker: sixteen buttons showing the Spectrum's block graphics, codes 128 to 143.
#include <QDialog>
#include <array>

class QToolButton;

class TGraphForm : public QDialog {
    Q_OBJECT
public:
    explicit TGraphForm(QWidget* parent = nullptr);

    // Shows the picker with its top-left corner at the screen point (X, Y); the Spectrum code 128 to 143 of the
    // chosen block graphic, or 0 when the picker was closed without a choice.
    int Execute(int X, int Y);

    // Button B (0 to 15, left to right, then top to bottom) stands for code 128 + B.
    QToolButton* Button(int B) const { return FButtons.at(size_t(B)); }

private:
    std::array<QToolButton*, 16> FButtons{};
};
