/*
 * Checks banners from a single record up to their timed display. Pictures are encoded on the spot
 * and put into banners or hand-built records, then the loaded objects and the saved bytes are
 * compared with expected values. A pool owns the banners and containers point into it, while an
 * assigned container holds copies of its own. Switchers step through a container on fake window
 * timers, so no test waits. Each pool is declared before the containers that use it and so
 * outlives them.
 */
#include "package/Banners.h"

#include <gtest/gtest.h>

#include <set>

#include "ByteWriter.h"
#include "fakes/FakeServices.h"
#include "platform/BmpCodec.h"
#include "platform/ImageCodec.h"
#include "platform/JpegCodec.h"

namespace {

// Any type but tdJPG gives a 24-bit BMP. From column 13 on the first channel wraps (260 becomes
// 4), which is harmless because the tests never look at pixels.
std::vector<uint8_t> Picture(TTypeData type, int w, int h) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 20), uint8_t(y * 20), 90));
    return type == tdJPG ? EncodeJpeg(b) : EncodeBmp(b, TBmpBitDepth::bd24);
}

// TypeData has to be set before RecomputeSize, which picks the codec by it. Clearing the stream
// first makes a second call replace the picture, not append to it.
void SetPicture(TBanner& banner, TTypeData type, int w, int h) {
    banner.TypeData = type;
    const auto bytes = Picture(type, w, h);
    banner.Data().Clear();
    banner.Data().WriteBuffer(bytes.data(), int64_t(bytes.size()));
    banner.RecomputeSize();
}

TEST(Banner, RecordRoundTripsAndGivesTheScriptItsAddress) {
    const auto jpeg = Picture(tdJPG, 12, 5);
    // The body as LoadFromRecord takes it, without tag or length: ID, name, address, left, top,
    // event ID, interval, picture type, picture size, picture bytes.
    const auto record = TBytes()
                            .U32(0x1234)
                            .Str("Ad")
                            .Str("http://v.example/")
                            .I32(-3)
                            .I32(40)
                            .I32(11)
                            .I32(1500)
                            .U8(tdJPG)
                            .I32(int32_t(jpeg.size()))
                            .Bytes(jpeg)
                            .Data();
    TBanner banner;
    TMemoryStream in(record);
    banner.LoadFromRecord(in);
    EXPECT_EQ(in.Remaining(), 0);
    EXPECT_EQ(banner.ID, 0x1234u);
    EXPECT_EQ(banner.Name, "Ad");
    EXPECT_EQ(banner.Left, -3);
    EXPECT_EQ(banner.Top, 40);
    EXPECT_EQ(banner.Interval, 1500);
    EXPECT_EQ(banner.Width(), 12);
    EXPECT_EQ(banner.Height(), 5);
    EXPECT_EQ(banner.Script().ID, 11);
    ASSERT_EQ(banner.Script().Parameter().Count(), 1);
    EXPECT_EQ(banner.Script().Parameter().Items(0).Kind, spkText);
    EXPECT_EQ(banner.Script().Parameter().Items(0).AsText(), "http://v.example/");
    EXPECT_EQ(banner.Hint(), "Visit http://v.example/");

    TMemoryStream out;
    banner.SaveToRecord(out);
    // Saving puts a tag and a length ahead of the same body, with the picture bytes unchanged. The
    // expected length is the picture size plus 27, while this body takes 52 bytes plus the
    // picture, so one can't stand in for the other.
    const auto expected = TBytes().U16(7888).I32(2 + int32_t(jpeg.size()) + 25).Bytes(record).Data();
    EXPECT_EQ(out.Bytes(), expected);

    TBanner copy;
    copy.Assign(banner);
    TMemoryStream again;
    copy.SaveToRecord(again);
    EXPECT_EQ(again.Bytes(), expected);
    EXPECT_EQ(copy.Script().Parameter().Count(), 1);
}

// The URL is set first because the rebuild takes its parameter from it. Going from event 11 to 5
// must also drop the old parameter, and an empty URL gives an empty hint, not a bare "Visit ".
TEST(Banner, EventIdRebuildsTheScript) {
    TBanner banner;
    banner.URL = "u";
    banner.SetEventID(11);
    ASSERT_EQ(banner.Script().Parameter().Count(), 1);
    EXPECT_EQ(banner.Script().Parameter().Items(0).AsText(), "u");
    banner.SetEventID(5);
    EXPECT_EQ(banner.Script().ID, 5);
    EXPECT_EQ(banner.Script().Parameter().Count(), 0);
    banner.URL.clear();
    EXPECT_EQ(banner.Hint(), "");
}

