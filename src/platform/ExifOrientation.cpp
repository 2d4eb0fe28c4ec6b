/*
 * Finds the orientation tag in a JPEG held in memory and redraws a bitmap by such a number.
 * JpegExifOrientation walks the marker segments up to the image data and hands the first Exif
 * block to TiffOrientation, whose offsets count from the start of the TIFF block.
 * ApplyExifOrientation works apart from them, filling the destination pixel by pixel from the
 * source.
 */
#include "platform/ExifOrientation.h"

#include <cstring>

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;

// The orientation from a TIFF block (what follows "Exif\0\0"); 1 when none.
int TiffOrientation(const uint8_t* t, size_t n) {
    if (n < 8) return 1;
    bool little;
    if (t[0] == 'I' && t[1] == 'I')
        little = true;
    else if (t[0] == 'M' && t[1] == 'M')
        little = false;
    else
        return 1;
    const auto u16 = [&](size_t at) {
        return little ? uint16_t(t[at] | t[at + 1] << 8) : uint16_t(t[at] << 8 | t[at + 1]);
    };
    const auto u32 = [&](size_t at) {
        return little ? uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16
                      : uint32_t(u16(at)) << 16 | u16(at + 2);
    };
    if (u16(2) != 42) return 1;
    const size_t ifd = u32(4);
    // n is at least 8 here, so n - 2 can't wrap; the test keeps both count bytes inside the block.
    if (ifd > n - 2) return 1;
    const size_t count = u16(ifd);
    for (size_t i = 0; i < count; ++i) {
        const size_t e = ifd + 2 + 12 * i;
        // count comes from the file and may promise more entries than there are, so each must fit
        // with its full 12 bytes.
        if (n < 12 || e > n - 12) return 1;
        if (u16(e) != kOrientationTag) continue;
        if (u16(e + 2) != kTypeShort || u32(e + 4) < 1) return 1;
        const int v = u16(e + 8); // a short value sits first in the value field
        return v >= 1 && v <= 8 ? v : 1;
    }
    return 1;
}

} // namespace

int JpegExifOrientation(const uint8_t* data, size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return 1;
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return 1; // the image data: no Exif came first
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        const size_t length = size_t(data[pos + 2]) << 8 | data[pos + 3];
        // length counts its own two bytes, so a value under 2 is invalid, and the segment must end
        // within the data.
        if (length < 2 || length > size - pos - 2) return 1;
        const uint8_t* segment = data + pos + 4;
        const size_t segmentSize = length - 2;
        if (marker == 0xE1 && segmentSize >= 6 && std::memcmp(segment, "Exif\0\0", 6) == 0)
            return TiffOrientation(segment + 6, segmentSize - 6);
        pos += 2 + length;
    }
    return 1;
}

void ApplyExifOrientation(const TBitmap32& source, int orientation, TBitmap32& dest) {
    const int w = source.Width(), h = source.Height();
    if (orientation < 2 || orientation > 8) {
        dest.SetSize(w, h);
        if (w > 0 && h > 0) std::memcpy(dest.Bits(), source.Bits(), size_t(w) * size_t(h) * 4);
        return;
    }
    const TExifTurn turn = ExifTurn(orientation);
    const bool swap = turn.Swap, backX = turn.BackX, backY = turn.BackY;
    const int dw = swap ? h : w, dh = swap ? w : h;
    dest.SetSize(dw, dh);
    for (int y = 0; y < dh; ++y) {
        TColor32* out = dest.ScanLine(y);
        for (int x = 0; x < dw; ++x) {
            // Maps a shown pixel back to its stored one. For orientation 6 and a 3 x 2 source,
            // dest is 2 x 3 and its top left pixel comes from column 0, row 1, the stored bottom
            // left.
            const int sx = swap ? y : x, sy = swap ? x : y;
            out[x] = source.Pixel(backX ? w - 1 - sx : sx, backY ? h - 1 - sy : sy);
        }
    }
}
