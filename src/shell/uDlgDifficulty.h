// "Change Difficulty": the piece-count range of the next games, one of six.
#pragma once

#include <cstdint>

#include "shell/uDlgCommon.h"

class QComboBox;
class QLabel;
class QPushButton;

struct TDifficultyItem {
    const char* Text;
    int32_t NumPiecesMin;
    int32_t NumPiecesMax;
};
extern const TDifficultyItem kDifficultyItems[6];

class TfrmDifficulty : public TGameDialog {
public:
    explicit TfrmDifficulty(QWidget* parent = nullptr);

    int32_t NumPiecesMin = 0;
    int32_t NumPiecesMax = 24;

    // The item that stands for a range: exact for the first three, by the
    // minimum above; -1 for a range that fits none.
    static int ItemOfRange(int32_t numPiecesMin, int32_t numPiecesMax);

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
