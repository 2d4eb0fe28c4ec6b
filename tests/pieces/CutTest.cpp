/*
 * Tests the way from a source picture to finished jigsaw pieces. FitPicture scales the source
 * until some grid size gives a piece count in the range of the difficulty; SetDifficulty and
 * SelectGridSize choose a grid without scaling. BuildPieces then cuts the board picture, which one
 * of these must have prepared, into one bitmap per cell, shaping inner edges with templates and
 * drawing border and bevel lines on outer ones. Most tests use straight templates, so the expected
 * pixels can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/uQXFunc.h"
#include "pieces/uQXJigsawCreator.h"

namespace {

constexpr TColor32 kGrey = 0xFF808080u;
constexpr TColor32 kNearBlack = 0xFF010101u;

// Builds a template image from n copies of one coded row and then m copies of another, since the
// codes are read row by row from the top.
std::vector<uint8_t> Rows(const std::vector<uint8_t>& row, int n, const std::vector<uint8_t>& then = {},
                          int m = 0) {
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i)
        out.insert(out.end(), row.begin(), row.end());
    for (int i = 0; i < m; ++i)
        out.insert(out.end(), then.begin(), then.end());
    return out;
}

// GridIndex keeps its default, so these templates belong to the first grid size. The sizes are
// read after the images have been moved into place.
TQXPieceTemplate Straight(bool vertical, std::vector<uint8_t> image0, std::vector<uint8_t> image1) {
    TQXPieceTemplate t;
    t.Vertical = vertical;
    t.Width = vertical ? 8 : 32;
    t.Height = vertical ? 32 : 8;
    t.ImageData = {std::move(image0), std::move(image1)};
    t.ImageSize = {int32_t(t.ImageData[0].size()), int32_t(t.ImageData[1].size())};
    return t;
}

// 32 x 32 cells with straight templates 8 across: every piece reaches 4
// pixels into its neighbours and is transparent there.
void AddStraightTemplates(TQXJigsawPieceCollection& c, bool horizontal = true, bool vertical = true) {
    c.GridSizes = {{32, 32}};
    // 192 + 32 = 224 clears a full row of 32 pixels, while 32, 0 keeps one. Four rows of each
    // split the 8-pixel height at the cell border.
    const std::vector<uint8_t> clear = {192 + 32}, keep = {32, 0};
    if (horizontal) // image 0 shapes the piece below, image 1 the piece above
        c.Templates.push_back(Straight(false, Rows(clear, 4, keep, 4), Rows(keep, 4, clear, 4)));
    // A clear run covers one pixel more than the cursor moves. So 195 clears four pixels but
    // advances three, 1, 0 steps over the fourth and 4, 0 keeps the rest: 3 + 1 + 4 = 8. In image
    // 0 the extra pixel falls past the template. With both kinds added, horizontal is template 0
    // and vertical template 1.
    if (vertical) // image 0 shapes the piece left, image 1 the piece right
        c.Templates.push_back(Straight(true, Rows({4, 0, 196}, 32), Rows({195, 1, 0, 4, 0}, 32)));
}

void SetPicture(TQXJigsawPieceCollection& c, int w, int h, TColor32 colour = kGrey) {
    c.SourcePicture.SetSize(w, h);
    c.SourcePicture.Clear(colour);
}

} // namespace

TEST(FitPictureTest, ExactMultipleIsCopiedWithoutResampling) {
    TQXJigsawPieceCollection c;
    AddStraightTemplates(c);
    SetPicture(c, 96, 64);
    // A single odd pixel would be smeared or shifted by any resampling, so equal pictures prove a
    // plain copy.
    c.SourcePicture.SetPixel(5, 7, 0xFF123456u);
    c.FitPicture();
    EXPECT_EQ(c.GridIndex, 0);
    EXPECT_EQ(c.BoardPicture, c.SourcePicture);
    EXPECT_EQ(c.SourcePicture.Resampler, TResamplerKind::rkNearest);
    EXPECT_EQ(c.Columns(), 3);
    EXPECT_EQ(c.Rows(), 2);
}

TEST(FitPictureTest, LevelZeroNeedsFivePiecesAndRoundsTiesToEven) {
    TQXJigsawPieceCollection c;
    AddStraightTemplates(c);
    SetPicture(c, 64, 64);
    // SetDifficulty accepts four pieces and leaves the board at the source size. FitPicture has a
    // higher lower limit at this level and so has to enlarge the picture.
    c.SetDifficulty(0); // 2 x 2 = 4 pieces is in range here
    EXPECT_EQ(c.GridIndex, 0);
    EXPECT_EQ(c.BoardPicture.Width(), 64);
    c.FitPicture();
    // f = 1.25 gives 80 / 32 = 2.5, rounded to 2; f = 1.275 gives 82 -> 3 x 3.
    EXPECT_EQ(c.BoardPicture.Width(), 96);
    EXPECT_EQ(c.BoardPicture.Height(), 96);
    EXPECT_EQ(c.SourcePicture.Resampler, TResamplerKind::rkLinear);
    EXPECT_EQ(c.Columns() * c.Rows(), 9);
}

TEST(FitPictureTest, LargePicturesShrinkAndSmallOnesGrow) {
    struct Case {
        int w, h, level, minW, maxW;
    } cases[] = {
        {2048, 1536, 5, 900, 1060}, // shrunk by 0.975 steps below 1024 x 768 first
        {40, 30, 2, 200, 400},      // too small for 50..100 pieces: doubled until one fits
    };
    for (const auto& k : cases) {
        TQXJigsawPieceCollection c;
        AddStraightTemplates(c);
        SetPicture(c, k.w, k.h);
        // Assigned directly instead of through SetDifficulty, so no grid is selected before
        // fitting starts.
        c.Difficulty = uint8_t(k.level);
        c.FitPicture();
        const TPieceCountRange range = FitRange(k.level);
        const int n = c.Columns() * c.Rows();
        EXPECT_GE(n, range.Min) << k.w;
        EXPECT_LE(n, range.Max) << k.w;
        EXPECT_GE(c.BoardPicture.Width(), k.minW) << k.w;
        EXPECT_LE(c.BoardPicture.Width(), k.maxW) << k.w;
        EXPECT_EQ(c.BoardPicture.Width(), c.Columns() * 32);
        // Both sides are rounded to whole cells, which shifts the proportions: 9 x 7 cells for a
        // 4:3 picture would give 1.29 instead of 1.33.
        EXPECT_NEAR(double(c.BoardPicture.Width()) / c.BoardPicture.Height(), double(k.w) / k.h, 0.2) << k.w;
    }
}

TEST(FitPictureTest, LibrariesThatCanNeverFitStopWithAnError) {
    TQXJigsawPieceCollection empty;
    SetPicture(empty, 100, 100);
    EXPECT_THROW(empty.FitPicture(), EPieceTemplateError);

    TQXJigsawPieceCollection huge;
    // The first cell is larger than the picture and the second has width 0, which must not be
    // divided by. Fitting has to give up with an error instead of scaling without end.
    huge.GridSizes = {{255, 255}, {0, 40}};
    SetPicture(huge, 100, 100);
    huge.Difficulty = 5;
    EXPECT_THROW(huge.FitPicture(), EPieceTemplateError);

    TQXJigsawPieceCollection none; // an empty picture changes nothing
    AddStraightTemplates(none);
    none.GridIndex = 0;
    none.FitPicture();
    EXPECT_EQ(none.GridIndex, 0);
}

TEST(SetDifficultyTest, LastGridSizeInRangeStaysSelected) {
    // 64 x 64 cells give 5 x 3 = 15 pieces, the choice for level 0, and 32 x 32 cells give 10 x 7
    // = 70 for level 2. Level 9 is expected to choose as level 0 does. Where nothing fits, the
    // index is -1 and there are no columns.
    struct Case {
        int level, grid;
    } cases[] = {{0, 1}, {1, -1}, {2, 2}, {5, -1}, {9, 1}};
    for (const auto& k : cases) {
        TQXJigsawPieceCollection c;
        c.GridSizes = {{64, 60}, {64, 64}, {32, 32}, {0, 9}};
        SetPicture(c, 320, 240); // 15, 15 and 70 pieces
        c.SetDifficulty(k.level);
        EXPECT_EQ(c.GridIndex, k.grid) << k.level;
        if (k.grid >= 0) {
            EXPECT_EQ(c.PictureWidth(), 320);
            EXPECT_EQ(c.Columns(), 320 / c.GridSizes[size_t(k.grid)].Width);
        } else {
            EXPECT_EQ(c.Columns(), 0);
        }
    }
}

TEST(BuildPiecesTest, LaysOutCutsAndBevelsTheGrid) {
    StandardFunc().SetSeed(1);
    TQXJigsawPieceCollection c;
    AddStraightTemplates(c);
    SetPicture(c, 96, 64);
    c.FitPicture();
    c.BuildPieces();
    ASSERT_EQ(c.PieceCount(), 6);
    // A piece grows by 4 pixels on each side that has a template. The top middle one starts at 32
    // - 4 = 28 and is 4 + 32 + 4 = 40 wide, but only 36 high, as its top lies on the border.
    // Template numbers are 0 for horizontal cuts, 1 for vertical ones and -1 for the border.
    struct Expect {
        int x, y, w, h, top, right, bottom, left;
    } expect[] = {{0, 0, 36, 36, -1, 1, 0, -1},  {28, 0, 40, 36, -1, 1, 0, 1},
                  {60, 0, 36, 36, -1, -1, 0, 1}, {0, 28, 36, 36, 0, 1, -1, -1},
                  {28, 28, 40, 36, 0, 1, -1, 1}, {60, 28, 36, 36, 0, -1, -1, 1}};
    for (int i = 0; i < 6; ++i) {
        const TQXPuzzlePieceItem& p = c.Piece(i);
        const Expect& e = expect[i];
        EXPECT_EQ(p.X, e.x) << i;
        EXPECT_EQ(p.Y, e.y) << i;
        EXPECT_EQ(p.Bitmap.Width(), e.w) << i;
        EXPECT_EQ(p.Bitmap.Height(), e.h) << i;
        EXPECT_EQ(p.TopTemplate, e.top) << i;
        EXPECT_EQ(p.RightTemplate, e.right) << i;
        EXPECT_EQ(p.BottomTemplate, e.bottom) << i;
        EXPECT_EQ(p.LeftTemplate, e.left) << i;
        EXPECT_EQ(p.Bitmap.DrawMode, TDrawMode::dmBlend);
    }
    // Top-left piece: border line, then 2 bevel lines (cells under 50 wide)
    // of alpha 86 and 58, white at the top and left.
    const TBitmap32& b = c.Piece(0).Bitmap;
    EXPECT_EQ(b.Pixel(0, 0), kNearBlack);
    EXPECT_EQ(b.Pixel(10, 0), kNearBlack);
    EXPECT_EQ(b.Pixel(0, 10), kNearBlack);
    EXPECT_EQ(b.Pixel(10, 1), MergeReg(Color32(255, 255, 255, 86), kGrey));
    EXPECT_EQ(b.Pixel(10, 2), MergeReg(Color32(255, 255, 255, 58), kGrey));
    EXPECT_EQ(b.Pixel(2, 10), MergeReg(Color32(255, 255, 255, 58), kGrey));
    EXPECT_EQ(b.Pixel(10, 3), kGrey);
    EXPECT_EQ(b.Pixel(33, 10), 0u); // beyond the right template's cut
    EXPECT_EQ(b.Pixel(10, 33), 0u); // beyond the bottom one
    // This is where a bevel line would run if inner edges had one; only border sides are bevelled.
    EXPECT_EQ(b.Pixel(30, 30), kGrey);
    // Bottom-right piece: black bevel at the right and bottom, and the
    // corner outside its cell between the two templates is cleared.
    const TBitmap32& br = c.Piece(5).Bitmap;
    EXPECT_EQ(br.Pixel(35, 20), kNearBlack);
    EXPECT_EQ(br.Pixel(34, 20), MergeReg(Color32(0, 0, 0, 86), kGrey));
    EXPECT_EQ(br.Pixel(20, 35), kNearBlack);
    EXPECT_EQ(br.Pixel(20, 34), MergeReg(Color32(0, 0, 0, 86), kGrey));
    EXPECT_EQ(br.Pixel(1, 1), 0u);
    EXPECT_EQ(br.Pixel(3, 3), 0u);
    // The cell itself starts at (4, 4), so this pixel is the first checked one inside it.
    EXPECT_EQ(br.Pixel(5, 5), kGrey);
}

TEST(BuildPiecesTest, BevelLinesFollowTheCellWidth) {
    struct Case {
        uint8_t cell;
        // The alphas fall by 28 from line to line. Widths 50 and 49 pin the step from three lines
        // to two; the line after the last must be plain picture.
        std::vector<int> alphas;
    } cases[] = {{128, {112, 84, 56, 28}}, {64, {134, 106, 78}}, {50, {134, 106, 78}}, {49, {86, 58}}};
    for (const auto& k : cases) {
        TQXJigsawPieceCollection c;
        c.GridSizes = {{k.cell, k.cell}};
        // A picture of exactly one cell has only border sides, so no templates are needed.
        SetPicture(c, k.cell, k.cell);
        c.SelectGridSize(0);
        c.BuildPieces(); // one piece, borders all round
        const TBitmap32& b = c.Piece(0).Bitmap;
        for (size_t i = 0; i < k.alphas.size(); ++i)
            EXPECT_EQ(b.Pixel(k.cell / 2, int(i) + 1),
                      MergeReg(Color32(255, 255, 255, uint8_t(k.alphas[i])), kGrey))
                << int(k.cell) << " line " << i + 1;
        EXPECT_EQ(b.Pixel(k.cell / 2, int(k.alphas.size()) + 1), kGrey) << int(k.cell);
    }
}

TEST(BuildPiecesTest, SolidEdgesDrawOnlyTheBorderInTheEdgeColour) {
    TQXJigsawPieceCollection c;
    c.GridSizes = {{32, 32}};
    c.SolidEdges = true;
    c.EdgeColor = 0x00FF0000; // blue, as the platform writes colours
    SetPicture(c, 32, 32);
    c.SelectGridSize(0);
    c.BuildPieces();
    const TBitmap32& b = c.Piece(0).Bitmap;
    EXPECT_EQ(b.Pixel(10, 0), 0xFF0000FFu);
    EXPECT_EQ(b.Pixel(31, 10), 0xFF0000FFu);
    // Solid edges leave out the bevel, so the pixel next to the border keeps the picture's colour.
    EXPECT_EQ(b.Pixel(10, 1), kGrey);
    EXPECT_EQ(b.Pixel(30, 10), kGrey);
}

TEST(BuildPiecesTest, OneRowNeedsNoHorizontalTemplatesButMissingOrientationsFail) {
    TQXJigsawPieceCollection row;
    AddStraightTemplates(row, false, true);
    // One row of three pieces has only vertical cuts inside it, so the missing horizontal template
    // is never asked for.
    SetPicture(row, 96, 32);
    row.SelectGridSize(0);
    row.BuildPieces();
    ASSERT_EQ(row.PieceCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row.Piece(i).Bitmap.Pixel(16, 0), kNearBlack);
        EXPECT_EQ(row.Piece(i).Bitmap.Pixel(16, 31), kNearBlack);
        EXPECT_EQ(row.Piece(i).Bitmap.Pixel(16, 30), MergeReg(Color32(0, 0, 0, 86), kGrey));
    }

    TQXJigsawPieceCollection noVertical;
    AddStraightTemplates(noVertical, true, false);
    SetPicture(noVertical, 96, 64);
    noVertical.SelectGridSize(0);
    EXPECT_THROW(noVertical.BuildPieces(), EPieceTemplateError);

    TQXJigsawPieceCollection otherGrid; // templates of another grid size do not count
    AddStraightTemplates(otherGrid);
    // The second grid has the same cell size as the first, so only the templates' grid index tells
    // them apart.
    otherGrid.GridSizes.push_back({32, 32});
    SetPicture(otherGrid, 96, 64);
    otherGrid.SelectGridSize(1);
    EXPECT_THROW(otherGrid.BuildPieces(), EPieceTemplateError);
}

TEST(CutPieceTest, FailingTemplateIsReportedAndThePieceKept) {
    TQXJigsawPieceCollection c;
    AddStraightTemplates(c);
    // A row of this image takes three bytes, so 40 bytes hold 13 full rows and a lone count with
    // no byte after it.
    c.Templates[1].ImageData[0].resize(40); // the right edge's codes stop after a few rows
    c.Templates[1].ImageSize[0] = 40;
    SetPicture(c, 96, 64);
    c.SelectGridSize(0);
    std::vector<std::string> reports;
    c.OnTemplateError = [&](const std::string& text) { reports.push_back(text); };
    TBitmap32 piece;
    // The template arguments are in the order top, right, bottom, left, with -1 for a border side.
    c.CutPiece(c.BoardPicture, piece, -1, 1, 0, -1, 0, 0);
    // The first report comes from drawing the edge; CutPiece adds the second with the piece's four
    // template numbers and returns normally.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], "-1 1 0 -1");
    EXPECT_EQ(piece.Pixel(10, 0), kNearBlack); // drawn before the failure
    EXPECT_EQ(piece.Pixel(10, 33), kGrey);     // the bottom edge was not reached

    // A template number outside the list is not handled like bad codes: it throws to the caller.
    EXPECT_THROW(c.CutPiece(c.BoardPicture, piece, 5, -1, -1, -1, 0, 0), EPieceTemplateError);
}
