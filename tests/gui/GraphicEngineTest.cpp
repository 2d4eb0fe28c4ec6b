/*
 * Drives the process-wide graphic engine from outside and reads what two fakes record: the areas
 * the paint box was asked to repaint and the calls the text renderer received. Drawing tests also
 * compare pixels of the box's buffer with exact colours. The tests that use the engine share one
 * instance, so its state has to be put back afterwards. TAttachedEngine does that on leaving
 * scope, while the attach test works without the helper and undoes its own changes.
 */
#include <gtest/gtest.h>

#include "GuiTestSupport.h"

namespace {

TEST(GraphicEngine, NestedUpdatesReachThePaintBoxOnceWithTheChangedArea) {
    TAttachedEngine e(64, 48);
    TQXCustomGraphicEngine& engine = GraphicEngine();
    engine.BeginUpdate();
    engine.BeginUpdate();
    engine.DrawFrame(TRect{2, 3, 10, 8}, clRed, 255);
    engine.EndUpdate();
    EXPECT_TRUE(e.Box->Invalidations.empty()) << "an inner EndUpdate shows nothing";
    engine.DrawFrame(TRect{20, 30, 25, 40}, clRed, 64);
    EXPECT_TRUE(e.Box->Invalidations.empty());
    engine.EndUpdate();
    ASSERT_EQ(e.Box->Invalidations.size(), 1u);
    // The area is the bounding box of both drawings: left and top come from (2, 3), right and
    // bottom from (25, 40), though the frames do not touch.
    EXPECT_EQ(e.Box->Invalidations[0], (TRect{2, 3, 25, 40}));
    EXPECT_EQ(engine.UpdateCount(), 0);

    // Nothing drawn: the outermost EndUpdate asks for nothing.
    engine.BeginUpdate();
    engine.EndUpdate();
    EXPECT_EQ(e.Box->Invalidations.size(), 1u);
    // An unbalanced EndUpdate does not leave the count below 0.
    engine.EndUpdate();
    EXPECT_EQ(engine.UpdateCount(), 0);
    engine.DrawFrame(TRect{0, 0, 4, 4}, clRed, 255);
    ASSERT_EQ(e.Box->Invalidations.size(), 2u) << "outside an update a drawing is shown at once";
    EXPECT_EQ(e.Box->Invalidations[1], (TRect{0, 0, 4, 4}));
}

TEST(GraphicEngine, ChangedAreaIsClippedToTheBuffer) {
    TAttachedEngine e(16, 16);
    GraphicEngine().Changed(TRect{-5, -5, 40, 3});
    ASSERT_EQ(e.Box->Invalidations.size(), 1u);
    EXPECT_EQ(e.Box->Invalidations[0], (TRect{0, 0, 16, 3}));
    // This area lies wholly outside the 16 x 16 buffer, so clipping leaves nothing and no second
    // request is made.
    GraphicEngine().Changed(TRect{20, 20, 30, 30});
    EXPECT_EQ(e.Box->Invalidations.size(), 1u);
}

TEST(GraphicEngine, AttachCreatesOnePaintBoxAndDetachFreesIt) {
    TFakePaintBoxParent parent;
    TQXCustomGraphicEngine& engine = GraphicEngine();
    TFakePopupMenu menu;
    engine.SetPopupMenu(&menu);
    engine.Attach(parent);
    engine.Attach(parent);
    EXPECT_EQ(parent.Created, 1);
    ASSERT_NE(engine.Control(), nullptr);
    EXPECT_EQ(engine.Control(), static_cast<IClientArea*>(parent.Last));
    EXPECT_EQ(parent.Last->PopupMenu, &menu) << "a menu set before attaching reaches the paint box";
    EXPECT_EQ(parent.Last->Buffer().Resampler, TResamplerKind::rkLinear);
    // The engine remembers a menu across Attach, so the pointer has to be cleared before the local
    // menu goes out of scope.
    engine.SetPopupMenu(nullptr);
    EXPECT_EQ(parent.Last->PopupMenu, nullptr);

    engine.Detach();
    EXPECT_EQ(engine.Control(), nullptr);
    // Detached: everything is harmless.
    engine.DrawFrame(TRect{0, 0, 10, 10}, clRed, 255);
    engine.SetSize(10, 10);
    engine.TextOut(0, 0, clBlack, "x");
    EXPECT_EQ(engine.Width(), 0);
    EXPECT_TRUE(engine.Buffer().Empty());
}

TEST(GraphicEngine, SetSizeFillsWithWorkspaceColourOnlyWhenTheSizeChanges) {
    TAttachedEngine e(8, 6);
    TQXCustomGraphicEngine& engine = GraphicEngine();
    EXPECT_EQ(engine.Width(), 8);
    EXPECT_EQ(engine.Height(), 6);
    EXPECT_EQ(e.Buffer().DrawMode, TDrawMode::dmBlend);
    EXPECT_EQ(e.Buffer().Pixel(7, 5), Color32FromColor(clAppWorkSpace));
    EXPECT_EQ(engine.WorkBitmap().Width(), 8);

    // A marker pixel that lies inside both the 8 x 6 and the 12 x 4 buffer, so its survival or
    // loss tells whether SetSize refilled.
    e.Buffer().SetPixel(3, 3, 0xFF123456);
    engine.SetSize(8, 6);
    EXPECT_EQ(e.Buffer().Pixel(3, 3), 0xFF123456u) << "the same size clears nothing";
    EXPECT_TRUE(e.Box->Invalidations.empty());

    engine.SetSize(12, 4);
    EXPECT_EQ(e.Buffer().Width(), 12);
    EXPECT_EQ(e.Buffer().Pixel(3, 3), Color32FromColor(clAppWorkSpace));
    ASSERT_EQ(e.Box->Invalidations.size(), 1u);
    EXPECT_EQ(e.Box->Invalidations[0], (TRect{0, 0, 12, 4}));
}

TEST(GraphicEngine, SetColorSetsTheBrushAndFillsWithButtonFace) {
    TAttachedEngine e(4, 4);
    // The buffer already holds the workspace colour from SetSize, so a pixel in button face proves
    // that a fill took place and that it did not use the colour passed in.
    GraphicEngine().SetColor(clAppWorkSpace);
    EXPECT_EQ(e.Box->BrushColor, clAppWorkSpace);
    EXPECT_EQ(e.Buffer().Pixel(0, 0), Color32FromColor(clBtnFace));
    EXPECT_EQ(e.Box->Invalidations.size(), 1u);
}

TEST(GraphicEngine, DrawFrameSolidAndTranslucent) {
    TAttachedEngine e(12, 12);
    TBitmap32& buffer = e.Buffer();
    const TColor32 back = Color32(10, 200, 30);
    const TColor32 red = Color32(255, 0, 0);

    buffer.Clear(back);
    GraphicEngine().DrawFrame(TRect{2, 2, 8, 7}, clRed, 255);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= 2 && x < 8 && y >= 2 && y < 7;
            EXPECT_EQ(buffer.Pixel(x, y), inside ? red : back) << x << "," << y;
        }

