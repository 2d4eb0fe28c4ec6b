#include "platform/ExifOrientation.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// SOI, an APP1 block holding "Exif\0\0" and a TIFF block with IFD0 entries
// (tag, type, count, value) in the byte order asked, then an SOS marker.
std::vector<uint8_t> ExifJpeg(bool little, std::vector<std::array<uint32_t, 4>> entries) {
    std::vector<uint8_t> tiff;
    const auto put16 = [&](uint32_t v) {
        if (little) {
            tiff.push_back(uint8_t(v));
            tiff.push_back(uint8_t(v >> 8));
        } else {
            tiff.push_back(uint8_t(v >> 8));
            tiff.push_back(uint8_t(v));
        }
    };
    const auto put32 = [&](uint32_t v) {
        if (little) {
            put16(v & 0xFFFF);
            put16(v >> 16);
        } else {
            put16(v >> 16);
            put16(v & 0xFFFF);
        }
    };
    tiff.push_back(little ? 'I' : 'M');
    tiff.push_back(little ? 'I' : 'M');
    put16(42);
    put32(8);
    put16(uint32_t(entries.size()));
    for (const auto& e : entries) {
        put16(e[0]);
        put16(e[1]);
        put32(e[2]);
        put16(e[3]); // short value first, then padding
        put16(0);
    }
    put32(0);
    std::vector<uint8_t> out{0xFF, 0xD8, 0xFF, 0xE1};
    const size_t length = 2 + 6 + tiff.size();
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(length));
    for (const char c : std::string("Exif\0\0", 6))
        out.push_back(uint8_t(c));
    out.insert(out.end(), tiff.begin(), tiff.end());
    for (const uint8_t b : {0xFF, 0xDA, 0x00, 0x02, 0x00, 0x00})
        out.push_back(b);
    return out;
}

int Orientation(const std::vector<uint8_t>& bytes) {
    return JpegExifOrientation(bytes.data(), bytes.size());
}

TEST(ExifOrientation, ReadsTheTagOrFallsBackToUpright) {
    EXPECT_EQ(Orientation(ExifJpeg(true, {{0x0112, 3, 1, 6}})), 6);
    EXPECT_EQ(Orientation(ExifJpeg(false, {{0x0112, 3, 1, 8}})), 8);
    // after other tags
    EXPECT_EQ(Orientation(ExifJpeg(true, {{0x010F, 2, 4, 0}, {0x0110, 2, 4, 0}, {0x0112, 3, 1, 3}})), 3);
    EXPECT_EQ(Orientation(ExifJpeg(true, {{0x0112, 3, 1, 9}})), 1); // out of range
    EXPECT_EQ(Orientation(ExifJpeg(true, {{0x0112, 4, 1, 6}})), 1); // not a short
    EXPECT_EQ(Orientation(ExifJpeg(true, {{0x010F, 2, 4, 0}})), 1); // no orientation
    // an APP0 first, as most cameras write, is stepped over
    std::vector<uint8_t> withApp0 = ExifJpeg(true, {{0x0112, 3, 1, 5}});
    const uint8_t app0[] = {0xFF, 0xE0, 0x00, 0x04, 'J', 'F'};
    withApp0.insert(withApp0.begin() + 2, std::begin(app0), std::end(app0));
    EXPECT_EQ(Orientation(withApp0), 5);

    std::vector<uint8_t> damaged = ExifJpeg(true, {{0x0112, 3, 1, 6}});
    damaged[4] = 0x7F; // block longer than the file
    EXPECT_EQ(Orientation(damaged), 1);
    // the TIFF block starts at byte 12: its first IFD's offset at 16, the
    // IFD's entry count at 20
    std::vector<uint8_t> farIfd = ExifJpeg(true, {{0x0112, 3, 1, 6}});
    farIfd[16] = 0xF0; // past the block
    EXPECT_EQ(Orientation(farIfd), 1);
    std::vector<uint8_t> manyEntries = ExifJpeg(true, {{0x010F, 2, 4, 0}});
    manyEntries[20] = 0xFF; // 255 entries: the block ends first
    EXPECT_EQ(Orientation(manyEntries), 1);
    std::vector<uint8_t> notExif = ExifJpeg(true, {{0x0112, 3, 1, 6}});
    notExif[6] = 'X';
    EXPECT_EQ(Orientation(notExif), 1);
    EXPECT_EQ(Orientation({0xFF, 0xD8, 0xFF, 0xDA, 0, 2}), 1);
    EXPECT_EQ(Orientation({'B', 'M', 0, 0, 0, 0}), 1);
    EXPECT_EQ(JpegExifOrientation(nullptr, 0), 1);
}

TEST(ExifOrientation, EachValueShowsThePictureUpright) {
    // 3 x 2, every pixel its own value: a b c / d e f
    TBitmap32 source(3, 2);
    for (int i = 0; i < 6; ++i)
        source.SetPixel(i % 3, i / 3, TColor32('a' + i));
    const struct {
        int Orientation;
        const char* Rows; // the rows of the upright picture, '/' between
    } cases[] = {
        {1, "abc/def"},  {2, "cba/fed"},  {3, "fed/cba"},  {4, "def/abc"}, {5, "ad/be/cf"},
        {6, "da/eb/fc"}, {7, "fc/eb/da"}, {8, "cf/be/ad"}, {0, "abc/def"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Orientation);
        TBitmap32 upright;
        ApplyExifOrientation(source, c.Orientation, upright);
        std::string rows;
        for (int y = 0; y < upright.Height(); ++y) {
            if (y) rows += '/';
            for (int x = 0; x < upright.Width(); ++x)
                rows += char(upright.Pixel(x, y));
        }
        EXPECT_EQ(rows, c.Rows);
    }
}

} // namespace
