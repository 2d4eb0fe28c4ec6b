// The join's flash on a photo board: a drop that joins lights the pieces
// of the new seam for a few timer ticks, each repainting only their area,
// at every zoom; the last frame is the plain paint; the pieces, the history
// and the puzzle's change events never see it; off, or on a package board,
// there is none; and a drag started while it shows works.
#include "BoardTestSupport.h"

#include <string>

namespace {

constexpr int kW = 320, kH = 240, kCW = 40, kCH = 30;

class BoardJoinFlash : public ::testing::Test, protected TBoardScene {
protected:
    BoardJoinFlash() : TBoardScene(kW, kH) {}
    int Changes = 0;
    void ExpectAsFullPaint(const std::string& Step) { TRepaintCheck{Engine, *Root}.ExpectAsFullPaint(Step); }

    // A 3 x 2 puzzle on a photo board seen at Zoom: (0, 0) at (60, 60),
    // (2, 0) lying under its lower left, the rest apart. The board sits at
    // (10, 8) in the buffer.
    void Build(double Zoom, bool Animation, bool Photo = true) {
        Lay(0xFF4F5F6Fu, TRect{10, 8, kW - 10, kH - 8});
        TPieces grid = MakeGrid(3, 2, kCW, kCH);
        const int places[6][2] = {{60, 60}, {180, 130}, {55, 72}, {20, 150}, {150, 20}, {230, 80}};
        for (int i = 0; i < 6; ++i) {
            grid[size_t(i / 3)][size_t(i % 3)].X = places[i][0];
            grid[size_t(i / 3)][size_t(i % 3)].Y = places[i][1];
        }
        Board->SetPieces(grid, 3, 2);
        Board->CellWidth = kCW;
        Board->CellHeight = kCH;
        Board->NoRotation = true;
        Board->Magnet = 20;
        Board->SnapAnimation = Animation;
        Board->Start();
        Board->Restart();
        if (Photo) {
            Board->EnableView(300, 220);
            Board->SetView(TBoardView{Zoom, 150, 110});
        }
        Board->OnPuzzleChanged = [this](TObject*) { ++Changes; };
        Root->Invalidate();
    }

    void DragBy(int X, int Y, int DX, int DY) { DragOnBoard(*Board, X, Y, DX, DY); }
    // (1, 0) put down 3 and 2 pixels off its place beside (0, 0): it joins.
    void DropJoining() {
        DragBy(190, 140, 60 + kCW + 3 - 180, 60 + 2 - 130);
        ASSERT_TRUE(Board->Piece(1, 0).Joined);
        ASSERT_EQ(Board->Piece(1, 0).X, 60 + kCW);
    }
    void Tick() {
        TQXThreadTimer& t = Board->AnimationTimer();
        ASSERT_TRUE(t.Enabled());
        ASSERT_TRUE(bool(t.OnTimer));
        t.OnTimer(&t);
    }
    TPieceStates States() const {
        TPieceStates s;
        Board->GetPieceStates(s);
        return s;
    }
    int64_t Brightness(const TRect& Lit) {
        // the lit pieces may reach past the buffer, which is not read there
        const TRect Area = IntersectRect(Lit, Engine.Buffer().BoundsRect());
        int64_t sum = 0;
        for (int y = Area.Top; y < Area.Bottom; ++y)
            for (int x = Area.Left; x < Area.Right; ++x) {
                const TColor32 c = Engine.Buffer().Pixel(x, y);
                sum += RedComponent(c) + GreenComponent(c) + BlueComponent(c);
            }
        return sum;
    }
    // Pixels of A and B that differ outside Inside, and inside Area (as far
    // as it lies in A).
    static int Differing(const TBitmap32& A, const TBitmap32& B, const TRect& Area, const TRect& Inside) {
        const TRect a = IntersectRect(Area, A.BoundsRect());
        int n = 0;
        for (int y = a.Top; y < a.Bottom; ++y)
            for (int x = a.Left; x < a.Right; ++x)
                if (A.Pixel(x, y) != B.Pixel(x, y) &&
                    !(x >= Inside.Left && x < Inside.Right && y >= Inside.Top && y < Inside.Bottom))
                    ++n;
        return n;
    }
    // The buffer pixels of piece (Col, Row), less a margin for rounding.
    TRect Shown(int Col, int Row) const {
        const TPiece& p = Board->Piece(Col, Row);
        double l, t, r, b;
        Board->BoardToClient(p.X, p.Y, l, t);
        Board->BoardToClient(p.X + p.Width, p.Y + p.Height, r, b);
        return TRect{10 + int(std::ceil(l)) + 2, 8 + int(std::ceil(t)) + 2, 10 + int(std::floor(r)) - 2,
                     8 + int(std::floor(b)) - 2};
    }
};

} // namespace

