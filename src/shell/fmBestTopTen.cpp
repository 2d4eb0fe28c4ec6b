/*
 * Builds a small dialog that asks a player for a name of up to 30 characters and hands it back as
 * Windows-1252 text through Name.
 */
#include "shell/fmBestTopTen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfmBestTopTen::TfmBestTopTen(QWidget* parent) : TGameDialog("Best Top Ten", 402, 59, parent) {
    Label1 = new QLabel(QStringLiteral("Enter Your Name :"), this);
    Label1->setGeometry(8, 6, 310, 16);
    edName = new QLineEdit(this);
    edName->setGeometry(8, 26, 310, 22);
    edName->setMaxLength(30);
    // A line edit does not own its validator, so the edit is also passed as the parent that
    // deletes it.
    edName->setValidator(new TWindows1252Validator(edName));
    edName->setAccessibleName(QStringLiteral("Your name"));
    edName->setAccessibleDescription(QStringLiteral("The name the high-score table shows for this time"));
    Label1->setBuddy(edName);
    btnOk = AddResultButton(this, QStringLiteral("OK"), TModalResult::mrOk, 326, 25, 68, 24);
    btnOk->setDefault(true);
    edName->setFocus();
}

std::string TfmBestTopTen::Name() const {
    return ToWindows1252(edName->text());
}
