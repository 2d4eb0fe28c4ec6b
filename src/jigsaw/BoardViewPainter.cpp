// The board painted through a zoomed view: each piece from its pre-scaled
// image at the level at or just above the zoom, sampled at the exact zoom.
// Every client pixel takes the board point at its middle, whatever part of
// the buffer is being painted, so a dirty-rect repaint gives the pixels of a
// full one. The samples are taken in zoomed-board pixels, which the view's
// offset only moves, so the resting pieces are kept as tiles of those
// (BoardTiles.h). Zoom 1 keeps the exact path of BoardPainter.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gui/uQXGraphicEngine.h"
#include "jigsaw/BoardTiles.h"
#include "jigsaw/ScaledPieceImages.h"
#include "jigsaw/uQXJigsawBoard.h"

namespace {

// The client pixel whose middle is the first at or after the client
// coordinate C: board edges become pixel edges this way everywhere.
inline int32_t PixelEdge(double C) {
    return int32_t(std::clamp(std::ceil(C - 0.5), -1e9, 1e9));
}

} // namespace

TRect TQXCustomJigsawBoard::ZoomedBoardRect(const TPiece& P) const {
    const int r = P.Rotation & 3;
    const double z = FView.Zoom;
    return TRect{PixelEdge(P.X * z), PixelEdge(P.Y * z), PixelEdge((double(P.X) + P.ImageWidth(r)) * z),
                 PixelEdge((double(P.Y) + P.ImageHeight(r)) * z)};
}

TRect TQXCustomJigsawBoard::ZoomedPieceRect(const TPiece& P) const {
    const TRect g = ZoomedBoardRect(P);
    const TPoint o = ZoomedOrigin();
    return TRect{g.Left - o.X, g.Top - o.Y, g.Right - o.X, g.Bottom - o.Y};
}

int32_t TQXCustomJigsawBoard::ZoomedShadowOffset() const {
    // The lift a carried piece shows: 4 screen pixels, more in a close-up.
    return int32_t(std::lrint(4 * std::max(1.0, FView.Zoom)));
}

namespace {

// Draws Image, whose pixel (u, v) covers the board square from
// (X + u * Scale, Y + v * Scale), over the client pixels Area through the
// view (client pixel c shows zoomed-board pixel c + View), onto the buffer
// with the client's (0, 0) at Origin.
struct TViewSampler {
    double Zoom;
    TPoint View, Origin;

    void Draw(const TScaledImage& Scaled, double Scale, double X, double Y, const TRect& Area,
              uint8_t MasterAlpha, std::vector<int32_t>& Columns, std::vector<TColor32>& Row) const {
        TBitmap32& dst = GraphicEngine().Buffer();
        const TBitmap32& Image = Scaled.Bitmap;
        const int iw = Image.Width(), ih = Image.Height();
        if (iw <= 0 || ih <= 0 || MasterAlpha == 0) return;
        // The client pixels that are in the buffer.
        const int c0 = std::max(Area.Left, -Origin.X), c1 = std::min(Area.Right, dst.Width() - Origin.X);
        const int r0 = std::max(Area.Top, -Origin.Y), r1 = std::min(Area.Bottom, dst.Height() - Origin.Y);
        if (c0 >= c1 || r0 >= r1) return;
        const int n = c1 - c0;
        Columns.resize(size_t(n));
        Row.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            const double u = ((double(c0) + i + View.X + 0.5) / Zoom - X) / Scale;
            Columns[size_t(i)] = std::clamp(int32_t(std::floor(u)), 0, iw - 1);
        }
        const bool merge = dst.CombineMode == TCombineMode::cmMerge;
        for (int c = r0; c < r1; ++c) {
            const double v = ((double(c) + View.Y + 0.5) / Zoom - Y) / Scale;
            const int32_t sy = std::clamp(int32_t(std::floor(v)), 0, ih - 1);
            // only the columns that sample the row's visible span
            const auto cols = Columns.begin();
            const int i0 = int(std::lower_bound(cols, cols + n, int32_t(Scaled.RowStart[size_t(sy)])) - cols);
            const int i1 =
                int(std::lower_bound(cols + i0, cols + n, int32_t(Scaled.RowEnd[size_t(sy)])) - cols);
            if (i0 >= i1) continue;
            const TColor32* src = Image.ScanLine(sy);
            for (int i = i0; i < i1; ++i)
                Row[size_t(i)] = src[Columns[size_t(i)]];
            CompositeRow(Row.data() + i0, dst.ScanLine(Origin.Y + c) + Origin.X + c0 + i0, i1 - i0,
                         MasterAlpha, merge);
        }
    }
};

} // namespace

