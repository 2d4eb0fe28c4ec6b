/*
 * Lets the player pick one of a project's skins from a list while a preview follows the selection.
 * The caller sets project and SelectedIndex before showing the dialog; each show then rebuilds the
 * list and the scaled pictures, and one row number indexes both. OK or a double click writes the
 * row back to SelectedIndex, while Cancel leaves it as it was.
 */
#include "shell/frmSelectSkin.h"

#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

#include "package/uExecData.h"

namespace {
constexpr int kPreviewWidth = 245;
constexpr int kPreviewHeight = 161;
} // namespace

TfrmSelectSkin::TfrmSelectSkin(QWidget* parent) : TGameDialog("Select Skin", 403, 197, parent) {
    // not centred on the screen: placed where the window system puts dialogs
    setAttribute(Qt::WA_Moved, false);
    lbSkins = new QListWidget(this);
    lbSkins->setGeometry(4, 4, 147, 161);
    imgPreview = new QLabel(this);
    imgPreview->setGeometry(154, 4, kPreviewWidth, kPreviewHeight);
    imgPreview->setAlignment(Qt::AlignCenter);
    imgPreview->setFrameShape(QFrame::Panel);
    imgPreview->setFrameShadow(QFrame::Sunken);
    SetBackground(imgPreview, WorkspaceColor());
    lbSkins->setAccessibleName(QStringLiteral("Skins"));
    lbSkins->setAccessibleDescription(QStringLiteral("The window skins of this game"));
    imgPreview->setAccessibleName(QStringLiteral("Preview"));
    imgPreview->setAccessibleDescription(QStringLiteral("The chosen skin"));
    btnOk = new QPushButton(QStringLiteral("&OK"), this);
    btnOk->setGeometry(244, 170, 75, 23);
    btnOk->setDefault(true);
    btnCancel = AddResultButton(this, QStringLiteral("Cancel"), TModalResult::mrCancel, 324, 170, 75, 23);
    // With no row selected currentRow is -1, and SelectedIndex comes back as -1 together with
    // mrOk.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        SelectedIndex = lbSkins->currentRow();
        done(int(TModalResult::mrOk));
    });
    connect(lbSkins, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
    connect(lbSkins, &QListWidget::itemDoubleClicked, btnOk, &QPushButton::click);
}

void TfrmSelectSkin::showEvent(QShowEvent* event) {
    TGameDialog::showEvent(event);
    FormShow();
}

void TfrmSelectSkin::FormShow() {
    // Clearing and filling can move the current row; blocked signals keep ShowSelected from
    // running on a half-filled FImages, so it is called once at the end.
    lbSkins->blockSignals(true);
    lbSkins->clear();
    FImages.clear();
    if (project) {
        for (size_t i = 0; i < project->Skins.size(); ++i) {
            TBitmap32 image = DecodePictureOrEmpty(project->Skins[i]->Bitmap);
            TBitmap32 small(kImageSide, kImageSide);
            if (!image.Empty()) {
                image.Resampler = TResamplerKind::rkLinear;
                image.ResampleTo(small, kImageSide, kImageSide);
            }
            // Added even when the picture could not be decoded, so that row i stays picture i.
            FImages.push_back(std::move(small));
            lbSkins->addItem(QStringLiteral("Skin #") + QString::number(i + 1));
        }
    }
    if (SelectedIndex >= 0 && size_t(SelectedIndex) < FImages.size()) lbSkins->setCurrentRow(SelectedIndex);
    lbSkins->blockSignals(false);
    ShowSelected();
}

void TfrmSelectSkin::ShowSelected() {
    const int row = lbSkins->currentRow();
    const TBitmap32 none;
    const TBitmap32& image = row >= 0 && size_t(row) < FImages.size() ? FImages[size_t(row)] : none;
    // Fitted to 241 x 157, which leaves 2 pixels on each side of the label for its frame.
    FPreview = FitPicture(image, kPreviewWidth - 4, kPreviewHeight - 4, WorkspaceColor());
    imgPreview->setPixmap(QPixmap::fromImage(ImageFromBitmap(FPreview)));
}
