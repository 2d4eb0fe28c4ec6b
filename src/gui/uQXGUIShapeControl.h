// A filled box.
#pragma once

#include "gui/uQXGUIControl.h"
#include "platform/Bitmap32.h"

enum class TQXGUIShapeType { gstFillBox };

class TQXGUIShapeControl : public TQXGUIControl {
public:
    const char* ClassName() const override { return "TQXGUIShapeControl"; }

    void Paint() override;

    TQXGUIShapeType ShapeType = TQXGUIShapeType::gstFillBox;
    // Its alpha byte is the opacity of the inside.
    TColor32 BackgroundColor = 0;
};
