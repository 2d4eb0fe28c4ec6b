// The paint box on screen: a Qt widget that shows the graphic engine's back
// buffer through a QImage view of the same pixels (no copy per frame),
// repaints only the areas it is told about, and hands its mouse and key
// events to whoever installed handlers in its event slots.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <memory>

#include "platform/GuiServices.h"

class QXPaintBox;

class QXPaintBoxWidget : public QWidget {
public:
    QXPaintBoxWidget(QXPaintBox& Owner, QWidget* Parent);
    ~QXPaintBoxWidget() override;

    // Follows the parent's size while the paint box fills it.
    void FollowParent();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab are the board's (keyboard play), not a focus move.
    bool focusNextPrevChild(bool) override { return false; }
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Pinches: touchpad gestures of the window system and touch screens.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MouseDown(QMouseEvent* event, TShiftState extra);

    QXPaintBox& FOwner;
};

// The IPaintBox the engine owns. It keeps the buffer; the widget it made is
// freed with it, and if the widget's parent window frees the widget first,
// the paint box goes on without a screen.
class QXPaintBox : public IPaintBox {
public:
    explicit QXPaintBox(QWidget* Parent);
    ~QXPaintBox() override;

    TControlEvents& Events() override { return FEvents; }
    void SetCursor(int Cursor) override;
    int Cursor() const override { return FCursor; }
    void SetFocus() override;

    TBitmap32& Buffer() override { return FBuffer; }
    void Invalidate(const TRect& Area) override;

    int Left() const override;
    int Top() const override;
    int Width() const override;
    int Height() const override;
    int ClientWidth() const override { return Width(); }
    int ClientHeight() const override { return Height(); }
    void SetPosition(int Left, int Top) override;
    void SetSize(int Width, int Height) override;
    void SetClientWidth(int Value) override { SetSize(Value, Height()); }
    void SetClientHeight(int Value) override { SetSize(Width(), Value); }
    TAlign Align() const override { return FAlign; }
    void SetAlign(TAlign Value) override;

    void SetBrushColor(TColor Color) override { FBrushColor = Color; }
    TColor BrushColor() const { return FBrushColor; }
    void SetPopupMenu(IPopupMenu* Menu) override { FPopupMenu = Menu; }
    void SetScrollBars(bool Shown, const TScrollBarState& Horizontal,
                       const TScrollBarState& Vertical) override;
    bool ScrollBarsShown() const { return FScrollBarsShown; }
    IPopupMenu* PopupMenu() const { return FPopupMenu; }

    // nullptr once the widget is gone.
    QXPaintBoxWidget* Widget() const { return FWidget.data(); }

private:
    friend class QXPaintBoxWidget;
    // Places the widget by Align inside its parent.
    void Realign();
    // Keeps the buffer at the widget's size (new pixels cleared).
    void FitBuffer(int Width, int Height);
    // The bars' places beside the widget's.
    void PlaceScrollBars();
    void ShowScrollBar(QScrollBar& Bar, const TScrollBarState& State);

    TControlEvents FEvents;
    TBitmap32 FBuffer;
    QPointer<QXPaintBoxWidget> FWidget;
    TAlign FAlign = TAlign::alNone;
    TColor FBrushColor = clBtnFace;
    IPopupMenu* FPopupMenu = nullptr;
    int FCursor = 0;
    QPointer<QScrollBar> FHorizontal, FVertical;
    bool FScrollBarsShown = false;
};

// A Qt window that parents paint boxes.
class QXPaintBoxParent : public IPaintBoxParent {
public:
    explicit QXPaintBoxParent(QWidget* Parent) : FParent(Parent) {}
    std::unique_ptr<IPaintBox> CreatePaintBox() override { return std::make_unique<QXPaintBox>(FParent); }

private:
    QWidget* FParent;
};

// A QMenu as the paint box's popup menu (not owned).
class QXPopupMenu : public IPopupMenu {
public:
    explicit QXPopupMenu(QMenu* Menu) : FMenu(Menu) {}
    void Popup(int X, int Y) override;

private:
    QPointer<QMenu> FMenu;
};

// The platform cursor number as a Qt cursor shape.
Qt::CursorShape CursorShapeOf(int Cursor);
// The virtual-key code of a Qt key (0 when it has none).
uint16_t VirtualKeyOf(int QtKey);
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons);
