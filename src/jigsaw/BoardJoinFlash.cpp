// Join feedback on a board with a view: when a drop joins pieces, the pieces
// on both sides of the new seams light up and fade out over a few ticks of
// the animation timer. It is only painted: the pieces, the history and the
// save never see it, and only its area repaints each frame.
#include <algorithm>
#include <cmath>

#include "gui/uQXGraphicEngine.h"
#include "jigsaw/uQXJigsawBoard.h"
#include "pieces/uRLE.h"

namespace {

// The light at frame 0, fading in equal steps to none after the last frame.
constexpr int32_t kFlashPeak = 110;
// A seam longer than this lights up its first pieces only.
constexpr size_t kMaxFlashPieces = 256;

TRect ImageBox(const TPiece& P) {
    return TRect{P.X, P.Y, P.X + P.ImageWidth(P.Rotation), P.Y + P.ImageHeight(P.Rotation)};
}

} // namespace

int32_t TQXCustomJigsawBoard::JoinFlashLight() const {
    if (FFlash.Frame < 0) return 0;
    return kFlashPeak * (kJoinFlashFrames - FFlash.Frame) / kJoinFlashFrames;
}

void TQXCustomJigsawBoard::DecodeAlpha(TPiece& P, std::vector<uint8_t>& Alpha) {
    const int r = P.Rotation & 3;
    const size_t n = size_t(P.ImageWidth(r)) * size_t(std::max(P.ImageHeight(r), 0));
    Alpha.assign(n, 0);
    EnsurePieceImage(P, uint8_t(r));
    if (n == 0 || P.Images[r].empty()) return;
    FShadowPixels.assign(n, 0);
    int32_t written = 0;
    TRLE::DecodeRuns(P.Images[r].data(), FShadowPixels.data(), written,
                     std::min<int32_t>(P.ImageSizes[r], int32_t(P.Images[r].size())), n * 4);
    for (size_t i = 0; i < n; ++i)
        Alpha[i] = uint8_t(FShadowPixels[i] >> 24);
}

void TQXCustomJigsawBoard::StartJoinFlash(const std::vector<int32_t>& Carried) {
    EndJoinFlash();
    if (!SnapAnimation || !FViewEnabled || RunState() != lsRunning || IsBusy() || Carried.empty()) return;
    const int32_t count = PieceCount();
    // 1: carried, 2: lights up
    std::vector<uint8_t> role(size_t(count), 0);
    for (int32_t c : Carried)
        role[size_t(c)] = 1;
    std::vector<int32_t> cells;
    auto add = [&](int32_t c) {
        if (role[size_t(c)] & 2 || cells.size() >= kMaxFlashPieces) return;
        role[size_t(c)] |= 2;
        cells.push_back(c);
    };
    // the new seams: a carried piece now held by a piece that was not carried
    for (int32_t c : Carried) {
        TPiece& p = FPieces[size_t(c / FColCount)][size_t(c % FColCount)];
        if (!p.Joined) continue;
        TPiece* nb[4];
        const int n = Neighbours(p, nb);
        for (int i = 0; i < n; ++i) {
            const int32_t d = nb[i]->Row * FColCount + nb[i]->Col;
            if (role[size_t(d)] & 1 || !IsConnected(p, *nb[i])) continue;
            add(c);
            add(d);
        }
    }
    if (cells.empty()) return;
    FFlash.Pieces.resize(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        TFlashPiece& f = FFlash.Pieces[i];
        TPiece& p = FPieces[size_t(cells[i] / FColCount)][size_t(cells[i] % FColCount)];
        f.Cell = cells[i];
        f.X = p.X;
        f.Y = p.Y;
        f.Rotation = p.Rotation;
        DecodeAlpha(p, f.Alpha);
    }
    // A join brings the joined group to the front, so only marked pieces
    // are drawn over a lit one (see-through, over every piece not marked):
    // the light keeps under them as the piece shows there.
    TRect lit;
    for (const TFlashPiece& f : FFlash.Pieces)
        lit = UnionRect(lit, ImageBox(FPieces[size_t(f.Cell / FColCount)][size_t(f.Cell % FColCount)]));
    std::vector<uint8_t> cover;
    ForEachPiece([&](TPiece& q) {
        if (!q.Visible || !q.Marked || IntersectRect(ImageBox(q), lit).IsEmpty()) return;
        const TRect qb = ImageBox(q);
        bool decoded = false;
        for (TFlashPiece& f : FFlash.Pieces) {
            const TPiece& p = FPieces[size_t(f.Cell / FColCount)][size_t(f.Cell % FColCount)];
            const TRect in = IntersectRect(qb, ImageBox(p));
            if (&p == &q || p.Marked || in.IsEmpty()) continue;
            if (!decoded) DecodeAlpha(q, cover);
            decoded = true;
            const int32_t pw = p.ImageWidth(p.Rotation), qw = q.ImageWidth(q.Rotation);
            for (int32_t y = in.Top; y < in.Bottom; ++y)
                for (int32_t x = in.Left; x < in.Right; ++x) {
                    uint8_t& a = f.Alpha[size_t(y - p.Y) * size_t(pw) + size_t(x - p.X)];
                    // drawn at half strength
                    a = uint8_t(a * (510 - cover[size_t(y - q.Y) * size_t(qw) + size_t(x - q.X)]) / 510);
                }
        }
    });
    FFlash.Frame = 0;
    FAnimationTimer->OnTimer = [this](TObject*) { JoinFlashTick(); };
    FAnimationTimer->SetInterval(kJoinFlashInterval);
    FAnimationTimer->SetEnabled(true);
    RepaintArea(JoinFlashBounds());
}

