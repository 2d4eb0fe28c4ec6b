// Row kernels of the compositing in Bitmap32.h: the hottest code of the
// game (every piece, shadow and skin part passes through them every frame).
//
// SSE2 (always present on x86-64) does four pixels at a time and the scalar
// operations of the header do the rest; both give the same bits. Blend is
// integer arithmetic in 16-bit lanes. Merge's general case divides by a
// per-pixel alpha; it is done in single precision, which is exact here:
// every product is an integer below 2^24, a quotient x / 255 of integers is
// never within 1/510 of a halfway point while the float error stays below
// 10^-4, and the last quotient 255*Q / A is correctly rounded by the
// division, so its true ties (k + 1/2 exactly) reach the conversion intact
// and go to even under the default rounding mode.

// The kernels stay fast in unoptimised builds too.
#if defined(__GNUC__) && !defined(__clang__) && !defined(__OPTIMIZE__)
#pragma GCC optimize("O2")
#endif

#include "platform/Bitmap32.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VELMORA_SSE2 1
#endif

#if VELMORA_SSE2
namespace {

inline __m128i Load(const TColor32* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(TColor32* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Bit masks of the four pixels whose alpha is 0 and 255.
inline int AlphaZeroMask(__m128i F) {
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_srli_epi32(F, 24), _mm_setzero_si128())));
}
inline int AlphaFullMask(__m128i F) {
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_srli_epi32(F, 24), _mm_set1_epi32(255))));
}

// (256*B + 128 + (F - B)*a) >> 8 per channel. Blue/red and green/alpha are
// taken as 16-bit lanes; the sum is formed modulo 2^16, which is exact since
// its true value lies in [128, 65408].
inline __m128i Blend4(__m128i F, __m128i B) {
    const __m128i low = _mm_set1_epi16(0x00FF), bias = _mm_set1_epi16(128);
    const __m128i frb = _mm_and_si128(F, low), fag = _mm_srli_epi16(F, 8);
    const __m128i brb = _mm_and_si128(B, low), bag = _mm_srli_epi16(B, 8);
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(fag, 0xF5), 0xF5); // alpha in both lanes
    __m128i rb = _mm_mullo_epi16(_mm_sub_epi16(frb, brb), a);
    __m128i ag = _mm_mullo_epi16(_mm_sub_epi16(fag, bag), a);
    rb = _mm_add_epi16(rb, _mm_or_si128(_mm_slli_epi16(brb, 8), bias));
    ag = _mm_add_epi16(ag, _mm_or_si128(_mm_slli_epi16(bag, 8), bias));
    return _mm_or_si128(_mm_srli_epi16(rb, 8), _mm_andnot_si128(low, ag));
}

// Blend4 for four pixels of alpha 255, per byte: (256*F + (B - F) + 128) >> 8
// is F - 1 when F - B > 128, F + 1 when B - F >= 128, else F.
inline __m128i BlendOpaque4(__m128i F, __m128i B) {
    const __m128i one = _mm_set1_epi8(1);
    const __m128i down = _mm_subs_epu8(F, B), up = _mm_subs_epu8(B, F);
    const __m128i dec = _mm_min_epu8(_mm_subs_epu8(down, _mm_set1_epi8(char(128))), one);
    const __m128i inc = _mm_and_si128(_mm_srli_epi16(up, 7), one);
    return _mm_add_epi8(_mm_sub_epi8(F, dec), inc);
}

// F with its alpha replaced by round(alpha * M / 255); m16 holds M in every
// 16-bit lane. round(x / 255) = (x + 128 + ((x + 128) >> 8)) >> 8 for
// x <= 65025.
inline __m128i ScaleAlpha4(__m128i F, __m128i m16) {
    __m128i x = _mm_mullo_epi16(_mm_srli_epi32(F, 24), m16);
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    x = _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    return _mm_or_si128(_mm_and_si128(F, _mm_set1_epi32(0x00FFFFFF)), _mm_slli_epi32(x, 24));
}

inline __m128 RoundF(__m128 v) {
    return _mm_cvtepi32_ps(_mm_cvtps_epi32(v));
}

