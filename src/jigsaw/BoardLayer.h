#pragma once
// A run of piece draws that repeats unchanged from one paint to the next
// (the resting pieces, or a carried group that only moves), kept as what it
// gives over one colour. Blending is not associative, so the kept image is
// used only where the pixels under it are exactly that colour: there it is,
// bit for bit, what drawing the run again would give. Anywhere else the run
// is drawn as before.
#include <cstdint>
#include <vector>

#include "platform/Bitmap32.h"

class TBoardLayer {
public:
    // What identifies a run: every value its draws depend on, in order.
    using TKey = std::vector<int64_t>;

    // Whether the kept image is of this run.
    bool Holds(const TKey& Key) const;
    // Whether the run may be kept now: a run seen once (the first frame of
    // a drag) is drawn, one seen in the last paint too is kept, unless a try
    // with it failed a few paints ago.
    bool MayKeep(const TKey& Key);
    // The run could not be kept or shown (something other than the colour
    // lay under it): nothing is kept, and the run waits before a new try.
    void Failed();
    // Takes a run whose draws stay inside Rects (layer coordinates): only
    // there can the run change a pixel, so only there need the pixels under
    // it be the colour, which is what Target has there now, the layer's
    // origin at At. False (and nothing kept) when that is not one colour.
    bool Begin(const TKey& Key, const std::vector<TRect>& Rects, const TBitmap32& Target, TPoint At);
    // The image to draw the run into (filled with the colour, with Target's
    // modes), its layer point (x, y) at (x - Bounds().Left, y - Bounds().Top).
    TBitmap32& Image(const TBitmap32& Target);
    // The run is drawn: notes where the image differs from the colour.
    void End();
    // Whether every pixel of Target under the run, its layer origin at At,
    // is the colour.
    bool Covers(const TBitmap32& Target, TPoint At) const;
    // Copies the image into Target (its layer origin at At) when Covers
    // holds, and sets Shown to the area of Target it covers; false, with
    // Target as it was, when it does not.
    bool Show(TBitmap32& Target, TPoint At, TRect& Shown) const;
    // Gives the image's memory back.
    void Clear();
    bool Empty() const { return FImage.Empty(); }
    const TRect& Bounds() const { return FBounds; }

private:
    TKey FKey, FSeen;
    int FPause = 0; // paints until the next try
    TColor32 FColour = 0;
    TRect FBounds;
    TBitmap32 FImage;
    // Per image row y, runs [x0, x1) of image columns:
    // Runs[RowStart[y] .. RowStart[y + 1]), two values each.
    struct TRuns {
        std::vector<int32_t> RowStart, Runs;
    };
    TRuns FTouched; // what the draws may change
    TRuns FChanged; // where the image is not the colour (within FTouched)
    // f(image row, x0, x1, image column of x0) for the runs of target row Y,
    // clipped to Area, the image's corner at Corner; stops when f is false.
    template <class F>
    bool ForRowRuns(const TRuns& Runs, const TRect& Area, TPoint Corner, int Y, F&& f) const;
};

// Whether boards keep layers (true by default); tests and benchmarks turn
// it off to compare with and to measure the plain paint. Returns the
// previous setting.
bool SetBoardLayersEnabled(bool Enable);
bool BoardLayersEnabled();
