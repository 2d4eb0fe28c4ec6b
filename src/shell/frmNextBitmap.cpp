/*
 * Builds a dialog whose three buttons each carry their own modal result, with Play Next Bitmap as
 * the default.
 */
#include "shell/frmNextBitmap.h"

#include <QLabel>
#include <QPushButton>

TfrmNextBitmap::TfrmNextBitmap(QWidget* parent) : TGameDialog("Next Bitmap", 414, 148, parent) {
    Label1 = new QLabel(QStringLiteral("Continue With Next Bitmap ?"), this);
    Label1->setFont(DialogFont("Times New Roman", 20, true));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(8, 20, 398, 56);
    ShrinkFontToFit(Label1);
    // Three buttons 126 wide at 10, 144 and 278 leave 8 between them and end at 404, 10 short of
    // the 414 width.
    btnNext = AddResultButton(this, QStringLiteral("Play Next Bitmap"), TModalResult::mrOk, 10, 100, 126, 28);
    btnCurrent =
        AddResultButton(this, QStringLiteral("Play Current Bitmap"), TModalResult::mrYes, 144, 100, 126, 28);
    btnStop = AddResultButton(this, QStringLiteral("Stop"), TModalResult::mrCancel, 278, 100, 126, 28);
    btnNext->setDefault(true);
    setAccessibleDescription(Label1->text());
}
