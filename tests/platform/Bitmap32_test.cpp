/*
 * Checks the 32-bit bitmap and its pixel arithmetic against slow reference formulas written out
 * here. The references are first held against values worked out by hand; then the row kernels, in
 * a wide and a narrow setting, are held against the references over many lengths, offsets and
 * alpha pairs. The later tests judge clipping, lines, drawing, stretching and affine transforms
 * with those references, with reproducible random pictures and with a larger bitmap on which
 * nothing is clipped. The last tests check that what a bitmap claims to know of its solid areas
 * agrees with its pixels.
 */
#include "platform/Bitmap32.h"
#include "platform/Resampler.h"
#include "platform/WorkerPool.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- Reference formulas, written out the long way ------------------------

int Chan(TColor32 c, int shift) {
    // Returns a signed int so that the difference of two channels in the formulas below can go
    // negative; unsigned arithmetic would wrap.
    return int((c >> shift) & 255);
}

// Moves each channel, alpha included, from B towards F by a / 256, with 128 added for rounding.
// The weight stops at 255 / 256, so a large step can fall short: 255 over 0 at alpha 255 gives
// 65153 / 256 = 254. The numerator can't drop below 128, even with F = 0, because B * 256
// outweighs B * a.
TColor32 RefBlend(TColor32 F, TColor32 B) {
    const int a = Chan(F, 24);
    TColor32 r = 0;
    for (int s = 0; s < 32; s += 8) {
        // Pascal div truncates toward zero, which is C++'s / on ints.
        const int v = (256 * Chan(B, s) + 128 + (Chan(F, s) - Chan(B, s)) * a) / 256;
        r |= TColor32(v) << s;
    }
    return r;
}

// Ties need care: 42.5 gives 42 and 127.5 gives 128, whereas std::round would turn 42.5 into 43.
int RoundEven(double v) {
    return int(std::nearbyint(v));
} // default mode: ties to even

// Composes two pixels that may both be translucent. The early returns stand in this order so that
// a clear F gives back B unchanged, even when B is clear too, and so that the division by A
// further down can't meet zero.
TColor32 RefMerge(TColor32 F, TColor32 B) {
    const int fa = Chan(F, 24), ba = Chan(B, 24);
    if (fa == 0) return B;
    if (fa == 255) return F;
    if (ba == 0) return F;
    // RefBlend mixes the alpha channel as well, so alpha 0x80 over opaque would come out as 0xC0;
    // the OR puts it back to 255.
    if (ba == 255) return RefBlend(F, B) | 0xFF000000u;
    // For 0x80FF0000 over 0x800000FF, A is 256 - 64 = 192. Red has P = 0 and Q = 128, giving 255 *
    // 128 / 192 = 170; blue has P = 128 and Q = 128 - 64 = 64, giving 85. The result is
    // 0xC0AA0055.
    const int A = fa + ba - RoundEven(fa * ba / 255.0);
    TColor32 r = TColor32(A) << 24;
    for (int s = 0; s < 24; s += 8) {
        // P is B's colour multiplied by its alpha and Q the mix with F on that scale; dividing by
        // A takes the alpha out again. Each of the three roundings shapes the result, so the steps
        // can't be folded into one expression without changing some pixels.
        const int P = RoundEven(ba * Chan(B, s) / 255.0);
        const int Q = P + RoundEven(fa * (Chan(F, s) - P) / 255.0);
        r |= TColor32(RoundEven(255.0 * Q / A)) << s;
    }
    return r;
}

// Scales F's alpha by M / 255 and leaves its colours alone. This is the reference for the Ex
// kernels: scale first, then blend or merge as usual.
TColor32 WithMaster(TColor32 F, int M) {
    return SetAlpha(F, uint8_t(RoundEven(Chan(F, 24) * M / 255.0)));
}

std::string Hex(TColor32 c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", c);
    return buf;
}

// Each call starts the same sequence again, from VELMORA_SEED if it is set and from 12345
// otherwise, so a test's data doesn't depend on which tests ran before it. A setting that isn't a
// number counts as 0, which is what strtoul returns then.
std::mt19937 Rng() {
    const char* seed = std::getenv("VELMORA_SEED");
    return std::mt19937(seed ? unsigned(std::strtoul(seed, nullptr, 10)) : 12345u);
}

// ---- Pixel operations -----------------------------------------------------

struct TOpCase {
    TColor32 F, B, Expected;
    const char* What;
};

TEST(TBitmap32Blend, HandComputedValues) {
    const TOpCase cases[] = {
        {0x80FF0000, 0xFF0000FF, 0xC0800080, "half red over blue"},
        {0x00FFFFFF, 0x12345678, 0x12345678, "alpha 0 gives B exactly"},
        {0xFFFFFFFF, 0xFF000000, 0xFFFEFEFE, "alpha 255 still uses the formula"},
        {0xFF000000, 0xFFFFFFFF, 0xFF010101, "negative product, numerator 383"},
        {0xFFFFFFFF, 0x00000000, 0xFEFEFEFE, "opaque over transparent"},
        {0x01FFFFFF, 0x00000000, 0x00010101, "alpha 1"},
        {0x40204080, 0x80C0A010, 0x7098882C, "general"},
    };
    for (const TOpCase& c : cases) {
        EXPECT_EQ(Hex(BlendReg(c.F, c.B)), Hex(c.Expected)) << c.What;
        // The reference faces the same hand values as the real function, since the kernel tests
        // further down compare against the reference alone.
        EXPECT_EQ(Hex(RefBlend(c.F, c.B)), Hex(c.Expected)) << c.What;
    }
}

TEST(TBitmap32Merge, HandComputedValues) {
    const TOpCase cases[] = {
        {0x00FFFFFF, 0x80123456, 0x80123456, "F.alpha 0 gives B"},
        {0xFF102030, 0x80FFFFFF, 0xFF102030, "F.alpha 255 gives F"},
        {0x80FF8040, 0x00FFFFFF, 0x80FF8040, "B.alpha 0 gives F"},
        {0x80FF0000, 0xFF0000FF, 0xFF800080, "B.alpha 255: blend with alpha 255"},
        {0x80FF0000, 0x800000FF, 0xC0AA0055, "both half"},
        {0x40204080, 0x80C0A010, 0xA080793D, "general, red is the tie 127.5 -> 128"},
        {0x03010101, 0x03555555, 0x062A2A2A, "tie 42.5 goes to even 42"},
        {0xFE000000, 0x01FFFFFF, 0xFE000000, "almost opaque over almost clear"},
        {0x01FFFFFF, 0xFE000000, 0xFE010101, "almost clear over almost opaque"},
    };
    // In the general case red has P = 96, Q = 96 - 16 = 80 and A = 160, so 255 * 80 / 160 = 127.5
    // is a true tie and goes to the even 128.
    for (const TOpCase& c : cases) {
        EXPECT_EQ(Hex(MergeReg(c.F, c.B)), Hex(c.Expected)) << c.What;
        EXPECT_EQ(Hex(RefMerge(c.F, c.B)), Hex(c.Expected)) << c.What;
    }
}

TEST(TBitmap32MasterAlpha, ScalesSourceAlphaWithRounding) {
    EXPECT_EQ(ScaleAlpha(200, 100), 78u); // 78.43
    EXPECT_EQ(ScaleAlpha(255, 128), 128u);
    EXPECT_EQ(ScaleAlpha(1, 127), 0u); // 0.498
    EXPECT_EQ(ScaleAlpha(1, 128), 1u); // 0.502
    for (int a = 0; a < 256; ++a) {
        // Full master alpha must change nothing and zero must clear, for each source alpha. The
        // steps of 17 in the inner loop include both ends, as 15 * 17 = 255.
        EXPECT_EQ(ScaleAlpha(a, 255), uint32_t(a));
        EXPECT_EQ(ScaleAlpha(a, 0), 0u);
        for (int m = 0; m < 256; m += 17)
            ASSERT_EQ(int(ScaleAlpha(a, m)), RoundEven(a * m / 255.0));
    }
    const TColor32 F = 0xC8FF8000, B = 0xFF204060;
    // Alpha 0xC8 is 200, and 200 * 100 / 255 rounds to 78, which is 0x4E; the colours stay FF8000.
    EXPECT_EQ(BlendRegEx(F, B, 100), RefBlend(0x4EFF8000, B));
    EXPECT_EQ(MergeRegEx(F, 0x80204060, 100), RefMerge(0x4EFF8000, 0x80204060));
    EXPECT_EQ(BlendRegEx(F, B, 255), BlendReg(F, B));
    // With the alpha scaled to 0 the blend formula gives (256 * B + 128) / 256, which is B
    // exactly.
    EXPECT_EQ(BlendRegEx(F, B, 0), B);
    EXPECT_EQ(MergeRegEx(F, B, 0), B);
}

