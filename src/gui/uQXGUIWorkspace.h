// The root of the drawn control tree.
#pragma once

#include "gui/uQXGUIControl.h"

class TQXGUIWorkspace : public TQXGUIControl {
public:
    const char* ClassName() const override { return "TQXGUIWorkspace"; }

    // Starts disabled; the application enables it once the screen is built.
    void Init() override;
    // Paints the whole tree with the workspace's own position as origin.
    void PaintAll();
};
