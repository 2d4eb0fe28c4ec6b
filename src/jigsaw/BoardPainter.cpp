// The board's painting: the pieces and their shadows drawn over what lies
// below, the turning pieces, and the areas a move repaints. The rules the
// pieces follow are in uQXJigsawBoard.cpp.
#include "jigsaw/uQXJigsawBoard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gui/uQXGraphicEngine.h"
#include "jigsaw/ScaledPieceImages.h"
#include "pieces/uRLE.h"

namespace {

inline uint32_t LoadWord(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

using TLineKernel = void (*)(const TColor32* src, TColor32* dst, int count, uint8_t masterAlpha);

void BlendPlain(const TColor32* s, TColor32* d, int n, uint8_t) {
    BlendLine(s, d, n);
}
void MergePlain(const TColor32* s, TColor32* d, int n, uint8_t) {
    MergeLine(s, d, n);
}

// The row kernel of a blend-mode draw onto Dst with the given master alpha.
TLineKernel BlendKernel(const TBitmap32& Dst, uint8_t MasterAlpha) {
    if (Dst.CombineMode == TCombineMode::cmMerge) return MasterAlpha == 255 ? MergePlain : MergeLineEx;
    return MasterAlpha == 255 ? BlendPlain : BlendLineEx;
}

// Draws a coded W x H image onto Dst at (DX, DY) exactly as drawing its
// decoded form in blend mode would. Zero words blend to the target unchanged,
// so only the literal runs are composited, straight from the coded words.
void BlendCoded(const std::vector<uint8_t>& Coded, int32_t CodedSize, int W, int H, TBitmap32& Dst, int DX,
                int DY, uint8_t MasterAlpha) {
    if (MasterAlpha == 0 || W <= 0 || H <= 0) return;
    const int32_t size = std::min<int64_t>(CodedSize, int64_t(Coded.size()));
    if (size <= 0) return;
    const int dw = Dst.Width(), dh = Dst.Height();
    if (DX >= dw || DY >= dh || DX + W <= 0 || DY + H <= 0) return;
    const TLineKernel kernel = BlendKernel(Dst, MasterAlpha);
    const int64_t total = int64_t(W) * H;
    // Rows above the target need no work; rows below end the walk.
    const int64_t stop = std::min<int64_t>(total, int64_t(std::min(H, dh - DY)) * W);
    const uint8_t* p = Coded.data();
    const uint8_t* const end = p + (size - size % 4);
    int64_t at = 0;
    while (end - p >= 8 && at < stop) {
        int64_t n = LoadWord(p);
        if (LoadWord(p + 4) == 0) {
            at += n;
            p += 8;
            continue;
        }
        p += 4;
        const int64_t stored = std::min<int64_t>(n, (end - p) / 4);
        // Literal words are 4-byte aligned inside the coded buffer.
        const TColor32* src = reinterpret_cast<const TColor32*>(p);
        p += 4 * stored;
        n = std::min(stored, stop - at);
        int64_t k = 0;
        while (k < n) {
            const int64_t i = at + k;
            const int row = int(i / W), col = int(i % W);
            const int len = int(std::min<int64_t>(n - k, W - col));
            const int y = DY + row;
            if (y >= 0) {
                int x0 = DX + col, x1 = x0 + len;
                const int skip = x0 < 0 ? -x0 : 0;
                x0 += skip;
                if (x1 > dw) x1 = dw;
                if (x1 > x0) kernel(src + k + skip, Dst.ScanLine(y) + x0, x1 - x0, MasterAlpha);
            }
            k += len;
        }
        at += stored;
    }
}

struct TEngineLock {
    TEngineLock() { GraphicEngine().BeginUpdate(); }
    ~TEngineLock() { GraphicEngine().EndUpdate(); }
    TEngineLock(const TEngineLock&) = delete;
    TEngineLock& operator=(const TEngineLock&) = delete;
};

} // namespace

void TQXCustomJigsawBoard::Repaint() {
    Invalidate();
}

// ---------------------------------------------------------------- painting

void TQXCustomJigsawBoard::Paint() {
    if (!Prepared()) return;
    TEngineLock lock;
    if (RunState() != lsRunning) return;
    TBitmap32& target = GraphicEngine().Buffer();
    const TRect screen = ScreenRect();
    const TPoint offset = ViewOffset();
    FOrigin = TPoint{screen.Left + offset.X, screen.Top + offset.Y};
    FTarget = &target;
    FPainted = TRect{};
    if (Zoomed()) {
        FScaled->BeginFrame();
        // the buffer in board pixels, widened by the shadow and two client
        // pixels of rounding on every side
        const int32_t margin = int32_t(std::ceil((ZoomedShadowOffset() + 2) / FView.Zoom)) + 1;
        const TRect buffer = target.BoundsRect();
        const TPoint lt = ClientToBoard(TPoint{buffer.Left - screen.Left, buffer.Top - screen.Top});
        const TPoint rb = ClientToBoard(TPoint{buffer.Right - screen.Left, buffer.Bottom - screen.Top});
        FZoomCull = TRect{lt.X - margin, lt.Y - margin, rb.X + margin, rb.Y + margin};
        FZoomCulling = true;
    }
    struct TCullEnd {
        bool& Culling;
        ~TCullEnd() { Culling = false; }
    } cullEnd{FZoomCulling};
    // A zoomed board keeps its resting pieces as tiles instead.
    const bool layers = BoardLayersEnabled() && !Zoomed();

    // Walks from the bottom of the stack up; zoomed, only the pieces that
    // can reach the buffer.
    if (FZoomCulling) {
        StackIn(FZoomCull, FPaintWalk);
        PrepareScaledImages(FPaintWalk);
    }
    auto walk = [&](auto&& f) {
        if (FZoomCulling) {
            for (const int32_t c : FPaintWalk)
                f(CellPiece(c));
            return;
        }
        for (size_t i = FZOrder.size(); i-- > 0;)
            f(*PieceAt(FZOrder[i]));
    };
    auto resting = [](const TPiece& p) {
        return p.Visible && !p.Selected && !p.Rotating && !p.Marked && !p.AutoMoving;
    };
    auto drawResting = [&] {
        walk([&](TPiece& p) {
            if (resting(p)) DrawPiece(p, 255);
        });
    };
    // The resting pieces are kept from a paint of most of the board; a
    // smaller one uses them only when they are kept already.
    const bool most =
        2 * int64_t(target.Width()) * target.Height() >= int64_t(screen.Width()) * screen.Height();
    if (Zoomed()) {
        // zoomed, the resting pieces are kept as tiles
        if (!BoardLayersEnabled() || !PaintRestingTiles()) drawResting();
    } else if (!layers || (FRestingLayer.Empty() && !most) ||
               !PaintLayer(FRestingLayer, TPoint{0, 0}, LayerRun(false, TPoint{0, 0}), drawResting))
        drawResting();

    // A carried group over nothing but the colour under it moves as one
    // image; marked pieces left behind are drawn between its parts.
    const bool rotating = RotatingCount() > 0;
    bool carriedAlone = !rotating;
    // the carried piece lowest in the stack
    const TPiece* first = nullptr;
    int32_t firstRank = -1;
    for (const int32_t c : FlaggedCells()) {
        const TPiece& p = CellPiece(c);
        if (!p.Visible) continue;
        if (p.Marked && !p.Selected) carriedAlone = false;
        if (const int32_t rank = StackRank(c); p.Selected && rank > firstRank) {
            first = &p;
            firstRank = rank;
        }
    }
    // Only flagged pieces are marked, carried or moving: their own walk,
    // from the bottom of the stack up.
    FFlaggedWalk = FlaggedCells();
    std::erase_if(FFlaggedWalk, [&](int32_t c) { return StackRank(c) < 0; });
    std::sort(FFlaggedWalk.begin(), FFlaggedWalk.end(),
              [&](int32_t a, int32_t b) { return StackRank(a) > StackRank(b); });
    auto walkFlagged = [&](auto&& f) {
        for (const int32_t c : FFlaggedWalk)
            f(CellPiece(c));
    };
    auto drawCarried = [&] {
        walkFlagged([&](TPiece& p) {
            if (p.Visible && p.Marked) {
                DrawPiece(p, 128);
                DrawMark(p);
            }
        });
        FScratch.MasterAlpha = 255;
        if (rotating) return;
        walkFlagged([&](TPiece& p) {
            if (p.Visible && p.Selected) DrawShadow(p);
        });
        walkFlagged([&](TPiece& p) {
            if (p.Visible && p.Selected) DrawPiece(p, 255);
        });
    };
    const TPoint at = first ? TPoint{first->X, first->Y} : TPoint{0, 0};
    if (!layers || !first || !carriedAlone ||
        !PaintLayer(FCarriedLayer, at, LayerRun(true, at), drawCarried)) {
        if (!first) FCarriedLayer.Clear();
        drawCarried();
    }
    FScratch.MasterAlpha = 255;
    if (rotating) {
        for (const int32_t c : FlaggedCells())
            if (TPiece& p = CellPiece(c); p.Visible && p.Rotating) DrawTurningPiece(p);
    }
    // The band may be dragged up or to the left of where it started.
    if (const TRect band = BandBounds(); !band.IsEmpty()) GraphicEngine().DrawFrame(band, clRed, 64);
    if (AutoMovingCount() > 0)
        walkFlagged([&](TPiece& p) {
            if (p.AutoMoving) DrawPiece(p, 255);
        });
    if (JoinFlashing()) DrawJoinFlash();
    if (FKeyCursor >= 0) DrawKeyCursor();
    if (!FPainted.IsEmpty()) GraphicEngine().Changed(IntersectRect(FPainted, target.BoundsRect()));
}

const TQXCustomJigsawBoard::TLayerRun& TQXCustomJigsawBoard::LayerRun(bool Carried, TPoint Offset) {
    // one reused: the run is made anew every frame
    TLayerRun& run = FLayerRun;
    run.Key.assign({int64_t(FPiecesGeneration), int64_t(FTarget->CombineMode), int64_t(MarkColour),
                    int64_t(MarkOutline)});
    run.Rects.clear();
    for (size_t i = FZOrder.size(); i-- > 0;) {
        const TZEntry& e = FZOrder[i];
        const TPiece& p = FPieces[e.Row][e.Col];
        if (!p.Visible) continue;
        if (Carried ? !(p.Selected || p.Marked) : (p.Selected || p.Rotating || p.Marked || p.AutoMoving))
            continue;
        const int r = p.Rotation & 3;
        const int x = p.X - Offset.X, y = p.Y - Offset.Y, w = p.ImageWidth(r), h = p.ImageHeight(r);
        run.Key.insert(run.Key.end(),
                       {int64_t(e.Row) << 32 | uint32_t(e.Col), int64_t(p.Marked) << 1 | int64_t(p.Selected),
                        x, y, r, w, h, int64_t(reinterpret_cast<intptr_t>(p.Images[size_t(r)].data())),
                        p.ImageSizes[size_t(r)]});
        // the shadow lies 4 pixels down and to the right
        const int margin = p.Selected ? 4 : 0;
        if (p.Selected)
            run.Key.insert(run.Key.end(),
                           {int64_t(reinterpret_cast<intptr_t>(p.Shadows[size_t(r)].data())),
                            int64_t(p.Shadows[size_t(r)].size()), p.ShadowGreys[size_t(r)], ShadowLevel});
        run.Rects.push_back(TRect{x, y, x + w, y + h});
        if (margin) run.Rects.push_back(TRect{x + margin, y + margin, x + w + margin, y + h + margin});
    }
    return run;
}

template <class F>
bool TQXCustomJigsawBoard::PaintLayer(TBoardLayer& Layer, TPoint Offset, const TLayerRun& Run, F&& Draw) {
    TBitmap32& target = *FTarget;
    const TPoint at{FOrigin.X + Offset.X, FOrigin.Y + Offset.Y};
    if (!Layer.Holds(Run.Key)) {
        Layer.Clear();
        if (!Layer.MayKeep(Run.Key)) return false;
        // Kept only when most of it is drawn now, and over one colour.
        TRect bounds;
        for (const TRect& r : Run.Rects)
            bounds = UnionRect(bounds, r);
        const TRect placed = IntersectRect(
            TRect{at.X + bounds.Left, at.Y + bounds.Top, at.X + bounds.Right, at.Y + bounds.Bottom},
            target.BoundsRect());
        if (2 * int64_t(placed.Width()) * placed.Height() < int64_t(bounds.Width()) * bounds.Height())
            return false;
        if (!Layer.Begin(Run.Key, Run.Rects, target, at)) {
            Layer.Failed();
            return false;
        }
        const TRect painted = FPainted;
        const TPoint origin = FOrigin;
        FTarget = &Layer.Image(target);
        FOrigin = TPoint{-Offset.X - bounds.Left, -Offset.Y - bounds.Top};
        auto restore = [&] {
            FTarget = &target;
            FOrigin = origin;
            FPainted = painted;
        };
        try {
            Draw();
        } catch (...) {
            restore();
            Layer.Clear();
            throw;
        }
        restore();
        Layer.End();
    }
    TRect shown;
    if (!Layer.Show(target, at, shown)) {
        Layer.Failed();
        return false;
    }
    FPainted = UnionRect(FPainted, shown);
    return true;
}

void TQXCustomJigsawBoard::DrawPiece(TPiece& P, uint8_t MasterAlpha) {
    if (Zoomed()) return DrawZoomedPiece(P, MasterAlpha);
    const int r = P.Rotation & 3;
    const int w = P.ImageWidth(r), h = P.ImageHeight(r);
    FScratch.MasterAlpha = MasterAlpha;
    const int x = FOrigin.X + P.X, y = FOrigin.Y + P.Y;
    EnsurePieceImage(P, uint8_t(r));
    BlendCoded(P.Images[r], P.ImageSizes[r], w, h, *FTarget, x, y, MasterAlpha);
    FPainted = UnionRect(FPainted, TRect{x, y, x + w, y + h});
}

void TQXCustomJigsawBoard::DrawMark(const TPiece& P) {
    if (!FViewEnabled || MarkColour == 0) return;
    TRect a;
    TBitmap32* target = FTarget;
    if (Zoomed()) {
        const TRect z = ZoomedPieceRect(P);
        const TRect screen = ScreenRect();
        a = TRect{z.Left + screen.Left, z.Top + screen.Top, z.Right + screen.Left, z.Bottom + screen.Top};
        target = &GraphicEngine().Buffer();
    } else {
        const int r = P.Rotation & 3;
        const int x = FOrigin.X + P.X, y = FOrigin.Y + P.Y;
        a = TRect{x, y, x + P.ImageWidth(r), y + P.ImageHeight(r)};
    }
    if (a.IsEmpty()) return;
    // two pixels of the colour inside the piece's bounds, the outline inside them
    target->FrameRectS(a.Left, a.Top, a.Right, a.Bottom, MarkOutline ? MarkOutline : MarkColour);
    target->FrameRectS(a.Left + 1, a.Top + 1, a.Right - 1, a.Bottom - 1, MarkColour);
    target->FrameRectS(a.Left + 2, a.Top + 2, a.Right - 2, a.Bottom - 2, MarkColour);
    FPainted = UnionRect(FPainted, a);
}

void TQXCustomJigsawBoard::MakeShadow(TPiece& P) {
    const int r = P.Rotation & 3;
    const int w = P.ImageWidth(r), h = P.ImageHeight(r);
    std::vector<uint8_t>& s = P.Shadows[r];
    const size_t count = size_t(std::max(P.PixelCount, 0));
    s.assign(count, 0);
    if (s.empty()) return;
    P.ShadowGreys[r] = uint8_t(ShadowLevel * 5 + 30);
    // the image decoded for its alphas; only they make the shadow
    EnsurePieceImage(P, uint8_t(r));
    FShadowPixels.assign(count, 0);
    int32_t written = 0;
    if (!P.Images[r].empty())
        TRLE::DecodeRuns(P.Images[r].data(), FShadowPixels.data(), written,
                         std::min<int32_t>(P.ImageSizes[r], int32_t(P.Images[r].size())), count * 4);
    for (size_t i = 0; i < count; ++i)
        s[i] = uint8_t(FShadowPixels[i] >> 24);
    // In place, row by row: a block already holds the averaged alphas of the
    // pixels above and to the left.
    if (int64_t(w) * h > int64_t(s.size())) return;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t sum = 0;
            for (int by = std::max(y - 2, 0); by <= std::min(y + 2, h - 1); ++by)
                for (int bx = std::max(x - 2, 0); bx <= std::min(x + 2, w - 1); ++bx)
                    sum += s[size_t(by) * size_t(w) + size_t(bx)];
            s[size_t(y) * size_t(w) + size_t(x)] = FBlurTable[sum];
        }
}

