/*
 * Shows a pixel buffer in a Qt widget and turns Qt input into calls of the installed handlers,
 * with key, button and cursor numbers translated on the way. QXPaintBox holds the buffer, the
 * event slots, the alignment and the scroll bars; its widget refers back to it, paints from the
 * buffer and reports events through Guarded. On a resize, Realign sets the widget's geometry,
 * resizeEvent fits the buffer, and OnResize lets the content be drawn again. The parent window may
 * delete the widget first, so the box checks FWidget before using it.
 */
#include "shell/QXPaintBox.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QGestureEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <exception>

#include "platform/Services.h"
#include "platform/Windows1252.h"

namespace {

// A failing handler must not unwind through Qt's event dispatch: it goes to
// the default error report and the event ends there.
template <class F> void Guarded(F&& call) {
    try {
        call();
    } catch (...) {
        ShowUnhandledException(std::current_exception());
    }
}

TMouseButton ButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return TMouseButton::mbLeft;
    case Qt::RightButton:
        return TMouseButton::mbRight;
    // Side buttons end up here too and are reported as the middle one.
    default:
        return TMouseButton::mbMiddle;
    }
}

QColor QColorOf(TColor color) {
    // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
    const uint32_t v = uint32_t(ColorToRGB(color));
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Characters as the game's 8-bit text (Windows-1252); 0 for none.
char CharOf(const QString& text) {
    if (text.size() != 1) return 0;
    const int byte = Windows1252OfUnicode(text.at(0).unicode());
    // Callers must test for 0, not for a positive value: the euro sign is byte 128, which is
    // negative where char is signed. Text of two or more UTF-16 units has already given 0 above.
    return byte < 0 ? 0 : char(byte);
}

} // namespace

// ---------------------------------------------------------------- helpers

TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
    TShiftState s = 0;
    if (Modifiers & Qt::ShiftModifier) s |= ssShift;
    if (Modifiers & Qt::ControlModifier) s |= ssCtrl;
    if (Modifiers & Qt::AltModifier) s |= ssAlt;
    if (Buttons & Qt::LeftButton) s |= ssLeft;
    if (Buttons & Qt::RightButton) s |= ssRight;
    if (Buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

uint16_t VirtualKeyOf(int QtKey) {
    // Qt numbers these keys by their ASCII capitals and digits, as the virtual-key codes do, so
    // Key_A (0x41) passes unchanged.
    if ((QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) || (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9))
        return uint16_t(QtKey);
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return uint16_t(VK_F1 + (QtKey - Qt::Key_F1));
    switch (QtKey) {
    case Qt::Key_Backspace:
        return VK_BACK;
    // Qt reports Shift+Tab as a key of its own; here it is Tab again, and the handler tells the
    // two apart by ssShift.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Print:
        return 44;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Meta:
        return 91;
    case Qt::Key_Menu:
        return 93;
    case Qt::Key_NumLock:
        return 144;
    case Qt::Key_ScrollLock:
        return 145;
    case Qt::Key_Asterisk:
        return 0x6A;
    // Both characters give one code, whichever of them Qt reports for the key.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return 0xBB;
    case Qt::Key_Comma:
        return 0xBC;
    case Qt::Key_Minus:
        return 0xBD;
    case Qt::Key_Period:
        return 0xBE;
    case Qt::Key_Slash:
        return 0xBF;
    case Qt::Key_Semicolon:
        return 0xBA;
    // 0 keeps the key from OnKeyDown and OnKeyUp; a character it types can still reach OnKeyPress.
    default:
        return 0;
    }
}

Qt::CursorShape CursorShapeOf(int Cursor) {
    switch (Cursor) {
    case -1:
        return Qt::BlankCursor;
    case -3:
        return Qt::CrossCursor;
    case -4:
        return Qt::IBeamCursor;
    case -6:
        return Qt::SizeBDiagCursor;
    case -7:
        return Qt::SizeVerCursor;
    case -8:
        return Qt::SizeFDiagCursor;
    case -9:
        return Qt::SizeHorCursor;
    case -10:
        return Qt::UpArrowCursor;
    case -11:
        return Qt::WaitCursor;
    case -12:
    case -16:
        return Qt::DragMoveCursor;
    case -13:
    case -18:
        return Qt::ForbiddenCursor;
    case -14:
        return Qt::SplitHCursor;
    case -15:
        return Qt::SplitVCursor;
    case -17:
    case -19:
        return Qt::BusyCursor;
    case -20:
        return Qt::WhatsThisCursor;
    case -21:
        return Qt::PointingHandCursor;
    case -22:
        return Qt::SizeAllCursor;
    // Takes 0, the value FCursor starts with, and the numbers without a case, such as -2 and -5.
    default:
        return Qt::ArrowCursor;
    }
}

void QXPopupMenu::Popup(int X, int Y) {
    // QMenu takes screen coordinates here, not the widget's, and popup returns without waiting for
    // a choice. FMenu turns null when the menu is deleted.
    if (FMenu) FMenu->popup(QPoint(X, Y));
}

// ---------------------------------------------------------------- widget

QXPaintBoxWidget::QXPaintBoxWidget(QXPaintBox& Owner, QWidget* Parent) : QWidget(Parent), FOwner(Owner) {
    // Promises Qt that paintEvent covers every pixel of its region, so nothing is erased
    // beforehand. The brush fill beside the buffer is needed to keep that promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt sends moves only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // its description tells the board's state (the main window keeps it)
    setAccessibleName(QStringLiteral("Puzzle board"));
    grabGesture(Qt::PinchGesture);
    // Qt does not tell a child that its parent was resized; eventFilter learns it this way.
    if (Parent) Parent->installEventFilter(this);
}

QXPaintBoxWidget::~QXPaintBoxWidget() = default;

void QXPaintBoxWidget::FollowParent() {
    if (parentWidget()) FOwner.Realign();
}

void QXPaintBoxWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The image below only borrows these pixels, with rows of Width * 4 bytes (800 pixels are 3200
    // bytes). It must not outlive this paint, since a resize may replace the memory.
    const TBitmap32& buffer = FOwner.FBuffer;
    // The screen shows colour only: alpha in the buffer is what blending
    // left there, not a wish to see through the window.
    const QImage view(reinterpret_cast<const uchar*>(buffer.Bits()), buffer.Width(), buffer.Height(),
                      qsizetype(buffer.Width()) * 4, QImage::Format_RGB32);
    const QRect shown(0, 0, buffer.Width(), buffer.Height());
    for (const QRect& r : event->region()) {
        // Splits each rectangle at the buffer's edge. With a buffer 800 wide, a rectangle from x
        // 790 that is 20 wide takes 10 columns from the buffer and leaves 10 for the brush colour.
        const QRect part = r.intersected(shown);
        if (!part.isEmpty()) painter.drawImage(part.topLeft(), view, part);
        if (part != r) {
            const QRegion rest = QRegion(r).subtracted(QRegion(part));
            for (const QRect& b : rest)
                painter.fillRect(b, QColorOf(FOwner.FBrushColor));
        }
    }
}

void QXPaintBoxWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Must come before the handler, which would otherwise draw into a buffer of the old size.
    FOwner.FitBuffer(width(), height());
    // a new buffer is blank: whoever draws into it draws again now
    if (auto& handler = FOwner.FEvents.OnResize) Guarded([&] { handler(); });
}

// Common path of a press and a double click; extra adds what the event's own modifiers and buttons
// do not tell.
void QXPaintBoxWidget::MouseDown(QMouseEvent* event, TShiftState extra) {
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons()) | extra;
    // Widget coordinates serve as buffer coordinates, because the buffer is painted unscaled from
    // the top left corner.
    const QPoint p = event->position().toPoint();
    if (auto& handler = FOwner.FEvents.OnMouseDown)
        Guarded([&] { handler(ButtonOf(event->button()), shift, p.x(), p.y()); });
}

void QXPaintBoxWidget::mousePressEvent(QMouseEvent* event) {
    MouseDown(event, 0);
}

void QXPaintBoxWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press of a double click as this event instead of a press, so it is
    // reported as a press marked ssDouble. Its release arrives as usual.
    MouseDown(event, ssDouble);
}

