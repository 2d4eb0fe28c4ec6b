// "Creating Pieces Data...": a borderless window with a text and a bar,
// shown without waiting while the pieces of a game are made.
#pragma once

#include <string>

#include "shell/uDlgCommon.h"

class QLabel;
class QProgressBar;

class TfrmProgressInfo : public TGameDialog {
public:
    explicit TfrmProgressInfo(QWidget* parent = nullptr);

    // The text and the bar (0 to 100), painted at once.
    void SetProgress(const std::string& text, int percent);

    QLabel* lblInfo = nullptr; // "Building ...", bold, centred
    QProgressBar* pbProgress = nullptr;
};
