/*
 * Checks BMP decoding and encoding on files built in memory. A TBmpLayout describes one file,
 * MakeBmp turns it into bytes, and the decoding and truncation tests both walk the list from
 * DecodeCases, so a case added there is also tested cut short. Other tests patch single header
 * fields and compare the exact error text, or feed EncodeBmp output back to the decoder. The tests
 * share only constants and builder functions, so they can run in any order.
 */
#include "platform/BmpCodec.h"

#include <gtest/gtest.h>

// Cases name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// A BMP file assembled field by field, so each case states exactly what the
// reader sees.
struct TBmpLayout {
    // Also selects the layout MakeBmp writes: 12 gives 16-bit dimensions and 3-byte palette
    // entries, 40 puts the masks behind the header, and 56 or more leaves room for four masks
    // inside it.
    uint32_t HeaderSize = 40;
    int32_t Width = 3, Height = 2; // negative height: rows stored top-down
    uint16_t BitCount = 24;
    // The cases use 1 for RLE8, 2 for RLE4, 3 for bit fields and 6 for bit fields with alpha. A
    // 12-byte header has no such field, so MakeBmp drops the value there.
    uint32_t Compression = 0;
    // Written as given, not derived from Palette. Most indexed cases leave it 0 with fewer entries
    // than the bit depth allows, and the decoder has to accept that.
    uint32_t ColorsUsed = 0;
    std::vector<TColor32> Palette;
    std::vector<uint32_t> Masks;            // after a 40-byte header, else inside the header
    std::vector<std::vector<uint8_t>> Rows; // in file order; padded to 32 bits here
    std::vector<uint8_t> Data;              // raw pixel data (RLE), used when Rows is empty
};

