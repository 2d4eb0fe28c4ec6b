/*
 * Converts between BMP files and 32-bit bitmaps, in memory or through a stream. Decoding starts in
 * ReadHeader, which validates the header variants and reduces them to one THeader; DecodeBmp then
 * hands the pixels to DecodeRle, or row by row to DecodeRow, after testing the byte count against
 * the picture size. Errors found here are thrown as EImageError through Fail. The stream functions
 * wrap the memory ones, and loading relies on the end offset DecodeBmp reports. Encoding writes
 * uncompressed 24- or 32-bit files only, and no state outlives a call.
 */
#include "platform/BmpCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12, kInfoHeaderSize = 40, kV5HeaderSize = 124;
// A two-byte RLE run gives at most 255 pixels; end-of-line, delta and
// end-of-bitmap codes leave whole areas at palette entry 0, so encoders reach
// a few hundred pixels per byte at most. A picture that needs far more is a
// forged header, refused before its pixels are allocated; small ones pass.
constexpr int64_t kRlePixelsPerByte = 1024, kRleAnyPixels = int64_t(1) << 20;

[[noreturn]] void Fail(const std::string& what) {
    throw EImageError("BMP: " + what);
}

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
// Each byte is widened before its shift, because a byte of 128 or more shifted by 24 would not fit
// a signed int. Reading byte by byte also makes the result independent of alignment and host byte
// order.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t I32(const uint8_t* p) {
    return int32_t(U32(p));
}

// Overwrites bytes in place, so the vector must already reach past the field.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

// One channel of a bit-field pixel, scaled to 0..255 with rounding, so a
// 5-bit 31 is 255 and a 6-bit 32 is 130.
struct TChannelMask {
    uint32_t Mask = 0;
    int Shift = 0;
    uint64_t Max = 0;

    explicit TChannelMask(uint32_t mask = 0) : Mask(mask) {
        if (mask == 0) return;
        Shift = std::countr_zero(mask);
        Max = mask >> Shift;
    }
    // Adding Max / 2 before the division rounds to nearest: a 5-bit 16 gives (16 * 255 + 15) / 31
    // = 132. The 64-bit product cannot overflow even for a mask of all 32 bits, and the early
    // return for an empty mask keeps Max = 0 out of the division.
    uint8_t Extract(uint32_t pixel) const {
        if (Mask == 0) return 0;
        const uint64_t v = (pixel & Mask) >> Shift;
        return uint8_t((v * 255 + Max / 2) / Max);
    }
};

struct THeader {
    int64_t Width = 0, Height = 0; // Height is positive; TopDown tells the order
    bool TopDown = false;
    int BitCount = 0;
    uint32_t Compression = kBiRgb;
    // Stays 0 when the header is too short to hold it; DecodeBmp then takes RLE data to run to the
    // end of the input.
    uint32_t SizeImage = 0;
    uint32_t Masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    // Empty above 8 bits per pixel, and possibly shorter than the bit depth allows, so look
    // entries up through PaletteColor.
    std::vector<TColor32> Palette;
    size_t DataOffset = 0;
};

