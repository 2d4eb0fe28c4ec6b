/*
 * Keeps a tree of controls and routes painting, mouse and keys through it. Repaint requests climb
 * to the root, which paints the tree at once, or later while painting is deferred; the deferral
 * and painting states therefore count only at the root. Mouse events go down from parent to child,
 * with the point made relative to each control on the way. FFocus, an index or -1, and FHover, a
 * plain pointer, are kept per parent and must follow every change to its children.
 */
#include "gui/uQXGUIControl.h"

#include "gui/uQXGraphicEngine.h"

namespace {
// Closes an engine update also when painting fails.
struct TEngineUpdate {
    TEngineUpdate() { GraphicEngine().BeginUpdate(); }
    ~TEngineUpdate() { GraphicEngine().EndUpdate(); }
    // A copy would close the same update twice.
    TEngineUpdate(const TEngineUpdate&) = delete;
    TEngineUpdate& operator=(const TEngineUpdate&) = delete;
};
} // namespace

// ---------------------------------------------------------------- object slots

void TQXGUIControl::ChildAdded(int Index, TQXGUIObject* Child) {
    TQXGUIObject::ChildAdded(Index, Child);
    // The first child to arrive takes the focus without a test for visibility; DispatchMouse moves
    // it on if that child is hidden.
    if (FFocus == -1) FFocus = Index;
}

// Focus is an index; when children move or go, it keeps naming the same
// child, so that removing or reordering one control never hands the input
// to another.
void TQXGUIControl::ChildRemoved(int Index, TQXGUIObject* Child) {
    TQXGUIObject::ChildRemoved(Index, Child);
    // The child may be destroyed next, and ChangeHover would still call its MouseLeave.
    if (FHover == Child) FHover = nullptr;
    // With focus 3, removing child 1 makes it 2, while removing child 3 itself picks the first
    // visible, enabled child.
    if (Index == FFocus)
        UpdateFocus();
    else if (Index < FFocus)
        --FFocus;
}

void TQXGUIControl::BringChildToFront(int Index) {
    // The index goes stale once the base class reorders, so the child is remembered by pointer and
    // looked up again.
    TQXGUIObject* focused = Child(FFocus);
    TQXGUIObject::BringChildToFront(Index);
    if (focused) FFocus = IndexOfChild(focused);
}

void TQXGUIControl::SendChildToBack(int Index) {
    TQXGUIObject* focused = Child(FFocus);
    TQXGUIObject::SendChildToBack(Index);
    if (focused) FFocus = IndexOfChild(focused);
}

void TQXGUIControl::Init() {
    TQXGUIObject::Init();
    FVisible = true;
    FEnabled = true;
    FLeft = FTop = 0;
    FHot = false;
    FWidth = FHeight = 0;
    FScreenX = FScreenY = 0;
    FFocus = -1;
    // Bit 0 lets the parent's DispatchMouse offer mouse events to this control.
    InputFlags = 3;
    FApplication = nullptr;
    FHover = nullptr;
    // ClassName is virtual, so a descendant starts with its own name and caption.
    FName = ClassName();
    FCaption = ClassName();
}

// ---------------------------------------------------------------- control slots

void TQXGUIControl::DoHide() {
    // SetVisible has already cleared FVisible, so the search for a new focus skips this control.
    if (TQXGUIControl* parent = Parent(); parent && parent->FocusedControl() == this) parent->UpdateFocus();
    Invalidate();
}

void TQXGUIControl::DoShow() {
    // Showing a control takes the focus only when no sibling has it.
    if (TQXGUIControl* parent = Parent(); parent && parent->FFocus == -1) parent->UpdateFocus();
    Invalidate();
}

void TQXGUIControl::DoEnable() {}
void TQXGUIControl::DoDisable() {}
void TQXGUIControl::Moved() {}

void TQXGUIControl::Resized() {
    for (int i = 0; i < ChildCount(); ++i)
        if (TQXGUIControl* child = ControlChild(i)) child->ParentResized();
}

// Runs the whole paint before returning, so bracket a series of changes with BeginDeferredPaint
// and EndDeferredPaint.
void TQXGUIControl::Invalidate() {
    if (TQXGUIControl* parent = Parent()) {
        parent->Invalidate();
        return;
    }
    if (FDeferPaint > 0) {
        FPaintDeferred = true;
        return;
    }
    // A control asking for a repaint while the tree is being painted is
    // part of that paint already.
    if (FPainting) return;
    FPainting = true;
    try {
        PaintTree(TPoint{FScreenX, FScreenY});
    } catch (...) {
        // Left set, the flag would suppress every later repaint.
        FPainting = false;
        throw;
    }
    FPainting = false;
}