// ---- Row kernels against the reference ------------------------------------

// Every kernel test runs with the widest vectors and again restricted to
// four pixels at a time.
class TBitmap32Kernels : public testing::TestWithParam<bool> {
protected:
    // The switch acts beyond this fixture, so the former value it returns is kept and put back in
    // TearDown. Otherwise the narrow round would leave later tests on narrow kernels.
    void SetUp() override { FWas = SetWideRowKernels(GetParam()); }
    void TearDown() override { SetWideRowKernels(FWas); }
    bool FWas = true;
};
INSTANTIATE_TEST_SUITE_P(Widths, TBitmap32Kernels, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Wide" : "Narrow"; });

// Every (F.c, B.c, alpha) combination once: row a holds alpha a, pixel i has
// F.c = i & 255 and B.c = i >> 8 in every colour channel (and B.alpha).
TEST_P(TBitmap32Kernels, BlendLineIsExhaustivelyExact) {
    // 256 alphas times 65536 pixels cover all 16,777,216 combinations. Pixel 0x1234 of a row, for
    // example, has F.c = 0x34 and B.c = 0x12; the multiplications copy such a byte into several
    // channels at once.
    std::vector<TColor32> src(65536), dst(65536);
    for (int a = 0; a < 256; ++a) {
        for (int i = 0; i < 65536; ++i) {
            src[i] = (TColor32(a) << 24) | TColor32(i & 255) * 0x010101u;
            dst[i] = TColor32(i >> 8) * 0x01010101u;
        }
        // BlendLine overwrites its destination, so the reference needs the old pixels from a copy.
        const std::vector<TColor32> before = dst;
        BlendLine(src.data(), dst.data(), 65536);
        for (int i = 0; i < 65536; ++i)
            ASSERT_EQ(dst[i], RefBlend(src[i], before[i])) << "alpha " << a << " pixel " << i;
    }
}

std::vector<TColor32> RandomRow(std::mt19937& rng, int n, int mode) {
    // mode 0: uniform; 1: piece-like alpha (mostly 0 or 255, edges between)
    std::vector<TColor32> row(n);
    for (TColor32& p : row) {
        p = rng();
        if (mode == 1) {
            // About four pixels in ten become clear, four opaque and two get a random alpha, so a
            // kernel that treats clear or opaque stretches in a special way also meets mixed
            // neighbours.
            const unsigned k = rng() % 10;
            p = SetAlpha(p, k < 4 ? 0 : k < 8 ? 255 : uint8_t(rng()));
        }
    }
    return row;
}

TEST_P(TBitmap32Kernels, MergeLineMatchesReferenceOnEveryAlphaPair) {
    std::mt19937 rng = Rng();
    std::vector<TColor32> src(256 * 64), dst(256 * 64);
    for (int fa = 0; fa < 256; ++fa) {
        // Each destination alpha, i / 64, gets 64 pixels with random colours, so one row pairs
        // this fa with all 256 values.
        for (int i = 0; i < 256 * 64; ++i) {
            src[i] = SetAlpha(rng(), uint8_t(fa));
            dst[i] = SetAlpha(rng(), uint8_t(i / 64));
        }
        // A few fixed extremes of colour in every alpha pair.
        for (int i = 0; i < 256 * 64; i += 64) {
            // The first two pixels of every group of 64 are fixed: white over a random colour,
            // then black over white. Their alphas stay as the loop above set them, so the pair
            // under test doesn't change.
            src[i] = SetAlpha(0xFFFFFF, uint8_t(fa));
            src[i + 1] = SetAlpha(0, uint8_t(fa));
            dst[i + 1] = SetAlpha(0xFFFFFF, AlphaComponent(dst[i + 1]));
        }
        const std::vector<TColor32> before = dst;
        MergeLine(src.data(), dst.data(), int(src.size()));
        for (size_t i = 0; i < src.size(); ++i)
            ASSERT_EQ(dst[i], RefMerge(src[i], before[i])) << Hex(src[i]) << " over " << Hex(before[i]);
    }
}

// Every length and misalignment, every kernel, piece-like and uniform data;
// pixels beyond the row stay untouched.
TEST_P(TBitmap32Kernels, AllKernelsMatchReferenceAtAnyLengthAndOffset) {
    std::mt19937 rng = Rng();
    // Both ends with their neighbours, where a kernel may take a special path, and two values
    // between.
    const uint8_t masters[] = {0, 1, 77, 128, 254, 255};
    for (int mode = 0; mode < 2; ++mode)
        for (int len = 0; len <= 37; ++len)
            for (int off = 0; off < 4; ++off) {
                // Eight spare pixels surround the row, off of them before it and 8 - off after it.
                // They let the check notice a kernel that writes past an end, also at length 0,
                // where nothing at all may change.
                const std::vector<TColor32> src = RandomRow(rng, len + 8, mode);
                const std::vector<TColor32> dst0 = RandomRow(rng, len + 8, mode);
                const TColor32 colour = RandomRow(rng, 1, mode)[0];
                // run receives a pointer already moved by off, whereas ref gets the index in the
                // whole buffer. That is why the calls below pass src.data() + off while the
                // references read src[i]. Each run starts from a fresh copy of dst0, so no kernel
                // works on another's output.
                auto check = [&](const char* what, const std::function<void(TColor32*)>& run,
                                 const std::function<TColor32(int, TColor32)>& ref) {
                    std::vector<TColor32> dst = dst0;
                    run(dst.data() + off);
                    for (int i = 0; i < len + 8; ++i) {
                        const bool inside = i >= off && i < off + len;
                        ASSERT_EQ(Hex(dst[i]), Hex(inside ? ref(i, dst0[i]) : dst0[i]))
                            << what << " len " << len << " off " << off << " i " << i;
                    }
                };
                check(
                    "BlendLine", [&](TColor32* d) { BlendLine(src.data() + off, d, len); },
                    [&](int i, TColor32 b) { return RefBlend(src[i], b); });
                check(
                    "MergeLine", [&](TColor32* d) { MergeLine(src.data() + off, d, len); },
                    [&](int i, TColor32 b) { return RefMerge(src[i], b); });
                check(
                    "BlendLineColor", [&](TColor32* d) { BlendLineColor(colour, d, len); },
                    [&](int, TColor32 b) { return RefBlend(colour, b); });
                check(
                    "MergeLineColor", [&](TColor32* d) { MergeLineColor(colour, d, len); },
                    [&](int, TColor32 b) { return RefMerge(colour, b); });
                check(
                    "CopyLine", [&](TColor32* d) { CopyLine(src.data() + off, d, len); },
                    [&](int i, TColor32) { return src[i]; });
                check(
                    "FillLine", [&](TColor32* d) { FillLine(d, len, colour); },
                    [&](int, TColor32) { return colour; });
                for (uint8_t m : masters) {
                    check(
                        "BlendLineEx", [&](TColor32* d) { BlendLineEx(src.data() + off, d, len, m); },
                        [&](int i, TColor32 b) { return RefBlend(WithMaster(src[i], m), b); });
                    check(
                        "MergeLineEx", [&](TColor32* d) { MergeLineEx(src.data() + off, d, len, m); },
                        [&](int i, TColor32 b) { return RefMerge(WithMaster(src[i], m), b); });
                }
            }
}

// One pixel off by one bit anywhere in the row is seen, one just beyond
// either end is not.
TEST_P(TBitmap32Kernels, LineIsColorSeesEveryDifferingPixel) {
    const TColor32 c = 0x807F01FEu;
    for (int len = 0; len <= 70; ++len) {
        // One extra pixel at each end. They first equal c and then become ~c, which differs in
        // every bit, so letting them count would turn the answer to false. An empty row counts as
        // being the colour.
        std::vector<TColor32> row(size_t(len) + 2, c);
        EXPECT_TRUE(LineIsColor(row.data() + 1, len, c)) << len;
        row.front() = row.back() = ~c;
        EXPECT_TRUE(LineIsColor(row.data() + 1, len, c)) << len << " ends";
        for (int i = 1; i <= len; ++i)
            for (TColor32 bit : {0x1u, 0x80000000u}) {
                // The lowest and the highest bit are tried in turn, and the pixel is put back
                // afterwards so that one pixel differs at a time.
                row[size_t(i)] = c ^ bit;
                EXPECT_FALSE(LineIsColor(row.data() + 1, len, c)) << len << " at " << i;
                row[size_t(i)] = c;
            }
    }
}

TEST_P(TBitmap32Kernels, RandomPairsMatchReference) {
    std::mt19937 rng = Rng();
    const int n = 1 << 18;
    for (int mode = 0; mode < 2; ++mode) {
        const std::vector<TColor32> src = RandomRow(rng, n, mode), dst0 = RandomRow(rng, n, mode);
        // Four copies, because each kernel overwrites its destination and all of them must start
        // from the same pixels.
        std::vector<TColor32> b = dst0, m = dst0, bx = dst0, mx = dst0;
        // Lies between 1 and 254; the two ends, where scaling is trivial, are covered by the list
        // of masters above.
        const uint8_t master = uint8_t(1 + rng() % 254);
        BlendLine(src.data(), b.data(), n);
        MergeLine(src.data(), m.data(), n);
        BlendLineEx(src.data(), bx.data(), n, master);
        MergeLineEx(src.data(), mx.data(), n, master);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(b[i], RefBlend(src[i], dst0[i])) << Hex(src[i]) << " " << Hex(dst0[i]);
            ASSERT_EQ(m[i], RefMerge(src[i], dst0[i])) << Hex(src[i]) << " " << Hex(dst0[i]);
            ASSERT_EQ(bx[i], RefBlend(WithMaster(src[i], master), dst0[i])) << int(master);
            ASSERT_EQ(mx[i], RefMerge(WithMaster(src[i], master), dst0[i])) << int(master);
        }
    }
}

