// A drawn control that owns an image of its own size.
#pragma once

#include "gui/uQXGUIControl.h"

class TQXGUIGraphicControl : public TQXGUIControl {
public:
    TQXGUIGraphicControl();
    const char* ClassName() const override { return "TQXGUIGraphicControl"; }

    void Resized() override;
    void Paint() override;

    // Blend draw mode, bilinear resampling; Width x Height.
    TBitmap32 Image;
};