void TQXCustomJigsawBoard::DrawZoomedImage(TPiece& P, bool Shadow, uint8_t MasterAlpha) {
    if (FZoomCulling) {
        const int r = P.Rotation & 3;
        if (P.X >= FZoomCull.Right || P.Y >= FZoomCull.Bottom || P.X + P.ImageWidth(r) <= FZoomCull.Left ||
            P.Y + P.ImageHeight(r) <= FZoomCull.Top)
            return;
    }
    const TRect area = ZoomedPieceRect(P);
    const int32_t d = Shadow ? ZoomedShadowOffset() : 0;
    const TRect screen = ScreenRect();
    const TRect shown = TRect{area.Left + screen.Left + d, area.Top + screen.Top + d,
                              area.Right + screen.Left + d, area.Bottom + screen.Top + d};
    TBitmap32& dst = GraphicEngine().Buffer();
    if (IntersectRect(shown, dst.BoundsRect()).IsEmpty()) return;
    const int r = P.Rotation & 3;
    if (Shadow)
        EnsurePieceShadow(P, uint8_t(r));
    else
        EnsurePieceImage(P, uint8_t(r));
    const int32_t cell = P.Row * FColCount + P.Col;
    const int level = TScaledPieceImages::LevelFor(FView.Zoom);
    if (P.Selected || P.AutoMoving) {
        // moving, it is sampled anew each frame: straight onto the buffer
        const TScaledImage& image =
            Shadow ? FScaled->Shadow(P, cell, r, level) : FScaled->Image(P, cell, r, level);
        const TViewSampler sampler{FView.Zoom, ZoomedOrigin(), TPoint{screen.Left + d, screen.Top + d}};
        sampler.Draw(image, double(1 << level), P.X, P.Y, area, MasterAlpha, FColumns, FRow);
        FPainted = UnionRect(FPainted, shown);
        return;
    }
    const TScaledImage& image = RestingSamples(P, Shadow, ZoomedBoardRect(P));
    // a shadow is the piece's image moved by whole client pixels
    BlendSpans(image, dst, shown.Left, shown.Top, MasterAlpha);
    FPainted = UnionRect(FPainted, shown);
}

void TQXCustomJigsawBoard::DrawZoomedPiece(TPiece& P, uint8_t MasterAlpha) {
    DrawZoomedImage(P, false, MasterAlpha);
}

void TQXCustomJigsawBoard::DrawZoomedShadow(TPiece& P) {
    if (!ShadowCovered(P)) DrawZoomedImage(P, true, 255);
}

bool TQXCustomJigsawBoard::ShadowCovered(const TPiece& P) const {
    if (!P.Joined) return false;
    // The neighbours that lie to the right, below and across on the screen
    // (the grid turned back by the piece's turn).
    auto at = [&](int DX, int DY) -> const TPiece* {
        for (int k = 0; k < (P.Rotation & 3); ++k) {
            const int x = DX;
            DX = DY;
            DY = -x;
        }
        const int32_t c = P.Col + DX, r = P.Row + DY;
        if (c < 0 || r < 0 || c >= FColCount || r >= FRowCount) return nullptr;
        const TPiece& n = FPieces[size_t(r)][size_t(c)];
        return n.Selected && n.Visible ? &n : nullptr;
    };
    const TPiece* right = at(1, 0);
    const TPiece* below = at(0, 1);
    const TPiece* across = at(1, 1);
    return right && below && across && IsConnected(P, *right) && IsConnected(P, *below) &&
           IsConnected(*right, *across);
}

void TQXCustomJigsawBoard::DrawZoomedTurningPiece(TPiece& P) {
    const int before = (P.Rotation + 3) & 3;
    const int level = TScaledPieceImages::LevelFor(FView.Zoom);
    EnsurePieceImage(P, uint8_t(before));
    const TBitmap32& image = FScaled->Image(P, P.Row * FColCount + P.Col, before, level).Bitmap;
    if (image.Empty()) return;
    const double scale = double(1 << level);
    const TRect screen = ScreenRect();
    // level pixels to board, turned about the pivot, then board to buffer
    FTransformation.Clear();
    FTransformation.Scale(scale, scale);
    FTransformation.Rotate(double(P.PivotX), double(P.PivotY), double(P.Angle));
    FTransformation.Translate(P.X, P.Y);
    FTransformation.Scale(FView.Zoom, FView.Zoom);
    const TPoint o = ZoomedOrigin();
    FTransformation.Translate(double(screen.Left) - o.X, double(screen.Top) - o.Y);
    Transform(GraphicEngine().Buffer(), image, FTransformation);
    FPainted = UnionRect(FPainted, FTransformation.GetTransformedBounds(image.BoundsRect()));
}

