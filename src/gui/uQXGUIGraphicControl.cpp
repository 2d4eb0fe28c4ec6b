/*
 * Keeps a blended, linearly resampled bitmap at the control's own size and hands it to the engine
 * with the screen rectangle.
 */
#include "gui/uQXGUIGraphicControl.h"

#include "gui/uQXGraphicEngine.h"

TQXGUIGraphicControl::TQXGUIGraphicControl() {
    Image.DrawMode = TDrawMode::dmBlend;
    Image.Resampler = TResamplerKind::rkLinear;
}

void TQXGUIGraphicControl::Resized() {
    TQXGUIControl::Resized();
    Image.SetSize(FWidth, FHeight);
}

void TQXGUIGraphicControl::Paint() {
    GraphicEngine().DrawBitmap(ScreenRect(), TRect{0, 0, FWidth, FHeight}, Image);
}
