#include "platform/Bitmap32.h"

#include "platform/Resampler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#endif

// ---- Rects and clipping ---------------------------------------------------

TRect IntersectRect(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    return r.IsEmpty() ? TRect{} : r;
}

TRect UnionRect(const TRect& a, const TRect& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom)};
}

namespace {

// Rect in 64 bits, so that x + width never overflows on the way to a clip.
struct TRect64 {
    int64_t Left, Top, Right, Bottom;
};

// The clipping step everything goes through (see ClipRect).
bool Clip64(TRect64& r, const TRect& clip, int64_t& shiftX, int64_t& shiftY) {
    const int64_t l = std::max<int64_t>(r.Left, clip.Left), t = std::max<int64_t>(r.Top, clip.Top);
    const int64_t rr = std::min<int64_t>(r.Right, clip.Right), b = std::min<int64_t>(r.Bottom, clip.Bottom);
    if (rr <= l || b <= t) {
        r = TRect64{0, 0, 0, 0};
        return false;
    }
    shiftX += l - r.Left;
    shiftY += t - r.Top;
    r = TRect64{l, t, rr, b};
    return true;
}

// A rect given by its inclusive-exclusive corners, clipped to bounds; the
// result (inside bounds) fits an int.
bool ClipArea(int64_t l, int64_t t, int64_t r, int64_t b, const TRect& bounds, TRect& out) {
    TRect64 a{l, t, r, b};
    int64_t sx = 0, sy = 0;
    if (!Clip64(a, bounds, sx, sy)) return false;
    out = TRect{int(a.Left), int(a.Top), int(a.Right), int(a.Bottom)};
    return true;
}

int ClampToInt(int64_t v) {
    return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

bool ClipRect(TRect& r, const TRect& clip, int& shiftX, int& shiftY) {
    TRect64 a{r.Left, r.Top, r.Right, r.Bottom};
    int64_t sx = shiftX, sy = shiftY;
    const bool any = Clip64(a, clip, sx, sy);
    r = TRect{int(a.Left), int(a.Top), int(a.Right), int(a.Bottom)};
    if (any) {
        shiftX = ClampToInt(sx);
        shiftY = ClampToInt(sy);
    }
    return any;
}

bool ClipBlit(const TRect& dstBounds, int dstX, int dstY, const TRect& srcBounds, const TRect& srcRect,
              TBlit& out) {
    // Source side first (moving the destination corner), then the destination
    // side (moving the source corner).
    TRect64 s{srcRect.Left, srcRect.Top, srcRect.Right, srcRect.Bottom};
    int64_t dx = dstX, dy = dstY;
    if (!Clip64(s, srcBounds, dx, dy)) return false;
    TRect64 d{dx, dy, dx + (s.Right - s.Left), dy + (s.Bottom - s.Top)};
    int64_t sx = s.Left, sy = s.Top;
    if (!Clip64(d, dstBounds, sx, sy)) return false;
    out.Dst = TRect{int(d.Left), int(d.Top), int(d.Right), int(d.Bottom)};
    out.Src = TPoint{int(sx), int(sy)};
    return true;
}

// ---- Size and pixels ------------------------------------------------------

bool TBitmap32::SizeWouldOverflow(int width, int height) {
    return width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
           int64_t(width) * int64_t(height) > kMaxPixels;
}

void ReleaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

namespace {

// The whole pages between begin and end go back to the system: only pages
// wholly inside, so that the allocator's own words around stay.
void DiscardPages(const void* begin, const void* end) {
#if defined(__linux__)
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) / page * page;
    const uintptr_t to = reinterpret_cast<uintptr_t>(end) / page * page;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#else
    (void)begin;
    (void)end;
#endif
}

} // namespace

void TBitmap32::DiscardRows(int y1, int y2) {
    y1 = std::clamp(y1, 0, FHeight);
    y2 = std::clamp(y2, y1, FHeight);
    if (y2 > y1) DiscardPages(ScanLine(y1), ScanLine(y2));
}

void TBitmap32::Reshape(int width, int height) {
    if (width <= 0 || height <= 0 || int64_t(width) * height > int64_t(FPixels.size()))
        throw EBitmapError("Bitmap reshape to " + std::to_string(width) + " x " + std::to_string(height) +
                           " does not fit its storage");
    FWidth = width;
    FHeight = height;
    const size_t keep = size_t(width) * size_t(height);
    DiscardPages(FPixels.data() + keep, FPixels.data() + FPixels.size());
    FPixels.resize(keep);
}

void TBitmap32::SetSize(int width, int height) {
    if (SizeWouldOverflow(width, height))
        throw EBitmapError("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                           " is not supported");
    if (width == 0 || height == 0) width = height = 0;
    FSolid = TRect{};
    FUnwritten = false;
    FWidth = width;
    FHeight = height;
    if (width == 0) {
        // an emptied bitmap gives its storage back (assign keeps the capacity:
        // a 24 MP picture "emptied" would still hold its 96 MB)
        std::vector<TColor32>().swap(FPixels);
        return;
    }
    FPixels.assign(size_t(width) * size_t(height), 0);
    NoteSolid(BoundsRect(), 0);
}

void TBitmap32::SetSizeLazy(int width, int height) {
    const size_t count =
        SizeWouldOverflow(width, height) || width <= 0 || height <= 0 ? 0 : size_t(width) * size_t(height);
    if (count == 0 || count > FPixels.capacity()) return SetSize(width, height);
    FWidth = width;
    FHeight = height;
    // a larger size writes only the pixels it adds
    FPixels.resize(count);
    FUnwritten = true;
    FSolid = TRect{};
    NoteSolid(BoundsRect(), 0);
}

void TBitmap32::Settle() const {
    FUnwritten = false;
    std::memset(static_cast<void*>(const_cast<TColor32*>(FPixels.data())), 0,
                FPixels.size() * sizeof(TColor32));
}

void TBitmap32::NoteSolid(const TRect& Area, TColor32 c) {
    // Two fills of one colour that make a rectangle together are kept as
    // one (a frame's sides, a background in bands); else the later fill is
    // kept unless it lies apart from a larger one it leaves intact.
    const TRect& s = FSolid;
    if (!s.IsEmpty() && c == FSolidColour) {
        const TRect u = UnionRect(s, Area);
        const bool rows =
            Area.Top == s.Top && Area.Bottom == s.Bottom && Area.Left <= s.Right && s.Left <= Area.Right;
        const bool cols =
            Area.Left == s.Left && Area.Right == s.Right && Area.Top <= s.Bottom && s.Top <= Area.Bottom;
        if (rows || cols || u == s || u == Area) {
            FSolid = u;
            return;
        }
    }
    if (!s.IsEmpty() && IntersectRect(s, Area).IsEmpty() &&
        int64_t(s.Width()) * s.Height() > int64_t(Area.Width()) * Area.Height())
        return;
    FSolid = Area;
    FSolidColour = c;
}

TColor32 TBitmap32::PixelS(int x, int y) const {
    return (x >= 0 && y >= 0 && x < FWidth && y < FHeight) ? Pixel(x, y) : 0;
}

void TBitmap32::SetPixelS(int x, int y, TColor32 c) {
    if (x >= 0 && y >= 0 && x < FWidth && y < FHeight) SetPixel(x, y, c);
}

void TBitmap32::SetPixelTS(int x, int y, TColor32 c) {
    if (x >= 0 && y >= 0 && x < FWidth && y < FHeight) SetPixelT(x, y, c);
}

void TBitmap32::Clear(TColor32 c) {
    FUnwritten = false; // every pixel is written here
    // row by row: a bitmap may hold more than an int's count of pixels
    for (int y = 0; y < FHeight; ++y)
        FillLine(ScanLine(y), FWidth, c);
    if (!Empty()) NoteSolid(BoundsRect(), c);
}

void TBitmap32::ResetAlpha(uint8_t alpha) {
    const TColor32 a = TColor32(alpha) << 24;
    Written();
    for (TColor32& p : FPixels)
        p = (p & 0x00FFFFFFu) | a;
}

// ---- Fills and lines ------------------------------------------------------

namespace {

using TColorKernel = void (*)(TColor32 c, TColor32* dst, int count);

TColorKernel CombineKernel(const TBitmap32& b) {
    return b.CombineMode == TCombineMode::cmMerge ? MergeLineColor : BlendLineColor;
}

struct TBlendOp {
    TColor32 operator()(TColor32 c, TColor32 p) const { return BlendReg(c, p); }
};
struct TMergeOp {
    TColor32 operator()(TColor32 c, TColor32 p) const { return MergeReg(c, p); }
};
struct TCopyOp {
    TColor32 operator()(TColor32 c, TColor32) const { return c; }
};

__int128 FloorDiv(__int128 a, __int128 b) { // b > 0
    __int128 q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}
__int128 CeilDiv(__int128 a, __int128 b) {
    return -FloorDiv(-a, b);
} // b > 0

// The clipped part of a line: Count + 1 pixels from P, each step moving
// Major, and Minor too whenever the error term Rem (in units of 1 / Den)
// passes Den.
struct TLineWalk {
    TColor32* P = nullptr;
    int64_t Count = 0;
    ptrdiff_t Major = 0, Minor = 0;
    int64_t Rem = 0, Inc = 0, Den = 1;
};

// Vertical and horizontal lines are walks without minor steps.
bool ClipAxisLine(TBitmap32& bmp, int64_t x1, int64_t y1, int64_t x2, int64_t y2, TLineWalk& w) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    TRect r;
    if (!ClipArea(x1, y1, x2 + 1, y2 + 1, bmp.BoundsRect(), r)) return false;
    w.P = bmp.ScanLine(r.Top) + r.Left;
    w.Count = int64_t(r.Width()) + r.Height() - 2;
    w.Major = r.Height() > 1 ? bmp.Width() : 1;
    return true;
}

bool ClipLine(TBitmap32& bmp, int x1, int y1, int x2, int y2, TLineWalk& w) {
    if (x1 == x2 || y1 == y2) return ClipAxisLine(bmp, x1, y1, x2, y2, w);
    // Major axis a, minor axis b. Step k (0..n) is at a1 + k and
    // b1 + sb * floor((2k*db + n) / 2n): the minor offset rounded to nearest,
    // halves away from the start. The start is the end with the smaller major
    // coordinate, so both argument orders give the same pixels; clipping
    // only picks the range of steps, so the pixels inside never change.
    const bool steep = std::abs(int64_t(y2) - y1) > std::abs(int64_t(x2) - x1);
    int64_t a1 = steep ? y1 : x1, b1 = steep ? x1 : y1, a2 = steep ? y2 : x2, b2 = steep ? x2 : y2;
    if (a2 < a1) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    const int64_t n = a2 - a1, db = std::abs(b2 - b1), sb = b2 > b1 ? 1 : -1;
    const int64_t aSize = steep ? bmp.Height() : bmp.Width(), bSize = steep ? bmp.Width() : bmp.Height();
    if (aSize == 0 || bSize == 0) return false;
    // Steps whose major coordinate is inside.
    int64_t k0 = std::max<int64_t>(0, -a1), k1 = std::min<int64_t>(n, aSize - 1 - a1);
    // Steps whose minor offset m = floor((2k*db + n) / 2n) lies in [mLo, mHi]:
    // m >= v  <=>  k >= ceil((2v - 1) n / 2db);  m <= v  <=>  k <= ceil((2v + 1) n / 2db) - 1.
    const int64_t mLo = sb > 0 ? -b1 : b1 - (bSize - 1), mHi = sb > 0 ? bSize - 1 - b1 : b1;
    k0 = std::max<int64_t>(k0, int64_t(std::max<__int128>(0, CeilDiv(__int128(2 * mLo - 1) * n, 2 * db))));
    k1 =
        std::min<int64_t>(k1, int64_t(std::min<__int128>(n, CeilDiv(__int128(2 * mHi + 1) * n, 2 * db) - 1)));
    if (k0 > k1) return false;
    const __int128 num = __int128(2 * k0) * db + n;
    const int64_t m0 = int64_t(FloorDiv(num, 2 * n));
    const int64_t a = a1 + k0, b = b1 + sb * m0;
    const int64_t x = steep ? b : a, y = steep ? a : b;
    w.P = bmp.ScanLine(int(y)) + x;
    w.Count = k1 - k0;
    w.Major = steep ? bmp.Width() : 1;
    w.Minor = steep ? sb : sb * bmp.Width();
    w.Rem = int64_t(num - __int128(m0) * 2 * n);
    w.Inc = 2 * db;
    w.Den = 2 * n;
    return true;
}

template <class Op> void Walk(const TLineWalk& w, TColor32 c, Op op) {
    TColor32* p = w.P;
    int64_t rem = w.Rem;
    for (int64_t k = 0;; ++k) {
        *p = op(c, *p);
        if (k == w.Count) break;
        p += w.Major;
        rem += w.Inc;
        if (rem >= w.Den) {
            rem -= w.Den;
            p += w.Minor;
        }
    }
}

void WalkCombined(const TBitmap32& bmp, const TLineWalk& w, TColor32 c) {
    if (bmp.CombineMode == TCombineMode::cmMerge)
        Walk(w, c, TMergeOp{});
    else
        Walk(w, c, TBlendOp{});
}

} // namespace

void TBitmap32::FillRect(int x1, int y1, int x2, int y2, TColor32 c) {
    TRect r;
    if (!ClipArea(x1, y1, x2, y2, BoundsRect(), r)) return;
    if (r == BoundsRect()) FUnwritten = false; // every pixel is written here
    // what is known is noted after the rows, whose access forgets it
    const TRect known = FSolid;
    const TColor32 colour = FSolidColour;
    for (int y = r.Top; y < r.Bottom; ++y)
        FillLine(ScanLine(y) + r.Left, r.Width(), c);
    FSolid = known;
    FSolidColour = colour;
    NoteSolid(r, c);
}

void TBitmap32::FillRectT(int x1, int y1, int x2, int y2, TColor32 c) {
    TRect r;
    if (!ClipArea(x1, y1, x2, y2, BoundsRect(), r)) return;
    const TColorKernel kernel = CombineKernel(*this);
    for (int y = r.Top; y < r.Bottom; ++y)
        kernel(c, ScanLine(y) + r.Left, r.Width());
}

namespace {

// The four sides of a frame as lines that never share a pixel.
template <class Horz, class Vert> void Frame(int x1, int y1, int x2, int y2, Horz horz, Vert vert) {
    if (x2 <= x1 || y2 <= y1) return;
    horz(x1, y1, x2 - 1);
    if (y2 - 1 > y1) horz(x1, y2 - 1, x2 - 1);
    if (int64_t(y2) - y1 > 2) {
        vert(x1, y1 + 1, y2 - 2);
        if (x2 - 1 > x1) vert(x2 - 1, y1 + 1, y2 - 2);
    }
}

} // namespace

void TBitmap32::FrameRectT(int x1, int y1, int x2, int y2, TColor32 c) {
    Frame(
        x1, y1, x2, y2, [&](int a, int y, int b) { HorzLineT(a, y, b, c); },
        [&](int x, int a, int b) { VertLineT(x, a, b, c); });
}

void TBitmap32::FrameRectS(int x1, int y1, int x2, int y2, TColor32 c) {
    Frame(
        x1, y1, x2, y2, [&](int a, int y, int b) { HorzLineS(a, y, b, c); },
        [&](int x, int a, int b) { VertLineS(x, a, b, c); });
}

void TBitmap32::HorzLineT(int x1, int y, int x2, TColor32 c) {
    TLineWalk w;
    if (!ClipAxisLine(*this, x1, y, x2, y, w)) return;
    const TColorKernel kernel = CombineKernel(*this);
    kernel(c, w.P, int(w.Count + 1));
}

void TBitmap32::HorzLineS(int x1, int y, int x2, TColor32 c) {
    TLineWalk w;
    if (ClipAxisLine(*this, x1, y, x2, y, w)) std::fill_n(w.P, w.Count + 1, c);
}

void TBitmap32::VertLineT(int x, int y1, int y2, TColor32 c) {
    TLineWalk w;
    if (ClipAxisLine(*this, x, y1, x, y2, w)) WalkCombined(*this, w, c);
}

void TBitmap32::VertLineS(int x, int y1, int y2, TColor32 c) {
    TLineWalk w;
    if (ClipAxisLine(*this, x, y1, x, y2, w)) Walk(w, c, TCopyOp{});
}

void TBitmap32::LineT(int x1, int y1, int x2, int y2, TColor32 c) {
    if (y1 == y2) return HorzLineT(x1, y1, x2, c);
    TLineWalk w;
    if (ClipLine(*this, x1, y1, x2, y2, w)) WalkCombined(*this, w, c);
}

void TBitmap32::LineS(int x1, int y1, int x2, int y2, TColor32 c) {
    if (y1 == y2) return HorzLineS(x1, y1, x2, c);
    TLineWalk w;
    if (ClipLine(*this, x1, y1, x2, y2, w)) Walk(w, c, TCopyOp{});
}

// ---- Copying and drawing --------------------------------------------------

void TBitmap32::CopyRect(int dstX, int dstY, const TBitmap32& source, const TRect& srcRect) {
    TBlit b;
    if (!ClipBlit(BoundsRect(), dstX, dstY, source.BoundsRect(), srcRect, b)) return;
    const int w = b.Dst.Width(), h = b.Dst.Height();
    // Rows from the far end when copying downwards within one bitmap.
    const bool backwards = &source == this && b.Dst.Top > b.Src.Y;
    for (int i = 0; i < h; ++i) {
        const int r = backwards ? h - 1 - i : i;
        std::memmove(ScanLine(b.Dst.Top + r) + b.Dst.Left, source.ScanLine(b.Src.Y + r) + b.Src.X,
                     size_t(w) * sizeof(TColor32));
    }
}

namespace {

void CopyKernel(const TColor32* s, TColor32* d, int n, uint8_t) {
    CopyLine(s, d, n);
}
void BlendKernel(const TColor32* s, TColor32* d, int n, uint8_t) {
    BlendLine(s, d, n);
}
void BlendExKernel(const TColor32* s, TColor32* d, int n, uint8_t m) {
    BlendLineEx(s, d, n, m);
}
void MergeKernel(const TColor32* s, TColor32* d, int n, uint8_t) {
    MergeLine(s, d, n);
}
void MergeExKernel(const TColor32* s, TColor32* d, int n, uint8_t m) {
    MergeLineEx(s, d, n, m);
}

} // namespace

TRowKernel SelectDrawKernel(const TBitmap32& source, const TBitmap32& dst) {
    if (source.DrawMode == TDrawMode::dmOpaque) return CopyKernel;
    if (source.MasterAlpha == 0) return nullptr;
    const bool merge = dst.CombineMode == TCombineMode::cmMerge;
    if (source.MasterAlpha == 255) return merge ? MergeKernel : BlendKernel;
    return merge ? MergeExKernel : BlendExKernel;
}

void TBitmap32::DrawTo(TBitmap32& dst, int dstX, int dstY) const {
    DrawTo(dst, dstX, dstY, BoundsRect());
}

void TBitmap32::DrawTo(TBitmap32& dst, int dstX, int dstY, const TRect& srcRect) const {
    if (&dst == this) {
        const TBitmap32 copy(*this);
        return copy.DrawTo(dst, dstX, dstY, srcRect);
    }
    const TRowKernel kernel = SelectDrawKernel(*this, dst);
    TBlit b;
    if (!kernel || !ClipBlit(dst.BoundsRect(), dstX, dstY, BoundsRect(), srcRect, b)) return;
    const int w = b.Dst.Width();
    for (int i = 0; i < b.Dst.Height(); ++i)
        kernel(ScanLine(b.Src.Y + i) + b.Src.X, dst.ScanLine(b.Dst.Top + i) + b.Dst.Left, w, MasterAlpha);
}

void TBitmap32::DrawTo(TBitmap32& dst, const TRect& dstRect) const {
    DrawTo(dst, dstRect, BoundsRect());
}

void TBitmap32::DrawTo(TBitmap32& dst, const TRect& dstRect, const TRect& srcRect) const {
    if (dstRect.IsEmpty() || srcRect.IsEmpty()) return;
    if (int64_t(dstRect.Right) - dstRect.Left == int64_t(srcRect.Right) - srcRect.Left &&
        int64_t(dstRect.Bottom) - dstRect.Top == int64_t(srcRect.Bottom) - srcRect.Top)
        return DrawTo(dst, dstRect.Left, dstRect.Top, srcRect);
    if (&dst == this) {
        const TBitmap32 copy(*this);
        return copy.DrawTo(dst, dstRect, srcRect);
    }
    const TRowKernel kernel = SelectDrawKernel(*this, dst);
    TRect clip;
    if (!kernel ||
        !ClipArea(dstRect.Left, dstRect.Top, dstRect.Right, dstRect.Bottom, dst.BoundsRect(), clip))
        return;
    TStretchSampler sampler(*this, srcRect, dstRect, clip, Resampler);
    const TRect area = sampler.Area();
    if (area.IsEmpty()) return;
    const bool direct = DrawMode == TDrawMode::dmOpaque;
    std::vector<TColor32> row(direct ? 0 : size_t(area.Width()));
    for (int y = area.Top; y < area.Bottom; ++y) {
        TColor32* d = dst.ScanLine(y) + area.Left;
        if (direct) {
            sampler.SampleRow(y, d);
        } else {
            sampler.SampleRow(y, row.data());
            kernel(row.data(), d, area.Width(), MasterAlpha);
        }
    }
}

void TBitmap32::ResampleTo(TBitmap32& dst, int width, int height) const {
    TBitmap32 out;
    out.SetSize(width, height);
    if (!out.Empty() && !Empty()) {
        // Pixels are replaced whatever this bitmap's draw mode.
        const TRect all = out.BoundsRect();
        if (width == FWidth && height == FHeight) {
            out.CopyRect(0, 0, *this, BoundsRect());
        } else {
            TStretchSampler sampler(*this, BoundsRect(), all, all, Resampler);
            const TRect area = sampler.Area();
            for (int y = area.Top; y < area.Bottom; ++y)
                sampler.SampleRow(y, out.ScanLine(y) + area.Left);
        }
    }
    const TDrawMode dm = dst.DrawMode;
    const TCombineMode cm = dst.CombineMode;
    const uint8_t ma = dst.MasterAlpha;
    const TResamplerKind rk = dst.Resampler;
    dst = std::move(out);
    dst.DrawMode = dm;
    dst.CombineMode = cm;
    dst.MasterAlpha = ma;
    dst.Resampler = rk;
}

// ---- Affine transformation ------------------------------------------------

namespace {

void Multiply(double m[3][3], const double op[3][3]) { // m = op * m
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = op[i][0] * m[0][j] + op[i][1] * m[1][j] + op[i][2] * m[2][j];
    std::memcpy(m, r, sizeof r);
}

} // namespace

void TAffineTransformation::Clear() {
    const double id[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::memcpy(M, id, sizeof M);
}

void TAffineTransformation::Rotate(double cx, double cy, double degrees) {
    double s, c;
    const double q = degrees / 90;
    if (q == std::floor(q) && std::fabs(q) < 1e15) {
        // Quarter turns exact, so turned pixels land on pixel centres.
        static constexpr double kSin[4] = {0, 1, 0, -1}, kCos[4] = {1, 0, -1, 0};
        const int k = int(((int64_t(q) % 4) + 4) % 4);
        s = kSin[k];
        c = kCos[k];
    } else {
        const double r = degrees * 3.14159265358979323846 / 180;
        s = std::sin(r);
        c = std::cos(r);
    }
    // Counter-clockwise on screen with y down: (1, 0) turns towards (0, -1).
    const double op[3][3] = {{c, s, cx - c * cx - s * cy}, {-s, c, cy + s * cx - c * cy}, {0, 0, 1}};
    Multiply(M, op);
}

void TAffineTransformation::Translate(double dx, double dy) {
    const double op[3][3] = {{1, 0, dx}, {0, 1, dy}, {0, 0, 1}};
    Multiply(M, op);
}

void TAffineTransformation::Scale(double sx, double sy) {
    const double op[3][3] = {{sx, 0, 0}, {0, sy, 0}, {0, 0, 1}};
    Multiply(M, op);
}

void TAffineTransformation::Transform(double x, double y, double& ox, double& oy) const {
    ox = M[0][0] * x + M[0][1] * y + M[0][2];
    oy = M[1][0] * x + M[1][1] * y + M[1][2];
}

namespace {

// The inverse of the linear part (rows of source x and y per destination dx,
// dy); false for a singular map.
bool InverseOf(const double M[3][3], double inv[2][2]) {
    const double det = M[0][0] * M[1][1] - M[0][1] * M[1][0];
    if (det == 0 || !std::isfinite(det)) return false;
    inv[0][0] = M[1][1] / det;
    inv[0][1] = -M[0][1] / det;
    inv[1][0] = -M[1][0] / det;
    inv[1][1] = M[0][0] / det;
    return true;
}

} // namespace

void TAffineTransformation::ReverseTransform(double x, double y, double& ox, double& oy) const {
    double inv[2][2];
    if (!InverseOf(M, inv)) {
        ox = oy = std::nan("");
        return;
    }
    const double dx = x - M[0][2], dy = y - M[1][2];
    ox = inv[0][0] * dx + inv[0][1] * dy;
    oy = inv[1][0] * dx + inv[1][1] * dy;
}

TRect TAffineTransformation::GetTransformedBounds(const TRect& srcRect) const {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    const double xs[2] = {double(srcRect.Left), double(srcRect.Right)};
    const double ys[2] = {double(srcRect.Top), double(srcRect.Bottom)};
    for (double x : xs)
        for (double y : ys) {
            double ox, oy;
            Transform(x, y, ox, oy);
            minX = std::min(minX, ox);
            minY = std::min(minY, oy);
            maxX = std::max(maxX, ox);
            maxY = std::max(maxY, oy);
        }
    auto toInt = [](double v) {
        if (std::isnan(v)) return 0;
        return int(std::clamp(v, double(INT_MIN), double(INT_MAX)));
    };
    // A hair of tolerance so that exact edges do not grow a pixel from
    // rounding noise.
    const double eps = 1e-9;
    return TRect{toInt(std::floor(minX + eps)), toInt(std::floor(minY + eps)), toInt(std::ceil(maxX - eps)),
                 toInt(std::ceil(maxY - eps))};
}

namespace {

uint32_t ByteOf(float v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return uint32_t(v + 0.5f);
}

#if defined(__SSE2__)
// The four channels of a pixel as floats (b, g, r, a).
inline __m128 Expand(TColor32 p) {
    const __m128i z = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), z), z));
}
inline TColor32 Pack(__m128 v) { // rounded and saturated to bytes
    const __m128i i = _mm_cvtps_epi32(v);
    return TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), i)));
}
inline TColor32 Weighted(const TColor32 p[4], const float w[4]) {
    __m128 acc = _mm_mul_ps(Expand(p[0]), _mm_set1_ps(w[0]));
    for (int i = 1; i < 4; ++i)
        acc = _mm_add_ps(acc, _mm_mul_ps(Expand(p[i]), _mm_set1_ps(w[i])));
    return Pack(acc);
}
#else
inline TColor32 Weighted(const TColor32 p[4], const float w[4]) {
    TColor32 r = 0;
    for (int s = 0; s < 32; s += 8) {
        float acc = 0;
        for (int i = 0; i < 4; ++i)
            acc += w[i] * float((p[i] >> s) & 255);
        r |= ByteOf(acc) << s;
    }
    return r;
}
#endif

