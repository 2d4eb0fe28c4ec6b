// "Choose Image to Play": the project's puzzle pictures by name, with a
// preview of the one selected.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/GameDialog.h"

class QLabel;
class QListWidget;
class QPushButton;
class TJigsawProject2;

class TfrmChooseBitmap : public TGameDialog {
public:
    explicit TfrmChooseBitmap(QWidget* parent = nullptr);

    // Not owned; set before the dialog is shown.
    const TJigsawProject2* project = nullptr;
    // An index of the project's pictures: the one played with "Play", and the
    // one selected whenever the dialog is hidden.
    int32_t BitmapIndex = 0;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* lbBitmaps = nullptr;
    QLabel* imgPreview = nullptr; // 253 x 253 on a white panel
    QPushButton* btnPlay = nullptr;

    // The preview as shown (for checks).
    const TBitmap32& PreviewBitmap() const { return FPreview; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormShow();
    void ShowSelected();
    // The project index of the selected picture, or -1.
    int32_t SelectedPictureIndex() const;

    std::vector<int32_t> FIndexes; // project picture index per list row
    TBitmap32 FPreview;
};
