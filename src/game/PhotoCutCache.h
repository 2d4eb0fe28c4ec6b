// The knob templates of a photo puzzle's cut, kept beside its save so that a
// resume need not draw and rasterise them again from the seed (the largest
// part of a resume's work on small cells). The file is only ever a copy of
// what the seed gives: anything in it but the templates of exactly this
// puzzle's inputs, whole and undamaged, is ignored and made again.
//
// Layout (little-endian):
//   0   "VJCT", u8 format version, u8 knob generator version, u16 0
//   8   32 bytes: PhotoCutCacheKey of the inputs
//   40  32 bytes: SHA-256 of the rest of the file
//   72  the template library (TQXJigsawPieceCollection::SaveToStream)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/PhotoCut.h"
#include "platform/Sha256.h"

constexpr const char* kPhotoCutCacheName = "cut-templates.cache";
constexpr uint8_t kPhotoCutCacheVersion = 1;
// Far above the 64 templates of 255 px cells (about 1 MB); a larger file is
// not read at all.
constexpr size_t kMaxPhotoCutCacheBytes = size_t(4) << 20;

// What a cut's templates are made from.
struct TPhotoCutInputs {
    TSha256Digest PictureHash{};
    TPhotoGrid Grid;
    TPhotoCutSize Size;
    uint64_t Seed = 0;
};

TSha256Digest PhotoCutCacheKey(const TPhotoCutInputs& inputs);

// The file's bytes for the templates made for inputs.
std::vector<uint8_t> PhotoCutCacheBytes(const TPhotoCutInputs& inputs,
                                        const TQXJigsawPieceCollection& templates);

// Takes the templates from bytes when they are those of inputs: the key and
// checksum match, and the library has the cut's one grid size with as many
// templates of each orientation as the generator makes, each of the cell's
// side with codes that cover its rows exactly. false (templates untouched)
// for anything else; never throws for the bytes.
bool ReadPhotoCutCache(const std::vector<uint8_t>& bytes, const TPhotoCutInputs& inputs,
                       TQXJigsawPieceCollection& templates);

// The templates of the cut for the puzzle in folder: from its cache file
// when that holds them, else made from the seed and the cache written
// atomically (a folder that cannot be written only makes the next resume
// slower). No folder: always made.
void PhotoCutTemplates(TQXJigsawPieceCollection& templates, const std::string& folder,
                       const TPhotoCutInputs& inputs);
