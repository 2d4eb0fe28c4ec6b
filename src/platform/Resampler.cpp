#include "platform/Resampler.h"

#include "platform/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr int kWeightOne = 1 << 14;

// A tap's weights in 1/16384ths, rounded, the rounding error given to the
// largest so that they sum to exactly one.
void QuantiseWeights(const float* w, int count, int16_t* q) {
    int sum = 0, largest = 0;
    for (int i = 0; i < count; ++i) {
        q[i] = int16_t(std::lrint(w[i] * float(kWeightOne)));
        sum += q[i];
        if (q[i] > q[largest]) largest = i;
    }
    q[largest] = int16_t(q[largest] + kWeightOne - sum);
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
    if (kind == TResamplerKind::rkLinear) {
        FWeightsQ.resize(FWeights.size());
        for (const std::vector<TTaps>* taps : {&FTapsX, &FTapsY})
            for (const TTaps& t : *taps)
                QuantiseWeights(FWeights.data() + t.Offset, t.Count, FWeightsQ.data() + t.Offset);
        // Horizontal weights as the pairs the column pass multiplies by.
        for (const TTaps& t : FTapsX) {
            FPairsX.push_back(int32_t(FWeightPairs.size()));
            for (int k = 0; k < t.Count; k += 2) {
                const uint16_t w0 = uint16_t(FWeightsQ[size_t(t.Offset + k)]);
                const uint16_t w1 = k + 1 < t.Count ? uint16_t(FWeightsQ[size_t(t.Offset + k + 1)]) : 0;
                FWeightPairs.push_back(int32_t(uint32_t(w0) | (uint32_t(w1) << 16)));
            }
        }
        FSumsQ.resize(size_t(FColHi - FColLo) * 4);
        FColumnsQ.assign(size_t(FColHi - FColLo + 1) * 4, 0);
        FRowOpaque.assign(size_t(source.Height()), -1);
    }
}

int TStretchSampler::FirstSourceRow() const {
    if (FArea.IsEmpty()) return FSource.Height();
    // rows map in order: the area's first row reads the lowest
    return FKind == TResamplerKind::rkNearest ? FNearestY.front() : FTapsY.front().First;
}

TBitmap32 StretchedInBands(const TBitmap32& source, int width, int height, TResamplerKind kind,
                           TWorkerPool* pool) {
    TBitmap32 out(width, height);
    if (out.Empty() || source.Empty()) return out;
    // each band its own sampler (a sampler keeps the rows it works on);
    // every row comes out as from one sampler
    constexpr int kBand = 64;
    const TRect all = MakeRect(0, 0, width, height);
    (pool ? *pool : SharedWorkerPool()).ParallelFor(size_t((height + kBand - 1) / kBand), [&](size_t band) {
        const int top = int(band) * kBand, bottom = std::min(height, top + kBand);
        TStretchSampler sampler(source, MakeRect(0, 0, source.Width(), source.Height()), all,
                                MakeRect(0, top, width, bottom), kind);
        for (int y = top; y < bottom; ++y)
            sampler.SampleRow(y, out.ScanLine(y));
    });
    return out;
}