// Stores the low bytes of v in little-endian order, so 0x1234 with bytes = 2 becomes 34 12. It
// overwrites in place without a bounds check: at + bytes must not exceed out.size().
void Put(std::vector<uint8_t>& out, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> MakeBmp(const TBmpLayout& s) {
    // Zero filling covers the fields that are not set below, such as the reserved words and the
    // resolution.
    std::vector<uint8_t> out(14 + s.HeaderSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put(out, 14, s.HeaderSize, 4);
    if (s.HeaderSize == 12) {
        // Only the low 16 bits are kept, so a negative height cannot be expressed with this
        // header; top-down cases need a larger one.
        Put(out, 18, uint32_t(s.Width), 2);
        Put(out, 20, uint32_t(s.Height), 2);
        Put(out, 22, 1, 2);
        Put(out, 24, s.BitCount, 2);
    } else {
        // The cast keeps the two's complement bits: a height of -2 is stored as FE FF FF FF and
        // reads back as -2.
        Put(out, 18, uint32_t(s.Width), 4);
        Put(out, 22, uint32_t(s.Height), 4);
        Put(out, 26, 1, 2);
        Put(out, 28, s.BitCount, 2);
        Put(out, 30, s.Compression, 4);
        Put(out, 46, s.ColorsUsed, 4);
        // The masks start at file offset 54, which is 14 + 40. That is the same place where the
        // 40-byte header gets them appended, but here the bytes already exist and are overwritten.
        if (s.HeaderSize >= 56)
            for (size_t i = 0; i < s.Masks.size(); ++i)
                Put(out, 54 + 4 * i, s.Masks[i], 4);
    }
    if (s.HeaderSize == 40)
        for (uint32_t m : s.Masks)
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(m >> (8 * i)));
    // Entries are stored blue first, with a fourth zero byte except after the 12-byte header.
    for (TColor32 c : s.Palette) {
        out.insert(out.end(), {BlueComponent(c), GreenComponent(c), RedComponent(c)});
        if (s.HeaderSize != 12) out.push_back(0);
    }
    // The pixel offset is known only now, once masks and palette have been appended. Moving this
    // up would point the decoder into the palette.
    Put(out, 10, uint32_t(out.size()), 4);
    const size_t dataStart = out.size();
    for (const auto& row : s.Rows) {
        out.insert(out.end(), row.begin(), row.end());
        // Padding counts from the start of the pixel data, not of the file. With a 40-byte header
        // and no palette the data starts at 54, which is not a multiple of 4, so padding by file
        // position would give wrong row lengths.
        while ((out.size() - dataStart) % 4)
            out.push_back(0);
    }
    // Added without padding, so the RLE error cases end exactly at the last byte they list.
    out.insert(out.end(), s.Data.begin(), s.Data.end());
    // Skipped for the 12-byte header, which ends at offset 26: writing at 34 would damage the
    // palette or the pixels.
    if (s.HeaderSize != 12) Put(out, 34, uint32_t(out.size() - dataStart), 4);
    Put(out, 2, uint32_t(out.size()), 4);
    return out;
}

constexpr TColor32 R = Color32(255, 0, 0), G = Color32(0, 255, 0), B = Color32(0, 0, 255),
                   W = Color32(255, 255, 255), K = Color32(0, 0, 0), M = Color32(128, 128, 128);
// Entry i is pixel i of the 3 x 2 test picture, so an indexed file of that picture has the rows 0
// 1 2 and 3 4 5.
const std::vector<TColor32> kPalette = {R, G, B, W, K, M};

// Copies the pixels in memory order, which the decode cases expect to be top row first, so that a
// mismatch prints as a plain list. Widening before the multiplication keeps the product out of int
// range limits.
std::vector<TColor32> Pixels(const TBitmap32& b) {
    return std::vector<TColor32>(b.Bits(), b.Bits() + size_t(b.Width()) * size_t(b.Height()));
}

struct TDecodeCase {
    const char* Name;
    TBmpLayout Layout;
    std::vector<TColor32> Expected; // 3 x 2, top row first
};

std::vector<TDecodeCase> DecodeCases() {
    const std::vector<TColor32> picture = {R, G, B, W, K, M};
    std::vector<TDecodeCase> cases;
    // 1 bit: palette black, white; top row 1 0 1, bottom 0 1 1.
    cases.push_back(
        {"1bit", {.BitCount = 1, .Palette = {K, W}, .Rows = {{0x60}, {0xA0}}}, {W, K, W, K, W, W}});
    cases.push_back({"1bit core header",
                     {.HeaderSize = 12, .BitCount = 1, .Palette = {K, W}, .Rows = {{0x60}, {0xA0}}},
                     {W, K, W, K, W, W}});
    // The high nibble is the left pixel: 0x01 0x20 gives 0, 1, 2 and the last nibble is filler.
    // The negative height makes the first stored row the top one.
    cases.push_back({"4bit top-down",
                     {.Height = -2, .BitCount = 4, .Palette = kPalette, .Rows = {{0x01, 0x20}, {0x34, 0x50}}},
                     picture});
    cases.push_back({"8bit", {.BitCount = 8, .Palette = kPalette, .Rows = {{3, 4, 5}, {0, 1, 2}}}, picture});
    cases.push_back({"8bit core header",
                     {.HeaderSize = 12, .BitCount = 8, .Palette = kPalette, .Rows = {{3, 4, 5}, {0, 1, 2}}},
                     picture});
    // Two colours in the table: indices beyond it read black.
    cases.push_back({"8bit short palette",
                     {.BitCount = 8, .ColorsUsed = 2, .Palette = {R, G}, .Rows = {{3, 4, 5}, {0, 1, 2}}},
                     {R, G, K, K, K, K}});
    // Mid grey after widening to 8 bits. In 555, 0x4210 holds 16 in each channel, and 16 * 255 /
    // 31 rounds to 132. In 565, 0x8410 holds 32 in green, and 32 * 255 / 63 rounds to 130.
    const TColor32 mid5 = Color32(132, 132, 132), mid565 = Color32(132, 130, 132);
    cases.push_back(
        {"16bit 555",
         {.BitCount = 16, .Rows = {{0xFF, 0x7F, 0, 0, 0x10, 0x42}, {0, 0x7C, 0xE0, 0x03, 0x1F, 0}}},
         {R, G, B, W, K, mid5}});
    cases.push_back({"16bit 565 bit fields",
                     {.BitCount = 16,
                      .Compression = 3,
                      .Masks = {0xF800, 0x07E0, 0x001F},
                      .Rows = {{0xFF, 0xFF, 0, 0, 0x10, 0x84}, {0, 0xF8, 0xE0, 0x07, 0x1F, 0}}},
                     {R, G, B, W, K, mid565}});
    cases.push_back({"24bit",
                     {.Rows = {{255, 255, 255, 0, 0, 0, 128, 128, 128}, {0, 0, 255, 0, 255, 0, 255, 0, 0}}},
                     picture});
    cases.push_back(
        {"24bit top-down",
         {.Height = -2, .Rows = {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 0, 0, 0, 128, 128, 128}}},
         picture});
    // One pixel here has alpha 0 and must keep it, because others in the picture are not 0. The
    // next case has 0 throughout and must come out opaque instead.
    cases.push_back(
        {"32bit keeps alpha",
         {.BitCount = 32,
          .Rows = {{1, 2, 3, 0, 4, 5, 6, 128, 7, 8, 9, 255}, {0, 0, 255, 10, 0, 255, 0, 20, 255, 0, 0, 30}}},
         {Color32(255, 0, 0, 10), Color32(0, 255, 0, 20), Color32(0, 0, 255, 30), Color32(3, 2, 1, 0),
          Color32(6, 5, 4, 128), Color32(9, 8, 7, 255)}});
    cases.push_back({"32bit all alpha 0 is opaque",
                     {.BitCount = 32,
                      .Rows = {{255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128, 0},
                               {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}}},
                     picture});
    // The masks put alpha in the lowest byte, then red, green and blue, so a decoder that assumes
    // the usual BGRA order fails. The third pixel keeps alpha 0 because the other two are not 0.
    cases.push_back({"32bit V5 bit fields with alpha",
                     {.HeaderSize = 124,
                      .Height = -1,
                      .BitCount = 32,
                      .Compression = 3,
                      .Masks = {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF},
                      .Rows = {{0x40, 255, 0, 0, 0x80, 0, 255, 0, 0, 0, 0, 255}}},
                     {Color32(255, 0, 0, 0x40), Color32(0, 255, 0, 0x80), Color32(0, 0, 255, 0)}});
    // The alpha mask is 0, so the 7 in each fourth byte belongs to no channel and the pixels must
    // be opaque.
    cases.push_back({"32bit V4 bit fields without alpha",
                     {.HeaderSize = 108,
                      .Height = -1,
                      .BitCount = 32,
                      .Compression = 3,
                      .Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0},
                      .Rows = {{0, 0, 255, 7, 0, 255, 0, 7, 255, 0, 0, 7}}},
                     {R, G, B}});
    cases.push_back({"32bit alpha bit fields",
                     {.Height = -1,
                      .BitCount = 32,
                      .Compression = 6,
                      .Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                      .Rows = {{0, 0, 255, 1, 0, 255, 0, 2, 255, 0, 0, 3}}},
                     {Color32(255, 0, 0, 1), Color32(0, 255, 0, 2), Color32(0, 0, 255, 3)}});
    // Bottom row in absolute mode (padded), top row as two runs.
    cases.push_back({"RLE8",
                     {.BitCount = 8,
                      .Compression = 1,
                      .Palette = kPalette,
                      .Data = {0, 3, 3, 4, 5, 0, 0, 0, 2, 0, 1, 2, 0, 1}},
                     {R, R, B, W, K, M}});
    // Bottom row one run of alternating nibbles; top row skips a pixel by a
    // delta (it keeps palette entry 0) and ends without end-of-bitmap.
    cases.push_back({"RLE4 with delta",
                     {.BitCount = 4,
                      .Compression = 2,
                      .Palette = {M, G, B, W, K},
                      .Data = {3, 0x34, 0, 0, 0, 2, 1, 0, 2, 0x12, 0, 0}},
                     {M, G, B, W, K, W}});
    return cases;
}