// ---- Bitmaps ----------------------------------------------------------------

TEST(TBitmap32Size, OversizeOrNegativeFailsBeforeAllocating) {
    TBitmap32 b(3, 2);
    // A refused size must leave the bitmap as it was, which the width of 3 shows afterwards.
    // kMaxSide squared fails on the number of pixels and not on a side, and the product of two
    // INT_MAX sides needs more than 32 bits.
    EXPECT_THROW(b.SetSize(-1, 5), EBitmapError);
    EXPECT_THROW(b.SetSize(TBitmap32::kMaxSide + 1, 1), EBitmapError);
    EXPECT_THROW(b.SetSize(TBitmap32::kMaxSide, TBitmap32::kMaxSide), EBitmapError); // too many pixels
    EXPECT_THROW(b.SetSize(INT_MAX, INT_MAX), EBitmapError);
    EXPECT_EQ(b.Width(), 3);
    // One zero side makes the whole bitmap empty, so the width reads 0 and not 5.
    b.SetSize(5, 0);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
}

// What the heap holds now, mapped blocks included.
size_t HeapInUse() {
    // glibc counts blocks in use on its heap in uordblks and separately mapped ones in hblkhd. A
    // large picture can land in either, so the sum is needed.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The sanitizers' allocators keep their own books: GCC says so with
// __SANITIZE_*__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// A compiler without __has_feature can't parse it even to the right of a defined() test in the
// same condition, so it sits in an #if of its own.
#define VELMORA_SANITIZED_HEAP 1
#endif
#endif

TEST(TBitmap32Size, EmptyingGivesTheStorageBack) {
#ifdef VELMORA_SANITIZED_HEAP
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
#endif
    // a picture emptied once it is no longer needed must not keep its pixels
    const size_t bytes = size_t(3000) * 2000 * sizeof(TColor32);
    for (const bool viaDelete : {false, true}) {
        TBitmap32 b(3000, 2000);
        // Measured while the picture is allocated. Its pixels take 3000 * 2000 * 4 = 24,000,000
        // bytes, and the heap must shrink by at least that much, whichever of the two ways empties
        // it.
        const size_t full = HeapInUse();
        if (viaDelete)
            b.Delete();
        else
            b.SetSize(0, 7);
        EXPECT_TRUE(b.Empty());
        EXPECT_GE(full - HeapInUse(), bytes) << (viaDelete ? "Delete" : "SetSize");
        b.SetSize(4, 3); // usable again, cleared
        EXPECT_EQ(b.Pixel(3, 2), 0u);
    }
}

// A bitmap with a distinct pixel everywhere.
TBitmap32 Pattern(int w, int h, uint32_t seed, bool opaque = false) {
    // The generator is seeded by the caller, so equal arguments give equal bitmaps. With opaque
    // set the alpha byte is forced to 255 and the colours stay the same as without it.
    TBitmap32 b(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            TColor32 p = rng();
            if (opaque) p |= 0xFF000000u;
            b.SetPixel(x, y, p);
        }
    return b;
}

// Runs op on a small bitmap and, translated, on a large one holding the same
// pixels in its middle: clipping must give exactly the window of the large
// result, for every offset that crosses a side.
void ExpectClipsLikeCrop(const char* what, const std::function<void(TBitmap32&, int, int)>& op) {
    // The large bitmap is 48 x 48 and holds the small one's pixels from (20, 20) on. Offsets run
    // from -14 to 9 and the shapes reach at most a few pixels further, so on the large one they
    // stay inside. A new operation must keep within that margin.
    const int S = 8, P = 20;
    const int offsets[] = {-14, -6, -3, -1, 0, 2, 5, 7, 9};
    int changed = 0;
    for (int dy : offsets)
        for (int dx : offsets) {
            TBitmap32 small = Pattern(S, S, 7);
            TBitmap32 big = Pattern(S + 2 * P, S + 2 * P, 9);
            big.CopyRect(P, P, small, small.BoundsRect());
            const TBitmap32 before = small;
            op(small, dx, dy);
            // Both bitmaps hold equal pixels in the shared window before this, so a difference
            // afterwards comes from the clipping of the small one.
            op(big, dx + P, dy + P);
            // Counts the offset pairs, out of 81, that alter the small bitmap; without a minimum
            // the test could pass by comparing untouched pixels.
            changed += small == before ? 0 : 1;
            for (int y = 0; y < S; ++y)
                for (int x = 0; x < S; ++x)
                    ASSERT_EQ(Hex(small.Pixel(x, y)), Hex(big.Pixel(x + P, y + P)))
                        << what << " offset " << dx << "," << dy << " pixel " << x << "," << y;
        }
    EXPECT_GT(changed, 20) << what; // most offsets reach into the small bitmap
}

TEST(TBitmap32Clipping, EveryOperationClipsAtAllFourSides) {
    const TBitmap32 src = Pattern(6, 5, 3);
    TBitmap32 blendSrc = Pattern(6, 5, 4);
    blendSrc.DrawMode = TDrawMode::dmBlend;
    blendSrc.MasterAlpha = 200;
    // Translucent, so the results of the T forms depend on the pixels beneath and a shifted or
    // doubled write shows.
    const TColor32 c = 0x9050A0F0;
    ExpectClipsLikeCrop("FillRect",
                        [&](TBitmap32& b, int x, int y) { b.FillRect(x + 1, y, x + 6, y + 4, c); });
    ExpectClipsLikeCrop("FillRectT",
                        [&](TBitmap32& b, int x, int y) { b.FillRectT(x, y + 1, x + 7, y + 5, c); });
    ExpectClipsLikeCrop("FillRectT merge", [&](TBitmap32& b, int x, int y) {
        b.CombineMode = TCombineMode::cmMerge;
        b.FillRectT(x, y + 1, x + 7, y + 5, c);
    });
    ExpectClipsLikeCrop("FrameRectT",
                        [&](TBitmap32& b, int x, int y) { b.FrameRectT(x, y, x + 6, y + 5, c); });
    ExpectClipsLikeCrop("FrameRectS",
                        [&](TBitmap32& b, int x, int y) { b.FrameRectS(x - 1, y, x + 5, y + 7, c); });
    ExpectClipsLikeCrop("HorzLineS",
                        [&](TBitmap32& b, int x, int y) { b.HorzLineS(x - 2, y + 4, x + 6, c); });
    // The ends are given bottom first here, and right first in the HorzLineT below, so reversed
    // ends are clipped as well.
    ExpectClipsLikeCrop("VertLineS", [&](TBitmap32& b, int x, int y) { b.VertLineS(x + 1, y + 7, y, c); });
    ExpectClipsLikeCrop("HorzLineT",
                        [&](TBitmap32& b, int x, int y) { b.HorzLineT(x + 5, y + 2, x - 1, c); });
    ExpectClipsLikeCrop("VertLineT",
                        [&](TBitmap32& b, int x, int y) { b.VertLineT(x + 3, y - 1, y + 6, c); });
    const int lines[][4] = {{0, 0, 6, 2}, {6, 5, 1, 0}, {2, 0, 0, 7},
                            {0, 6, 5, 0}, {0, 0, 5, 5}, {7, 1, 0, 4}};
    for (const auto& l : lines) {
        // A clipped line must keep the steps of the whole line. Moving an end to the border and
        // drawing a new line from there could round differently and choose other pixels. The table
        // holds flat, steep and diagonal lines in several directions.
        ExpectClipsLikeCrop("LineT", [&](TBitmap32& b, int x, int y) {
            b.CombineMode = TCombineMode::cmMerge;
            b.LineT(x + l[0], y + l[1], x + l[2], y + l[3], c);
        });
        ExpectClipsLikeCrop(
            "LineS", [&](TBitmap32& b, int x, int y) { b.LineS(x + l[0], y + l[1], x + l[2], y + l[3], c); });
    }
    ExpectClipsLikeCrop("CopyRect",
                        [&](TBitmap32& b, int x, int y) { b.CopyRect(x, y, src, src.BoundsRect()); });
    ExpectClipsLikeCrop("CopyRect part", [&](TBitmap32& b, int x, int y) {
        b.CopyRect(x, y, src, MakeRect(-2, 1, 4, 9)); // also past the source's sides
    });
    ExpectClipsLikeCrop("DrawTo", [&](TBitmap32& b, int x, int y) { blendSrc.DrawTo(b, x, y); });
    ExpectClipsLikeCrop("DrawTo merge", [&](TBitmap32& b, int x, int y) {
        b.CombineMode = TCombineMode::cmMerge;
        blendSrc.DrawTo(b, x, y, MakeRect(1, -1, 7, 4));
    });
    for (TResamplerKind k :
         {TResamplerKind::rkNearest, TResamplerKind::rkLinear, TResamplerKind::rkLanczos}) {
        // A stretch has to take its scale from the full destination rectangle; fitting the source
        // into the visible part instead would shift the samples. The first call enlarges 6 x 5 to
        // 11 x 7, the second shrinks it to 4 x 2.
        TBitmap32 s = blendSrc;
        s.Resampler = k;
        ExpectClipsLikeCrop("DrawTo stretched", [&](TBitmap32& b, int x, int y) {
            s.DrawTo(b, MakeRect(x - 1, y, x + 10, y + 7));
        });
        ExpectClipsLikeCrop("DrawTo shrunk", [&](TBitmap32& b, int x, int y) {
            s.DrawTo(b, MakeRect(x, y + 1, x + 4, y + 3), MakeRect(0, 0, 6, 5));
        });
    }
    ExpectClipsLikeCrop("Transform", [&](TBitmap32& b, int x, int y) {
        // Dyadic values only, so both placements compute identical samples.
        TAffineTransformation t;
        t.Rotate(3, 2.5, 90);
        t.Scale(1.5, 1.5);
        t.Translate(x, y);
        Transform(b, blendSrc, t);
    });
}

TEST(TBitmap32Clipping, SourceRectBeyondTheSourceMovesTheDestination) {
    const TBitmap32 src = Pattern(6, 5, 3);
    TBitmap32 a = Pattern(10, 10, 1), b = a;
    // The source rect starts two columns and one row before the picture. Those are cut off and the
    // destination moves by as much, from (2, 3) to (4, 4), leaving the 3 x 3 pixels that the
    // second call copies directly.
    a.CopyRect(2, 3, src, MakeRect(-2, -1, 3, 3));
    b.CopyRect(4, 4, src, MakeRect(0, 0, 3, 3));
    EXPECT_EQ(a, b);
}

TEST(TBitmap32Clipping, ExtremeCoordinatesDoNothingOrClip) {
    TBitmap32 b = Pattern(8, 8, 5);
    const TBitmap32 before = b;
    // A sum such as INT_MAX + 8 doesn't fit in 32 bits and could wrap round. The five calls up to
    // the comparison lie wholly outside the bitmap, and a wrapped coordinate might bring one of
    // them back inside.
    b.FillRect(INT_MAX - 1, 0, INT_MAX, 8, 0);
    b.HorzLineT(INT_MIN, INT_MIN, INT_MAX, 0);
    b.LineT(INT_MIN, INT_MIN, INT_MAX, INT_MIN + 7, 0);
    b.CopyRect(INT_MAX, INT_MAX, before, before.BoundsRect());
    before.DrawTo(b, MakeRect(INT_MIN, 0, INT_MIN + 3, 3));
    EXPECT_EQ(b, before);
    // This rectangle does cover the bitmap, although its width of 4,294,967,295 is too large for
    // an int.
    b.FillRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0x11223344);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(b.Bits()[i], 0x11223344u);
    // A diagonal through the whole int range still hits the diagonal.
    TBitmap32 d(8, 8);
    // The line has two billion steps, so the drawing should jump to the eight visible ones rather
    // than walk there, and it must arrive without having drifted off the diagonal.
    d.LineT(-1000000000, -1000000000, 1000000000, 1000000000, 0xFFFFFFFF);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(d.Pixel(x, y) != 0, x == y) << x << "," << y;
}