bool ShrinkInPlace(TBitmap32& bitmap, int width, int height, TResamplerKind kind, TWorkerPool* pool) {
    const int sw = bitmap.Width(), sh = bitmap.Height();
    if (width <= 0 || height <= 0 || width > sw || height > sh) return false;
    if (width == sw && height == sh) return true;
    const TRect source = MakeRect(0, 0, sw, sh), all = MakeRect(0, 0, width, height);
    // small bands, so that few rows wait for their place (each row of a
    // round waits at most for the next round's first reads)
    constexpr int kBand = 16;
    TWorkerPool& workers = pool ? *pool : SharedWorkerPool();
    const int perRound = kBand * int(workers.Threads());
    struct TBand {
        int Top = 0, Rows = 0;
        std::vector<TColor32> Pixels;
    };
    std::deque<TBand> waiting;
    TColor32* const store = bitmap.Bits();
    int placed = 0; // rows of the result in place
    // rows go in place while the source still to be read starts at or after
    // where they end
    const auto place = [&](int64_t readFrom) {
        while (!waiting.empty()) {
            TBand& band = waiting.front();
            for (; placed < band.Top + band.Rows && int64_t(placed + 1) * width <= readFrom; ++placed)
                std::memcpy(store + size_t(placed) * size_t(width),
                            band.Pixels.data() + size_t(placed - band.Top) * size_t(width),
                            size_t(width) * 4);
            if (placed < band.Top + band.Rows) return;
            waiting.pop_front();
        }
    };
    for (int top = 0; top < height; top += perRound) {
        const int bottom = std::min(height, top + perRound);
        std::vector<std::unique_ptr<TStretchSampler>> samplers;
        int readFrom = sh;
        for (int t = top; t < bottom; t += kBand) {
            samplers.push_back(std::make_unique<TStretchSampler>(
                bitmap, source, all, MakeRect(0, t, width, std::min(bottom, t + kBand)), kind));
            readFrom = std::min(readFrom, samplers.back()->FirstSourceRow());
        }
        place(int64_t(readFrom) * sw);
        const size_t first = waiting.size();
        for (const auto& sampler : samplers) {
            const TRect& area = sampler->Area();
            waiting.push_back(
                {area.Top, area.Height(), std::vector<TColor32>(size_t(area.Height()) * size_t(width))});
        }
        workers.ParallelFor(samplers.size(), [&](size_t i) {
            TBand& band = waiting[first + i];
            for (int y = band.Top; y < band.Top + band.Rows; ++y)
                samplers[i]->SampleRow(y, band.Pixels.data() + size_t(y - band.Top) * size_t(width));
        });
    }
    place(INT64_MAX);
    bitmap.Reshape(width, height);
    return true;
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
    const TTaps& ty = FTapsY[size_t(y - FArea.Top)];
    if (FKind == TResamplerKind::rkLinear && RowsOpaque(ty)) {
        SampleOpaqueRow(ty, out);
        return;
    }
    // Vertical pass into premultiplied columns, then the horizontal taps.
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

// Pictures are mostly opaque, and for opaque pixels premultiplying changes
// nothing: the filter then runs on the bytes as they are.
bool TStretchSampler::RowsOpaque(const TTaps& ty) {
    for (int k = 0; k < ty.Count; ++k) {
        int8_t& known = FRowOpaque[size_t(ty.First + k)];
        if (known < 0) {
            const TColor32* row = FSource.ScanLine(ty.First + k);
            TColor32 all = 0xFFFFFFFFu;
            for (int i = FColLo; i < FColHi; ++i)
                all &= row[i];
            known = int8_t(all >> 24 == 255);
        }
        if (!known) return false;
    }
    return true;
}

// Vertical taps two rows at a time, then horizontal taps two columns at a
// time, each a sum of 16-bit products; the vertical result keeps 7 fraction
// bits (at most 255 x 128, so every sum stays below 2^31).
void TStretchSampler::SampleOpaqueRow(const TTaps& ty, TColor32* out) {
    const int bytes = (FColHi - FColLo) * 4;
    const int16_t* wy = FWeightsQ.data() + ty.Offset;
    int32_t* sums = FSumsQ.data();
    uint16_t* cols = FColumnsQ.data();
    // Sums start at the rounding half; the last pair of rows writes the columns.
    for (int k = 0; k < ty.Count; k += 2) {
        const uint8_t* r0 = reinterpret_cast<const uint8_t*>(FSource.ScanLine(ty.First + k) + FColLo);
        const bool pair = k + 1 < ty.Count;
        const uint8_t* r1 =
            pair ? reinterpret_cast<const uint8_t*>(FSource.ScanLine(ty.First + k + 1) + FColLo) : r0;
        const int32_t w0 = wy[k], w1 = pair ? wy[k + 1] : 0;
        const bool first = k == 0, last = k + 2 >= ty.Count;
        int i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i w = _mm_set1_epi32(int32_t(uint32_t(uint16_t(w0)) | (uint32_t(uint16_t(w1)) << 16)));
        for (; i + 16 <= bytes; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + i));
            const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
            const __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
            __m128i p[4] = {_mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), w),
                            _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), w),
                            _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), w),
                            _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), w)};
            __m128i* sv = reinterpret_cast<__m128i*>(sums + i);
            const __m128i half = _mm_set1_epi32(64);
            for (int j = 0; j < 4; ++j)
                p[j] = _mm_add_epi32(p[j], first ? half : _mm_loadu_si128(sv + j));
            if (last) {
                __m128i* cv = reinterpret_cast<__m128i*>(cols + i);
                _mm_storeu_si128(cv, _mm_packs_epi32(_mm_srai_epi32(p[0], 7), _mm_srai_epi32(p[1], 7)));
                _mm_storeu_si128(cv + 1, _mm_packs_epi32(_mm_srai_epi32(p[2], 7), _mm_srai_epi32(p[3], 7)));
            } else {
                for (int j = 0; j < 4; ++j)
                    _mm_storeu_si128(sv + j, p[j]);
            }
        }
#endif
        for (; i < bytes; ++i) {
            const int32_t v = w0 * r0[i] + w1 * r1[i] + (first ? 64 : sums[i]);
            if (last)
                cols[i] = uint16_t(v >> 7);
            else
                sums[i] = v;
        }
    }

    const int n = FArea.Width();
    for (int x = 0; x < n; ++x) {
        const TTaps& tx = FTapsX[size_t(x)];
        const uint16_t* c = cols + size_t(tx.First - FColLo) * 4;
#if defined(__SSE2__)
        const int32_t* pairs = FWeightPairs.data() + FPairsX[size_t(x)];
        __m128i sum = _mm_set1_epi32(1 << 20);
        for (int k = 0; k < tx.Count; k += 2, c += 8) {
            // Two neighbouring columns (the spare one past the last), their
            // channels interleaved to pair with the two weights.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
            const __m128i w = _mm_set1_epi32(*pairs++);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(v, _mm_srli_si128(v, 8)), w));
        }
        const __m128i px = _mm_packs_epi32(_mm_srai_epi32(sum, 21), _mm_setzero_si128());
        out[x] = TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(px, px)));
#else
        const int16_t* wx = FWeightsQ.data() + tx.Offset;
        int32_t sum[4] = {1 << 20, 1 << 20, 1 << 20, 1 << 20};
        for (int k = 0; k < tx.Count; ++k, c += 4)
            for (int j = 0; j < 4; ++j)
                sum[j] += wx[k] * c[j];
        out[x] = TColor32(sum[0] >> 21) | (TColor32(sum[1] >> 21) << 8) | (TColor32(sum[2] >> 21) << 16) |
                 (TColor32(sum[3] >> 21) << 24);
#endif
    }
}
