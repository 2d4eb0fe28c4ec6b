/*
 * Starts the tree's root disabled and paints everything from its position.
 */
#include "gui/uQXGUIWorkspace.h"

void TQXGUIWorkspace::Init() {
    TQXGUIControl::Init();
    SetEnabled(false);
}

void TQXGUIWorkspace::PaintAll() {
    PaintTree(TPoint{FLeft, FTop});
}
