// The board painted through a zoomed view: each piece from its pre-scaled
// image at the level at or just above the zoom, sampled at the exact zoom.
// Every client pixel takes the board point at its middle, whatever part of
// the buffer is being painted, so a dirty-rect repaint gives the pixels of a
// full one. Zoom 1 keeps the exact path of BoardPainter.cpp.
#include <algorithm>
#include <cmath>

#include "gui/uQXGraphicEngine.h"
#include "jigsaw/ScaledPieceImages.h"
#include "jigsaw/uQXJigsawBoard.h"

namespace {

// The client pixel whose middle is the first at or after the client
// coordinate C: board edges become pixel edges this way everywhere.
inline int32_t PixelEdge(double C) {
    return int32_t(std::clamp(std::ceil(C - 0.5), -1e9, 1e9));
}

void CompositeRow(const TColor32* Src, TColor32* Dst, int N, uint8_t MasterAlpha, bool Merge) {
    if (Merge) {
        if (MasterAlpha == 255)
            MergeLine(Src, Dst, N);
        else
            MergeLineEx(Src, Dst, N, MasterAlpha);
    } else if (MasterAlpha == 255) {
        BlendLine(Src, Dst, N);
    } else {
        BlendLineEx(Src, Dst, N, MasterAlpha);
    }
}

} // namespace

TRect TQXCustomJigsawBoard::ZoomedPieceRect(const TPiece& P) const {
    const int r = P.Rotation & 3;
    double l, t, rr, b;
    BoardToClient(P.X, P.Y, l, t);
    BoardToClient(double(P.X) + P.ImageWidth(r), double(P.Y) + P.ImageHeight(r), rr, b);
    return TRect{PixelEdge(l), PixelEdge(t), PixelEdge(rr), PixelEdge(b)};
}

int32_t TQXCustomJigsawBoard::ZoomedShadowOffset() const {
    // The lift a carried piece shows: 4 screen pixels, more in a close-up.
    return int32_t(std::lrint(4 * std::max(1.0, FView.Zoom)));
}

namespace {

// Draws Image, whose pixel (u, v) covers the board square from
// (X + u * Scale, Y + v * Scale), over the client pixels Area through the
// view, onto the buffer with the client's (0, 0) at Origin.
struct TViewSampler {
    double Zoom, CentreX, CentreY, HalfW, HalfH;
    TPoint Origin;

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
            const double u = ((c0 + i + 0.5 - HalfW) / Zoom + CentreX - X) / Scale;
            Columns[size_t(i)] = std::clamp(int32_t(std::floor(u)), 0, iw - 1);
        }
        const bool merge = dst.CombineMode == TCombineMode::cmMerge;
        for (int c = r0; c < r1; ++c) {
            const double v = ((c + 0.5 - HalfH) / Zoom + CentreY - Y) / Scale;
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

void TQXCustomJigsawBoard::DrawZoomedPiece(TPiece& P, uint8_t MasterAlpha) {
    const TRect area = ZoomedPieceRect(P);
    const TRect screen = ScreenRect();
    const TRect shown = TRect{area.Left + screen.Left, area.Top + screen.Top, area.Right + screen.Left,
                              area.Bottom + screen.Top};
    if (IntersectRect(shown, GraphicEngine().Buffer().BoundsRect()).IsEmpty()) return;
    const int level = TScaledPieceImages::LevelFor(FView.Zoom);
    EnsurePieceImage(P, P.Rotation);
    const TScaledImage& image = FScaled->Image(P, P.Row * FColCount + P.Col, P.Rotation, level);
    const TViewSampler sampler{FView.Zoom,    FView.CentreX,  FView.CentreY,
                               Width() / 2.0, Height() / 2.0, TPoint{screen.Left, screen.Top}};
    sampler.Draw(image, double(1 << level), P.X, P.Y, area, MasterAlpha, FColumns, FRow);
    FPainted = UnionRect(FPainted, shown);
}

void TQXCustomJigsawBoard::DrawZoomedShadow(TPiece& P) {
    const int r = P.Rotation & 3;
    EnsurePieceShadow(P, uint8_t(r));
    const int32_t d = ZoomedShadowOffset();
    TRect area = ZoomedPieceRect(P);
    area = TRect{area.Left + d, area.Top + d, area.Right + d, area.Bottom + d};
    const TRect screen = ScreenRect();
    const TRect shown = TRect{area.Left + screen.Left, area.Top + screen.Top, area.Right + screen.Left,
                              area.Bottom + screen.Top};
    if (IntersectRect(shown, GraphicEngine().Buffer().BoundsRect()).IsEmpty()) return;
    const int level = TScaledPieceImages::LevelFor(FView.Zoom);
    const TScaledImage& shadow = FScaled->Shadow(P, P.Row * FColCount + P.Col, r, level);
    // The shadow is the piece's image moved by whole client pixels.
    const TViewSampler sampler{FView.Zoom,    FView.CentreX,  FView.CentreY,
                               Width() / 2.0, Height() / 2.0, TPoint{screen.Left + d, screen.Top + d}};
    sampler.Draw(shadow, double(1 << level), P.X, P.Y, ZoomedPieceRect(P), 255, FColumns, FRow);
    FPainted = UnionRect(FPainted, shown);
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
    FTransformation.Translate(P.X - FView.CentreX, P.Y - FView.CentreY);
    FTransformation.Scale(FView.Zoom, FView.Zoom);
    FTransformation.Translate(Width() / 2.0 + screen.Left, Height() / 2.0 + screen.Top);
    Transform(GraphicEngine().Buffer(), image, FTransformation);
    FPainted = UnionRect(FPainted, FTransformation.GetTransformedBounds(image.BoundsRect()));
}

TRect TQXCustomJigsawBoard::ZoomedCarriedBounds() const {
    const TRect screen = ScreenRect();
    const int32_t d = ZoomedShadowOffset();
    TRect area;
    ForEachPiece([&](const TPiece& p) {
        if (!p.Visible || !p.Selected) return;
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