void TQXCustomJigsawBoard::JoinFlashTick() {
    if (FFlash.Frame < 0) return;
    if (++FFlash.Frame >= kJoinFlashFrames) {
        EndJoinFlash();
        return;
    }
    RepaintArea(JoinFlashBounds());
}

void TQXCustomJigsawBoard::EndJoinFlash() {
    if (FFlash.Frame < 0) return;
    // while it shows, the timer is the flash's
    FAnimationTimer->SetEnabled(false);
    FAnimationTimer->OnTimer = nullptr;
    const TRect area = JoinFlashBounds();
    FFlash.Frame = -1;
    FFlash.Pieces.clear();
    RepaintArea(area);
}

bool TQXCustomJigsawBoard::FlashStill(const TFlashPiece& F) const {
    if (F.Cell >= PieceCount()) return false;
    const TPiece& p = FPieces[size_t(F.Cell / FColCount)][size_t(F.Cell % FColCount)];
    // anything that moved it since puts its light out
    return p.Visible && !p.Selected && !p.Rotating && !p.AutoMoving && p.X == F.X && p.Y == F.Y &&
           p.Rotation == F.Rotation;
}

TRect TQXCustomJigsawBoard::JoinFlashBounds() const {
    if (FFlash.Frame < 0) return TRect{};
    const TRect screen = ScreenRect();
    TRect area;
    for (const TFlashPiece& f : FFlash.Pieces) {
        if (!FlashStill(f)) continue;
        const TRect r = ZoomedPieceRect(FPieces[size_t(f.Cell / FColCount)][size_t(f.Cell % FColCount)]);
        area = UnionRect(area, TRect{screen.Left + r.Left, screen.Top + r.Top, screen.Left + r.Right,
                                     screen.Top + r.Bottom});
    }
    return area;
}

void TQXCustomJigsawBoard::DrawJoinFlash() {
    const int32_t light = JoinFlashLight();
    if (light <= 0 || !FTarget) return;
    TBitmap32& dst = *FTarget;
    const TRect screen = ScreenRect();
    const bool merge = dst.CombineMode == TCombineMode::cmMerge;
    const bool exact = FView.Zoom == 1;
    const TPoint offset = ViewOffset();
    for (const TFlashPiece& f : FFlash.Pieces) {
        if (!FlashStill(f)) continue;
        const TPiece& p = FPieces[size_t(f.Cell / FColCount)][size_t(f.Cell % FColCount)];
        const int32_t w = p.ImageWidth(p.Rotation), h = p.ImageHeight(p.Rotation);
        const TRect z = ZoomedPieceRect(p);
        const TRect shown = IntersectRect(
            TRect{screen.Left + z.Left, screen.Top + z.Top, screen.Left + z.Right, screen.Top + z.Bottom},
            dst.BoundsRect());
        if (shown.IsEmpty() || w <= 0 || h <= 0) continue;
        // the piece's pixel under each client pixel's middle, as its image
        // is sampled there
        auto source = [&](int32_t Client, bool Vertical) {
            const int32_t size = Vertical ? h : w;
            double u;
            if (exact)
                u = Client - (Vertical ? offset.Y + p.Y : offset.X + p.X);
            else
                u = (Client + 0.5 - (Vertical ? Height() : Width()) / 2.0) / FView.Zoom +
                    (Vertical ? FView.CentreY - p.Y : FView.CentreX - p.X);
            return std::clamp(int32_t(std::floor(u)), 0, size - 1);
        };
        FColumns.resize(size_t(shown.Width()));
        for (int32_t x = shown.Left; x < shown.Right; ++x)
            FColumns[size_t(x - shown.Left)] = source(x - screen.Left, false);
        FRow.resize(size_t(shown.Width()));
        for (int32_t y = shown.Top; y < shown.Bottom; ++y) {
            const uint8_t* alpha = f.Alpha.data() + size_t(source(y - screen.Top, true)) * size_t(w);
            for (size_t i = 0; i < FRow.size(); ++i)
                FRow[i] = (TColor32(alpha[FColumns[i]] * light / 255) << 24) | 0x00FFFFFFu;
            TColor32* row = dst.ScanLine(y) + shown.Left;
            if (merge)
                MergeLine(FRow.data(), row, shown.Width());
            else
                BlendLine(FRow.data(), row, shown.Width());
        }
        FPainted = UnionRect(FPainted, shown);
    }
}
