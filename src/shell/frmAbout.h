// The About window in its three uses: the splash while the first game is
// prepared, the package's own About picture, and the plain product box.
#pragma once

#include <optional>

#include "shell/GameDialog.h"

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

class TfrmAbout : public TGameDialog {
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    // 1: the splash, which neither a click nor Escape closes.
    int Tag = 0;

    // The uses: each sets what is shown, the border and the size.
    void SetUpSplash(const TBitmap32& picture);
    void SetUpPicture(const TBitmap32& picture);
    void SetUpPlain();
    // Left and top from the rectangle's corner plus half of what its size
    // exceeds the client area by (the window's skin placement).
    void PlaceOn(const TRect& area);

    QLabel* Image1 = nullptr;
    QFrame* shpFrame = nullptr; // the rounded frame round the product labels
    QLabel* lblProduct = nullptr;
    QLabel* lblSlogan = nullptr;
    QLabel* lblRights = nullptr;
    QLabel* lblSystems = nullptr;
    QWidget* pnlBottom = nullptr;
    QPushButton* btnOk = nullptr;

    void reject() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Only the picture, borderless, window and client area its size.
    void ShowPictureOnly(const TBitmap32& picture);
    void SetProductVisible(bool visible);
};