void QXPaintBoxWidget::mouseReleaseEvent(QMouseEvent* event) {
    // On a release, buttons() no longer contains the button let go, so it is missing from shift;
    // the handler gets it as its first argument.
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
    const QPoint p = event->position().toPoint();
    if (auto& handler = FOwner.FEvents.OnMouseUp)
        Guarded([&] { handler(ButtonOf(event->button()), shift, p.x(), p.y()); });
}

void QXPaintBoxWidget::mouseMoveEvent(QMouseEvent* event) {
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
    const QPoint p = event->position().toPoint();
    if (auto& handler = FOwner.FEvents.OnMouseMove) Guarded([&] { handler(shift, p.x(), p.y()); });
}

void QXPaintBoxWidget::enterEvent(QEnterEvent*) {
    if (auto& handler = FOwner.FEvents.OnMouseEnter) Guarded([&] { handler(); });
}

void QXPaintBoxWidget::leaveEvent(QEvent*) {
    if (auto& handler = FOwner.FEvents.OnMouseLeave) Guarded([&] { handler(); });
}

void QXPaintBoxWidget::keyPressEvent(QKeyEvent* event) {
    const TShiftState shift = ShiftStateOf(event->modifiers(), Qt::NoButton);
    uint16_t key = VirtualKeyOf(event->key());
    if (key != 0)
        if (auto& handler = FOwner.FEvents.OnKeyDown) Guarded([&] { handler(key, shift); });
    // Runs after OnKeyDown and independently of it. Shift+A gives key 0x41 and then the character
    // A; an arrow key has no text and stops at OnKeyDown; an accented letter without a key code
    // gives only the character.
    char c = CharOf(event->text());
    if (c != 0)
        if (auto& handler = FOwner.FEvents.OnKeyPress) Guarded([&] { handler(c); });
    // Accepted even without a handler, so that the key does not travel on to the parent window.
    event->accept();
}

void QXPaintBoxWidget::keyReleaseEvent(QKeyEvent* event) {
    const TShiftState shift = ShiftStateOf(event->modifiers(), Qt::NoButton);
    uint16_t key = VirtualKeyOf(event->key());
    if (key != 0)
        if (auto& handler = FOwner.FEvents.OnKeyUp) Guarded([&] { handler(key, shift); });
    event->accept();
}

void QXPaintBoxWidget::contextMenuEvent(QContextMenuEvent* event) {
    // The surface's menu is opened by what is drawn on it (the board, when
    // a right press finds no piece to turn), never by the click itself; the
    // event stops here so that no window behind offers a menu of its own.
    event->accept();
}

void QXPaintBoxWidget::wheelEvent(QWheelEvent* event) {
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
    const QPoint p = event->position().toPoint();
    // A touchpad without notches scrolls in pixels: 15 degrees a notch.
    int delta = event->angleDelta().y();
    // A wheel notch is normally 120 in angleDelta, while pixels are passed on unscaled. A purely
    // sideways scroll leaves delta at 0 and calls no handler.
    if (delta == 0 && !event->pixelDelta().isNull()) delta = event->pixelDelta().y();
    if (delta != 0)
        if (auto& handler = FOwner.FEvents.OnMouseWheel)
            Guarded([&] { handler(shift, p.x(), p.y(), delta); });
    event->accept();
}