void TQXGUIControl::BeginDeferredPaint() {
    if (TQXGUIControl* parent = Parent()) return parent->BeginDeferredPaint();
    ++FDeferPaint;
}

void TQXGUIControl::EndDeferredPaint() {
    if (TQXGUIControl* parent = Parent()) return parent->EndDeferredPaint();
    // Calls nest: two begins, several invalidations and two ends give one paint, at the second
    // end. A surplus end is ignored, and nothing is painted when nobody asked.
    if (FDeferPaint == 0 || --FDeferPaint > 0 || !FPaintDeferred) return;
    FPaintDeferred = false;
    Invalidate();
}

// Area is in buffer coordinates and is passed up the tree unchanged.
void TQXGUIControl::InvalidateRect(const TRect& Area) {
    if (TQXGUIControl* parent = Parent()) {
        parent->InvalidateRect(Area);
        return;
    }
    if (FDeferPaint > 0) {
        // the paint at the end covers it
        FPaintDeferred = true;
        return;
    }
    if (FPainting) return;
    // Half the buffer or more (a large group carried): painting everything
    // costs no more and needs no bitmap of that size beside the buffer.
    const TRect bounds = GraphicEngine().Buffer().BoundsRect();
    const TRect area = IntersectRect(Area, bounds);
    if (area.IsEmpty()) return;
    // Computed in 64 bits so that large sizes do not overflow. In an 800 by 600 buffer, an area of
    // 500 by 480 is exactly half and already paints everything.
    if (2 * int64_t(area.Width()) * area.Height() >= int64_t(bounds.Width()) * bounds.Height()) {
        Invalidate();
        return;
    }
    FPainting = true;
    try {
        // The lambda captures nothing, so the root travels as the void pointer.
        GraphicEngine().PaintPart(
            Area, [](void* Root, TPoint Shift) { static_cast<TQXGUIControl*>(Root)->PaintShifted(Shift); },
            this);
    } catch (...) {
        FPainting = false;
        throw;
    }
    FPainting = false;
}

void TQXGUIControl::PaintShifted(TPoint Shift) {
    // Every control draws at its ScreenRect, which follows the root's.
    FPaintShift = Shift;
    try {
        PaintTree(TPoint{FScreenX, FScreenY});
    } catch (...) {
        // Outside this paint ScreenRect has to give unshifted places again, also after a failure.
        FPaintShift = TPoint{};
        throw;
    }
    FPaintShift = TPoint{};
}

void TQXGUIControl::Paint() {}

void TQXGUIControl::MouseEnter() {
    // Set before the event, so a handler already sees the new state.
    FHot = true;
    if (OnMouseEnter) OnMouseEnter(this);
}

void TQXGUIControl::MouseLeave() {
    FHot = false;
    if (OnMouseLeave) OnMouseLeave(this);
}

void TQXGUIControl::Focused() {}
void TQXGUIControl::ParentResized() {}

std::string TQXGUIControl::SkinName() const {
    return ClassName();
}

int TQXGUIControl::State() const {
    // Disabled wins over hot.
    if (!FEnabled) return 4;
    return FHot ? 1 : 0;
}

TRect TQXGUIControl::ClientRect() const {
    return TRect{0, 0, FWidth, FHeight};
}

void TQXGUIControl::PaintSelf(TPoint) {
    // The engine can refuse this state; the overlay and the children are painted all the same.
    if (GraphicEngine().CanPaint(State())) Paint();
}

void TQXGUIControl::PaintOverlay(TPoint) {}

void TQXGUIControl::PaintTree(TPoint Origin) {
    // The origin is kept because a later repaint of the root starts from it.
    FScreenX = Origin.X;
    FScreenY = Origin.Y;
    const TPoint absolute{Origin.X + FLeft, Origin.Y + FTop};
    // Stays open until the children are painted, so their updates nest inside this one.
    TEngineUpdate update;
    PaintSelf(absolute);
    PaintOverlay(absolute);
    // Whatever a control drew directly into the buffer lies in its rect.
    GraphicEngine().Changed(ScreenRect());
    // Back to front: index 0 is painted last and lies on top.
    for (int i = ChildCount() - 1; i >= 0; --i) {
        TQXGUIControl* child = ControlChild(i);
        // A hidden child takes its whole subtree out of the paint.
        if (child && child->Visible()) child->PaintTree(absolute);
    }
}

