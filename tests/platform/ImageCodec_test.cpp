/*
 * Encodes one small bitmap as BMP and JPEG, adds a hand-written GIF, and checks that the format is
 * recognised from the leading bytes and that a single decode call handles all three. Input that is
 * too short or of no known format must give ifUnknown when sniffed or EImageError when decoded.
 */
#include "platform/BmpCodec.h"
#include "platform/GifCodec.h"
#include "platform/ImageCodec.h"
#include "platform/JpegCodec.h"

#include <gtest/gtest.h>

namespace {

TEST(ImageCodec, SniffsTheFormatAndDecodesTheFirstPicture) {
    TBitmap32 bmp(5, 4);
    bmp.Clear(Color32(10, 20, 30, 40));
    const std::vector<uint8_t> asBmp = EncodeBmp(bmp, TBmpBitDepth::bd32), asJpeg = EncodeJpeg(bmp);
    // 1 x 1 GIF, one black pixel.
    const std::vector<uint8_t> asGif = {'G', 'I', 'F', '8', '7', 'a', 1,   0,    1, 0, 0x80, 0,
                                        0,   0,   0,   0,   255, 255, 255, 0x2C, 0, 0, 0,    0,
                                        1,   0,   1,   0,   0,   2,   2,   0x44, 1, 0, 0x3B};
    EXPECT_EQ(SniffImageFormat(asBmp.data(), asBmp.size()), TImageFormat::ifBmp);
    EXPECT_EQ(SniffImageFormat(asJpeg.data(), asJpeg.size()), TImageFormat::ifJpeg);
    EXPECT_EQ(SniffImageFormat(asGif.data(), asGif.size()), TImageFormat::ifGif);
    const uint8_t gif7[] = {'G', 'I', 'F', '7'};
    EXPECT_EQ(SniffImageFormat(gif7, 4), TImageFormat::ifUnknown);
    EXPECT_EQ(SniffImageFormat(asJpeg.data(), 1), TImageFormat::ifUnknown);

    // The 32-bit BMP must match exactly, alpha 40 included; JPEG is lossy and drops alpha, so only
    // its width is compared.
    EXPECT_EQ(DecodeImage(asBmp), bmp);
    EXPECT_EQ(DecodeImage(asJpeg).Width(), 5);
    const TBitmap32 gif = DecodeImage(asGif);
    EXPECT_EQ(gif.Width(), 1);
    EXPECT_EQ(gif.Pixel(0, 0), Color32(0, 0, 0));

    EXPECT_THROW(DecodeImage(std::vector<uint8_t>{1, 2, 3}), EImageError);
    EXPECT_THROW(DecodeImage(std::vector<uint8_t>{'B', 'M', 0}), EImageError);
    // The picture has 5 x 4 = 20 pixels, one more than this limit.
    EXPECT_THROW(DecodeImage(asJpeg.data(), asJpeg.size(), 19), EImageError);
}

} // namespace
