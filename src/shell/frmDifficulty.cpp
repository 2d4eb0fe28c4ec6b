/*
 * Lets the player pick a piece-count range from a fixed list and keeps it in NumPiecesMin and
 * NumPiecesMax. The caller sets both before showing the dialog, FormShow selects the matching
 * entry, and PiecesChange writes back the range of an entry the user picks. The fields follow the
 * box, not the Ok button, so the dialog's result tells whether the choice was confirmed.
 */
#include "shell/frmDifficulty.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "pieces/PieceCountRange.h"

TfrmDifficulty::TfrmDifficulty(QWidget* parent) : TGameDialog("Change Difficulty", 195, 87, parent) {
    SetBackground(this, Color32(255, 255, 255));
    Label1 = new QLabel(QStringLiteral("Change Your Pieces :"), this);
    Label1->setGeometry(12, 8, 171, 16);
    cbPieces = new QComboBox(this);
    cbPieces->setGeometry(12, 26, 171, 22);
    for (const TDifficultyItem& item : kDifficultyItems)
        cbPieces->addItem(QString::fromLatin1(item.Text));
    cbPieces->setAccessibleName(QStringLiteral("Pieces"));
    cbPieces->setAccessibleDescription(QStringLiteral("How many pieces the next game is cut into"));
    Label1->setBuddy(cbPieces);
    btnOk = AddResultButton(this, QStringLiteral("Ok"), TModalResult::mrOk, 22, 56, 72, 24);
    btnCancel = AddResultButton(this, QStringLiteral("Cancel"), TModalResult::mrCancel, 102, 56, 72, 24);
    btnOk->setDefault(true);
    connect(cbPieces, &QComboBox::currentIndexChanged, this, [this](int index) { PiecesChange(index); });
    cbPieces->setCurrentIndex(0);
    // Set directly because adding the first item already made row 0 current, so the call above
    // signals no change.
    NumPiecesMin = kDifficultyItems[0].Range.Min;
    NumPiecesMax = kDifficultyItems[0].Range.Max;
}

void TfrmDifficulty::showEvent(QShowEvent* event) {
    TGameDialog::showEvent(event);
    FormShow();
}

void TfrmDifficulty::FormShow() {
    const int item = DifficultyItemOfRange({NumPiecesMin, NumPiecesMax});
    // A range that matches no entry is kept, and the box stays where it was.
    if (item < 0) return;
    // showing the range it was given is not a change: the range stays as given
    FShowing = true;
    cbPieces->setCurrentIndex(item);
    FShowing = false;
}

void TfrmDifficulty::PiecesChange(int index) {
    if (FShowing || index < 0 || size_t(index) >= kDifficultyItems.size()) return;
    NumPiecesMin = kDifficultyItems[size_t(index)].Range.Min;
    NumPiecesMax = kDifficultyItems[size_t(index)].Range.Max;
}
