/*
 * Builds the result dialog and fills it from a text record. The constructor places the labels and
 * buttons with default texts, and SetTexts then replaces those texts and rearranges the button
 * row. Both buttons end the dialog with mrOk, so a caller can tell a print request from a plain OK
 * only by PrintRequested.
 */
#include "shell/frmWin.h"

#include <QLabel>
#include <QPushButton>

TfrmWin::TfrmWin(QWidget* parent) : TGameDialog("You Win!", 384, 148, parent) {
    lblBig = new QLabel(QStringLiteral("You Win"), this);
    lblBig->setFont(DialogFont("Times New Roman", 36, true));
    lblBig->setAlignment(Qt::AlignCenter);
    lblBig->setGeometry(8, 4, 368, 62);
    lblSmall = new QLabel(QStringLiteral("Time To Complete Puzzle :"), this);
    lblSmall->setGeometry(60, 76, 160, 21);
    lblSmall->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pnlClock = new QLabel(this);
    pnlClock->setGeometry(226, 76, 100, 21);
    pnlClock->setAlignment(Qt::AlignCenter);
    pnlClock->setFrameShape(QFrame::Panel);
    pnlClock->setFrameShadow(QFrame::Sunken);
    SetBackground(pnlClock, Color32(255, 255, 255));
    pnlClock->setAccessibleName(QStringLiteral("Time"));
    btnPrint = new QPushButton(QStringLiteral("Print"), this);
    btnPrint->setGeometry(112, 112, 75, 25);
    // the desktop's print key; the game's menus carry no print command
    btnPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    btnPrint->setAccessibleDescription(QStringLiteral("Prints the finished picture"));
    btnOk = AddResultButton(this, QStringLiteral("OK"), TModalResult::mrOk, 197, 112, 75, 25);
    btnOk->setDefault(true);
    // The flag is set before done() ends the dialog, so it already holds when a waiting caller
    // continues.
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        PrintRequested = true;
        done(int(TModalResult::mrOk));
    });
}

void TfrmWin::SetTexts(const TWinDialogTexts& texts) {
    setWindowTitle(FromWindows1252(texts.Caption));
    lblBig->setText(FromWindows1252(texts.BigLabel));
    // Setting the font afresh on each call makes ShrinkFontToFit start from the requested size,
    // not from one shrunk for an earlier text.
    lblBig->setFont(DialogFont("Times New Roman", texts.BigLabelSize, true));
    ShrinkFontToFit(lblBig);
    lblSmall->setText(FromWindows1252(texts.SmallLabel));
    pnlClock->setText(FromWindows1252(texts.ClockText));
    // what a screen reader says for the whole window: the label and the time
    setAccessibleDescription(lblBig->text() + QStringLiteral(". ") + lblSmall->text() + QLatin1Char(' ') +
                             pnlClock->text());
    // In a window 384 wide, the 75 wide OK button moves from x 197 to (384 - 75) / 2 = 154 when
    // Print is hidden.
    btnPrint->setVisible(texts.PrintVisible);
    // a lone OK button sits in the middle
    btnOk->move(texts.PrintVisible ? 197 : (width() - btnOk->width()) / 2, btnOk->y());
}
