// An image button: it shows Pic while the mouse is elsewhere, PicUp while
// the mouse is over it and PicDown while it is held down over it. A picture
// that is empty falls back to Pic, and Pic to Picture. Pixels are drawn
// opaque (their alpha byte is not used), as skin button blocks carry none.
#pragma once

#include <QWidget>

#include <functional>

#include "platform/Bitmap32.h"
#include "platform/GuiServices.h"

class TImgBtn : public QWidget {
public:
    enum class TState { Normal, Hot, Down };

    explicit TImgBtn(QWidget* Parent);

    TBitmap32 Picture;
    TBitmap32 Pic;
    TBitmap32 PicUp;
    TBitmap32 PicDown;

    // A left press and release over the button.
    std::function<void(TImgBtn& Sender)> OnClick;
    // Any press, once the button shows itself held down; X, Y in the
    // button's coordinates.
    std::function<void(TImgBtn& Sender, TMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseDown;

    TState State() const;
    // The picture painted in the current state.
    const TBitmap32& CurrentPicture() const;
    // Repaints after a picture changed.
    void PicturesChanged() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SetFlags(bool Hot, bool Pressed);

    bool FHot = false;
    bool FPressed = false; // left button went down over the button and is still held
};
