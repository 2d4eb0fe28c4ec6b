/*
 * Turns a piece's coded picture or its shadow alphas into bitmaps ready to blend, and caches them
 * in one map. Image and Shadow both go through Make, which fills a full-size bitmap and, above
 * level 0, box-filters it down; Sampled builds on that result for one exact zoom and phase.
 * Prepare makes the same entries ahead of time with the decoding spread over workers, while the
 * map itself is touched on the calling thread. Entries are stamped with FFrame when used, and
 * BeginFrame evicts by that stamp once FBytes passes the budget, so FBytes must follow what
 * entries gain or lose.
 */
#include "jigsaw/ScaledPieceImages.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pieces/uRLE.h"
#include "platform/WorkerPool.h"

void BoxFilterDown(const TBitmap32& Source, int Level, TBitmap32& Target) {
    const int f = 1 << std::clamp(Level, 0, 15);
    const int w = Source.Width(), h = Source.Height();
    if (w <= 0 || h <= 0) {
        Target.SetSize(0, 0);
        return;
    }
    // Rounded up, so a remainder gets its own pixel: 10 columns at level 2 (f = 4) give (10 + 3) /
    // 4 = 3 target columns, the last covering two source pixels.
    const int tw = (w + f - 1) / f, th = (h + f - 1) / f;
    Target.SetSize(tw, th);
    Target.DrawMode = TDrawMode::dmBlend;
    // Per target column of the current band of rows: alpha and alpha-weighted
    // red, green, blue.
    std::vector<uint32_t> sums(size_t(tw) * 4);
    // At level 5 a sum reaches at most 255 * 255 * 1024 = 66,585,600, well within 32 bits.
    const uint32_t area = uint32_t(f) * uint32_t(f);
    for (int ty = 0; ty < th; ++ty) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = ty * f; y < std::min(h, (ty + 1) * f); ++y) {
            const TColor32* s = Source.ScanLine(y);
            // a target column's f source pixels summed in registers (a
            // transparent pixel adds nothing)
            uint32_t* t = sums.data();
            for (int x = 0; x < w; t += 4) {
                const int end = std::min(w, x + f);
                uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
                for (; x < end; ++x) {
                    const TColor32 c = s[x];
                    const uint32_t a = c >> 24;
                    sa += a;
                    sr += a * RedComponent(c);
                    sg += a * GreenComponent(c);
                    sb += a * BlueComponent(c);
                }
                t[0] += sa;
                t[1] += sr;
                t[2] += sg;
                t[3] += sb;
            }
        }
        TColor32* d = Target.ScanLine(ty);
        for (int tx = 0; tx < tw; ++tx) {
            const uint32_t* t = &sums[size_t(tx) * 4];
            // A wholly transparent square has no colour to average, and the divisions below would
            // be by zero.
            if (t[0] == 0) {
                d[tx] = 0;
                continue;
            }
            // Colours are divided by the alpha sum and alpha by the area, both rounded to nearest.
            // One opaque red pixel among three transparent ones at level 1 stays full red with
            // alpha (255 + 2) / 4 = 64, so transparent pixels do not darken an edge.
            const uint32_t half = t[0] / 2;
            d[tx] = Color32(uint8_t((t[1] + half) / t[0]), uint8_t((t[2] + half) / t[0]),
                            uint8_t((t[3] + half) / t[0]), uint8_t((t[0] + area / 2) / area));
        }
    }
}

int TScaledPieceImages::LevelFor(double Zoom) {
    int level = 0;
    // Goes one level down while the next smaller image still covers the zoom. Zoom 0.3 passes 1/2
    // but not 1/4 and gives level 1; zoom 0.25 gives level 2; a very small zoom stops at kLevels.
    while (level < kLevels && Zoom <= 1.0 / double(2 << level))
        ++level;
    return level;
}

uint64_t TScaledPieceImages::Key(int32_t Cell, int Rotation, int Level, bool Shadow) {
    // Bit 0 is the shadow flag, bits 1 to 3 the level, bits 4 and 5 the turn, and the cell starts
    // at bit 8. Cell 3, turn 2, level 1 with shadow gives 768 + 32 + 2 + 1 = 803.
    return (uint64_t(uint32_t(Cell)) << 8) | (uint64_t(Rotation & 3) << 4) | (uint64_t(Level & 7) << 1) |
           (Shadow ? 1u : 0u);
}

