/*
 * Asks whether to play again; the two buttons close it with the answer, mrOk for another game or
 * mrCancel to stop.
 */
#include "shell/frmPlayAgain.h"

#include <QLabel>
#include <QPushButton>

TfrmPlayAgain::TfrmPlayAgain(QWidget* parent) : TGameDialog("Play", 392, 153, parent) {
    Label1 = new QLabel(QStringLiteral("Play Again ?"), this);
    Label1->setFont(DialogFont("Times New Roman", 36));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(8, 12, 376, 72);
    // Comes last because the fit depends on the label's text, font and size.
    ShrinkFontToFit(Label1);
    btnPlayAgain = AddResultButton(this, QStringLiteral("Play Again"), TModalResult::mrOk, 76, 106, 110, 28);
    btnStop = AddResultButton(this, QStringLiteral("Stop"), TModalResult::mrCancel, 206, 106, 110, 28);
    btnPlayAgain->setDefault(true);
    setAccessibleDescription(Label1->text());
}