// ---- Lines, fills, pixels -------------------------------------------------

std::vector<std::string> Mask(const TBitmap32& b) {
    // Marks a pixel with # when it isn't 0, so it suits bitmaps that start out cleared and are
    // drawn on with a colour other than 0.
    std::vector<std::string> rows;
    for (int y = 0; y < b.Height(); ++y) {
        std::string r;
        for (int x = 0; x < b.Width(); ++x)
            r += b.Pixel(x, y) ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

TEST(TBitmap32Lines, EndPointsInclusiveAndOrderIndependent) {
    TBitmap32 a(8, 5), b(8, 5);
    // The line drops two rows over five columns, 0.4 for each. At x = 1 to 6 the height is 1, 1.4,
    // 1.8, 2.2, 2.6 and 3, which rounds to rows 1, 1, 2, 2, 3, 3. The second call draws the same
    // line from its other end.
    a.LineT(1, 1, 6, 3, 0xFFFFFFFF);
    b.LineT(6, 3, 1, 1, 0xFFFFFFFF);
    const std::vector<std::string> expected = {
        "........", ".##.....", "...##...", ".....##.", "........",
    };
    EXPECT_EQ(Mask(a), expected);
    EXPECT_EQ(a, b);
    TBitmap32 s(4, 6);
    // A steep line advances by rows: x grows from 1 by 0.2 a row, so it is 1.4 at row 2 and 1.6 at
    // row 3, where the column changes.
    s.LineT(2, 5, 1, 0, 0xFFFFFFFF);
    EXPECT_EQ(Mask(s), (std::vector<std::string>{".#..", ".#..", ".#..", "..#.", "..#.", "..#."}));
    TBitmap32 h(5, 3);
    h.HorzLineT(3, 1, 1, 0xFFFFFFFF);
    h.VertLineT(4, 2, 0, 0xFFFFFFFF);
    h.LineT(0, 0, 0, 0, 0xFFFFFFFF); // a single point
    EXPECT_EQ(Mask(h), (std::vector<std::string>{"#...#", ".####", "....#"}));
}

TEST(TBitmap32Lines, CombineModeAppliesToLinesFillsAndPixels) {
    const TColor32 bg = 0x80204060, c = 0x80FF0000;
    for (TCombineMode mode : {TCombineMode::cmBlend, TCombineMode::cmMerge}) {
        const TColor32 want = mode == TCombineMode::cmMerge ? RefMerge(c, bg) : RefBlend(c, bg);
        TBitmap32 b(6, 6);
        b.Clear(bg);
        b.CombineMode = mode;
        // The line, the pixel, the fill and the frame don't overlap, so each checked pixel is
        // combined with the background once and a single expected value serves them all.
        b.LineT(0, 0, 5, 2, c);
        b.SetPixelTS(5, 5, c);
        b.SetPixelTS(6, 5, c); // outside: nothing
        b.FillRectT(0, 4, 2, 5, c);
        b.FrameRectT(2, 3, 5, 6, c); // corner pixels combined once
        EXPECT_EQ(Hex(b.Pixel(0, 0)), Hex(want));
        EXPECT_EQ(Hex(b.Pixel(5, 2)), Hex(want));
        EXPECT_EQ(Hex(b.Pixel(5, 5)), Hex(want));
        EXPECT_EQ(Hex(b.Pixel(1, 4)), Hex(want));
        EXPECT_EQ(Hex(b.Pixel(2, 3)), Hex(want));
        EXPECT_EQ(Hex(b.Pixel(4, 3)), Hex(want));
        EXPECT_EQ(Hex(b.Pixel(2, 5)), Hex(want));
        EXPECT_EQ(Hex(b.Pixel(3, 4)), Hex(bg)); // inside the frame
        EXPECT_EQ(Hex(b.Pixel(2, 4)), Hex(want));
    }
    // The S forms replace whatever the combine mode.
    TBitmap32 r(4, 4);
    r.Clear(bg);
    r.CombineMode = TCombineMode::cmMerge;
    r.FrameRectS(0, 0, 4, 3, c);
    r.LineS(0, 3, 3, 2, 0x01020304);
    EXPECT_EQ(Hex(r.Pixel(3, 0)), Hex(c));
    EXPECT_EQ(Hex(r.Pixel(0, 1)), Hex(c));
    EXPECT_EQ(Hex(r.Pixel(1, 1)), Hex(bg));
    EXPECT_EQ(Hex(r.Pixel(0, 3)), "01020304");
    EXPECT_EQ(Hex(r.Pixel(3, 2)), "01020304"); // drawn over the frame's corner
    TBitmap32 f(3, 2);
    f.FillRect(2, 2, 0, 0, 0xFFFFFFFF); // reversed corners: nothing
    f.FillRect(1, 0, 3, 2, 0x12345678); // replaces, whatever the alpha
    EXPECT_EQ(Mask(f), (std::vector<std::string>{".##", ".##"}));
    EXPECT_EQ(f.Pixel(2, 1), 0x12345678u);
    // Replaces the alpha byte and keeps the colours, also in a clear pixel, where 0 becomes
    // 0x40000000.
    f.ResetAlpha(0x40);
    EXPECT_EQ(f.Pixel(2, 1), 0x40345678u);
    EXPECT_EQ(f.Pixel(0, 0), 0x40000000u);
}

// ---- Drawing ------------------------------------------------------------------

TEST(TBitmap32Draw, DrawModesMasterAlphaAndDestinationCombineMode) {
    const TBitmap32 src0 = Pattern(4, 3, 11);
    const TBitmap32 dst0 = Pattern(6, 5, 12);
    struct TCase {
        TDrawMode Draw;
        uint8_t Master;
        TCombineMode Combine;
    } cases[] = {
        {TDrawMode::dmOpaque, 255, TCombineMode::cmBlend}, {TDrawMode::dmOpaque, 10, TCombineMode::cmMerge},
        {TDrawMode::dmBlend, 255, TCombineMode::cmBlend},  {TDrawMode::dmBlend, 90, TCombineMode::cmBlend},
        {TDrawMode::dmBlend, 255, TCombineMode::cmMerge},  {TDrawMode::dmBlend, 90, TCombineMode::cmMerge},
        {TDrawMode::dmBlend, 0, TCombineMode::cmMerge},
    };
    for (const TCase& k : cases) {
        TBitmap32 src = src0, dst = dst0;
        src.DrawMode = k.Draw;
        src.MasterAlpha = k.Master;
        src.CombineMode = TCombineMode::cmMerge; // the source's own combine mode plays no part
        dst.CombineMode = k.Combine;
        src.DrawTo(dst, 1, 2);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                TColor32 want = dst0.Pixel(x, y);
                // The 4 x 3 source placed at (1, 2) covers x 1 to 4 and y 2 to 4. Row 4 is the
                // last one of the target, so y needs no upper bound here.
                if (x >= 1 && x < 5 && y >= 2) {
                    const TColor32 f = src0.Pixel(x - 1, y - 2);
                    // Opaque drawing copies the pixel whatever the master alpha and the combine
                    // mode; the case with master alpha 10 and merge is there to show it.
                    if (k.Draw == TDrawMode::dmOpaque)
                        want = f;
                    else if (k.Combine == TCombineMode::cmMerge)
                        want = RefMerge(WithMaster(f, k.Master), want);
                    else
                        want = RefBlend(WithMaster(f, k.Master), want);
                }
                ASSERT_EQ(Hex(dst.Pixel(x, y)), Hex(want)) << int(k.Master) << " at " << x << "," << y;
            }
    }
}

TEST(TBitmap32Draw, CopyAndDrawOntoItselfWithOverlap) {
    for (int dy : {-2, -1, 0, 1, 2})
        for (int dx : {-2, 0, 3}) {
            TBitmap32 b = Pattern(7, 6, 21);
            const TBitmap32 orig = b;
            // When a bitmap is copied onto itself, a row must be read before the copy overwrites
            // it, and with dy = 0 the same holds for pixels within a row. The shifts go both ways,
            // and copying from the separate orig gives the expected result.
            b.CopyRect(1 + dx, 1 + dy, b, MakeRect(1, 1, 6, 5));
            TBitmap32 want = orig;
            want.CopyRect(1 + dx, 1 + dy, orig, MakeRect(1, 1, 6, 5));
            EXPECT_EQ(b, want) << dx << "," << dy;
            b = orig;
            b.DrawMode = TDrawMode::dmBlend;
            // The whole bitmap is drawn shifted, so for shifts other than 0 it also runs over the
            // sides, and clipping and overlap act together.
            b.DrawTo(b, dx, dy);
            want = orig;
            TBitmap32 blendCopy = orig;
            blendCopy.DrawMode = TDrawMode::dmBlend;
            blendCopy.DrawTo(want, dx, dy);
            EXPECT_EQ(b, want) << dx << "," << dy;
        }
}

// ---- Stretching -----------------------------------------------------------------

TEST(TBitmap32Stretch, NearestPicksTheSourcePixelUnderEachCentre) {
    TBitmap32 src(3, 2);
    // Six different opaque colours, so the colour found tells which source pixel was taken.
    for (int i = 0; i < 6; ++i)
        src.Bits()[i] = 0xFF000000u | TColor32(i + 1);
    TBitmap32 dst(7, 3);
    src.DrawTo(dst, dst.BoundsRect());
    // x: floor((x + 0.5) * 3 / 7) = 0 0 1 1 1 2 2; y: floor((y + 0.5) * 2 / 3) = 0 1 1
    const int xs[7] = {0, 0, 1, 1, 1, 2, 2}, ys[3] = {0, 1, 1};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(dst.Pixel(x, y), src.Pixel(xs[x], ys[y])) << x << "," << y;
    // Shrinking 4 -> 2 takes pixels 1 and 3; a part of the source; a reversed rect draws nothing.
    TBitmap32 row(4, 1);
    for (int i = 0; i < 4; ++i)
        row.Bits()[i] = 0xFF000010u + TColor32(i);
    TBitmap32 half(2, 1);
    // The centres of the two target pixels map to 0.5 * 4 / 2 = 1 and 1.5 * 4 / 2 = 3.
    row.DrawTo(half, half.BoundsRect());
    EXPECT_EQ(half.Pixel(0, 0), 0xFF000011u);
    EXPECT_EQ(half.Pixel(1, 0), 0xFF000013u);
    TBitmap32 part(4, 1);
    // Source columns 2 and 3 spread over four pixels as 2, 2, 3, 3.
    row.DrawTo(part, part.BoundsRect(), MakeRect(2, 0, 4, 1));
    EXPECT_EQ(part.Pixel(0, 0), 0xFF000012u);
    EXPECT_EQ(part.Pixel(1, 0), 0xFF000012u);
    EXPECT_EQ(part.Pixel(3, 0), 0xFF000013u);
    const TBitmap32 before = part;
    row.DrawTo(part, MakeRect(4, 0, 0, 1));
    EXPECT_EQ(part, before);
}

TEST(TBitmap32Stretch, ConstantStaysConstantWithEveryResampler) {
    // The last colour is fully clear, yet its red, green and blue must survive too. Multiplying by
    // alpha alone would turn them into 0, so a filter that works on premultiplied colours needs an
    // answer for this case.
    const TColor32 colours[] = {0xFF336699, 0x80336699, 0x00336699};
    for (TResamplerKind k : {TResamplerKind::rkNearest, TResamplerKind::rkLinear, TResamplerKind::rkLanczos})
        for (TColor32 c : colours)
            for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{9, 7}})
                for (auto [dw, dh] :
                     {std::pair{1, 1}, std::pair{2, 5}, std::pair{13, 11}, std::pair{31, 3}}) {
                    TBitmap32 src(w, h);
                    src.Clear(c);
                    src.Resampler = k;
                    TBitmap32 dst;
                    src.ResampleTo(dst, dw, dh);
                    ASSERT_EQ(dst.Width(), dw);
                    for (int i = 0; i < dw * dh; ++i)
                        ASSERT_EQ(Hex(dst.Bits()[i]), Hex(c))
                            << int(k) << " " << w << "x" << h << " to " << dw << "x" << dh;
                }
}

