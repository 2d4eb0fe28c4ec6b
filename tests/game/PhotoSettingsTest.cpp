// The settings of photo puzzles as values: their ranges, the magnet they
// give a board, the background tiles and the save schedule's interval.
#include "game/PhotoSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/PhotoSave.h"

namespace {

TEST(PhotoSettings, ValuesOutOfRangeAreClampedAndUnknownChoicesFallBack) {
    struct Case {
        int32_t Tolerance, AutosaveMs;
        const char *Background, *Highlight;
        int32_t WantTolerance, WantAutosaveMs;
        const char *WantBackground, *WantHighlight;
    };
    const Case cases[] = {
        {20, 1000, "look", "sky-blue", 20, 1000, "look", "sky-blue"},
        {0, 0, "linen", "high-contrast", 5, 1000, "linen", "high-contrast"},
        {-7, -1, "", "", 5, 1000, "look", "sky-blue"},
        {900, 3600000, "plaid", "SKY-BLUE", 50, 60000, "look", "sky-blue"},
        {35, 5000, "green-felt", "orange", 35, 5000, "green-felt", "orange"},
    };
    for (const Case& c : cases) {
        TPhotoSettings s;
        s.SnapTolerance = c.Tolerance;
        s.AutosaveMs = c.AutosaveMs;
        s.Background = c.Background;
        s.Highlight = c.Highlight;
        const TPhotoSettings got = s.Clamped();
        SCOPED_TRACE(std::string(c.Background) + " " + c.Highlight);
        EXPECT_EQ(got.SnapTolerance, c.WantTolerance);
        EXPECT_EQ(got.AutosaveMs, c.WantAutosaveMs);
        EXPECT_EQ(got.Background, c.WantBackground);
        EXPECT_EQ(got.Highlight, c.WantHighlight);
    }
    // the defaults are in range already
    EXPECT_EQ(TPhotoSettings{}.Clamped(), TPhotoSettings{});
    EXPECT_EQ(TPhotoSettings{}.SnapTolerance, 20);
    EXPECT_EQ(TPhotoSettings{}.AutosaveMs, 1000);
    EXPECT_EQ(TPhotoSettings{}.Rotation, false);
    EXPECT_EQ(TPhotoSettings{}.Sounds, true);
    EXPECT_EQ(TPhotoSettings{}.SnapAnimation, true);
    EXPECT_EQ(TPhotoSettings{}.SpreadBuried, true);
}

TEST(PhotoSettings, TheMagnetIsTheToleranceShareOfThePieceSideOnTheScreen) {
    struct Case {
        int32_t Tolerance, Side;
        double Zoom;
        int Want;
    };
    const Case cases[] = {
        {20, 100, 1, 20},   {20, 62, 1, 12},    {25, 30, 1, 8}, // rounded to the nearest pixel
        {20, 100, 2, 40},   {20, 100, 0.5, 10},                 // the piece as seen
        {20, 100, 0.1, 6},  {5, 4, 1, 6},       {20, 0, 1, 6},  // never below the package games' magnet
        {50, 2000, 1, 255},                                     // nor beyond what the magnet holds
        {99, 100, 1, 50},                                       // the tolerance clamped first
        {20, 100, 0, 20},                                       // a zoom that is no zoom counts as 1
    };
    for (const Case& c : cases) {
        TPhotoSettings s;
        s.SnapTolerance = c.Tolerance;
        EXPECT_EQ(int(PhotoMagnet(s, c.Side, c.Zoom)), c.Want)
            << c.Tolerance << "% of " << c.Side << " at " << c.Zoom;
    }
}

TEST(PhotoSettings, BackgroundTilesAreNearTheirColourRepeatableAndSeamless) {
    EXPECT_TRUE(BackgroundTile(BackgroundChoices()[0]).Empty()); // the look's own
    for (const TBackgroundChoice& c : BackgroundChoices().subspan(1)) {
        SCOPED_TRACE(c.Key);
        const TBitmap32 tile = BackgroundTile(c, 64);
        ASSERT_EQ(tile.Width(), 64);
        ASSERT_EQ(tile.Height(), 64);
        EXPECT_EQ(BackgroundTile(c, 64).Pixel(17, 40), tile.Pixel(17, 40));
        int distinct = 0, far = 0;
        long inner = 0, across = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const TColor32 p = tile.Pixel(x, y);
                distinct += p != tile.Pixel(0, 0);
                far += std::abs(int(GreenComponent(p)) - int(GreenComponent(c.Color))) > 40;
                EXPECT_EQ(AlphaComponent(p), 255);
                const int next = GreenComponent(tile.Pixel((x + 1) % 64, y));
                (x == 63 ? across : inner) += std::abs(next - int(GreenComponent(p)));
            }
        EXPECT_EQ(far, 0);
        if (c.Texture == TBackgroundTexture::None) {
            EXPECT_EQ(distinct, 0);
        } else {
            EXPECT_GT(distinct, 64 * 64 / 2);
            // the step from the last column to the first is like any other step
            EXPECT_LE(across * 63, 3 * inner);
        }
    }
}

TEST(PhotoSettings, TheSaveScheduleTakesTheIntervalSet) {
    TPhotoSaveSchedule s;
    EXPECT_EQ(s.Interval(), kPhotoSaveIntervalMs);
    s.SetInterval(5000);
    s.Changed();
    s.Saved(100);
    s.Changed();
    EXPECT_EQ(s.DueAt(), 5100);
    EXPECT_FALSE(s.Due(5099));
    EXPECT_TRUE(s.Due(5100));
    s.SetInterval(0); // at least a millisecond
    EXPECT_EQ(s.Interval(), 1);
}

} // namespace
