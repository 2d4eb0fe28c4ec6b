// A board larger than its window: input through the zoomed view reaches the
// play rules in board pixels (the magnet in screen pixels), zoom and pan keep
// what the pointer shows, the board grows under pieces dropped near its edge,
// and a dirty-rect repaint through the view equals a full one.
#include "BoardTestSupport.h"

#include <cmath>
#include <string>

#include "gui/uQXGUIImage.h"
#include "gui/uQXGUIShapeControl.h"
#include "gui/uQXGUIWorkspace.h"
#include "jigsaw/BoardTiles.h"
#include "jigsaw/ScaledPieceImages.h"
#include "platform/WorkerPool.h"

namespace {

constexpr int C = 40; // cell size of the synthetic grids

class BoardViewTest : public ViewBoardTest {
protected:
    void Click(TPoint Client, int Button = gmbLeft, int Shift = 0) {
        Board->MouseEvent(Client, gmkPress, Shift, Button);
        Board->MouseEvent(Client, gmkRelease, Shift, Button);
    }
};

TEST_F(BoardViewTest, AtZoomsFarAndCloseInputHitsSnapsAndMarksInBoardPixels) {
    for (const double zoom : {0.25, 2.0}) {
        SCOPED_TRACE(::testing::Message() << "zoom " << zoom);
        // the magnet's 6 screen pixels in board pixels
        const int magnet = int(std::floor(6 / zoom));
        for (const int off : {magnet, magnet + 1}) {
            Play(MakeGrid(3, 1, C, C), C, C);
            View(3000, 2000, zoom, 560, 430);
            P(0, 0).X = 500;
            P(0, 0).Y = 400;
            P(1, 0).X = 500 + C + off;
            P(1, 0).Y = 400;
            P(2, 0).X = 700;
            P(2, 0).Y = 400;
            // a transparent corner lets the press through to the board
            Board->MouseEvent(At(P(1, 0).X + 0.5, P(1, 0).Y + 0.5), gmkPress, 0, gmbLeft);
            EXPECT_EQ(Board->SelectedCount(), 0);
            Board->MouseEvent(At(P(1, 0).X + 0.5, P(1, 0).Y + 0.5), gmkRelease, 0, gmbLeft);
            // picked up and put down where it lies: it snaps within the magnet
            Click(At(P(1, 0).X + 20, P(1, 0).Y + 20));
            EXPECT_EQ(P(1, 0).Joined, off == magnet) << off;
            EXPECT_EQ(P(1, 0).X, off == magnet ? 500 + C : 500 + C + off);
            EXPECT_EQ(Changes, 1);
            // the band marks by the pieces' middles in board pixels
            Board->MouseEvent(At(P(2, 0).X + 45, 395), gmkPress, 0, gmbLeft);
            Board->MouseEvent(At(P(2, 0).X + 15, 425), gmkMove, 0, 0);
            Board->MouseEvent(At(P(2, 0).X + 15, 425), gmkRelease, 0, gmbLeft);
            EXPECT_TRUE(P(2, 0).Marked);
            EXPECT_EQ(Board->MarkedCount(), 1);
            // what holds together does not change with the zoom or the magnet
            P(0, 0).Joined = P(1, 0).Joined = true;
            P(1, 0).X = 500 + C + kJoinedTolerance + 1;
            Board->Magnet = 200;
            EXPECT_FALSE(Board->IsConnected(P(0, 0), P(1, 0)));
            P(1, 0).X = 500 + C + kJoinedTolerance;
            EXPECT_TRUE(Board->IsConnected(P(0, 0), P(1, 0)));
            Board->Magnet = 6;
            // a carried piece follows the pointer in board pixels
            const TPoint from = At(P(2, 0).X + 20, P(2, 0).Y + 20);
            Board->MouseEvent(from, gmkPress, 0, gmbLeft);
            Board->MouseEvent(TPoint{from.X + 10, from.Y + 4}, gmkMove, 0, 0);
            EXPECT_NEAR(P(2, 0).X, 700 + 10 / zoom, 1);
            EXPECT_NEAR(P(2, 0).Y, 400 + 4 / zoom, 1);
            Board->MouseEvent(TPoint{from.X + 10, from.Y + 4}, gmkRelease, 0, gmbLeft);
            Board->Stop();
            Changes = 0;
        }
    }
}

TEST_F(BoardViewTest, ZoomAndPanKeepWhatThePointerShows) {
    TAttachedBoardEngine engine(kW, kH);
    Play(MakeGrid(2, 1, C, C), C, C);
    View(4000, 3000, 0.5, 2000, 1500);
    const TPoint pointer{90, 70};
    const TPoint under = Board->ClientToBoard(pointer);
    Board->MouseWheel(pointer, 120, 0);
    EXPECT_DOUBLE_EQ(Board->View().Zoom, 0.5 * kZoomStep);
    EXPECT_EQ(Board->ClientToBoard(pointer), under);
    Board->ZoomGesture(pointer, 1.5);
    EXPECT_NEAR(Board->ClientToBoard(pointer).X, under.X, 1);
    EXPECT_NEAR(Board->ClientToBoard(pointer).Y, under.Y, 1);
    EXPECT_EQ(Changes, 2);
    // bounded: 400% at most, a little below fit all at least
    for (int i = 0; i < 30; ++i)
        Board->ZoomIn();
    EXPECT_EQ(Board->View().Zoom, kMaxBoardZoom);
    for (int i = 0; i < 60; ++i)
        Board->KeyEvent(0xBD, gkkKeyDown, gssCtrl); // Ctrl+minus
    EXPECT_EQ(Board->View().Zoom, Board->MinZoom());
    EXPECT_LE(Board->MinZoom(), 1.0 / 32);
    Board->KeyEvent('0', gkkKeyDown, gssCtrl);
    EXPECT_DOUBLE_EQ(Board->View().Zoom, Board->FitZoom());
    double left, top, right, bottom;
    Board->BoardToClient(0, 0, left, top);
    Board->BoardToClient(4000, 3000, right, bottom);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, kW);
    EXPECT_GE(top, 0);
    EXPECT_LE(bottom, kH);
    // fitted, it stays fitted when the window changes its size
    Board->SetSize(kW * 2, kH);
    EXPECT_DOUBLE_EQ(Board->View().Zoom, Board->FitZoom());
    Board->SetSize(kW, kH);
    // the toggle: 100% at the pointer, then the overview again
    Board->MouseEvent(pointer, gmkMove, 0, 0);
    const TPoint spot = Board->ClientToBoard(pointer);
    Board->ToggleCloseUp();
    EXPECT_EQ(Board->View().Zoom, 1);
    EXPECT_NEAR(Board->ClientToBoard(pointer).X, spot.X, 1);
    EXPECT_NEAR(Board->ClientToBoard(pointer).Y, spot.Y, 1);
    Board->KeyEvent(VK_SPACE, gkkKeyDown, 0);
    EXPECT_DOUBLE_EQ(Board->View().Zoom, Board->FitZoom());

