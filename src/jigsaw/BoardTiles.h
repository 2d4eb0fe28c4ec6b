// The resting pieces of a zoomed board kept as square tiles of zoomed-board
// pixels, each what its pieces give drawn over what lay under them. A tile
// is drawn again only when the list of draws that touch it changes (a piece
// moved, turned, joined, marked or restacked there), so a steady view only
// copies, and a pan moves the tiles along, since the zoomed board's pixels
// do not change with the view's offset. Blending is not associative: a
// tile is shown only where the buffer holds exactly the pixels it was drawn
// over, and is drawn again over the buffer's pixels when they differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "jigsaw/ScaledPieceImages.h"
#include "platform/Bitmap32.h"

// One draw of the resting pass: what it draws, and where in zoomed-board
// pixels (the image's top-left and extent).
struct TTileDraw {
    int32_t Cell = 0;
    int32_t Rotation = 0;
    TRect At;
    // the piece's coded image at that turn (a new one is another draw)
    intptr_t Image = 0;
    int32_t ImageSize = 0;
    friend bool operator==(const TTileDraw&, const TTileDraw&) = default;
};

class TBoardTiles {
public:
    // What every draw depends on besides its own fields (the zoom, the
    // buffer's combine mode, the set of pieces).
    using TKey = std::vector<int64_t>;
    // The image a draw blends (nullptr: it draws nothing).
    using TImageOf = std::function<const TScaledImage*(const TTileDraw&)>;

    static constexpr int kDefaultSize = 256;
    // Tiles not shown in the paint kept while they fit this.
    static constexpr size_t kBudgetBytes = size_t(48) << 20;

    // Tiles of Size x Size pixels (Size rounded up to a power of two, at
    // least 8).
    explicit TBoardTiles(int Size = kDefaultSize);

    // A paint of Bounds of the buffer starts, zoomed-board pixel p at the
    // buffer's p + Offset; View is the zoomed pixel at the control's
    // top-left (a pan changes it, a paint of part of the buffer only
    // changes Offset). Another key than the last paint's drops every tile;
    // the tiles of a key are made from its second paint on, so a zoom that
    // changes every frame makes none. Over pixels that are not one colour a
    // pan needs every tile drawn again: the paints of a pan draw the pieces
    // one by one, and the tiles are taken again once the view stays.
    // False: this paint draws the pieces itself.
    bool Begin(const TKey& Key, const TRect& Bounds, TPoint Offset, TPoint View);
    // The tiles the paint shows, in zoomed-board pixels: draws outside it
    // need not be added.
    const TRect& Span() const { return FSpan; }
    // The paint's resting draws, bottom first.
    void Add(const TTileDraw& Draw);
    // Shows the tiles on Bounds of Target: each tile whose draws changed, or
    // whose pixels under it did, is drawn again first. False, with nothing
    // written, when the tiles to be drawn again are more than four times
    // the paint's area (a move's small part of the buffer): that paint
    // draws the pieces itself, and the tiles wait for a larger one.
    bool Show(TBitmap32& Target, const TImageOf& ImageOf);
    // Gives every tile's memory back.
    void Clear();

    size_t Bytes() const { return FBytes; }
    size_t Count() const { return FTiles.size(); }
    // Tiles drawn since the cache was made (for tests and measurements).
    uint64_t Drawn() const { return FDrawn; }

private:
    struct TTile {
        TRect Rect; // zoomed-board pixels
        TBitmap32 Pixels;
        // What lay under the tile within UnderRect: one colour (then the
        // whole tile), or Under's pixels.
        TRect UnderRect;
        bool UnderFlat = false;
        TColor32 UnderColour = 0;
        TBitmap32 Under;
        // Per tile row the columns the draws may change.
        std::vector<uint16_t> SpanStart, SpanEnd;
        std::vector<TTileDraw> Draws, Next;
        bool Made = false;
        uint64_t Shown = 0; // the paint it was last shown in
    };
    static uint64_t KeyOf(int32_t TX, int32_t TY);
    static size_t BytesOf(const TTile& Tile);
    // Whether Target holds the tile's under pixels wherever Need (zoomed)
    // may be changed.
    bool UnderHolds(const TTile& Tile, const TBitmap32& Target, TPoint Offset, const TRect& Need) const;
    // Takes the pixels under the tile within Need from Target.
    void TakeUnder(TTile& Tile, const TBitmap32& Target, TPoint Offset, const TRect& Need);
    // Draws the tile's Draws over its under pixels.
    void Draw(TTile& Tile, const TBitmap32& Target, const TImageOf& ImageOf);
    // Drops the tiles not in this paint, oldest first, while over the budget.
    void Trim();
    // The tile's columns [S, E) of row Y (zoomed) that its draws may change, within Need.
    bool RowSpan(const TTile& Tile, int32_t Y, const TRect& Need, int32_t& S, int32_t& E) const;

    // The tile column or row of a pixel.
    int32_t TileOf(int32_t Pixel) const;

    enum class TPlan : uint8_t { None, Copy, Draw, Take };
    std::vector<TPlan> FPlan; // per visible tile, in Show

    int FShift = 3, FSize = 8;
    TKey FKey;
    TRect FArea, FSpan; // zoomed-board pixels: the buffer's, the tiles'
    TPoint FOffset, FView;
    bool FPlainPans = false; // the last paint's tiles lay over more than one colour
    int32_t FTX0 = 0, FTY0 = 0, FColumns = 0, FRows = 0;
    std::vector<TTile*> FVisible; // the span's tiles, row by row
    std::unordered_map<uint64_t, TTile> FTiles;
    size_t FBytes = 0;
    uint64_t FPaint = 0, FDrawn = 0;
};
