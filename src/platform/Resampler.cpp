#include "platform/Resampler.h"

#include <algorithm>
#include <cmath>

namespace {

// Source index of the pixel containing the point that the centre of
// destination index x maps to: floor((x - dstStart + 0.5) * srcSize / dstSize).
int64_t NearestIndex(int64_t x, int64_t dstStart, int64_t dstSize, int64_t srcStart, int64_t srcSize) {
    const __int128 n = (__int128(x - dstStart) * 2 + 1) * srcSize;
    const __int128 d = __int128(dstSize) * 2;
    __int128 q = n / d;
    if (n % d != 0 && n < 0) --q; // floor
    return srcStart + int64_t(q);
}

// Trims [lo, hi) to the destination indices whose nearest source index lies
// in [validLo, validHi); the mapping is monotonic, so they are contiguous.
bool TrimToValid(int64_t dstStart, int64_t dstSize, int64_t srcStart, int64_t srcSize, int validLo,
                 int validHi, int& lo, int& hi) {
    auto valid = [&](int x) {
        const int64_t s = NearestIndex(x, dstStart, dstSize, srcStart, srcSize);
        return s >= validLo && s < validHi;
    };
    while (lo < hi && !valid(lo))
        ++lo;
    while (hi > lo && !valid(hi - 1))
        --hi;
    return lo < hi;
}

double Sinc(double x) {
    if (x == 0) return 1;
    x *= 3.14159265358979323846;
    return std::sin(x) / x;
}

double Kernel(TResamplerKind kind, double x) {
    x = std::fabs(x);
    if (kind == TResamplerKind::rkLinear) return x < 1 ? 1 - x : 0;
    return x < 3 ? Sinc(x) * Sinc(x / 3) : 0;
}

uint32_t ToByte(float v) {
    if (!(v > 0)) return 0; // also NaN
    if (v >= 255) return 255;
    return uint32_t(v + 0.5f);
}

} // namespace

TStretchSampler::TStretchSampler(const TBitmap32& source, const TRect& srcRect, const TRect& dstRect,
                                 const TRect& dstClip, TResamplerKind kind)
    : FSource(source), FKind(kind) {
    const int64_t sw = int64_t(srcRect.Right) - srcRect.Left, sh = int64_t(srcRect.Bottom) - srcRect.Top;
    const int64_t dw = int64_t(dstRect.Right) - dstRect.Left, dh = int64_t(dstRect.Bottom) - dstRect.Top;
    const TRect valid = IntersectRect(srcRect, source.BoundsRect());
    int x0 = dstClip.Left, x1 = dstClip.Right, y0 = dstClip.Top, y1 = dstClip.Bottom;
    if (valid.IsEmpty() || dstClip.IsEmpty() ||
        !TrimToValid(dstRect.Left, dw, srcRect.Left, sw, valid.Left, valid.Right, x0, x1) ||
        !TrimToValid(dstRect.Top, dh, srcRect.Top, sh, valid.Top, valid.Bottom, y0, y1))
        return;
    FArea = TRect{x0, y0, x1, y1};
    if (kind == TResamplerKind::rkNearest) {
        for (int x = x0; x < x1; ++x)
            FNearestX.push_back(int(NearestIndex(x, dstRect.Left, dw, srcRect.Left, sw)));
        for (int y = y0; y < y1; ++y)
            FNearestY.push_back(int(NearestIndex(y, dstRect.Top, dh, srcRect.Top, sh)));
        return;
    }
    BuildTaps(dstRect.Left, dw, srcRect.Left, sw, valid.Left, valid.Right, x0, x1, FTapsX);
    BuildTaps(dstRect.Top, dh, srcRect.Top, sh, valid.Top, valid.Bottom, y0, y1, FTapsY);
    FColLo = FTapsX.front().First;
    FColHi = FColLo;
    for (const TTaps& t : FTapsX) {
        FColLo = std::min(FColLo, t.First);
        FColHi = std::max(FColHi, t.First + t.Count);
    }
    FColumns.resize(size_t(FColHi - FColLo) * 4);
}

