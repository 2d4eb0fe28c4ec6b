// A drawn picture: its image, or the whole bitmap, or a copy stretched to
// the control. Images never take mouse events.
#pragma once

#include "gui/uQXGUIGraphicControl.h"

class TQXGUIImage : public TQXGUIGraphicControl {
public:
    const char* ClassName() const override { return "TQXGUIImage"; }

    void Init() override;
    void Resized() override;
    void Paint() override;
    // The part of the bitmap to draw.
    TRect SourceRect() const override;

    // StretchedImage becomes Width x Height with the whole Image stretched
    // into it.
    virtual void UpdateStretched();

    void SetOpacity(uint8_t Value) { Image.MasterAlpha = StretchedImage.MasterAlpha = Value; }
    uint8_t Opacity() const { return Image.MasterAlpha; }
    void SetWholeBitmap(bool Value);
    bool WholeBitmap() const { return FWholeBitmap; }
    // Turning it on makes the stretched copy at once.
    void SetStretched(bool Value);
    bool Stretched() const { return FStretched; }

    TBitmap32 StretchedImage;

protected:
    bool FWholeBitmap = false;
    bool FStretched = false;
};