template <class TFill>
const TScaledImage& TScaledPieceImages::Make(int32_t Cell, int Rotation, int Level, bool Shadow, int W, int H,
                                             TFill&& Fill) {
    Level = std::clamp(Level, 0, kLevels);
    // The entry is added even if no image can be made, so a piece without one is not tried again
    // while its empty entry stays in the map.
    auto [it, inserted] = FEntries.try_emplace(Key(Cell, Rotation, Level, Shadow));
    TEntry& e = it->second;
    e.Frame = FFrame;
    TBitmap32& b = e.Image.Bitmap;
    if (!inserted || W <= 0 || H <= 0 || TBitmap32::SizeWouldOverflow(W, H)) return e.Image;
    // Full size is kept as it is made; a level is made from it.
    TBitmap32& full = Level == 0 ? b : FDecoded;
    full.SetSize(W, H);
    if (!Fill(full)) {
        b.SetSize(0, 0);
        return e.Image;
    }
    // FDecoded is one scratch bitmap shared by the calls of Make, so its content is used up here
    // before the next call overwrites it.
    if (Level > 0) {
        ScaleDown(FDecoded, Level, e.Image);
    } else {
        b.DrawMode = TDrawMode::dmBlend;
        FindRowSpans(e.Image);
    }
    FBytes += BytesOf(e.Image);
    return e.Image;
}

void TScaledPieceImages::ScaleDown(const TBitmap32& Full, int Level, TScaledImage& Image) {
    BoxFilterDown(Full, Level, Image.Bitmap);
    Image.Bitmap.DrawMode = TDrawMode::dmBlend;
    FindRowSpans(Image);
}

bool TScaledPieceImages::DecodeTurn(const TPiece& P, int R, TBitmap32& Full) {
    // The stated size is held between zero and the bytes really there, so the decoder is not told
    // to read past the vector.
    const size_t coded = std::min(size_t(std::max(P.ImageSizes[size_t(R)], 0)), P.Images[size_t(R)].size());
    if (coded == 0) return false;
    // Full may be a scratch that held another piece before, so it starts out transparent.
    Full.Clear(0);
    int32_t written = 0;
    TRLE::DecodeRuns(P.Images[size_t(R)].data(), Full.Bits(), written, int32_t(coded),
                     size_t(Full.Width()) * size_t(Full.Height()) * 4);
    return true;
}

void TScaledPieceImages::Prepare(const std::vector<std::pair<const TPiece*, int32_t>>& Pieces, int Level,
                                 TWorkerPool& Pool) {
    Level = std::clamp(Level, 0, kLevels);
    if (Level == 0) return; // full size is only decoded: nothing to share out
    struct TJob {
        const TPiece* P;
        int R;
        uint64_t Key;
        TScaledImage Image;
    };
    std::vector<TJob> jobs;
    for (const auto& [p, cell] : Pieces) {
        const int r = p->Rotation & 3;
        const int w = p->ImageWidth(r), h = p->ImageHeight(r);
        // The key is built just as Make builds it, so that Image later finds the entry made here.
        const uint64_t key = Key(cell, r, Level, false);
        if (w <= 0 || h <= 0 || TBitmap32::SizeWouldOverflow(w, h) || p->ImageSizes[size_t(r)] <= 0 ||
            p->Images[size_t(r)].empty() || FEntries.count(key))
            continue;
        jobs.push_back({p, r, key, {}});
    }
    // A worker writes only to its own job and reads the piece; FEntries, FBytes and FDecoded are
    // left alone, so no lock is needed. The job list must not grow while the workers run.
    Pool.ParallelFor(jobs.size(), [&](size_t i) {
        // each worker's own full-size scratch, kept between pieces
        thread_local TBitmap32 full;
        TJob& job = jobs[i];
        full.SetSize(job.P->ImageWidth(job.R), job.P->ImageHeight(job.R));
        if (DecodeTurn(*job.P, job.R, full)) ScaleDown(full, Level, job.Image);
    });
    for (TJob& job : jobs) {
        auto [it, inserted] = FEntries.try_emplace(job.Key);
        if (!inserted) continue; // listed twice
        it->second.Image = std::move(job.Image);
        it->second.Frame = FFrame;
        FBytes += BytesOf(it->second.Image);
    }
}

