#include "BoardTestSupport.h"

#include "framework/uQXFunc.h"
#include "pieces/uSprCreator2.h"

namespace {

constexpr int C = 20; // cell size of the synthetic grids

// Where the right-hand neighbour of a cell lies, relative to it, at each
// rotation of a flat-edged grid of C x C cells.
const TPoint kRightNeighbour[4] = {{C, 0}, {0, C}, {-C, 0}, {0, -C}};

} // namespace

// ---------------------------------------------------------------- model

TEST_F(BoardTest, StartStacksColumnByColumnAndBringToFrontShifts) {
    Play(MakeGrid(3, 2, C, C), C, C);
    const TZPos expected = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
    EXPECT_EQ(Board->ZOrder(), expected);
    Board->BringToFront(0, 0);
    EXPECT_EQ(Board->ZOrder(), expected);
    Board->BringToFront(2, 1);
    const TZPos shifted = {{2, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}};
    EXPECT_EQ(Board->ZOrder(), shifted);

    // a whole stack at once, as bringing each cell (row x 3 + column) to
    // the front from the last would make it; repeats and cells off the grid
    // as that treats them
    const std::vector<int32_t> base = {5, 0, 3, 1, 4, 2};
    const std::vector<std::vector<int32_t>> stacks = {
        {2, 4, 0, 3, 5, 1}, {4, 1}, {}, {3, 3, 0, 3}, {-1, 2, 6, 99, 0}};
    for (const std::vector<int32_t>& cells : stacks) {
        Board->StackFromTop(base);
        ASSERT_EQ(Board->ZOrder(), shifted);
        for (auto it = cells.rbegin(); it != cells.rend(); ++it)
            if (*it >= 0) Board->BringToFront(*it % 3, *it / 3);
        const TZPos stepwise = Board->ZOrder();
        Board->StackFromTop(base);
        Board->StackFromTop(cells);
        EXPECT_EQ(Board->ZOrder(), stepwise) << cells.size() << " cells";
    }
}

TEST_F(BoardTest, SetPiecesCopiesOnlyTheSlotsThatExist) {
    TPieces grid = MakeGrid(2, 1, C, C);
    grid[0][0].Shadows[1].assign(size_t(C * C), 0x78u);
    grid[0][0].ShadowGreys[1] = 0x34;
    grid[0][1].Images[3].clear();
    grid[0][1].ImageSizes[3] = 0;
    grid[0][0].Visible = false; // the application's flag, not the generator's
    Board->SetPieces(grid, 2, 1);
    EXPECT_EQ(P(0, 0).Images[2], grid[0][0].Images[2]);
    EXPECT_EQ(P(0, 0).Shadows[1], grid[0][0].Shadows[1]);
    EXPECT_EQ(P(0, 0).ShadowPixel(1, 0), 0x78343434u);
    EXPECT_TRUE(P(0, 0).Shadows[0].empty());
    EXPECT_TRUE(P(1, 0).Images[3].empty());
    EXPECT_TRUE(P(0, 0).Visible);
    EXPECT_EQ(P(1, 0).Col, 1);

    Board->NoRotation = true;
    Board->SetPieces(grid, 2, 1);
    EXPECT_FALSE(P(0, 0).Images[0].empty());
    for (int r = 1; r < 4; ++r)
        EXPECT_TRUE(P(0, 0).Images[r].empty()) << r;
}

TEST(BoardScatterTest, DealsInsideTheAreaAndAtZeroWhenItIsTooSmall) {
    struct TCase {
        int AreaW, AreaH;
        bool Rotation;
    };
    const TCase cases[] = {
        {400, 300, true}, {400, 300, false}, {29, 300, true}, {400, 20, false}, {-5, 0, true}};
    for (const TCase& t : cases) {
        TPieces grid = MakeGrid(4, 3, 60, 40);
        grid[1][1].Joined = true;
        StandardFunc().SetSeed(3);
        TQXCustomJigsawBoard::Scatter(grid, t.AreaW, t.AreaH, t.Rotation);
        bool turned = false;
        for (auto& row : grid)
            for (TPiece& p : row) {
                SCOPED_TRACE(::testing::Message() << t.AreaW << "x" << t.AreaH);
                // the whole piece, as turned, lies inside (at 0 where it cannot)
                EXPECT_GE(p.X, 0);
                EXPECT_LE(p.X, std::max(t.AreaW - p.ImageWidth(p.Rotation), 0));
                EXPECT_GE(p.Y, 0);
                EXPECT_LE(p.Y, std::max(t.AreaH - p.ImageHeight(p.Rotation), 0));
                EXPECT_EQ(p.StartX, p.X);
                EXPECT_EQ(p.StartY, p.Y);
                EXPECT_EQ(p.StartRotation, p.Rotation);
                EXPECT_FALSE(p.Joined);
                EXPECT_LT(p.Rotation, 4);
                turned |= p.Rotation != 0;
            }
        EXPECT_EQ(turned, t.Rotation);
    }
}

TEST_F(BoardTest, RotatedOffsetPlacesNeighboursAsTheTurnedPicture) {
    Play(MakeGrid(3, 2, C, C), C, C);
    for (int r = 0; r < 4; ++r) {
        P(1, 0).Rotation = P(2, 0).Rotation = uint8_t(r);
        const TRotatedOffset a = Board->RotatedOffset(0, 1), b = Board->RotatedOffset(0, 2);
        EXPECT_EQ(b.OX - a.OX, kRightNeighbour[r].X) << r;
        EXPECT_EQ(b.OY - a.OY, kRightNeighbour[r].Y) << r;
    }
    // Template extents move the image's corner inside its cell.
    P(1, 1).LeftShape = 3;
    P(1, 1).LeftExtent = 9;
    P(1, 1).TopShape = 2;
    P(1, 1).TopExtent = 7;
    EXPECT_EQ(Board->CellRect(1, 1), (TRect{C - 4, C - 3, C - 4 + C, C - 3 + C}));
}