    // the right button drags the empty board; a click of it opens the menu
    Board->SetView(TBoardView{1, 2000, 1500});
    P(0, 0).X = 2000 - 200 + 10;
    P(0, 0).Y = 1500 - 150 + 10;
    Board->MouseEvent(TPoint{300, 200}, gmkPress, 0, gmbOther);
    Board->MouseEvent(TPoint{280, 190}, gmkMove, 0, gmbOther);
    Board->MouseEvent(TPoint{250, 170}, gmkMove, 0, gmbOther);
    Board->MouseEvent(TPoint{250, 170}, gmkRelease, 0, gmbOther);
    EXPECT_EQ(Board->View(), (TBoardView{1, 2050, 1530}));
    EXPECT_TRUE(engine.Menu.Shown.empty());
    Click(TPoint{250, 170}, gmbOther);
    ASSERT_EQ(engine.Menu.Shown.size(), 1u);
    EXPECT_EQ(engine.Menu.Shown[0], (TPoint{1250, 2170}));
    // ... and on a piece it still turns it
    Board->NoRotation = false;
    const TPoint piece = At(P(0, 0).X + 20, P(0, 0).Y + 20);
    Board->MouseEvent(piece, gmkPress, 0, gmbOther);
    EXPECT_EQ(P(0, 0).Rotation, 1);
    while (Board->RotatingCount() > 0)
        Tick();
    // the arrows pan by an eighth of the client area, unless pieces are carried
    Board->KeyEvent(VK_RIGHT, gkkKeyDown, 0);
    EXPECT_DOUBLE_EQ(Board->View().CentreX, 2050 + kW / 8);
    Board->MouseEvent(At(P(0, 0).X + 20, P(0, 0).Y + 20), gmkPress, 0, gmbLeft);
    ASSERT_EQ(Board->SelectedCount(), 1);
    Board->KeyEvent(VK_DOWN, gkkKeyDown, 0);
    EXPECT_DOUBLE_EQ(Board->View().CentreY, 1530);
}

