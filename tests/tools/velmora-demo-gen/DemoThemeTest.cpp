// The theme bitmaps of the demo packages as the drawn forms use them. Kept
// apart from the package tests: the theme header and the project header
// each declare their own font-style constants.
#include <gtest/gtest.h>

#include "DemoSkin.h"
#include "gui/uQXThemeBitmap.h"
#include "platform/Streams.h"

TEST(DemoTheme, ThemeBitmapsGiveTheDrawnFormsTheirFrameAndButtons) {
    for (const auto& palette : DemoSkinPalettes()) {
        SCOPED_TRACE(palette.Name);
        TMemoryStream data(BuildThemeData(palette));
        TQXThemeBitmapCollection themes;
        themes.LoadFromStream(data);
        EXPECT_EQ(data.Position(), data.Size());
        // the frame of a drawn form: four three-slice rims and a centre
        for (const char* name : {"window_top", "window_bottom", "window_left", "window_right"}) {
            SCOPED_TRACE(name);
            TQXThemeBitmapItem* item = themes.FindByName(name);
            ASSERT_NE(item, nullptr);
            ASSERT_GE(item->PieceCount(), 3);
            for (int k = 0; k < 3; ++k)
                EXPECT_FALSE(item->Pieces[size_t(k)]->Empty()) << k;
        }
        TQXThemeBitmapItem* background = themes.FindByName("window_background");
        ASSERT_NE(background, nullptr);
        EXPECT_FALSE(background->Pieces[0]->Empty());
        // the close button is cell 0 of a 5 x 5 grid; push buttons are nine-slice
        TQXThemeBitmapItem* buttons = themes.FindByName("window_buttons");
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->PieceCount(), 25);
        EXPECT_EQ(buttons->Pieces[0]->Width(), 20);
        TQXThemeBitmapItem* button = themes.FindByName("button");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->PieceCount(), 13);
        EXPECT_FALSE(button->Pieces[12]->Empty());
        // rounded corners: transparent outside, opaque inside
        const TBitmap32& top = themes.FindByName("window_top")->Bitmap;
        EXPECT_EQ(AlphaComponent(top.Pixel(0, 0)), 0);
        EXPECT_EQ(AlphaComponent(top.Pixel(top.Width() / 2, top.Height() / 2)), 255);
    }
}
