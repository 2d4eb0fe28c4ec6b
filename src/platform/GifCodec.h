// GIF files decoded into their frames, as stored (no composition: callers
// lay the frames onto the logical screen themselves).
#pragma once

#include "platform/ImageCodec.h"

// One frame as the file stores it.
struct TGifFrame {
    // Width x Height pixels; the transparent index is 0 (transparent black),
    // every other pixel is the opaque palette colour (black for an index
    // beyond the palette). Empty when Width or Height is 0.
    TBitmap32 Bitmap;
    int Left = 0, Top = 0; // where the frame lies inside the logical screen
    int Width = 0, Height = 0;
    int Delay = 0;        // hundredths of a second; 0 without a graphic control extension
    uint8_t Disposal = 0; // 0..7, as stored
    bool Transparent = false;
    int TransparentIndex = -1;     // -1 when not Transparent
    TColor32 TransparentColor = 0; // palette colour (opaque) of that index; 0 when beyond the palette
    bool Interlaced = false;
    bool LocalPalette = false;     // Palette is the frame's own table, else the global one
    std::vector<TColor32> Palette; // opaque colours
};

struct TGifImage {
    int Width = 0, Height = 0; // logical screen
    int BackgroundIndex = 0;
    bool HasBackgroundColor = false; // the index lies in the global table
    TColor32 BackgroundColor = 0;    // opaque; 0 without a global table entry
    std::vector<TColor32> GlobalPalette;
    std::vector<TGifFrame> Frames; // at least one
};

// maxPixels bounds the pixels of all frames together. consumed, when given,
// receives the number of bytes the file occupies.
TGifImage DecodeGif(const uint8_t* data, size_t size, int64_t maxPixels = TBitmap32::kMaxPixels,
                    size_t* consumed = nullptr);
inline TGifImage DecodeGif(const std::vector<uint8_t>& bytes) {
    return DecodeGif(bytes.data(), bytes.size());
}

// Reads a GIF file that starts at the stream's position; the position ends
// after its trailer.
TGifImage LoadGifFromStream(TStream& stream);