void TQXCustomJigsawBoard::DrawShadow(TPiece& P) {
    if (Zoomed()) return DrawZoomedShadow(P);
    const int r = P.Rotation & 3;
    const int w = P.ImageWidth(r), h = P.ImageHeight(r);
    EnsurePieceShadow(P, uint8_t(r));
    if (int64_t(w) * h > int64_t(P.Shadows[r].size()) || w <= 0 || h <= 0) return;
    const int x = FOrigin.X + P.X + 4, y = FOrigin.Y + P.Y + 4;
    TBitmap32& dst = *FTarget;
    TBlit blit;
    if (ClipBlit(dst.BoundsRect(), x, y, TRect{0, 0, w, h}, TRect{0, 0, w, h}, blit)) {
        // each row made up in 32 bits (grey and alpha) and blended as such
        const TLineKernel kernel = BlendKernel(dst, 255);
        const TColor32 grey = TColor32(P.ShadowGreys[r]) * 0x010101u;
        const int n = blit.Dst.Width();
        if (FShadowPixels.size() < size_t(n)) FShadowPixels.resize(size_t(n));
        TColor32* row = FShadowPixels.data();
        for (int ty = blit.Dst.Top; ty < blit.Dst.Bottom; ++ty) {
            const uint8_t* a =
                P.Shadows[r].data() + size_t(blit.Src.Y + ty - blit.Dst.Top) * size_t(w) + blit.Src.X;
            for (int i = 0; i < n; ++i)
                row[i] = (TColor32(a[i]) << 24) | grey;
            kernel(row, dst.ScanLine(ty) + blit.Dst.Left, n, 255);
        }
    }
    FPainted = UnionRect(FPainted, TRect{x, y, x + w, y + h});
}

