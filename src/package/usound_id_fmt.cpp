/*
 * Keeps a list of sound ID and format pairs and stores it as tagged chunks, each a tag, a byte
 * size and a payload. Lookup walks the list in insertion order, so the first of several pairs with
 * one ID wins. Loading replaces the list and needs an end chunk to stop.
 */
#include "package/usound_id_fmt.h"

#include <cstring>

#include "package/PackageIO.h"

using namespace PackageIO;

const TSoundIDFormat* TSoundIDFormatAssoc::Items(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return &FItems[static_cast<size_t>(index)];
}

uint8_t TSoundIDFormatAssoc::FormatOf(int32_t soundID) const {
    for (const auto& item : FItems)
        if (item.SoundID == soundID) return item.Format;
    return sfNone;
}

void TSoundIDFormatAssoc::SaveToStream(TStream& stream) const {
    for (const auto& item : FItems) {
        WU32(stream, ChunkAssoc);
        W32(stream, 8);
        // Zeroed first, so the three bytes after the format are written as 0.
        uint8_t block[8] = {};
        std::memcpy(block, &item.SoundID, 4);
        block[4] = item.Format;
        stream.WriteBuffer(block, 8);
    }
    WU32(stream, ChunkEnd);
    W32(stream, 0);
}

void TSoundIDFormatAssoc::LoadFromStream(TStream& stream) {
    Clear();
    stream.SetPosition(0);
    for (;;) {
        uint32_t tag = U32(stream);
        int32_t size = I32(stream);
        if (tag == ChunkEnd) break;
        if (tag != ChunkAssoc) {
            Skip(stream, size);
            continue;
        }
        // The pair is an 8-byte block; a chunk that claims more is read
        // into it only as far as it fits, the rest is stepped over.
        if (size < 0) throw EReadError();
        // A short chunk leaves the rest zero: size 4 gives an ID with sfNone.
        uint8_t block[8] = {};
        int32_t take = size < 8 ? size : 8;
        stream.ReadBuffer(block, take);
        Skip(stream, size - take);
        int32_t id;
        std::memcpy(&id, block, 4);
        Add(id, block[4]);
    }
}
