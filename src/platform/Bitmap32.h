// 32-bit ARGB bitmaps and their compositing: the pixel layer under every
// piece, skin and frame the game draws.
//
// Pixels are straight (not premultiplied) ARGB: alpha in bits 24-31, red
// 16-23, green 8-15, blue 0-7. Blend and merge are exact integer formulas
// (see BlendReg and MergeReg); the row kernels are chosen once per call,
// outside the pixel loops.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

using TColor32 = uint32_t;

constexpr TColor32 Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}
constexpr uint8_t AlphaComponent(TColor32 c) {
    return uint8_t(c >> 24);
}
constexpr uint8_t RedComponent(TColor32 c) {
    return uint8_t(c >> 16);
}
constexpr uint8_t GreenComponent(TColor32 c) {
    return uint8_t(c >> 8);
}
constexpr uint8_t BlueComponent(TColor32 c) {
    return uint8_t(c);
}
constexpr TColor32 SetAlpha(TColor32 c, uint8_t a) {
    return (c & 0x00FFFFFFu) | (TColor32(a) << 24);
}

struct TPoint {
    int X = 0, Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and Bottom are exclusive.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    friend bool operator==(const TRect&, const TRect&) = default;
};
inline TRect MakeRect(int l, int t, int r, int b) {
    return TRect{l, t, r, b};
}
TRect IntersectRect(const TRect& a, const TRect& b); // empty result is {0,0,0,0}
TRect UnionRect(const TRect& a, const TRect& b);     // an empty operand is ignored

// The one clipping recipe of every drawing operation: intersects r with clip
// and adds what was cut from r's left and top to shiftX and shiftY, so that
// the other side of a blit (its source position) moves along. False, and r
// empty, when nothing is left.
bool ClipRect(TRect& r, const TRect& clip, int& shiftX, int& shiftY);

// A block transfer after clipping: Dst inside the destination, Src its
// top-left corner in the source (same size as Dst).
struct TBlit {
    TRect Dst;
    TPoint Src;
};
// Clips srcRect to srcBounds and the block placed at (dstX, dstY) to
// dstBounds, moving each side by what is cut from the other. Coordinates may
// be anything an int holds (no overflow). False when nothing is left.
bool ClipBlit(const TRect& dstBounds, int dstX, int dstY, const TRect& srcBounds, const TRect& srcRect,
              TBlit& out);

enum class TDrawMode { dmOpaque, dmBlend };
enum class TCombineMode { cmBlend, cmMerge };
enum class TResamplerKind { rkNearest, rkLinear, rkLanczos };

class EBitmapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- Pixel operations -----------------------------------------------------
// Inline so that per-pixel code anywhere in the game (edge code, lines)
// composites without a call. The row kernels below compute the same values
// bit for bit.

// round(x / 255) for 0 <= x <= 65025. x / 255 is never halfway between two
// integers (255 is odd), so no tie rule is needed.
constexpr uint32_t DivRound255(uint32_t x) {
    return (x + 127) / 255;
}

// Master alpha rule: F's alpha scaled by M is round(F.alpha * M / 255), so
// M = 255 keeps every alpha and M = 0 makes every pixel fully transparent.
constexpr uint32_t ScaleAlpha(uint32_t alpha, uint32_t masterAlpha) {
    return DivRound255(alpha * masterAlpha);
}