// One colour channel of the general merge, at bit position s.
template <int s> inline __m128i MergeChannel(__m128i F, __m128i B, __m128 fa, __m128 ba, __m128 A) {
    const __m128i m = _mm_set1_epi32(255);
    const __m128 inv255 = _mm_set1_ps(1.0f / 255.0f);
    const __m128 fc = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(F, s), m));
    const __m128 bc = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(B, s), m));
    const __m128 P = RoundF(_mm_mul_ps(_mm_mul_ps(ba, bc), inv255));
    const __m128 Q = _mm_add_ps(P, RoundF(_mm_mul_ps(_mm_mul_ps(fa, _mm_sub_ps(fc, P)), inv255)));
    const __m128i C = _mm_cvtps_epi32(_mm_div_ps(_mm_mul_ps(Q, _mm_set1_ps(255.0f)), A));
    return _mm_slli_epi32(C, s);
}

// The general case of merge (both alphas strictly between 0 and 255); lanes
// outside it compute garbage that the caller replaces.
inline __m128i MergeGeneral4(__m128i F, __m128i B) {
    const __m128i fai = _mm_srli_epi32(F, 24), bai = _mm_srli_epi32(B, 24);
    const __m128 fa = _mm_cvtepi32_ps(fai), ba = _mm_cvtepi32_ps(bai);
    const __m128i Ai = _mm_sub_epi32(
        _mm_add_epi32(fai, bai), _mm_cvtps_epi32(_mm_mul_ps(_mm_mul_ps(fa, ba), _mm_set1_ps(1.0f / 255.0f))));
    const __m128 A = _mm_cvtepi32_ps(Ai);
    __m128i r = _mm_slli_epi32(Ai, 24);
    r = _mm_or_si128(r, MergeChannel<16>(F, B, fa, ba, A));
    r = _mm_or_si128(r, MergeChannel<8>(F, B, fa, ba, A));
    return _mm_or_si128(r, MergeChannel<0>(F, B, fa, ba, A));
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Merge of four pixels whose F alphas are neither all 0 nor all 255.
inline __m128i Merge4(__m128i F, __m128i B) {
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi32(255);
    const __m128i fa = _mm_srli_epi32(F, 24), ba = _mm_srli_epi32(B, 24);
    const __m128i fa0 = _mm_cmpeq_epi32(fa, zero), fa255 = _mm_cmpeq_epi32(fa, full);
    const __m128i ba0 = _mm_cmpeq_epi32(ba, zero), ba255 = _mm_cmpeq_epi32(ba, full);
    const __m128i special = _mm_or_si128(_mm_or_si128(fa0, fa255), _mm_or_si128(ba0, ba255));
    __m128i r = _mm_movemask_epi8(special) == 0xFFFF ? zero : MergeGeneral4(F, B);
    // Later rules win: B.alpha 255, then B.alpha 0 or F.alpha 255, then F.alpha 0.
    if (_mm_movemask_epi8(ba255))
        r = Select(ba255, _mm_or_si128(Blend4(F, B), _mm_set1_epi32(int(0xFF000000u))), r);
    r = Select(_mm_or_si128(ba0, fa255), F, r);
    return Select(fa0, B, r);
}

} // namespace
#endif

// The same kernels eight pixels wide, for processors with AVX2 (chosen once
// at run time; the arithmetic is identical lane by lane).
#if VELMORA_SSE2 && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELMORA_AVX2 1
#define AVX2_FN __attribute__((target("avx2")))

