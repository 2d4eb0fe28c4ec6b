/*
 * Writes small pictures to a temporary folder and loads them by path, checking that a phone's
 * orientation mark is applied, that alpha survives, and that a failure names the file. The
 * sideways JPEG built by the helper serves the upright test and also, cut short or under a pixel
 * cap, the error test.
 */
#include "game/PhotoPicture.h"

#include <gtest/gtest.h>

#include "game/PhotoTestSupport.h"
#include "platform/JpegCodec.h"
#include "platform/PngWebpCodec.h"
#include "platform/Streams.h"

namespace {

using TPhotoPictureFiles = TPhotoFolderTest;

// A 40 x 20 photo as a phone stores it when held upright: sideways, left
// half red, right half blue, with orientation 6 (turn 90 clockwise to show).
std::vector<uint8_t> SidewaysPhoneJpeg() {
    TBitmap32 stored(40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            stored.SetPixel(x, y, x < 20 ? Color32(220, 20, 20) : Color32(20, 20, 220));
    std::vector<uint8_t> jpeg = EncodeJpeg(stored, 95);
    const uint8_t app1[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                            1,    0,    0x12, 0x01, 3,   0,   1,   0,   0, 0, 6,   0,   0,  0, 0, 0, 0, 0};
    // Offset 2 is just behind the start marker that opens a JPEG, where the orientation block has
    // to stand ahead of the image data.
    jpeg.insert(jpeg.begin() + 2, std::begin(app1), std::end(app1));
    return jpeg;
}

TEST_F(TPhotoPictureFiles, APhonePhotoComesOutUpright) {
    const std::vector<uint8_t> jpeg = SidewaysPhoneJpeg();
    WriteFileAtomically(Path("phone.jpg"), jpeg.data(), jpeg.size());
    const TBitmap32 picture = LoadPhotoPicture(Path("phone.jpg"));
    ASSERT_EQ(picture.Width(), 20);
    ASSERT_EQ(picture.Height(), 40);
    // the stored left half (red) is on top once turned clockwise
    EXPECT_GT(RedComponent(picture.Pixel(10, 5)), 180);
    // JPEG is lossy, so the colours are held to bounds. Rows 5 and 35 lie well away from the seam
    // at row 20.
    EXPECT_LT(BlueComponent(picture.Pixel(10, 5)), 70);
    EXPECT_GT(BlueComponent(picture.Pixel(10, 35)), 180);
}

TEST_F(TPhotoPictureFiles, PngIsReadWithItsAlpha) {
    TBitmap32 shot(7, 4);
    // Alpha runs from 128 to 155, so no pixel is opaque and a loader that drops alpha fails. PNG
    // is lossless, which allows the exact comparison below.
    for (int i = 0; i < 28; ++i)
        shot.SetPixel(i % 7, i / 7, Color32(uint8_t(9 * i), 100, uint8_t(255 - i), uint8_t(128 + i)));
    const std::vector<uint8_t> png = EncodePng(shot);
    WriteFileAtomically(Path("shot.png"), png.data(), png.size());
    EXPECT_EQ(LoadPhotoPicture(Path("shot.png")), shot);
}

TEST_F(TPhotoPictureFiles, BadFilesGiveAMessageNamingTheFile) {
    const std::vector<uint8_t> jpeg = SidewaysPhoneJpeg();
    WriteFileAtomically(Path("notes.jpg"), "just text", 9);
    WriteFileAtomically(Path("cut.jpg"), jpeg.data(), jpeg.size() / 2);
    WriteFileAtomically(Path("phone.jpg"), jpeg.data(), jpeg.size());
    // Gives back the message, or a text that no expected error matches when the file loads.
    const auto error = [](const std::string& file, int64_t cap = kMaxPicturePixels) -> std::string {
        try {
            LoadPhotoPicture(file, cap);
        } catch (const EPhotoPictureError& e) {
            return e.what();
        }
        return "(loaded)";
    };
    EXPECT_EQ(error(Path("notes.jpg")),
              Path("notes.jpg") + ": not a picture Velmora Jigsaw can read (JPEG, PNG, WebP, BMP or GIF)");
    EXPECT_EQ(error(Path("gone.jpg")), Path("gone.jpg") + ": the picture cannot be read");
    EXPECT_EQ(error(Path("cut.jpg")).rfind(Path("cut.jpg") + ": JPEG", 0), 0u) << error(Path("cut.jpg"));
    // The picture has 40 * 20 = 800 pixels: a cap of 799 refuses it and a cap of 800 lets it
    // through, so the limit itself is allowed.
    EXPECT_EQ(error(Path("phone.jpg"), 799).rfind(Path("phone.jpg") + ": JPEG", 0), 0u)
        << error(Path("phone.jpg"), 799);
    EXPECT_EQ(error(Path("phone.jpg"), 800), "(loaded)");
}

} // namespace
