// "Next Bitmap": go on with the next picture, play the current one again,
// or stop.
#pragma once

#include "shell/GameDialog.h"

class QLabel;
class QPushButton;

class TfrmNextBitmap : public TGameDialog {
public:
    explicit TfrmNextBitmap(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QPushButton* btnNext = nullptr;    // mrOk
    QPushButton* btnCurrent = nullptr; // mrYes
    QPushButton* btnStop = nullptr;    // mrCancel
};