TEST_F(BoardJoinFlash, FramesFadeInTheirAreaOnlyAndTheLastIsThePlainPaint) {
    for (const double zoom : {1.0, 2.5, 0.6}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        Build(zoom, true);
        DropJoining();
        ASSERT_TRUE(Board->JoinFlashing());
        EXPECT_EQ(Board->JoinFlashFrame(), 0);
        EXPECT_EQ(Board->AnimationTimer().Interval(), TQXCustomJigsawBoard::kJoinFlashInterval);
        const TRect lit = Board->JoinFlashBounds();
        ASSERT_FALSE(lit.IsEmpty());
        const TRect all = Engine.Buffer().BoundsRect();
        ExpectAsFullPaint("frame 0");
        const TBitmap32 first = Engine.Buffer();
        const TPieceStates states = States();
        const size_t steps = Board->History().UndoCount();
        const int changes = Changes;

        int64_t light = Brightness(lit);
        int frames = 1;
        while (Board->JoinFlashing()) {
            ASSERT_LE(frames, TQXCustomJigsawBoard::kJoinFlashFrames);
            Engine.Box->Invalidations.clear();
            Tick();
            ++frames;
            // each frame shows the lit area alone
            ASSERT_FALSE(Engine.Box->Invalidations.empty());
            for (const TRect& shown : Engine.Box->Invalidations)
                EXPECT_EQ(shown, IntersectRect(lit, all));
            EXPECT_LT(2 * int64_t(lit.Width()) * lit.Height(), int64_t(all.Width()) * all.Height());
            ExpectAsFullPaint("frame " + std::to_string(frames - 1));
            const int64_t now = Brightness(lit);
            EXPECT_LT(now, light) << "fades";
            light = now;
        }
        EXPECT_EQ(frames, TQXCustomJigsawBoard::kJoinFlashFrames + 1);
        EXPECT_FALSE(Board->AnimationTimer().Enabled());
        // the last frame is what a plain paint gives
        ExpectAsFullPaint("after the last frame");
        const TBitmap32 plain = Engine.Buffer();
        EXPECT_EQ(Differing(first, plain, all, lit), 0) << "lit outside its area";
        // both pieces of the seam lit up
        EXPECT_GT(Differing(first, plain, Shown(1, 0), TRect{}), 0);
        EXPECT_GT(Differing(first, plain, Shown(0, 0), TRect{}), 0);
        // only painted
        EXPECT_EQ(States(), states);
        EXPECT_EQ(Board->History().UndoCount(), steps);
        EXPECT_EQ(Changes, changes);
    }
}

TEST_F(BoardJoinFlash, NoneWhenOffInTheSettingsOrOnAPackageBoard) {
    for (const bool photo : {true, false}) {
        SCOPED_TRACE(photo ? "photo board, off" : "package board, on");
        Build(1, !photo, photo);
        const size_t steps = Board->History().UndoCount();
        DropJoining();
        EXPECT_FALSE(Board->JoinFlashing());
        EXPECT_FALSE(Board->AnimationTimer().Enabled());
        EXPECT_TRUE(Board->JoinFlashBounds().IsEmpty());
        ExpectAsFullPaint("dropped");
        EXPECT_EQ(Board->History().UndoCount(), photo ? steps + 1 : steps);
    }
}

TEST_F(BoardJoinFlash, ADragStartedWhileItShowsWorksAndPutsItOut) {
    Build(1.5, true);
    DropJoining();
    Tick();
    ASSERT_TRUE(Board->JoinFlashing());
    const size_t steps = Board->History().UndoCount();
    // another piece picked up and carried
    bool handled = false, repaint = false;
    Board->MouseDown(TQXLayerButton::lbLeft, 0, 30, 160, handled, repaint);
    EXPECT_FALSE(Board->JoinFlashing());
    EXPECT_FALSE(Board->AnimationTimer().Enabled());
    ASSERT_EQ(Board->SelectedCount(), 1);
    Board->MouseMove(0, 50, 170, handled, repaint);
    ExpectAsFullPaint("carried");
    Board->MouseUp(TQXLayerButton::lbLeft, 0, 50, 170, handled, repaint);
    EXPECT_EQ(Board->Piece(0, 1).X, 40);
    EXPECT_EQ(Board->Piece(0, 1).Y, 160);
    EXPECT_EQ(Board->History().UndoCount(), steps + 1);
    ExpectAsFullPaint("dropped");

    // the group just joined, picked up while it is lit, goes as one
    Build(1.5, true);
    DropJoining();
    Tick();
    ASSERT_TRUE(Board->JoinFlashing());
    Board->MouseDown(TQXLayerButton::lbLeft, 0, 65, 65, handled, repaint);
    EXPECT_FALSE(Board->JoinFlashing());
    EXPECT_EQ(Board->SelectedCount(), 2);
    Board->MouseMove(0, 85, 75, handled, repaint);
    Board->MouseUp(TQXLayerButton::lbLeft, 0, 85, 75, handled, repaint);
    EXPECT_EQ(Board->Piece(0, 0).X, 80);
    EXPECT_EQ(Board->Piece(1, 0).X, 80 + kCW);
    ExpectAsFullPaint("group dropped");
}