namespace {

std::atomic<bool> gWide{__builtin_cpu_supports("avx2") != 0};

bool HasAvx2() {
    return gWide.load(std::memory_order_relaxed);
}

AVX2_FN inline __m256i Load8(const TColor32* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
AVX2_FN inline void Store8(TColor32* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

AVX2_FN inline __m256i Blend8(__m256i F, __m256i B) {
    const __m256i low = _mm256_set1_epi16(0x00FF), bias = _mm256_set1_epi16(128);
    const __m256i frb = _mm256_and_si256(F, low), fag = _mm256_srli_epi16(F, 8);
    const __m256i brb = _mm256_and_si256(B, low), bag = _mm256_srli_epi16(B, 8);
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(fag, 0xF5), 0xF5);
    __m256i rb = _mm256_mullo_epi16(_mm256_sub_epi16(frb, brb), a);
    __m256i ag = _mm256_mullo_epi16(_mm256_sub_epi16(fag, bag), a);
    rb = _mm256_add_epi16(rb, _mm256_or_si256(_mm256_slli_epi16(brb, 8), bias));
    ag = _mm256_add_epi16(ag, _mm256_or_si256(_mm256_slli_epi16(bag, 8), bias));
    return _mm256_or_si256(_mm256_srli_epi16(rb, 8), _mm256_andnot_si256(low, ag));
}

AVX2_FN inline __m256i BlendOpaque8(__m256i F, __m256i B) {
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i down = _mm256_subs_epu8(F, B), up = _mm256_subs_epu8(B, F);
    const __m256i dec = _mm256_min_epu8(_mm256_subs_epu8(down, _mm256_set1_epi8(char(128))), one);
    const __m256i inc = _mm256_and_si256(_mm256_srli_epi16(up, 7), one);
    return _mm256_add_epi8(_mm256_sub_epi8(F, dec), inc);
}

AVX2_FN inline __m256i ScaleAlpha8(__m256i F, __m256i m16) {
    __m256i x = _mm256_mullo_epi16(_mm256_srli_epi32(F, 24), m16);
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    x = _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
    return _mm256_or_si256(_mm256_and_si256(F, _mm256_set1_epi32(0x00FFFFFF)), _mm256_slli_epi32(x, 24));
}

AVX2_FN inline __m256 RoundF8(__m256 v) {
    return _mm256_cvtepi32_ps(_mm256_cvtps_epi32(v));
}

template <int s> AVX2_FN inline __m256i MergeChannel8(__m256i F, __m256i B, __m256 fa, __m256 ba, __m256 A) {
    const __m256i m = _mm256_set1_epi32(255);
    const __m256 inv255 = _mm256_set1_ps(1.0f / 255.0f);
    const __m256 fc = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(F, s), m));
    const __m256 bc = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(B, s), m));
    const __m256 P = RoundF8(_mm256_mul_ps(_mm256_mul_ps(ba, bc), inv255));
    const __m256 Q =
        _mm256_add_ps(P, RoundF8(_mm256_mul_ps(_mm256_mul_ps(fa, _mm256_sub_ps(fc, P)), inv255)));
    const __m256i C = _mm256_cvtps_epi32(_mm256_div_ps(_mm256_mul_ps(Q, _mm256_set1_ps(255.0f)), A));
    return _mm256_slli_epi32(C, s);
}

AVX2_FN inline __m256i MergeGeneral8(__m256i F, __m256i B) {
    const __m256i fai = _mm256_srli_epi32(F, 24), bai = _mm256_srli_epi32(B, 24);
    const __m256 fa = _mm256_cvtepi32_ps(fai), ba = _mm256_cvtepi32_ps(bai);
    const __m256i Ai = _mm256_sub_epi32(
        _mm256_add_epi32(fai, bai),
        _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_mul_ps(fa, ba), _mm256_set1_ps(1.0f / 255.0f))));
    const __m256 A = _mm256_cvtepi32_ps(Ai);
    __m256i r = _mm256_slli_epi32(Ai, 24);
    r = _mm256_or_si256(r, MergeChannel8<16>(F, B, fa, ba, A));
    r = _mm256_or_si256(r, MergeChannel8<8>(F, B, fa, ba, A));
    return _mm256_or_si256(r, MergeChannel8<0>(F, B, fa, ba, A));
}

AVX2_FN inline __m256i Merge8(__m256i F, __m256i B) {
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi32(255);
    const __m256i fa = _mm256_srli_epi32(F, 24), ba = _mm256_srli_epi32(B, 24);
    const __m256i fa0 = _mm256_cmpeq_epi32(fa, zero), fa255 = _mm256_cmpeq_epi32(fa, full);
    const __m256i ba0 = _mm256_cmpeq_epi32(ba, zero), ba255 = _mm256_cmpeq_epi32(ba, full);
    const __m256i special = _mm256_or_si256(_mm256_or_si256(fa0, fa255), _mm256_or_si256(ba0, ba255));
    __m256i r = _mm256_movemask_epi8(special) == -1 ? zero : MergeGeneral8(F, B);
    if (_mm256_movemask_epi8(ba255))
        r = _mm256_blendv_epi8(r, _mm256_or_si256(Blend8(F, B), _mm256_set1_epi32(int(0xFF000000u))), ba255);
    r = _mm256_blendv_epi8(r, F, _mm256_or_si256(ba0, fa255));
    return _mm256_blendv_epi8(r, B, fa0);
}

