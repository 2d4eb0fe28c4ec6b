// "Play": play again, or stop.
#pragma once

#include "shell/GameDialog.h"

class QLabel;
class QPushButton;

class TfrmPlayAgain : public TGameDialog {
public:
    explicit TfrmPlayAgain(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QPushButton* btnPlayAgain = nullptr; // mrOk
    QPushButton* btnStop = nullptr;      // mrCancel
};