TEST_F(BoardTest, ShadowGreyWrapsInEightBitsAndIsMadeOncePerRotation) {
    for (auto [level, grey] : {std::pair{10, 80}, std::pair{50, 24}}) {
        Play(MakeGrid(1, 1, C, C), C, C);
        Board->ShadowLevel = uint8_t(level);
        TAttachedBoardEngine engine(kW, kH);
        P(0, 0).X = P(0, 0).Y = 50;
        Press(60, 60); // carried pieces are drawn with their shadow
        const TPiece& p = P(0, 0);
        ASSERT_EQ(p.Shadows[0].size(), size_t(C * C));
        const size_t inside = size_t(10 * C + 10);
        EXPECT_EQ(p.ShadowPixel(0, inside) & 0xFFFFFF,
                  Color32(uint8_t(grey), uint8_t(grey), uint8_t(grey), 0));
        // Deep inside nearly opaque (the in-place averaging carries the
        // edges' loss down and right); at the corner the block sees
        // transparent pixels and the outside.
        EXPECT_GT(AlphaComponent(p.ShadowPixel(0, inside)), 240);
        EXPECT_LT(AlphaComponent(p.ShadowPixel(0, 0)), 128);
        const uint8_t before = p.Shadows[0][5];
        Release(60, 60);
        Press(60, 60);
        EXPECT_EQ(P(0, 0).Shadows[0][5], before);
        Release(60, 60);
        Board->Stop();
    }
}

TEST_F(BoardTest, PaintDrawsOnlyWhileRunningAndShadowsSitFourPixelsAway) {
    TAttachedBoardEngine engine(kW, kH);
    Play(MakeGrid(1, 1, 60, 40), 60, 40);
    P(0, 0).X = 100;
    P(0, 0).Y = 50;
    P(0, 0).Rotation = 1; // 40 wide, 60 high
    TBitmap32& buf = engine.Buffer();
    buf.Clear(0);
    Board->Invalidate();
    const TColor32 colour = CellColour(0, 0);
    EXPECT_NE(buf.Pixel(120, 80), 0u);
    EXPECT_EQ(buf.Pixel(141, 80), 0u); // beyond the turned width
    EXPECT_NE(buf.Pixel(120, 109), 0u);

    buf.Clear(0);
    Board->Pause();
    EXPECT_EQ(buf, TBitmap32(kW, kH));
    Board->Resume();
    EXPECT_NE(buf.Pixel(120, 80), 0u);

    // Carried: the shadow shows past the piece's bottom-right corner.
    buf.Clear(0);
    Press(120, 80);
    EXPECT_EQ(buf.Pixel(120, 80) & 0xFFFFFF, BlendReg(colour, 0) & 0xFFFFFF);
    EXPECT_NE(buf.Pixel(142, 112), 0u);
    EXPECT_EQ(buf.Pixel(145, 80), 0u);
    Release(120, 80);

    // Marked pieces are drawn at half alpha.
    buf.Clear(0);
    Board->MarkAll();
    EXPECT_EQ(buf.Pixel(120, 80), BlendRegEx(colour, 0, 128));

    buf.Clear(0);
    Board->Stop();
    Board->Invalidate();
    EXPECT_EQ(buf, TBitmap32(kW, kH));
}

