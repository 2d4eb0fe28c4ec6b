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
constexpr uint8_t AlphaComponent(TColor32 c) { return uint8_t(c >> 24); }
constexpr uint8_t RedComponent(TColor32 c) { return uint8_t(c >> 16); }
constexpr uint8_t GreenComponent(TColor32 c) { return uint8_t(c >> 8); }
constexpr uint8_t BlueComponent(TColor32 c) { return uint8_t(c); }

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
inline TRect MakeRect(int l, int t, int r, int b) { return TRect{l, t, r, b}; }
TRect IntersectRect(const TRect& a, const TRect& b); // empty result is {0,0,0,0}
TRect UnionRect(const TRect& a, const TRect& b);     // an empty operand is ignored

enum class TDrawMode { dmOpaque, dmBlend };
enum class TCombineMode { cmBlend, cmMerge };
enum class TResamplerKind { rkNearest, rkLinear, rkLanczos };

class EBitmapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Blend of F over B per channel c, alpha included:
// (256*B.c + 128 + (F.c - B.c)*F.alpha) div 256.
TColor32 BlendReg(TColor32 F, TColor32 B);
// Blend with F's alpha scaled by master alpha M first: F.alpha' = F.alpha*M div 255... see TBitmap32.cpp.
TColor32 BlendRegEx(TColor32 F, TColor32 B, uint8_t M);
// Source-over compositing of straight pixels (exact rounding rules in the .cpp).
TColor32 MergeReg(TColor32 F, TColor32 B);

// Whole-row kernels: dst[i] = op(src[i], dst[i]).
void BlendLine(const TColor32* src, TColor32* dst, int count);
void BlendLineEx(const TColor32* src, TColor32* dst, int count, uint8_t masterAlpha);
void MergeLine(const TColor32* src, TColor32* dst, int count);
void MergeLineEx(const TColor32* src, TColor32* dst, int count, uint8_t masterAlpha);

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
    void Delete() { SetSize(0, 0); }
    // Copies pixels, size, modes, master alpha and resampler.
    void Assign(const TBitmap32& source) { *this = source; }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    TRect BoundsRect() const { return TRect{0, 0, FWidth, FHeight}; }

    TColor32* Bits() { return FPixels.data(); }
    const TColor32* Bits() const { return FPixels.data(); }
    TColor32* ScanLine(int y) { return FPixels.data() + size_t(y) * size_t(FWidth); }
    const TColor32* ScanLine(int y) const { return FPixels.data() + size_t(y) * size_t(FWidth); }

    // Unchecked pixel access.
    TColor32 Pixel(int x, int y) const { return FPixels[size_t(y) * size_t(FWidth) + size_t(x)]; }
    void SetPixel(int x, int y, TColor32 c) { FPixels[size_t(y) * size_t(FWidth) + size_t(x)] = c; }
    // Checked: outside the bitmap reads 0 and writes nothing.
    TColor32 PixelS(int x, int y) const;
    void SetPixelS(int x, int y, TColor32 c);
    // Checked and combined with the combine mode (blend or merge).
    void SetPixelTS(int x, int y, TColor32 c);

    TDrawMode DrawMode = TDrawMode::dmOpaque;
    TCombineMode CombineMode = TCombineMode::cmBlend;
    uint8_t MasterAlpha = 255;
    TResamplerKind Resampler = TResamplerKind::rkNearest;

    void Clear(TColor32 c = 0);
    // Opaque fill (pixels replaced), clipped.
    void FillRect(int x1, int y1, int x2, int y2, TColor32 c);
    // Fill combined with the combine mode, clipped.
    void FillRectT(int x1, int y1, int x2, int y2, TColor32 c);
    // Outline of a rect (right and bottom exclusive), combined, clipped.
    void FrameRectT(int x1, int y1, int x2, int y2, TColor32 c);

    // Lines, end points inclusive, clipped, combined with the combine mode.
    void HorzLineT(int x1, int y, int x2, TColor32 c);
    void VertLineT(int x, int y1, int y2, TColor32 c);
    void LineT(int x1, int y1, int x2, int y2, TColor32 c); // Bresenham

    // Copies srcRect of source into this at (dstX, dstY), replacing pixels
    // (no draw mode, no master alpha). Clipped to both bitmaps.
    void CopyRect(int dstX, int dstY, const TBitmap32& source, const TRect& srcRect);

    // Draws this bitmap onto dst with this bitmap's draw mode and master
    // alpha: opaque copies, blend composites with BlendLine(Ex) (or
    // MergeLine(Ex) when dst's combine mode is merge).
    void DrawTo(TBitmap32& dst, int dstX, int dstY) const;
    void DrawTo(TBitmap32& dst, int dstX, int dstY, const TRect& srcRect) const;
    // Stretched into dstRect with this bitmap's resampler, draw mode and
    // master alpha; equal sizes take the unscaled path.
    void DrawTo(TBitmap32& dst, const TRect& dstRect) const;
    void DrawTo(TBitmap32& dst, const TRect& dstRect, const TRect& srcRect) const;

    // Whole bitmap resampled to the new size with this bitmap's resampler.
    void ResampleTo(TBitmap32& dst, int width, int height) const;

    // Sets every pixel's alpha (keeps colour).
    void ResetAlpha(uint8_t alpha = 255);

    friend bool operator==(const TBitmap32& a, const TBitmap32& b) {
        return a.FWidth == b.FWidth && a.FHeight == b.FHeight && a.FPixels == b.FPixels;
    }

private:
    int FWidth = 0;
    int FHeight = 0;
    std::vector<TColor32> FPixels;
};

// Affine map from source to destination coordinates, built up as a sequence
// of operations applied in call order.
class TAffineTransformation {
public:
    void Clear(); // identity
    void Rotate(double cx, double cy, double degrees); // counter-clockwise for positive angles in y-down space as seen on screen
    void Translate(double dx, double dy);
    void Scale(double sx, double sy);
    // Source point to destination point.
    void Transform(double x, double y, double& ox, double& oy) const;
    // Destination point to source point.
    void ReverseTransform(double x, double y, double& ox, double& oy) const;
    // Bounds in the destination of the transformed source rect.
    TRect GetTransformedBounds(const TRect& srcRect) const;
    double M[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// Draws source onto dst through the transformation, sampling the source
// bilinearly (pixel centres at +0.5) and compositing with source's draw mode
// and master alpha. Destination pixels whose source point falls outside the
// source are left alone.
void Transform(TBitmap32& dst, const TBitmap32& source, const TAffineTransformation& t);