void TQXCustomJigsawBoard::DrawTurningPiece(TPiece& P) {
    if (Zoomed()) return DrawZoomedTurningPiece(P);
    const int before = (P.Rotation + 3) & 3;
    const int w = P.ImageWidth(before), h = P.ImageHeight(before);
    if (w <= 0 || h <= 0) return;
    FScratch.SetSize(w, h);
    FScratch.MasterAlpha = 255;
    EnsurePieceImage(P, uint8_t(before));
    if (!P.Images[before].empty()) {
        int32_t written = 0;
        TRLE::DecodeRuns(P.Images[before].data(), FScratch.Bits(), written,
                         std::min<int32_t>(P.ImageSizes[before], int32_t(P.Images[before].size())),
                         size_t(w) * size_t(h) * 4);
    }
    FTransformation.Clear();
    FTransformation.Rotate(double(P.PivotX), double(P.PivotY), double(P.Angle));
    FTransformation.Translate(w, h);
    FCanvas.SetSize(3 * w, 3 * h);
    FCanvas.Clear(0);
    Transform(FCanvas, FScratch, FTransformation);
    const int x = FOrigin.X + P.X - w, y = FOrigin.Y + P.Y - h;
    FCanvas.DrawTo(*FTarget, x, y);
    FPainted = UnionRect(FPainted, TRect{x, y, x + 3 * w, y + 3 * h});
}