// Parses in file order: header fields, then bit masks, then colour table, since each part's
// position depends on the one before. Both size tests come first so that the later subtractions
// from size cannot wrap.
THeader ReadHeader(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 'B' || data[1] != 'M') Fail("not a bitmap file");
    if (size < kFileHeaderSize + 4) Fail("file is truncated");
    THeader h;
    const uint32_t offBits = U32(data + 10);
    const uint32_t headerSize = U32(data + 14);
    const uint8_t* info = data + kFileHeaderSize;
    if (headerSize != kCoreHeaderSize && (headerSize < 16 || headerSize > kV5HeaderSize))
        Fail("unsupported header size " + std::to_string(headerSize));
    if (size - kFileHeaderSize < headerSize) Fail("file is truncated");

    uint32_t colorsUsed = 0;
    size_t paletteEntrySize = 4;
    if (headerSize == kCoreHeaderSize) {
        h.Width = U16(info + 4);
        h.Height = U16(info + 6);
        h.BitCount = U16(info + 10);
        paletteEntrySize = 3;
    } else {
        // OS/2 2.x headers may stop after any field; missing fields read 0.
        uint8_t full[kV5HeaderSize] = {};
        std::memcpy(full, info, headerSize);
        h.Width = I32(full + 4);
        const int32_t height = I32(full + 8);
        h.BitCount = U16(full + 14);
        h.Compression = U32(full + 16);
        h.SizeImage = U32(full + 20);
        colorsUsed = U32(full + 32);
        if (h.Width < 0) Fail("invalid width " + std::to_string(h.Width));
        if (height == INT32_MIN) Fail("invalid height");
        h.TopDown = height < 0;
        // Widened to 64 bits before the sign is turned; a height of -480 becomes 480 with TopDown
        // set.
        h.Height = height < 0 ? -int64_t(height) : height;
        for (int i = 0; i < 4; ++i)
            h.Masks[i] = U32(full + 40 + 4 * i);
    }

    const int bpp = h.BitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        Fail("unsupported bit depth " + std::to_string(bpp));
    const uint32_t c = h.Compression;
    const bool fields = c == kBiBitfields || c == kBiAlphaBitfields;
    const bool valid = c == kBiRgb || (c == kBiRle8 && bpp == 8) || (c == kBiRle4 && bpp == 4) ||
                       (fields && (bpp == 16 || bpp == 32));
    if (!valid) Fail("unsupported compression " + std::to_string(c) + " at " + std::to_string(bpp) + " bits");

    size_t tableStart = kFileHeaderSize + headerSize;
    if (fields && headerSize == kInfoHeaderSize) {
        // The masks follow a plain info header.
        const size_t n = c == kBiAlphaBitfields ? 4 : 3;
        if (size < tableStart + 4 * n) Fail("bit field masks are truncated");
        for (size_t i = 0; i < 4; ++i)
            h.Masks[i] = i < n ? U32(data + tableStart + 4 * i) : 0;
        tableStart += 4 * n;
    } else if (fields && headerSize < 52) {
        // The three colour masks occupy header bytes 40 to 51, so a shorter header has no room for
        // them; only the 40-byte one may put them behind itself.
        Fail("bit field masks are missing");
    } else if (c == kBiBitfields && headerSize < 56) {
        // The alpha mask ends at header byte 56. Below that size the field is absent or cut off,
        // and the picture is treated as opaque.
        h.Masks[3] = 0;
    }
    if (fields && (h.Masks[0] | h.Masks[1] | h.Masks[2]) == 0) Fail("bit field masks are empty");

    size_t tableEnd = tableStart;
    if (bpp <= 8) {
        size_t count = size_t(1) << bpp;
        // Zero or an excessive colour count means the full table. With a 40-byte header and 8 bits
        // the table starts at 54, so a pixel offset of 854 limits it to (854 - 54) / 4 = 200
        // entries.
        if (colorsUsed != 0 && colorsUsed < count) count = colorsUsed;
        // A table that would run into the pixel data is taken as shorter.
        if (offBits > tableStart) count = std::min(count, (offBits - tableStart) / paletteEntrySize);
        if ((size - tableStart) / paletteEntrySize < count) Fail("colour table is truncated");
        h.Palette.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* e = data + tableStart + i * paletteEntrySize;
            h.Palette[i] = Color32(e[2], e[1], e[0]);
        }
        tableEnd = tableStart + count * paletteEntrySize;
    }

    if (offBits == 0) {
        h.DataOffset = tableEnd;
    } else {
        if (offBits < kFileHeaderSize + headerSize)
            Fail("pixel data offset " + std::to_string(offBits) + " is invalid");
        h.DataOffset = offBits;
    }
    // DecodeBmp and DecodeRle subtract DataOffset from the size as unsigned numbers, so it must
    // not exceed it.
    if (h.DataOffset > size) Fail("pixel data is truncated");
    return h;
}

// Indices beyond a shortened table give black instead of reading past its end.
TColor32 PaletteColor(const std::vector<TColor32>& palette, uint32_t index) {
    return index < palette.size() ? palette[index] : Color32(0, 0, 0);
}