TEST(TBitmap32Stretch, ShrinkingInPlaceGivesTheSamplersPixels) {
    // one worker makes rounds of a single band, the tightest for rows that
    // wait for their place; the widths and heights that barely shrink are
    // where a row put in place too early overwrites one still to be read
    TWorkerPool one(1), three(3);
    for (TWorkerPool* pool : {&one, &three})
        for (TResamplerKind k :
             {TResamplerKind::rkNearest, TResamplerKind::rkLinear, TResamplerKind::rkLanczos})
            for (const bool opaque : {true, false})
                for (auto [w, h] : {std::pair{299, 400}, std::pair{300, 397}, std::pair{297, 396},
                                    std::pair{40, 30}, std::pair{300, 400}}) {
                    SCOPED_TRACE(testing::Message()
                                 << pool->Threads() << " threads, kind " << int(k) << ", "
                                 << (opaque ? "opaque" : "translucent") << ", " << w << " x " << h);
                    const TBitmap32 source = Pattern(300, 400, 7, opaque);
                    TBitmap32 expected(w, h);
                    const TRect all = MakeRect(0, 0, w, h);
                    // The expected picture is sampled into a second bitmap, where no source row
                    // can be overwritten. The in-place result must match it bit for bit, for each
                    // pool and each resampler.
                    TStretchSampler sampler(source, source.BoundsRect(), all, all, k);
                    for (int y = 0; y < h; ++y)
                        sampler.SampleRow(y, expected.ScanLine(y));
                    TBitmap32 shrunk = source;
                    // A target as large as the source, the last pair of sizes, still counts as
                    // shrinking and must return true.
                    ASSERT_TRUE(ShrinkInPlace(shrunk, w, h, k, pool));
                    EXPECT_TRUE(shrunk == expected);
                }
    // growing on either side is not in place
    TBitmap32 b = Pattern(30, 20, 1);
    const TBitmap32 before = b;
    // One growing side is enough for a refusal, even when the other shrinks, and the bitmap then
    // has to stay as it is. A caller who ignores the result would go on with the old size.
    EXPECT_FALSE(ShrinkInPlace(b, 31, 10, TResamplerKind::rkLinear));
    EXPECT_FALSE(ShrinkInPlace(b, 10, 21, TResamplerKind::rkLinear));
    EXPECT_TRUE(b == before);
}