TEST_F(BoardTest, BandIsDrawnInRedWhileStretchedInAnyDirection) {
    TAttachedBoardEngine engine(kW, kH);
    Play(MakeGrid(1, 1, C, C), C, C);
    TBitmap32& buf = engine.Buffer();
    // Down-right, up-left, up-right and down-left over the same rectangle.
    const TPoint drags[][2] = {{{200, 200}, {250, 240}},
                               {{250, 240}, {200, 200}},
                               {{200, 240}, {250, 200}},
                               {{250, 200}, {200, 240}}};
    for (const auto& d : drags) {
        SCOPED_TRACE(testing::Message() << d[0].X << "," << d[0].Y << " -> " << d[1].X << "," << d[1].Y);
        buf.Clear(0);
        Press(d[0].X, d[0].Y);
        Move(d[1].X, d[1].Y);
        EXPECT_EQ(buf.Pixel(200, 220) & 0xFFFFFF, 0xFF0000u); // frame
        EXPECT_EQ(buf.Pixel(249, 220) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(RedComponent(buf.Pixel(220, 220)), 64u); // red at alpha 64 over black
        Release(d[1].X, d[1].Y);
        buf.Clear(0);
        Board->Invalidate();
        EXPECT_EQ(buf.Pixel(200, 220), 0u);
    }
}

// ---------------------------------------------------------------- hit test and carrying

TEST_F(BoardTest, TransparentPixelsLetThePressThrough) {
    Play(MakeGrid(2, 1, C, C), C, C);
    // (0,0) is on top; lay it over (1,0) so that its corner covers (1,0)'s inside.
    P(1, 0).X = 100;
    P(1, 0).Y = 100;
    P(0, 0).X = 110;
    P(0, 0).Y = 110;
    EXPECT_EQ(Board->HitTest(111, 111), &P(1, 0)); // top piece's transparent corner
    EXPECT_EQ(Board->HitTest(113, 113), &P(0, 0));
    EXPECT_EQ(Board->HitTest(100, 100), nullptr); // both transparent there
    P(0, 0).Visible = false;
    EXPECT_EQ(Board->HitTest(113, 113), &P(1, 0));
}

TEST_F(BoardTest, PressPicksUpMoveCarriesReleasePutsDown) {
    Play(MakeGrid(2, 2, C, C), C, C);
    P(1, 1).X = 200;
    P(1, 1).Y = 150;
    Press(210, 160);
    EXPECT_TRUE(P(1, 1).Selected);
    EXPECT_EQ(Board->ZOrder().front(), (TZEntry{1, 1}));
    EXPECT_EQ(App.Count(0xFFFF, 100), 1);
    EXPECT_EQ(Board->LastPickedCol(), 1);
    EXPECT_EQ(Board->LastPickedRow(), 1);
    Move(230, 150);
    EXPECT_EQ(P(1, 1).X, 220);
    EXPECT_EQ(P(1, 1).Y, 140);
    Release(230, 150);
    EXPECT_FALSE(P(1, 1).Selected);
    EXPECT_EQ(App.Count(0xFFFF, 102), 0);
}

TEST_F(BoardTest, SnapsAtExactlyMagnetAndNotOnePixelBeyond) {
    struct TCase {
        int Rotation, DX, DY;
        bool Snaps;
    };
    const TCase cases[] = {
        {0, 6, 0, true},  {0, 7, 0, false}, {0, -6, 6, true},  {0, 0, -7, false}, {1, 6, -6, true},
        {1, 0, 7, false}, {2, -6, 0, true}, {2, -7, 0, false}, {3, 0, 6, true},   {3, 7, 7, false},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(::testing::Message() << "rotation " << t.Rotation << " dx " << t.DX << " dy " << t.DY);
        App.Sent.clear();
        Play(MakeGrid(2, 1, C, C), C, C);
        P(0, 0).Rotation = P(1, 0).Rotation = uint8_t(t.Rotation);
        P(0, 0).X = 100;
        P(0, 0).Y = 100;
        // The carried piece starts far away and is dropped off its true place.
        P(1, 0).X = 300;
        P(1, 0).Y = 200;
        const int tx = 100 + kRightNeighbour[t.Rotation].X + t.DX,
                  ty = 100 + kRightNeighbour[t.Rotation].Y + t.DY;
        Drag(310, 210, tx - 300, ty - 200);
        EXPECT_EQ(P(1, 0).Joined, t.Snaps);
        EXPECT_EQ(P(0, 0).Joined, t.Snaps);
        EXPECT_EQ(App.Count(0xFFFF, 102), t.Snaps ? 1 : 0);
        if (t.Snaps) {
            EXPECT_EQ(P(1, 0).X, 100 + kRightNeighbour[t.Rotation].X);
            EXPECT_EQ(P(1, 0).Y, 100 + kRightNeighbour[t.Rotation].Y);
        } else {
            EXPECT_EQ(P(1, 0).X, tx);
        }
        Board->Stop();
    }
}

TEST_F(BoardTest, DifferentRotationsNeverSnap) {
    Play(MakeGrid(2, 1, C, C), C, C);
    P(0, 0).X = P(0, 0).Y = 100;
    P(1, 0).Rotation = 1;
    P(1, 0).X = 300;
    P(1, 0).Y = 200;
    // Exactly where it belongs at rotation 0, and exactly at its turned place.
    Drag(310, 210, 120 - 300, 100 - 200);
    EXPECT_FALSE(P(1, 0).Joined);
    P(0, 0).Rotation = 2;
    Drag(130, 110, 100 - 120, 120 - 100);
    EXPECT_FALSE(P(1, 0).Joined);
}

TEST_F(BoardTest, GroupIsCarriedTogetherAndLosesItsLinkWhenSplit) {
    Play(MakeGrid(3, 1, C, C), C, C);
    for (int c = 0; c < 2; ++c) {
        P(c, 0).X = 100 + c * C;
        P(c, 0).Y = 100;
        P(c, 0).Joined = true;
    }
    P(2, 0).X = 300;
    P(2, 0).Y = 200;
    Drag(110, 110, 50, 30);
    EXPECT_EQ(P(0, 0).X, 150);
    EXPECT_EQ(P(1, 0).X, 170);
    EXPECT_EQ(P(1, 0).Y, 130);
    EXPECT_EQ(P(2, 0).X, 300);
    // The last piece reached ends topmost.
    EXPECT_EQ(Board->ZOrder().front(), (TZEntry{1, 0}));

    // Pulled apart by hand (as after a turn of one piece), it is still
    // Joined but carried alone.
    P(1, 0).X += 20;
    Drag(160, 140, 0, 50);
    EXPECT_EQ(P(1, 0).Y, 130);
    EXPECT_TRUE(P(1, 0).Joined);
}

TEST_F(BoardTest, CarriedGroupSnapsAndSettleAlignsTheRest) {
    Play(MakeGrid(3, 1, C, C), C, C);
    P(0, 0).X = P(0, 0).Y = 100; // resting, loose
    // (1,0)-(2,0) joined, one pixel apart inside the magnet, carried together.
    P(1, 0).Joined = P(2, 0).Joined = true;
    P(1, 0).X = 300;
    P(1, 0).Y = 200;
    P(2, 0).X = 321;
    P(2, 0).Y = 200;
    Drag(310, 210, 120 + 4 - 300, 100 - 200);
    EXPECT_EQ(P(1, 0).X, 120);
    EXPECT_EQ(P(2, 0).X, 140);
    EXPECT_EQ(P(2, 0).Y, 100);
    EXPECT_TRUE(P(0, 0).Joined);
    EXPECT_EQ(App.Count(0xFFFF, 102), 1);
}

TEST_F(BoardTest, SettleClampsLoosePiecesAsymmetrically) {
    struct TCase {
        int X, Y, ExpectedX, ExpectedY;
    };
    // Width 60, height 40 on a 400 x 300 board.
    const TCase cases[] = {
        {-10, 10, -10, 10}, {-40, 10, -30, 10}, {-30, 10, -30, 10}, {400, 10, 400, 10}, {401, 10, 370, 10},
        {10, -20, 10, -20}, {10, -21, 10, -20}, {10, 300, 10, 300}, {10, 301, 10, 280}, {-99, 999, -30, 280},
    };
    Play(MakeGrid(1, 1, 60, 40), 60, 40);
    for (const TCase& t : cases) {
        P(0, 0).X = t.X;
        P(0, 0).Y = t.Y;
        Board->Settle();
        EXPECT_EQ(P(0, 0).X, t.ExpectedX) << t.X << "," << t.Y;
        EXPECT_EQ(P(0, 0).Y, t.ExpectedY) << t.X << "," << t.Y;
    }
    // The rotation-0 size counts whatever the rotation.
    P(0, 0).Rotation = 1;
    P(0, 0).X = -40;
    P(0, 0).Y = 301;
    Board->Settle();
    EXPECT_EQ(P(0, 0).X, -30);
    EXPECT_EQ(P(0, 0).Y, 280);
}

TEST_F(BoardTest, KeepGroupOnBoardBringsBackOnlyGroupsWhollyOff) {
    struct TCase {
        int X, Y, ExpectedX, ExpectedY; // of the start piece (0,0); (0,1) lies below it
    };
    const TCase cases[] = {
        {50, -100, 50, -20},  // above: the bottom comes to the start piece's height
        {-200, 50, 0, 50},    // left: the right edge comes to the start piece's width
        {450, 50, 380, 50},   // right: the left edge comes to width - piece width
        {50, 350, 50, 280},   // below
        {-20, -40, -20, -40}, // touching the corner: stays
        {400, 300, 400, 300}, // left edge exactly at the width: stays
    };
    Play(MakeGrid(1, 2, C, C), C, C);
    for (const TCase& t : cases) {
        P(0, 0).Joined = P(0, 1).Joined = true;
        P(0, 0).X = P(0, 1).X = t.X;
        P(0, 0).Y = t.Y;
        P(0, 1).Y = t.Y + C;
        Board->KeepGroupOnBoard(P(0, 0));
        EXPECT_EQ(P(0, 0).X, t.ExpectedX) << t.X << "," << t.Y;
        EXPECT_EQ(P(0, 0).Y, t.ExpectedY) << t.X << "," << t.Y;
        EXPECT_EQ(P(0, 1).X, t.ExpectedX);
        EXPECT_EQ(P(0, 1).Y, t.ExpectedY + C);
    }
    // A loose piece is left to the clamp.
    P(0, 0).Joined = false;
    P(0, 0).X = -500;
    Board->KeepGroupOnBoard(P(0, 0));
    EXPECT_EQ(P(0, 0).X, -500);
}

TEST_F(BoardTest, BandMarksPiecesByTheirCentres) {
    Play(MakeGrid(3, 1, 60, 40), 60, 40);
    // Centres: (130, 120), (230, 120) and, turned, (330 - 10, 130).
    P(0, 0).X = 100, P(0, 0).Y = 100;
    P(1, 0).X = 200, P(1, 0).Y = 100;
    P(2, 0).X = 300, P(2, 0).Y = 100, P(2, 0).Rotation = 1;
    struct TCase {
        int X1, Y1, X2, Y2;
        bool M0, M1, M2;
    };
    const TCase cases[] = {
        {130, 120, 320, 130, true, true, true}, // corners on centres, inclusive
        {320, 130, 130, 120, true, true, true}, // dragged the other way
        {131, 120, 320, 130, false, true, true}, {130, 121, 319, 130, false, false, false},
        {0, 0, 399, 125, true, true, false}, // the turned piece's centre is lower
    };
    for (const TCase& t : cases) {
        Board->MarkInRect(t.X1, t.Y1, t.X2, t.Y2);
        EXPECT_EQ(P(0, 0).Marked, t.M0) << t.X1 << "," << t.Y1;
        EXPECT_EQ(P(1, 0).Marked, t.M1) << t.X1 << "," << t.Y1;
        EXPECT_EQ(P(2, 0).Marked, t.M2) << t.X1 << "," << t.Y1;
    }
    // Through the mouse: a press on empty board starts the band, the release
    // marks and ends it.
    Press(5, 5);
    Move(399, 125);
    Release(399, 125);
    EXPECT_TRUE(P(0, 0).Marked && P(1, 0).Marked);
    EXPECT_FALSE(P(2, 0).Marked);
    EXPECT_EQ(Board->BandRect()[0], -1);
}

TEST_F(BoardTest, MarkedPiecesAreCarriedTogetherAndStayMarked) {
    Play(MakeGrid(3, 1, C, C), C, C);
    for (int c = 0; c < 3; ++c) {
        P(c, 0).X = 50 + 100 * c;
        P(c, 0).Y = 50;
    }
    Press(60, 60, gmbLeft, gssCtrl);
    Press(260, 60, gmbLeft, gssCtrl);
    EXPECT_TRUE(P(0, 0).Marked && P(2, 0).Marked);
    EXPECT_EQ(Board->ZOrder().front(), (TZEntry{2, 0}));
    EXPECT_EQ(Board->ClickCount(), 0);
    Drag(60, 60, 10, 5);
    EXPECT_EQ(P(0, 0).X, 60);
    EXPECT_EQ(P(2, 0).X, 260);
    EXPECT_EQ(P(1, 0).X, 150);
    EXPECT_TRUE(P(0, 0).Marked && P(2, 0).Marked);
    // Ctrl-click again unmarks; a press on an unmarked piece clears every mark.
    Press(270, 65, gmbLeft, gssCtrl);
    EXPECT_FALSE(P(2, 0).Marked);
    Drag(160, 60, 0, 0);
    EXPECT_EQ(Board->MarkedCount(), 0);
}

TEST_F(BoardTest, KeysMarkUnmarkAndClose) {
    Play(MakeGrid(2, 2, C, C), C, C);
    Board->KeyEvent(0x41, gkkKeyDown, gssCtrl);
    EXPECT_EQ(Board->MarkedCount(), 4);
    Board->KeyEvent(0x44, gkkKeyDown, 0);
    EXPECT_EQ(Board->MarkedCount(), 0);
    Board->KeyEvent(0x1B, gkkKeyDown, 0);
    EXPECT_EQ(App.Count(16, 27), 1);
    Board->KeyEvent(0x41, gkkChar, 0);
    EXPECT_EQ(Board->MarkedCount(), 0);
}

TEST_F(BoardTest, ClickToCarryPutsDownOnTheSecondClickWhateverLiesBeneath) {
    Play(MakeGrid(2, 1, C, C), C, C);
    Board->DragMode = false;
    P(0, 0).X = P(0, 0).Y = 50;
    P(1, 0).X = 200;
    P(1, 0).Y = 200;
    Press(60, 60);
    Release(60, 60);
    EXPECT_TRUE(P(0, 0).Selected);
    EXPECT_EQ(Board->ClickCount(), 1);
    Move(200, 200); // no button held
    EXPECT_EQ(P(0, 0).X, 190);
    Press(210, 210); // over the other piece
    EXPECT_FALSE(P(0, 0).Selected);
    EXPECT_FALSE(P(1, 0).Selected);
    EXPECT_EQ(P(0, 0).X, 190);
    EXPECT_EQ(Board->ClickCount(), 0);
    EXPECT_EQ(App.Count(0xFFFF, 100), 1);

    // A band runs from one click to the next.
    Press(5, 5);
    Move(300, 300);
    EXPECT_EQ(Board->BandRect()[2], 300);
    Press(300, 300);
    EXPECT_EQ(Board->MarkedCount(), 2);
}

// ---------------------------------------------------------------- turning

TEST_F(BoardTest, LoosePieceTurnsOverNineTicksAboutTheCursor) {
    TAttachedBoardEngine engine(kW, kH);
    Play(MakeGrid(1, 1, 60, 40), 60, 40);
    P(0, 0).X = 100;
    P(0, 0).Y = 100;
    Press(110, 130, gmbOther);
    EXPECT_EQ(App.Count(0xFFFF, 101), 1);
    EXPECT_TRUE(P(0, 0).Rotating);
    EXPECT_EQ(P(0, 0).Rotation, 1);
    EXPECT_EQ(P(0, 0).Angle, -10);
    EXPECT_TRUE(Board->AnimationTimer().Enabled());
    EXPECT_EQ(Board->AnimationTimer().Interval(), 20u);
    // Mid-turn, presses are ignored and the turning piece is drawn.
    Press(110, 130);
    EXPECT_FALSE(P(0, 0).Selected);
    for (int i = 0; i < 7; ++i)
        Tick();
    EXPECT_TRUE(P(0, 0).Rotating);
    EXPECT_NE(engine.Buffer().Pixel(110, 130), 0u);
    Tick();
    EXPECT_FALSE(P(0, 0).Rotating);
    EXPECT_FALSE(Board->AnimationTimer().Enabled());
    // Pivot (10, 30): X' = X + px + py - h, Y' = Y + py - px.
    EXPECT_EQ(P(0, 0).X, 100 + 10 + 30 - 40);
    EXPECT_EQ(P(0, 0).Y, 100 + 30 - 10);
    EXPECT_EQ(Board->HitTest(110, 130), &P(0, 0));
}

TEST_F(BoardTest, MissingTurnsAreMadeWhenFirstNeededAndOnlyTheShownOneIsKept) {
    TAttachedBoardEngine engine(kW, kH);
    const TPiece full = MakePiece(0, 0, 60, 40);
    TPieces grid(1, std::vector<TPiece>(1, full));
    TPiece& dealt = grid[0][0];
    dealt.Rotation = 1;
    for (int r : {0, 2, 3}) {
        dealt.Images[size_t(r)].clear();
        dealt.ImageSizes[size_t(r)] = 0;
    }
    std::vector<std::pair<int, bool>> made;
    Board->SetPieceImageMaker([&](TPiece& p, uint8_t r, bool shadow) {
        made.emplace_back(r, shadow);
        MakePieceTurn(p, r, shadow, 30);
    });
    Play(grid, 60, 40);
    P(0, 0).X = P(0, 0).Y = 100;
    Board->Invalidate();
    EXPECT_EQ(Board->HitTest(110, 110), &P(0, 0));
    EXPECT_TRUE(made.empty()); // the dealt turn is all it needs lying there

    Press(110, 110); // carried: drawn with its shadow
    EXPECT_EQ(made, (std::vector<std::pair<int, bool>>{{1, true}}));
    EXPECT_EQ(P(0, 0).Shadows[1].size(), size_t(60 * 40));
    Release(110, 110);

    Press(110, 110, gmbOther);
    while (Board->RotatingCount() > 0)
        Tick();
    EXPECT_EQ(P(0, 0).Rotation, 2);
    ASSERT_EQ(made.back(), (std::pair<int, bool>{2, false}));
    EXPECT_EQ(P(0, 0).Images[2], full.Images[2]); // the turn the build would have made
    for (int r : {0, 1, 3}) {
        EXPECT_TRUE(P(0, 0).Images[size_t(r)].empty()) << r;
        EXPECT_TRUE(P(0, 0).Shadows[size_t(r)].empty()) << r;
    }
    EXPECT_NE(engine.Buffer().Pixel(P(0, 0).X + 30, P(0, 0).Y + 20), 0u);

    // Without a maker (package games) every turn stays.
    Board->SetPieceImageMaker(nullptr);
    Play(MakeGrid(1, 1, 60, 40), 60, 40);
    Press(10, 10, gmbOther);
    while (Board->RotatingCount() > 0)
        Tick();
    for (int r = 0; r < 4; ++r)
        EXPECT_FALSE(P(0, 0).Images[size_t(r)].empty()) << r;
}

TEST_F(BoardTest, JoinedGroupTurnsAtOnceAsOneBody) {
    Play(MakeGrid(2, 1, C, C), C, C);
    P(0, 0).X = P(0, 0).Y = 100;
    P(1, 0).X = 120;
    P(1, 0).Y = 100;
    P(0, 0).Joined = P(1, 0).Joined = true;
    Press(110, 110, gmbOther);
    EXPECT_EQ(Board->RotatingCount(), 0);
    EXPECT_FALSE(Board->AnimationTimer().Enabled());
    EXPECT_EQ(P(0, 0).Rotation, 1);
    EXPECT_EQ(P(1, 0).Rotation, 1);
    EXPECT_EQ(P(0, 0).X, 100);
    EXPECT_EQ(P(0, 0).Y, 100);
    EXPECT_EQ(P(1, 0).X, 100);
    EXPECT_EQ(P(1, 0).Y, 120);
    EXPECT_TRUE(Board->IsConnected(P(0, 0), P(1, 0)));
    EXPECT_EQ(Wins, 0); // a turn never runs the win check
}

TEST_F(BoardTest, OtherButtonOpensTheBoardMenuOrNothing) {
    TAttachedBoardEngine engine(kW, kH);
    Play(MakeGrid(1, 1, C, C), C, C);
    Board->SetPosition(7, 9);
    Press(300, 200, gmbOther); // empty board
    ASSERT_EQ(engine.Menu.Shown.size(), 1u);
    EXPECT_EQ(engine.Menu.Shown[0], (TPoint{1307, 2209}));
    Board->NoRotation = true;
    Press(10, 10, gmbOther);
    EXPECT_EQ(P(0, 0).Rotation, 0);
    EXPECT_EQ(engine.Menu.Shown.size(), 1u);
    // While the solver moves pieces, a press on a piece only opens the menu.
    P(0, 0).X = 200;
    Board->SolveAll(0);
    Press(210, 10, gmbOther);
    Press(210, 10);
    EXPECT_EQ(engine.Menu.Shown.size(), 2u);
    EXPECT_FALSE(P(0, 0).Selected);
    Board->Stop();
    Press(10, 10, gmbOther);
    EXPECT_EQ(engine.Menu.Shown.size(), 3u);
}

// ---------------------------------------------------------------- solving and winning

TEST_F(BoardTest, WinIsRaisedOnceAtThePutDownThatCompletesEvenUpsideDown) {
    Play(MakeGrid(2, 2, C, C), C, C);
    // All four at rotation 2, joined in place but for (1,1), which is carried in.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            P(c, r).Rotation = 2;
            P(c, r).Joined = true;
            P(c, r).X = 200 - c * C;
            P(c, r).Y = 150 - r * C;
        }
    P(1, 1).Joined = false;
    P(1, 1).X = 20;
    P(1, 1).Y = 20;
    Drag(30, 30, 180 + 3 - 20, 130 - 2 - 20);
    EXPECT_EQ(Wins, 1);
    EXPECT_TRUE(Board->Won());
    const std::vector<std::string> calls = {"StopAllSounds", "HandleNotification", "InvalidateClientArea"};
    EXPECT_EQ(App.Calls, calls);
    EXPECT_EQ(App.Handled.back(), (TNote{1024, 0xFFFE, 107}));

    // Still playable, no second win, no Ctrl marking.
    Drag(190, 140, 100, 100);
    Drag(290, 240, -100, -100);
    EXPECT_EQ(Wins, 1);
    Press(190, 140, gmbLeft, gssCtrl);
    EXPECT_FALSE(P(1, 1).Marked);
    EXPECT_TRUE(P(1, 1).Selected);
    Release(190, 140);

    // A new game can be won again.
    Board->Stop();
    EXPECT_FALSE(Board->Won());
    Board->Start();
    Board->Restart();
    P(1, 1).Y += 30;
    Drag(190, 170, 0, -30);
    EXPECT_EQ(Wins, 2);
}

