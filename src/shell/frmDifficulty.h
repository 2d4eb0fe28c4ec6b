// "Change Difficulty": the piece-count range of the next games, one of six.
#pragma once

#include <cstdint>

#include "shell/GameDialog.h"

class QComboBox;
class QLabel;
class QPushButton;

class TfrmDifficulty : public TGameDialog {
public:
    explicit TfrmDifficulty(QWidget* parent = nullptr);

    int32_t NumPiecesMin = 0;
    int32_t NumPiecesMax = 24;

    QLabel* Label1 = nullptr;
    QComboBox* cbPieces = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void PiecesChange(int index);
    bool FShowing = false;
};
