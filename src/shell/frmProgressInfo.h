// "Creating Pieces Data...": a borderless window with a text and a bar,
// shown without waiting while the pieces of a game are made.
#pragma once

#include <QElapsedTimer>

#include <string>

#include "shell/GameDialog.h"

class QLabel;
class QProgressBar;

class TfrmProgressInfo : public TGameDialog {
public:
    explicit TfrmProgressInfo(QWidget* parent = nullptr);

    // The text and the bar (0 to 100). A change is painted at once unless
    // the last paint is less than kPaintInterval ms ago; the event loop
    // paints it then.
    void SetProgress(const std::string& text, int percent);
    static constexpr int kPaintInterval = 30;

    QLabel* lblInfo = nullptr; // "Building ...", bold, centred
    QProgressBar* pbProgress = nullptr;

private:
    QElapsedTimer FLastPaint;
};