TEST_F(BoardTest, SolverReachesTheTargetAtTheSeventhTickAndWins) {
    Play(MakeGrid(1, 1, C, C), C, C);
    P(0, 0).HomeX = 150;
    P(0, 0).HomeY = 120;
    P(0, 0).X = 50;
    P(0, 0).Y = 80;
    Board->SolveAll(0);
    EXPECT_EQ(Board->AnimationTimer().Interval(), 10u);
    const int xs[] = {65, 80, 95, 110, 125, 140, 150};
    const int ys[] = {95, 110, 120, 120, 120, 120, 120};
    for (int i = 0; i < 7; ++i) {
        Tick();
        EXPECT_EQ(P(0, 0).X, xs[i]) << i;
        EXPECT_EQ(P(0, 0).Y, ys[i]) << i;
        EXPECT_EQ(P(0, 0).AutoMoving, i < 6) << i;
    }
    EXPECT_TRUE(P(0, 0).Joined);
    EXPECT_EQ(Wins, 1);
}

TEST_F(BoardTest, SolveAllTurnsEverythingAtOnceAndSolvesThePuzzle) {
    Play(MakeGrid(3, 3, C, C), C, C);
    StandardFunc().SetSeed(7);
    for (auto& row : Board->Pieces())
        for (TPiece& p : row) {
            p.X = 200 + StandardFunc().Random(150);
            p.Y = 100 + StandardFunc().Random(150);
            p.Rotation = uint8_t(StandardFunc().Random(4));
        }
    P(1, 1).Rotation = 3;
    // assembled where the guide shows the picture
    Board->PictureOrigin = TPoint{30, 20};
    Board->SolveAll(0);
    for (auto& row : Board->Pieces())
        for (TPiece& p : row)
            EXPECT_EQ(p.Rotation, 0);
    int ticks = 0;
    while (Board->AutoMovingCount() > 0 && ticks < 1000) {
        Tick();
        ++ticks;
    }
    for (auto& row : Board->Pieces())
        for (TPiece& p : row) {
            EXPECT_EQ(p.X, 30 + p.HomeX);
            EXPECT_EQ(p.Y, 20 + p.HomeY);
            EXPECT_TRUE(p.Joined);
        }
    EXPECT_EQ(Wins, 1);
    // Nothing more once won.
    Board->SolveAll(0);
    Board->SolveOnePiece();
    EXPECT_EQ(Board->AutoMovingCount(), 0);
}

