// The process-wide engine attached to a fake paint box for one test.
#pragma once

#include "fakes/FakeGui.h"
#include "gui/uQXGR32GraphicEngine.h"
#include "gui/uQXGraphicEngine.h"

struct TAttachedEngine {
    TFakePaintBoxParent Parent;
    TFakeTextRenderer Text;
    // Set from the parent after Attach; not to be used once Detach has freed the box.
    TFakePaintBox* Box = nullptr;

    TAttachedEngine(int width, int height) {
        GraphicEngine().Attach(Parent);
        Box = Parent.Last;
        GraphicEngine().SetSize(width, height);
        GraphicEngine().SetTextRenderer(&Text);
        // A size change asks for a repaint, so the record is emptied to let tests count from zero.
        Box->Invalidations.clear();
    }
    // The engine outlives this object, so it must let go of Text and Parent before those members
    // are destroyed.
    ~TAttachedEngine() {
        GraphicEngine().SetTextRenderer(nullptr);
        GraphicEngine().SetPopupMenu(nullptr);
        GraphicEngine().Detach();
    }
    TAttachedEngine(const TAttachedEngine&) = delete;
    TAttachedEngine& operator=(const TAttachedEngine&) = delete;

    TBitmap32& Buffer() { return Box->Buffer(); }
};