void FindRowSpans(TScaledImage& Image) {
    const TBitmap32& b = Image.Bitmap;
    const int w = b.Width(), h = b.Height();
    Image.RowStart.assign(size_t(h), 0);
    Image.RowEnd.assign(size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const TColor32* row = b.ScanLine(y);
        // Both ends move inward over transparent pixels. In an empty row s runs up to w and meets
        // t there, so start and end are equal and nothing is drawn.
        int s = 0, t = w;
        while (s < t && (row[s] >> 24) == 0)
            ++s;
        while (t > s && (row[t - 1] >> 24) == 0)
            --t;
        Image.RowStart[size_t(y)] = uint16_t(std::min(s, 65535));
        Image.RowEnd[size_t(y)] = uint16_t(std::min(t, 65535));
    }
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

void BlendSpans(const TScaledImage& Image, TBitmap32& Dst, int X, int Y, uint8_t MasterAlpha) {
    const TBitmap32& b = Image.Bitmap;
    if (b.Empty() || MasterAlpha == 0) return;
    const bool merge = Dst.CombineMode == TCombineMode::cmMerge;
    // Clips to the target: with Y = -3 the first image row drawn is 3, and the last is the one
    // that still falls inside Dst.
    const int y0 = std::max(0, -Y), y1 = std::min(b.Height(), Dst.Height() - Y);
    for (int y = y0; y < y1; ++y) {
        // The visible span is clipped the same way at the left and right; s may then reach or pass
        // e, which means the row has nothing to draw.
        const int s = std::max<int>(Image.RowStart[size_t(y)], -X);
        const int e = std::min<int>(Image.RowEnd[size_t(y)], Dst.Width() - X);
        if (s < e) CompositeRow(b.ScanLine(y) + s, Dst.ScanLine(Y + y) + X + s, e - s, MasterAlpha, merge);
    }
}

size_t TScaledPieceImages::BytesOf(const TScaledImage& Image) {
    // Four bytes per pixel, and four per row for the two 16-bit span ends.
    return size_t(Image.Bitmap.Width()) * size_t(Image.Bitmap.Height()) * 4 + Image.RowStart.size() * 4;
}

const TScaledImage& TScaledPieceImages::Sampled(const TPiece& P, int32_t Cell, int Rotation, int Level,
                                                bool Shadow, double Zoom, double QX, double QY, int W,
                                                int H) {
    // The method needs this-> because the parameter Shadow hides it. The reference stays valid
    // when the next line adds an entry, since an unordered_map does not move its elements on a
    // rehash.
    const TScaledImage& source =
        Shadow ? this->Shadow(P, Cell, Rotation, Level) : Image(P, Cell, Rotation, Level);
    // level 7 holds the sampled image of each piece and turn
    TEntry& e = FEntries[Key(Cell, Rotation, 7, Shadow)];
    e.Frame = FFrame;
    TScaledImage& out = e.Image;
    // A new entry has Level -1, so it cannot match a real level and is sampled at least once.
    if (e.Zoom == Zoom && e.QX == QX && e.QY == QY && e.Level == Level && out.Bitmap.Width() == W &&
        out.Bitmap.Height() == H)
        return out;
    // The old image leaves the count before it is replaced; the paths that make a new one add its
    // size again.
    FBytes -= std::min(FBytes, BytesOf(out));
    e.Zoom = Zoom;
    e.QX = QX;
    e.QY = QY;
    e.Level = Level;
    const TBitmap32& src = source.Bitmap;
    const int sw = src.Width(), sh = src.Height();
    if (W <= 0 || H <= 0 || sw <= 0 || sh <= 0 || TBitmap32::SizeWouldOverflow(W, H)) {
        out.Bitmap.SetSize(0, 0);
        out.RowStart.clear();
        out.RowEnd.clear();
        return out;
    }
    out.Bitmap.SetSize(W, H);
    out.Bitmap.DrawMode = TDrawMode::dmBlend;
    // Board pixels per source pixel. Level is used unclamped here, so callers must pass 0 to
    // kLevels, as LevelFor returns.
    const double scale = double(1 << Level);
    if (Zoom > 1 && Level == 0) {
        // A close-up magnifies: bilinear, so that edges do not show as steps.
        out.Bitmap.Clear(0);
        TBitmap32& full = FEntries[Key(Cell, Rotation, 0, Shadow)].Image.Bitmap;
        TAffineTransformation t;
        // Puts the centre of client pixel i at source position QX + i / Zoom. With Zoom 2 and QX
        // 0.25 the shift is 0, and centre 0.5 maps back to 0.25.
        t.Scale(Zoom, Zoom);
        t.Translate(0.5 - QX * Zoom, 0.5 - QY * Zoom);
        // Drawn opaque so that the pixels are taken over with their alpha, then set back to blend
        // for later drawing from the cache.
        full.DrawMode = TDrawMode::dmOpaque;
        Transform(out.Bitmap, full, t);
        full.DrawMode = TDrawMode::dmBlend;
        FindRowSpans(out);
        FBytes += BytesOf(out);
        return out;
    }
    // The source columns are the same for every row, so they are worked out once. At Zoom 0.25,
    // level 2 and QX 2, client column 3 reads (2 + 12) / 4 = 3.5, thus column 3.
    FColumns.resize(size_t(W));
    for (int i = 0; i < W; ++i)
        FColumns[size_t(i)] = std::clamp(int32_t(std::floor((QX + i / Zoom) / scale)), 0, sw - 1);
    for (int j = 0; j < H; ++j) {
        const int32_t sy = std::clamp(int32_t(std::floor((QY + j / Zoom) / scale)), 0, sh - 1);
        const TColor32* s = src.ScanLine(sy);
        TColor32* d = out.Bitmap.ScanLine(j);
        for (int i = 0; i < W; ++i)
            d[i] = s[FColumns[size_t(i)]];
    }
    FindRowSpans(out);
    FBytes += BytesOf(out);
    return out;
}

const TScaledImage& TScaledPieceImages::Image(const TPiece& P, int32_t Cell, int Rotation, int Level) {
    const int r = Rotation & 3;
    const int w = P.ImageWidth(r), h = P.ImageHeight(r);
    return Make(Cell, r, Level, false, w, h, [&](TBitmap32& full) { return DecodeTurn(P, r, full); });
}

const TScaledImage& TScaledPieceImages::Shadow(const TPiece& P, int32_t Cell, int Rotation, int Level) {
    const int r = Rotation & 3;
    const int w = P.ImageWidth(r), h = P.ImageHeight(r);
    return Make(Cell, r, Level, true, w, h, [&](TBitmap32& full) {
        const std::vector<uint8_t>& alphas = P.Shadows[size_t(r)];
        // One alpha byte per pixel is needed; with fewer, the shadow is left empty. The product is
        // taken in 64 bits so it cannot overflow.
        if (int64_t(w) * h > int64_t(alphas.size())) return false;
        // Copies the grey into red, green and blue: 0x50 becomes 0x505050, and with alpha 0x80 the
        // pixel is 0x80505050.
        const TColor32 grey = TColor32(P.ShadowGreys[size_t(r)]) * 0x010101u;
        for (int y = 0; y < h; ++y) {
            TColor32* d = full.ScanLine(y);
            const uint8_t* a = alphas.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                d[x] = (TColor32(a[x]) << 24) | grey;
        }
        return true;
    });
}

void TScaledPieceImages::BeginFrame() {
    // The stamp moves on before anything is evicted, and eviction happens nowhere else but in
    // Clear, which is what keeps references usable during a frame.
    ++FFrame;
    if (FBytes <= kBudgetBytes) return;
    // The oldest go first, down to three quarters of the budget.
    std::vector<std::pair<uint64_t, uint64_t>> byAge; // frame, key
    byAge.reserve(FEntries.size());
    for (const auto& [key, e] : FEntries)
        byAge.emplace_back(e.Frame, key);
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [frame, key] : byAge) {
        // Stopping at 48 MiB rather than just under the 64 MiB limit leaves room, so that the sort
        // is not repeated on each frame.
        if (FBytes <= kBudgetBytes / 4 * 3) break;
        auto it = FEntries.find(key);
        FBytes -= std::min(FBytes, BytesOf(it->second.Image));
        FEntries.erase(it);
    }
}

void TScaledPieceImages::Clear() {
    FEntries.clear();
    FBytes = 0;
    FDecoded.SetSize(0, 0);
}