TEST_F(BoardTest, SolveAllAsksFirstAndIgnoresOtherValues) {
    Play(MakeGrid(2, 1, C, C), C, C);
    P(0, 0).X = 200;
    P(1, 0).X = 300;
    Fakes.MessageBoxes.Answers.push_back(TModalResult::mrNo);
    Board->SolveAll(1);
    EXPECT_EQ(Board->AutoMovingCount(), 0);
    ASSERT_EQ(Fakes.MessageBoxes.Shown.size(), 1u);
    EXPECT_EQ(Fakes.MessageBoxes.Shown[0].Text, "Solve all pieces?");
    EXPECT_EQ(Fakes.MessageBoxes.Shown[0].Type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Fakes.MessageBoxes.Shown[0].Buttons, TMsgDlgButtons::mbYesNo);
    Board->SolveAll(2);
    EXPECT_EQ(Board->AutoMovingCount(), 0);
    EXPECT_EQ(Fakes.MessageBoxes.Shown.size(), 1u);
    Fakes.MessageBoxes.Answers.push_back(TModalResult::mrYes);
    Board->SolveAll(1);
    EXPECT_EQ(Board->AutoMovingCount(), 2);
    // Marking stops the movement where it is, with no win check.
    Tick();
    Board->KeyEvent(0x41, gkkKeyDown, 0);
    EXPECT_EQ(Board->AutoMovingCount(), 0);
    Tick();
    EXPECT_EQ(Wins, 0);
}

