/*
 * Packs data by coding runs of zero 32-bit words as a count and copying the other words behind a
 * count of their own. SetSource followed by Encode packs; SetCoded followed by Decode unpacks into
 * a buffer the object owns. Both setters copy their bytes into FInput, which is what the static
 * EncodeRuns and DecodeRuns then read. Up to three odd bytes at the end travel raw, so the coded
 * size leaves the same remainder modulo 4 as the source.
 */
#include "pieces/uRLE.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Goes through memcpy because p may have any alignment.
inline uint32_t LoadWord(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w; // the formats are little-endian, as is every target we build for
}

inline void StoreWord(uint8_t* p, uint32_t w) {
    std::memcpy(p, &w, 4);
}

// The first word from i on that is not zero (zero true) or is zero (zero
// false): where a run of that kind ends.
size_t RunEnd(const uint8_t* src, size_t i, size_t words, bool zero) {
#if defined(__SSE2__)
    const __m128i none = _mm_setzero_si128();
    while (i + 4 <= words) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        const int zeros = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, none)));
        const int breaks = zero ? (~zeros & 0xF) : zeros;
        // The lowest set bit is the first word that ends the run: with zero false and only the
        // third word zero, breaks is 4 and the result is i + 2.
        if (breaks) return i + size_t(__builtin_ctz(unsigned(breaks)));
        i += 4;
    }
#endif
    while (i < words && (LoadWord(src + 4 * i) == 0) == zero)
        ++i;
    return i;
}

} // namespace

void TRLE::SetSource(const void* data, int32_t size) {
    // Null or empty input leaves the previous state in place.
    if (!data || size <= 0) return;
    FOwnedPlain.clear();
    FOwnedPlain.shrink_to_fit();
    FOwnsPlain = false;
    FPlain = static_cast<uint8_t*>(const_cast<void*>(data));
    FPlainSize = size;
    FInput.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

void TRLE::Encode() {
    EncodeRuns(FInput.data(), FInput.size(), FOutput);
    // FCoded points into FOutput, so the next Encode can invalidate it.
    FCoded = FOutput.data();
    FCodedSize = static_cast<int32_t>(FOutput.size());
    FSourceSize = static_cast<int32_t>(FInput.size());
}

void TRLE::SetCoded(const void* coded, int32_t decodedSize, int32_t codedSize) {
    if (!coded || codedSize <= 0) return;
    FCoded = static_cast<const uint8_t*>(coded);
    FCodedSize = codedSize;
    FInput.assign(FCoded, FCoded + codedSize);
    // The zero-filled buffer fixes the most that Decode may write; a negative decodedSize counts
    // as 0.
    FOwnedPlain.assign(size_t(std::max(decodedSize, 0)), 0);
    FPlain = FOwnedPlain.data();
    FPlainSize = static_cast<int32_t>(FOwnedPlain.size());
    FSourceSize = FPlainSize;
    FOwnsPlain = true;
}

void TRLE::Decode() {
    int32_t written = 0;
    DecodeRuns(FInput.data(), FPlain, written, static_cast<int32_t>(FInput.size()), size_t(FPlainSize));
    // FPlainSize goes in as the capacity and comes out as the length really decoded.
    FPlainSize = written;
}

// Words 0, 0, 0, 5, 7 become 3, 0, 2, 5, 7. A literal run starts with a non-zero word, so a zero
// after a count can only mean a zero run.
void TRLE::EncodeRuns(const void* source, size_t size, std::vector<uint8_t>& out) {
    const uint8_t* src = static_cast<const uint8_t*>(source);
    const size_t words = src ? size / 4 : 0;
    const size_t tail = src ? size % 4 : 0;

    // Runs go to a scratch buffer of the worst case (every run one word
    // long: two output words per input word), then out takes the result.
    thread_local std::vector<uint8_t> scratch;
    if (scratch.size() < 8 * words + 8) scratch.resize(8 * words + 8);
    uint8_t* o = scratch.data();
    for (size_t i = 0; i < words;) {
        const size_t start = i;
        if (LoadWord(src + 4 * i) == 0) {
            i = RunEnd(src, i, words, true);
            StoreWord(o, uint32_t(i - start));
            StoreWord(o + 4, 0);
            o += 8;
        } else {
            i = RunEnd(src, i, words, false);
            StoreWord(o, uint32_t(i - start));
            std::memcpy(o + 4, src + 4 * start, 4 * (i - start));
            o += 4 + 4 * (i - start);
        }
    }
    out.assign(scratch.data(), o);
    if (tail) out.insert(out.end(), src + 4 * words, src + size);
}

// Sets no bound on the output, so target must have room for everything the runs expand to.
void TRLE::DecodeRuns(const void* source, void* target, int32_t& outSize, int32_t codedSize) {
    DecodeRuns(source, target, outSize, codedSize, std::numeric_limits<size_t>::max());
}

void TRLE::DecodeRuns(const void* source, void* target, int32_t& outSize, int32_t codedSize,
                      size_t targetSize) {
    if (!source || !target) return;
    outSize = 0;
    if (codedSize <= 0) return;
    const uint8_t* p = static_cast<const uint8_t*>(source);
    const uint8_t* const runsEnd = p + (codedSize - codedSize % 4);
    uint8_t* const dst = static_cast<uint8_t*>(target);
    size_t written = 0;
    // The shortest run takes 8 bytes, a count and one word.
    while (runsEnd - p >= 8) {
        const size_t n = LoadWord(p);
        const uint32_t v = LoadWord(p + 4);
        if (v == 0) {
            const size_t bytes = std::min(n * 4, targetSize - written);
            std::memset(dst + written, 0, bytes);
            written += bytes;
            p += 8;
        } else {
            p += 4;
            size_t bytes = std::min(n * 4, size_t(runsEnd - p));
            bytes = std::min(bytes, targetSize - written);
            std::memcpy(dst + written, p, bytes);
            written += bytes;
            // Skips the whole coded run even when the target took less of it, so that the next
            // read lands on a count.
            p += std::min(n * 4, size_t(runsEnd - p));
        }
    }
    // Every copy is clipped to the space left, so written cannot exceed targetSize and the
    // subtraction cannot wrap.
    const size_t tail = std::min(size_t(codedSize % 4), targetSize - written);
    std::memcpy(dst + written, static_cast<const uint8_t*>(source) + (codedSize - codedSize % 4), tail);
    written += tail;
    outSize = static_cast<int32_t>(written);
}