TRect TQXGUIControl::BoundsRect() const {
    return TRect{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
}

TRect TQXGUIControl::SourceRect() const {
    TRect r = BoundsRect();
    if (const TQXGUIControl* parent = Parent()) {
        const TRect p = parent->SourceRect();
        if (r.Left < p.Left) r.Left = p.Left - r.Left;
        if (p.Right < r.Right) r.Right = r.Right - p.Right;
    }
    return r;
}

// Adds up the positions from the root down. FPaintShift counts only at the root, as a parent's
// place replaces it: with the root at 0,0 and a shift of -100,-50, a child at 120,60 lands at
// 20,10.
TRect TQXGUIControl::ScreenRect() const {
    TRect r = BoundsRect();
    TPoint p = FPaintShift;
    if (const TQXGUIControl* parent = Parent()) {
        const TRect q = parent->ScreenRect();
        p = TPoint{q.Left, q.Top};
    }
    r.Left += p.X;
    r.Right += p.X;
    r.Top += p.Y;
    r.Bottom += p.Y;
    return r;
}

// Point is relative to the parent. Both edges count: Left 10 and Width 20 accept 10 to 30.
bool TQXGUIControl::HitTest(TPoint Point) const {
    return FLeft <= Point.X && Point.X <= FLeft + FWidth && FTop <= Point.Y && Point.Y <= FTop + FHeight;
}

void TQXGUIControl::MouseEvent(TPoint, int32_t, int32_t, int32_t) {}
void TQXGUIControl::KeyEvent(int32_t, int32_t, int32_t) {}

void TQXGUIControl::BringToFront() {
    if (TQXGUIControl* parent = Parent()) parent->BringChildToFront(parent->IndexOfChild(this));
}

void TQXGUIControl::SendToBack() {
    if (TQXGUIControl* parent = Parent()) parent->SendChildToBack(parent->IndexOfChild(this));
}

// Sets the focus at each level up to the root, so that the path leads to this control. Focused is
// not called.
void TQXGUIControl::Activate() {
    if (TQXGUIControl* parent = Parent()) {
        parent->FFocus = parent->IndexOfChild(this);
        parent->Activate();
    }
}

// ---------------------------------------------------------------- non-virtual

void TQXGUIControl::SetEnabled(bool Value) {
    // Nothing is repainted here; that is left to DoEnable, DoDisable or the caller.
    if (Value == FEnabled) return;
    FEnabled = Value;
    if (Value)
        DoEnable();
    else
        DoDisable();
}

void TQXGUIControl::SetVisible(bool Value) {
    if (Value == FVisible) return;
    FVisible = Value;
    if (Value) {
        DoShow();
        if (OnShow) OnShow(this);
    } else {
        // OnHide runs before DoHide moves the focus and repaints, whereas OnShow follows the
        // repaint. FVisible has its new value in both.
        if (OnHide) OnHide(this);
        DoHide();
    }
}

// Calls Moved and OnMove even for an unchanged place, which MoveTo filters out. Neither repaints
// by itself.
void TQXGUIControl::SetPosition(int32_t Left, int32_t Top) {
    FLeft = Left;
    FTop = Top;
    Moved();
    if (OnMove) OnMove(this);
}

void TQXGUIControl::MoveTo(int32_t Left, int32_t Top) {
    if (Left == FLeft && Top == FTop) return;
    SetPosition(Left, Top);
}

void TQXGUIControl::SetSize(int32_t Width, int32_t Height) {
    if (Width == FWidth && Height == FHeight) return;
    FWidth = Width;
    FHeight = Height;
    Resized();
}

void TQXGUIControl::SetCaption(const std::string& Value) {
    FCaption = Value;
    Invalidate();
}

// Index 0 lies on top, so the topmost suitable child wins; -1 when there is none.
int TQXGUIControl::FirstFocusable() const {
    for (int i = 0; i < ChildCount(); ++i) {
        const TQXGUIControl* child = ControlChild(i);
        if (child && child->Visible() && child->Enabled()) return i;
    }
    return -1;
}

// Changes the index silently, unlike SetFocus, which also calls Focused.
void TQXGUIControl::UpdateFocus() {
    FFocus = FirstFocusable();
}

void TQXGUIControl::SetFocus(int Index) {
    FFocus = Index;
    // With -1 no child has the focus and the control itself is told.
    if (Index == -1) {
        Focused();
    } else if (TQXGUIControl* child = ControlChild(Index)) {
        child->Focused();
    }
}

TQXGUIControl* TQXGUIControl::FocusedControl() const {
    return ControlChild(FFocus);
}

TQXGUIControl* TQXGUIControl::ControlChild(int Index) const {
    // Gives nullptr for a child that is not a control, so callers test the result.
    return GUICast<TQXGUIControl>(Child(Index));
}

// A child with children of its own passes the event further down; a leaf handles it directly.
void TQXGUIControl::Deliver(TQXGUIControl& Child, TPoint Point, int32_t Kind, int32_t Shift, int32_t Button) {
    if (Child.ChildCount() > 0)
        Child.DispatchMouse(Point, Kind, Shift, Button);
    else
        Child.MouseEvent(Point, Kind, Shift, Button);
}

void TQXGUIControl::ChangeHover(TQXGUIControl* Child) {
    if (FHover) FHover->MouseLeave();
    // Updated between the two calls, so MouseEnter already finds the new child recorded.
    FHover = Child;
    if (Child) Child->MouseEnter();
}

void TQXGUIControl::DispatchMouse(TPoint Point, int32_t Kind, int32_t Shift, int32_t Button) {
    if (!FEnabled) return;

    TQXGUIControl* focused = FocusedControl();
    if (focused && !focused->Visible()) {
        SetFocus(FirstFocusable());
        focused = FocusedControl();
    }

    // Moves go to the focused child wherever the pointer is.
    if (focused && Kind == gmkMove) {
        const TPoint p{Point.X - focused->Left(), Point.Y - focused->Top()};
        if (focused != FHover && FHover) ChangeHover(focused);
        Deliver(*focused, p, Kind, Shift, Button);
        return;
    }

    if (ChildCount() == 0) return;

    for (int i = 0; i < ChildCount(); ++i) {
        TQXGUIControl* child = ControlChild(i);
        if (!child || !(child->InputFlags & 1) || !child->Visible() || !child->Enabled()) continue;
        switch (Kind) {
        case gmkEnter:
            // Enter goes to the first child that is not hot and leave to the first that is; the
            // position is not tested, and Point is passed on unconverted.
            if (child->Hot()) continue;
            child->MouseEvent(Point, Kind, Shift, Button);
            return;
        case gmkLeave:
            if (!child->Hot()) continue;
            child->MouseEvent(Point, Kind, Shift, Button);
            return;
        case gmkPress:
        case gmkRelease:
        case gmkMove: {
            // The search runs from index 0, the child painted last, so the topmost control under
            // the pointer gets the event.
            if (!child->HitTest(Point)) continue;
            if (Kind == gmkMove && child != FHover) ChangeHover(child);
            if (Kind == gmkPress) SetFocus(i);
            // For a child at 30,20 the point 45,26 becomes 15,6.
            const TPoint p{Point.X - child->Left(), Point.Y - child->Top()};
            Deliver(*child, p, Kind, Shift, Button);
            return;
        }
        default:
            break;
        }
    }

    // No child took the event: a move ends the hover, a press drops the focus, and the control
    // handles it itself.
    if (Kind == gmkMove && FHover) ChangeHover(nullptr);
    if (Kind == gmkPress) SetFocus(-1);
    MouseEvent(Point, Kind, Shift, Button);
}

void TQXGUIControl::DispatchKey(int32_t Key, int32_t Kind, int32_t Shift) {
    // A focused child takes the key alone; OnKey is called only when there is none.
    if (TQXGUIControl* focused = FocusedControl()) {
        focused->KeyEvent(Key, Kind, Shift);
        return;
    }
    KeyEvent(Key, Kind, Shift);
    if (OnKey) OnKey(this, Key, Shift, Kind);
}

void TQXGUIControl::SendNotification(int32_t Msg, int32_t Value1, int32_t Value2) {
    // Without an application the message is dropped.
    if (FApplication) FApplication->SendNotification(Msg, Value1, Value2);
}

void TQXGUIControl::Clear() {
    // Cleared first, so that no pointer to a freed child remains.
    FHover = nullptr;
    FreeChildren();
    FFocus = -1;
    Invalidate();
}