    buffer.Clear(back);
    GraphicEngine().DrawFrame(TRect{2, 2, 8, 7}, clRed, 64);
    // Only the inside is mixed, with alpha 64 of 255; the one-pixel line along columns 2 and 7 and
    // rows 2 and 6 stays plain red.
    const TColor32 blended = BlendReg(Color32(255, 0, 0, 64), back);
    EXPECT_EQ(buffer.Pixel(2, 2), red) << "the frame line does not show through";
    EXPECT_EQ(buffer.Pixel(7, 6), red);
    EXPECT_EQ(buffer.Pixel(4, 2), red);
    EXPECT_EQ(buffer.Pixel(3, 3), blended) << "the inside shows the picture through";
    EXPECT_EQ(buffer.Pixel(6, 5), blended);
    EXPECT_EQ(buffer.Pixel(8, 4), back) << "right bound exclusive";

    // Clipped to the buffer; a rectangle turned inside out draws nothing.
    buffer.Clear(back);
    // Clipping leaves columns 0 to 4 and rows 0 to 11.
    GraphicEngine().DrawFrame(TRect{-3, -3, 5, 40}, clRed, 255);
    EXPECT_EQ(buffer.Pixel(0, 0), red);
    EXPECT_EQ(buffer.Pixel(4, 11), red);
    EXPECT_EQ(buffer.Pixel(5, 0), back);
    buffer.Clear(back);
    // Left 8 exceeds right 2. Pixel (5, 5) lies between the two corners and would turn red if the
    // bounds were swapped into order.
    GraphicEngine().DrawFrame(TRect{8, 8, 2, 2}, clRed, 255);
    EXPECT_EQ(buffer.Pixel(5, 5), back);
}