TEST_F(BoardViewTest, DroppedNearItsRightOrBottomEdgeTheBoardGrowsUpToTheBound) {
    Play(MakeGrid(2, 1, C, C), C, C);
    View(1000, 800, 0.25, 500, 400);
    // near the right edge: a cell beyond what was dropped, twice
    P(0, 0).X = 1000 - C - 10;
    P(0, 0).Y = 300;
    P(1, 0).X = 300;
    P(1, 0).Y = 300;
    Click(At(P(0, 0).X + 20, P(0, 0).Y + 20));
    EXPECT_EQ(Board->BoardWidth(), 1000 - 10 + 2 * C);
    EXPECT_EQ(Board->BoardHeight(), 800);
    EXPECT_EQ(Changes, 1);
    // near the bottom too; near the top and left it does not grow (board
    // positions start at 0)
    P(1, 0).Y = 800 - 25;
    Click(At(P(1, 0).X + 20, P(1, 0).Y + 20));
    EXPECT_EQ(Board->BoardHeight(), 800 - 25 + C + 2 * C);
    EXPECT_EQ(P(1, 0).Y, 800 - 25);
    P(1, 0).Y = 15;
    P(1, 0).X = -10;
    Click(At(P(1, 0).X + 20, P(1, 0).Y + 20));
    EXPECT_EQ(Board->BoardWidth(), 1000 - 10 + 2 * C);
    EXPECT_EQ(Board->BoardHeight(), 800 - 25 + 3 * C);
    EXPECT_EQ(Changes, 3);
    // never beyond the bound
    Board->SetBoardSize(kMaxBoardCoordinate - 10, 800);
    Board->SetView(TBoardView{1, double(kMaxBoardCoordinate - 100), 400});
    P(0, 0).X = kMaxBoardCoordinate - 50;
    Click(At(P(0, 0).X + 20, P(0, 0).Y + 20));
    EXPECT_EQ(Board->BoardWidth(), kMaxBoardCoordinate);
    // the package board has no size of its own and never grows
    Board->Stop();
    auto package = TQXGUIObject::CreateRoot<TQXJigsawBoard>();
    package->SetSize(kW, kH);
    EXPECT_EQ(package->BoardWidth(), kW);
    EXPECT_EQ(package->ClientToBoard(TPoint{17, 9}), (TPoint{17, 9}));
}

