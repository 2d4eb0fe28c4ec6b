// The board with pieces cut by the real sprite build: knobbed edges whose
// extents move every image's corner, so the turned-picture offsets and the
// turn about the cursor must agree with what the generator made.
#include "BoardTestSupport.h"

#include "framework/uQXFunc.h"
#include "pieces/TemplateGenerator.h"
#include "pieces/uSprCreator2.h"

namespace {

// Cut fills the board from the real generator and must run before anything else, as Cols and Rows
// are 0 until then. Assemble and AllConnected then work on the board's own pieces, not on copies.
class RealBoardTest : public BoardTest {
protected:
    int Cols = 0, Rows = 0;

    // The fixed seed comes before the library is generated, so that a failing cut can be repeated.
    // The grid goes to the board before the cell size, and both before Start and Restart, the same
    // order as in Play.
    void Cut(bool Rotation) {
        StandardFunc().SetSeed(5);
        TQXJigsawPieceCollection c;
        TTemplateGeneratorOptions options;
        options.GridSizes = {{48, 48}, {30, 30}};
        options.TemplatesPerOrientation = 2;
        GenerateTemplateLibrary(c, options);
        c.SourcePicture.SetSize(320, 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                c.SourcePicture.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
        c.SetDifficulty(1);
        c.FitPicture();
        TSpriteBuildOptions build;
        build.RotationOff = !Rotation;
        build.PlayArea = MakeRect(0, 0, kW, kH);
        const TPieces pieces = BuildPieceSprites(c, build);
        Cols = c.Columns();
        Rows = c.Rows();
        Board->SetPieces(pieces, Cols, Rows);
        Board->CellWidth = c.BoardPicture.Width() / Cols;
        Board->CellHeight = c.BoardPicture.Height() / Rows;
        Board->Start();
        Board->Restart();
    }

    // One shift for all pieces keeps their distances, so neighbours still fit while none lies at
    // its home place. The fields are written directly, without mouse input.
    void Assemble() {
        for (auto& row : Board->Pieces())
            for (TPiece& p : row) {
                p.X = p.HomeX + 20;
                p.Y = p.HomeY + 10;
                p.Rotation = 0;
                p.Joined = true;
            }
    }

    // Looking only right and down meets each neighbouring pair once: a 3 x 2 grid gives 4 + 3 = 7
    // pairs. The range test comes first so that P is not asked for a piece past the edge. With no
    // pieces it returns true.
    bool AllConnected() {
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols; ++c) {
                if (c + 1 < Cols && !Board->IsConnected(P(c, r), P(c + 1, r))) return false;
                if (r + 1 < Rows && !Board->IsConnected(P(c, r), P(c, r + 1))) return false;
            }
        return true;
    }
};

} // namespace

TEST_F(RealBoardTest, CellRectsAreTheGeneratorsHomePlaces) {
    Cut(true);
    // Without this, an empty cut would pass, since the loops below would check nothing.
    ASSERT_GE(Cols, 3);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            // CellRect takes the row first, P the column first.
            const TRect cell = Board->CellRect(r, c);
            EXPECT_EQ(cell.Left, P(c, r).HomeX) << c << "," << r;
            EXPECT_EQ(cell.Top, P(c, r).HomeY) << c << "," << r;
        }
}

TEST_F(RealBoardTest, AssembledPictureTurnsAsOneBodyAndStaysWhole) {
    Cut(true);
    Assemble();
    ASSERT_TRUE(AllConnected());
    const TPiece& middle = P(Cols / 2, Rows / 2);
    // Taken once, before any turn: the same point must hit the same piece after every turn.
    const int x = middle.X + middle.Width / 2, y = middle.Y + middle.Height / 2;
    ASSERT_EQ(Board->HitTest(x, y), &middle);
    std::vector<TPoint> before;
    for (auto& row : Board->Pieces())
        for (TPiece& p : row)
            before.push_back(TPoint{p.X, p.Y});
    for (int turn = 1; turn <= 4; ++turn) {
        Press(x, y, gmbOther);
        // No Tick runs here, so the turn has to be complete when Press returns.
        EXPECT_EQ(Board->RotatingCount(), 0);
        EXPECT_EQ(middle.Rotation, turn % 4);
        EXPECT_TRUE(AllConnected()) << "after turn " << turn;
        EXPECT_EQ(Board->HitTest(x, y), &middle) << "the point under the cursor stays under it";
    }
    std::vector<TPoint> after;
    for (auto& row : Board->Pieces())
        for (TPiece& p : row)
            after.push_back(TPoint{p.X, p.Y});
    // Both lists are in row order, so this compares piece by piece. Equality is exact: a rounding
    // error of one pixel left over from the four turns would fail.
    EXPECT_EQ(after, before);
    EXPECT_EQ(Wins, 0);
}

TEST_F(RealBoardTest, UpsideDownPictureCompletedByHandWins) {
    Cut(true);
    Assemble();
    const TPiece& middle = P(Cols / 2, Rows / 2);
    const int x = middle.X + middle.Width / 2, y = middle.Y + middle.Height / 2;
    Press(x, y, gmbOther);
    Press(x, y, gmbOther);
    ASSERT_EQ(P(0, 0).Rotation, 2);
    // Take one corner piece out alone and put it back within the magnet.
    TPiece& corner = P(Cols - 1, Rows - 1);
    const TPoint home{corner.X, corner.Y};
    corner.X += 150;
    corner.Y += 120;
    // Upside down, the last piece lies at the picture's top left, so the shift carries it towards
    // the others, which could cover it in the hit test.
    Board->BringToFront(corner);
    EXPECT_FALSE(AllConnected());
    // A half turn keeps the image's extents, so Width and Height still give the middle; after a
    // quarter turn they would be swapped.
    const int cx = corner.X + corner.Width / 2, cy = corner.Y + corner.Height / 2;
    ASSERT_EQ(Board->HitTest(cx, cy), &corner);
    // Let go 4 pixels right of and 5 above its place (150 - 146 and 120 - 125), so only a snap can
    // make the positions below equal.
    Drag(cx, cy, -150 + 4, -120 - 5);
    EXPECT_EQ(corner.X, home.X);
    EXPECT_EQ(corner.Y, home.Y);
    EXPECT_EQ(Wins, 1);
}

TEST_F(RealBoardTest, SolveAllBringsScatteredTurnedPiecesHomeAndWins) {
    Cut(true);
    int ticks = 0;
    Board->SolveAll(0);
    // The limit ends the loop if a piece never arrives. A failed assertion inside Tick leaves only
    // Tick, not this loop.
    while (Board->AutoMovingCount() > 0 && ticks < 2000) {
        Tick();
        ++ticks;
    }
    EXPECT_LT(ticks, 2000);
    for (auto& row : Board->Pieces())
        for (TPiece& p : row) {
            EXPECT_EQ(p.X, p.HomeX);
            EXPECT_EQ(p.Y, p.HomeY);
            EXPECT_EQ(p.Rotation, 0);
        }
    EXPECT_TRUE(AllConnected());
    EXPECT_EQ(Wins, 1);
}