TEST(Banner, PicturesAreDecodedByType) {
    TBanner banner;
    SetPicture(banner, tdBMP, 7, 3);
    EXPECT_EQ(banner.Width(), 7);
    EXPECT_EQ(banner.Height(), 3);
    TBitmap32 shown;
    EXPECT_TRUE(banner.DecodePicture(shown));
    EXPECT_EQ(shown.Width(), 7);

    banner.TypeData = tdJPG; // a BMP read as JPEG fails
    EXPECT_THROW(banner.RecomputeSize(), EImageError);
    EXPECT_FALSE(banner.DecodePicture(shown));
    banner.TypeData = TTypeData(7); // unknown types keep the size
    EXPECT_NO_THROW(banner.RecomputeSize());
    // The width of 7 outlasts both the failed JPEG pass and the unknown type.
    EXPECT_EQ(banner.Width(), 7);

    const auto bad =
        TBytes().U32(1).Str("").Str("").I32(0).I32(0).I32(0).I32(0).U8(0).I32(3).Raw({1, 2, 3}).Data();
    TMemoryStream in(bad);
    TBanner b2;
    EXPECT_THROW(b2.LoadFromRecord(in), EImageError);
}

TEST(Banners, PoolDrawsUniqueIdsAndCopiesKeepThem) {
    TBanners pool;
    std::set<uint32_t> ids;
    for (int i = 0; i < 5; ++i)
        ids.insert(pool.Add().ID);
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(pool.Items(5), nullptr);
    EXPECT_EQ(pool.Items(-1), nullptr);
    EXPECT_EQ(pool.FindByID(pool.Items(3)->ID), pool.Items(3));
    pool.Items(1)->Name = "second";

    // The copy starts with a banner of its own, so a count of 5 and not 6 shows that Assign
    // replaces the old content. IDs are kept, but the objects are new.
    TBanners copy;
    copy.Add();
    copy.Assign(pool);
    ASSERT_EQ(copy.Count(), 5);
    EXPECT_EQ(copy.Items(1)->ID, pool.Items(1)->ID);
    EXPECT_EQ(copy.Items(1)->Name, "second");
    EXPECT_NE(copy.Items(1), pool.Items(1));
}

TEST(BannerContainer, RecordResolvesIdsThroughThePool) {
    TBanners pool;
    TBanner& a = pool.Add();
    TBanner& b = pool.Add();
    SetPicture(a, tdBMP, 30, 4);
    SetPicture(b, tdBMP, 8, 9);
    // The sum plus one differs from both IDs as long as neither is 0xFFFFFFFF.
    const uint32_t missing = a.ID + b.ID + 1;
    // Of the three listed IDs the pool doesn't know the middle one: loading skips it and keeps b
    // before a.
    const auto record =
        TBytes().U32(77).Str("Top").U32(5).I32(3).U32(b.ID).U32(missing).U32(a.ID).I32(10).I32(20).Data();
    TBannerContainer c(&pool);
    TMemoryStream in(record);
    c.LoadFromRecord(in);
    EXPECT_EQ(in.Remaining(), 0);
    EXPECT_EQ(c.ID, 77u);
    EXPECT_EQ(c.Name, "Top");
    EXPECT_EQ(c.SkinID, 5u);
    EXPECT_EQ(c.Left, 10);
    EXPECT_EQ(c.Top, 20);
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(c.Items(0), &b);
    EXPECT_EQ(c.Items(1), &a);
    EXPECT_EQ(c.Width(), 30); // the widest banner, whichever is shown
    // Width and height may come from different banners: 30 by 4 and 8 by 9 give 30 by 9.
    EXPECT_EQ(c.Height(), 9);

    TMemoryStream out;
    c.SaveToRecord(out);
    // The length is 35: six 4-byte fields (ID, name count, skin, banner count, left, top) make 24,
    // the name adds 3 and two IDs add 8. The skipped ID isn't written back.
    EXPECT_EQ(out.Bytes(), TBytes()
                               .U16(7889)
                               .I32(24 + 3 + 8)
                               .U32(77)
                               .Str("Top")
                               .U32(5)
                               .I32(2)
                               .U32(b.ID)
                               .U32(a.ID)
                               .I32(10)
                               .I32(20)
                               .Data());

    TBannerContainer copy;
    copy.Assign(c);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_NE(copy.Items(0), &b); // copies owned by the container
    EXPECT_EQ(copy.Items(0)->ID, b.ID);
    EXPECT_EQ(copy.Width(), 30);
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
    EXPECT_EQ(c.Width(), 0);
    EXPECT_EQ(pool.Count(), 2);

    // 0x40000000 IDs of four bytes make 2^32 bytes, which is 0 in 32-bit arithmetic. The load must
    // still end in a read error, as only one ID follows.
    const auto huge = TBytes().U32(1).Str("").U32(0).I32(0x40000000).U32(a.ID).Data();
    TMemoryStream hin(huge);
    TBannerContainer h(&pool);
    EXPECT_THROW(h.LoadFromRecord(hin), EReadError);
}