TEST(ScaledPieceImages, LevelsAreBoxFilteredAndChosenAtOrAboveTheZoom) {
    EXPECT_EQ(TScaledPieceImages::LevelFor(1.5), 0);
    EXPECT_EQ(TScaledPieceImages::LevelFor(0.6), 0);
    EXPECT_EQ(TScaledPieceImages::LevelFor(0.5), 1);
    EXPECT_EQ(TScaledPieceImages::LevelFor(0.37), 1);
    EXPECT_EQ(TScaledPieceImages::LevelFor(0.25), 2);
    EXPECT_EQ(TScaledPieceImages::LevelFor(1.0 / 64), TScaledPieceImages::kLevels);
    // 5 x 3 down by 2: colours weighted by alpha, the ragged edge counted
    // as transparent beyond the picture
    TBitmap32 src(5, 3);
    src.Clear(0);
    src.SetPixel(0, 0, Color32(200, 0, 0, 255));
    src.SetPixel(1, 0, Color32(0, 0, 200, 85));
    src.SetPixel(4, 2, Color32(10, 20, 30, 200));
    TBitmap32 dst;
    BoxFilterDown(src, 1, dst);
    ASSERT_EQ(dst.Width(), 3);
    ASSERT_EQ(dst.Height(), 2);
    EXPECT_EQ(dst.Pixel(0, 0), Color32(150, 0, 50, 85));
    EXPECT_EQ(dst.Pixel(1, 0), 0u);
    EXPECT_EQ(dst.Pixel(2, 1), Color32(10, 20, 30, 50));

    // a piece-like image at every level: each pixel the rounded alpha-weighted
    // mean of its square, as summed pixel by pixel
    TBitmap32 piece(77, 45);
    for (int y = 0; y < piece.Height(); ++y)
        for (int x = 0; x < piece.Width(); ++x) {
            const uint8_t a = (x * 7 + y * 3) % 5 == 0 ? 0 : uint8_t((x * 37 + y * 11) % 256);
            piece.SetPixel(x, y, Color32(uint8_t(x * 3), uint8_t(y * 5), uint8_t(x ^ y), a));
        }
    for (int level = 1; level <= TScaledPieceImages::kLevels; ++level) {
        const int f = 1 << level;
        BoxFilterDown(piece, level, dst);
        for (int ty = 0; ty < dst.Height(); ++ty)
            for (int tx = 0; tx < dst.Width(); ++tx) {
                uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
                for (int y = ty * f; y < std::min(piece.Height(), ty * f + f); ++y)
                    for (int x = tx * f; x < std::min(piece.Width(), tx * f + f); ++x) {
                        const TColor32 c = piece.Pixel(x, y);
                        sa += c >> 24;
                        sr += (c >> 24) * RedComponent(c);
                        sg += (c >> 24) * GreenComponent(c);
                        sb += (c >> 24) * BlueComponent(c);
                    }
                const TColor32 want = sa == 0
                                          ? 0
                                          : Color32(uint8_t((sr + sa / 2) / sa), uint8_t((sg + sa / 2) / sa),
                                                    uint8_t((sb + sa / 2) / sa),
                                                    uint8_t((sa + uint32_t(f * f) / 2) / uint32_t(f * f)));
                ASSERT_EQ(dst.Pixel(tx, ty), want) << level << " " << tx << "," << ty;
            }
    }
}

TEST(ScaledPieceImages, PreparedOnWorkersTheyAreTheImagesMadeOneByOne) {
    TPieces grid = MakeGrid(4, 3, 90, 70);
    std::vector<std::pair<const TPiece*, int32_t>> listed;
    for (int i = 0; i < 12; ++i) {
        TPiece& p = grid[size_t(i / 4)][size_t(i % 4)];
        p.Rotation = uint8_t(i % 4);
        listed.emplace_back(&p, i);
    }
    // one without its turn's image: left to the lazy path; one listed twice
    grid[2][3].Images[3].clear();
    grid[2][3].ImageSizes[3] = 0;
    listed.emplace_back(&grid[0][1], 1);
    TWorkerPool pool(4);
    for (int level = 0; level <= TScaledPieceImages::kLevels; ++level) {
        SCOPED_TRACE(level);
        TScaledPieceImages prepared, lazy;
        // made before: kept as it is
        const TBitmap32 first = prepared.Image(grid[0][0], 0, 0, level).Bitmap;
        prepared.Prepare(listed, level, pool);
        EXPECT_EQ(prepared.Count(), level == 0 ? 1u : 11u);
        for (int i = 0; i < 11; ++i) {
            const TPiece& p = grid[size_t(i / 4)][size_t(i % 4)];
            const TScaledImage& a = prepared.Image(p, i, p.Rotation, level);
            const TScaledImage& b = lazy.Image(p, i, p.Rotation, level);
            EXPECT_EQ(a.Bitmap, b.Bitmap) << i;
            EXPECT_EQ(a.RowStart, b.RowStart) << i;
            EXPECT_EQ(a.RowEnd, b.RowEnd) << i;
        }
        EXPECT_EQ(prepared.Image(grid[0][0], 0, 0, level).Bitmap, first);
        EXPECT_EQ(prepared.Bytes(), lazy.Bytes());
    }
}

