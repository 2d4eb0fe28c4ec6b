/*
 * Keeps a picture label and a set of product widgets in one window and shows one or the other. The
 * constructor builds both, and the SetUp methods then choose between them and set Tag. Tag is the
 * state the event handlers share: 1 makes the window ignore Escape and clicks on the picture, 0
 * lets both close it. Placement uses the size the window has at that moment, so PlaceOn belongs
 * after the SetUp call.
 */
#include "shell/frmAbout.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

namespace {
constexpr int kClientWidth = 300;
constexpr int kClientHeight = 236;
} // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : TGameDialog("About", kClientWidth, kClientHeight, parent) {
    SetBackground(this, Color32(255, 255, 255));
    Image1 = new QLabel(this);
    Image1->setGeometry(0, 0, kClientWidth, kClientHeight);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Hidden until a picture is set, so a new window starts with the product widgets.
    Image1->hide();
    Image1->setAccessibleName(QStringLiteral("Picture"));

    shpFrame = new QFrame(this);
    // The style sheet below selects the frame by this name; without it no border is drawn.
    shpFrame->setObjectName(QStringLiteral("shpFrame"));
    shpFrame->setGeometry(14, 14, 272, 160);
    shpFrame->setStyleSheet(
        QStringLiteral("#shpFrame { border: 1px solid rgb(170, 170, 170); border-radius: 10px; }"));

    lblProduct = new QLabel(QStringLiteral("Velmora Jigsaw"), this);
    lblProduct->setFont(DialogFont("Verdana", 16, true));
    lblProduct->setGeometry(20, 28, 260, 30);
    ShrinkFontToFit(lblProduct);
    lblSlogan = new QLabel(QStringLiteral("Every picture, piece by piece."), this);
    QFont slogan = DefaultDialogFont();
    slogan.setItalic(true);
    lblSlogan->setFont(slogan);
    lblSlogan->setGeometry(20, 62, 260, 18);
    lblRights = new QLabel(
        QString::fromUtf8("Copyright \u00A9 the Velmora Jigsaw authors.\nAll rights reserved."), this);
    lblRights->setGeometry(20, 96, 260, 34);
    lblSystems = new QLabel(QStringLiteral("For Linux desktops (X11 and Wayland)"), this);
    lblSystems->setGeometry(20, 142, 260, 18);
    for (QLabel* label : {lblProduct, lblSlogan, lblRights, lblSystems})
        label->setAlignment(Qt::AlignCenter);

    pnlBottom = new QWidget(this);
    pnlBottom->setGeometry(0, 188, kClientWidth, kClientHeight - 188);
    SetBackground(pnlBottom, kDialogPanelColor);
    auto* line = new QFrame(pnlBottom);
    line->setGeometry(0, 0, kClientWidth, 2);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    btnOk = new QPushButton(QStringLiteral("OK"), pnlBottom);
    btnOk->setGeometry((kClientWidth - 75) / 2, 12, 75, 25);
    btnOk->setDefault(true);
    // The button's parent is the panel, but its click has to end the dialog, so the handler calls
    // done on this window.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(int(TModalResult::mrOk)); });
    setAccessibleDescription(QStringLiteral("The product, its authors and the systems it runs on"));
}

void TfrmAbout::SetProductVisible(bool visible) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{shpFrame, lblProduct, lblSlogan, lblRights, lblSystems, pnlBottom})
        w->setVisible(visible);
}

void TfrmAbout::ShowPictureOnly(const TBitmap32& picture) {
    SetProductVisible(false);
    // Qt hides a visible window when its flags change, so the caller has to show the dialog
    // afterwards.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // An empty picture still gets a client area of 1 by 1.
    const int w = std::max(1, picture.Width());
    const int h = std::max(1, picture.Height());
    Image1->setPixmap(QPixmap::fromImage(ImageFromBitmap(picture)));
    Image1->setGeometry(0, 0, w, h);
    Image1->show();
    FixClientSize(this, w, h);
    CenterOnScreen(this);
}

void TfrmAbout::SetUpSplash(const TBitmap32& picture) {
    Tag = 1;
    ShowPictureOnly(picture);
}

void TfrmAbout::SetUpPicture(const TBitmap32& picture) {
    Tag = 0;
    ShowPictureOnly(picture);
}

void TfrmAbout::SetUpPlain() {
    Tag = 0;
    SetProductVisible(true);
    Image1->hide();
}

void TfrmAbout::PlaceOn(const TRect& area) {
    // A window wider than the area sticks out evenly on both sides: for Left 100, an area 200 wide
    // and a window 300 wide, 100 + (-100) / 2 gives 50.
    move(area.Left + (area.Width() - width()) / 2, area.Top + (area.Height() - height()) / 2);
}

void TfrmAbout::reject() {
    // QDialog sends Escape here, and the splash swallows it. Code can still end the splash through
    // done.
    if (Tag == 1) return;
    TGameDialog::reject();
}

void TfrmAbout::mousePressEvent(QMouseEvent* event) {
    // The visibility check matters because the hidden label keeps its geometry, and a click beside
    // the product labels would otherwise close the window.
    if (Tag != 1 && Image1->isVisible() && Image1->geometry().contains(event->position().toPoint())) {
        done(int(TModalResult::mrCancel));
        return;
    }
    TGameDialog::mousePressEvent(event);
}
