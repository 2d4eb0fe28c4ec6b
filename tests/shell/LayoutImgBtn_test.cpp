/*
 * Drives a TImgBtn with synthetic Qt events and checks its state, the pixel it draws and the
 * callbacks it fires. The fixture builds a fresh 6 x 4 button on a shown parent and gives the
 * pictures different solid colours, so one grabbed pixel tells which picture was drawn. Events are
 * delivered synchronously, so a check can directly follow the event it depends on.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

#include "shell/ImgBtn.h"
#include "shell/QtTestSupport.h"

namespace {

TBitmap32 Solid(TColor32 c) {
    TBitmap32 b(6, 4);
    b.Clear(c);
    return b;
}

class LayoutImgBtn : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        Parent = std::make_unique<QWidget>();
        Parent->resize(60, 40);
        // The parent widget owns the button, so Button is a plain pointer that must not be used
        // after Parent is gone.
        Button = new TImgBtn(Parent.get());
        Button->setGeometry(10, 10, 6, 4);
        // The colours have alpha 0, as raw 32-bit blocks do; a button that blended by alpha would
        // show nothing of them.
        Button->Pic = Solid(0x00102030);
        Button->Picture = Button->Pic;
        Button->PicUp = Solid(0x00405060);
        Button->PicDown = Solid(0x00708090);
        Parent->show();
        QCoreApplication::processEvents();
    }

    // button is the one that changed and held is the set still down afterwards: a drag passes
    // NoButton with LeftButton held, a release passes LeftButton with none held.
    void Send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, at, Button->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(Button, &e);
    }
    void Enter() {
        QEnterEvent e(QPointF(1, 1), QPointF(11, 11), QPointF(11, 11));
        QCoreApplication::sendEvent(Button, &e);
    }
    void Leave() {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(Button, &e);
    }
    // The colour the button shows on screen.
    QRgb Shown() { return Button->grab().toImage().pixel(2, 2) & 0xFFFFFF; }

    std::unique_ptr<QWidget> Parent;
    TImgBtn* Button = nullptr;
};

TEST_F(LayoutImgBtn, ShowsNormalHotAndPressedPictures) {
    EXPECT_EQ(Button->State(), TImgBtn::TState::Normal);
    EXPECT_EQ(Shown(), 0x102030u); // drawn opaque although the blocks carry alpha 0
    Enter();
    EXPECT_EQ(Button->State(), TImgBtn::TState::Hot);
    EXPECT_EQ(Shown(), 0x405060u);
    Send(QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(Button->State(), TImgBtn::TState::Down);
    EXPECT_EQ(Shown(), 0x708090u);
    // Held and dragged off the button: normal again, and no click on release.
    int clicks = 0;
    Button->OnClick = [&](TImgBtn&) { ++clicks; };
    // x = 20 lies beyond the 6 pixel width, so the button counts as left although the mouse button
    // is still held.
    Send(QEvent::MouseMove, {20, 2}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Button->State(), TImgBtn::TState::Normal);
    Send(QEvent::MouseButtonRelease, {20, 2}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks, 0);
    Leave();
    EXPECT_EQ(Shown(), 0x102030u);
}

TEST_F(LayoutImgBtn, EmptyStatePicturesFallBackToTheNormalOne) {
    Button->PicUp.Delete();
    Button->PicDown.Delete();
    Enter();
    EXPECT_EQ(Shown(), 0x102030u);
    // With PicUp, PicDown and Pic all empty, the still hot button has to reach Picture, the last
    // in the chain.
    Button->Pic.Delete(); // then Picture
    Button->Picture = Solid(0x00AABBCC);
    EXPECT_EQ(Shown(), 0xAABBCCu);
}

TEST_F(LayoutImgBtn, ClickIsAPressAndReleaseOverTheButton) {
    int clicks = 0, downs = 0;
    TMouseButton lastButton = TMouseButton::mbMiddle;
    Button->OnClick = [&](TImgBtn& sender) {
        EXPECT_EQ(&sender, Button);
        ++clicks;
    };
    Button->OnMouseDown = [&](TImgBtn&, TMouseButton b, TShiftState, int X, int Y) {
        ++downs;
        lastButton = b;
        EXPECT_EQ(X, 3);
        EXPECT_EQ(Y, 1);
    };
    Enter();
    Send(QEvent::MouseButtonPress, {3, 1}, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, {3, 1}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(lastButton, TMouseButton::mbLeft);
    // A right press reaches OnMouseDown with its own button value, but its release adds no click,
    // so clicks stays at 1.
    Send(QEvent::MouseButtonPress, {3, 1}, Qt::RightButton, Qt::RightButton);
    Send(QEvent::MouseButtonRelease, {3, 1}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(lastButton, TMouseButton::mbRight);
}

} // namespace
