/*
 * Draws framed boxes and single pictures from the skin pieces that the items in Themes own.
 * GetPiece finds each piece by name and index and falls back to a shared empty bitmap, whose zero
 * size lets a frame with missing items draw what it has. DrawSkinFrame fills all 13 slots before
 * it draws, then lays the edges and last stretches the background between them.
 */
#include "gui/uQXSkinEngine.h"

TQXCustomGamesSkin::TQXCustomGamesSkin() = default;
TQXCustomGamesSkin::~TQXCustomGamesSkin() = default;

TBitmap32& TQXCustomGamesSkin::GetPiece(const std::string& Name, int Index) {
    TQXThemeBitmapItem* item = Themes.FindByName(Name);
    if (!item) return Themes.EmptyBitmap;
    return item->Piece(Index);
}

void DrawSkinRow(TBitmap32& Target, const TBitmap32& First, const TBitmap32& Middle, const TBitmap32& Last,
                 int Y, int X0, int X1) {
    First.DrawTo(Target, X0, Y);
    const int end = X1 - Last.Width();
    if (!Middle.Empty()) {
        const int w = Middle.Width();
        int x = X0 + First.Width();
        // The strict comparison leaves the last tile to the cut below, even one that fits exactly.
        // From 0 to 100 with caps 10 wide and a middle 30 wide, end is 90: whole tiles at 10 and
        // 40, then a part 20 wide at 70.
        for (; x + w < end; x += w)
            Middle.DrawTo(Target, x, Y);
        if (x < end) Middle.DrawTo(Target, x, Y, TRect{0, 0, end - x, Middle.Height()});
    }
    Last.DrawTo(Target, end, Y);
}

void DrawSkinColumn(TBitmap32& Target, const TBitmap32& First, const TBitmap32& Middle, const TBitmap32& Last,
                    int X, int Y0, int Y1) {
    First.DrawTo(Target, X, Y0);
    const int end = Y1 - Last.Height();
    if (!Middle.Empty()) {
        const int h = Middle.Height();
        int y = Y0 + First.Height();
        for (; y + h < end; y += h)
            Middle.DrawTo(Target, X, y);
        if (y < end) Middle.DrawTo(Target, X, y, TRect{0, 0, Middle.Width(), end - y});
    }
    Last.DrawTo(Target, X, end);
}

namespace {
// Stretches piece over rect with nearest-neighbour sampling and its own draw
// mode.
void StretchNearest(TBitmap32& Target, TBitmap32& Piece, const TRect& Rect) {
    if (Piece.Empty() || Rect.IsEmpty()) return;
    const TResamplerKind kept = Piece.Resampler;
    // The piece outlives this call and may be drawn elsewhere, so its own resampler is put back
    // afterwards.
    Piece.Resampler = TResamplerKind::rkNearest;
    Piece.DrawTo(Target, Rect);
    Piece.Resampler = kept;
}
} // namespace

void TQXCustomGamesSkin::DrawSkinFrame(TBitmap32& Target, const TRect& Rect, const std::string& Name) {
    auto w = [this](int k) { return Slots[size_t(k)]->Width(); };
    auto h = [this](int k) { return Slots[size_t(k)]->Height(); };
    auto s = [this](int k) -> const TBitmap32& { return *Slots[size_t(k)]; };
    const int L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom;

    if (!Name.empty() && Name[0] == '@') {
        const std::string item = Name.substr(1);
        // Slots 0 to 2 are the top row, 3 to 5 the left column, 6 to 8 the right column, 9 to 11
        // the bottom row, 12 the background. A later lookup splits only items without pieces, so
        // pointers already stored stay valid.
        for (int k = 0; k < 13; ++k)
            Slots[size_t(k)] = &GetPiece(item, k);
        DrawSkinRow(Target, s(0), s(1), s(2), T, L, R);
        DrawSkinRow(Target, s(9), s(10), s(11), B - h(9), L, R);
        DrawSkinColumn(Target, s(3), s(4), s(5), L, T + h(0), B - h(9));
        DrawSkinColumn(Target, s(6), s(7), s(8), R - w(6), T + h(0), B - h(11));
    } else {
        const char* parts[4] = {"_top", "_left", "_right", "_bottom"};
        for (int p = 0; p < 4; ++p)
            for (int k = 0; k < 3; ++k)
                Slots[size_t(3 * p + k)] = &GetPiece(Name + parts[p], k);
        Slots[12] = &GetPiece(Name + "_background", 0);
        DrawSkinRow(Target, s(0), s(1), s(2), T, L, R);
        // Here the side columns run down to B and the bottom row starts beside them; in the '@'
        // form both rows take the full width.
        DrawSkinRow(Target, s(9), s(10), s(11), B - h(9), L + w(5), R - w(11));
        DrawSkinColumn(Target, s(3), s(4), s(5), L, T + h(0), B);
        DrawSkinColumn(Target, s(6), s(7), s(8), R - w(6), T + h(0), B);
    }
    StretchNearest(Target, *Slots[12], TRect{L + w(3), T + h(0), R - w(6), B - h(9)});
}

void TQXCustomGamesSkin::DrawSkinImage(TBitmap32& Target, const TRect& Rect, int Index,
                                       const std::string& Name) {
    StretchNearest(Target, GetPiece(Name, Index), Rect);
}

TQXGamesSkin& GamesSkin() {
    static TQXGamesSkin skin;
    return skin;
}