TRect TQXCustomJigsawBoard::ZoomedCarriedBounds() const {
    const TRect screen = ScreenRect();
    const int32_t d = ZoomedShadowOffset();
    TRect area;
    ForEachCarried([&](const TPiece& p) {
        const TRect a = ZoomedPieceRect(p);
        area = UnionRect(area, TRect{screen.Left + a.Left, screen.Top + a.Top, screen.Left + a.Right + d,
                                     screen.Top + a.Bottom + d});
    });
    return area;
}

TRect TQXCustomJigsawBoard::ViewBandBounds() const {
    // Marked in board pixels, drawn on whole client pixels.
    const TRect screen = ScreenRect();
    double l, t, r, b;
    BoardToClient(std::min(FBandRect[0], FBandRect[2]), std::min(FBandRect[1], FBandRect[3]), l, t);
    BoardToClient(std::max(FBandRect[0], FBandRect[2]), std::max(FBandRect[1], FBandRect[3]), r, b);
    return TRect{screen.Left + PixelEdge(l), screen.Top + PixelEdge(t), screen.Left + PixelEdge(r),
                 screen.Top + PixelEdge(b)};
}

const TScaledImage& TQXCustomJigsawBoard::RestingSamples(TPiece& P, bool Shadow, const TRect& At) {
    // The board point at the middle of the piece's first zoomed pixel, from
    // the piece's top-left: with the zoom it fixes every sample, so a
    // resting piece is sampled once for as long as the zoom stays.
    const int r = P.Rotation & 3;
    const double qx = (At.Left + 0.5) / FView.Zoom - P.X;
    const double qy = (At.Top + 0.5) / FView.Zoom - P.Y;
    return FScaled->Sampled(P, P.Row * FColCount + P.Col, r, TScaledPieceImages::LevelFor(FView.Zoom), Shadow,
                            FView.Zoom, qx, qy, At.Width(), At.Height());
}

bool TQXCustomJigsawBoard::PaintRestingTiles() {
    TBitmap32& target = GraphicEngine().Buffer();
    const TRect screen = ScreenRect();
    const TPoint o = ZoomedOrigin();
    // zoomed-board pixel p lies at buffer pixel p + offset
    const TPoint offset{screen.Left - o.X, screen.Top - o.Y};
    const TRect buffer = target.BoundsRect();
    if (!FTiles) FTiles = std::make_unique<TBoardTiles>();
    int64_t zoom;
    static_assert(sizeof(zoom) == sizeof(FView.Zoom));
    std::memcpy(&zoom, &FView.Zoom, sizeof(zoom));
    if (!FTiles->Begin({zoom, int64_t(target.CombineMode), int64_t(FPiecesGeneration)}, buffer, offset, o))
        return false;
    // The resting pass of Paint, bottom first, over the tiles in view only
    // (in board pixels, widened for rounding).
    const TRect span = FTiles->Span();
    const double z = FView.Zoom;
    const TRect cull{int32_t(std::floor(span.Left / z)) - 2, int32_t(std::floor(span.Top / z)) - 2,
                     int32_t(std::ceil(span.Right / z)) + 2, int32_t(std::ceil(span.Bottom / z)) + 2};
    StackIn(cull, FTileWalk);
    for (const int32_t c : FTileWalk) {
        TPiece& p = CellPiece(c);
        if (!p.Visible || p.Selected || p.Rotating || p.Marked || p.AutoMoving) continue;
        const int r = p.Rotation & 3;
        EnsurePieceImage(p, uint8_t(r));
        FTiles->Add(TTileDraw{p.Row * FColCount + p.Col, r, ZoomedBoardRect(p),
                              reinterpret_cast<intptr_t>(p.Images[size_t(r)].data()),
                              p.ImageSizes[size_t(r)]});
    }
    const bool shown = FTiles->Show(target, [this](const TTileDraw& d) -> const TScaledImage* {
        TPiece& p = FPieces[size_t(d.Cell / FColCount)][size_t(d.Cell % FColCount)];
        return &RestingSamples(p, false, d.At);
    });
    if (!shown) return false;
    FPainted = UnionRect(FPainted, IntersectRect(screen, buffer));
    return true;
}
