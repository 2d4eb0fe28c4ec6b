// "Select Skin": the project's skins as "Skin #1" ... with a preview of the
// one selected.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/GameDialog.h"

class QLabel;
class QListWidget;
class QPushButton;
class TJigsawProject2;

class TfrmSelectSkin : public TGameDialog {
public:
    static constexpr int kImageSide = 128;

    explicit TfrmSelectSkin(QWidget* parent = nullptr);

    // Not owned; set before the dialog is shown.
    const TJigsawProject2* project = nullptr;
    // In: the skin selected when shown; out ("&OK"): the skin chosen.
    int32_t SelectedIndex = 0;

    QListWidget* lbSkins = nullptr;
    QLabel* imgPreview = nullptr; // 245 x 161
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // One 128 x 128 picture per skin, in the project's order.
    const std::vector<TBitmap32>& ImageList() const { return FImages; }
    const TBitmap32& PreviewBitmap() const { return FPreview; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void ShowSelected();

    std::vector<TBitmap32> FImages;
    TBitmap32 FPreview;
};
