// A skinned push button.
#pragma once

#include <string>

#include "gui/uQXGUIControl.h"

// A control with a caption that reports a press, not a release, through OnClick.
class TQXGUIButton : public TQXGUIControl {
public:
    const char* ClassName() const override { return "TQXGUIButton"; }

    void Init() override;
    void Paint() override;
    void MouseEvent(TPoint Point, int32_t Kind, int32_t Shift, int32_t Button) override;
    std::string SkinName() const override { return FSkinName; }
    // Does not repaint; the new skin shows at the next paint.
    void SetSkinName(const std::string& Value) { FSkinName = Value; }

    // May stay empty; Sender is the button.
    TNotifyEvent OnClick;

private:
    std::string FSkinName = "@button";
};