TEST(BannerContainerManager, ContainersShareThePoolAndGetUniqueIds) {
    TBanners pool;
    pool.Add();
    TBannerContainerManager manager;
    // The pool is set before the first Add, so that each new container gets it.
    manager.SetBanners(&pool);
    std::set<uint32_t> ids;
    for (int i = 0; i < 4; ++i) {
        TBannerContainer& c = manager.Add();
        EXPECT_EQ(c.Banners(), &pool);
        ids.insert(c.ID);
    }
    EXPECT_EQ(ids.size(), 4u);
    manager.Items(2)->Add(pool.Items(0));
    manager.Items(2)->Name = "n";

    TBannerContainerManager copy;
    copy.Assign(manager);
    ASSERT_EQ(copy.Count(), 4);
    EXPECT_EQ(copy.Items(2)->ID, manager.Items(2)->ID);
    EXPECT_EQ(copy.Items(2)->Name, "n");
    EXPECT_EQ(copy.Items(2)->Count(), 1);
    EXPECT_EQ(copy.Items(4), nullptr);
    manager.Clear();
    EXPECT_EQ(manager.Count(), 0);
}

// Members are built in this order and destroyed in reverse: the fake services come first and go
// last, and the pool exists before the container that takes its address.
class BannerSwitcherTest : public ::testing::Test {
protected:
    TFakeServices fake;
    TBanners pool;
    TBannerContainer container{&pool};
    std::vector<int32_t> shown;

    void Fill(std::initializer_list<int32_t> intervals) {
        for (int32_t ms : intervals) {
            TBanner& b = pool.Add();
            b.Interval = ms;
            container.Add(&b);
        }
    }
    // The handler is attached before the caller runs Start, because Start itself reports the first
    // banner. It holds the fixture's address, so the switcher must not outlive the test.
    TBannerSwitcher& Make(TBannerSwitcherManager& manager) {
        TBannerSwitcher& s = manager.Add();
        s.SetBanners(&container);
        s.OnSwitchBanner = [this](TBannerSwitcher& sender) { shown.push_back(sender.BannerIndex()); };
        return s;
    }
};

TEST_F(BannerSwitcherTest, OneBannerIsShownAndNeverTicks) {
    Fill({1000});
    TBannerSwitcherManager manager;
    TBannerSwitcher& s = Make(manager);
    EXPECT_FALSE(s.Timer().Enabled());
    s.Start();
    EXPECT_EQ(shown, std::vector<int32_t>{0});
    EXPECT_EQ(s.CurrentBanner(), container.Items(0));
    EXPECT_EQ(fake.WindowTimers.Last()->Elapse(100000), 0);
}

// Elapse returns the number of ticks, so each pair of calls checks both sides of a limit: nothing
// at 999 ms, one tick at 1000. After the third banner the index wraps to 0 and the timer takes the
// first interval again.
TEST_F(BannerSwitcherTest, BannersStayForTheirIntervalsAndWrap) {
    Fill({1000, 2000, 500});
    TBannerSwitcherManager manager;
    Make(manager).Start();
    TFakeWindowTimer& timer = *fake.WindowTimers.Last();
    EXPECT_EQ(timer.Elapse(999), 0);
    EXPECT_EQ(timer.Elapse(1), 1);
    EXPECT_EQ(timer.Elapse(1999), 0);
    EXPECT_EQ(timer.Elapse(1), 1);
    EXPECT_EQ(timer.Elapse(499), 0);
    EXPECT_EQ(timer.Elapse(1), 1);
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 2, 0}));
}

// One switcher has an empty container, the other none at all. Clearing the manager must also
// remove their window timers.
TEST_F(BannerSwitcherTest, EmptyOrMissingContainerShowsNothing) {
    TBannerSwitcherManager manager;
    TBannerSwitcher& s = Make(manager);
    s.Start();
    s.Next();
    TBannerSwitcher& none = manager.Add();
    none.Start();
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(s.Timer().Enabled());
    EXPECT_EQ(s.CurrentBanner(), nullptr);
    EXPECT_EQ(manager.Count(), 2);
    manager.Clear();
    EXPECT_TRUE(fake.WindowTimers.Timers().empty());
}

} // namespace
