// The extra-images block and its merge into a project.
#include <gtest/gtest.h>

#include "PackageTestUtil.h"
#include "package/uExecData.h"
#include "package/uExtImgs.h"
#include "platform/BmpCodec.h"
#include "platform/JpegCodec.h"

using namespace pkgtest;

namespace {

// The size field counts only the image data, not the ID, type and format bytes that stand between
// it and the data.
Bytes Record(uint32_t id, uint8_t type, uint8_t format, const std::vector<uint8_t>& data) {
    return Bytes().u16(3242).i32(int32_t(data.size())).i32(int32_t(id)).u8(type).u8(format).raw(data);
}

void LoadBlock(TExtJigsawImages& images, const Bytes& b) {
    TMemoryStream s(b.v);
    s.SetPosition(s.Size()); // reading starts at the first byte whatever the position
    images.LoadFromStream(s);
}

} // namespace

TEST(ExtImgs, ReadsRecordsUpToTheEnd) {
    // Marker 3240 opens the block and 3241 ends it. Record 9 follows the unknown tag, so it is
    // found only if the skip lands exactly; record 10 lies past the end tag and must not appear.
    // That leaves 7, 8 and 9.
    auto jpeg = Jpeg(8, 8);
    Bytes b;
    b.u16(3240).raw(Record(7, 0, 1, jpeg).v).raw(Record(8, 1, 0, {}).v);
    b.u16(5000).i32(3).raw({1, 2, 3}); // unknown: skipped by its size
    b.raw(Record(9, 0, 1, {5}).v).u16(3241).i32(0).raw(Record(10, 0, 1, {6}).v);
    TExtJigsawImages images;
    LoadBlock(images, b);
    ASSERT_EQ(images.Count(), 3);
    EXPECT_EQ(images.Items(0).ImageID, 7u);
    EXPECT_EQ(images.Items(0).ImgFormat, ifJPEG);
    EXPECT_EQ(images.Items(0).Stream().Bytes(), jpeg);
    EXPECT_EQ(images.Items(1).ImgType, itWallpaper);
    EXPECT_EQ(images.Items(1).Stream().Size(), 0);
    EXPECT_EQ(images.Items(2).ImageID, 9u);

    // no end record: the end of the stream ends the block
    Bytes open;
    open.u16(3240).raw(Record(1, 0, 1, {1}).v);
    LoadBlock(images, open);
    // The collection still held three images, so a count of 1 shows that a load replaces them
    // instead of appending.
    EXPECT_EQ(images.Count(), 1);
    // no marker: nothing
    LoadBlock(images, Bytes().u16(3241).i32(0));
    EXPECT_EQ(images.Count(), 0);

    // written back, the block reads the same
    TExtJigsawImages a, c;
    LoadBlock(a, b);
    TMemoryStream out;
    a.SaveToStream(out);
    // The stream was just written and is not rewound here; this works because LoadFromStream
    // begins at the first byte by itself.
    c.LoadFromStream(out);
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Items(0).Stream().Bytes(), jpeg);
}

// The pictures start as 1, 0x10000, 2, 0x20000. The merge keeps the wallpapers in their order,
// drops both puzzles and appends the three images, which gives five.
TEST(ExtImgs, MergeReplacesThePuzzlePictures) {
    TJigsawProject2 p;
    p.AddPicture(pkPuzzle, 1);
    p.AddPicture(pkWallpaper, 0x10000);
    p.AddPicture(pkPuzzle, 2);
    p.AddPicture(pkWallpaper, 0x20000);
    // Index 3 is wallpaper 0x20000. Once the puzzles are gone it sits at index 1, so the index has
    // to be moved along with it.
    p.WallpaperIndex = 3;
    // Picture 1 comes back under the same ID, so this altered minimum shows whether its old range
    // survives. It must be replaced by 0..24.
    p.FindPieceRange(1)->Min = 100;

    TExtJigsawImages images;
    auto jpeg = Jpeg(32, 24);
    for (uint32_t id : {1u, 500u}) {
        TExtJigsawImage& image = images.Add();
        image.ImageID = id;
        image.ImgFormat = ifJPEG;
        Put(image.Stream(), jpeg);
    }
    TExtJigsawImage& bmp = images.Add();
    bmp.ImageID = 501;
    bmp.ImgFormat = ifBMP;
    Put(bmp.Stream(), EncodeBmp(Gradient(6, 4), TBmpBitDepth::bd32));

    p.Assign(images);
    ASSERT_EQ(p.Pictures.size(), 5u);
    EXPECT_EQ(p.Pictures[0]->ID, 0x10000u);
    EXPECT_EQ(p.Pictures[1]->ID, 0x20000u);
    EXPECT_EQ(p.WallpaperIndex, 1) << "the same wallpaper at its new index";
    EXPECT_EQ(p.Pictures[2]->ID, 1u);
    EXPECT_EQ(p.Pictures[2]->Name, "Image#0");
    EXPECT_EQ(p.Pictures[3]->Name, "Image#1");
    EXPECT_EQ(p.Pictures[2]->Data.Bytes(), jpeg);
    EXPECT_EQ(p.Pictures[2]->Data.Position(), 0);
    EXPECT_EQ(p.FindPieceRange(1)->Min, 0);
    EXPECT_EQ(p.FindPieceRange(1)->Max, 24);
    EXPECT_EQ(p.FindPieceRange(500)->Max, 24);
    EXPECT_EQ(p.PuzzleCount, 3);
    // The third image went in as a 6 x 4 BMP. Decoding its stored bytes as JPEG and finding width
    // 6 shows that it was converted on the way in.
    TBitmap32 decoded = DecodeJpeg(p.Pictures[4]->Data.Bytes());
    EXPECT_EQ(decoded.Width(), 6) << "a BMP is stored as JPEG";

    // an empty collection changes nothing
    TExtJigsawImages none;
    p.Assign(none);
    EXPECT_EQ(p.Pictures.size(), 5u);
}
