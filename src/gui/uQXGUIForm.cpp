/*
 * Runs a small window inside its parent: creates the close button, keeps it near the right edge on
 * resizing, and paints the frame and title. A press stores the pointer position in the parent's
 * coordinates, left-button moves then shift the form by the change since the last stored position,
 * and a release, enter or leave ends the drag. The close button only hides the form, while Escape
 * notifies the application.
 */
#include "gui/uQXGUIForm.h"

#include "gui/uQXGraphicEngine.h"

void TQXGUIForm::Init() {
    TQXGUIControl::Init();
    FCloseButton = Create<TQXGUIButton>(this);
    FCloseButton->SetSkinName("window_buttons");
    FCloseButton->SetSize(19, 19);
    FCloseButton->SetCaption("");
    FCloseButton->SetPosition(173, 4);
    FCloseButton->OnClick = [this](TObject*) { Hide(); };
    SetSize(300, 210);
    SetPosition(0, 0);
}

void TQXGUIForm::ChildRemoved(int Index, TQXGUIObject* Child) {
    TQXGUIControl::ChildRemoved(Index, Child);
    // The tree owns the button, so forgetting it here keeps Resized from using a freed pointer.
    if (Child == FCloseButton) FCloseButton = nullptr;
}

void TQXGUIForm::Resized() {
    TQXGUIControl::Resized();
    // At width 300 the 19 pixel wide button sits at 273, 8 pixels short of the edge.
    if (FCloseButton) FCloseButton->MoveTo(FWidth - 27, 4);
}

void TQXGUIForm::Paint() {
    TQXCustomGraphicEngine& engine = GraphicEngine();
    // at its parent-relative place, moved as everything is while a part is
    // painted
    const TPoint shift = engine.PartShift();
    engine.DrawSkinFrame(engine.Shifted(BoundsRect()), "window");
    // A white title over a dark shadow.
    engine.TextOut(FLeft + 15 + shift.X, FTop + 8 + shift.Y, clBlack, FCaption);
    engine.TextOut(FLeft + 14 + shift.X, FTop + 7 + shift.Y, clWhite, FCaption);
}

void TQXGUIForm::MouseEnter() {
    TQXGUIControl::MouseEnter();
    FDragging = false;
}

void TQXGUIForm::MouseLeave() {
    TQXGUIControl::MouseLeave();
    FDragging = false;
}

void TQXGUIForm::MouseEvent(TPoint Point, int32_t Kind, int32_t Shift, int32_t Button) {
    TQXGUIControl::MouseEvent(Point, Kind, Shift, Button);
    // In the parent's coordinates, which do not move with the form.
    const int32_t e = Point.X + FLeft, f = Point.Y + FTop;
    switch (Kind) {
    case gmkPress:
        FDragX = e;
        FDragY = f;
        FDragging = true;
        break;
    case gmkRelease:
        FDragging = false;
        break;
    case gmkMove:
        if (Button == gmbLeft && FDragging && (e != FDragX || f != FDragY)) {
            // With FLeft 10 and FDragX 15, a move to e = 18 gives 18 + 10 - 15 = 13; storing 18
            // afterwards keeps those 3 pixels from being added twice.
            MoveTo(e + FLeft - FDragX, f + FTop - FDragY);
            FDragX = e;
            FDragY = f;
            Invalidate();
        }
        break;
    default:
        break;
    }
}

void TQXGUIForm::KeyEvent(int32_t Key, int32_t Kind, int32_t Shift) {
    TQXGUIControl::KeyEvent(Key, Kind, Shift);
    // Esc asks the application to close the main window.
    if (Kind == gkkKeyDown && Key == 27) SendNotification(QXM_NOTIFY, 16, 27);
}

void TQXGUIForm::Show() {
    SetVisible(true);
    if (TQXGUIControl* parent = Parent()) parent->SetFocus(parent->IndexOfChild(this));
}

void TQXGUIForm::Hide() {
    SetVisible(false);
}
