// A drawn picture composed from the frames of a bitmap collection, laid out
// top-left, centred, tiled or stretched.
#pragma once

#include <cstdint>

#include "gui/uQXBitmap.h"
#include "gui/uQXGUIImage.h"

enum : uint8_t { alTopLeft = 0, alCentered = 1, alTiled = 2, alStretched = 3 };

class TQXGUIAnimatedImage : public TQXGUIImage {
public:
    TQXGUIAnimatedImage();
    const char* ClassName() const override { return "TQXGUIAnimatedImage"; }

    void Resized() override;
    void Paint() override;
    void UpdateStretched() override;
    // One animation step.
    virtual void NextFrame();
    // Frames were replaced: the next paint starts again from the first.
    void FramesChanged();
    // FrameBitmap laid out into Image.
    void Compose();

    uint8_t Layout() const { return FLayout; }
    void SetLayout(uint8_t Value);
    int32_t Tick() const { return FTick; }
    const TQXCustomBitmapItem* CurrentFrame() const { return FCurrentFrame; }

    // The composed current frame (Lanczos resampling).
    TBitmap32 FrameBitmap;
    TQXBitmapCollection Frames;

private:
    uint8_t FLayout = alTopLeft;
    int32_t FTick = 0;
    const TQXCustomBitmapItem* FCurrentFrame = nullptr;
    // Compose runs at every paint; it redoes the work only when the frame,
    // the size or the layout changed since the last time.
    uint64_t FFrameVersion = 1;
    uint64_t FComposedVersion = 0;
    int FComposedWidth = -1, FComposedHeight = -1;
    uint8_t FComposedLayout = 255;
};