// ---------------------------------------------------------------- painting

constexpr int kW = 320, kH = 240;

class BoardViewPaint : public ::testing::Test, protected TBoardScene {
protected:
    BoardViewPaint() : TBoardScene(kW, kH) {}

    void SetUp() override {
        Lay(0xFF7F7F7Fu, TRect{0, 0, kW, kH});
        TPieces grid = MakeGrid(4, 3, 90, 70);
        for (int i = 0; i < 12; ++i) {
            TPiece& p = grid[size_t(i / 4)][size_t(i % 4)];
            p.X = 40 + (i * 137) % 700;
            p.Y = 30 + (i * 89) % 500;
            p.Rotation = uint8_t(i % 4);
        }
        Board->SetPieces(grid, 4, 3);
        Board->CellWidth = 90;
        Board->CellHeight = 70;
        Board->ShadowLevel = 3;
        Board->NoRotation = true;
        Board->Start();
        Board->Restart();
        Board->EnableView(900, 700);
        Board->SetView(TBoardView{0.37, 430, 330});
        Root->Invalidate();
    }

    void Mouse(int Kind, TPoint At, int Shift = 0) { Board->MouseEvent(At, Kind, Shift, gmbLeft); }
    void Click(TPoint At, int Shift = 0) {
        Mouse(gmkPress, At, Shift);
        Mouse(gmkRelease, At, Shift);
    }

    // of the root Lay made
    using TStep = TRepaintCheck::TStep;
    void ExpectAsFullPaint(const std::string& Step) { TRepaintCheck{Engine, *Root}.ExpectAsFullPaint(Step); }
    void MoveAndCompare(const std::vector<TStep>& Path, const std::string& What) {
        TRepaintCheck{Engine, *Root}.MoveAndCompare(*Board, Path, What);
    }

    TPoint Middle(int Col, int Row) {
        const TPiece& p = Board->Piece(Col, Row);
        double x, y;
        Board->BoardToClient(p.X + p.ImageWidth(p.Rotation) / 2.0, p.Y + p.ImageHeight(p.Rotation) / 2.0, x,
                             y);
        return TPoint{int(x), int(y)};
    }
    uint64_t TilesDrawn() const { return Board->RestingTiles() ? Board->RestingTiles()->Drawn() : 0; }
};