TEST(TBitmap32Size, DiscardedRowsLeaveEveryOtherRowAsItWas) {
    // rows of 4,000 bytes: the pages at both ends are shared with rows kept
    const TBitmap32 before = Pattern(1000, 64, 3);
    TBitmap32 b = before;
    // Discards rows 10 to 29, as the end isn't included. Nothing is promised about what those rows
    // hold afterwards, so the loop below leaves them out, together with rows 60 to 63.
    b.DiscardRows(10, 30);
    b.DiscardRows(60, 99); // clamped to the bitmap
    EXPECT_EQ(b.Width(), 1000);
    EXPECT_EQ(b.Height(), 64);
    for (int y = 0; y < 64; ++y)
        if (y < 10 || (y >= 30 && y < 60))
            ASSERT_TRUE(std::equal(b.ScanLine(y), b.ScanLine(y) + 1000, before.ScanLine(y))) << "row " << y;
}

TEST(TBitmap32Stretch, LinearInterpolatesAndKeepsEdgeColours) {
    TBitmap32 src(2, 1);
    src.Resampler = TResamplerKind::rkLinear;
    src.SetPixel(0, 0, 0xFF000000);
    src.SetPixel(1, 0, 0xFFFFFFFF);
    TBitmap32 dst;
    src.ResampleTo(dst, 4, 1);
    // Centres map to -0.25, 0.25, 0.75, 1.25: clamped, 1/4, 3/4, clamped.
    EXPECT_EQ(Hex(dst.Pixel(0, 0)), "FF000000");
    // 0.25 * 255 = 63.75 rounds to 64, which is 0x40, and 0.75 * 255 = 191.25 to 191, which is
    // 0xBF.
    EXPECT_EQ(Hex(dst.Pixel(1, 0)), "FF404040");
    EXPECT_EQ(Hex(dst.Pixel(2, 0)), "FFBFBFBF");
    EXPECT_EQ(Hex(dst.Pixel(3, 0)), "FFFFFFFF");
    // Opaque red beside transparent black: the colour stays red as alpha fades.
    src.SetPixel(0, 0, 0xFFFF0000);
    src.SetPixel(1, 0, 0x00000000);
    for (TResamplerKind k : {TResamplerKind::rkLinear, TResamplerKind::rkLanczos}) {
        // Averaging the colours without weighing them by alpha would pull the red towards the
        // clear pixel's black, giving a dark fringe. The mask comparison demands pure red wherever
        // any alpha is left.
        src.Resampler = k;
        src.ResampleTo(dst, 6, 1);
        for (int x = 0; x < 6; ++x) {
            // At alpha 0 nothing of the colour shows, so the test makes no demand on it.
            if (AlphaComponent(dst.Pixel(x, 0)) == 0) continue;
            EXPECT_EQ(dst.Pixel(x, 0) & 0xFFFFFF, 0xFF0000u) << int(k) << " " << Hex(dst.Pixel(x, 0));
        }
        EXPECT_GT(AlphaComponent(dst.Pixel(0, 0)), AlphaComponent(dst.Pixel(3, 0)));
    }
    // Enlarging three times puts every third centre on a source centre,
    // where both filters give the source pixel itself.
    TBitmap32 ramp = Pattern(4, 2, 61);
    for (TResamplerKind k : {TResamplerKind::rkLinear, TResamplerKind::rkLanczos}) {
        ramp.Resampler = k;
        // The centre of target pixel 3x + 1 lies at 3x + 1.5; a third of that is x + 0.5, the
        // centre of source pixel x.
        ramp.ResampleTo(dst, 12, 6);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(Hex(dst.Pixel(3 * x + 1, 3 * y + 1)), Hex(ramp.Pixel(x, y)))
                    << int(k) << " " << x << "," << y;
    }
    // Shrinking averages: a checker 4x4 -> 1x1 comes out mid grey.
    TBitmap32 chk(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            chk.SetPixel(x, y, (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000);
    chk.Resampler = TResamplerKind::rkLinear;
    chk.ResampleTo(dst, 1, 1);
    // Eight white and eight black pixels average 127.5, and the tolerance leaves room for the
    // filter's rounding.
    EXPECT_NEAR(RedComponent(dst.Pixel(0, 0)), 128, 2);
}

// Opaque rows are filtered in integers, others through premultiplied alpha:
// the same colours at alpha 255 and at alpha 254 come out alike (within the
// rounding of either), also where the two kinds of row meet.
TEST(TBitmap32Stretch, LinearGivesOpaqueAndTranslucentPicturesTheSameColours) {
    struct TCase {
        int W, H, DW, DH;
    };
    // The sizes enlarge, shrink, do one in each direction, and change the height alone; a source
    // one pixel wide is among them.
    const TCase cases[] = {{7, 5, 23, 17}, {40, 30, 9, 13}, {1, 6, 5, 2}, {33, 2, 32, 9}, {5, 5, 5, 4}};
    std::mt19937 rng(12345);
    for (const TCase& c : cases) {
        for (bool mixed : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << c.W << "x" << c.H << " to " << c.DW << "x" << c.DH << " mixed " << mixed);
            TBitmap32 opaque(c.W, c.H), translucent(c.W, c.H);
            for (int y = 0; y < c.H; ++y)
                for (int x = 0; x < c.W; ++x) {
                    const TColor32 rgb = rng() & 0xFFFFFF;
                    // mixed: one row of the "opaque" picture is translucent too.
                    const bool odd = mixed && y == c.H / 2;
                    // 254 is as close to opaque as a translucent pixel can be, so the row leaves
                    // the integer path while its colours should hardly move.
                    opaque.SetPixel(x, y, rgb | (odd ? 0xFE000000u : 0xFF000000u));
                    translucent.SetPixel(x, y, rgb | 0xFE000000u);
                }
            opaque.Resampler = translucent.Resampler = TResamplerKind::rkLinear;
            TBitmap32 a, b;
            opaque.ResampleTo(a, c.DW, c.DH);
            translucent.ResampleTo(b, c.DW, c.DH);
            for (int i = 0; i < c.DW * c.DH; ++i) {
                const TColor32 p = a.Bits()[i], q = b.Bits()[i];
                // Opaque input must stay exactly opaque. With a translucent row mixed in, pixels
                // near that row may fall below 255, so the check is dropped there.
                if (!mixed) {
                    ASSERT_EQ(Chan(p, 24), 255) << i;
                }
                for (int shift = 0; shift < 24; shift += 8)
                    ASSERT_LE(std::abs(Chan(p, shift) - Chan(q, shift)), 1)
                        << i << " " << Hex(p) << " " << Hex(q);
            }
        }
    }
}

TEST(TBitmap32Stretch, ResampleKeepsDestinationModesAndMayResampleItself) {
    TBitmap32 b = Pattern(4, 4, 31);
    b.Resampler = TResamplerKind::rkNearest;
    b.DrawMode = TDrawMode::dmBlend;
    b.MasterAlpha = 7;
    const TBitmap32 orig = b;
    TBitmap32 d(1, 1);
    d.CombineMode = TCombineMode::cmMerge;
    // d starts at 1 x 1 and is resized to 8 x 8 by the call. The centre of its pixel (3, 5) maps
    // to (3.5 * 4 / 8, 5.5 * 4 / 8) = (1.75, 2.75), so it takes source pixel (1, 2).
    b.ResampleTo(d, 8, 8);
    EXPECT_EQ(d.CombineMode, TCombineMode::cmMerge);
    EXPECT_EQ(d.Pixel(3, 5), orig.Pixel(1, 2)); // replaced, not blended with master alpha 7
    // Source and target are the same object, so the old pixels must outlive the change of size.
    // Pixel (1, 0) maps to (1.5 * 4 / 2, 0.5 * 4 / 2) = (3, 1) of the former picture, which is why
    // the check reads orig.
    b.ResampleTo(b, 2, 2);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Pixel(1, 0), orig.Pixel(3, 1));
    EXPECT_EQ(b.MasterAlpha, 7);
    // Equal sizes draw unscaled: the same as the point form.
    TBitmap32 s = Pattern(3, 3, 32), x = Pattern(5, 5, 33), y = x;
    s.DrawMode = TDrawMode::dmBlend;
    s.Resampler = TResamplerKind::rkLanczos;
    s.DrawTo(x, MakeRect(1, 1, 4, 4));
    s.DrawTo(y, 1, 1);
    EXPECT_EQ(x, y);
}

