// Undo, redo and the arranging aids on a real board: with the view on (a
// photo puzzle) every change is a step; with it off (a package game) the
// aids do nothing at all.
#include "BoardTestSupport.h"

namespace {

constexpr int C = 20;

class BoardAidsTest : public BoardTest {
protected:
    void DragBy(int X, int Y, int DX, int DY) { DragOnBoard(*Board, X, Y, DX, DY); }
    // A grid played with cell (c, r) at (X0 + DX * c, Y0 + DY * r).
    void PlayLaid(int Cols, int Rows, int X0, int Y0, int DX, int DY) {
        Play(MakeGrid(Cols, Rows, C, C), C, C);
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols; ++c) {
                P(c, r).X = X0 + DX * c;
                P(c, r).Y = Y0 + DY * r;
            }
    }
    TPieceStates States() {
        TPieceStates s;
        Board->GetPieceStates(s);
        return s;
    }
};

} // namespace

TEST_F(BoardAidsTest, UndoTakesBackMovesJoinsAndTheWinExactly) {
    Play(MakeGrid(2, 1, C, C), C, C);
    P(0, 0).X = P(0, 0).Y = 100;
    P(1, 0).X = 300;
    P(1, 0).Y = 200;
    Board->EnableView(800, 600);
    const TPieceStates dealt = States();

    DragBy(310, 210, 10, 0);
    const TPieceStates moved = States();
    // dropped 2 and 1 pixels off its place beside the other: joins and wins
    DragBy(320, 210, 120 + 2 - 310, 100 + 1 - 200);
    ASSERT_TRUE(P(1, 0).Joined);
    ASSERT_TRUE(Board->Won());
    ASSERT_EQ(Wins, 1);
    const TPieceStates won = States();
    EXPECT_EQ(Board->History().UndoCount(), 2u);

    ASSERT_TRUE(Board->Undo());
    EXPECT_EQ(States(), moved);
    EXPECT_FALSE(Board->Won());
    EXPECT_FALSE(P(0, 0).Joined);
    ASSERT_TRUE(Board->Undo());
    EXPECT_EQ(States(), dealt);
    EXPECT_FALSE(Board->Undo());
    ASSERT_TRUE(Board->Redo());
    ASSERT_TRUE(Board->Redo());
    EXPECT_EQ(States(), won);
    EXPECT_TRUE(Board->Won());
    EXPECT_EQ(Wins, 1); // a redone win is not raised again

    // undone back into play, the puzzle can be finished again
    ASSERT_TRUE(Board->Undo());
    DragBy(320, 210, 120 - 310, 100 - 200);
    EXPECT_TRUE(Board->Won());
    EXPECT_EQ(Wins, 2);
    EXPECT_FALSE(Board->History().CanRedo());
}

TEST_F(BoardAidsTest, AFinishedTurnIsOneStep) {
    Play(MakeGrid(2, 1, C, C), C, C);
    P(1, 0).X = 300;
    P(1, 0).Y = 200;
    Board->EnableView(800, 600);
    const TPieceStates dealt = States();
    bool handled = false, repaint = false;
    Board->MouseDown(TQXLayerButton::lbOther, 0, 305, 215, handled, repaint);
    // no step while it turns; one when it has
    EXPECT_FALSE(Board->Undo());
    for (int i = 0; i < 8; ++i)
        Tick();
    ASSERT_EQ(P(1, 0).Rotation, 1);
    ASSERT_TRUE(Board->Undo());
    EXPECT_EQ(States(), dealt);
}

TEST_F(BoardAidsTest, APackageBoardKeepsNoHistoryAndIgnoresEveryAid) {
    Play(MakeGrid(4, 4, C, C), C, C);
    P(1, 1).X = 300;
    DragBy(305, P(1, 1).Y + 5, 20, 20);
    Board->MarkAll();
    const TPieceStates before = States();
    EXPECT_FALSE(Board->Undo());
    EXPECT_FALSE(Board->Redo());
    Board->EdgesToBorder();
    Board->GatherMarked(TPoint{50, 50});
    Board->ScatterLoose();
    EXPECT_EQ(States(), before);
    EXPECT_FALSE(Board->History().CanUndo());
}