// Pinches come in two forms, native ones from touchpads and Qt's recognized gesture from touch
// screens. Both end in the same call: a point in the widget and a factor relative to the previous
// event, so the handler multiplies factors. Everything not taken here must go to QWidget::event,
// which dispatches the other event methods.
bool QXPaintBoxWidget::event(QEvent* event) {
    auto& handler = FOwner.FEvents.OnZoomGesture;
    if (event->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        if (g->gestureType() == Qt::ZoomNativeGesture && handler) {
            const QPoint p = g->position().toPoint();
            // the value is how much the pinch grew since the last event
            const double factor = 1 + g->value();
            // A value of 0.05 gives 1.05 and -0.05 gives 0.95; at -1 or below the factor would be
            // no usable scale and is dropped.
            if (factor > 0) Guarded([&] { handler(p.x(), p.y(), factor); });
            return true;
        }
    } else if (event->type() == QEvent::Gesture) {
        auto* g = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(g->gesture(Qt::PinchGesture))) {
            if (handler && (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)) {
                // Unlike the native gesture's position, the centre is in screen coordinates.
                const QPoint p = mapFromGlobal(pinch->centerPoint().toPoint());
                // The change since the last update; the product over the whole pinch would be
                // totalScaleFactor.
                const double factor = pinch->scaleFactor();
                if (factor > 0) Guarded([&] { handler(p.x(), p.y(), factor); });
            }
            // Claims the pinch for this widget, even when no handler is set or the scale did not
            // change.
            g->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}

bool QXPaintBoxWidget::eventFilter(QObject* watched, QEvent* event) {
    // The parent already has its new rect() when this event is sent. The event itself is not
    // swallowed, so the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize) FOwner.Realign();
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- paint box

QXPaintBox::QXPaintBox(QWidget* Parent) : FWidget(new QXPaintBoxWidget(*this, Parent)) {
    FWidget->show();
}

QXPaintBox::~QXPaintBox() {
    delete FWidget.data();
}

void QXPaintBox::SetCursor(int Cursor) {
    // Kept even without a widget, so that Cursor() still answers.
    FCursor = Cursor;
    if (FWidget) FWidget->setCursor(QCursor(CursorShapeOf(Cursor)));
}

void QXPaintBox::SetFocus() {
    if (FWidget) FWidget->setFocus(Qt::OtherFocusReason);
}

void QXPaintBox::Invalidate(const TRect& Area) {
    if (!FWidget || Area.IsEmpty()) return;
    // Only marks the area; Qt joins such requests and calls paintEvent later, which then shows
    // what the buffer holds at that time.
    FWidget->update(QRect(Area.Left, Area.Top, Area.Width(), Area.Height()));
}

int QXPaintBox::Left() const {
    return FWidget ? FWidget->x() : 0;
}
int QXPaintBox::Top() const {
    return FWidget ? FWidget->y() : 0;
}
int QXPaintBox::Width() const {
    // Without a widget the buffer's size stands in, so SetSize and the client size setters go on
    // working.
    return FWidget ? FWidget->width() : FBuffer.Width();
}
int QXPaintBox::Height() const {
    return FWidget ? FWidget->height() : FBuffer.Height();
}

void QXPaintBox::SetPosition(int Left, int Top) {
    if (FWidget) FWidget->move(Left, Top);
}

void QXPaintBox::SetSize(int Width, int Height) {
    // Comes first so that the buffer also fits when the widget is gone or hidden. The resize event
    // then finds the right size and only calls OnResize.
    FitBuffer(Width, Height);
    if (FWidget) FWidget->resize(Width, Height);
}

void QXPaintBox::SetAlign(TAlign Value) {
    FAlign = Value;
    Realign();
}

void QXPaintBox::SetScrollBars(bool Shown, const TScrollBarState& Horizontal,
                               const TScrollBarState& Vertical) {
    // The bars stand beside the widget, so they need a parent window to live in.
    if (!FWidget || !FWidget->parentWidget()) return;
    // Made at the first request to show them and kept from then on; hiding only changes their
    // visibility.
    if (Shown && !FHorizontal) {
        QWidget* parent = FWidget->parentWidget();
        FHorizontal = new QScrollBar(Qt::Horizontal, parent);
        FVertical = new QScrollBar(Qt::Vertical, parent);
        FHorizontal->setAccessibleName(QStringLiteral("Board, across"));
        FVertical->setAccessibleName(QStringLiteral("Board, up and down"));
        // only what the user does moves the view: values set here are not
        // reported back
        for (QScrollBar* bar : {FHorizontal.data(), FVertical.data()}) {
            // A click on a bar must not take the keyboard from the board.
            bar->setFocusPolicy(Qt::NoFocus);
            const bool vertical = bar == FVertical.data();
            QObject::connect(bar, &QScrollBar::actionTriggered, bar, [this, bar, vertical](int) {
                if (auto& handler = FEvents.OnScroll) {
                    // When actionTriggered arrives, sliderPosition has already moved but value()
                    // still holds the old position.
                    const int position = bar->sliderPosition();
                    Guarded([&] { handler(vertical, position); });
                }
            });
        }
    }
    if (FHorizontal) ShowScrollBar(*FHorizontal, Horizontal);
    if (FVertical) ShowScrollBar(*FVertical, Vertical);
    // The bars' values are refreshed on each call, but the layout changes only when they appear or
    // vanish.
    if (Shown == FScrollBarsShown) return;
    // Set before Realign, which reads it to decide how much room the widget gets.
    FScrollBarsShown = Shown;
    if (FHorizontal) FHorizontal->setVisible(Shown);
    if (FVertical) FVertical->setVisible(Shown);
    Realign();
}

void QXPaintBox::ShowScrollBar(QScrollBar& Bar, const TScrollBarState& State) {
    const QSignalBlocker quiet(&Bar);
    // Keeps the range from turning round: Min 0 with Max -20 becomes 0 to 0.
    Bar.setRange(State.Min, std::max(State.Min, State.Max));
    Bar.setPageStep(std::max(1, State.Page));
    // A page of 400 steps by 40; a page of 5 would give 0 by integer division and is raised to 1.
    Bar.setSingleStep(std::max(1, State.Page / 10));
    // While the user drags the handle, its position is left to the drag.
    if (!Bar.isSliderDown()) Bar.setValue(State.Position);
}

void QXPaintBox::PlaceScrollBars() {
    if (!FScrollBarsShown || !FWidget || !FHorizontal || !FVertical) return;
    const QRect g = FWidget->geometry();
    const int h = FHorizontal->sizeHint().height(), w = FVertical->sizeHint().width();
    // QRect's bottom() and right() name the last pixel inside, hence the + 1: a widget 600 high at
    // y 0 ends at 599 and the bar starts at 600.
    FHorizontal->setGeometry(g.left(), g.bottom() + 1, g.width(), h);
    FVertical->setGeometry(g.right() + 1, g.top(), w, g.height());
    FHorizontal->raise();
    FVertical->raise();
}

void QXPaintBox::Realign() {
    if (!FWidget || !FWidget->parentWidget()) return;
    // With both bars shown and each 16 thick, a parent of 1000 by 700 leaves 984 by 684 for the
    // widget.
    QRect p = FWidget->parentWidget()->rect();
    // the bars take their room from the control's
    if (FScrollBarsShown && FHorizontal && FVertical)
        p.adjust(0, 0, -FVertical->sizeHint().width(), -FHorizontal->sizeHint().height());
    const QRect g = FWidget->geometry();
    // At an edge the widget keeps its own thickness and stretches along the other direction;
    // alBottom with height 100 in a room of 700 goes to y 600.
    switch (FAlign) {
    case TAlign::alClient:
        FWidget->setGeometry(p);
        break;
    case TAlign::alTop:
        FWidget->setGeometry(0, 0, p.width(), g.height());
        break;
    case TAlign::alBottom:
        FWidget->setGeometry(0, p.height() - g.height(), p.width(), g.height());
        break;
    case TAlign::alLeft:
        FWidget->setGeometry(0, 0, g.width(), p.height());
        break;
    case TAlign::alRight:
        FWidget->setGeometry(p.width() - g.width(), 0, g.width(), p.height());
        break;
    case TAlign::alNone:
        break;
    }
    // A visible widget has fitted the buffer in its resizeEvent by now. A hidden one gets that
    // event only when it is shown, so its buffer is fitted here.
    FitBuffer(FWidget->width(), FWidget->height());
    PlaceScrollBars();
}

void QXPaintBox::FitBuffer(int Width, int Height) {
    // One resize can come here twice, from resizeEvent and then from Realign. Stopping the second
    // time keeps what OnResize has drawn in between.
    if (Width == FBuffer.Width() && Height == FBuffer.Height()) return;
    // lazily cleared: a resize is painted over at once
    FBuffer.SetSizeLazy(Width, Height);
}
