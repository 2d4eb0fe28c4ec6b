// A skinned window inside the drawn surface: a framed box with a caption and
// a close button, moved by dragging its body.
#pragma once

#include "gui/uQXGUIButton.h"
#include "gui/uQXGUIControl.h"

class TQXGUIForm : public TQXGUIControl {
public:
    const char* ClassName() const override { return "TQXGUIForm"; }

    void Init() override;
    void ChildRemoved(int Index, TQXGUIObject* Child) override;
    void Resized() override;
    void Paint() override;
    void MouseEnter() override;
    void MouseLeave() override;
    std::string SkinName() const override { return "window"; }
    void MouseEvent(TPoint Point, int32_t Kind, int32_t Shift, int32_t Button) override;
    void KeyEvent(int32_t Key, int32_t Kind, int32_t Shift) override;

    // Shows the form and gives it its parent's focus.
    void Show();
    void Hide();

    int32_t DragX() const { return FDragX; }
    int32_t DragY() const { return FDragY; }
    bool Dragging() const { return FDragging; }
    bool Resizing() const { return false; }
    TQXGUIButton* CloseButton() const { return FCloseButton; }

private:
    int32_t FDragX = 0;
    int32_t FDragY = 0;
    bool FDragging = false;
    TQXGUIButton* FCloseButton = nullptr; // a child, owned by the tree
};
