#include "gui/uQXGUIShapeControl.h"

#include "gui/uQXGraphicEngine.h"

void TQXGUIShapeControl::Paint() {
    if (ShapeType != TQXGUIShapeType::gstFillBox) return;
    // drawn at its source rect, moved as everything is while a part is painted
    TQXCustomGraphicEngine& engine = GraphicEngine();
    engine.DrawFrame(engine.Shifted(SourceRect()), ColorFromColor32(BackgroundColor),
                     AlphaComponent(BackgroundColor));
}