TEST_F(BoardViewPaint, DirtyRepaintAtZoomEqualsAFullOne) {
    // something of every piece is on the buffer, drawn from its level
    const TPoint one = Middle(2, 0);
    EXPECT_EQ(Engine.Buffer().Pixel(one.X, one.Y), CellColour(2, 0));
    Mouse(gmkPress, one);
    ASSERT_EQ(Board->SelectedCount(), 1);
    MoveAndCompare(
        {{one.X + 3, one.Y + 1}, {one.X + 40, one.Y + 30}, {300, 220}, {318, 238}, {5, 5, true}, {60, 50}},
        "one piece");
    Mouse(gmkRelease, TPoint{60, 50});
    ExpectAsFullPaint("dropped");

    const TPoint a = Middle(1, 1), b = Middle(3, 2);
    const TColor32 mark = Color32(230, 159, 0);
    Board->MarkColour = mark;
    Click(a, gssCtrl);
    Click(b, gssCtrl);
    ASSERT_EQ(Board->MarkedCount(), 2);
    ExpectAsFullPaint("marked");
    {
        // the marked piece is framed in the colour along its top edge
        const TPiece& p = Board->Piece(1, 1);
        double x, y;
        Board->BoardToClient(p.X + p.ImageWidth(p.Rotation) / 2.0, p.Y, x, y);
        bool framed = false;
        for (int dy = -2; dy <= 3; ++dy)
            framed = framed || Engine.Buffer().Pixel(int(x), int(y) + dy) == mark;
        EXPECT_TRUE(framed);
        EXPECT_NE(Engine.Buffer().Pixel(a.X, a.Y), mark);
    }
    Mouse(gmkPress, a);
    ASSERT_EQ(Board->SelectedCount(), 2);
    MoveAndCompare({{a.X + 2, a.Y + 2}, {a.X + 25, a.Y - 12}, {a.X - 30, a.Y + 10}}, "group");
    Mouse(gmkRelease, TPoint{a.X - 30, a.Y + 10});
    ExpectAsFullPaint("group dropped");

    Board->UnmarkAll();
    Root->Invalidate();
    Mouse(gmkPress, TPoint{kW - 2, 2});
    ASSERT_EQ(Board->SelectedCount(), 0);
    MoveAndCompare({{kW - 20, 20}, {kW - 60, 50}, {kW - 30, 10}}, "band");
    Mouse(gmkRelease, TPoint{kW - 30, 10});
    ExpectAsFullPaint("band released");

    // a joined block carried, its shadow only round the outside
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            TPiece& p = Board->Piece(c, r);
            p.Rotation = 0;
            p.X = 500 + p.HomeX;
            p.Y = 100 + p.HomeY;
            p.Joined = true;
        }
    Root->Invalidate();
    const TPoint block = Middle(0, 0);
    Mouse(gmkPress, block);
    ASSERT_EQ(Board->SelectedCount(), 4);
    MoveAndCompare({{block.X + 2, block.Y + 1}, {block.X - 20, block.Y + 15}, {block.X + 9, block.Y - 3}},
                   "block");
    Mouse(gmkRelease, TPoint{block.X + 9, block.Y - 3});
    ExpectAsFullPaint("block dropped");
}

