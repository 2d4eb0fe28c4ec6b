/*
 * Lists the puzzle pictures of a project with a preview and records which one is chosen. Each
 * showing rebuilds the list, and FIndexes maps a row to its index in the project, since the two
 * differ once another kind of picture is skipped. A change of row redraws the preview, and
 * BitmapIndex takes the selection both on Play and when the dialog hides.
 */
#include "shell/frmChooseBitmap.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

#include "package/uExecData.h"

namespace {
constexpr int kPreviewSide = 253;
}

TfrmChooseBitmap::TfrmChooseBitmap(QWidget* parent) : TGameDialog("Choose Image to Play", 427, 286, parent) {
    Label1 = new QLabel(QStringLiteral("Bitmap List :"), this);
    Label1->setGeometry(8, 6, 144, 16);
    Label2 = new QLabel(QStringLiteral("Preview :"), this);
    Label2->setGeometry(162, 6, 160, 16);
    lbBitmaps = new QListWidget(this);
    lbBitmaps->setGeometry(8, 24, 144, 226);
    auto* panel = new QFrame(this);
    // Leaves 2 pixels round the preview on each side: 253 + 4 = 257.
    panel->setGeometry(162, 24, kPreviewSide + 4, kPreviewSide + 4);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    SetBackground(panel, Color32(255, 255, 255));
    imgPreview = new QLabel(panel);
    imgPreview->setGeometry(2, 2, kPreviewSide, kPreviewSide);
    imgPreview->setAlignment(Qt::AlignCenter);
    lbBitmaps->setAccessibleName(QStringLiteral("Pictures"));
    lbBitmaps->setAccessibleDescription(
        QStringLiteral("The pictures of this game; the chosen one is played"));
    Label1->setBuddy(lbBitmaps);
    imgPreview->setAccessibleName(QStringLiteral("Preview"));
    imgPreview->setAccessibleDescription(QStringLiteral("The chosen picture"));
    btnPlay = new QPushButton(QStringLiteral("Play"), this);
    btnPlay->setGeometry(8, 256, 144, 24);
    btnPlay->setDefault(true);
    connect(btnPlay, &QPushButton::clicked, this, [this] {
        const int32_t index = SelectedPictureIndex();
        // With an empty list the index is -1: BitmapIndex keeps its value, and Play still closes
        // with mrOk.
        if (index >= 0) BitmapIndex = index;
        done(int(TModalResult::mrOk));
    });
    connect(lbBitmaps, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
    // Goes through the button, so a double click stores the index and closes just as Play does.
    connect(lbBitmaps, &QListWidget::itemDoubleClicked, btnPlay, &QPushButton::click);
}

void TfrmChooseBitmap::showEvent(QShowEvent* event) {
    TGameDialog::showEvent(event);
    FormShow();
}

void TfrmChooseBitmap::hideEvent(QHideEvent* event) {
    // closed by any means, the selection still counts (the caller decides)
    const int32_t index = SelectedPictureIndex();
    if (index >= 0) BitmapIndex = index;
    TGameDialog::hideEvent(event);
}

void TfrmChooseBitmap::FormShow() {
    // Clearing the list can signal a row change while rows and FIndexes do not match, so signals
    // wait until both are rebuilt.
    lbBitmaps->blockSignals(true);
    lbBitmaps->clear();
    FIndexes.clear();
    if (project) {
        for (size_t i = 0; i < project->Pictures.size(); ++i) {
            const TPictureRecord& picture = *project->Pictures[i];
            if (!IsPuzzlePictureID(picture.ID)) continue;
            lbBitmaps->addItem(FromWindows1252(picture.Name));
            // If pictures 0 and 2 are puzzle pictures, FIndexes becomes 0, 2 and row 1 stands for
            // picture 2.
            FIndexes.push_back(int32_t(i));
        }
    }
    lbBitmaps->blockSignals(false);
    if (!FIndexes.empty()) lbBitmaps->setCurrentRow(0);
    // Covers the empty list too, where no row change is signalled and the preview of an earlier
    // showing would stay.
    ShowSelected();
}

int32_t TfrmChooseBitmap::SelectedPictureIndex() const {
    const int row = lbBitmaps->currentRow();
    if (row < 0 || size_t(row) >= FIndexes.size()) return -1;
    return FIndexes[size_t(row)];
}

void TfrmChooseBitmap::ShowSelected() {
    const int32_t index = SelectedPictureIndex();
    TBitmap32 picture;
    if (index >= 0 && project) picture = DecodePictureOrEmpty(project->Pictures[size_t(index)]->Data);
    FPreview = FitPicture(picture, kPreviewSide, kPreviewSide, Color32(255, 255, 255));
    imgPreview->setPixmap(QPixmap::fromImage(ImageFromBitmap(FPreview)));
}