// Bilinear sample of source at (fx, fy) in pixel-index space (centres at
// integers), edge pixels repeated; colours weighted by alpha, or straight
// where the alpha comes to 0.
// With keepClear false the colour of a fully transparent result is not
// needed (blend and merge leave the destination alone) and is not computed.
template <bool keepClear> TColor32 SampleBilinear(const TBitmap32& s, double fx, double fy) {
    // fx, fy >= -0.5 here, so truncating fx + 1 floors.
    const int x0 = int(fx + 1) - 1, y0 = int(fy + 1) - 1;
    const float tx = float(fx - x0), ty = float(fy - y0);
    const int xa = std::max(x0, 0), xb = std::min(x0 + 1, s.Width() - 1);
    const int ya = std::max(y0, 0), yb = std::min(y0 + 1, s.Height() - 1);
    const TColor32* ra = s.ScanLine(ya);
    const TColor32* rb = s.ScanLine(yb);
    const TColor32 p[4] = {ra[xa], ra[xb], rb[xa], rb[xb]};
    const float w[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    const uint32_t a0 = p[0] >> 24;
    // Equal alphas weight every colour alike (and alpha 0 keeps the colour).
    if (a0 == (p[1] >> 24) && a0 == (p[2] >> 24) && a0 == (p[3] >> 24)) {
        if (!keepClear && a0 == 0) return 0;
        return SetAlpha(Weighted(p, w), uint8_t(a0));
    }
    float wa[4], a = 0;
    for (int i = 0; i < 4; ++i) {
        wa[i] = w[i] * float(p[i] >> 24);
        a += wa[i];
    }
    const uint32_t alpha = ByteOf(a);
    if (alpha == 0) return Weighted(p, w) & 0x00FFFFFFu;
    const float k = 1 / a;
    for (float& x : wa)
        x *= k;
    return SetAlpha(Weighted(p, wa), uint8_t(alpha));
}

} // namespace

