/*
 * Lets the user pick one of six piece-count ranges and keeps the choice as a minimum and a
 * maximum. A pick in the combo box goes through PiecesChange, which copies the item's range into
 * the two fields. Showing the dialog goes the other way: FormShow finds the item for the fields
 * with ItemOfRange and selects it. The fields change with the pick, before OK is pressed, and
 * Cancel does not put the old range back, so the caller has to look at the modal result.
 */
#include "shell/uDlgDifficulty.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

// A row's position is also its combo box index and the number ItemOfRange returns, so the order
// must match the tests there.
const TDifficultyItem kDifficultyItems[6] = {
    {"< 25 pieces", 0, 24},         {"25 - 50 pieces", 25, 50},     {"50 -100 pieces", 51, 100},
    {"100 - 150 pieces", 101, 150}, {"150 - 200 pieces", 151, 200}, {"> 200 pieces", 201, 65535},
};

TfrmDifficulty::TfrmDifficulty(QWidget* parent) : TGameDialog("Change Difficulty", 195, 87, parent) {
    SetBackground(this, Color32(255, 255, 255));
    Label1 = new QLabel(QStringLiteral("Change Your Pieces :"), this);
    Label1->setGeometry(12, 8, 171, 16);
    cbPieces = new QComboBox(this);
    cbPieces->setGeometry(12, 26, 171, 22);
    for (const TDifficultyItem& item : kDifficultyItems)
        cbPieces->addItem(QString::fromLatin1(item.Text));
    btnOk = AddResultButton(this, QStringLiteral("Ok"), TModalResult::mrOk, 22, 56, 72, 24);
    btnCancel = AddResultButton(this, QStringLiteral("Cancel"), TModalResult::mrCancel, 102, 56, 72, 24);
    btnOk->setDefault(true);
    connect(cbPieces, &QComboBox::currentIndexChanged, this, [this](int index) { PiecesChange(index); });
    // Adding the first item has already made index 0 current, before the signal was connected.
    // This call therefore reports no change, and the range is set by hand below.
    cbPieces->setCurrentIndex(0);
    NumPiecesMin = kDifficultyItems[0].NumPiecesMin;
    NumPiecesMax = kDifficultyItems[0].NumPiecesMax;
}

int TfrmDifficulty::ItemOfRange(int32_t numPiecesMin, int32_t numPiecesMax) {
    for (int i = 0; i < 3; ++i)
        if (numPiecesMin == kDifficultyItems[i].NumPiecesMin &&
            numPiecesMax == kDifficultyItems[i].NumPiecesMax)
            return i;
    // From here the maximum is ignored: 120 to 130 gives item 3, just as 101 to 150 does. A range
    // of 60 to 100 fails the exact test above and ends at -1.
    if (numPiecesMin >= 101 && numPiecesMin <= 150) return 3;
    if (numPiecesMin >= 151 && numPiecesMin <= 200) return 4;
    if (numPiecesMin > 200) return 5;
    return -1;
}

void TfrmDifficulty::showEvent(QShowEvent* event) {
    TGameDialog::showEvent(event);
    FormShow();
}

void TfrmDifficulty::FormShow() {
    const int item = ItemOfRange(NumPiecesMin, NumPiecesMax);
    if (item < 0) return;
    // showing the range it was given is not a change: the range stays as given
    FShowing = true;
    // Without the flag, a given range of 120 to 130 would select item 3 and PiecesChange would
    // widen it to 101 to 150.
    cbPieces->setCurrentIndex(item);
    FShowing = false;
}

void TfrmDifficulty::PiecesChange(int index) {
    // A combo box reports index -1 when it has no current item, and that must not reach the table.
    if (FShowing || index < 0 || index >= 6) return;
    NumPiecesMin = kDifficultyItems[index].NumPiecesMin;
    NumPiecesMax = kDifficultyItems[index].NumPiecesMax;
}
