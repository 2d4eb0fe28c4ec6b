// A picture of the user's own, read for a photo puzzle: any format the
// player's codecs read, upright as the camera meant it, with a message naming
// the file when it cannot be used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/Bitmap32.h"
#include "platform/ImageCodec.h"

constexpr uintmax_t kMaxPhotoPictureBytes = uintmax_t(512) << 20;

class EPhotoPictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decoded and turned upright by its Exif orientation (JPEG). maxPixels bounds
// the decoded size. EPhotoPictureError with the codec's reason: "not a
// picture", a damaged or truncated file, a picture above maxPixels.
TBitmap32 DecodePhotoPicture(const uint8_t* data, size_t size, int64_t maxPixels = kMaxPicturePixels);

// The same from a file; every message starts with the file's name.
TBitmap32 LoadPhotoPicture(const std::string& fileName, int64_t maxPixels = kMaxPicturePixels);