TRect TQXCustomJigsawBoard::CarriedBounds() const {
    if (Zoomed()) return ZoomedCarriedBounds();
    const TRect screen = ScreenRect();
    const TPoint offset = ViewOffset();
    TRect area;
    ForEachCarried([&](const TPiece& p) {
        const int r = p.Rotation & 3;
        const int x = screen.Left + offset.X + p.X, y = screen.Top + offset.Y + p.Y;
        // the piece and its shadow, 4 pixels down and to the right
        area = UnionRect(area, TRect{x, y, x + p.ImageWidth(r) + 4, y + p.ImageHeight(r) + 4});
    });
    return area;
}

TRect TQXCustomJigsawBoard::BandBounds() const {
    if (FBandRect[0] == FBandRect[2] || FBandRect[1] == FBandRect[3]) return TRect{};
    if (FViewEnabled) return ViewBandBounds();
    const TRect screen = ScreenRect();
    return TRect{screen.Left + std::min(FBandRect[0], FBandRect[2]),
                 screen.Top + std::min(FBandRect[1], FBandRect[3]),
                 screen.Left + std::max(FBandRect[0], FBandRect[2]),
                 screen.Top + std::max(FBandRect[1], FBandRect[3])};
}

void TQXCustomJigsawBoard::RepaintArea(const TRect& Area) {
    if (Area.IsEmpty()) return;
    InvalidateRect(Area);
}
