/*
 * Mouse events are reduced to two flags, FHot and FPressed, and the picture is worked out from
 * them at each paint. The flags change through SetFlags, which asks for a repaint only when one of
 * them differs, and directly in hideEvent. Handlers run after the flags are updated: OnMouseDown
 * on a press, OnClick at the end of a left release.
 */
#include "shell/ImgBtn.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "shell/QXPaintBox.h"

TImgBtn::TImgBtn(QWidget* Parent) : QWidget(Parent) {
    setAttribute(Qt::WA_Hover, true);
    setMouseTracking(true);
}

// Pressed but not hot is Normal: a button held down and dragged off looks released, and goes Down
// again when the mouse returns with the left button still held.
TImgBtn::TState TImgBtn::State() const {
    if (FPressed && FHot) return TState::Down;
    if (FHot && !FPressed) return TState::Hot;
    return TState::Normal;
}

const TBitmap32& TImgBtn::CurrentPicture() const {
    const TBitmap32& normal = Pic.Empty() ? Picture : Pic;
    switch (State()) {
    case TState::Down:
        return PicDown.Empty() ? normal : PicDown;
    case TState::Hot:
        return PicUp.Empty() ? normal : PicUp;
    case TState::Normal:
        break;
    }
    return normal;
}

void TImgBtn::paintEvent(QPaintEvent*) {
    const TBitmap32& picture = CurrentPicture();
    if (picture.Empty()) return;
    QPainter painter(this);
    // QImage borrows the pixels without copying them, so the bitmap must outlive the drawing; a
    // row is Width * 4 bytes, with no padding.
    const QImage image(reinterpret_cast<const uchar*>(picture.Bits()), picture.Width(), picture.Height(),
                       picture.Width() * 4, QImage::Format_RGB32);
    painter.drawImage(0, 0, image);
}

void TImgBtn::SetFlags(bool Hot, bool Pressed) {
    if (Hot == FHot && Pressed == FPressed) return;
    FHot = Hot;
    FPressed = Pressed;
    update();
}

void TImgBtn::enterEvent(QEnterEvent*) {
    SetFlags(true, FPressed);
}

void TImgBtn::leaveEvent(QEvent*) {
    SetFlags(false, FPressed);
}

void TImgBtn::mousePressEvent(QMouseEvent* event) {
    const bool left = event->button() == Qt::LeftButton;
    if (left) SetFlags(true, true);
    if (OnMouseDown) {
        const TMouseButton button = left                                 ? TMouseButton::mbLeft
                                    : event->button() == Qt::RightButton ? TMouseButton::mbRight
                                                                         : TMouseButton::mbMiddle;
        const QPoint p = event->position().toPoint();
        OnMouseDown(*this, button, ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
    }
}

void TImgBtn::mouseMoveEvent(QMouseEvent* event) {
    // A modal window opened by the press handler may have taken the release.
    SetFlags(rect().contains(event->position().toPoint()), FPressed && (event->buttons() & Qt::LeftButton));
}

void TImgBtn::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const bool inside = rect().contains(event->position().toPoint());
    // Worked out before SetFlags clears FPressed.
    const bool click = FPressed && inside;
    SetFlags(inside, false);
    if (click && OnClick) OnClick(*this);
}

void TImgBtn::hideEvent(QHideEvent*) {
    FHot = false;
    FPressed = false;
}
