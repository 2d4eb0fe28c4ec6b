/*
 * Paints the skin with the caption on top and turns a mouse press into OnClick.
 */
#include "gui/uQXGUIButton.h"

#include "gui/uQXGraphicEngine.h"

void TQXGUIButton::Init() {
    // Has to come first, as it zeroes the size set below.
    TQXGUIControl::Init();
    FSkinName = "@button";
    SetSize(64, 28);
}

void TQXGUIButton::Paint() {
    TQXCustomGraphicEngine& engine = GraphicEngine();
    const TRect r = ScreenRect();
    if (FSkinName == "@button")
        engine.DrawSkinFrame(r, FSkinName);
    else
        engine.DrawSkinImage(r, FSkinName, 0);
    // A 30 wide caption on a 64 wide button starts at 18: (64 - 30) / 2 + 1.
    if (!FCaption.empty())
        engine.TextOut(r.Left + (r.Width() - engine.TextWidth(FCaption)) / 2 + 1, r.Top + 7, clBlack,
                       FCaption);
}

void TQXGUIButton::MouseEvent(TPoint Point, int32_t Kind, int32_t Shift, int32_t Button) {
    TQXGUIControl::MouseEvent(Point, Kind, Shift, Button);
    if (Kind == gmkPress && OnClick) OnClick(this);
}