// Filter taps per destination index: the kernel is centred on the mapped
// point and widened by the reduction when shrinking. Taps beyond the valid
// source range are dropped and the rest renormalised, so a constant image
// stays constant up to its edges.
void TStretchSampler::BuildTaps(int64_t dstStart, int64_t dstSize, int64_t srcStart, int64_t srcSize,
                                int validLo, int validHi, int areaLo, int areaHi, std::vector<TTaps>& taps) {
    const double ratio = double(srcSize) / double(dstSize);
    const double scale = std::max(1.0, ratio);
    const double support = (FKind == TResamplerKind::rkLinear ? 1.0 : 3.0) * scale;
    std::vector<double> w;
    for (int x = areaLo; x < areaHi; ++x) {
        const double u = double(srcStart) + (double(x - dstStart) + 0.5) * ratio - 0.5;
        const int64_t j0 = std::max<int64_t>(validLo, int64_t(std::ceil(u - support)));
        const int64_t j1 = std::min<int64_t>(validHi - 1, int64_t(std::floor(u + support)));
        w.clear();
        double sum = 0;
        for (int64_t j = j0; j <= j1; ++j) {
            w.push_back(Kernel(FKind, (double(j) - u) / scale));
            sum += w.back();
        }
        TTaps t;
        t.Offset = int(FWeights.size());
        if (j1 < j0 || !(sum > 1e-9)) {
            // Nothing usable (a far-off point, or lobes cancelling): the
            // nearest valid source index alone.
            t.First = int(std::clamp<int64_t>(int64_t(std::floor(u + 0.5)), validLo, validHi - 1));
            t.Count = 1;
            FWeights.push_back(1.0f);
        } else {
            // Trim zero-weight ends (exact hits of the tent).
            size_t a = 0, b = w.size();
            while (a + 1 < b && w[a] == 0)
                ++a;
            while (b > a + 1 && w[b - 1] == 0)
                --b;
            t.First = int(j0 + int64_t(a));
            t.Count = int(b - a);
            for (size_t k = a; k < b; ++k)
                FWeights.push_back(float(w[k] / sum));
        }
        taps.push_back(t);
    }
}

// The colour of a pixel whose interpolated alpha comes to 0: straight
// interpolation, so fully transparent areas keep their colour.
TColor32 TStretchSampler::StraightPixel(const TTaps& tx, const TTaps& ty) const {
    float acc[3] = {0, 0, 0};
    for (int k = 0; k < ty.Count; ++k) {
        const TColor32* row = FSource.ScanLine(ty.First + k);
        const float wy = FWeights[size_t(ty.Offset + k)];
        for (int i = 0; i < tx.Count; ++i) {
            const TColor32 p = row[tx.First + i];
            const float w = wy * FWeights[size_t(tx.Offset + i)];
            acc[0] += w * float((p >> 16) & 255);
            acc[1] += w * float((p >> 8) & 255);
            acc[2] += w * float(p & 255);
        }
    }
    return (ToByte(acc[0]) << 16) | (ToByte(acc[1]) << 8) | ToByte(acc[2]);
}

void TStretchSampler::SampleRow(int y, TColor32* out) {
    const int n = FArea.Width();
    if (FKind == TResamplerKind::rkNearest) {
        const TColor32* row = FSource.ScanLine(FNearestY[size_t(y - FArea.Top)]);
        const int* xs = FNearestX.data();
        for (int i = 0; i < n; ++i)
            out[i] = row[xs[i]];
        return;
    }
    // Vertical pass into premultiplied columns, then the horizontal taps.
    const TTaps& ty = FTapsY[size_t(y - FArea.Top)];
    std::fill(FColumns.begin(), FColumns.end(), 0.0f);
    const int cols = FColHi - FColLo;
    for (int k = 0; k < ty.Count; ++k) {
        const TColor32* row = FSource.ScanLine(ty.First + k) + FColLo;
        const float w = FWeights[size_t(ty.Offset + k)];
        float* acc = FColumns.data();
        for (int i = 0; i < cols; ++i, acc += 4) {
            const TColor32 p = row[i];
            const float wa = w * float(p >> 24);
            acc[0] += wa;
            acc[1] += wa * float((p >> 16) & 255);
            acc[2] += wa * float((p >> 8) & 255);
            acc[3] += wa * float(p & 255);
        }
    }
    for (int x = 0; x < n; ++x) {
        const TTaps& tx = FTapsX[size_t(x)];
        const float* acc = FColumns.data() + size_t(tx.First - FColLo) * 4;
        const float* w = FWeights.data() + tx.Offset;
        float a = 0, r = 0, g = 0, b = 0;
        for (int i = 0; i < tx.Count; ++i, acc += 4) {
            a += w[i] * acc[0];
            r += w[i] * acc[1];
            g += w[i] * acc[2];
            b += w[i] * acc[3];
        }
        const uint32_t alpha = ToByte(a);
        if (alpha == 0) {
            out[x] = StraightPixel(tx, ty);
            continue;
        }
        out[x] = (alpha << 24) | (ToByte(r / a) << 16) | (ToByte(g / a) << 8) | ToByte(b / a);
    }
}
