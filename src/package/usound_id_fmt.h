// Which format each packaged sound is stored in, so the sound engine can
// open it without sniffing the bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Streams.h"

// Values of the sound engine's format enumeration.
constexpr uint8_t sfNone = 0, sfWAV = 1, sfMIDI = 2, sfWMA = 3, sfMP3 = 4;

struct TSoundIDFormat {
    int32_t SoundID = 0;
    uint8_t Format = sfNone;
};

class TSoundIDFormatAssoc {
public:
    static constexpr uint32_t ChunkAssoc = 0xADA1;
    static constexpr uint32_t ChunkEnd = 0xADA0;

    void Add(int32_t soundID, uint8_t format) { FItems.push_back({soundID, format}); }
    // nullptr outside the list.
    const TSoundIDFormat* Items(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    void Clear() { FItems.clear(); }
    // The first pair's format for that ID; sfNone when there is none.
    uint8_t FormatOf(int32_t soundID) const;

    void SaveToStream(TStream& stream) const;
    // Reads from the stream's first byte; the list is cleared first.
    void LoadFromStream(TStream& stream);

    friend bool operator==(const TSoundIDFormatAssoc& a, const TSoundIDFormatAssoc& b) {
        if (a.FItems.size() != b.FItems.size()) return false;
        for (size_t i = 0; i < a.FItems.size(); ++i)
            if (a.FItems[i].SoundID != b.FItems[i].SoundID || a.FItems[i].Format != b.FItems[i].Format)
                return false;
        return true;
    }

private:
    std::vector<TSoundIDFormat> FItems;
};