TEST_F(BoardAidsTest, EachArrangingAidIsOneStepAndLeavesGroupsAlone) {
    // the picture's place in the middle of the board, the pieces piled on it
    PlayLaid(4, 4, 210, 160, 7, 5);
    Board->PictureOrigin = TPoint{200, 150};
    // a joined pair on the top edge: a group, not loose edge pieces
    P(0, 0).X = 100;
    P(1, 0).X = 120;
    P(0, 0).Y = P(1, 0).Y = 40;
    P(0, 0).Joined = P(1, 0).Joined = true;
    Board->EnableView(480, 380);
    const TPieceStates dealt = States();

    Board->EdgesToBorder();
    EXPECT_EQ(Board->History().UndoCount(), 1u);
    EXPECT_EQ(P(0, 0).X, 100);
    EXPECT_EQ(P(1, 1).X, 217); // inside the picture: stays
    const TRect picture{200, 150, 280, 230};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const bool edge = r == 0 || r == 3 || c == 0 || c == 3;
            if (!edge || (r == 0 && c < 2)) continue;
            const TRect box{P(c, r).X, P(c, r).Y, P(c, r).X + C, P(c, r).Y + C};
            EXPECT_TRUE(IntersectRect(box, picture).IsEmpty()) << c << "," << r;
        }
    EXPECT_LE(P(3, 3).X + C, Board->BoardWidth());
    EXPECT_GE(P(3, 3).X + C, Board->BoardWidth() - 2 * C);
    EXPECT_GE(P(3, 3).Y + C, Board->BoardHeight() - 2 * C);

    // before the pointer has been over the board, "here" is the middle of the view
    EXPECT_EQ(Board->Pointer(), (TPoint{240, 190}));
    P(2, 2).Marked = P(3, 1).Marked = true;
    Board->GatherMarked(TPoint{400, 60});
    EXPECT_NEAR(P(2, 2).Y, 60, 2 * C);
    Board->ScatterLoose();
    EXPECT_EQ(Board->History().UndoCount(), 3u);
    EXPECT_EQ(P(0, 0).X, 100); // the group did not take part
    while (Board->Undo()) {
    }
    EXPECT_EQ(States(), dealt);
}

TEST_F(BoardAidsTest, ADropOverMostOfALoosePieceMovesThatPieceAsideALittle) {
    auto box = [&](int Col, int Row) {
        return TRect{P(Col, Row).X, P(Col, Row).Y, P(Col, Row).X + C, P(Col, Row).Y + C};
    };
    // the share of piece (0, 0) that the box of (Col, Row) covers
    auto covered = [&](int Col, int Row) {
        const TRect in = IntersectRect(box(0, 0), box(Col, Row));
        return in.IsEmpty() ? 0.0 : double(in.Width()) * in.Height() / (C * C);
    };
    struct TCase {
        const char* Name;
        TPoint Buried;              // where (0, 0) lies
        TPoint Drop;                // where (2, 2) is put down
        std::vector<TPoint> Nearby; // (1, 0), then (0, 1), laid beside (0, 0)
        bool Photo = true, Spread = true;
        bool Moves;
    };
    // the package board first: Play keeps a view that was enabled
    const TCase cases[] = {
        {"buried on a package board", {40, 40}, {43, 42}, {}, false, true, false},
        {"buried", {40, 40}, {43, 42}, {}, true, true, true},
        {"half covered", {40, 40}, {50, 40}, {}, true, true, false},
        {"buried at the board's corner", {0, 0}, {2, 1}, {}, true, true, true},
        {"buried beside pieces on the near sides",
         {40, 40},
         {43, 42},
         {{18, 40}, {40, 18}},
         true,
         true,
         true},
        {"buried, spread off", {40, 40}, {43, 42}, {}, true, false, false},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        PlayLaid(3, 3, 200, 150, 60, 60);
        P(0, 0).X = t.Buried.X;
        P(0, 0).Y = t.Buried.Y;
        for (size_t i = 0; i < t.Nearby.size(); ++i) {
            P(1 - int(i), int(i)).X = t.Nearby[i].X;
            P(1 - int(i), int(i)).Y = t.Nearby[i].Y;
        }
        if (t.Photo) Board->EnableView(480, 380);
        Board->SpreadBuried = t.Spread;
        const TPieceStates dealt = States();
        const size_t steps = Board->History().UndoCount();
        DragBy(P(2, 2).X + 10, P(2, 2).Y + 10, t.Drop.X - P(2, 2).X, t.Drop.Y - P(2, 2).Y);
        // the piece dropped lies where it was put
        EXPECT_EQ(P(2, 2).X, t.Drop.X);
        EXPECT_EQ(P(2, 2).Y, t.Drop.Y);
        const bool moved = P(0, 0).X != t.Buried.X || P(0, 0).Y != t.Buried.Y;
        EXPECT_EQ(moved, t.Moves);
        if (moved) {
            EXPECT_LE(covered(2, 2), 0.25);
            for (size_t i = 0; i < t.Nearby.size(); ++i)
                EXPECT_LE(covered(1 - int(i), int(i)), 0.25) << "onto a piece beside it";
            // gently: less than a piece away, and on the board
            EXPECT_LT(std::hypot(P(0, 0).X - t.Buried.X, P(0, 0).Y - t.Buried.Y), C);
            EXPECT_GE(P(0, 0).X, 0);
            EXPECT_GE(P(0, 0).Y, 0);
            // the drop and the nudge are one step
            EXPECT_EQ(Board->History().UndoCount(), steps + 1);
            ASSERT_TRUE(Board->Undo());
            EXPECT_EQ(States(), dealt);
        }
        Board->Stop();
    }

    // a drop that joins stays where it belongs, and so does what lies under it
    PlayLaid(3, 3, 200, 150, 60, 60);
    P(2, 2).X = 222;
    P(2, 2).Y = 151;
    Board->EnableView(480, 380);
    Board->SpreadBuried = true;
    DragBy(P(1, 0).X + 10, P(1, 0).Y + 10, 200 + C + 1 - P(1, 0).X, 150 - P(1, 0).Y);
    ASSERT_TRUE(P(1, 0).Joined);
    EXPECT_EQ(P(2, 2).X, 222);
    EXPECT_EQ(P(2, 2).Y, 151);
}