TEST_F(BoardViewPaint, KeptTilesPaintAsThePlainPaintThroughMovesJoinsTurnsMarksPansAndZooms) {
    // from the second paint at a zoom on, the resting pieces come from tiles
    Root->Invalidate();
    ASSERT_NE(Board->RestingTiles(), nullptr);
    ASSERT_GT(Board->RestingTiles()->Count(), 0u);
    ExpectAsFullPaint("kept");
    const uint64_t made = TilesDrawn();
    EXPECT_GT(made, 0u);
    Root->Invalidate();
    EXPECT_EQ(TilesDrawn(), made) << "a steady view only copies";

    const TPoint one = Middle(3, 1);
    Mouse(gmkPress, one);
    MoveAndCompare({{one.X + 5, one.Y + 2}, {one.X - 60, one.Y + 40}, {one.X - 90, one.Y + 20}}, "carried");
    Mouse(gmkRelease, TPoint{one.X - 90, one.Y + 20});
    ExpectAsFullPaint("dropped");

    // (1, 0) dropped a few pixels from its place beside (0, 0) joins it
    TPiece& left = Board->Piece(0, 0);
    TPiece& right = Board->Piece(1, 0);
    left.Rotation = right.Rotation = 0;
    left.X = 300;
    left.Y = 420;
    right.X = 620;
    right.Y = 120;
    Root->Invalidate();
    const TPoint from = Middle(1, 0);
    double tx, ty;
    Board->BoardToClient(left.X + 90 + 5 + 45, left.Y + 3 + 35, tx, ty);
    Mouse(gmkPress, from);
    MoveAndCompare({{from.X - 30, from.Y + 30}, {int(tx), int(ty)}}, "to its neighbour");
    Mouse(gmkRelease, TPoint{int(tx), int(ty)});
    EXPECT_TRUE(Board->IsConnected(left, right));
    ExpectAsFullPaint("joined");

    // a right press turns a piece, drawn turning over the tiles
    Board->NoRotation = false;
    const TPoint turn = Middle(2, 2);
    Board->MouseEvent(turn, gmkPress, 0, gmbOther);
    ASSERT_GT(Board->RotatingCount(), 0);
    ExpectAsFullPaint("turning");
    for (int i = 0; i < 100 && Board->RotatingCount() > 0; ++i)
        Board->AnimationTimer().OnTimer(&Board->AnimationTimer());
    Board->MouseEvent(turn, gmkRelease, 0, gmbOther);
    ASSERT_EQ(Board->RotatingCount(), 0);
    ExpectAsFullPaint("turned");
    Board->NoRotation = true;

    Click(Middle(0, 2), gssCtrl);
    ASSERT_EQ(Board->MarkedCount(), 1);
    ExpectAsFullPaint("marked");
    Board->UnmarkAll();
    Root->Invalidate();
    ExpectAsFullPaint("unmarked");

    // a pan moves the tiles along; back where it was, it draws none
    Board->PanBy(37, -23);
    ExpectAsFullPaint("panned");
    const uint64_t panned = TilesDrawn();
    Board->PanBy(-37, 23);
    ExpectAsFullPaint("panned back");
    EXPECT_EQ(TilesDrawn(), panned);

    // the first paint at another zoom draws each piece, the next keeps tiles
    for (const double zoom : {0.53, 1.7}) {
        Board->ZoomAt(TPoint{100, 80}, zoom / Board->View().Zoom);
        EXPECT_EQ(Board->RestingTiles()->Count(), 0u);
        ExpectAsFullPaint("zoomed");
        Root->Invalidate();
        EXPECT_GT(Board->RestingTiles()->Count(), 0u);
        ExpectAsFullPaint("zoomed, kept");
    }
    // at 100% the tiles are given back
    Board->ZoomAt(TPoint{100, 80}, 1 / Board->View().Zoom);
    ASSERT_EQ(Board->View().Zoom, 1);
    EXPECT_EQ(Board->RestingTiles()->Count(), 0u);
    Board->ZoomAt(TPoint{100, 80}, 0.37 / Board->View().Zoom);
    Root->Invalidate();
    const TPoint two = Middle(2, 1);
    Mouse(gmkPress, two);
    MoveAndCompare({{two.X + 7, two.Y - 4}, {two.X + 70, two.Y + 35}}, "carried after the zooms");
    Mouse(gmkRelease, TPoint{two.X + 70, two.Y + 35});
    ExpectAsFullPaint("dropped after the zooms");

    // another colour under the board, then a picture of a pixel's own colour
    // each, fixed to the window: a pan changes what lies under every tile
    Back->BackgroundColor = Color32(20, 90, 40);
    Root->Invalidate();
    ExpectAsFullPaint("another background");
    auto* picture = TQXGUIObject::Create<TQXGUIImage>(Root.get());
    picture->SetSize(kW, kH);
    picture->Image.DrawMode = TDrawMode::dmOpaque; // what lay there before goes
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            picture->Image.SetPixel(x, y, Color32(uint8_t(x * 3), uint8_t(y * 5), uint8_t(x ^ y)));
    picture->SendToBack();
    Back->SetVisible(false);
    Root->Invalidate();
    ExpectAsFullPaint("a picture");
    Board->PanBy(-41, 17);
    ExpectAsFullPaint("a picture, panned");
    Root->Invalidate();
    ExpectAsFullPaint("a picture, kept");
    const TPoint three = Middle(1, 2);
    Mouse(gmkPress, three);
    MoveAndCompare({{three.X + 4, three.Y + 3}, {three.X - 50, three.Y - 20}}, "carried over the picture");
    Mouse(gmkRelease, TPoint{three.X - 50, three.Y - 20});
    ExpectAsFullPaint("dropped on the picture");
}

} // namespace