// Eight at a time; returns how many pixels were done (the rest go to the
// narrower loops).
AVX2_FN int BlendLine8(const TColor32* src, TColor32* dst, int count) {
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i F = Load8(src + i);
        if (_mm256_testz_si256(F, alpha)) continue; // all transparent
        const __m256i B = Load8(dst + i);
        Store8(dst + i, _mm256_testc_si256(F, alpha) ? BlendOpaque8(F, B) : Blend8(F, B));
    }
    return i;
}

AVX2_FN int BlendLineEx8(const TColor32* src, TColor32* dst, int count, uint8_t masterAlpha) {
    const __m256i m16 = _mm256_set1_epi16(masterAlpha);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i F = Load8(src + i);
        if (_mm256_testz_si256(F, _mm256_set1_epi32(int(0xFF000000u)))) continue;
        Store8(dst + i, Blend8(ScaleAlpha8(F, m16), Load8(dst + i)));
    }
    return i;
}

AVX2_FN int MergeLine8(const TColor32* src, TColor32* dst, int count) {
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i F = Load8(src + i);
        if (_mm256_testz_si256(F, alpha)) continue;
        if (_mm256_testc_si256(F, alpha)) {
            Store8(dst + i, F);
            continue;
        }
        Store8(dst + i, Merge8(F, Load8(dst + i)));
    }
    return i;
}

AVX2_FN int MergeLineEx8(const TColor32* src, TColor32* dst, int count, uint8_t masterAlpha) {
    const __m256i m16 = _mm256_set1_epi16(masterAlpha);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i F = Load8(src + i);
        if (_mm256_testz_si256(F, _mm256_set1_epi32(int(0xFF000000u)))) continue;
        Store8(dst + i, Merge8(ScaleAlpha8(F, m16), Load8(dst + i)));
    }
    return i;
}

AVX2_FN int BlendLineColor8(TColor32 c, TColor32* dst, int count) {
    const __m256i F = _mm256_set1_epi32(int(c));
    int i = 0;
    for (; i + 8 <= count; i += 8)
        Store8(dst + i, Blend8(F, Load8(dst + i)));
    return i;
}

AVX2_FN int FillLine8(TColor32* dst, int count, TColor32 c) {
    const __m256i C = _mm256_set1_epi32(int(c));
    int i = 0;
    for (; i + 8 <= count; i += 8)
        Store8(dst + i, C);
    return i;
}

// Whether all count pixels are c, 32 at a time; false on the first
// difference. Returns how many pixels were looked at (the rest go to the
// narrower loop) or -1 for a difference.
AVX2_FN int LineIsColor32(const TColor32* p, int count, TColor32 c) {
    const __m256i C = _mm256_set1_epi32(int(c));
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i d = _mm256_or_si256(
            _mm256_or_si256(_mm256_xor_si256(Load8(p + i), C), _mm256_xor_si256(Load8(p + i + 8), C)),
            _mm256_or_si256(_mm256_xor_si256(Load8(p + i + 16), C), _mm256_xor_si256(Load8(p + i + 24), C)));
        if (!_mm256_testz_si256(d, d)) return -1;
    }
    return i;
}

AVX2_FN int MergeLineColor8(TColor32 c, TColor32* dst, int count) {
    const __m256i F = _mm256_set1_epi32(int(c));
    int i = 0;
    for (; i + 8 <= count; i += 8)
        Store8(dst + i, Merge8(F, Load8(dst + i)));
    return i;
}

} // namespace
#endif

void BlendLine(const TColor32* src, TColor32* dst, int count) {
    int i = 0;
#if VELMORA_AVX2
    if (HasAvx2()) i = BlendLine8(src, dst, count);
#endif
#if VELMORA_SSE2
    for (; i + 4 <= count; i += 4) {
        const __m128i F = Load(src + i);
        const int zero = AlphaZeroMask(F);
        if (zero == 0xF) continue;
        const __m128i B = Load(dst + i);
        Store(dst + i, zero == 0 && AlphaFullMask(F) == 0xF ? BlendOpaque4(F, B) : Blend4(F, B));
    }
#endif
    for (; i < count; ++i)
        dst[i] = BlendReg(src[i], dst[i]);
}

void BlendLineEx(const TColor32* src, TColor32* dst, int count, uint8_t masterAlpha) {
    if (masterAlpha == 255) return BlendLine(src, dst, count);
    if (masterAlpha == 0) return;
    int i = 0;
#if VELMORA_AVX2
    if (HasAvx2()) i = BlendLineEx8(src, dst, count, masterAlpha);
#endif
#if VELMORA_SSE2
    const __m128i m16 = _mm_set1_epi16(masterAlpha);
    for (; i + 4 <= count; i += 4) {
        const __m128i F = Load(src + i);
        if (AlphaZeroMask(F) == 0xF) continue;
        Store(dst + i, Blend4(ScaleAlpha4(F, m16), Load(dst + i)));
    }
#endif
    for (; i < count; ++i)
        dst[i] = BlendRegEx(src[i], dst[i], masterAlpha);
}