// Random rects of every kind (outside, reversed, huge) into random bitmaps:
// nothing outside the destination rect changes (and, under the sanitizers,
// nothing is read or written out of bounds).
TEST(TBitmap32Stretch, RandomRectsTouchOnlyTheDestinationRect) {
    std::mt19937 rng = Rng();
    // One draw in eight lands within 3 of INT_MIN, one within 3 of INT_MAX and one within a
    // million of zero. The other five fall between -6 and size + 5, close enough to cross the
    // sides. The two ends of a rect are drawn separately, so many come out reversed.
    auto coord = [&](int size) {
        switch (rng() % 8) {
        case 0:
            return INT_MIN + int(rng() % 4);
        case 1:
            return INT_MAX - int(rng() % 4);
        case 2:
            return int(rng() % 2000000) - 1000000;
        default:
            return int(rng() % unsigned(size + 12)) - 6;
        }
    };
    for (int iter = 0; iter < 3000; ++iter) {
        TBitmap32 src = Pattern(1 + int(rng() % 9), 1 + int(rng() % 9), rng());
        TBitmap32 dst = Pattern(1 + int(rng() % 12), 1 + int(rng() % 12), rng());
        src.Resampler = TResamplerKind(rng() % 3);
        src.DrawMode = rng() % 2 ? TDrawMode::dmBlend : TDrawMode::dmOpaque;
        const TRect dr{coord(dst.Width()), coord(dst.Height()), coord(dst.Width()), coord(dst.Height())};
        const TRect sr{coord(src.Width()), coord(src.Height()), coord(src.Width()), coord(src.Height())};
        const TBitmap32 before = dst;
        src.DrawTo(dst, dr, sr);
        for (int y = 0; y < dst.Height(); ++y)
            for (int x = 0; x < dst.Width(); ++x) {
                // A reversed rect contains no pixel, so in that case the whole bitmap must be
                // unchanged.
                if (dr.Contains(x, y)) continue;
                ASSERT_EQ(dst.Pixel(x, y), before.Pixel(x, y)) << iter;
            }
        TAffineTransformation t;
        t.Rotate(rng() % 20, rng() % 20, double(int(rng() % 720)) - 360);
        // The factors run from 0.0 to 4.9, so now and then the transform has no inverse. Nothing
        // is compared after the Transform call; it just has to come through and stay within both
        // bitmaps.
        t.Scale((rng() % 50) / 10.0, (rng() % 50) / 10.0);
        t.Translate(double(int(rng() % 40)) - 20, double(int(rng() % 40)) - 20);
        Transform(dst, src, t);
    }
}

// ---- Affine transformation --------------------------------------------------------

TEST(TBitmap32Affine, RotationDirectionAndInverse) {
    TAffineTransformation t;
    t.Rotate(0, 0, 90);
    double x, y;
    // The exact comparison is meant: with a plain cosine of a quarter turn x would be about 6e-17
    // and not 0, and pixels could then miss their places. y grows downwards, so -1 is up.
    t.Transform(1, 0, x, y);
    EXPECT_EQ(x, 0); // right turns to up on screen: counter-clockwise
    EXPECT_EQ(y, -1);
    t.Clear();
    t.Rotate(10, 20, -90);
    t.Transform(11, 20, x, y);
    EXPECT_EQ(x, 10); // right turns to down: clockwise
    EXPECT_EQ(y, 21);
    t.Clear();
    t.Rotate(3, 4, 33);
    t.Scale(2, 0.5);
    t.Translate(-7, 5);
    double u, v;
    t.Transform(1.5, -2, x, y);
    // A round trip through rotation, unequal scaling and a shift. The sine and cosine of 33
    // degrees aren't exact in binary, hence the tolerance.
    t.ReverseTransform(x, y, u, v);
    EXPECT_NEAR(u, 1.5, 1e-12);
    EXPECT_NEAR(v, -2, 1e-12);
    t.Clear();
    t.Scale(2, 3);
    t.Translate(1, 1); // in call order: scale first
    // Scaling first gives a size of 4 x 6, which the shift then moves to (1, 1) - (5, 7). Shifting
    // first would give (2, 3) - (6, 9).
    EXPECT_EQ(t.GetTransformedBounds(MakeRect(0, 0, 2, 2)), MakeRect(1, 1, 5, 7));
}

