/*
 * Holds the pieces of one puzzle and their stacking order, and lets the player pick, carry, turn
 * and join them or has them moved into place by timer ticks. Most methods name a piece by its
 * cell, row * column count + column; the flagged cells, the stack ranks and the bucket grid over
 * positions are derived from the pieces and rebuilt on demand once stale. Code that changes a
 * position, turn or flag must therefore report it through PieceMoved, PositionsChanged or
 * FlagsChanged. A press selects a group, moves shift it, and Drop snaps it, settles the board and
 * checks for a win. Pieces are set before Start, which builds the stack from the grid it finds.
 */
#include "jigsaw/uQXJigsawBoard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "framework/uQXFunc.h"
#include "gui/uQXGraphicEngine.h"
#include "jigsaw/BoardTiles.h"
#include "jigsaw/ScaledPieceImages.h"
#include "pieces/uRLE.h"
#include "pieces/uSprCreator2.h"
#include "platform/Services.h"

namespace {
// Copying through memcpy reads a word at any byte address without breaking alignment or aliasing
// rules.
inline uint32_t LoadWord(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// The pixel at Index of a coded image, without decoding the rest of it.
TColor32 CodedPixel(const std::vector<uint8_t>& Coded, int32_t CodedSize, int64_t Index) {
    const int32_t size = std::min<int64_t>(CodedSize, int64_t(Coded.size()));
    if (size <= 0) return 0;
    const uint8_t* p = Coded.data();
    // Bytes at the end that do not fill a whole word are left out, so each later read is of a full
    // word.
    const uint8_t* const end = p + (size - size % 4);
    int64_t at = 0;
    // A run starts with its length in pixels. If the next word is 0 the run is empty and takes 8
    // bytes; otherwise that many pixel words follow. For the words 3, 0, 2, A, B, indexes 0 to 2
    // give 0, index 3 gives A, index 4 gives B, and index 5 runs off the end and gives 0. A run of
    // pixels can therefore not begin with a zero pixel.
    while (end - p >= 8) {
        const int64_t n = LoadWord(p);
        if (LoadWord(p + 4) == 0) {
            if (Index < at + n) return 0;
            p += 8;
        } else {
            p += 4;
            // A length greater than the words left is cut to them, so a damaged image cannot lead
            // the read past its end.
            const int64_t avail = (end - p) / 4;
            if (Index < at + std::min(n, avail)) return LoadWord(p + 4 * (Index - at));
            p += 4 * std::min(n, avail);
        }
        at += n;
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------- life

TQXCustomJigsawBoard::TQXCustomJigsawBoard() : FAnimationTimer(std::make_unique<TQXThreadTimer>()) {}

TQXCustomJigsawBoard::~TQXCustomJigsawBoard() {
    // A tick being handed over while the worker ends must find nothing to do.
    FAnimationTimer->SetEnabled(false);
    FAnimationTimer->OnTimer = nullptr;
}

void TQXCustomJigsawBoard::Init() {
    TQXAppControlLayerItem::Init();
    FScratch.DrawMode = TDrawMode::dmBlend;
    FScratch.Resampler = TResamplerKind::rkLinear;
    FShadow.DrawMode = TDrawMode::dmBlend;
    FCanvas.DrawMode = TDrawMode::dmBlend;
    // Division by 25 as a table: 25 bytes of 255 add up to 6375, whose entry is 255, and the last
    // entry, 6399, also gives 255, so each quotient fits a byte.
    FBlurTable.resize(6400);
    for (size_t i = 0; i < FBlurTable.size(); ++i)
        FBlurTable[i] = uint8_t(i / 25);
    // Without a view, Magnet is how many board pixels a piece may be off on each axis and still
    // snap. RotationStep is in degrees, so a quarter turn takes 9 ticks, and AutoMoveStep is the
    // most a piece moves along each axis in one tick.
    Magnet = 6;
    RotationStep = 10;
    AutoMoveStep = 15;
    FAnimationTimer->SetEnabled(false);
    // Bit 0: the control tree routes mouse events here (images clear it).
    InputFlags = 3;
}

void TQXCustomJigsawBoard::Done() {
    // The timer is stopped and unhooked before the pieces go, so no new tick is started on an
    // emptied grid.
    FAnimationTimer->SetEnabled(false);
    FAnimationTimer->OnTimer = nullptr;
    FreePieces();
    TQXAppControlLayerItem::Done();
}

// ---------------------------------------------------------------- pieces

void TQXCustomJigsawBoard::Scatter(TPieces& Pieces, int32_t AreaWidth, int32_t AreaHeight, bool Rotation) {
    for (auto& row : Pieces)
        for (TPiece& p : row) {
            // The turn is drawn before the position because the image's width and height, which
            // the deal position depends on, change with it.
            p.Rotation = p.StartRotation = Rotation ? uint8_t(StandardFunc().Random(4)) : 0;
            p.Joined = false;
            p.X = DealPosition(AreaWidth, p.ImageWidth(p.Rotation));
            p.Y = DealPosition(AreaHeight, p.ImageHeight(p.Rotation));
            p.StartX = p.X;
            p.StartY = p.Y;
        }
}

// One body serves both SetPieces overloads: an lvalue source is copied, an rvalue source gives up
// its image buffers. The source must not be the board's own grid, since FreePieces empties that
// before anything is read.
template <class TSource> void TQXCustomJigsawBoard::TakePieces(TSource&& Source, int32_t Cols, int32_t Rows) {
    // Moved from when the caller gives the grid away, copied otherwise.
    constexpr bool kMove = !std::is_lvalue_reference_v<TSource>;
    FreePieces();
    Cols = std::max(Cols, 0);
    Rows = std::max(Rows, 0);
    // The grid must hold what it claims; a short source gives a smaller board.
    Rows = std::min<int32_t>(Rows, int32_t(Source.size()));
    // The shortest row sets the column count, so the grid stays rectangular: rows of 5, 4 and 5
    // pieces give 4 columns.
    for (int32_t r = 0; r < Rows; ++r)
        Cols = std::min<int32_t>(Cols, int32_t(Source[size_t(r)].size()));
    // If one side is empty both counts become 0, so there are never rows without columns.
    if (Rows == 0 || Cols == 0) Rows = Cols = 0;
    // Stacking entries hold 16-bit cells.
    Cols = std::min(Cols, 65535);
    Rows = std::min(Rows, 65535);
    FColCount = Cols;
    FRowCount = Rows;
    FPieces.assign(size_t(Rows), std::vector<TPiece>(size_t(Cols)));
    // NoRotation must be set before the pieces are handed over: with it only the unturned image
    // and shadow, slot 0, are taken.
    const int slots = NoRotation ? 1 : 4;
    for (int32_t r = 0; r < Rows; ++r)
        for (int32_t c = 0; c < Cols; ++c) {
            auto& s = Source[size_t(r)][size_t(c)];
            TPiece& d = FPieces[size_t(r)][size_t(c)];
            d.LeftShape = s.LeftShape;
            d.TopShape = s.TopShape;
            d.RightShape = s.RightShape;
            d.BottomShape = s.BottomShape;
            d.X = s.X;
            d.Y = s.Y;
            d.HomeX = s.HomeX;
            d.HomeY = s.HomeY;
            d.StartX = s.StartX;
            d.StartY = s.StartY;
            d.Width = s.Width;
            d.Height = s.Height;
            d.Rotation = uint8_t(s.Rotation & 3);
            d.StartRotation = s.StartRotation;
            d.Joined = s.Joined;
            d.Tray = s.Tray; // a piece in a tray is not on the board
            d.Visible = s.Tray == 0;
            d.TopExtent = s.TopExtent;
            d.RightExtent = s.RightExtent;
            d.BottomExtent = s.BottomExtent;
            d.LeftExtent = s.LeftExtent;
            d.PixelCount = s.PixelCount;
            d.ShadowGreys = s.ShadowGreys;
            // Column and row come from the place in the grid, not from the source, because cell
            // numbers are computed from them and must lead back to the same piece.
            d.Col = c;
            d.Row = r;
            d.Rotating = d.Marked = d.Selected = false;
            for (int slot = 0; slot < slots; ++slot) {
                // The stated size is trusted only as far as the buffer reaches, and a negative one
                // counts as 0: a claim of 100 bytes with 80 present takes 80.
                const size_t bytes = std::min(size_t(std::max(s.ImageSizes[slot], 0)), s.Images[slot].size());
                if (bytes > 0) {
                    if constexpr (kMove) {
                        d.Images[slot] = std::move(s.Images[slot]);
                        d.Images[slot].resize(bytes);
                    } else {
                        d.Images[slot].assign(s.Images[slot].begin(),
                                              s.Images[slot].begin() + ptrdiff_t(bytes));
                    }
                    d.ImageSizes[slot] = int32_t(bytes);
                }
                // A shadow buffer shorter than the piece is remade when needed.
                if (s.PixelCount > 0 && s.Shadows[slot].size() >= size_t(s.PixelCount)) {
                    if constexpr (kMove) {
                        d.Shadows[slot] = std::move(s.Shadows[slot]);
                        d.Shadows[slot].resize(size_t(s.PixelCount));
                    } else {
                        d.Shadows[slot].assign(s.Shadows[slot].begin(),
                                               s.Shadows[slot].begin() + s.PixelCount);
                    }
                }
            }
        }
    // The old stack names cells of the old grid. Until InitZOrder fills it again no piece has a
    // rank, so StackIn returns nothing and HitTest finds no piece.
    FZOrder.clear();
    FRankStale = true;
    PiecesChanged();
}

void TQXCustomJigsawBoard::SetPieces(const TPieces& Source, int32_t Cols, int32_t Rows) {
    TakePieces(Source, Cols, Rows);
}

void TQXCustomJigsawBoard::SetPieces(TPieces&& Source, int32_t Cols, int32_t Rows) {
    TakePieces(std::move(Source), Cols, Rows);
    // The moved pieces have lost their images, so the caller is left with an empty grid instead of
    // hollow pieces.
    Source.clear();
}

void TQXCustomJigsawBoard::Resized() {
    // The board paints its pieces itself: the image a drawn picture control
    // would size here is never shown, so none is made.
    TQXGUIControl::Resized();
    // without a view the board is the control: the grid covers it anew
    PositionsChanged();
    Invalidate();
    if (!FViewEnabled) return;
    // Only a view still marked as fitted is fitted to the new size; any other keeps what it shows.
    // OnViewChanged is told in both cases.
    if (FFitted) FitAll();
    if (OnViewChanged) OnViewChanged(this);
}

void TQXCustomJigsawBoard::FreePieces() {
    EndJoinFlash();
    if (FScaled) FScaled->Clear();
    if (FTiles) FTiles->Clear();
    ++FPiecesGeneration;
    FRestingLayer.Clear();
    FCarriedLayer.Clear();
    FPieces.clear();
    FZOrder.clear();
    FRankStale = true;
    PiecesChanged();
    FColCount = FRowCount = 0;
    // The remembered pick is a place in the old grid; -1 makes SolveOnePiece choose a piece itself
    // instead of taking whatever now lies there.
    FLastPickedCol = FLastPickedRow = -1;
    FKeyCursor = -1;
    FKeyCarrying = false;
}

int32_t TQXCustomJigsawBoard::SelectedCount() const {
    // The counts are kept beside the flagged list, so asking again costs nothing until a flag
    // changes; the first question after a change walks the grid once.
    EnsureFlags();
    return FSelectedN;
}

int32_t TQXCustomJigsawBoard::MarkedCount() const {
    EnsureFlags();
    return FMarkedN;
}

int32_t TQXCustomJigsawBoard::RotatingCount() const {
    EnsureFlags();
    return FRotatingN;
}

int32_t TQXCustomJigsawBoard::AutoMovingCount() const {
    EnsureFlags();
    return FAutoMovingN;
}

// ---------------------------------------------------------------- indexes

void TQXCustomJigsawBoard::EnsureFlags() const {
    if (!FFlagsStale) return;
    FFlagsStale = false;
    FFlagged.clear();
    FSelectedN = FMarkedN = FRotatingN = FAutoMovingN = 0;
    // This counter equals the cell number only because the pieces are walked row by row. It also
    // leaves the flagged list in ascending cell order.
    int32_t cell = 0;
    ForEachPiece([&](const TPiece& p) {
        if (p.Selected || p.Marked || p.Rotating || p.AutoMoving) FFlagged.push_back(cell);
        FSelectedN += p.Selected;
        FMarkedN += p.Marked;
        FRotatingN += p.Rotating;
        FAutoMovingN += p.AutoMoving;
        ++cell;
    });
}

// The list is rewritten by the next refresh, so a caller that changes flags while walking it needs
// a copy, as RotationTick and AutoMoveTick take.
const std::vector<int32_t>& TQXCustomJigsawBoard::FlaggedCells() {
    EnsureFlags();
    return FFlagged;
}

namespace {

// The right and bottom edges are exclusive, and the size is that of the image in its present turn.
// A turn therefore changes the box even when X and Y stay, and has to be reported to the grid like
// a move.
TRect ImageBox(const TPiece& P) {
    const int r = P.Rotation & 3;
    return TRect{P.X, P.Y, P.X + P.ImageWidth(r), P.Y + P.ImageHeight(r)};
}

} // namespace

void TQXCustomJigsawBoard::EnsureGrid() {
    if (!FGridStale) return;
    FGridStale = false;
    // Buckets of about two pieces a side: a point meets the few pieces of
    // one bucket, and a piece lies in one to four of them.
    int32_t largest = 1;
    // Starting from 1 keeps the bucket size above zero on an empty board. Pieces of at most 120
    // pixels a side give buckets of 240.
    ForEachPiece([&](const TPiece& p) { largest = std::max({largest, p.Width, p.Height}); });
    FGrid.Reset(PieceCount(), TRect{0, 0, BoardWidth(), BoardHeight()}, 2 * largest);
    int32_t cell = 0;
    ForEachPiece([&](const TPiece& p) { FGrid.Place(cell++, ImageBox(p)); });
}

// Must follow a change of X, Y or Rotation, or area searches go on finding the piece at its old
// place. A stale grid needs nothing here, because its rebuild reads the present positions.
void TQXCustomJigsawBoard::PieceMoved(const TPiece& P) {
    if (!FGridStale) FGrid.Place(P.Row * FColCount + P.Col, ImageBox(P));
}

void TQXCustomJigsawBoard::CellsIn(const TRect& Area, std::vector<int32_t>& Out) {
    EnsureGrid();
    FGrid.Collect(Area, Out);
}

void TQXCustomJigsawBoard::EnsureRanks() {
    if (!FRankStale) return;
    FRankStale = false;
    // A rank is the index in the stack, 0 being the top, and INT32_MAX marks a piece that is not
    // stacked. Should a cell be listed twice, its upper entry counts.
    FRank.assign(size_t(PieceCount()), INT32_MAX);
    for (size_t i = 0; i < FZOrder.size(); ++i) {
        const size_t c = size_t(FZOrder[i].Row) * size_t(FColCount) + FZOrder[i].Col;
        if (c < FRank.size() && FRank[c] == INT32_MAX) FRank[c] = int32_t(i);
    }
}

int32_t TQXCustomJigsawBoard::StackRank(int32_t Cell) {
    EnsureRanks();
    if (Cell < 0 || size_t(Cell) >= FRank.size() || FRank[size_t(Cell)] == INT32_MAX) return -1;
    return FRank[size_t(Cell)];
}

// Fills Out with the stacked pieces around Area from the bottom of the stack to the top, which is
// why HitTest walks the result backwards. Both ways of collecting give this same order.
void TQXCustomJigsawBoard::StackIn(const TRect& Area, std::vector<int32_t>& Out) {
    EnsureRanks();
    Out.clear();
    // Much of the board: one walk of the stack costs less than the buckets
    // and the sort.
    EnsureGrid();
    const bool much = FGrid.Share(Area) > 0.125;
    if (!much) FGrid.Collect(Area, Out);
    // The share is only an estimate of the work. If the buckets still hand back more than an
    // eighth of the stack, say over 100 of 800 pieces, the result is thrown away and the stack is
    // walked instead of sorting.
    if (much || Out.size() > FZOrder.size() / 8) {
        Out.clear();
        for (size_t i = FZOrder.size(); i-- > 0;) {
            const int32_t c = FZOrder[i].Row * FColCount + FZOrder[i].Col;
            const TRect& r = FGrid.RectOf(c);
            if (r.Left < Area.Right && Area.Left < r.Right && r.Top < Area.Bottom && Area.Top < r.Bottom)
                Out.push_back(c);
        }
        return;
    }
    // Pieces without a place in the stack have to go before the sort, or their INT32_MAX would put
    // them at the bottom as if stacked.
    std::erase_if(Out, [&](int32_t c) { return FRank[size_t(c)] == INT32_MAX; });
    std::sort(Out.begin(), Out.end(),
              [&](int32_t a, int32_t b) { return FRank[size_t(a)] > FRank[size_t(b)]; });
}

// Collects the pieces joined to S, directly or through others, breadth first; a loose S gives only
// itself. The result is FPending, which the next GroupOf, CollectGroup or CheckWin overwrites.
// Until the next GroupOf, a cell belongs to this group exactly when its FGroupVisits entry equals
// FGroupStamp, and CoveredByOtherGroup relies on that.
const std::vector<int32_t>& TQXCustomJigsawBoard::GroupOf(TPiece& S) {
    const size_t n = size_t(PieceCount());
    if (FGroupVisits.size() != n) FGroupVisits.assign(n, 0);
    // A new stamp makes all earlier visits invalid at once, so the array need not be cleared for
    // each group.
    if (++FGroupStamp == 0) {
        // the stamps went round: none may look visited
        std::fill(FGroupVisits.begin(), FGroupVisits.end(), 0);
        FGroupStamp = 1;
    }
    auto cell = [&](const TPiece& p) { return p.Row * FColCount + p.Col; };
    FPending.clear();
    FPending.push_back(cell(S));
    FGroupVisits[size_t(cell(S))] = FGroupStamp;
    for (size_t k = 0; k < FPending.size(); ++k) {
        TPiece& p = CellPiece(FPending[k]);
        if (!p.Joined) continue;
        TPiece* nb[4];
        const int m = Neighbours(p, nb);
        for (int i = 0; i < m; ++i) {
            const int32_t c = cell(*nb[i]);
            if (FGroupVisits[size_t(c)] != FGroupStamp && IsConnected(p, *nb[i])) {
                FGroupVisits[size_t(c)] = FGroupStamp;
                FPending.push_back(c);
            }
        }
    }
    return FPending;
}

void TQXCustomJigsawBoard::EnsurePieceImage(TPiece& P, uint8_t Rotation) {
    const uint8_t r = Rotation & 3;
    // Without an image maker the board has only the images it was given, and a missing one stays
    // empty.
    if (FImageMaker && P.Images[r].empty()) FImageMaker(P, r, false);
}

void TQXCustomJigsawBoard::EnsurePieceShadow(TPiece& P, uint8_t Rotation) {
    const uint8_t r = Rotation & 3;
    if (!P.Shadows[r].empty()) return;
    if (FImageMaker)
        FImageMaker(P, r, true);
    else if (r == (P.Rotation & 3))
        MakeShadow(P);
}

void TQXCustomJigsawBoard::DropOtherTurns(TPiece& P, int Keep) {
    // Without a maker a dropped image could not be made again, so nothing is dropped.
    if (!FImageMaker) return;
    // the kept turn is made from the others first
    EnsurePieceImage(P, uint8_t(Keep));
    // If the kept turn could not be made, the other turns are the only images left and must stay.
    if (P.Images[size_t(Keep & 3)].empty()) return;
    for (int k = 0; k < 4; ++k)
        if (k != (Keep & 3)) {
            // Swapping with an empty vector gives the memory back; clear() would keep the
            // capacity.
            std::vector<uint8_t>().swap(P.Images[size_t(k)]);
            std::vector<uint8_t>().swap(P.Shadows[size_t(k)]);
            P.ImageSizes[size_t(k)] = 0;
        }
}

// ---------------------------------------------------------------- geometry

TRect TQXCustomJigsawBoard::CellRect(int32_t Row, int32_t Col) const {
    // The piece's box in the solved, unturned picture with its corner at 0, 0. Where an edge is
    // shaped, half of its extent reaches over the cell's border: column 2 with cells 100 wide and
    // a left extent of 40 starts at 200 - 20 = 180.
    const TPiece& p = FPieces[size_t(Row)][size_t(Col)];
    TRect r;
    r.Left = Col * CellWidth - (p.LeftShape != 0 ? p.LeftExtent / 2 : 0);
    r.Top = Row * CellHeight - (p.TopShape != 0 ? p.TopExtent / 2 : 0);
    r.Right = r.Left + p.Width;
    r.Bottom = r.Top + p.Height;
    return r;
}

TRotatedOffset TQXCustomJigsawBoard::RotatedOffset(int32_t Row, int32_t Col) const {
    return RotatedOffset(Row, Col, FPieces[size_t(Row)][size_t(Col)].Rotation);
}

// The top left corner of the piece's box in the picture turned clockwise by Rotation quarters. In
// a 2 by 2 picture of plain 100 pixel cells the top right piece has offset 100, 0 unturned and
// 100, 100 after one quarter, where it lies at the bottom right. Callers use the difference
// between two pieces' offsets, which tells how far apart they belong.
TRotatedOffset TQXCustomJigsawBoard::RotatedOffset(int32_t Row, int32_t Col, uint8_t Rotation) const {
    const TRect a = CellRect(Row, Col);
    const int32_t lastRow = FRowCount - 1, lastCol = FColCount - 1;
    switch (Rotation & 3) {
    case 1:
        return {CellRect(lastRow, Col).Bottom - a.Bottom, a.Left - CellRect(Row, 0).Left};
    case 2:
        return {CellRect(Row, lastCol).Right - a.Right, CellRect(lastRow, Col).Bottom - a.Bottom};
    case 3:
        return {a.Top - CellRect(0, Col).Top, CellRect(Row, lastCol).Right - a.Right};
    default:
        return {a.Left, a.Top};
    }
}

bool TQXCustomJigsawBoard::IsAdjacent(const TPiece& A, const TPiece& B) const {
    return std::abs(A.Col - B.Col) + std::abs(A.Row - B.Row) == 1;
}

bool TQXCustomJigsawBoard::IsConnected(const TPiece& A, const TPiece& B) const {
    // Joined says only that a piece is joined to something, not to which neighbour, so the
    // positions have to confirm each pair.
    if (!IsAdjacent(A, B) || A.Rotation != B.Rotation || !A.Joined || !B.Joined || A.Tray != B.Tray)
        return false;
    const TRotatedOffset oa = RotatedOffset(A.Row, A.Col), ob = RotatedOffset(B.Row, B.Col);
    // Where A belongs according to B: with plain 100 pixel cells, A left of B and B at 350, 40, A
    // is expected at 250, 40. The sum is done in 64 bits so that far-off positions cannot
    // overflow.
    const int64_t ex = int64_t(B.X) - ob.OX + oa.OX, ey = int64_t(B.Y) - ob.OY + oa.OY;
    // Through a view the magnet holds in screen pixels and changes with the
    // zoom; what is joined must not: snapped pieces lie exactly in place.
    const int64_t tolerance = FViewEnabled ? kJoinedTolerance : Magnet;
    return std::llabs(A.X - ex) <= tolerance && std::llabs(A.Y - ey) <= tolerance;
}

// Returns how many neighbours there are inside the grid, fewer than four at its edges. The
// pointers lead into FPieces and are good only until the pieces are replaced.
int TQXCustomJigsawBoard::Neighbours(const TPiece& P, TPiece* Out[4]) {
    int n = 0;
    if (P.Row > 0) Out[n++] = &FPieces[size_t(P.Row - 1)][size_t(P.Col)];
    if (P.Row + 1 < FRowCount) Out[n++] = &FPieces[size_t(P.Row + 1)][size_t(P.Col)];
    if (P.Col > 0) Out[n++] = &FPieces[size_t(P.Row)][size_t(P.Col - 1)];
    if (P.Col + 1 < FColCount) Out[n++] = &FPieces[size_t(P.Row)][size_t(P.Col + 1)];
    return n;
}

TPiece* TQXCustomJigsawBoard::HitTest(int32_t X, int32_t Y) {
    // Only the pieces whose images hold the point, from the top of the stack.
    if (X == INT32_MAX || Y == INT32_MAX) return nullptr; // beyond every piece
    // A one pixel area finds the pieces around the point. The call overwrites FWalkCells, so
    // nobody may call HitTest while walking that list.
    StackIn(TRect{X, Y, X + 1, Y + 1}, FWalkCells);
    for (size_t i = FWalkCells.size(); i-- > 0;) {
        TPiece& p = CellPiece(FWalkCells[i]);
        if (p.Visible && PieceHit(p, X, Y)) return &p;
    }
    return nullptr;
}

bool TQXCustomJigsawBoard::PieceHit(TPiece& P, int32_t X, int32_t Y) {
    const int32_t w = P.ImageWidth(P.Rotation), h = P.ImageHeight(P.Rotation);
    if (X < P.X || Y < P.Y || int64_t(X) >= int64_t(P.X) + w || int64_t(Y) >= int64_t(P.Y) + h) return false;
    // The pixel's number counted row by row: with an image 120 wide, a point 5 to the right and 2
    // down is pixel 245. A zero pixel is a miss, so a press on a gap in the top image reaches the
    // piece below it.
    const int64_t index = int64_t(Y - P.Y) * w + (X - P.X);
    EnsurePieceImage(P, P.Rotation);
    return CodedPixel(P.Images[P.Rotation], P.ImageSizes[P.Rotation], index) != 0;
}

// Looks for a neighbour P lies close enough to. On success both are marked joined and EX, EY
// receive P's exact place, but P is not moved; that is left to the caller. A piece already joined
// and in place also gives true, which is why Settle compares the place before it acts.
bool TQXCustomJigsawBoard::FindSnap(TPiece& P, int32_t& EX, int32_t& EY) {
    // Only the four grid neighbours can qualify; they are met in the order of
    // a row-major walk: above, left, right, below.
    TPiece* order[4];
    int n = 0;
    if (P.Row > 0) order[n++] = &FPieces[size_t(P.Row - 1)][size_t(P.Col)];
    if (P.Col > 0) order[n++] = &FPieces[size_t(P.Row)][size_t(P.Col - 1)];
    if (P.Col + 1 < FColCount) order[n++] = &FPieces[size_t(P.Row)][size_t(P.Col + 1)];
    if (P.Row + 1 < FRowCount) order[n++] = &FPieces[size_t(P.Row + 1)][size_t(P.Col)];
    const TRotatedOffset op = RotatedOffset(P.Row, P.Col);
    // Through a view the magnet holds in screen pixels; whole board pixels
    // within it count.
    const int64_t magnet = FViewEnabled ? int64_t(std::floor(SnapDistance())) : int64_t(Magnet);
    for (int i = 0; i < n; ++i) {
        TPiece& N = *order[i];
        // A neighbour that is turned differently, still moving by itself, being carried or in a
        // tray offers no fixed place to snap to.
        if (N.Rotation != P.Rotation || N.AutoMoving || N.Selected || N.Tray != 0) continue;
        const TRotatedOffset on = RotatedOffset(N.Row, N.Col);
        // If this gives 250, 40 and P lies at 247, 42, it is off by 3 and 2, which a magnet of 6
        // accepts. The difference is measured on each axis separately.
        const int32_t ex = N.X - on.OX + op.OX, ey = N.Y - on.OY + op.OY;
        if (std::llabs(int64_t(P.X) - ex) <= magnet && std::llabs(int64_t(P.Y) - ey) <= magnet) {
            P.Joined = N.Joined = true;
            EX = ex;
            EY = ey;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- stacking

void TQXCustomJigsawBoard::InitZOrder() {
    // The stack starts column by column, so the piece at column 0, row 0 lies on top. An entry
    // holds 16-bit numbers, which the grid limits in TakePieces allow for.
    FZOrder.clear();
    FZOrder.reserve(size_t(PieceCount()));
    for (int32_t c = 0; c < FColCount; ++c)
        for (int32_t r = 0; r < FRowCount; ++r)
            FZOrder.push_back(TZEntry{uint16_t(c), uint16_t(r)});
    FRankStale = true;
}

void TQXCustomJigsawBoard::BringToFront(int32_t Col, int32_t Row) {
    const TZEntry e{uint16_t(Col), uint16_t(Row)};
    const int32_t cell = Row * FColCount + Col;
    if (Col < 0 || Row < 0 || Col >= FColCount || Row >= FRowCount) return;
    EnsureRanks();
    const int32_t at = FRank[size_t(cell)];
    // A piece that is not in the stack, or already on top, changes nothing.
    if (at == INT32_MAX || at == 0) return;
    const auto it = FZOrder.begin() + at;
    // the pieces above it move one down
    for (auto k = FZOrder.begin(); k != it; ++k)
        ++FRank[size_t(k->Row) * size_t(FColCount) + k->Col];
    // The ranges overlap with the target one place further on, so the copy has to run from the
    // back. In a stack A, B, C, D, bringing C up gives C, A, B, D. The ranks are corrected along
    // with it, so they stay valid without a rebuild.
    std::move_backward(FZOrder.begin(), it, it + 1);
    FZOrder.front() = e;
    FRank[size_t(cell)] = 0;
}

// Puts the listed cells on top, the first of them uppermost, and keeps the others in their order:
// a stack A, B, C, D with D, B listed becomes D, B, A, C. Cells outside the grid, not stacked or
// listed twice are passed over, so the stack neither grows nor loses a piece.
void TQXCustomJigsawBoard::StackFromTop(const std::vector<int32_t>& Cells) {
    const int32_t count = PieceCount();
    if (FColCount <= 0 || count <= 0) return;
    std::vector<uint8_t> inStack(size_t(count), 0), placed(size_t(count), 0);
    for (const TZEntry& e : FZOrder)
        inStack[size_t(e.Row) * size_t(FColCount) + e.Col] = 1;
    TZPos order;
    order.reserve(FZOrder.size());
    for (const int32_t c : Cells) {
        if (c < 0 || c >= count || !inStack[size_t(c)] || placed[size_t(c)]) continue;
        placed[size_t(c)] = 1;
        order.push_back(TZEntry{uint16_t(c % FColCount), uint16_t(c / FColCount)});
    }
    for (const TZEntry& e : FZOrder)
        if (!placed[size_t(e.Row) * size_t(FColCount) + e.Col]) order.push_back(e);
    FZOrder = std::move(order);
    FRankStale = true;
}

// ---------------------------------------------------------------- state changes

void TQXCustomJigsawBoard::Start() {
    TQXAppControlLayerItem::Start();
    InitZOrder();
    // Until the first press or solving move, SpreadDeal may still spread the deal over a board of
    // a new size.
    FPlayed = false;
    TakeBaseline();
}

void TQXCustomJigsawBoard::Stop() {
    TQXAppControlLayerItem::Stop();
    EndJoinFlash();
    FAnimationTimer->SetEnabled(false);
    FWon = false;
    FClickCount = 0;
    // This also clears the turning and auto-moving flags. With the timer off such a piece would
    // never finish, and MouseDown would refuse presses because of it.
    ClearBand();
}

void TQXCustomJigsawBoard::Pause() {
    TQXAppControlLayerItem::Pause();
    Repaint();
}

void TQXCustomJigsawBoard::Resume() {
    TQXAppControlLayerItem::Resume();
    Repaint();
}

void TQXCustomJigsawBoard::ClearTransientFlags() {
    // Only the flagged pieces have a flag or an angle to clear.
    EnsureFlags();
    for (const int32_t c : FFlagged) {
        TPiece& p = CellPiece(c);
        p.Marked = p.Selected = p.Rotating = p.AutoMoving = false;
        p.Angle = 0;
    }
    // None of the pieces has a flag any more, so the list and counts are set to match directly and
    // need no new walk.
    FFlagged.clear();
    FSelectedN = FMarkedN = FRotatingN = FAutoMovingN = 0;
}

// Ends the band and drops the marks and selection with it. Four corners of -1 stand for no band.
void TQXCustomJigsawBoard::ClearBand() {
    FBanding = false;
    for (int32_t& v : FBandRect)
        v = -1;
    ClearTransientFlags();
}

void TQXCustomJigsawBoard::Notify(int32_t Value1, int32_t Value2) {
    SendNotification(QXM_NOTIFY, Value1, Value2);
}

// ---------------------------------------------------------------- input

void TQXCustomJigsawBoard::MouseEvent(TPoint Point, int32_t Kind, int32_t Shift, int32_t Button) {
    if (Kind == gmkEnter || Kind == gmkLeave) {
        TQXAppControlLayerItem::MouseEvent(Point, Kind, Shift, Button);
        return;
    }
    TShiftState shift = 0;
    if (Shift & gssShift) shift |= ssShift;
    if (Shift & gssCtrl) shift |= ssCtrl;
    if (Shift & gssAlt) shift |= ssAlt;
    const TQXLayerButton button = Button == gmbLeft ? TQXLayerButton::lbLeft : TQXLayerButton::lbOther;
    bool handled = false, repaint = false;
    // Through the view the rules get board pixels.
    if (FViewEnabled) {
        if (ViewMouseEvent(Point, Kind, Button)) return;
        // The view is asked first because it works in the control's own coordinates; only what it
        // leaves over is turned into board pixels.
        Point = ClientToBoard(Point);
    }
    switch (Kind) {
    case gmkPress:
        // A press is passed on even when the game is not running, since MouseDown still opens the
        // menu for the other button then. Moves and releases have nothing to do in that state.
        MouseDown(button, shift, Point.X, Point.Y, handled, repaint);
        break;
    case gmkRelease:
        if (RunState() == lsRunning) MouseUp(button, shift, Point.X, Point.Y, handled, repaint);
        break;
    case gmkMove:
        if (RunState() == lsRunning) MouseMove(shift, Point.X, Point.Y, handled, repaint);
        break;
    default:
        break;
    }
}

void TQXCustomJigsawBoard::KeyEvent(int32_t Key, int32_t Kind, int32_t Shift) {
    if (Kind != gkkKeyDown || RunState() != lsRunning) return;
    TShiftState shift = 0;
    if (Shift & gssShift) shift |= ssShift;
    if (Shift & gssCtrl) shift |= ssCtrl;
    if (Shift & gssAlt) shift |= ssAlt;
    bool handled = false, repaint = false;
    // With a view, the cursor and then the view get the key first; the board's own keys are tried
    // only when neither takes it.
    if (FViewEnabled && (CursorKeyDown(uint16_t(Key), shift) || ViewKeyDown(uint16_t(Key), shift))) return;
    KeyDown(uint16_t(Key), shift, handled, repaint);
}

void TQXCustomJigsawBoard::MouseDown(TQXLayerButton Button, TShiftState Shift, int32_t X, int32_t Y,
                                     bool& Handled, bool& NeedsRepaint) {
    const bool left = Button == TQXLayerButton::lbLeft;
    if (RunState() != lsRunning || AutoMovingCount() > 0) {
        if (!left) ShowBoardMenu(X, Y);
        return;
    }
    if (RotatingCount() > 0) return;
    Handled = true;
    FPlayed = true;
    EndJoinFlash();
    FPointer = TPoint{X, Y};
    RecordChange();
    if (left) ++FClickCount;
    // Without DragMode clicks go in pairs: the first left press picks up, the second puts down,
    // and the count returns to 0. The second click also closes a band begun on the empty board.
    if (!DragMode && left && FClickCount % 2 == 0) {
        Drop();
        FClickCount = 0;
        Repaint();
        NeedsRepaint = true;
        return;
    }
    TPiece* hit = HitTest(X, Y);
    // A left press starts from a clean selection unless pieces are marked, since a press on a
    // marked piece carries all the marked ones. Without DragMode another button leaves the
    // selection alone, so a piece can be turned while it is carried.
    if (hit && (left || DragMode) && MarkedCount() == 0) ClearTransientFlags();
    if (!hit) {
        if (left) {
            FBanding = true;
            // Both corners start at the press; MouseMove then drags only the second one, so the
            // band may end up spanning in any direction.
            FBandRect[0] = FBandRect[2] = X;
            FBandRect[1] = FBandRect[3] = Y;
            FLastMouseX = X;
            FLastMouseY = Y;
            ClearTransientFlags();
        } else {
            ShowBoardMenu(X, Y);
        }
        return;
    }
    if (!left) {
        if (!NoRotation) {
            if (MarkedCount() > 0) ClearBand();
            BeginTurn(*hit, X, Y);
        }
    } else if ((Shift & ssCtrl) && !FWon) {
        // Marks this one piece and not its group. The count is reset so that the next plain click
        // picks up instead of dropping.
        hit->Marked = !hit->Marked;
        FlagsChanged();
        BringToFront(*hit);
        Repaint();
        FClickCount = 0;
    } else {
        PickPiece(*hit);
        Notify(qxnPlayOnce, sePiecePicked);
    }
    const int32_t rotating = RotatingCount();
    if (rotating > 0) {
        // A single piece passes the timer as the sender and takes its first step now, with the
        // rest left to the timer. Several pieces pass null, which makes RotationTick finish the
        // whole turn at once.
        RotationTick(rotating == 1 ? FAnimationTimer.get() : nullptr);
    } else if (SelectedCount() > 0) {
        FLastMouseX = X;
        FLastMouseY = Y;
        Repaint();
    }
    NeedsRepaint = true;
}

void TQXCustomJigsawBoard::MoveCarried(int32_t DX, int32_t DY) {
    EnsureFlags();
    // Moving a piece changes no flag, so the flagged list can be walked without a copy.
    for (const int32_t c : FFlagged) {
        TPiece& p = CellPiece(c);
        if (!p.Selected) continue;
        p.X += DX;
        p.Y += DY;
        PieceMoved(p);
    }
}

void TQXCustomJigsawBoard::MouseMove(TShiftState, int32_t X, int32_t Y, bool& Handled, bool& NeedsRepaint) {
    FPointer = TPoint{X, Y};
    // While a piece turns the carried ones stay put, and the last pointer position is left as it
    // was, so the first move after the turn makes up the whole distance.
    if (SelectedCount() > 0 && RotatingCount() == 0) {
        if (X == FLastMouseX && Y == FLastMouseY) return;
        const int32_t dx = X - FLastMouseX, dy = Y - FLastMouseY;
        // Taken before the move, so that the area the pieces leave is painted again together with
        // the one they reach.
        const TRect before = CarriedBounds();
        MoveCarried(dx, dy);
        FLastMouseX = X;
        FLastMouseY = Y;
        Handled = NeedsRepaint = true;
        RepaintArea(UnionRect(before, CarriedBounds()));
    } else if (FBanding) {
        if (X == FLastMouseX && Y == FLastMouseY) return;
        const TRect before = BandBounds();
        FLastMouseX = X;
        FLastMouseY = Y;
        FBandRect[2] = X;
        FBandRect[3] = Y;
        Handled = NeedsRepaint = true;
        RepaintArea(UnionRect(before, BandBounds()));
    }
}

void TQXCustomJigsawBoard::MouseUp(TQXLayerButton Button, TShiftState, int32_t, int32_t, bool& Handled,
                                   bool& NeedsRepaint) {
    // Without DragMode the release does nothing; the drop comes with the second press.
    if (!DragMode || Button != TQXLayerButton::lbLeft) return;
    Drop();
    Repaint();
    Handled = NeedsRepaint = true;
}

void TQXCustomJigsawBoard::KeyDown(uint16_t Key, TShiftState, bool& Handled, bool& NeedsRepaint) {
    switch (Key) {
    case VK_A:
        MarkAll();
        break;
    case VK_D:
        UnmarkAll();
        break;
    case VK_ESCAPE:
        Notify(qxnCloseMainWindow, VK_ESCAPE);
        break;
    default:
        return;
    }
    Handled = NeedsRepaint = true;
}

void TQXCustomJigsawBoard::ShowBoardMenu(int32_t X, int32_t Y) {
    // (X, Y) is a board point: the menu opens where it is shown.
    double cx = X, cy = Y;
    BoardToClient(X, Y, cx, cy);
    ShowMenuAt(TPoint{int32_t(std::floor(cx)), int32_t(std::floor(cy))});
}

// ---------------------------------------------------------------- carrying

void TQXCustomJigsawBoard::PickPiece(TPiece& P) {
    FLastPickedCol = FLastPickedRow = -1;
    FLastPickedCol = P.Col;
    FLastPickedRow = P.Row;
    if (P.Marked) {
        SelectMarked();
    } else {
        // An older selection must go first: SelectGroup stops at a selected piece, so one left
        // over would cut the walk through the group short.
        ClearBand();
        FFronts.clear();
        FFrontsLater = true;
        SelectGroup(P);
        FFrontsLater = false;
        BringAllToFront(FFronts);
    }
}

void TQXCustomJigsawBoard::Front(const TPiece& P) {
    if (FFrontsLater)
        FFronts.push_back(P.Row * FColCount + P.Col);
    else
        BringToFront(P);
}

void TQXCustomJigsawBoard::BringAllToFront(std::vector<int32_t>& Cells) {
    // Each to the front in turn moves the stack once per piece; a large
    // group is stacked in one pass to the same order.
    if (Cells.size() <= 8) {
        for (const int32_t c : Cells)
            BringToFront(c % FColCount, c / FColCount);
        return;
    }
    // Brought up one after the other, the last cell ends on top, whereas StackFromTop takes the
    // top one first. Reversing a, b, c therefore gives the same order, c, b, a. The caller's list
    // stays reversed.
    std::reverse(Cells.begin(), Cells.end());
    StackFromTop(Cells);
}

// The Selected flag also serves as the visited mark that ends the recursion.
void TQXCustomJigsawBoard::SelectGroup(TPiece& P) {
    if (P.Selected) return;
    Front(P);
    P.Selected = true;
    FlagsChanged();
    if (!P.Joined) return;
    TPiece* nb[4];
    const int n = Neighbours(P, nb);
    for (int i = 0; i < n; ++i)
        if (IsConnected(P, *nb[i])) SelectGroup(*nb[i]);
}

void TQXCustomJigsawBoard::SelectMarked() {
    // Only the marked pieces are selected, not the rest of their groups. The walk is over a list
    // that stays unchanged, because the flags are declared stale only after it.
    EnsureFlags();
    for (const int32_t c : FFlagged)
        if (TPiece& p = CellPiece(c); p.Marked) p.Selected = true;
    FlagsChanged();
}

void TQXCustomJigsawBoard::MarkGroup(TPiece& P) {
    // A hidden piece, such as one in a tray, stops the walk as an already marked one does.
    if (!P.Visible || P.Marked) return;
    Front(P);
    P.Marked = true;
    FlagsChanged();
    if (!P.Joined) return;
    TPiece* nb[4];
    const int n = Neighbours(P, nb);
    for (int i = 0; i < n; ++i)
        if (IsConnected(P, *nb[i])) MarkGroup(*nb[i]);
}

void TQXCustomJigsawBoard::MarkInRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    const int32_t left = std::min(X1, X2), right = std::max(X1, X2);
    const int32_t top = std::min(Y1, Y2), bottom = std::max(Y1, Y2);
    ClearTransientFlags();
    // Marking brings pieces to the front, which reorders the stack under the
    // walk; walking a copy keeps every piece in the band from being skipped.
    // A piece whose middle lies in the band meets it: only those are walked,
    // from the bottom of the stack up.
    StackIn(TRect{left, top, int32_t(std::min<int64_t>(int64_t(right) + 1, INT32_MAX)),
                  int32_t(std::min<int64_t>(int64_t(bottom) + 1, INT32_MAX))},
            FWalkCells);
    FFronts.clear();
    FFrontsLater = true;
    for (const int32_t c : FWalkCells) {
        TPiece& p = CellPiece(c);
        if (!p.Visible) continue;
        // Width and height are those of the unturned piece and swap for an odd turn. A piece 120
        // by 80 lying at X 100 has its middle at 160 unturned and at 140 after a quarter turn. One
        // middle inside the band marks the piece's whole group.
        const bool odd = p.Rotation & 1;
        const int32_t cx = p.X + (odd ? p.Height : p.Width) / 2;
        const int32_t cy = p.Y + (odd ? p.Width : p.Height) / 2;
        if (left <= cx && cx <= right && top <= cy && cy <= bottom) MarkGroup(p);
    }
    FFrontsLater = false;
    BringAllToFront(FFronts);
}

void TQXCustomJigsawBoard::MarkAll() {
    EndJoinFlash();
    ClearTransientFlags();
    ForEachPiece([](TPiece& p) { p.Marked = true; });
    FlagsChanged();
    Repaint();
}

void TQXCustomJigsawBoard::UnmarkAll() {
    EndJoinFlash();
    ClearTransientFlags();
    Repaint();
}

void TQXCustomJigsawBoard::Drop() {
    if (SelectedCount() > 0) {
        // Dropped near the edge of a board of its own size, it grows.
        if (FViewEnabled) GrowAround(CarriedBoardArea());
        // what was carried, for the join's flash and the spread
        std::vector<int32_t> carried;
        // The cells are noted before SnapSelected, which leaves no piece selected.
        if ((SnapAnimation || SpreadBuried) && FViewEnabled) {
            int32_t cell = 0;
            ForEachPiece([&](const TPiece& p) {
                if (p.Selected) carried.push_back(cell);
                ++cell;
            });
        }
        // Snapping fixes the pieces that meet a neighbour, and Settle then lines up the rest of
        // the carried group, so CheckWin compares exact places.
        const int32_t n = SnapSelected();
        Settle();
        if (n > 0) {
            Notify(qxnPlayOnce, sePiecesJoined);
            CheckWin();
        }
        Settle();
        // a piece put down over most of a loose one moves that one aside,
        // in the same step; a join lies where it belongs
        if (n == 0 && SpreadBuried && !carried.empty()) SpreadAfterDrop(carried);
        FClickCount = 0;
        // Reported after the spread, so that the drop and the pieces it pushed aside make one
        // change.
        PuzzleChanged();
        if (n > 0 && !carried.empty()) StartJoinFlash(carried);
    } else if (FBanding) {
        MarkInRect(FBandRect[0], FBandRect[1], FBandRect[2], FBandRect[3]);
        Repaint();
        FBanding = false;
        for (int32_t& v : FBandRect)
            v = -1;
    }
}

// Joins the carried pieces to the neighbours they were put down beside and leaves nothing
// selected. The result is 1 for a join and 0 for none: the inner call has already cleared the
// selection, so the outer walk finds no second piece to count.
int32_t TQXCustomJigsawBoard::SnapSelected() {
    int32_t count = 0;
    for (size_t i = 0; i < FZOrder.size(); ++i) {
        TPiece& p = *PieceAt(FZOrder[i]);
        int32_t ex, ey;
        if (!p.Selected || !FindSnap(p, ex, ey)) continue;
        p.X = ex;
        p.Y = ey;
        PieceMoved(p);
        // SelectGroup stops at a selected piece, so this one is released first. Selecting again
        // takes in the group just joined, and the inner call can then join that larger group to
        // further neighbours. Each level adds at least the new neighbour, so the recursion ends.
        p.Selected = false;
        FlagsChanged();
        SelectGroup(p);
        SnapSelected();
        ++count;
    }
    EnsureFlags();
    for (const int32_t c : FFlagged)
        CellPiece(c).Selected = false;
    FlagsChanged();
    return count;
}

void TQXCustomJigsawBoard::PuzzleChanged() {
    RecordChange();
    if (OnPuzzleChanged) OnPuzzleChanged(this);
}

// Brings joined pieces to their exact places and keeps groups and loose pieces within reach.
// FindSnap ignores selected neighbours, so the selection is set aside in VisitMark for the walk
// and put back at the end; without that, carried pieces would not line up with each other.
void TQXCustomJigsawBoard::Settle() {
    ForEachPiece([](TPiece& p) {
        p.VisitMark = p.Selected ? 1 : 0;
        p.Selected = false;
    });
    FlagsChanged();
    const int32_t count = std::min<int32_t>(PieceCount(), int32_t(FZOrder.size()));
    // Snapping moves pieces into exact places, so the walk settles; the bound
    // only guards against pieces whose geometry disagrees with itself.
    int64_t restarts = 0;
    // For 100 pieces this allows 40016 restarts.
    const int64_t maxRestarts = 16 + 4 * int64_t(count) * count;
    NewGroupPass();
    for (int32_t i = 0; i < count; ++i) {
        TPiece& p = *PieceAt(FZOrder[size_t(i)]);
        if (p.Joined) {
            KeepGroupOnBoardOnce(p);
            int32_t ex, ey;
            // A place that differs means the piece is joined but a little off. After correcting it
            // the walk begins again at the top of the stack, because pieces already passed may now
            // be off in relation to it.
            if (FindSnap(p, ex, ey) && (ex != p.X || ey != p.Y) && restarts < maxRestarts) {
                p.X = ex;
                p.Y = ey;
                PieceMoved(p);
                ++restarts;
                i = -1;
                // The groups have shifted, so what was found on the board in the earlier walk has
                // to be tested again.
                NewGroupPass();
            }
        } else {
            KeepPieceOnBoard(p);
        }
    }
    ForEachPiece([](TPiece& p) {
        p.Selected = p.VisitMark != 0;
        p.VisitMark = 0;
    });
    FlagsChanged();
}

// Like GroupOf, but the caller keeps the visited marks. Calling it for each piece not yet marked
// therefore divides the board into its groups, as SolveOneGroup does.
void TQXCustomJigsawBoard::CollectGroup(TPiece& S, std::vector<uint8_t>& Visited) {
    auto cell = [&](const TPiece& p) { return p.Row * FColCount + p.Col; };
    FPending.clear();
    FPending.push_back(cell(S));
    Visited[size_t(cell(S))] = 1;
    // The pending list ends as the whole group, in visiting order.
    for (size_t k = 0; k < FPending.size(); ++k) {
        TPiece& p = FPieces[size_t(FPending[k] / FColCount)][size_t(FPending[k] % FColCount)];
        if (!p.Joined) continue;
        TPiece* nb[4];
        const int n = Neighbours(p, nb);
        for (int i = 0; i < n; ++i) {
            const int32_t c = cell(*nb[i]);
            if (!Visited[size_t(c)] && IsConnected(p, *nb[i])) {
                Visited[size_t(c)] = 1;
                FPending.push_back(c);
            }
        }
    }
}

void TQXCustomJigsawBoard::KeepPieceOnBoard(TPiece& P) {
    const int32_t bw = BoardWidth(), bh = BoardHeight();
    // On the left and top a piece may hang over by half its size; on the right and bottom it is
    // fetched back only once wholly outside. With a width of 100 on a board of 800, X = -80
    // becomes -50, 790 stays and 810 becomes 750.
    if (P.X < -(P.Width / 2)) P.X = -(P.Width / 2);
    if (P.X > bw) P.X = bw - P.Width / 2;
    if (P.Y < -(P.Height / 2)) P.Y = -(P.Height / 2);
    if (P.Y > bh) P.Y = bh - P.Height / 2;
    PieceMoved(P);
}

void TQXCustomJigsawBoard::KeepPiecesOnBoard() {
    NewGroupPass();
    ForEachPiece([this](TPiece& p) {
        if (p.Joined)
            KeepGroupOnBoardOnce(p);
        else
            KeepPieceOnBoard(p);
    });
    // brought back by the board, not by the player: not a step
    TakeBaseline();
}

void TQXCustomJigsawBoard::NewGroupPass() {
    if (FGroupsKept.size() != size_t(PieceCount())) FGroupsKept.assign(size_t(PieceCount()), 0);
    // The pass number works like the stamp in GroupOf: raising it forgets which groups were kept,
    // and only when it wraps to 0 must the array be cleared.
    if (++FGroupPass == 0) {
        std::fill(FGroupsKept.begin(), FGroupsKept.end(), 0);
        FGroupPass = 1;
    }
}

void TQXCustomJigsawBoard::KeepGroupOnBoardOnce(TPiece& S) {
    // A group kept on the board stays on it while the pass goes on: other
    // groups and loose pieces moving cannot take a piece from it, and a
    // group that grows by a join still has its part on the board.
    const int32_t cell = S.Row * FColCount + S.Col;
    if (!S.Joined || FGroupsKept[size_t(cell)] == FGroupPass) return;
    KeepGroupOnBoard(S);
    // FPending still holds the group that KeepGroupOnBoard collected, so nothing in between may
    // start another group walk.
    for (const int32_t c : FPending)
        FGroupsKept[size_t(c)] = FGroupPass;
}

void TQXCustomJigsawBoard::KeepGroupOnBoard(TPiece& S) {
    if (!S.Joined) return;
    const int32_t bw = BoardWidth(), bh = BoardHeight();
    int64_t minX = 2 * int64_t(bw), minY = 2 * int64_t(bh), maxX = -65535, maxY = -65535;
    GroupOf(S);
    for (int32_t c : FPending) {
        const TPiece& p = FPieces[size_t(c / FColCount)][size_t(c % FColCount)];
        minX = std::min<int64_t>(minX, p.X);
        minY = std::min<int64_t>(minY, p.Y);
        maxX = std::max<int64_t>(maxX, int64_t(p.X) + p.Width);
        maxY = std::max<int64_t>(maxY, int64_t(p.Y) + p.Height);
    }
    // It is enough that the box around the group touches the board; only a group lying wholly
    // outside is moved.
    if (maxY >= 0 && maxX >= 0 && minX <= bw && minY <= bh) return;
    int64_t dx = 0, dy = 0;
    // One offset moves the whole group, so its joins stay exact. With S 100 wide, a right edge at
    // -30 gives dx = 130 and ends at 100; on a board of 800, a left edge at 850 gives dx = -150
    // and ends at 700.
    if (maxY < 0) dy += S.Height - maxY;
    if (maxX < 0) dx += S.Width - maxX;
    if (minX > bw) dx -= minX - bw + S.Width;
    if (minY > bh) dy -= minY - bh + S.Height;
    for (int32_t c : FPending) {
        TPiece& p = FPieces[size_t(c / FColCount)][size_t(c % FColCount)];
        p.X = int32_t(p.X + dx);
        p.Y = int32_t(p.Y + dy);
        PieceMoved(p);
    }
}

// ---------------------------------------------------------------- turning

void TQXCustomJigsawBoard::StartRotation(TPiece& P, int32_t X, int32_t Y) {
    if (P.Rotating) return;
    P.Rotating = true;
    FlagsChanged();
    // The pivot is kept relative to each piece's own corner but names the same board point for the
    // whole group, so the group turns about the pointer as one.
    P.PivotX = (long double)(X - P.X);
    P.PivotY = (long double)(Y - P.Y);
    if (P.Joined) {
        TPiece* nb[4];
        const int n = Neighbours(P, nb);
        for (int i = 0; i < n; ++i)
            if (IsConnected(P, *nb[i])) StartRotation(*nb[i], X, Y);
    }
    // The turn is changed only after the neighbours were visited: IsConnected needs equal turns,
    // so changing it earlier would break the group apart. X and Y keep the place of the old turn
    // until FinishRotation.
    P.Rotation = uint8_t((P.Rotation + 1) % 4);
    PieceMoved(P);
    BringToFront(P);
}

void TQXCustomJigsawBoard::BeginTurn(TPiece& P, int32_t X, int32_t Y) {
    EndJoinFlash();
    StartRotation(P, X, Y);
    // Only a piece turning alone is animated. For a group the timer is not started here, and the
    // caller ends the turn with a tick that has no sender.
    if (RotatingCount() == 1) {
        FAnimationTimer->OnTimer = [this](TObject* Sender) { RotationTick(Sender); };
        FAnimationTimer->SetInterval(20);
        FAnimationTimer->SetEnabled(true);
    }
    Notify(qxnPlayOnce, sePieceRotated);
}

void TQXCustomJigsawBoard::RotationTick(TObject* Sender) {
    if (RotatingCount() == 0) return;
    // a copy: finishing a turn changes the flagged cells
    FWalkCells = FFlagged;
    for (const int32_t c : FWalkCells) {
        TPiece& p = CellPiece(c);
        if (!p.Rotating) continue;
        p.Angle -= RotationStep;
        // With steps of 10 degrees the angle reaches -90 at the ninth tick. Without a sender each
        // turning piece is finished at once, whatever its angle.
        if (!Sender || p.Angle <= -90) FinishRotation(p);
    }
    Settle();
    Repaint();
    // Until the last piece has finished, the timer goes on and the change is not yet reported.
    if (RotatingCount() == 0) {
        FAnimationTimer->SetEnabled(false);
        PuzzleChanged();
    }
}

void TQXCustomJigsawBoard::FinishRotation(TPiece& P) {
    if (!P.Rotating) return;
    // StartRotation has already raised the turn, so adding 3 modulo 4 gives the one before it,
    // whose image height the move is based on.
    const int before = (P.Rotation + 3) & 3;
    const int32_t h = P.ImageHeight(before);
    const int32_t px = int32_t(std::lrint(double(P.PivotX))), py = int32_t(std::lrint(double(P.PivotY)));
    // Turns the corner clockwise about the pivot. For an image 120 by 80 held at its middle, 60,
    // 40, X grows by 60 + 40 - 80 = 20 and Y by 40 - 60 = -20, and the middle of the new 80 by 120
    // image lies where the old one did.
    P.X = P.X + px + py - h;
    P.Y = P.Y + py - px;
    PieceMoved(P);
    P.Rotating = false;
    FlagsChanged();
    P.Angle = 0;
    DropOtherTurns(P, P.Rotation);
    if (!P.Joined) return;
    TPiece* nb[4];
    const int n = Neighbours(P, nb);
    // IsConnected would fail here, as some pieces of the group have been moved and others not yet.
    // A neighbour that is not turning returns at once, so testing Joined is enough.
    for (int i = 0; i < n; ++i)
        if (nb[i]->Joined) FinishRotation(*nb[i]);
}

// ---------------------------------------------------------------- solving and winning

void TQXCustomJigsawBoard::CheckWin() {
    if (PieceCount() == 0 || FZOrder.empty()) return;
    // Settle keeps the selection in VisitMark, so this check must not run in the middle of a
    // Settle.
    ForEachPiece([](TPiece& p) { p.VisitMark = 0; });
    // Which pieces are reached does not depend on the visiting order, so an
    // explicit list stands in for the recursion.
    FPending.clear();
    const TZEntry top = FZOrder.front();
    FPending.push_back(top.Row * FColCount + top.Col);
    int32_t visited = 0;
    while (!FPending.empty()) {
        const int32_t c = FPending.back();
        FPending.pop_back();
        TPiece& p = FPieces[size_t(c / FColCount)][size_t(c % FColCount)];
        // A cell can be put on the list by several neighbours before it is taken off; it is
        // counted only the first time.
        if (p.VisitMark != 0) continue;
        p.VisitMark = 1;
        ++visited;
        if (!p.Joined) continue;
        TPiece* nb[4];
        const int n = Neighbours(p, nb);
        for (int i = n; i-- > 0;)
            if (nb[i]->VisitMark == 0 && IsConnected(p, *nb[i]))
                FPending.push_back(nb[i]->Row * FColCount + nb[i]->Col);
    }
    // The puzzle is solved when the group of the topmost piece holds all the pieces; where it lies
    // on the board and how it is turned do not matter.
    if (visited == PieceCount()) DoWin();
}

void TQXCustomJigsawBoard::DoWin() {
    // A win is told once; Stop clears the flag for the next game.
    if (FWon) return;
    FWon = true;
    if (IQXJigsawBoardHost* host = Host()) {
        // The sounds are stopped before the win sound is asked for, or it would be silenced with
        // them.
        host->StopAllSounds();
        int32_t v1 = qxnPlayLooping, v2 = seWin;
        host->HandleNotification(QXM_NOTIFY, v1, v2);
        host->InvalidateClientArea();
    } else {
        Notify(qxnPlayLooping, seWin);
        Repaint();
    }
    if (OnWin) OnWin(this);
}

void TQXCustomJigsawBoard::SolveAll(uint8_t Confirm) {
    if (RunState() != lsRunning || IsBusy() || FWon) return;
    // 1 asks the player first, 0 solves at once, and any other value does nothing.
    if (Confirm == 1) {
        if (!Services().MessageBoxes().Confirm("Confirm", "Solve all pieces?")) return;
    } else if (Confirm != 0) {
        return;
    }
    // The picture is assembled where the guide shows it.
    ForEachPiece([this](TPiece& p) {
        p.Rotation = 0;
        p.AutoMoving = true;
        p.TargetX = PictureOrigin.X + p.HomeX;
        p.TargetY = PictureOrigin.Y + p.HomeY;
    });
    // Turning the pieces back has changed their boxes, so the grid no longer fits them even before
    // the first move.
    PositionsChanged();
    FlagsChanged();
    StartAutoMove();
}

void TQXCustomJigsawBoard::SpreadDeal(int32_t OldWidth, int32_t OldHeight) {
    if (FPlayed) return;
    const int32_t bw = BoardWidth(), bh = BoardHeight();
    // Each axis maps the room a piece had onto the room it has now, so the
    // deal keeps its spread and a piece that lay wholly inside still does.
    auto spread = [](int32_t v, int32_t size, int32_t oldArea, int32_t newArea) {
        // With a piece 100 wide on a board going from 800 to 1500, the room goes from 700 to 1400
        // and X = 350 becomes 700. A piece larger than the new board goes to 0.
        const int64_t oldRoom = int64_t(oldArea) - size, newRoom = int64_t(newArea) - size;
        if (newRoom <= 0) return 0;
        if (oldRoom <= 0) return int32_t(std::clamp<int64_t>(v, 0, newRoom));
        return int32_t(std::clamp<int64_t>(int64_t(v) * newRoom / oldRoom, 0, newRoom));
    };
    ForEachPiece([&](TPiece& p) {
        // Scaling positions would pull joined pieces apart, so they stay as they are.
        if (p.Joined) return;
        p.StartX = p.X = spread(p.X, p.ImageWidth(p.Rotation), OldWidth, bw);
        p.StartY = p.Y = spread(p.Y, p.ImageHeight(p.Rotation), OldHeight, bh);
    });
    PositionsChanged();
}

void TQXCustomJigsawBoard::StartAutoMove() {
    EndJoinFlash();
    FPlayed = true;
    FAnimationTimer->OnTimer = [this](TObject* Sender) { AutoMoveTick(Sender); };
    FAnimationTimer->SetEnabled(true);
    FAnimationTimer->SetInterval(10);
}

bool TQXCustomJigsawBoard::FitsOnBoard(const TPiece& P, int32_t X, int32_t Y, uint8_t Rotation) const {
    return X >= 0 && Y >= 0 && int64_t(X) + P.ImageWidth(Rotation) <= BoardWidth() &&
           int64_t(Y) + P.ImageHeight(Rotation) <= BoardHeight();
}

TPoint TQXCustomJigsawBoard::PlaceBeside(const TPiece& P, const TPiece& N) const {
    // P's offset is taken for N's turn, not its own, because the place is meant for P once it has
    // been turned to match N.
    const TRotatedOffset on = RotatedOffset(N.Row, N.Col), op = RotatedOffset(P.Row, P.Col, N.Rotation);
    return TPoint{N.X - on.OX + op.OX, N.Y - on.OY + op.OY};
}

bool TQXCustomJigsawBoard::CoveredByOtherGroup(const TPiece& P, TPoint At, TPiece& N) {
    // The middle of P's image at its place beside N; knobs of neighbours
    // reach into the margins and do not count.
    const int32_t w = P.ImageWidth(N.Rotation), h = P.ImageHeight(N.Rotation);
    // A quarter is left out on each side: an image 120 wide is tested from 30 to 90.
    const int32_t mx = w / 4, my = h / 4;
    const TRect core{At.X + mx, At.Y + my, At.X + w - mx, At.Y + h - my};
    // This stamps N's own group, so the loop below can leave its pieces out. A loose N has no
    // group, and then any other joined piece over the middle counts as a cover.
    if (N.Joined) GroupOf(N);
    // only the pieces that meet the middle can cover it
    FWalkCells.clear();
    CellsIn(core, FWalkCells);
    for (const int32_t c : FWalkCells) {
        const TPiece& q = CellPiece(c);
        if (&q != &P && q.Joined && q.Visible && (!N.Joined || FGroupVisits[size_t(c)] != FGroupStamp))
            return true;
    }
    return false;
}

void TQXCustomJigsawBoard::SendHome(const std::vector<int32_t>& Cells, TPoint Origin) {
    for (int32_t c : Cells) {
        TPiece& p = FPieces[size_t(c / FColCount)][size_t(c % FColCount)];
        p.Rotation = 0;
        // All cells share one origin, so a group keeps its inner arrangement when it arrives.
        p.AutoMoving = true;
        p.TargetX = Origin.X + p.HomeX;
        p.TargetY = Origin.Y + p.HomeY;
        PieceMoved(p);
    }
    FlagsChanged();
    StartAutoMove();
    for (int32_t c : Cells)
        BringToFront(c % FColCount, c / FColCount);
}

void TQXCustomJigsawBoard::SolveOnePiece() {
    if (RunState() != lsRunning || FWon || IsBusy() || PieceCount() == 0) return;
    TPiece* P = nullptr;
    // The piece the player picked last is helped first, as long as it is still loose.
    if (FLastPickedCol != -1 && FLastPickedRow != -1 && FLastPickedCol < FColCount &&
        FLastPickedRow < FRowCount && !Piece(FLastPickedCol, FLastPickedRow).Joined) {
        P = &Piece(FLastPickedCol, FLastPickedRow);
    } else {
        TPiece* drawn = nullptr;
        int draws = 0;
        // The draw ends at the first loose piece. One found only at the 500th draw or later is not
        // used; the walk below then takes the last loose piece of the grid, or none if all are
        // joined.
        while (draws < 501) {
            const int32_t c = StandardFunc().Random(FColCount);
            const int32_t r = StandardFunc().Random(FRowCount);
            ++draws;
            if (!Piece(c, r).Joined) {
                drawn = &Piece(c, r);
                break;
            }
        }
        if (drawn && draws <= 499) {
            P = drawn;
        } else {
            ForEachPiece([&](TPiece& p) {
                if (!p.Joined) P = &p;
            });
        }
    }
    if (!P) {
        // No loose piece is left, so the remaining step is to bring whole groups together.
        SolveOneGroup();
        return;
    }
    // The neighbour that comes last in row-major order first; another one
    // when P beside it would not lie wholly on the board.
    TPiece* candidates[4];
    int count = 0;
    if (P->Row + 1 < FRowCount) candidates[count++] = &Piece(P->Col, P->Row + 1);
    if (P->Col + 1 < FColCount) candidates[count++] = &Piece(P->Col + 1, P->Row);
    if (P->Col > 0) candidates[count++] = &Piece(P->Col - 1, P->Row);
    if (P->Row > 0) candidates[count++] = &Piece(P->Col, P->Row - 1);
    if (count == 0) return;
    TPiece* N = nullptr;
    TPoint target;
    // A place that no other group covers first, then any place on the board.
    for (int pass = 0; pass < 2 && !N; ++pass)
        for (int i = 0; i < count && !N; ++i) {
            // P takes the neighbour's turn: the neighbour's group stays as it lies
            const TPoint place = PlaceBeside(*P, *candidates[i]);
            if (FitsOnBoard(*P, place.X, place.Y, candidates[i]->Rotation) &&
                (pass == 1 || !CoveredByOtherGroup(*P, place, *candidates[i]))) {
                N = candidates[i];
                target = place;
            }
        }
    if (!N) {
        // no room beside any neighbour: P goes to its place in the picture
        SendHome({P->Row * FColCount + P->Col}, PictureOrigin);
        return;
    }
    P->Rotation = N->Rotation;
    PieceMoved(*P);
    P->TargetX = target.X;
    P->TargetY = target.Y;
    StartAutoMove();
    P->AutoMoving = true;
    FlagsChanged();
    // N is brought up last and lies on top, with P directly below it.
    BringToFront(*P);
    BringToFront(*N);
}

// Sends one group towards the others and tells whether there was one to send. With fewer than two
// groups there is nothing left to bring together.
bool TQXCustomJigsawBoard::SolveOneGroup() {
    // The groups, and the largest one (the first of them on a tie).
    std::vector<std::vector<int32_t>> groups;
    std::vector<uint8_t> seen(size_t(PieceCount()), 0);
    size_t largest = 0;
    for (int32_t r = 0; r < FRowCount; ++r)
        for (int32_t c = 0; c < FColCount; ++c) {
            if (seen[size_t(r * FColCount + c)]) continue;
            CollectGroup(Piece(c, r), seen);
            groups.push_back(FPending);
            if (groups.back().size() > groups[largest].size()) largest = groups.size() - 1;
        }
    if (groups.size() < 2) return false;
    auto at = [&](int32_t c) -> TPiece& { return FPieces[size_t(c / FColCount)][size_t(c % FColCount)]; };
    // Beside the largest group when it lies unturned, else where the guide is.
    const TPiece& anchor = at(groups[largest].front());
    const bool besideLargest = anchor.Rotation == 0;
    // The point where the picture's corner lies for the largest group: a piece at 340, 210 whose
    // home is 300, 200 gives 40, 10. It holds only for an unturned group, as home places are those
    // of the unturned picture.
    const TPoint largestOrigin{anchor.X - anchor.HomeX, anchor.Y - anchor.HomeY};
    auto originFor = [&](size_t g) {
        if (g == largest || !besideLargest) return PictureOrigin;
        // One piece that would not fit wholly on the board is enough to send the group to the
        // guide's place instead.
        for (int32_t c : groups[g]) {
            const TPiece& p = at(c);
            if (!FitsOnBoard(p, largestOrigin.X + p.HomeX, largestOrigin.Y + p.HomeY, 0))
                return PictureOrigin;
        }
        return largestOrigin;
    };
    auto inPlace = [&](size_t g, TPoint origin) {
        for (int32_t c : groups[g]) {
            const TPiece& p = at(c);
            if (p.Rotation != 0 || p.X != origin.X + p.HomeX || p.Y != origin.Y + p.HomeY) return false;
        }
        return true;
    };
    // The smallest first, the largest last.
    std::vector<size_t> order;
    for (size_t g = 0; g < groups.size(); ++g)
        if (g != largest) order.push_back(g);
    // Groups of equal size keep the order in which the grid walk found them.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return groups[a].size() < groups[b].size(); });
    order.push_back(largest);
    for (size_t g : order) {
        const TPoint origin = originFor(g);
        // A group already lying where it would be sent is passed over, so each call that returns
        // true sets something moving.
        if (inPlace(g, origin)) continue;
        SendHome(groups[g], origin);
        return true;
    }
    return false;
}

void TQXCustomJigsawBoard::AutoMoveTick(TObject*) {
    if (AutoMovingCount() == 0) return;
    const int32_t step = AutoMoveStep;
    // The last step is shortened so the target is not overrun: from 100 to 137 in steps of 15 the
    // values are 115, 130, 137. The axes advance independently, so the shorter one arrives first.
    auto approach = [step](int32_t& v, int32_t target) {
        if (target < v - step)
            v -= step;
        else if (target > v + step)
            v += step;
        else
            v = target;
    };
    // a copy: the moves change the flagged cells; row by row as before
    FWalkCells = FFlagged;
    for (const int32_t c : FWalkCells) {
        TPiece& p = CellPiece(c);
        if (!p.AutoMoving) continue;
        approach(p.X, p.TargetX);
        approach(p.Y, p.TargetY);
        PieceMoved(p);
        int32_t ex, ey;
        // FindSnap has marked both pieces joined, so the rest of the way is skipped and the piece
        // is put on its target. The found place itself is not used.
        if (FindSnap(p, ex, ey)) {
            p.AutoMoving = false;
            FlagsChanged();
            p.X = p.TargetX;
            p.Y = p.TargetY;
            PieceMoved(p);
            if (AutoMovingCount() == 0) Notify(qxnPlayOnce, sePiecesJoined);
        } else if (p.X == p.TargetX && p.Y == p.TargetY) {
            p.AutoMoving = false;
            FlagsChanged();
            // A piece that arrives with no neighbour in reach is marked joined all the same, so
            // that IsConnected can accept it once its neighbours lie in place.
            p.Joined = true;
            Settle();
        }
    }
    Repaint();
    if (AutoMovingCount() == 0) {
        // the moves are the change; a win they make is told after it
        PuzzleChanged();
        CheckWin();
    }
}
