/*
 * Checks the PNG and WebP decoders on one small picture held in memory. The picture is encoded to
 * both formats, each signature check must accept its own format and refuse the other, and decoding
 * must give back an equal bitmap. Truncated data and a pixel limit below the picture's size must
 * end in EImageError.
 */
#include "platform/PngWebpCodec.h"

#include <gtest/gtest.h>

#include <webp/encode.h>

#include <cstring>
#include <vector>

namespace {

// 5 x 3 with every pixel different and alpha varying.
TBitmap32 Sample() {
    // Alpha falls from 255 at the first pixel to 255 - 30 * 6 = 75 at the last. None reaches 0,
    // where lossless WebP may change the hidden colour and spoil the exact comparison.
    TBitmap32 b(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            b.SetPixel(
                x, y,
                Color32(uint8_t(40 * x), uint8_t(70 * y), uint8_t(x * y * 9), uint8_t(255 - 30 * (x + y))));
    return b;
}

std::vector<uint8_t> LosslessWebpOf(const TBitmap32& b) {
    uint8_t* data = nullptr;
    const size_t size = WebPEncodeLosslessBGRA(reinterpret_cast<const uint8_t*>(b.Bits()), b.Width(),
                                               b.Height(), b.Width() * 4, &data);
    std::vector<uint8_t> out(data, data + size);
    // The buffer belongs to libwebp, so it is copied first and then released with the library's
    // own function.
    WebPFree(data);
    return out;
}

TEST(PngWebpCodec, DecodesExactlyAndRefusesDamageAndOversize) {
    const TBitmap32 sample = Sample();
    const std::vector<uint8_t> png = EncodePng(sample), webp = LosslessWebpOf(sample);
    ASSERT_TRUE(IsPngData(png.data(), png.size()));
    ASSERT_TRUE(IsWebpData(webp.data(), webp.size()));
    EXPECT_FALSE(IsPngData(webp.data(), webp.size()));
    EXPECT_FALSE(IsWebpData(png.data(), png.size()));
    EXPECT_EQ(DecodePng(png.data(), png.size()), sample);
    EXPECT_EQ(DecodeWebp(webp.data(), webp.size()), sample);

    EXPECT_THROW(DecodePng(png.data(), png.size() / 2), EImageError);
    EXPECT_THROW(DecodeWebp(webp.data(), webp.size() / 2), EImageError);
    EXPECT_THROW(DecodePng(png.data(), png.size(), 14), EImageError); // 15 pixels
    EXPECT_THROW(DecodeWebp(webp.data(), webp.size(), 14), EImageError);
    // The limit is inclusive: 5 * 3 = 15 pixels pass at 15 and are refused at 14.
    EXPECT_EQ(DecodePng(png.data(), png.size(), 15).Width(), 5);
}

} // namespace