TEST_F(BoardTest, SolveOnePieceChoosesThePieceAndItsNeighbour) {
    struct TCase {
        int Col, Row;   // the loose piece picked up last
        int NCol, NRow; // its expected neighbour
    };
    const TCase cases[] = {{0, 0, 0, 1}, {2, 0, 2, 1}, {2, 1, 1, 1}, {1, 1, 2, 1}};
    for (const TCase& t : cases) {
        SCOPED_TRACE(::testing::Message() << t.Col << "," << t.Row);
        Play(MakeGrid(3, 2, C, C), C, C);
        for (auto& row : Board->Pieces())
            for (TPiece& p : row) {
                p.X = 100 + 60 * p.Col;
                p.Y = 100 + 80 * p.Row;
                p.Rotation = 1;
            }
        TPiece& p = P(t.Col, t.Row);
        Drag(p.X + 10, p.Y + 10, 0, 0);
        Board->SolveOnePiece();
        const TPiece& n = P(t.NCol, t.NRow);
        EXPECT_TRUE(p.AutoMoving);
        EXPECT_FALSE(n.AutoMoving);
        // the piece takes its neighbour's turn; the neighbour stays as it lies
        EXPECT_EQ(p.Rotation, 1);
        EXPECT_EQ(n.Rotation, 1);
        // at rotation 1 the right-hand neighbour lies below, the one below on the left
        EXPECT_EQ(p.TargetX, n.X - C * (t.Row - t.NRow));
        EXPECT_EQ(p.TargetY, n.Y + C * (t.Col - t.NCol));
        EXPECT_EQ(Board->ZOrder()[0], (TZEntry{uint16_t(t.NCol), uint16_t(t.NRow)}));
        EXPECT_EQ(Board->ZOrder()[1], (TZEntry{uint16_t(t.Col), uint16_t(t.Row)}));
        // Busy now: neither aid starts again.
        Board->SolveOnePiece();
        Board->SolveAll(0);
        EXPECT_EQ(Board->AutoMovingCount(), 1);
        // It arrives beside its neighbour and snaps there.
        App.Sent.clear();
        for (int i = 0; i < 100 && p.AutoMoving; ++i)
            Tick();
        EXPECT_FALSE(p.AutoMoving);
        EXPECT_TRUE(p.Joined && n.Joined);
        EXPECT_EQ(App.Count(0xFFFF, 102), 1);
        Board->Stop();
    }
}

