// The pieces' images for painting a zoomed board: per piece and rotation the
// image and its shadow at full size (decoded) and box-filtered down to 1/2,
// 1/4 ... 1/32, each made on first use and kept while it fits the budget, so
// that a distant zoom never scales a full-size image per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pieces/uQXJigsawTypes.h"
#include "platform/Bitmap32.h"

class TWorkerPool;

// A piece's image at one level, and per row the columns that are not wholly
// transparent (start, end; equal for an empty row), so that drawing skips
// the corners around knobs and blanks.
struct TScaledImage {
    TBitmap32 Bitmap;
    std::vector<uint16_t> RowStart, RowEnd;
};

class TScaledPieceImages {
public:
    // Level L is the image at 1/2^L; 0 is full size.
    static constexpr int kLevels = 5;
    // What is kept of images not drawn in the last frame.
    static constexpr size_t kBudgetBytes = size_t(64) << 20;

    // The level to draw at Zoom: the smallest image at or above it.
    static int LevelFor(double Zoom);

    // The image of P turned by Rotation at Level (straight ARGB, blend mode);
    // Cell names P (row * columns + column). Empty when P has no image there.
    const TScaledImage& Image(const TPiece& P, int32_t Cell, int Rotation, int Level);
    // The same of P's shadow (P.Shadows[Rotation], already made), its grey
    // and alphas as pixels.
    const TScaledImage& Shadow(const TPiece& P, int32_t Cell, int Rotation, int Level);
    // That level's image (or shadow) sampled onto W x H client pixels at
    // Zoom, the middle of the first lying (QX, QY) board pixels from the
    // image's top-left. Kept while the zoom and that phase stay, as they do
    // for every resting piece in a steady view, so most frames only blend.
    const TScaledImage& Sampled(const TPiece& P, int32_t Cell, int Rotation, int Level, bool Shadow,
                                double Zoom, double QX, double QY, int W, int H);

    // The images at Level of the listed pieces (piece and cell, each in the
    // turn it lies in) that are not made yet, made at once on Pool: what
    // drawing them one by one makes, for a first frame at a level that draws
    // them all. Pieces without their turn's coded image are left to be made
    // as they are drawn.
    void Prepare(const std::vector<std::pair<const TPiece*, int32_t>>& Pieces, int Level, TWorkerPool& Pool);

    // A frame starts: what no frame drew lately goes once over the budget.
    // References given out before stay valid until the next BeginFrame.
    void BeginFrame();
    // The pieces changed: everything is made again.
    void Clear();
    size_t Bytes() const { return FBytes; }
    size_t Count() const { return FEntries.size(); }

private:
    struct TEntry {
        TScaledImage Image;
        uint64_t Frame = 0;
        // what a sampled image was sampled for
        double Zoom = 0, QX = 0, QY = 0;
        int Level = -1;
    };
    static size_t BytesOf(const TScaledImage& Image);
    // P's coded image of turn R decoded into Full (its size); false when P
    // holds none.
    static bool DecodeTurn(const TPiece& P, int R, TBitmap32& Full);
    // The image at Level > 0 made from the full-size one.
    static void ScaleDown(const TBitmap32& Full, int Level, TScaledImage& Image);
    static uint64_t Key(int32_t Cell, int Rotation, int Level, bool Shadow);
    // The entry, made on first use: Fill draws the full-size W x H picture
    // (false when there is none).
    template <class TFill>
    const TScaledImage& Make(int32_t Cell, int Rotation, int Level, bool Shadow, int W, int H, TFill&& Fill);

    std::unordered_map<uint64_t, TEntry> FEntries;
    size_t FBytes = 0;
    uint64_t FFrame = 1;
    TBitmap32 FDecoded;            // a full-size image being scaled down
    std::vector<int32_t> FColumns; // the source column of each sampled one
};

// The rows' visible spans of Image.Bitmap.
void FindRowSpans(TScaledImage& Image);

// N pixels of Src composited onto Dst with the master alpha: merged (Merge)
// or blended.
void CompositeRow(const TColor32* Src, TColor32* Dst, int N, uint8_t MasterAlpha, bool Merge);
// Composites Image with its top-left at (X, Y) of Dst (Dst's combine mode),
// row by row over the visible spans only.
void BlendSpans(const TScaledImage& Image, TBitmap32& Dst, int X, int Y, uint8_t MasterAlpha);

// Box-filters Source (straight ARGB) down by 2^Level: each pixel the mean of
// its square, colours weighted by alpha; the last row and column take what
// is left of the source, counted as transparent beyond it.
void BoxFilterDown(const TBitmap32& Source, int Level, TBitmap32& Target);