namespace {

template <bool keepClear>
void TransformArea(TBitmap32& dst, const TBitmap32& source, const TAffineTransformation& t, const TRect& area,
                   const double inv[2][2], TRowKernel kernel) {
    const double w = source.Width(), h = source.Height();
    std::vector<TColor32> run(size_t(area.Width()));
    const double i00 = inv[0][0], i01 = inv[0][1], i10 = inv[1][0], i11 = inv[1][1];
    const double tx = t.M[0][2], ty = t.M[1][2];
    for (int y = area.Top; y < area.Bottom; ++y) {
        TColor32* d = dst.ScanLine(y);
        // What ReverseTransform computes for each pixel centre, with the
        // inverse taken once; the inside pixels of a row are contiguous.
        const double dy = y + 0.5 - ty;
        const double ur = i01 * dy, vr = i11 * dy;
        int start = -1, n = 0;
        double cx = area.Left + 0.5; // the pixel centre; half-integers add exactly
        for (int x = area.Left; x < area.Right; ++x, cx += 1) {
            const double dx = cx - tx;
            const double u = i00 * dx + ur, v = i10 * dx + vr;
            if (u >= 0 && u < w && v >= 0 && v < h) {
                if (n == 0) start = x;
                run[size_t(n++)] = SampleBilinear<keepClear>(source, u - 0.5, v - 0.5);
            } else if (n > 0) {
                break;
            }
        }
        if (n > 0) kernel(run.data(), d + start, n, source.MasterAlpha);
    }
}

} // namespace

void Transform(TBitmap32& dst, const TBitmap32& source, const TAffineTransformation& t) {
    if (source.Empty() || dst.Empty()) return;
    if (&dst == &source) {
        const TBitmap32 copy(source);
        return Transform(dst, copy, t);
    }
    const TRowKernel kernel = SelectDrawKernel(source, dst);
    const TRect bounds = t.GetTransformedBounds(source.BoundsRect());
    TRect area;
    double inv[2][2];
    if (!kernel || !ClipArea(bounds.Left, bounds.Top, bounds.Right, bounds.Bottom, dst.BoundsRect(), area) ||
        !InverseOf(t.M, inv))
        return;
    if (source.DrawMode == TDrawMode::dmOpaque)
        TransformArea<true>(dst, source, t, area, inv, kernel);
    else
        TransformArea<false>(dst, source, t, area, inv, kernel);
}
