// The win dialog ("You Win!"), also used to tell a loss: the caller sets
// its caption, big label and the time; "Print" asks for a print-out.
#pragma once

#include "game/DialogService.h"
#include "shell/GameDialog.h"

class QLabel;
class QPushButton;

class TfrmWin : public TGameDialog {
public:
    explicit TfrmWin(QWidget* parent = nullptr);

    // Caption, big label (its text and size), time and the Print button.
    void SetTexts(const TWinDialogTexts& texts);

    bool PrintRequested = false;

    QLabel* lblBig = nullptr;
    QLabel* lblSmall = nullptr;
    QLabel* pnlClock = nullptr; // white, 100 x 21
    QPushButton* btnPrint = nullptr;
    QPushButton* btnOk = nullptr;
};
