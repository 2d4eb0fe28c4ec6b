/*
 * Plays frames in two stages. NextFrame advances FTick, draws the frame that is due into
 * FrameBitmap and raises FFrameVersion; Compose then lays FrameBitmap out into Image, unless
 * version, size and layout are those of the last time. Paint and UpdateStretched run both before
 * handing over to the base class. FTick 0 means that the cycle has yet to start.
 */
#include "gui/uQXGUIAnimatedImage.h"

TQXGUIAnimatedImage::TQXGUIAnimatedImage() {
    FrameBitmap.Resampler = TResamplerKind::rkLanczos;
}

void TQXGUIAnimatedImage::SetLayout(uint8_t Value) {
    if (Value == FLayout) return;
    FLayout = Value;
    Invalidate();
}

void TQXGUIAnimatedImage::FramesChanged() {
    FTick = 0;
    // This points into the items of Frames, so it must not outlive a replaced frame.
    FCurrentFrame = nullptr;
    Invalidate();
}

void TQXGUIAnimatedImage::NextFrame() {
    const TQXBitmapOwnedCollection& items = Frames.Items();
    if (!FEnabled || items.Count() == 0) return;
    if (items.Count() == 1) {
        // A still picture: drawn once onto a transparent frame.
        if (FTick != 0) return;
        FrameBitmap.SetSize(Frames.LogicalWidth(), Frames.LogicalHeight());
        FrameBitmap.Clear(0);
        const TQXCustomBitmapItem* frame = items.Item(0);
        frame->Bitmap.DrawTo(FrameBitmap, frame->OffsetLeft, frame->OffsetTop);
        FCurrentFrame = frame;
        FTick = 1;
        ++FFrameVersion;
        return;
    }
    // Only the start of a cycle clears the canvas; later frames are drawn over what is there, so a
    // frame may cover just a part.
    if (FTick == 0) {
        FrameBitmap.SetSize(Frames.LogicalWidth(), Frames.LogicalHeight());
        FrameBitmap.Clear(Color32FromColor(Frames.BackgroundColor()));
        ++FFrameVersion;
    }
    ++FTick;
    // The delays are subtracted in turn until the tick is used up. With two delays of 100, ticks 1
    // to 100 show item 0, 101 to 200 item 1, and 201 ends the cycle. A frame with Delay 0 is
    // passed over.
    int64_t s = FTick;
    for (int i = 0; i < items.Count(); ++i) {
        const TQXCustomBitmapItem* frame = items.Item(i);
        s -= frame->Delay;
        if (s <= 0) {
            if (frame != FCurrentFrame) {
                FCurrentFrame = frame;
                frame->Bitmap.DrawTo(FrameBitmap, frame->OffsetLeft, frame->OffsetTop);
                ++FFrameVersion;
            }
            return;
        }
    }
    // Every delay used up: the next step starts the cycle again.
    FTick = 0;
}

void TQXGUIAnimatedImage::Compose() {
    if (FrameBitmap.Empty()) return;
    if (FComposedVersion == FFrameVersion && FComposedWidth == Image.Width() &&
        FComposedHeight == Image.Height() && FComposedLayout == FLayout)
        return;
    const TColor32 grey = Color32(127, 127, 127);
    switch (FLayout) {
    case alTopLeft:
        Image.Clear(grey);
        FrameBitmap.DrawTo(Image, 0, 0);
        break;
    case alCentered:
        Image.Clear(grey);
        // A frame larger than Image gets a negative offset and loses both edges: width 100 and
        // frame 140 give -20.
        FrameBitmap.DrawTo(Image, (Image.Width() - FrameBitmap.Width()) / 2,
                           (Image.Height() - FrameBitmap.Height()) / 2);
        break;
    case alTiled: {
        const int fw = FrameBitmap.Width(), fh = FrameBitmap.Height();
        // Rounded up so that the tiles cover all of Image: width 100 with frames of 40 gives 3
        // columns, 120 wide.
        const int cols = (Image.Width() + fw - 1) / fw, rows = (Image.Height() + fh - 1) / fh;
        TBitmap32 tiles(cols * fw, rows * fh);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                FrameBitmap.DrawTo(tiles, c * fw, r * fh);
        tiles.DrawTo(Image, 0, 0);
        break;
    }
    case alStretched:
        FrameBitmap.DrawTo(Image, Image.BoundsRect());
        break;
    default:
        break;
    }
    FComposedVersion = FFrameVersion;
    FComposedWidth = Image.Width();
    FComposedHeight = Image.Height();
    FComposedLayout = FLayout;
}

void TQXGUIAnimatedImage::Resized() {
    // FFrameVersion starts at 1 and only grows, so 0 forces the next Compose even when the size is
    // the same.
    FComposedVersion = 0; // Image was made anew
    TQXGUIImage::Resized();
}

void TQXGUIAnimatedImage::Paint() {
    // Painting starts a cycle but does not advance a running one; that takes calls of NextFrame.
    if (FTick == 0) NextFrame();
    Compose();
    TQXGUIImage::Paint();
}

void TQXGUIAnimatedImage::UpdateStretched() {
    if (FrameBitmap.Empty()) NextFrame();
    Compose();
    TQXGUIImage::UpdateStretched();
}
