// "High Score": the first ten places of one score category.
#pragma once

#include <cstdint>

#include "shell/GameDialog.h"

class QPushButton;
class QTreeWidget;
class THighScore;

class TfmHighScore : public TGameDialog {
public:
    explicit TfmHighScore(QWidget* parent = nullptr);

    // Rows for the occupied places 0..9 of the category: number, name, time.
    void Fill(const THighScore& table, uint8_t category);

    QTreeWidget* lvScores = nullptr; // columns "No", "Name", "Time"
    QPushButton* btnOk = nullptr;
};
