#include "gui/uQXGUIShapeControl.h"

#include "gui/uQXGraphicEngine.h"

void TQXGUIShapeControl::Paint() {
    if (ShapeType != TQXGUIShapeType::gstFillBox) return;
    GraphicEngine().DrawFrame(SourceRect(), ColorFromColor32(BackgroundColor),
                              AlphaComponent(BackgroundColor));
}
