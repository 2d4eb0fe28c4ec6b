/*
 * Builds GIF files in memory, decodes them and compares the resulting frames with known fields and
 * pixels. One file comes from giflib's encoder and has two frames that differ in palette,
 * interlacing, transparency, delay and disposal; the other is written by hand, 35 bytes long, so
 * that bytes at fixed offsets can be patched or removed. The cases use them for whole, truncated
 * and damaged input, for a pixel limit and for reading from the middle of a stream. Failures are
 * expected as EImageError.
 */
#include "platform/GifCodec.h"

#include <gtest/gtest.h>

#include <gif_lib.h>

namespace {

constexpr TColor32 K = Color32(0, 0, 0), R = Color32(255, 0, 0), G = Color32(0, 255, 0),
                   B = Color32(0, 0, 255), W = Color32(255, 255, 255), P = Color32(255, 0, 255);

// giflib hands each piece of output to this callback; UserData is the vector given to EGifOpen. A
// return value other than count would tell giflib that the write failed.
int WriteToVector(GifFileType* gif, const GifByteType* data, int count) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

// Screen 4 x 6, global palette black, red, green, blue, background green.
// Frame 1: 4 x 3 at (0, 0), delay 10, disposal 1, index (x + y) % 4.
// Frame 2: 2 x 5 at (1, 1), interlaced, local palette white, magenta,
// delay 25, disposal 2, index 1 transparent, index (x + y) % 2.
std::vector<uint8_t> TwoFrameGif() {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
    // Has to precede the screen descriptor, because giflib writes the signature together with it;
    // graphic control extensions belong to GIF89a.
    EGifSetGifVersion(gif, true);
    GifColorType global[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* globalMap = GifMakeMapObject(4, global);
    EGifPutScreenDesc(gif, 4, 6, 8, 2, globalMap);
    // giflib has made its own copy of the map, so this one can be freed at once; the same holds
    // for localMap below.
    GifFreeMapObject(globalMap);

    // A graphic control extension applies to the image that follows it, so call this just before
    // the EGifPutImageDesc it is meant for.
    auto putControl = [&](int delay, int disposal, int transparent) {
        GraphicsControlBlock gcb{disposal, false, delay, transparent};
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
    };
    putControl(10, 1, NO_TRANSPARENT_COLOR);
    EGifPutImageDesc(gif, 0, 0, 4, 3, false, nullptr);
    for (int y = 0; y < 3; ++y) {
        GifPixelType line[4];
        for (int x = 0; x < 4; ++x)
            line[x] = GifPixelType((x + y) % 4);
        EGifPutLine(gif, line, 4);
    }

    putControl(25, 2, 1);
    GifColorType local[2] = {{255, 255, 255}, {255, 0, 255}};
    ColorMapObject* localMap = GifMakeMapObject(2, local);
    EGifPutImageDesc(gif, 1, 1, 2, 5, true, localMap);
    GifFreeMapObject(localMap);
    // With five rows, every 8th from 0 gives row 0, every 8th from 4 gives 4, every 4th from 2
    // gives 2, and every 2nd from 1 gives 1 and 3. The line is computed from the picture row y,
    // not from the order of writing.
    for (int y : {0, 4, 2, 1, 3}) { // interlaced rows go in pass order
        GifPixelType line[2] = {GifPixelType(y % 2), GifPixelType((y + 1) % 2)};
        EGifPutLine(gif, line, 2);
    }
    EGifCloseFile(gif, &error);
    return out;
}

std::vector<TColor32> Pixels(const TBitmap32& b) {
    return std::vector<TColor32>(b.Bits(), b.Bits() + size_t(b.Width()) * size_t(b.Height()));
}

// Shared with the truncation test, so a first frame that survives a cut has to match in full. Row
// y starts at index y: K R G B, then R G B K, then G B K R.
void ExpectFirstFrame(const TGifFrame& f) {
    EXPECT_EQ(f.Left, 0);
    EXPECT_EQ(f.Top, 0);
    EXPECT_EQ(f.Width, 4);
    EXPECT_EQ(f.Height, 3);
    EXPECT_EQ(f.Delay, 10);
    EXPECT_EQ(f.Disposal, 1);
    EXPECT_FALSE(f.Transparent);
    EXPECT_EQ(f.TransparentIndex, -1);
    EXPECT_FALSE(f.Interlaced);
    EXPECT_FALSE(f.LocalPalette);
    EXPECT_EQ(f.Palette, (std::vector<TColor32>{K, R, G, B}));
    EXPECT_EQ(Pixels(f.Bitmap), (std::vector<TColor32>{K, R, G, B, R, G, B, K, G, B, K, R}));
}

TEST(GifCodec, DecodesEveryFrameAsStored) {
    const TGifImage gif = DecodeGif(TwoFrameGif());
    EXPECT_EQ(gif.Width, 4);
    EXPECT_EQ(gif.Height, 6);
    EXPECT_EQ(gif.BackgroundIndex, 2);
    EXPECT_TRUE(gif.HasBackgroundColor);
    EXPECT_EQ(gif.BackgroundColor, G);
    ASSERT_EQ(gif.Frames.size(), 2u);
    ExpectFirstFrame(gif.Frames[0]);

    const TGifFrame& f = gif.Frames[1];
    EXPECT_EQ(f.Left, 1);
    EXPECT_EQ(f.Top, 1);
    EXPECT_EQ(f.Width, 2);
    EXPECT_EQ(f.Height, 5);
    EXPECT_EQ(f.Delay, 25);
    EXPECT_EQ(f.Disposal, 2);
    EXPECT_TRUE(f.Transparent);
    EXPECT_EQ(f.TransparentIndex, 1);
    // The palette colour at the transparent index is still reported here, although the bitmap
    // holds 0 at those pixels.
    EXPECT_EQ(f.TransparentColor, P);
    EXPECT_TRUE(f.Interlaced);
    EXPECT_TRUE(f.LocalPalette);
    EXPECT_EQ(f.Palette, (std::vector<TColor32>{W, P}));
    // Rows back in picture order; the transparent index is transparent black.
    EXPECT_EQ(Pixels(f.Bitmap), (std::vector<TColor32>{W, 0, 0, W, W, 0, 0, W, W, 0}));
}

// GIF89a, 1 x 1, two-colour global table, one black pixel.
const std::vector<uint8_t> kTinyGif = {'G', 'I', 'F', '8', '9', 'a', 1,   0,    1, 0, 0x80, 0,
                                       0,   0,   0,   0,   255, 255, 255, 0x2C, 0, 0, 0,    0,
                                       1,   0,   1,   0,   0,   2,   2,   0x44, 1, 0, 0x3B};

TEST(GifCodec, HandWrittenFileWithAndWithoutTrailer) {
    // Dropping one byte removes just the 0x3B trailer; consumed must then equal the shorter
    // length.
    for (size_t drop : {0, 1}) {
        const std::vector<uint8_t> f(kTinyGif.begin(), kTinyGif.end() - long(drop));
        size_t consumed = 0;
        const TGifImage gif = DecodeGif(f.data(), f.size(), TBitmap32::kMaxPixels, &consumed);
        ASSERT_EQ(gif.Frames.size(), 1u);
        EXPECT_EQ(Pixels(gif.Frames[0].Bitmap), std::vector<TColor32>{K});
        EXPECT_EQ(gif.Frames[0].Delay, 0); // no graphic control extension
        EXPECT_EQ(consumed, f.size());
    }
}

TEST(GifCodec, StreamsStopAfterTheTrailer) {
    const std::vector<uint8_t> bytes = TwoFrameGif();
    TMemoryStream stream;
    stream.WriteBuffer("ab", 2);
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.WriteBuffer("cd", 2);
    // Decoding starts at the current position, here after "ab", and must leave the stream right
    // before "cd".
    stream.SetPosition(2);
    EXPECT_EQ(LoadGifFromStream(stream).Frames.size(), 2u);
    EXPECT_EQ(stream.Position(), int64_t(2 + bytes.size()));
}

TEST(GifCodec, TruncatedFilesFailOrKeepTheWholeFramesBeforeTheCut) {
    const std::vector<uint8_t> full = TwoFrameGif();
    for (size_t n = 0; n < full.size(); ++n) {
        const std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
        try {
            const TGifImage gif = DecodeGif(cut);
            // Only a cut between records is taken as a missing trailer.
            if (n + 1 == full.size()) {
                EXPECT_EQ(gif.Frames.size(), 2u);
            } else {
                // A shorter cut can hold the complete first frame but never the complete second
                // one.
                ASSERT_EQ(gif.Frames.size(), 1u) << n;
                ExpectFirstFrame(gif.Frames[0]);
            }
        } catch (const EImageError& e) {
            // rfind with start position 0 matches only at the beginning, so this is a prefix test.
            EXPECT_EQ(std::string(e.what()).rfind("GIF: ", 0), 0u) << e.what();
        }
    }
}

TEST(GifCodec, BadFilesRaiseImageErrors) {
    struct TBad {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Message;
    };
    // Takes f by value, so kTinyGif stays unchanged, and overwrites in place without altering the
    // length. The offsets used below are 19 for the image separator, 24 to 27 for frame width and
    // height, and 29 for the LZW code size. The bytes 0x80 0x3E are little-endian 0x3E80, which is
    // 16000.
    auto patched = [](std::vector<uint8_t> f, size_t at, std::vector<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), f.begin() + long(at));
        return f;
    };
    std::vector<uint8_t> noTable = kTinyGif;
    // Byte 10 carries the table flag and bytes 13 to 18 the two RGB entries. Both have to go, or
    // the image descriptor would be read as colours.
    noTable[10] = 0; // no global table, the image follows the screen at once
    noTable.erase(noTable.begin() + 13, noTable.begin() + 19);
    const std::vector<TBad> cases = {
        {"empty", {}, "GIF: not a GIF file"},
        {"not a GIF", {'G', 'I', 'F', '7', '9', 'a', 0, 0}, "GIF: not a GIF file"},
        {"no image", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, "GIF: file holds no image"},
        {"no colour table", noTable, "GIF: frame has no colour table"},
        {"frame larger than its data", patched(kTinyGif, 24, {0x80, 0x3E, 0x80, 0x3E}),
         "GIF: frame of 16000 x 16000 is larger than its data"},
        {"bad record", patched(kTinyGif, 19, {0x77}), nullptr},
        {"bad LZW code size", patched(kTinyGif, 29, {12}), nullptr},
    };
    for (const TBad& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            DecodeGif(c.Bytes);
            ADD_FAILURE() << "decoded";
        } catch (const EImageError& e) {
            // A null Message leaves only the prefix to be checked.
            if (c.Message) {
                EXPECT_STREQ(e.what(), c.Message);
            }
            EXPECT_EQ(std::string(e.what()).rfind("GIF: ", 0), 0u) << e.what();
        }
    }
    const std::vector<uint8_t> two = TwoFrameGif();
    // The limit of 11 pixels is one less than the first frame's 4 x 3 = 12.
    EXPECT_THROW(DecodeGif(two.data(), two.size(), 11), EImageError);
}

} // namespace