// Blend of F over B per channel c, alpha included:
// (256*B.c + 128 + (F.c - B.c)*F.alpha) div 256.
// The product can be negative, the numerator cannot: 256*B.c >= B.c*F.alpha,
// so it is at least 128, and div, floor and a shift right by 8 agree. It
// equals F.c*a + B.c*(256 - a) + 128 shifted right by 8, which fits 16 bits
// per channel; two channels are computed per 32-bit multiply.
// Note that F.alpha 255 gives B.c + (255*(F.c - B.c) + 128) div 256, not F:
// opaque white over black is 254 (alpha included). Alpha 0 gives B exactly.
inline TColor32 BlendReg(TColor32 F, TColor32 B) {
    const uint32_t a = F >> 24, na = 256 - a;
    const uint32_t rb = (((F & 0x00FF00FFu) * a + (B & 0x00FF00FFu) * na + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t ag =
        (((F >> 8) & 0x00FF00FFu) * a + ((B >> 8) & 0x00FF00FFu) * na + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}
// Blend of F with its alpha first scaled by the master alpha M (ScaleAlpha).
inline TColor32 BlendRegEx(TColor32 F, TColor32 B, uint8_t M) {
    return BlendReg(SetAlpha(F, uint8_t(ScaleAlpha(F >> 24, M))), B);
}

// Source-over compositing of straight pixels with the rounding of the
// formulas below (round = nearest; the only real ties are in the last
// division and go to even):
//   F.alpha 0 gives B; F.alpha 255 gives F; B.alpha 0 gives F;
//   B.alpha 255 gives BlendReg(F, B) with alpha 255; otherwise
//   A = F.a + B.a - round(F.a*B.a/255), and per colour channel
//   P = round(B.a*B.c/255), Q = P + round(F.a*(F.c - P)/255),
//   C = round(255*Q/A). (C never exceeds 255, A never reaches 0.)
inline TColor32 MergeReg(TColor32 F, TColor32 B) {
    const uint32_t fa = F >> 24;
    if (fa == 0) return B;
    if (fa == 255) return F;
    const uint32_t ba = B >> 24;
    if (ba == 0) return F;
    if (ba == 255) return BlendReg(F, B) | 0xFF000000u;
    const int A = int(fa + ba - DivRound255(fa * ba));
    TColor32 r = TColor32(A) << 24;
    for (int s = 0; s < 24; s += 8) {
        const int fc = int((F >> s) & 255), bc = int((B >> s) & 255);
        const int P = int(DivRound255(ba * uint32_t(bc)));
        const int t = int(fa) * (fc - P);
        const int Q = P + (t >= 0 ? int(DivRound255(uint32_t(t))) : -int(DivRound255(uint32_t(-t))));
        const int n = 255 * Q;
        int C = n / A;
        const int rem2 = 2 * (n - C * A);
        if (rem2 > A || (rem2 == A && (C & 1))) ++C;
        r |= TColor32(C) << s;
    }
    return r;
}
// Merge of F with its alpha first scaled by the master alpha M (ScaleAlpha).
inline TColor32 MergeRegEx(TColor32 F, TColor32 B, uint8_t M) {
    return MergeReg(SetAlpha(F, uint8_t(ScaleAlpha(F >> 24, M))), B);
}

// ---- Row kernels ----------------------------------------------------------
// Whole rows, dst[i] = op(src[i], dst[i]); src and dst may not overlap
// (unless they are the same row). The Ex forms with masterAlpha 255 equal
// the plain forms bit for bit; masterAlpha 0 leaves dst unchanged.
void BlendLine(const TColor32* src, TColor32* dst, int count);
void BlendLineEx(const TColor32* src, TColor32* dst, int count, uint8_t masterAlpha);
void MergeLine(const TColor32* src, TColor32* dst, int count);
void MergeLineEx(const TColor32* src, TColor32* dst, int count, uint8_t masterAlpha);
// One colour composited over a whole row: dst[i] = op(c, dst[i]).
void BlendLineColor(TColor32 c, TColor32* dst, int count);
void MergeLineColor(TColor32 c, TColor32* dst, int count);
// dst[i] = src[i] (the opaque draw mode).
void CopyLine(const TColor32* src, TColor32* dst, int count);
// dst[i] = c.
void FillLine(TColor32* dst, int count, TColor32 c);
// Whether every one of the count pixels at p is c.
bool LineIsColor(const TColor32* p, int count, TColor32 c);

// The kernels use the widest vectors the processor has; false restricts
// them to four pixels at a time (so tests and benchmarks can reach every
// path). Returns the previous setting.
bool SetWideRowKernels(bool enable);

// Gives the pages of freed memory back to the system: a large bitmap the
// allocator kept in its heap stays resident otherwise, beside the next.
void ReleaseFreedMemory();

// A row kernel with the master alpha as its last argument; what a draw call
// picks once for its draw mode, combine mode and master alpha.
using TRowKernel = void (*)(const TColor32* src, TColor32* dst, int count, uint8_t masterAlpha);

class TBitmap32 {
public:
    // Largest side and pixel count a bitmap may have; a package can ask for
    // any size, so sizes are checked before anything is allocated.
    static constexpr int kMaxSide = 32768;
    static constexpr int64_t kMaxPixels = int64_t(1) << 28;
    static bool SizeWouldOverflow(int width, int height);

    TBitmap32() = default;
    TBitmap32(int width, int height) { SetSize(width, height); }
    TBitmap32(const TBitmap32&) = default;
    TBitmap32& operator=(const TBitmap32&) = default;
    TBitmap32(TBitmap32&&) noexcept = default;
    TBitmap32& operator=(TBitmap32&&) noexcept = default;

    // New pixels are cleared to 0 (transparent black). EBitmapError when the
    // size is negative or too large. Keeps the modes and master alpha.
    void SetSize(int width, int height);
    // SetSize for a bitmap that is soon drawn over: where the storage it
    // holds is large enough, its zeros are written only when something else
    // than a fill of the whole bitmap first reads or writes the pixels.
    void SetSizeLazy(int width, int height);
    void Delete() { SetSize(0, 0); }
    // Gives the whole pages of rows y1 .. y2 - 1 back to the system while the
    // bitmap keeps its size: what they held is lost (it reads as anything).
    // For a large picture read once from the top down, whose rows passed
    // are not needed again.
    void DiscardRows(int y1, int y2);
    // The first width x height pixels of the storage become the bitmap, rows
    // of width (a size of no more pixels than now; the pixels are not
    // moved): for a bitmap whose own storage was filled in a new shape. The
    // pages beyond go back to the system.
    void Reshape(int width, int height);
    // Copies pixels, size, modes, master alpha and resampler.
    void Assign(const TBitmap32& source) { *this = source; }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    TRect BoundsRect() const { return TRect{0, 0, FWidth, FHeight}; }

    // Write access: what the bitmap knows of its pixels (KnownSolid) is
    // forgotten. Reads through a non-const bitmap forget it too.
    TColor32* Bits() { return Written(); }
    const TColor32* Bits() const { return Read(); }
    TColor32* ScanLine(int y) { return Written() + size_t(y) * size_t(FWidth); }
    const TColor32* ScanLine(int y) const { return Read() + size_t(y) * size_t(FWidth); }

    // Whether every pixel of Area (inside the bitmap) is c, known without
    // reading them: Area lies inside the last rectangle Clear, FillRect or
    // SetSize made all c, and nothing has had write access since. False
    // means only "not known".
    bool KnownSolid(const TRect& Area, TColor32 c) const {
        return c == FSolidColour && !Area.IsEmpty() && Area.Left >= FSolid.Left && Area.Top >= FSolid.Top &&
               Area.Right <= FSolid.Right && Area.Bottom <= FSolid.Bottom;
    }

    // Unchecked pixel access.
    TColor32 Pixel(int x, int y) const { return Read()[size_t(y) * size_t(FWidth) + size_t(x)]; }
    void SetPixel(int x, int y, TColor32 c) { Written()[size_t(y) * size_t(FWidth) + size_t(x)] = c; }
    // Checked: outside the bitmap reads 0 and writes nothing.
    TColor32 PixelS(int x, int y) const;
    void SetPixelS(int x, int y, TColor32 c);
    // Unchecked and checked, combined with the combine mode (blend or merge).
    void SetPixelT(int x, int y, TColor32 c) {
        TColor32& p = Written()[size_t(y) * size_t(FWidth) + size_t(x)];
        p = CombineMode == TCombineMode::cmMerge ? MergeReg(c, p) : BlendReg(c, p);
    }
    void SetPixelTS(int x, int y, TColor32 c);

    // How this bitmap is put onto another (DrawTo, Transform). Master alpha
    // scales the alpha of this bitmap's pixels when drawn in blend mode; it
    // has no effect in opaque mode nor on lines, fills and pixels drawn into
    // this bitmap. The combine mode is how lines, fills and pixels - and
    // blend-mode bitmaps drawn onto this one - are combined with its pixels.
    TDrawMode DrawMode = TDrawMode::dmOpaque;
    TCombineMode CombineMode = TCombineMode::cmBlend;
    uint8_t MasterAlpha = 255;
    TResamplerKind Resampler = TResamplerKind::rkNearest;

    void Clear(TColor32 c = 0);
    // Rects are (x1, y1) inclusive to (x2, y2) exclusive; reversed corners
    // give nothing.
    // Opaque fill (pixels replaced), clipped.
    void FillRect(int x1, int y1, int x2, int y2, TColor32 c);
    // Fill combined with the combine mode, clipped.
    void FillRectT(int x1, int y1, int x2, int y2, TColor32 c);
    // Outline of a rect (right and bottom exclusive), combined, clipped; each
    // pixel of the outline is combined once, corners included.
    void FrameRectT(int x1, int y1, int x2, int y2, TColor32 c);
    // The same outline with its pixels replaced.
    void FrameRectS(int x1, int y1, int x2, int y2, TColor32 c);

    // Lines, end points inclusive (in either order), clipped, combined with
    // the combine mode. LineT draws the same pixels whether or not parts of
    // the line lie outside the bitmap.
    void HorzLineT(int x1, int y, int x2, TColor32 c);
    void VertLineT(int x, int y1, int y2, TColor32 c);
    void LineT(int x1, int y1, int x2, int y2, TColor32 c); // Bresenham
    // The same lines with their pixels replaced.
    void HorzLineS(int x1, int y, int x2, TColor32 c);
    void VertLineS(int x, int y1, int y2, TColor32 c);
    void LineS(int x1, int y1, int x2, int y2, TColor32 c);

    // Copies srcRect of source into this at (dstX, dstY), replacing pixels
    // (no draw mode, no master alpha). Clipped to both bitmaps; source may be
    // this bitmap (overlap allowed).
    void CopyRect(int dstX, int dstY, const TBitmap32& source, const TRect& srcRect);

    // Draws this bitmap onto dst with this bitmap's draw mode and master
    // alpha: opaque copies, blend composites with BlendLine(Ex) (or
    // MergeLine(Ex) when dst's combine mode is merge).
    void DrawTo(TBitmap32& dst, int dstX, int dstY) const;
    void DrawTo(TBitmap32& dst, int dstX, int dstY, const TRect& srcRect) const;
    // Stretched into dstRect with this bitmap's resampler, draw mode and
    // master alpha; equal sizes take the unscaled path. Destination pixel
    // (x, y) samples the source around the point that its centre maps to;
    // nearest takes the source pixel containing that point. Only destination
    // pixels whose point falls inside both srcRect and this bitmap are
    // drawn. Linear (tent) and Lanczos (radius 3) widen with the reduction
    // when shrinking, leave out taps beyond the source (renormalising the
    // rest, so a constant image stays constant up to its edges) and weight
    // colours by alpha, so transparent neighbours do not darken edges.
    void DrawTo(TBitmap32& dst, const TRect& dstRect) const;
    void DrawTo(TBitmap32& dst, const TRect& dstRect, const TRect& srcRect) const;

    // The same draws seen from the destination: dst.Draw(x, y, src) is
    // src.DrawTo(dst, x, y).
    void Draw(int dstX, int dstY, const TBitmap32& src) { src.DrawTo(*this, dstX, dstY); }
    void Draw(int dstX, int dstY, const TRect& srcRect, const TBitmap32& src) {
        src.DrawTo(*this, dstX, dstY, srcRect);
    }
    void Draw(const TRect& dstRect, const TRect& srcRect, const TBitmap32& src) {
        src.DrawTo(*this, dstRect, srcRect);
    }

    // Whole bitmap resampled to the new size with this bitmap's resampler;
    // dst's pixels are replaced (dst keeps its modes). dst may be this.
    void ResampleTo(TBitmap32& dst, int width, int height) const;

    // Sets every pixel's alpha (keeps colour).
    void ResetAlpha(uint8_t alpha = 255);

    friend bool operator==(const TBitmap32& a, const TBitmap32& b) {
        a.Read();
        b.Read();
        return a.FWidth == b.FWidth && a.FHeight == b.FHeight && a.FPixels == b.FPixels;
    }

private:
    TColor32* Written() {
        if (FUnwritten) Settle();
        FSolid = TRect{};
        return FPixels.data();
    }
    const TColor32* Read() const {
        if (FUnwritten) Settle();
        return FPixels.data();
    }
    // Writes the zeros SetSizeLazy left out.
    void Settle() const;
    // Notes that Area (clipped, not empty) is now all c.
    void NoteSolid(const TRect& Area, TColor32 c);

    int FWidth = 0;
    int FHeight = 0;
    std::vector<TColor32> FPixels;
    // a rectangle known to be all one colour (empty: none)
    TRect FSolid;
    TColor32 FSolidColour = 0;
    // the pixels are 0 but the storage still holds what was there before
    mutable bool FUnwritten = false;
};

// The row kernel a blend-or-opaque draw of source onto dst uses: opaque copy,
// or blend/merge (by dst's combine mode), with the master alpha form when
// source's master alpha is below 255. Null when nothing would change (blend
// mode with master alpha 0).
TRowKernel SelectDrawKernel(const TBitmap32& source, const TBitmap32& dst);

// Affine map from source to destination coordinates, built up as a sequence
// of operations applied in call order.
class TAffineTransformation {
public:
    void Clear(); // identity
    // Turns about (cx, cy): positive angles counter-clockwise as seen on a
    // screen (y pointing down), negative clockwise. Multiples of 90 degrees
    // are exact.
    void Rotate(double cx, double cy, double degrees);
    void Translate(double dx, double dy);
    void Scale(double sx, double sy); // about the origin
    // Source point to destination point.
    void Transform(double x, double y, double& ox, double& oy) const;
    // Destination point to source point. A singular map (a zero scale) sends
    // every point to (NaN, NaN).
    void ReverseTransform(double x, double y, double& ox, double& oy) const;
    // Bounds in the destination of the transformed source rect (the whole
    // pixels the transformed rect touches).
    TRect GetTransformedBounds(const TRect& srcRect) const;
    double M[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// Draws source onto dst through the transformation, sampling the source
// bilinearly (pixel centres at +0.5, edge pixels repeated, colours weighted
// by alpha) and compositing with source's draw mode and master alpha, like
// DrawTo. Only the destination bounds of the transformed source are visited;
// destination pixels whose centre maps outside the source are left alone.
void Transform(TBitmap32& dst, const TBitmap32& source, const TAffineTransformation& t);
