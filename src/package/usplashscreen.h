// The splash picture: a JPEG shown in a borderless window while the pieces
// of a game are prepared.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/Streams.h"

class TSplash {
public:
    static constexpr uint32_t ChunkPicture = 0xADADAD01;
    static constexpr uint32_t ChunkEnd = 0xADADAD00;

    TSplash() = default;
    TSplash(const TSplash&) = delete;
    TSplash& operator=(const TSplash&) = delete;

    TMemoryStream& Data() { return FData; }
    const TMemoryStream& Data() const { return FData; }
    bool Empty() const { return FData.Size() == 0; }

    // From a bitmap: encoded as JPEG with the encoder's defaults.
    void Assign(const TBitmap32& bitmap);
    // From a JPEG file's bytes: kept as they are.
    void AssignJpeg(const std::vector<uint8_t>& jpegFile);
    void Assign(const TSplash& source);
    // Decodes the picture into dest; an empty splash leaves dest unchanged.
    void AssignTo(TBitmap32& dest) const;

    // The picture chunk (also when empty, with size 0), then the end chunk.
    void SaveToStream(TStream& stream) const;
    // Reads from the stream's first byte up to the end chunk.
    void LoadFromStream(TStream& stream);

private:
    TMemoryStream FData;
};
