// The sound-format table and the splash picture.
#include <gtest/gtest.h>

#include "PackageTestUtil.h"
#include "fakes/ForgedPictures.h"
#include "package/PackageCodecs.h"
#include "package/usound_id_fmt.h"
#include "package/usplashscreen.h"

using namespace pkgtest;

TEST(SoundFormats, ChunkListRoundTrip) {
    TSoundIDFormatAssoc t;
    t.Add(7, sfMP3);
    t.Add(0x300, sfMIDI);
    t.Add(7, sfWAV);
    TMemoryStream s;
    t.SaveToStream(s);
    // A pair takes 16 bytes, 8 of them tag and size, and the end chunk another 8: 56 in all.
    EXPECT_EQ(s.Size(), 3 * 16 + 8);
    TSoundIDFormatAssoc u;
    // This pair must vanish, since loading a table replaces what it held.
    u.Add(1, 1);
    u.LoadFromStream(s);
    EXPECT_EQ(u, t);
    EXPECT_EQ(u.FormatOf(7), sfMP3) << "the first pair decides";
    EXPECT_EQ(u.FormatOf(8), sfNone);
    // An index one past the end or below zero gives null rather than an exception.
    EXPECT_EQ(u.Items(3), nullptr);
    EXPECT_EQ(u.Items(-1), nullptr);
    EXPECT_EQ(u.Items(1)->SoundID, 0x300);
}

TEST(SoundFormats, ForeignAndOddChunks) {
    Bytes b;
    b.i32(0x1234).i32(3).raw({1, 2, 3});                           // unknown: skipped
    // Of the 12 data bytes, four hold sound 9 and the next one format 4; the other seven must be
    // passed over so that the following tag is read correctly.
    b.i32(0xADA1).i32(12).i32(9).u8(4).raw({0, 0, 0, 1, 2, 3, 4}); // longer than the pair
    b.i32(0xADA1).i32(5).i32(10).u8(2);                            // shorter
    b.i32(0xADA0).i32(0);
    TMemoryStream s(b.v);
    TSoundIDFormatAssoc t;
    t.LoadFromStream(s);
    ASSERT_EQ(t.Count(), 2);
    EXPECT_EQ(t.FormatOf(9), sfMP3);
    EXPECT_EQ(t.FormatOf(10), sfMIDI);

    TMemoryStream truncated(Bytes().i32(0xADA1).i32(8).i32(1).v);
    EXPECT_THROW(t.LoadFromStream(truncated), EReadError);
    // Stepping by -8 would return to the start of this same chunk and never end, so a negative
    // size counts as a read error.
    TMemoryStream backwards(Bytes().i32(5).i32(-8).i32(0xADA0).i32(0).v);
    EXPECT_THROW(t.LoadFromStream(backwards), EReadError);
}

TEST(Splash, EmptyAndFilled) {
    TSplash empty;
    EXPECT_TRUE(empty.Empty());
    TMemoryStream s;
    empty.SaveToStream(s);
    EXPECT_EQ(s.Bytes(), Bytes().i32(int32_t(0xADADAD01)).i32(0).i32(int32_t(0xADADAD00)).i32(0).v);
    TSplash back;
    // AssignJpeg takes bytes that are no picture without complaint; loading the empty splash must
    // drop them.
    back.AssignJpeg({1, 2});
    back.LoadFromStream(s);
    EXPECT_TRUE(back.Empty());

    TBitmap32 untouched = Gradient(3, 3);
    empty.AssignTo(untouched);
    EXPECT_EQ(untouched, Gradient(3, 3));

    TSplash filled;
    filled.Assign(Gradient(20, 10));
    EXPECT_FALSE(filled.Empty());
    TMemoryStream t;
    filled.SaveToStream(t);
    TSplash read;
    Bytes skipped;
    skipped.i32(77).i32(2).raw({9, 9}).raw(t.Bytes());
    TMemoryStream u(skipped.v);
    read.LoadFromStream(u);
    // The compressed bytes have to match exactly, so loading may not encode the picture again. Of
    // the decoded picture only the size is compared, as JPEG is lossy.
    EXPECT_EQ(read.Data().Bytes(), filled.Data().Bytes());
    TBitmap32 picture;
    read.AssignTo(picture);
    EXPECT_EQ(picture.Width(), 20);
    EXPECT_EQ(picture.Height(), 10);
}

// A few hundred bytes claiming 16000 x 16000 (a 1 GB bitmap) are refused by
// their size, before the decoder allocates, not after it runs out of data.
TEST(Splash, APictureClaimingAHugeSizeIsRefusedByItsHeader) {
    const std::vector<uint8_t> forged = ForgedJpeg(16000, 16000);
    ASSERT_LT(forged.size(), 1000u);
    TSplash splash;
    splash.AssignJpeg(forged);
    TBitmap32 picture;
    try {
        splash.AssignTo(picture);
        FAIL() << "decoded";
    } catch (const EImageError& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
    // The refusal must leave the target as it was, without a bitmap of the claimed size.
    EXPECT_TRUE(picture.Empty());
    TBitmap32 direct;
    EXPECT_THROW(DecodeJpegFile(TMemoryStream(forged), direct), EImageError);

    // A photo-sized claim still gets past the size check (and fails on its data).
    try {
        // 4000 x 3000 is 12 million pixels, about 48 MB at four bytes each. It fails too, so only
        // the message tells the two refusals apart.
        DecodeJpegFile(TMemoryStream(ForgedJpeg(4000, 3000)), direct);
        FAIL() << "decoded";
    } catch (const EImageError& e) {
        EXPECT_EQ(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
}
