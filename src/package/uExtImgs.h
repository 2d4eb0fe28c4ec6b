// The extra-images block of a game executable: pictures the user chose when
// the game was written, which replace the package's puzzle pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Streams.h"

class TJigsawProject2;

// Format of an extra image's file (0 BMP, 1 JPEG).
enum TExtImageFormat : uint8_t { ifBMP = 0, ifJPEG = 1 };
enum TExtJigsawImageType : uint8_t { itPicture = 0, itWallpaper = 1 };

class TExtJigsawImage {
public:
    uint32_t ImageID = 0;
    uint8_t ImgFormat = ifJPEG; // as stored; values other than 0 and 1 are kept
    uint8_t ImgType = itPicture;
    TMemoryStream& Stream() { return FStream; }
    const TMemoryStream& Stream() const { return FStream; }

private:
    TMemoryStream FStream;
};

class TExtJigsawImages {
public:
    static constexpr uint16_t Marker = 3240;
    static constexpr uint16_t TagImage = 3242;
    static constexpr uint16_t TagEnd = 3241;

    TExtJigsawImage& Add();
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TExtJigsawImage& Items(int32_t index) const { return *FItems.at(static_cast<size_t>(index)); }
    void Clear() { FItems.clear(); }
    void Assign(const TExtJigsawImages& source);

    // Reads a block from the stream's first byte; a stream that does not
    // start with the marker gives an empty collection.
    void LoadFromStream(TStream& stream);
    // Writes the block (marker, records, end record) at the position.
    void SaveToStream(TStream& stream) const;
    // Replaces the project's puzzle pictures by these images.
    void AssignTo(TJigsawProject2& project) const;

private:
    std::vector<std::unique_ptr<TExtJigsawImage>> FItems;
};
