// "Best Top Ten": the name of a player who entered the high-score table.
#pragma once

#include <string>

#include "shell/GameDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfmBestTopTen : public TGameDialog {
public:
    explicit TfmBestTopTen(QWidget* parent = nullptr);

    // The name as typed, in the game's 8-bit text.
    std::string Name() const;

    QLabel* Label1 = nullptr;
    QLineEdit* edName = nullptr; // at most 30 characters
    QPushButton* btnOk = nullptr;
};
