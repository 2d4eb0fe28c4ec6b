/*
 * Draws either its own image or a stretched copy, which is made again on each resize while
 * stretching is on. SourceRect picks the part handed to the engine.
 */
#include "gui/uQXGUIImage.h"

#include "gui/uQXGraphicEngine.h"

void TQXGUIImage::Init() {
    TQXGUIGraphicControl::Init();
    // Clears bit 0, which the parent's mouse dispatch needs.
    InputFlags = 0;
}

void TQXGUIImage::Resized() {
    TQXGUIGraphicControl::Resized();
    if (FStretched) UpdateStretched();
}

void TQXGUIImage::Paint() {
    const TBitmap32& bitmap = FStretched ? StretchedImage : Image;
    GraphicEngine().DrawBitmap(ScreenRect(), SourceRect(), bitmap);
}

TRect TQXGUIImage::SourceRect() const {
    if (FWholeBitmap) return Image.BoundsRect();
    return TRect{0, 0, FWidth, FHeight};
}

void TQXGUIImage::UpdateStretched() {
    // The copy is drawn the way Image would be: same draw mode and opacity.
    Image.ResampleTo(StretchedImage, FWidth, FHeight);
    StretchedImage.DrawMode = Image.DrawMode;
    StretchedImage.MasterAlpha = Image.MasterAlpha;
    StretchedImage.CombineMode = Image.CombineMode;
}

void TQXGUIImage::SetWholeBitmap(bool Value) {
    FWholeBitmap = Value;
    Invalidate();
}

void TQXGUIImage::SetStretched(bool Value) {
    // Setting true again stops here without refreshing the copy, so call UpdateStretched after
    // changing the pixels of Image.
    if (Value == FStretched) return;
    FStretched = Value;
    if (Value) UpdateStretched();
    Invalidate();
}