TEST_F(BoardTest, SolveOnePieceKeepsThePieceWhollyOnTheBoard) {
    struct TCase {
        int NX, NY;           // where the piece's preferred neighbour (below it) lies
        bool Covered;         // another group lies where the piece would go above it
        int TargetX, TargetY; // where the piece goes
    };
    const TCase cases[] = {
        {100, 150, false, 100, 130}, // above the neighbour below
        {100, 150, true, 130, 150},  // that place is taken: beside the one on the right
        {100, 5, false, 130, 5},     // no room above it: beside the one on the right
        {385, 5, false, 40, 30},     // no room beside either: its place in the picture
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(::testing::Message() << t.NX << "," << t.NY);
        Play(MakeGrid(2, 2, C, C), C, C);
        Board->PictureOrigin = TPoint{40, 30};
        for (auto& row : Board->Pieces())
            for (TPiece& p : row) {
                p.X = 300;
                p.Y = 200;
            }
        Drag(310, 210, 0, 0); // picks up (0,0) from the top of the pile
        ASSERT_EQ(Board->LastPickedCol(), 0);
        P(0, 1).X = t.NX;
        P(0, 1).Y = t.NY;
        P(1, 0).X = t.NX + C + 30; // the neighbour on the right
        P(1, 0).Y = t.NY;
        if (t.Covered) {
            P(1, 1).Joined = true;
            P(1, 1).X = t.NX;
            P(1, 1).Y = t.NY - C;
        }
        Board->SolveOnePiece();
        EXPECT_TRUE(P(0, 0).AutoMoving);
        EXPECT_EQ(P(0, 0).TargetX, t.TargetX);
        EXPECT_EQ(P(0, 0).TargetY, t.TargetY);
        Board->Stop();
    }
}