void MergeLine(const TColor32* src, TColor32* dst, int count) {
    int i = 0;
#if VELMORA_AVX2
    if (HasAvx2()) i = MergeLine8(src, dst, count);
#endif
#if VELMORA_SSE2
    for (; i + 4 <= count; i += 4) {
        const __m128i F = Load(src + i);
        if (AlphaZeroMask(F) == 0xF) continue;
        if (AlphaFullMask(F) == 0xF) {
            Store(dst + i, F);
            continue;
        }
        Store(dst + i, Merge4(F, Load(dst + i)));
    }
#endif
    for (; i < count; ++i)
        dst[i] = MergeReg(src[i], dst[i]);
}

void MergeLineEx(const TColor32* src, TColor32* dst, int count, uint8_t masterAlpha) {
    if (masterAlpha == 255) return MergeLine(src, dst, count);
    if (masterAlpha == 0) return;
    int i = 0;
#if VELMORA_AVX2
    if (HasAvx2()) i = MergeLineEx8(src, dst, count, masterAlpha);
#endif
#if VELMORA_SSE2
    const __m128i m16 = _mm_set1_epi16(masterAlpha);
    for (; i + 4 <= count; i += 4) {
        const __m128i F = Load(src + i);
        if (AlphaZeroMask(F) == 0xF) continue;
        Store(dst + i, Merge4(ScaleAlpha4(F, m16), Load(dst + i)));
    }
#endif
    for (; i < count; ++i)
        dst[i] = MergeRegEx(src[i], dst[i], masterAlpha);
}

void BlendLineColor(TColor32 c, TColor32* dst, int count) {
    if ((c >> 24) == 0) return;
    int i = 0;
#if VELMORA_AVX2
    if (HasAvx2()) i = BlendLineColor8(c, dst, count);
#endif
#if VELMORA_SSE2
    const __m128i F = _mm_set1_epi32(int(c));
    for (; i + 4 <= count; i += 4)
        Store(dst + i, Blend4(F, Load(dst + i)));
#endif
    for (; i < count; ++i)
        dst[i] = BlendReg(c, dst[i]);
}

void MergeLineColor(TColor32 c, TColor32* dst, int count) {
    const uint32_t a = c >> 24;
    if (a == 0) return;
    if (a == 255) {
        std::fill_n(dst, count, c);
        return;
    }
    int i = 0;
#if VELMORA_AVX2
    if (HasAvx2()) i = MergeLineColor8(c, dst, count);
#endif
#if VELMORA_SSE2
    const __m128i F = _mm_set1_epi32(int(c));
    for (; i + 4 <= count; i += 4)
        Store(dst + i, Merge4(F, Load(dst + i)));
#endif
    for (; i < count; ++i)
        dst[i] = MergeReg(c, dst[i]);
}

void CopyLine(const TColor32* src, TColor32* dst, int count) {
    if (count > 0 && src != dst) std::memmove(dst, src, size_t(count) * sizeof(TColor32));
}

void FillLine(TColor32* dst, int count, TColor32 c) {
    int i = 0;
#if VELMORA_AVX2
    if (HasAvx2()) i = FillLine8(dst, count, c);
#endif
#if VELMORA_SSE2
    const __m128i C = _mm_set1_epi32(int(c));
    for (; i + 4 <= count; i += 4)
        Store(dst + i, C);
#endif
    for (; i < count; ++i)
        dst[i] = c;
}

bool LineIsColor(const TColor32* p, int count, TColor32 c) {
    int i = 0;
#if VELMORA_AVX2
    if (HasAvx2()) {
        i = LineIsColor32(p, count, c);
        if (i < 0) return false;
    }
#endif
    TColor32 d = 0;
    for (; i < count; ++i)
        d |= p[i] ^ c;
    return d == 0;
}

bool SetWideRowKernels(bool enable) {
#if VELMORA_AVX2
    const bool was = gWide.load();
    gWide.store(enable && __builtin_cpu_supports("avx2"));
    return was;
#else
    return false;
#endif
}