TEST(GraphicEngine, TextGoesThroughTheRendererInTheResolvedColour) {
    TAttachedEngine e(40, 20);
    TQXCustomGraphicEngine& engine = GraphicEngine();
    EXPECT_EQ(engine.TextWidth("abc"), 3 * TFakeTextRenderer::CellWidth);
    EXPECT_EQ(engine.TextWidth(""), 0);
    engine.TextOut(5, 4, clBtnFace, "ab");
    ASSERT_EQ(e.Text.Calls.size(), 1u);
    EXPECT_EQ(e.Text.Calls[0].X, 5);
    EXPECT_EQ(e.Text.Calls[0].Y, 4);
    EXPECT_EQ(e.Text.Calls[0].Font.Color, ColorToRGB(clBtnFace));
    EXPECT_EQ(e.Buffer().Pixel(6, 5), Color32FromColor(clBtnFace));
    ASSERT_EQ(e.Box->Invalidations.size(), 1u);
    // Two characters take 12 pixels and the line is 11 high, so the area runs from (5, 4) to (17,
    // 15).
    EXPECT_EQ(e.Box->Invalidations[0], (TRect{5, 4, 5 + 12, 4 + 11}));
}

TEST(GraphicEngine, DrawBitmapStretchesWithTheBitmapsDrawMode) {
    TAttachedEngine e(8, 8);
    e.Buffer().Clear(Color32(0, 0, 0));
    TBitmap32 bitmap(2, 2);
    bitmap.Clear(Color32(9, 8, 7, 0)); // opaque copy: alpha 0 is copied too
    bitmap.SetPixel(1, 1, Color32(1, 2, 3));
    // The 2 x 2 source is enlarged to 4 x 4, and the target corners (2, 2) and (5, 5) must hold
    // the source corners (0, 0) and (1, 1) unmixed.
    GraphicEngine().DrawBitmap(TRect{2, 2, 6, 6}, TRect{0, 0, 2, 2}, bitmap);
    EXPECT_EQ(e.Buffer().Pixel(2, 2), Color32(9, 8, 7, 0));
    EXPECT_EQ(e.Buffer().Pixel(5, 5), Color32(1, 2, 3));
    EXPECT_EQ(e.Buffer().Pixel(1, 1), Color32(0, 0, 0));
    EXPECT_EQ(e.Box->Invalidations.back(), (TRect{2, 2, 6, 6}));
}

TEST(GraphicEngine, SystemColoursResolveAndColourValuesAreBgr) {
    EXPECT_EQ(Color32FromColor(0x0000FF), Color32(255, 0, 0));
    // The lowest byte of a colour value is red, so 0x123456 splits into red 0x56, green 0x34 and
    // blue 0x12.
    EXPECT_EQ(Color32FromColor(0x123456), Color32(0x56, 0x34, 0x12));
    EXPECT_EQ(ColorToRGB(clAppWorkSpace), 0xABABAB);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
    EXPECT_EQ(ColorFromColor32(Color32(0x56, 0x34, 0x12, 7)), 0x123456);
}

} // namespace
