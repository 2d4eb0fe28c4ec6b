// Keyboard play on a board with a view: the cursor walks to the nearest piece
// in each direction and jumps between groups, a piece carried by keys drops
// exactly as the mouse drops it, R turns, Escape puts back, the cursor's marks
// repaint through the dirty area, and a package board ignores all of it.
#include "BoardTestSupport.h"

#include <cmath>
#include <string>

#include "gui/uQXGUIShapeControl.h"
#include "gui/uQXGUIWorkspace.h"

namespace {

constexpr int C = 40; // cell size of the synthetic grids

class BoardKeysTest : public ViewBoardTest {
protected:
    void Key(uint16_t K, int Shift = 0) { Board->KeyEvent(K, gkkKeyDown, Shift); }
    void Place(int Col, int Row, int X, int Y) {
        P(Col, Row).X = X;
        P(Col, Row).Y = Y;
    }
};

TEST_F(BoardKeysTest, ArrowsWalkToTheNearestPieceThatWayAndTabJumpsBetweenGroups) {
    // a 3 x 3 grid laid out round the middle piece (1, 1) at (500, 500):
    // the nearest within 45 degrees wins over a nearer one off to the side
    Play(MakeGrid(3, 3, C, C), C, C);
    View(2000, 2000, 1, 500, 500);
    Place(1, 1, 500, 500);
    Place(2, 1, 700, 520);  // right, a little down
    Place(0, 0, 580, 380);  // nearer, but beyond 45 degrees of right; within them of up
    Place(1, 0, 510, 300);  // up, but farther
    Place(2, 0, 560, 250);  // up, farther still
    Place(0, 1, 420, 470);  // left
    Place(1, 2, 480, 650);  // down
    Place(0, 2, 900, 900);  // down-right, far
    Place(2, 2, 1500, 500); // right, far
    Board->KeepPiecesOnBoard();
    const struct {
        uint16_t Key;
        int Col, Row;
    } cases[] = {{VK_RIGHT, 2, 1}, {VK_UP, 0, 0}, {VK_LEFT, 0, 1}, {VK_DOWN, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.Key);
        Board->SetKeyCursor(4);
        Key(c.Key);
        EXPECT_EQ(Board->KeyCursor(), c.Row * 3 + c.Col);
    }
    // nothing at all to the left of the leftmost: it stays
    Board->SetKeyCursor(1 * 3 + 0);
    Key(VK_LEFT);
    EXPECT_EQ(Board->KeyCursor(), 3);
    // only off to the side that way: the nearest on that side
    Board->SetKeyCursor(2 * 3 + 2);
    Key(VK_DOWN);
    EXPECT_EQ(Board->KeyCursor(), 2 * 3 + 0);
    EXPECT_EQ(Board->SelectedCount(), 0);
    EXPECT_EQ(Board->History().UndoCount(), 0u) << "walking is no step";

    // Tab: groups in the order of their first cell, a joined pair as one
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Place(c, r, 100 + c * 200, 100 + r * 200);
    Place(1, 0, 100 + C, 100);
    P(0, 0).Joined = P(1, 0).Joined = true;
    Board->SetKeyCursor(-1);
    EXPECT_EQ(Board->KeyCursorText(), "");
    Board->MouseEvent(At(105, 140), gmkMove, 0, 0);
    Key(VK_TAB);
    EXPECT_EQ(Board->KeyCursor(), 0) << "shown on the piece nearest the pointer";
    EXPECT_EQ(Board->KeyCursorText(), "piece 1 of 9, row 1 column 1");
    const int forward[] = {2, 3, 4, 5, 6, 7, 8, 0};
    for (int expected : forward) {
        Key(VK_TAB);
        EXPECT_EQ(Board->KeyCursor(), expected);
    }
    Key(VK_TAB, gssShift);
    EXPECT_EQ(Board->KeyCursor(), 8);
    Board->SetKeyCursor(1);
    Key(VK_TAB);
    EXPECT_EQ(Board->KeyCursor(), 2) << "from inside the pair";
    // Escape hides the cursor; the arrows then pan the view again
    Key(VK_ESCAPE);
    EXPECT_EQ(Board->KeyCursor(), -1);
    EXPECT_TRUE(App.Count(qxnCloseMainWindow, VK_ESCAPE) == 0);
    const double cx = Board->View().CentreX;
    Key(VK_RIGHT);
    EXPECT_GT(Board->View().CentreX, cx);
}

TEST_F(BoardKeysTest, SpaceArrowsSpaceDropsAndSnapsAsTheMouseDoes) {
    // the same board twice: carried by the mouse, then by keys; at zoom 2 an
    // arrow is 8 screen pixels, 4 board pixels, Shift 32
    struct TResult {
        TPieceStates States;
        size_t Steps = 0;
        int Changes = 0;
        int Joins = 0;
    };
    auto run = [&](bool Keys) {
        Play(MakeGrid(2, 1, C, C), C, C);
        View(3000, 2000, 2, 560, 430);
        Place(0, 0, 500, 400);
        // after the moves 1 right of and 2 below its place beside (0, 0),
        // within the magnet's 3 board pixels
        Place(1, 0, 500 + C + 32 + 4 + 4 + 1, 400 + 4 + 2);
        Board->KeepPiecesOnBoard();
        const size_t steps = Board->History().UndoCount();
        Changes = 0;
        if (Keys) {
            Board->SetKeyCursor(1);
            Key(VK_SPACE);
            EXPECT_TRUE(Board->KeyCarrying());
            EXPECT_EQ(Board->SelectedCount(), 1);
            Key(VK_LEFT, gssShift);
            Key(VK_LEFT);
            Key(VK_LEFT);
            Key(VK_UP);
            Key(VK_SPACE);
            EXPECT_FALSE(Board->KeyCarrying());
        } else {
            const double bx = P(1, 0).X + 20, by = P(1, 0).Y + 20;
            Board->MouseEvent(At(bx, by), gmkPress, 0, gmbLeft);
            Board->MouseEvent(At(bx - 40, by - 4), gmkMove, 0, 0);
            Board->MouseEvent(At(bx - 40, by - 4), gmkRelease, 0, gmbLeft);
        }
        TResult r;
        Board->GetPieceStates(r.States);
        r.Steps = Board->History().UndoCount() - steps;
        r.Changes = Changes;
        r.Joins = App.Count(qxnPlayOnce, sePiecesJoined);
        return r;
    };
    const TResult mouse = run(false);
    ASSERT_TRUE(mouse.States[1].Joined) << "the mouse's drop snaps";
    EXPECT_EQ(mouse.States[1].X, 500 + C);
    const int mouseJoins = mouse.Joins;
    const TResult keys = run(true);
    EXPECT_EQ(keys.States, mouse.States);
    EXPECT_EQ(keys.Steps, mouse.Steps);
    EXPECT_EQ(keys.Changes, mouse.Changes);
    EXPECT_EQ(keys.Joins - mouseJoins, mouseJoins);
    EXPECT_EQ(Board->SelectedCount(), 0);
}

TEST_F(BoardKeysTest, RTurnsShiftRTurnsBackAndEscapePutsBack) {
    Play(MakeGrid(2, 1, C, C), C, C);
    Board->NoRotation = false;
    View(3000, 2000, 1, 560, 430);
    Place(0, 0, 500, 400);
    Place(1, 0, 700, 400);
    P(0, 0).Rotation = P(1, 0).Rotation = 0;
    Board->KeepPiecesOnBoard();
    Board->SetKeyCursor(0);
    Key('R');
    EXPECT_EQ(P(0, 0).Rotation, 1);
    while (Board->RotatingCount() > 0)
        Tick();
    // turned about its middle: a square piece keeps its place
    EXPECT_EQ(P(0, 0).X, 500);
    EXPECT_EQ(P(0, 0).Y, 400);
    Key('R', gssShift);
    EXPECT_EQ(P(0, 0).Rotation, 0);
    while (Board->RotatingCount() > 0)
        Tick();
    EXPECT_EQ(P(0, 0).X, 500);
    EXPECT_EQ(P(0, 0).Y, 400);
    EXPECT_EQ(Board->History().UndoCount(), 2u);
    EXPECT_EQ(P(1, 0).Rotation, 0);

    // M marks the one piece; Escape puts a carried and turned piece back
    Key('M');
    EXPECT_TRUE(P(0, 0).Marked);
    Key('M');
    EXPECT_FALSE(P(0, 0).Marked);
    TPieceStates before;
    Board->GetPieceStates(before);
    Key(VK_SPACE);
    Key(VK_RIGHT, gssShift);
    Key('R');
    while (Board->RotatingCount() > 0)
        Tick();
    EXPECT_NE(P(0, 0).X, 500);
    EXPECT_EQ(P(0, 0).Rotation, 1);
    Key(VK_ESCAPE);
    TPieceStates after;
    Board->GetPieceStates(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(Board->SelectedCount(), 0);
    EXPECT_FALSE(Board->KeyCarrying());
    EXPECT_EQ(Board->KeyCursor(), 0) << "the cursor stays";
    EXPECT_EQ(Board->History().UndoCount(), 2u) << "put back is no step";
}

TEST_F(BoardKeysTest, APackageBoardIgnoresTheKeyboardPlayKeys) {
    Play(MakeGrid(2, 2, C, C), C, C);
    Board->NoRotation = false;
    TPieceStates before, after;
    Board->GetPieceStates(before);
    for (uint16_t k : {VK_TAB, VK_SPACE, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, uint16_t('R'), uint16_t('M')}) {
        Key(k);
        Key(k, gssShift);
    }
    Board->SetKeyCursor(0);
    Board->GetPieceStates(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(Board->KeyCursor(), -1);
    EXPECT_EQ(Board->SelectedCount() + Board->MarkedCount() + Board->RotatingCount(), 0);
    EXPECT_TRUE(App.Sent.empty());
    // and Escape still asks to end the game
    Key(VK_ESCAPE);
    EXPECT_EQ(App.Count(qxnCloseMainWindow, VK_ESCAPE), 1);
}

// ---------------------------------------------------------------- painting

constexpr int kW = 320, kH = 240;

TEST(BoardKeysPaint, TheCursorsMarksRepaintThroughTheDirtyAreaAndTheViewFollows) {
    TFakeServices fakes;
    TFakeJigsawApp app;
    TAttachedBoardEngine engine{kW, kH};
    TQXGUIPtr<TQXGUIWorkspace> root = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    root->SetSize(kW, kH);
    auto* back = TQXGUIObject::Create<TQXGUIShapeControl>(root.get());
    back->BackgroundColor = 0xFF7F7F7Fu;
    back->SetSize(kW, kH);
    back->SendToBack();
    auto* board = TQXGUIObject::Create<TQXJigsawBoard>(root.get());
    board->SetApplication(&app);
    board->SetHost(&app);
    board->SetSize(kW, kH);
    static_cast<TQXGUIControl*>(board)->BringToFront();
    TPieces grid = MakeGrid(4, 3, 60, 50);
    for (int i = 0; i < 12; ++i) {
        grid[size_t(i / 4)][size_t(i % 4)].X = 40 + (i % 4) * 150;
        grid[size_t(i / 4)][size_t(i % 4)].Y = 30 + (i / 4) * 120;
    }
    board->SetPieces(grid, 4, 3);
    board->CellWidth = 60;
    board->CellHeight = 50;
    board->NoRotation = true;
    board->Start();
    board->Restart();
    board->EnableView(800, 500);
    TRepaintCheck check{engine, *root.get()};
    for (const double zoom : {0.5, 1.0, 1.5}) {
        SCOPED_TRACE(::testing::Message() << "zoom " << zoom);
        board->SetView(TBoardView{zoom, 200, 150});
        board->SetKeyCursor(0);
        root->Invalidate();
        // the marks' black edge at the top-left corner, outside the piece
        const TRect marks = board->ScreenRect();
        double x, y;
        board->BoardToClient(board->Piece(0, 0).X, board->Piece(0, 0).Y, x, y);
        EXPECT_EQ(engine.Buffer().Pixel(marks.Left + int(std::ceil(x - 0.5)) - 4,
                                        marks.Top + int(std::ceil(y - 0.5)) - 4),
                  Color32(0, 0, 0));
        for (uint16_t k : {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RIGHT, VK_SPACE, VK_LEFT, VK_LEFT, VK_SPACE}) {
            board->KeyEvent(k, gkkKeyDown, 0);
            check.ExpectAsFullPaint("key " + std::to_string(k));
            // the view keeps the cursor's piece in sight
            const TPiece& p = board->Piece(board->KeyCursor() % 4, board->KeyCursor() / 4);
            double l, t, r, b;
            board->BoardToClient(p.X, p.Y, l, t);
            board->BoardToClient(p.X + p.Width, p.Y + p.Height, r, b);
            EXPECT_GE(l, 0);
            EXPECT_GE(t, 0);
            EXPECT_LE(r, kW);
            EXPECT_LE(b, kH);
        }
        board->SetKeyCursor(-1);
        check.ExpectAsFullPaint("hidden");
    }
}

} // namespace
