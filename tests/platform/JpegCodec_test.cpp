#include "platform/ExifOrientation.h"
#include "platform/JpegCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

TBitmap32 Gradient(int w, int h, uint8_t alpha = 255) {
    TBitmap32 bmp(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.SetPixel(x, y, Color32(uint8_t(x * 255 / (w - 1)), uint8_t(y * 255 / (h - 1)), 128, alpha));
    return bmp;
}

int MaxChannelDifference(const TBitmap32& a, const TBitmap32& b) {
    int worst = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(int((a.Pixel(x, y) >> shift) & 255) -
                                                 int((b.Pixel(x, y) >> shift) & 255)));
    return worst;
}

bool AllOpaque(const TBitmap32& b) {
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (AlphaComponent(b.Pixel(x, y)) != 255) return false;
    return true;
}

struct TRawOptions {
    bool AdobeMarker = true;                // libjpeg's default for CMYK
    std::vector<jpeg_scan_info> Scans = {}; // a progressive scan script
};

// A JPEG written straight through libjpeg in another colour space; samples
// holds components per pixel, row by row.
std::vector<uint8_t> EncodeRaw(int w, int h, int components, J_COLOR_SPACE space,
                               const std::vector<uint8_t>& samples, const TRawOptions& options = {}) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    cinfo.write_Adobe_marker = options.AdobeMarker;
    if (!options.Scans.empty()) {
        cinfo.scan_info = options.Scans.data();
        cinfo.num_scans = int(options.Scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(samples.data() + size_t(cinfo.next_scanline) * size_t(w * components));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

TEST(JpegCodec, RoundTripIsCloseAndOpaque) {
    const TBitmap32 original = Gradient(24, 17); // not a whole number of blocks
    for (int quality : {75, 95}) {
        SCOPED_TRACE(quality);
        const TBitmap32 back = DecodeJpeg(EncodeJpeg(original, quality));
        ASSERT_EQ(back.Width(), 24);
        ASSERT_EQ(back.Height(), 17);
        EXPECT_LE(MaxChannelDifference(original, back), quality == 95 ? 10 : 20);
        EXPECT_TRUE(AllOpaque(back));
    }
    // Alpha is dropped when encoding.
    EXPECT_TRUE(AllOpaque(DecodeJpeg(EncodeJpeg(Gradient(8, 8, 0)))));
}

TEST(JpegCodec, DefaultQualityIs75) {
    const TBitmap32 bmp = Gradient(16, 16);
    EXPECT_EQ(EncodeJpeg(bmp), EncodeJpeg(bmp, 75));
    EXPECT_NE(EncodeJpeg(bmp), EncodeJpeg(bmp, 90));
    EXPECT_EQ(EncodeJpeg(bmp, 0), EncodeJpeg(bmp, 1));
}

TEST(JpegCodec, DecodesGrayscaleAndCmyk) {
    std::vector<uint8_t> gray(8 * 8);
    for (size_t i = 0; i < gray.size(); ++i)
        gray[i] = uint8_t(i < 32 ? 40 : 200);
    const TBitmap32 g = DecodeJpeg(EncodeRaw(8, 8, 1, JCS_GRAYSCALE, gray));
    ASSERT_EQ(g.Width(), 8);
    for (TPoint p : {TPoint{2, 1}, TPoint{5, 6}}) {
        const TColor32 px = g.Pixel(p.X, p.Y);
        EXPECT_NEAR(BlueComponent(px), p.Y < 4 ? 40 : 200, 3);
        EXPECT_EQ(px, Color32(BlueComponent(px), BlueComponent(px), BlueComponent(px)));
    }

    // With an Adobe marker CMYK samples are inverted (255 is no ink), without
    // one they are not. Left half red (no cyan, full magenta and yellow),
    // right half a dark blue (full cyan and magenta, half black).
    struct TCmykCase {
        bool Adobe;
        uint8_t Red[4], Blue[4];
    };
    for (const TCmykCase& k : {TCmykCase{true, {255, 0, 0, 255}, {0, 0, 255, 128}},
                               TCmykCase{false, {0, 255, 255, 0}, {255, 255, 0, 127}}}) {
        SCOPED_TRACE(k.Adobe);
        std::vector<uint8_t> cmyk;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                cmyk.insert(cmyk.end(), x < 8 ? k.Red : k.Blue, (x < 8 ? k.Red : k.Blue) + 4);
        const TBitmap32 c = DecodeJpeg(EncodeRaw(16, 8, 4, JCS_CMYK, cmyk, {.AdobeMarker = k.Adobe}));
        ASSERT_EQ(c.Width(), 16);
        const TColor32 left = c.Pixel(3, 3), right = c.Pixel(12, 3);
        EXPECT_NEAR(RedComponent(left), 255, 4);
        EXPECT_NEAR(GreenComponent(left), 0, 4);
        EXPECT_NEAR(BlueComponent(left), 0, 4);
        EXPECT_NEAR(RedComponent(right), 0, 4);
        EXPECT_NEAR(GreenComponent(right), 0, 4);
        EXPECT_NEAR(BlueComponent(right), 128, 4);
        EXPECT_TRUE(AllOpaque(c));
    }
}

TEST(JpegCodec, TurnedWhileDecodedAsTheExifOrientationSays) {
    // more rows than one band of turned rows, and a last band part full;
    // colour and CMYK (which is converted row by row)
    TBitmap32 pattern(37, 45);
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 37; ++x)
            pattern.SetPixel(x, y, Color32(uint8_t(x * 7), uint8_t(y * 5), uint8_t((x ^ y) * 3)));
    std::vector<uint8_t> cmyk;
    for (int y = 0; y < 35; ++y)
        for (int x = 0; x < 21; ++x)
            cmyk.insert(cmyk.end(), {uint8_t(x * 12), uint8_t(y * 7), uint8_t(x * y), 40});
    for (const std::vector<uint8_t>& jpeg : {EncodeJpeg(pattern, 90), EncodeRaw(21, 35, 4, JCS_CMYK, cmyk)})
        for (int orientation = 0; orientation <= 9; ++orientation) {
            SCOPED_TRACE(orientation);
            TBitmap32 expected;
            ApplyExifOrientation(DecodeJpeg(jpeg), orientation, expected);
            EXPECT_TRUE(DecodeJpegTurned(jpeg.data(), jpeg.size(), orientation) == expected);
        }
}

// Every scan costs a pass over the whole coefficient buffer, so a file may
// not hold more than 500 of them. A valid script: the DC scan, then each AC
// coefficient alone, first at 1/128 precision and refined bit by bit.
TEST(JpegCodec, RefusesFilesWithTooManyScans) {
    auto script = [](int bands) {
        std::vector<jpeg_scan_info> scans = {{1, {0}, 0, 0, 0, 0}};
        for (int k = 1; k <= bands; ++k) {
            scans.push_back({1, {0}, k, k, 0, 7});
            for (int al = 6; al >= 0; --al)
                scans.push_back({1, {0}, k, k, al + 1, al});
        }
        return scans;
    };
    const std::vector<uint8_t> gray(8 * 8, 99);
    const TBitmap32 ok =
        DecodeJpeg(EncodeRaw(8, 8, 1, JCS_GRAYSCALE, gray, {.Scans = script(62)})); // 497 scans
    EXPECT_EQ(ok.Width(), 8);
    try {
        DecodeJpeg(EncodeRaw(8, 8, 1, JCS_GRAYSCALE, gray, {.Scans = script(63)})); // 505 scans
        ADD_FAILURE() << "decoded";
    } catch (const EImageError& e) {
        EXPECT_STREQ(e.what(), "JPEG: too many scans");
    }
}

TEST(JpegCodec, StreamsStopAfterTheEndMarker) {
    TMemoryStream stream;
    stream.WriteBuffer("xy", 2);
    const TBitmap32 original = Gradient(9, 9);
    SaveJpegToStream(original, stream);
    const int64_t end = stream.Position();
    stream.WriteBuffer("trailing", 8);
    stream.SetPosition(2);
    const TBitmap32 back = LoadJpegFromStream(stream);
    EXPECT_EQ(back.Width(), 9);
    EXPECT_EQ(stream.Position(), end);
}

// Offset of the SOF0 segment's height field.
size_t FrameHeaderSizeField(const std::vector<uint8_t>& f) {
    for (size_t i = 2; i + 9 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == 0xC0) return i + 5;
    return 0;
}

TEST(JpegCodec, BadFilesRaiseImageErrors) {
    const std::vector<uint8_t> good = EncodeJpeg(Gradient(64, 64));
    auto expectError = [](const std::vector<uint8_t>& bytes, const char* containing) {
        try {
            DecodeJpeg(bytes);
            ADD_FAILURE() << "decoded";
        } catch (const EImageError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("JPEG: ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(containing), std::string::npos) << e.what();
        }
    };
    expectError({}, "");
    expectError({0xFF, 0xD8}, "");
    expectError({0xFF, 0xD8, 0xFF, 0xD9}, "");
    // Cut inside the entropy-coded data: an error, not a grey lower half.
    expectError(std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() * 2 / 3)),
                "premature end of data segment");
    std::vector<uint8_t> corrupt = good;
    for (size_t i = corrupt.size() / 2; i < corrupt.size() - 2; ++i)
        corrupt[i] = uint8_t(i * 37);
    expectError(corrupt, "");

    // A frame header asking for 30000 x 30000 is refused before anything is allocated.
    std::vector<uint8_t> huge = good;
    const size_t at = FrameHeaderSizeField(huge);
    ASSERT_NE(at, 0u);
    huge[at] = huge[at + 2] = 0x75;
    huge[at + 1] = huge[at + 3] = 0x30;
    expectError(huge, "picture size 30000 x 30000 is too large");
    EXPECT_THROW(DecodeJpeg(good.data(), good.size(), 64 * 64 - 1), EImageError);

    // Every cut of the header fails cleanly.
    for (size_t n = 0; n < at + 10; ++n)
        EXPECT_THROW(DecodeJpeg(std::vector<uint8_t>(good.begin(), good.begin() + long(n))), EImageError)
            << n;

    EXPECT_THROW(EncodeJpeg(TBitmap32()), EImageError);
}

TEST(JpegCodec, AMissingEndMarkerAfterTheLastRowIsAccepted) {
    std::vector<uint8_t> f = EncodeJpeg(Gradient(16, 16));
    ASSERT_EQ(f[f.size() - 2], 0xFF);
    ASSERT_EQ(f.back(), 0xD9);
    f.resize(f.size() - 2);
    EXPECT_EQ(DecodeJpeg(f).Width(), 16);
}

} // namespace