TEST_F(BoardTest, OnceEveryPieceIsJoinedSolveOnePieceJoinsTheSmallestGroupUntilWon) {
    // three groups: the left column (2), (1,0) alone and (1,1) alone, turned
    Play(MakeGrid(2, 2, C, C), C, C);
    Board->PictureOrigin = TPoint{40, 30};
    for (auto& row : Board->Pieces())
        for (TPiece& p : row)
            p.Joined = true;
    P(0, 0).X = 200, P(0, 0).Y = 100;
    P(0, 1).X = 200, P(0, 1).Y = 100 + C;
    P(1, 0).X = 10, P(1, 0).Y = 250;
    P(1, 1).X = 350, P(1, 1).Y = 20;
    P(1, 1).Rotation = 2;
    // the first smallest group in row-major order joins the largest one
    Board->SolveOnePiece();
    EXPECT_TRUE(P(1, 0).AutoMoving);
    EXPECT_EQ(Board->AutoMovingCount(), 1);
    EXPECT_EQ(P(1, 0).TargetX, 200 + C);
    EXPECT_EQ(P(1, 0).TargetY, 100);
    int calls = 1, ticks = 0;
    while (Wins == 0 && calls < 10) {
        while (Board->AutoMovingCount() > 0 && ticks < 1000) {
            Tick();
            ++ticks;
        }
        if (Wins == 0) {
            Board->SolveOnePiece();
            ++calls;
        }
    }
    EXPECT_EQ(Wins, 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(P(1, 1).Rotation, 0);
    EXPECT_EQ(P(1, 1).X, 200 + C);
}

TEST_F(BoardTest, AResizedBoardTakesBackWhatLiesBeyondItsEdges) {
    Play(MakeGrid(2, 2, C, C), C, C);
    P(0, 0).X = 390, P(0, 0).Y = 10;  // loose, beyond the new right edge
    P(1, 0).X = 100, P(1, 0).Y = 290; // loose, beyond the new bottom edge
    P(0, 1).Joined = P(1, 1).Joined = true;
    P(0, 1).X = 350, P(0, 1).Y = 250; // a group wholly beyond both
    P(1, 1).X = 350 + C, P(1, 1).Y = 250;
    Board->SetSize(300, 200);
    Board->KeepPiecesOnBoard();
    EXPECT_EQ(P(0, 0).X, 300 - C / 2);
    EXPECT_EQ(P(0, 0).Y, 10);
    EXPECT_EQ(P(1, 0).X, 100);
    EXPECT_EQ(P(1, 0).Y, 200 - C / 2);
    EXPECT_EQ(P(0, 1).X, 300 - C);
    EXPECT_EQ(P(0, 1).Y, 200 - C);
    EXPECT_EQ(P(1, 1).X, 300);
    EXPECT_TRUE(Board->IsConnected(P(0, 1), P(1, 1)));
}

TEST_F(BoardTest, AFreshDealSpreadsOverANewSizeUntilPlayed) {
    struct TCase {
        int X, NewW, ExpectedX; // on a 400-wide board, pieces C wide
    };
    const TCase cases[] = {
        {0, 200, 0}, {380, 200, 180}, {190, 200, 90}, {190, 780, 380}, {395, 200, 180}, {50, 10, 0},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(::testing::Message() << t.X << " to " << t.NewW);
        Play(MakeGrid(2, 1, C, C), C, C);
        Board->SetSize(400, 300);
        P(0, 0).X = t.X;
        P(0, 0).Y = 140;
        P(1, 0).Joined = true; // left to the keep-on-board rule
        P(1, 0).X = 300;
        Board->SetSize(t.NewW, 150);
        Board->SpreadDeal(400, 300);
        EXPECT_EQ(P(0, 0).X, t.ExpectedX);
        EXPECT_EQ(P(0, 0).StartX, t.ExpectedX);
        EXPECT_EQ(P(0, 0).Y, 140 * 130 / 280);
        EXPECT_EQ(P(1, 0).X, 300);
    }
    // once a piece has been picked up, nothing moves with the size
    Play(MakeGrid(2, 1, C, C), C, C);
    Board->SetSize(400, 300);
    P(0, 0).X = 100;
    Drag(110, 10, 0, 0);
    EXPECT_TRUE(Board->Played());
    Board->SetSize(200, 150);
    Board->SpreadDeal(400, 300);
    EXPECT_EQ(P(0, 0).X, 100);
}

TEST_F(BoardTest, SolveOnePieceTakesALoosePieceOrNothing) {
    Play(MakeGrid(3, 3, C, C), C, C);
    for (auto& row : Board->Pieces())
        for (TPiece& p : row)
            p.Joined = true;
    // one group, wholly joined: nothing to move
    Board->SolveOnePiece();
    EXPECT_EQ(Board->AutoMovingCount(), 0);
    EXPECT_FALSE(Board->AnimationTimer().Enabled());

    // The last pick was of a joined piece: a random loose one is taken.
    P(2, 1).Joined = false;
    P(2, 1).X = 300;
    Drag(10, 10, 0, 0); // picks (0,0), joined
    Board->SolveOnePiece();
    EXPECT_TRUE(P(2, 1).AutoMoving);
    EXPECT_EQ(Board->AutoMovingCount(), 1);
}

TEST_F(BoardTest, SingleCellPuzzleHasNoNeighbourToSolveBeside) {
    Play(MakeGrid(1, 1, C, C), C, C);
    Board->SolveOnePiece();
    EXPECT_EQ(Board->AutoMovingCount(), 0);
}

TEST_F(BoardTest, AidsDoNothingWhileAPieceTurnsOrTheBoardIsStopped) {
    Play(MakeGrid(2, 1, C, C), C, C);
    P(1, 0).X = 200;
    Press(210, 10, gmbOther);
    ASSERT_EQ(Board->RotatingCount(), 1);
    Board->SolveAll(0);
    Board->SolveOnePiece();
    EXPECT_EQ(Board->AutoMovingCount(), 0);
    Board->Stop();
    EXPECT_EQ(Board->RotatingCount(), 0);
    EXPECT_FALSE(Board->AnimationTimer().Enabled());
    Board->SolveAll(0);
    EXPECT_EQ(Board->AutoMovingCount(), 0);
}