void DecodeRow(const THeader& h, const uint8_t* src, TColor32* dst) {
    const int w = int(h.Width);
    switch (h.BitCount) {
    case 1:
        // The leftmost pixel is the highest bit: x = 10 is read from byte 1, shifted right by 5.
        for (int x = 0; x < w; ++x)
            dst[x] = PaletteColor(h.Palette, (src[x >> 3] >> (7 - (x & 7))) & 1);
        break;
    case 4:
        for (int x = 0; x < w; ++x)
            dst[x] = PaletteColor(h.Palette, (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
        break;
    case 8:
        for (int x = 0; x < w; ++x)
            dst[x] = PaletteColor(h.Palette, src[x]);
        break;
    case 24:
        for (int x = 0; x < w; ++x, src += 3)
            dst[x] = Color32(src[2], src[1], src[0]);
        break;
    case 16:
    case 32: {
        const bool fields = h.Compression != kBiRgb;
        // The fourth byte is taken as alpha here; DecodeBmp makes the picture opaque afterwards if
        // that byte is zero in every pixel.
        if (h.BitCount == 32 && !fields) {
            for (int x = 0; x < w; ++x, src += 4)
                dst[x] = Color32(src[2], src[1], src[0], src[3]);
            break;
        }
        // Without masks, 16-bit pixels are five bits per channel with red highest; the top bit is
        // ignored.
        const uint32_t r = fields ? h.Masks[0] : 0x7C00, g = fields ? h.Masks[1] : 0x03E0,
                       b = fields ? h.Masks[2] : 0x001F;
        // Only 32-bit files carry alpha; 16-bit ones are opaque.
        const uint32_t a = h.BitCount == 32 ? h.Masks[3] : 0;
        const TChannelMask mr(r), mg(g), mb(b), ma(a);
        for (int x = 0; x < w; ++x) {
            uint32_t px;
            if (h.BitCount == 16) {
                px = U16(src);
                src += 2;
            } else {
                px = U32(src);
                src += 4;
            }
            dst[x] = Color32(mr.Extract(px), mg.Extract(px), mb.Extract(px), a ? ma.Extract(px) : 255);
        }
        break;
    }
    }
}

// RLE8 / RLE4. Returns the offset just after the last code read.
size_t DecodeRle(const THeader& h, const uint8_t* data, size_t end, TBitmap32& bmp) {
    const bool rle8 = h.Compression == kBiRle8;
    const int64_t w = h.Width, height = h.Height;
    // Pixels that the codes skip keep this colour, so it must be laid down before any code is
    // read.
    bmp.Clear(PaletteColor(h.Palette, 0));
    size_t p = h.DataOffset;
    int64_t x = 0, row = 0; // row counts in file order
    auto put = [&](uint32_t index) {
        // Pixels beyond the right edge are dropped but still counted; a long run never wraps into
        // the next row.
        if (x < w)
            bmp.SetPixel(int(x), int(h.TopDown ? row : height - 1 - row), PaletteColor(h.Palette, index));
        ++x;
    };
    // Rows change only in the codes below, never inside a run, so this test also keeps put within
    // the bitmap: a delta beyond the last row ends the loop before another pixel is written.
    while (row < height) {
        if (end - p < 2) Fail("RLE data is truncated");
        const uint8_t n = data[p], code = data[p + 1];
        p += 2;
        if (n > 0) {
            // An RLE4 run alternates the two halves of its byte, high one first: count 5 with 0x12
            // gives 1, 2, 1, 2, 1.
            for (int i = 0; i < n; ++i)
                put(rle8 ? code : ((i & 1) ? code & 15 : code >> 4));
        } else if (code == 0) {
            x = 0;
            ++row;
        } else if (code == 1) {
            break;
        } else if (code == 2) {
            if (end - p < 2) Fail("RLE data is truncated");
            x += data[p];
            row += data[p + 1];
            p += 2;
        } else {
            // Here code is a count of literal pixels. Five RLE4 pixels take 3 bytes, and p then
            // advances by 4.
            const size_t bytes = rle8 ? code : (code + 1) / 2;
            if (end - p < bytes) Fail("RLE data is truncated");
            for (int i = 0; i < code; ++i)
                put(rle8 ? data[p + i] : (data[p + i / 2] >> ((i & 1) ? 0 : 4)) & 15);
            // The limit accepts a missing final pad byte and keeps p from passing end, where end -
            // p would wrap to a huge value.
            p += std::min(end - p, (bytes + 1) & ~size_t(1)); // runs are padded to 16 bits
        }
    }
    return p;
}

} // namespace

TBitmap32 DecodeBmp(const uint8_t* data, size_t size, int64_t maxPixels, size_t* consumed) {
    const THeader h = ReadHeader(data, size);
    TBitmap32 bmp;
    size_t end = h.DataOffset;
    if (h.Width > 0 && h.Height > 0) {
        CheckPictureSize(h.Width, h.Height, maxPixels, "BMP");
        if (h.Compression == kBiRle8 || h.Compression == kBiRle4) {
            size_t dataEnd = size;
            // The declared size is used only if it fits the input; otherwise the codes may run to
            // the end.
            if (h.SizeImage != 0 && h.SizeImage <= size - h.DataOffset) dataEnd = h.DataOffset + h.SizeImage;
            const int64_t codeBytes = int64_t(dataEnd - h.DataOffset);
            // The fixed allowance decides up to 1024 code bytes. With 2000 bytes the limit is
            // 2,048,000 pixels, so 1600 x 1200 passes and 2000 x 1100 is refused.
            if (h.Width * h.Height > std::max(kRleAnyPixels, codeBytes * kRlePixelsPerByte))
                Fail(std::to_string(codeBytes) + " bytes of RLE data cannot make " + std::to_string(h.Width) +
                     " x " + std::to_string(h.Height) + " pixels");
            SetDecodedSize(bmp, h.Width, h.Height, maxPixels, "BMP");
            end = DecodeRle(h, data, dataEnd, bmp);
        } else {
            const int64_t rowBits = h.Width * h.BitCount;
            // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, giving a stride of
            // 12. Two such rows need 12 + 9 = 21 bytes.
            const int64_t stride = (rowBits + 31) / 32 * 4;
            // The last row's padding may be missing.
            const int64_t needed = stride * (h.Height - 1) + (rowBits + 7) / 8;
            if (needed > int64_t(size - h.DataOffset)) Fail("pixel data is truncated");
            SetDecodedSize(bmp, h.Width, h.Height, maxPixels, "BMP");
            for (int64_t r = 0; r < h.Height; ++r) {
                const int y = int(h.TopDown ? r : h.Height - 1 - r);
                DecodeRow(h, data + h.DataOffset + r * stride, bmp.ScanLine(y));
            }
            end = h.DataOffset + size_t(std::min(stride * h.Height, int64_t(size - h.DataOffset)));
            if (h.BitCount == 32 && h.Compression == kBiRgb) {
                TColor32* px = bmp.Bits();
                const size_t count = size_t(bmp.Width()) * size_t(bmp.Height());
                // When no pixel has any alpha, the fourth byte is taken as unused and the picture
                // made opaque; a single non-zero alpha leaves all of them as stored.
                if (std::all_of(px, px + count, [](TColor32 c) { return AlphaComponent(c) == 0; }))
                    for (size_t i = 0; i < count; ++i)
                        px[i] |= 0xFF000000u;
            }
        }
    }
    if (consumed) *consumed = end;
    return bmp;
}

TBitmap32 LoadBmpFromStream(TStream& stream, int64_t maxPixels) {
    const int64_t start = stream.Position();
    const std::vector<uint8_t> bytes = ReadRestOfStream(stream);
    size_t consumed = 0;
    TBitmap32 bmp = DecodeBmp(bytes.data(), bytes.size(), maxPixels, &consumed);
    // The read took everything to the end of the stream, so the position is set back to just
    // behind the picture for whatever follows it.
    stream.SetPosition(start + int64_t(consumed));
    return bmp;
}

std::vector<uint8_t> EncodeBmp(const TBitmap32& bitmap, TBmpBitDepth depth) {
    const int bpp = depth == TBmpBitDepth::bd32 ? 32 : 24;
    const size_t w = size_t(bitmap.Width()), h = size_t(bitmap.Height());
    const size_t stride = (w * bpp + 31) / 32 * 4;
    const size_t imageSize = stride * h;
    const size_t offBits = kFileHeaderSize + kInfoHeaderSize;
    // Zero filling supplies the row padding and the header fields not written below. A 3 x 2
    // picture at 24 bits takes 54 + 2 * 12 = 78 bytes.
    std::vector<uint8_t> out(offBits + imageSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, uint32_t(out.size()));
    Put32(out, 10, uint32_t(offBits));
    Put32(out, 14, kInfoHeaderSize);
    Put32(out, 18, uint32_t(w));
    Put32(out, 22, uint32_t(h));
    Put16(out, 26, 1);
    Put16(out, 28, uint32_t(bpp));
    Put32(out, 30, kBiRgb);
    Put32(out, 34, uint32_t(imageSize));
    for (size_t y = 0; y < h; ++y) {
        const TColor32* src = bitmap.ScanLine(int(h - 1 - y)); // bottom-up
        uint8_t* dst = out.data() + offBits + y * stride;
        for (size_t x = 0; x < w; ++x) {
            const TColor32 c = src[x];
            *dst++ = BlueComponent(c);
            *dst++ = GreenComponent(c);
            *dst++ = RedComponent(c);
            if (bpp == 32) *dst++ = AlphaComponent(c);
        }
    }
    return out;
}

void SaveBmpToStream(const TBitmap32& bitmap, TStream& stream, TBmpBitDepth depth) {
    const std::vector<uint8_t> bytes = EncodeBmp(bitmap, depth);
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}