TEST(BmpCodec, DecodesEveryDepthAndOrientation) {
    for (const TDecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.Name);
        const TBitmap32 bmp = DecodeBmp(MakeBmp(c.Layout));
        EXPECT_EQ(bmp.Width(), 3);
        // The height comes from the expected pixels, as some cases have one row and top-down ones
        // store a negative height.
        EXPECT_EQ(bmp.Height(), int(c.Expected.size() / 3));
        EXPECT_EQ(Pixels(bmp), c.Expected);
    }
}

// Gives neighbouring pixels different colours, so swapped rows, columns or channels show up. Pixel
// (0, 0) has alpha 0; a sample needs further pixels with other alphas, or the decoder would make
// it opaque and a 32-bit round trip would not match. Above 5 columns the alpha exceeds 255 and
// wraps.
TBitmap32 Sample(int w, int h) {
    TBitmap32 bmp(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.SetPixel(x, y,
                         Color32(uint8_t(x * 40), uint8_t(y * 50), uint8_t(x + y), uint8_t(x * 60 + y)));
    return bmp;
}

TEST(BmpCodec, RoundTripsAt24And32Bits) {
    const TBitmap32 original = Sample(5, 3); // odd width: rows need padding at 24 bits
    const TBitmap32 back32 = DecodeBmp(EncodeBmp(original, TBmpBitDepth::bd32));
    EXPECT_EQ(back32, original);

    // 24-bit files carry no alpha, so the expected picture is the original with alpha raised to
    // 255.
    TBitmap32 opaque = original;
    for (int y = 0; y < opaque.Height(); ++y)
        for (int x = 0; x < opaque.Width(); ++x)
            opaque.SetPixel(x, y, opaque.Pixel(x, y) | 0xFF000000u);
    const std::vector<uint8_t> bytes24 = EncodeBmp(original, TBmpBitDepth::bd24);
    // 5 pixels take 15 bytes, padded to 16, for 3 rows after 54 bytes of headers: 102 in total.
    EXPECT_EQ(bytes24.size(), 54u + 16u * 3u);
    EXPECT_EQ(DecodeBmp(bytes24), opaque);
}

TEST(BmpCodec, WritesABottomUpInfoHeaderFile) {
    TBitmap32 bmp(1, 2);
    bmp.SetPixel(0, 0, Color32(1, 2, 3, 4)); // top row
    bmp.SetPixel(0, 1, Color32(5, 6, 7, 8));
    const std::vector<uint8_t> f = EncodeBmp(bmp, TBmpBitDepth::bd32);
    const std::vector<uint8_t> expected = {
        'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,        // file header
        40,  0,   0,  0, 1, 0, 0, 0, 2, 0, 0,  0, 1, 0, 32, 0, // size, width, height, planes, bits
        0,   0,   0,  0, 8, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, // BI_RGB, image size, resolution
        0,   0,   0,  0, 0, 0, 0, 0,                           // colours used, important
        7,   6,   5,  8, 3, 2, 1, 4};                          // bottom row first
    EXPECT_EQ(f, expected);
}

TEST(BmpCodec, StreamsReadFromThePositionAndStopAfterThePixels) {
    TMemoryStream stream;
    const uint8_t before[3] = {9, 9, 9};
    stream.WriteBuffer(before, 3);
    const TBitmap32 original = Sample(3, 2);
    SaveBmpToStream(original, stream, TBmpBitDepth::bd32);
    // The 3 leading bytes shift the file within the stream, so offsets in its header must count
    // from the BMP's first byte. The 3 trailing bytes show whether loading reads beyond the
    // pixels.
    const int64_t end = stream.Position();
    stream.WriteBuffer(before, 3);
    stream.SetPosition(3);
    EXPECT_EQ(LoadBmpFromStream(stream), original);
    EXPECT_EQ(stream.Position(), end);
}

TEST(BmpCodec, EmptyBitmapRoundTrips) {
    EXPECT_TRUE(DecodeBmp(EncodeBmp(TBitmap32(), TBmpBitDepth::bd24)).Empty());
}

// n runs of 255 pixels of entry 1, then end-of-bitmap.
std::vector<uint8_t> RleRuns(int n) {
    std::vector<uint8_t> data;
    for (int i = 0; i < n; ++i)
        data.insert(data.end(), {255, 1});
    data.insert(data.end(), {0, 1});
    return data;
}

TEST(BmpCodec, BadFilesRaiseImageErrors) {
    struct TBad {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Message;
    };
    // Takes the file by value, so rgb stays intact for the next case and calls can be nested to
    // change two fields.
    auto patched = [](std::vector<uint8_t> f, size_t at, uint32_t value, int bytes) {
        Put(f, at, value, bytes);
        return f;
    };
    // A valid 3 x 2 file at 24 bits: 54 header bytes and two rows of 12, 78 in all. The patched
    // cases each break this one.
    const std::vector<uint8_t> rgb =
        MakeBmp({.Rows = {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}}});
    const std::vector<TBad> cases = {
        {"empty", {}, "BMP: not a bitmap file"},
        {"not BM", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "BMP: not a bitmap file"},
        {"header cut",
         {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 3},
         "BMP: file is truncated"},
        {"header size", patched(rgb, 14, 200, 4), "BMP: unsupported header size 200"},
        {"bit depth", patched(rgb, 28, 7, 2), "BMP: unsupported bit depth 7"},
        {"embedded JPEG", patched(rgb, 30, 4, 4), "BMP: unsupported compression 4 at 24 bits"},
        {"RLE8 at 24 bits", patched(rgb, 30, 1, 4), "BMP: unsupported compression 1 at 24 bits"},
        {"negative width", patched(rgb, 18, uint32_t(-3), 4), "BMP: invalid width -3"},
        {"rows missing", patched(rgb, 22, 3, 4), "BMP: pixel data is truncated"},
        {"huge", patched(rgb, 18, 30000, 4), "BMP: pixel data is truncated"},
        {"too large", patched(patched(rgb, 18, 40000, 4), 22, 40000, 4),
         "BMP: picture size 40000 x 40000 is too large"},
        {"offset past end", patched(rgb, 10, 5000, 4), "BMP: pixel data is truncated"},
        {"offset inside header", patched(rgb, 10, 20, 4), "BMP: pixel data offset 20 is invalid"},
        {"empty masks", MakeBmp({.BitCount = 16, .Compression = 3, .Masks = {0, 0, 0}}),
         "BMP: bit field masks are empty"},
        {"RLE without end",
         MakeBmp({.BitCount = 8, .Compression = 1, .Palette = kPalette, .Data = {2, 0, 0}}),
         "BMP: RLE data is truncated"},
        {"RLE absolute run cut",
         MakeBmp({.BitCount = 8, .Compression = 1, .Palette = kPalette, .Data = {0, 9, 1}}),
         "BMP: RLE data is truncated"},
        {"RLE8 far larger than its codes",
         MakeBmp({.Width = 4096,
                  .Height = 4096,
                  .BitCount = 8,
                  .Compression = 1,
                  .Palette = kPalette,
                  .Data = RleRuns(539)}),
         "BMP: 1080 bytes of RLE data cannot make 4096 x 4096 pixels"},
        {"RLE4 far larger than its codes",
         MakeBmp({.Width = 2048,
                  .Height = 2048,
                  .BitCount = 4,
                  .Compression = 2,
                  .Palette = kPalette,
                  .Data = RleRuns(1000)}),
         "BMP: 2002 bytes of RLE data cannot make 2048 x 2048 pixels"},
    };
    // The messages are compared in full, so rewording an error in the codec means changing it
    // here. A case that decodes is recorded as a failure and the loop goes on; an exception of
    // another type ends the test.
    for (const TBad& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            DecodeBmp(c.Bytes);
            ADD_FAILURE() << "decoded";
        } catch (const EImageError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

TEST(BmpCodec, RleFilesMayBeFarSmallerThanTheirPixels) {
    // Every row of 2048 as eight runs of 255 and one of 8: about 100 pixels a byte.
    std::vector<uint8_t> rows;
    // A row takes 8 * 2 + 4 = 20 bytes for 2048 pixels, and 8 * 255 + 8 = 2048 fills it exactly.
    // The data has no end-of-bitmap code, just the end of the last row.
    for (int r = 0; r < 2048; ++r) {
        for (int i = 0; i < 8; ++i)
            rows.insert(rows.end(), {255, 1});
        rows.insert(rows.end(), {8, 2, 0, 0});
    }
    const TBitmap32 full = DecodeBmp(MakeBmp(
        {.Width = 2048, .Height = 2048, .BitCount = 8, .Compression = 1, .Palette = kPalette, .Data = rows}));
    // Column 2047 lies in the closing run of 8, which uses entry 2; column 0 lies in the first
    // run, which uses entry 1.
    EXPECT_EQ(full.Pixel(2047, 0), kPalette[2]);
    EXPECT_EQ(full.Pixel(0, 2047), kPalette[1]);
    // A small picture may be all background: nothing but end-of-bitmap.
    const TBitmap32 empty = DecodeBmp(MakeBmp({.Width = 1024,
                                               .Height = 1024,
                                               .BitCount = 8,
                                               .Compression = 1,
                                               .Palette = kPalette,
                                               .Data = {0, 1}}));
    EXPECT_EQ(empty.Pixel(1023, 1023), kPalette[0]);
}

TEST(BmpCodec, EveryTruncationFailsCleanly) {
    for (const TDecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> full = MakeBmp(c.Layout);
        // The last row's padding (up to 3 bytes) may be missing.
        const size_t rowPaddingAllowance = c.Layout.Rows.empty() ? 0 : 3;
        // Stops short of lengths that might lose only padding. With 3 bytes allowed, the longest
        // cut tried lacks 4 bytes, so at least one real pixel byte is gone. RLE data has no
        // padding and is tried down to one missing byte.
        for (size_t n = 0; n + rowPaddingAllowance < full.size(); ++n) {
            const std::vector<uint8_t> cut(full.begin(), full.begin() + n);
            EXPECT_THROW(DecodeBmp(cut), EImageError) << n;
        }
    }
}

TEST(BmpCodec, RespectsThePixelLimit) {
    const std::vector<uint8_t> f = EncodeBmp(Sample(4, 4), TBmpBitDepth::bd24);
    // The limit counts pixels and is inclusive: 4 x 4 = 16 is refused at 15 and accepted at 16.
    EXPECT_THROW(DecodeBmp(f.data(), f.size(), 15), EImageError);
    EXPECT_EQ(DecodeBmp(f.data(), f.size(), 16).Width(), 4);
}

} // namespace