TEST(TBitmap32Affine, QuarterTurnsAboutTheCentreMovePixelsExactly) {
    const TBitmap32 src = Pattern(4, 4, 41);
    for (int sign : {1, -1}) {
        TBitmap32 dst(4, 4);
        TAffineTransformation t;
        // (2, 2) is the corner where the four middle pixels meet, so each pixel centre lands on
        // another one and nothing has to be interpolated. Pixel (0, 0) goes to (0, 3) for +90 and
        // to (3, 0) for -90.
        t.Rotate(2, 2, 90 * sign);
        Transform(dst, src, t);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // +90 (counter-clockwise): (x, y) goes to (y, 3 - x); -90: to (3 - y, x).
                const int dx = sign > 0 ? y : 3 - y, dy = sign > 0 ? 3 - x : x;
                ASSERT_EQ(Hex(dst.Pixel(dx, dy)), Hex(src.Pixel(x, y))) << sign << " " << x << "," << y;
            }
    }
}

TEST(TBitmap32Affine, TurningPieceOntoCanvasAndCompositing) {
    // A 3 x 2 image turned a quarter clockwise about its top-left corner and
    // moved by (w, h) on a 3w x 3h canvas: its top row becomes the left column
    // read from the bottom up.
    const TBitmap32 img = Pattern(3, 2, 51, true);
    TBitmap32 canvas(9, 6);
    const TColor32 marker = 0x12345678;
    canvas.Clear(marker);
    TAffineTransformation t;
    t.Rotate(0, 0, -90);
    // After the turn the image lies left of the origin, with x from -2 to 0; the shift brings it
    // to columns 1 and 2 and rows 2 to 4. Source pixel (0, 0) lands on (2, 2) and pixel (2, 1) on
    // (1, 4).
    t.Translate(3, 2);
    Transform(canvas, img, t);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            // (sx, sy) turns to (-sy, sx): dst (2 - sy, 2 + sx) for the pixel.
            TColor32 want = marker;
            // Solves the mapping above for the source. Six canvas pixels find a source pixel this
            // way and the others must keep the marker, so a write beyond the turned image is seen.
            const int sx = y - 2, sy = 2 - x;
            if (sx >= 0 && sx < 3 && sy >= 0 && sy < 2) want = img.Pixel(sx, sy);
            ASSERT_EQ(Hex(canvas.Pixel(x, y)), Hex(want)) << x << "," << y;
        }
    // Through the identity, blend with master alpha and merge equal DrawTo.
    for (TCombineMode cm : {TCombineMode::cmBlend, TCombineMode::cmMerge}) {
        TBitmap32 s = Pattern(5, 4, 52), a = Pattern(7, 6, 53);
        s.DrawMode = TDrawMode::dmBlend;
        s.MasterAlpha = 99;
        a.CombineMode = cm;
        TBitmap32 b = a;
        TAffineTransformation move;
        // A shift by whole pixels, so no sample falls between two pixels and the result can equal
        // DrawTo exactly.
        move.Translate(2, 1);
        Transform(a, s, move);
        s.DrawTo(b, 2, 1);
        EXPECT_EQ(a, b);
    }
}

// ---- What a bitmap knows of its pixels ------------------------------------

// Whatever mix of fills, writes and lazy resizes comes, a rectangle said to
// be one colour is that colour, and the pixels are what the same steps with
// SetSize give.
TEST(TBitmap32KnownSolid, NeverClaimsAColourThePixelsDoNotHave) {
    std::mt19937 rng = Rng();
    // With three colours neighbouring fills often agree and a query often asks for the right one,
    // so many claims get made. 0 is the colour of a cleared bitmap.
    const TColor32 colours[] = {0xFF808080u, 0xFF112233u, 0u};
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto rect = [&] {
        // Rectangles may start up to 4 before the corner, run past the far sides or be empty.
        const int l = pick(24) - 4, t = pick(20) - 4;
        return TRect{l, t, l + pick(20), t + pick(16)};
    };
    // b takes the lazy resizes and plain the ordinary ones. All other steps are the same for both,
    // so the two must stay equal.
    TBitmap32 b(20, 16), plain(20, 16);
    int known = 0;
    for (int step = 0; step < 4000; ++step) {
        const TColor32 c = colours[pick(3)];
        const TRect r = rect();
        const int op = pick(10);
        // Op 8 and 9 pick widths from 12 and heights from 10, so these bounds keep the pixel
        // inside whatever the size. The write through ScanLine in op 6 relies on it, as nothing
        // clips there.
        const int px = pick(std::min(b.Width(), 12)), py = pick(std::min(b.Height(), 10));
        if (op >= 8) {
            // a size within the storage, or the whole bitmap filled after it
            const int w = 12 + pick(9), h = 10 + pick(7);
            // After op 8 nothing is filled, so the lazily resized bitmap has to equal plain on its
            // own. Op 9 covers the new area at once with one colour.
            b.SetSizeLazy(w, h);
            plain.SetSize(w, h);
            if (op == 9) {
                b.FillRect(0, 0, w, h, c);
                plain.FillRect(0, 0, w, h, c);
            }
        }
        for (TBitmap32* t : {&b, &plain})
            switch (op) {
            case 0:
                t->Clear(c);
                break;
            case 1:
            case 2:
            case 3:
                t->FillRect(r.Left, r.Top, r.Right, r.Bottom, c);
                break;
            case 4:
                t->SetPixelS(px, py, c);
                break;
            case 5:
                t->FillRectT(r.Left, r.Top, r.Right, r.Bottom, 0x80FFFFFFu);
                break;
            case 6:
                // The non-const ScanLine hands out a pointer, and the write goes past the bitmap's
                // own methods. What is known of the pixels must be given up when the pointer is
                // asked for.
                t->ScanLine(py)[px] = c;
                break;
            case 7:
                *t = TBitmap32(*t);
                break; // a copy knows what the original knew
            }
        if (step % 2 == 0) ASSERT_TRUE(b == plain) << "step " << step;
        for (int q = 0; q < 8; ++q) {
            const TRect a = IntersectRect(rect(), b.BoundsRect());
            const TColor32 qc = colours[pick(3)];
            // A false answer is allowed at any time, as it means not known rather than not solid.
            // It is a true one that must hold.
            if (!b.KnownSolid(a, qc)) continue;
            ++known;
            // as_const picks the read-only ScanLine. The writable one would make b forget its
            // claims, and the queries after it would test nothing.
            for (int y = a.Top; y < a.Bottom; ++y)
                ASSERT_TRUE(LineIsColor(std::as_const(b).ScanLine(y) + a.Left, a.Width(), qc))
                    << "step " << step << " row " << y;
        }
    }
    // A bitmap that answered false to all 32,000 queries would pass the loop, so a minimum of
    // claims is demanded.
    EXPECT_GT(known, 1000); // the claims were put to the test
}

TEST(TBitmap32KnownSolid, FillsAreKnownUntilTheNextWrite) {
    const TColor32 grey = 0xFF808080u, red = 0xFFFF0000u;
    TBitmap32 b(30, 20);
    EXPECT_TRUE(b.KnownSolid(b.BoundsRect(), 0)) << "a new bitmap is cleared";
    b.Clear(grey);
    EXPECT_TRUE(b.KnownSolid(b.BoundsRect(), grey));
    EXPECT_FALSE(b.KnownSolid(b.BoundsRect(), red));
    // a frame filled side by side, then its inside, is one rectangle
    b.FillRect(2, 2, 28, 3, red);
    // Shares the full lower edge of the one-row fill before it, columns 2 to 27, so rows 2 to 17
    // together form one red rectangle.
    b.FillRect(2, 3, 28, 18, red);
    EXPECT_TRUE(b.KnownSolid(TRect{2, 2, 28, 18}, red));
    // One column further left is still grey, so a claim that has grown too wide would be false.
    EXPECT_FALSE(b.KnownSolid(TRect{1, 2, 28, 18}, red));
    // a small fill apart from it keeps the larger one known
    b.FillRect(0, 0, 2, 2, grey);
    EXPECT_TRUE(b.KnownSolid(TRect{2, 2, 28, 18}, red));
    // reading through the const bitmap keeps it; write access forgets it
    EXPECT_EQ(std::as_const(b).ScanLine(5)[5], red);
    EXPECT_TRUE(b.KnownSolid(TRect{2, 2, 28, 18}, red));
    // Nothing is written here. Asking for the writable pointer alone must end the claim, since the
    // bitmap can't see later writes made through it.
    b.Bits();
    EXPECT_FALSE(b.KnownSolid(TRect{2, 2, 28, 18}, red));
}

} // namespace
