// A drawn control: position, size, visibility, focus among its children,
// painting into the graphic engine's buffer and routing of mouse and key
// events down the tree.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "gui/uQXGUIObject.h"
#include "platform/Bitmap32.h"

// Event codes of the routed input.
enum : int32_t {
    // mouse kinds
    gmkPress = 0,
    gmkRelease = 1,
    gmkMove = 2,
    gmkEnter = 5, // pointer entered the client area
    gmkLeave = 6, // pointer left it
    // key kinds
    gkkKeyDown = 0, // virtual-key code
    gkkChar = 2,
    // shift bits
    gssShift = 1,
    gssCtrl = 2,
    gssAlt = 4,
    // buttons
    gmbLeft = 1,
    gmbOther = 2,
};

// The message of the notification protocol.
constexpr int32_t QXM_NOTIFY = 1024;
// The first values of QXM_NOTIFY: what the sender asks of its application.
enum : int32_t {
    qxnStopped = 0,
    qxnRunning = 1,
    qxnPaused = 2,
    qxnSetCursor = 3,
    qxnCloseMainWindow = 16, // the second value is the key that asked (Escape)
    qxnPlayLooping = 0xFFFE, // the second value is the sound event
    qxnPlayOnce = 0xFFFF,
};

// What a drawn control reports to: the application that hosts the tree.
// Filled in by the layer above.
class TQXNotificationReceiver {
public:
    virtual ~TQXNotificationReceiver() = default;
    virtual void SendNotification(int32_t Msg, int32_t& Value1, int32_t& Value2) = 0;
};

class TQXGUIControl : public TQXGUIObject {
public:
    using TKeyEvent = std::function<void(TObject* Sender, int32_t Key, int32_t Shift, int32_t Kind)>;

    const char* ClassName() const override { return "TQXGUIControl"; }

    // Object slots.
    void ChildAdded(int Index, TQXGUIObject* Child) override;
    void ChildRemoved(int Index, TQXGUIObject* Child) override;
    void BringChildToFront(int Index) override;
    void SendChildToBack(int Index) override;
    void Init() override;

    // Control slots, in order.
    virtual void DoHide();
    virtual void DoShow();
    virtual void DoEnable();
    virtual void DoDisable();
    virtual void Moved();
    virtual void Resized();
    virtual void Invalidate();
    // Repaints only Area (buffer coordinates) of the whole tree, pixel for
    // pixel as Invalidate would leave it there.
    void InvalidateRect(const TRect& Area);
    // Between these, repaints the tree is asked for are made once, at the
    // end (several changes of one step, a resize among them). They nest.
    void BeginDeferredPaint();
    void EndDeferredPaint();
    virtual void Paint();
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void Focused();
    virtual void ParentResized();
    virtual std::string SkinName() const;
    virtual int State() const;
    virtual TRect ClientRect() const;
    virtual void PaintSelf(TPoint Origin);
    virtual void PaintOverlay(TPoint Origin);
    virtual void PaintTree(TPoint Origin);
    virtual TRect BoundsRect() const;
    virtual TRect SourceRect() const;
    virtual TRect ScreenRect() const;
    virtual bool HitTest(TPoint Point) const;
    virtual void MouseEvent(TPoint Point, int32_t Kind, int32_t Shift, int32_t Button);
    virtual void KeyEvent(int32_t Key, int32_t Kind, int32_t Shift);
    virtual void BringToFront();
    virtual void SendToBack();
    virtual void Activate();

    void SetEnabled(bool Value);
    void SetVisible(bool Value);
    void SetPosition(int32_t Left, int32_t Top);
    void MoveTo(int32_t Left, int32_t Top);
    void SetSize(int32_t Width, int32_t Height);
    void SetLeft(int32_t Value) { SetPosition(Value, FTop); }
    void SetTop(int32_t Value) { SetPosition(FLeft, Value); }
    void SetWidth(int32_t Value) { SetSize(Value, FHeight); }
    void SetHeight(int32_t Value) { SetSize(FWidth, Value); }
    void SetCaption(const std::string& Value);
    int FirstFocusable() const;
    void UpdateFocus();
    void SetFocus(int Index);
    void DispatchMouse(TPoint Point, int32_t Kind, int32_t Shift, int32_t Button);
    void DispatchKey(int32_t Key, int32_t Kind, int32_t Shift);
    void SendNotification(int32_t Msg, int32_t Value1, int32_t Value2);
    void Clear();

    bool Visible() const { return FVisible; }
    bool Enabled() const { return FEnabled; }
    int32_t Left() const { return FLeft; }
    int32_t Top() const { return FTop; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Hot() const { return FHot; }
    int32_t ScreenX() const { return FScreenX; }
    int32_t ScreenY() const { return FScreenY; }
    const std::string& Caption() const { return FCaption; }
    int Focus() const { return FFocus; }
    // The focused child when it is a control.
    TQXGUIControl* FocusedControl() const;
    TQXGUIControl* Hover() const { return FHover; }
    TQXNotificationReceiver* Application() const { return FApplication; }
    void SetApplication(TQXNotificationReceiver* Value) { FApplication = Value; }

    TNotifyEvent OnShow, OnHide, OnMove;
    TNotifyEvent OnMouseEnter, OnMouseLeave;
    TKeyEvent OnKey;
    // Bit 0: the control receives mouse events from its parent's dispatch.
    uint8_t InputFlags = 3;

protected:
    // The child at Index when it is a control.
    TQXGUIControl* ControlChild(int Index) const;
    // Routes a point to a child: into its own dispatch when it has
    // children, else to its MouseEvent.
    static void Deliver(TQXGUIControl& Child, TPoint Point, int32_t Kind, int32_t Shift, int32_t Button);
    void ChangeHover(TQXGUIControl* Child);

    bool FVisible = true;
    bool FEnabled = true;
    int32_t FLeft = 0;
    int32_t FTop = 0;
    bool FHot = false;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FScreenX = 0;
    int32_t FScreenY = 0;
    std::string FCaption;
    int FFocus = -1;
    TQXNotificationReceiver* FApplication = nullptr;
    TQXGUIControl* FHover = nullptr;

private:
    // The root's paint with every control drawn Shift further.
    void PaintShifted(TPoint Shift);

    bool FPainting = false;
    TPoint FPaintShift;  // the root's, while a part is painted
    int FDeferPaint = 0; // the root's depth of BeginDeferredPaint
    bool FPaintDeferred = false;
};

// Is Object a control (and which)?
template <class T> T* GUICast(TQXGUIObject* Object) {
    return dynamic_cast<T*>(Object);
}

template <class T, class... Args> T* TQXGUIObject::Create(TQXGUIControl* Parent, Args&&... args) {
    if (!Parent) throw std::invalid_argument("A drawn control needs a parent to own it");
    TQXGUIPtr<T> node(new T(std::forward<Args>(args)...));
    T* raw = node.get();
    static_cast<TQXGUIObject*>(raw)->Link(Parent);
    Parent->AddChild(TQXGUIPtr<TQXGUIObject>(node.release()));
    raw->Init();
    return raw;
}
