// Stretched sampling behind TBitmap32::DrawTo(dst, dstRect, ...) and
// ResampleTo: a sampler prepared once per draw (column and row tables), then
// asked for one destination row at a time, which the caller composites with
// the row kernel it chose.
#pragma once

#include "platform/Bitmap32.h"

#include <vector>

class TWorkerPool;

class TStretchSampler {
public:
    // Maps srcRect of source onto dstRect (neither empty). dstClip is the part
    // of dstRect inside the destination. Area() is what gets drawn: the
    // pixels of dstClip whose mapped centre lies in srcRect and in source.
    TStretchSampler(const TBitmap32& source, const TRect& srcRect, const TRect& dstRect, const TRect& dstClip,
                    TResamplerKind kind);

    const TRect& Area() const { return FArea; }
    // Writes Area().Width() pixels of destination row y (inside Area()).
    void SampleRow(int y, TColor32* out);
    // The first source row SampleRow reads (the source's height when the
    // area is empty).
    int FirstSourceRow() const;

private:
    // Filter contributions of one destination column or row: weights of the
    // source indices First, First + 1, ...
    struct TTaps {
        int First = 0;
        int Count = 0;
        int Offset = 0; // into FWeights
    };
    void BuildTaps(int64_t dstStart, int64_t dstSize, int64_t srcStart, int64_t srcSize, int validLo,
                   int validHi, int areaLo, int areaHi, std::vector<TTaps>& taps);
    TColor32 StraightPixel(const TTaps& tx, const TTaps& ty) const;
    bool RowsOpaque(const TTaps& ty);
    void SampleOpaqueRow(const TTaps& ty, TColor32* out);

    const TBitmap32& FSource;
    TResamplerKind FKind;
    TRect FArea;
    std::vector<int> FNearestX, FNearestY; // source index per area column/row
    std::vector<TTaps> FTapsX, FTapsY;
    std::vector<float> FWeights;
    std::vector<float> FColumns; // vertical pass: premultiplied a, r, g, b per source column
    int FColLo = 0, FColHi = 0;  // source columns the area's horizontal taps read
    // Linear filtering of opaque rows in integers: the weights in 1/16384ths
    // (each tap's summing to exactly 16384, so constant stays constant), the
    // vertical pass per byte with 7 fraction bits, and whether each source
    // row is opaque over the columns read (-1 not yet known).
    std::vector<int16_t> FWeightsQ;
    std::vector<int32_t> FWeightPairs, FPairsX; // two horizontal weights per int; each column's first pair
    std::vector<int32_t> FSumsQ;
    std::vector<uint16_t> FColumnsQ; // b, g, r, a per column, one spare column
    std::vector<int8_t> FRowOpaque;
};

// source stretched to width x height (kind's filtering), pixel for pixel
// what a TStretchSampler of the whole bitmap gives, made in bands of rows on
// pool (null: the shared worker pool).
TBitmap32 StretchedInBands(const TBitmap32& source, int width, int height, TResamplerKind kind,
                           TWorkerPool* pool = nullptr);

// bitmap stretched to width x height (kind's filtering, pixel for pixel what
// a TStretchSampler of the whole bitmap gives), in its own storage: for a
// picture too large for a second copy. Rows are made in bands on pool (null:
// the shared worker pool) and put in place once no row still to be made
// reads where they go. Only for shrinking (each side at most what it is);
// false, the bitmap unchanged, otherwise.
bool ShrinkInPlace(TBitmap32& bitmap, int width, int height, TResamplerKind kind,
                   TWorkerPool* pool = nullptr);
