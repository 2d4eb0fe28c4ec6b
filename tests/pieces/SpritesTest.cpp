/*
 * Checks how a cut jigsaw picture becomes sprites: the rule that picks a grid for a wanted number
 * of pieces, quarter turns, shadows, run-length coded images and the rebuilding of a saved game.
 * The sprite tests fill a template library, set picture and difficulty, and then build; the coded
 * images are decoded and held against the cut bitmaps pixel by pixel. The tests that call
 * BuildPieceSprites seed the shared generator first, so that their random draws repeat. A saved
 * game is imitated by flattening the built pieces, row by row, into a list of records.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "framework/uQXFunc.h"
#include "pieces/TemplateGenerator.h"
#include "pieces/uSprCreator2.h"

namespace {

// Expands the image stored for quarter turn r into plain pixels. The byte count the decoder
// reports must equal four bytes for each pixel, so a stream that ends early fails here. The check
// is an EXPECT because gtest's ASSERT macros need a function returning void.
std::vector<TColor32> Decode(const TPiece& p, int r) {
    std::vector<TColor32> out(size_t(p.ImageWidth(r)) * size_t(p.ImageHeight(r)));
    int32_t n = 0;
    TRLE::DecodeRuns(p.Images[size_t(r)].data(), out.data(), n, p.ImageSizes[size_t(r)], out.size() * 4);
    EXPECT_EQ(size_t(n), out.size() * 4);
    return out;
}

// A small generated library and a picture with some detail, cut at level 1.
struct TBuilt {
    TQXJigsawPieceCollection Templates;
    TPieces Pieces;
};

// FitPicture comes last, once templates, picture and difficulty are in place. The colours depend
// on x, y and both together, so a shifted or turned piece shows up; the casts keep 8 bits, so
// columns 256 to 319 repeat the colours of columns 0 to 63.
void Prepare(TQXJigsawPieceCollection& c, int w = 320, int h = 240) {
    TTemplateGeneratorOptions options;
    options.GridSizes = {{48, 48}, {30, 30}};
    options.TemplatesPerOrientation = 2;
    GenerateTemplateLibrary(c, options);
    c.SourcePicture.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.SourcePicture.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
    c.SetDifficulty(1);
    c.FitPicture();
}

} // namespace

TEST(PieceCountRuleTest, WorkedExampleAndTheNeverEndingCase) {
    // The expected sizes agree with 15 and 4 units at this scale: 3.75 * 15 = 56.25 gives Cell 56
    // and 3.75 * 4 gives Tab 15. Then 640 / 56 = 11.4 and 480 / 56 = 8.6 round to 11 x 9 = 99,
    // which no longer exceeds 100.
    const TPieceCountScale r = ScaleForPieceCount(51, 100, 640, 480, 640, 480);
    EXPECT_FLOAT_EQ(r.Scale, 3.75f);
    EXPECT_EQ(r.Cell, 56);
    EXPECT_EQ(r.Tab, 15);
    EXPECT_EQ(r.Columns, 11);
    EXPECT_EQ(r.Rows, 9);
    EXPECT_EQ(r.Count, 99);
    // One step before: Cell 52 (52.5 to even), Tab 14, 12 x 9 = 108 > 100.
    const TPieceCountScale before = ScaleForPieceCount(0, 108, 640, 480, 640, 480);
    EXPECT_FLOAT_EQ(before.Scale, 3.5f);
    EXPECT_EQ(before.Cell, 52);
    EXPECT_EQ(before.Tab, 14);
    EXPECT_EQ(before.Count, 108);

    // The grid doesn't go below 3 x 3 here, so a limit of 4 can't be met. The search must still
    // stop and return 9, which means a caller can get more pieces than the second argument allows.
    const TPieceCountScale tiny = ScaleForPieceCount(1, 4, 640, 480, 640, 480);
    EXPECT_EQ(tiny.Columns, 3);
    EXPECT_EQ(tiny.Rows, 3);
    EXPECT_EQ(tiny.Count, 9);
}

TEST(PieceCountRuleTest, PlayAreasAtTheEndsOfTheRangeGiveAGrid) {
    // The area's sides come from the package; the rule must neither overflow
    // nor loop on them.
    struct Case {
        // Max stands last here but is passed second. -2147483568 is INT32_MIN + 80, so taking more
        // than 80 from it overflows 32 bits. Areas with such a side must end at the smallest grid,
        // while a huge area gives the 11 x 9 of the worked example.
        int32_t Width, Height, MaxWidth, MaxHeight, Max;
        int32_t Columns, Rows;
    } cases[] = {
        {640, 480, 640, -2147483568, 100, 3, 3},      {480, 640, 640, INT32_MIN, 100, 3, 3},
        {640, 480, INT32_MIN, 480, 100, 3, 3},        {640, 480, INT32_MIN, INT32_MIN, 4, 3, 3},
        {640, 480, INT32_MAX, INT32_MAX, 100, 11, 9}, {0, 0, 640, -2147483568, 100, 3, 3},
    };
    for (const auto& c : cases) {
        const TPieceCountScale r = ScaleForPieceCount(0, c.Max, c.Width, c.Height, c.MaxWidth, c.MaxHeight);
        EXPECT_EQ(r.Columns, c.Columns) << c.MaxWidth << " x " << c.MaxHeight;
        EXPECT_EQ(r.Rows, c.Rows) << c.MaxWidth << " x " << c.MaxHeight;
        EXPECT_EQ(r.Count, r.Columns * r.Rows);
    }
    // A picture wider than any grid the counts can hold: the count saturates.
    const TPieceCountScale wide =
        ScaleForPieceCount(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
    // The product of the two sides doesn't fit in 32 bits, so Count isn't compared with Columns *
    // Rows as in the table above.
    EXPECT_EQ(wide.Count, INT32_MAX);
}

TEST(RotationTest, QuarterTurnsMapPixelsClockwise) {
    TBitmap32 src(30, 50);
    // Since x stays below 100, each pixel gets its own value, and the + 1 keeps zero out, so a
    // pixel left cleared can't pass as a copied one.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 30; ++x)
            src.SetPixel(x, y, TColor32(y * 100 + x + 1));
    TBitmap32 r1, r2, r3;
    RotateBitmap(src, 1, r1);
    RotateBitmap(src, 2, r2);
    RotateBitmap(src, 3, r3);
    ASSERT_EQ(r1.Width(), 50);
    ASSERT_EQ(r1.Height(), 30);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(r1.Pixel(i, 0), src.Pixel(0, 49 - i)); // left column, bottom to top
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 30; ++x) {
            // The top-left pixel (0, 0), for instance, must land on (49, 0) after one turn, (29,
            // 49) after two and (0, 29) after three.
            ASSERT_EQ(r1.Pixel(49 - y, x), src.Pixel(x, y));
            ASSERT_EQ(r2.Pixel(29 - x, 49 - y), src.Pixel(x, y));
            ASSERT_EQ(r3.Pixel(y, 29 - x), src.Pixel(x, y));
        }
}

TEST(ShadowTest, BoxAverageOfTheAlphaInGrey) {
    std::vector<TColor32> src(10 * 10, 0xFF123456u), dst(100);
    // MakeShadow writes to both buffers: the source keeps its alpha and takes grey 45, which is
    // 0x2D, in all three colours, while the target gets the blurred alpha.
    MakeShadow(src.data(), dst.data(), 10, 10, 45);
    EXPECT_EQ(src[0], 0xFF2D2D2Du); // the source is greyed
    const auto alpha = [&](int x, int y) { return int(dst[size_t(y * 10 + x)] >> 24); };
    EXPECT_EQ(alpha(5, 5), 255);
    EXPECT_EQ(alpha(2, 7), 255);
    // Places outside the picture count as clear in the 5 x 5 box. At the corner 3 x 3 = 9 of the
    // 25 cells are opaque, giving 2295 / 25 = 91 after truncation; at (1, 1) 16 cells count, and
    // along a side 15.
    EXPECT_EQ(alpha(0, 0), 9 * 255 / 25);
    EXPECT_EQ(alpha(1, 1), 16 * 255 / 25);
    EXPECT_EQ(alpha(0, 5), 15 * 255 / 25);
    EXPECT_EQ(alpha(9, 4), 15 * 255 / 25);
    EXPECT_EQ(dst[55] & 0xFFFFFFu, 0x2D2D2Du);

    // A lone opaque pixel spreads 255 / 25 over its 5 x 5 block.
    std::vector<TColor32> one(7 * 7, 0), out(49);
    one[3 * 7 + 3] = 0xFF000000u;
    MakeShadow(one.data(), out.data(), 7, 7, 30);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            // The box reaches two pixels each way, so a pixel sees the lone one just when both
            // distances are at most 2. 255 / 25 = 10.2 is cut to 10.
            const bool inside = std::abs(x - 3) <= 2 && std::abs(y - 3) <= 2;
            EXPECT_EQ(int(out[size_t(y * 7 + x)] >> 24), inside ? 10 : 0) << x << "," << y;
        }
}

TEST(SpriteBuildTest, NewGameWithRotationCodesEveryTurnAndOneShadow) {
    StandardFunc().SetSeed(99);
    TQXJigsawPieceCollection c;
    Prepare(c);
    TSpriteBuildOptions options;
    options.PlayArea = MakeRect(0, 0, 800, 600);
    std::vector<int> progress;
    options.OnProgress = [&](int32_t done, int32_t total) {
        progress.push_back(done);
        EXPECT_EQ(total, c.Columns() * c.Rows());
    };
    const TPieces pieces = BuildPieceSprites(c, options);
    const int rows = c.Rows(), cols = c.Columns();
    ASSERT_EQ(int(pieces.size()), rows);
    ASSERT_EQ(int(progress.size()), rows * cols);
    EXPECT_EQ(progress.back(), rows * cols);
    bool rotated = false;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const TPiece& p = pieces[size_t(i)][size_t(j)];
            const TQXPuzzlePieceItem& item = c.Piece(i * cols + j);
            EXPECT_EQ(p.HomeX, item.X);
            EXPECT_EQ(p.HomeY, item.Y);
            EXPECT_EQ(p.X, p.StartX);
            EXPECT_EQ(p.Rotation, p.StartRotation);
            EXPECT_LT(p.X, 800 - p.Width / 2);
            EXPECT_EQ(p.Width, item.Bitmap.Width());
            // Shape numbers are template indices plus one, so index -1, a side without a template,
            // becomes 0. The extent on such a side is 0 too; otherwise it is the template's width
            // on the left and its height at the bottom.
            EXPECT_EQ(p.TopShape, item.TopTemplate + 1);
            EXPECT_EQ(p.LeftExtent, item.LeftTemplate >= 0 ? c.Template(item.LeftTemplate).Width : 0);
            EXPECT_EQ(p.BottomExtent, item.BottomTemplate >= 0 ? c.Template(item.BottomTemplate).Height : 0);
            rotated |= p.Rotation != 0;
            const std::vector<TColor32> r0 = Decode(p, 0);
            EXPECT_TRUE(std::equal(r0.begin(), r0.end(), item.Bitmap.Bits()));
            TBitmap32 turned;
            for (int k = 1; k < 4; ++k) {
                RotateBitmap(item.Bitmap, k, turned);
                const std::vector<TColor32> rk = Decode(p, k);
                EXPECT_TRUE(std::equal(rk.begin(), rk.end(), turned.Bits())) << k;
            }
            // Images are coded for all four turns, but a shadow exists just for the turn the piece
            // lies in now.
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(p.Shadows[size_t(k)].empty(), k != p.Rotation);
            EXPECT_EQ(p.PixelCount, p.Width * p.Height);
        }
    EXPECT_TRUE(rotated);
    const TPiece& corner = pieces[0][0];
    EXPECT_EQ(corner.TopShape + corner.LeftShape, 0);
    EXPECT_EQ(corner.TopExtent + corner.LeftExtent, 0);
    EXPECT_GT(corner.RightExtent, 0);
}

// The player frees the cut bitmaps once the sprites hold the pieces; the
// same build without the option keeps them. The sprites are the same.
TEST(SpriteBuildTest, ReleasingTheCutBitmapsChangesNoSprite) {
    TPieces built[2];
    for (const bool release : {false, true}) {
        // Seeding inside the loop gives both rounds the same draws; with one seed before it, the
        // second build would continue the sequence and could differ for that reason alone.
        StandardFunc().SetSeed(21);
        TQXJigsawPieceCollection c;
        Prepare(c);
        TSpriteBuildOptions options;
        options.PlayArea = MakeRect(0, 0, 800, 600);
        options.ReleaseCutBitmaps = release;
        built[release] = BuildPieceSprites(c, options);
        for (int i = 0; i < c.PieceCount(); ++i) {
            EXPECT_EQ(c.Piece(i).Bitmap.Empty(), release) << i;
            EXPECT_EQ(c.Piece(i).X, built[release][size_t(i / c.Columns())][size_t(i % c.Columns())].HomeX);
        }
    }
    for (size_t r = 0; r < built[0].size(); ++r)
        for (size_t k = 0; k < built[0][r].size(); ++k) {
            const TPiece &a = built[0][r][k], &b = built[1][r][k];
            EXPECT_EQ(a.X, b.X);
            EXPECT_EQ(a.Rotation, b.Rotation);
            EXPECT_EQ(a.Images, b.Images);
            EXPECT_EQ(a.Shadows, b.Shadows);
        }
}

TEST(SpriteBuildTest, RotationOffAndBlendedVariants) {
    StandardFunc().SetSeed(3);
    TQXJigsawPieceCollection c;
    Prepare(c);
    TSpriteBuildOptions options;
    options.RotationOff = true;
    options.Variant = TSpriteVariant::svBlendOnTransparent;
    options.ShadowGrey = 65;
    const TPieces pieces = BuildPieceSprites(c, options);
    const TPiece& p = pieces[1][1];
    EXPECT_EQ(p.Rotation, 0);
    // Without rotation turn 0 alone is coded, so code that reads Images or Shadows at another turn
    // finds an empty vector.
    for (int k = 1; k < 4; ++k) {
        EXPECT_TRUE(p.Images[size_t(k)].empty());
        EXPECT_TRUE(p.Shadows[size_t(k)].empty());
    }
    EXPECT_EQ(p.X, 0); // no play area: nowhere to scatter
    const std::vector<TColor32> r0 = Decode(p, 0);
    const TBitmap32& cut = c.Piece(c.Columns() + 1).Bitmap;
    // This variant stores each pixel blended over clear black. The blend weighs by alpha / 256, so
    // even opaque white comes out as 0xFEFEFEFE and the sprite isn't a plain copy of the cut.
    for (size_t i = 0; i < r0.size(); ++i)
        ASSERT_EQ(r0[i], BlendReg(cut.Bits()[i], 0)) << i;
    EXPECT_EQ(p.ShadowPixel(0, size_t(p.Width * (p.Height / 2) + p.Width / 2)) & 0xFFFFFFu, 0x414141u);
}

TEST(SpriteBuildTest, SavedGameRebuildsItsPiecesAndRefusesAMismatchedGrid) {
    StandardFunc().SetSeed(5);
    TQXJigsawPieceCollection c;
    Prepare(c);
    TSpriteBuildOptions options;
    options.PlayArea = MakeRect(0, 0, 640, 480);
    const TPieces original = BuildPieceSprites(c, options);
    std::vector<TPiece> records;
    for (const auto& row : original)
        for (const TPiece& p : row) {
            // A record carries shapes, positions, size and turn but no images or shadows, so the
            // second build has to make those again. The shift of 7 in X tells a position taken
            // from the record from one scattered afresh.
            TPiece r;
            r.LeftShape = p.LeftShape, r.TopShape = p.TopShape, r.RightShape = p.RightShape,
            r.BottomShape = p.BottomShape;
            r.X = p.X + 7, r.Y = p.Y, r.HomeX = p.HomeX, r.HomeY = p.HomeY, r.StartX = p.StartX,
            r.StartY = p.StartY;
            r.Width = p.Width, r.Height = p.Height, r.Rotation = p.Rotation,
            r.StartRotation = p.StartRotation;
            r.Joined = records.size() == 3;
            records.push_back(r);
        }
    const TPieces restored = BuildPieceSprites(c, options, &records);
    ASSERT_EQ(restored.size(), original.size());
    ASSERT_EQ(c.PieceCount(), int(records.size()));
    for (size_t i = 0; i < restored.size(); ++i)
        for (size_t j = 0; j < restored[i].size(); ++j) {
            const TPiece &a = original[i][j], &b = restored[i][j];
            EXPECT_EQ(b.X, a.X + 7);
            // The generator isn't seeded again, so equal images show that the shapes came from the
            // records and not from new draws.
            EXPECT_EQ(b.Images, a.Images);
            EXPECT_EQ(b.RightExtent, a.RightExtent);
        }
    const TPiece& joined = restored[0][3];
    EXPECT_TRUE(joined.Joined);
    // A joined piece gets its shadow for every turn, unlike a loose one.
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(joined.Shadows[size_t(k)].empty()) << k;

    std::vector<TPiece> fewer(records.begin(), records.end() - 1);
    EXPECT_THROW(BuildPieceSprites(c, options, &fewer), EPieceTemplateError);
    // Changed after the shorter copy was taken and tried, so each refusal has a single cause.
    records[2].TopShape = 200; // no such template
    EXPECT_THROW(BuildPieceSprites(c, options, &records), EPieceTemplateError);
}

TEST(SpriteCreatorTest, GeneratesFromItsTemplatesAndReportsProgress) {
    TBitmap32 picture(320, 240);
    picture.Clear(0xFF336699u);
    TJigsawSpriteCreator creator(picture);
    TTemplateGeneratorOptions options;
    options.GridSizes = {{48, 48}};
    options.TemplatesPerOrientation = 1;
    GenerateTemplateLibrary(creator.Templates(), options);
    creator.Difficulty = 1;
    creator.PlayArea = MakeRect(0, 0, 500, 400);
    int calls = 0;
    creator.OnProgress = [&](TJigsawSpriteCreator& sender, int32_t done, int32_t total) {
        EXPECT_EQ(&sender, &creator);
        // Comparing with ++calls demands 1, 2, 3 and so on, without gaps or repeats.
        EXPECT_EQ(done, ++calls);
        EXPECT_EQ(total, sender.PieceCount);
    };
    creator.Generate();
    // 320 / 48 = 6.7 and 240 / 48 = 5, so 35 fits a grid of 7 columns and 5 rows.
    EXPECT_EQ(creator.Columns() * creator.Rows(), 35);
    EXPECT_EQ(calls, 35);
    EXPECT_EQ(creator.DoneCount, 35);
    EXPECT_EQ(creator.Pieces().size(), size_t(creator.Rows()));
}

TEST(SpriteCreatorTest, RebuildsASavedGameFromItsRecords) {
    TBitmap32 picture(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            picture.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), 90));
    TTemplateGeneratorOptions options;
    options.GridSizes = {{48, 48}};
    options.TemplatesPerOrientation = 2;
    TJigsawSpriteCreator first(picture);
    GenerateTemplateLibrary(first.Templates(), options);
    first.Difficulty = 1;
    first.PlayArea = MakeRect(0, 0, 600, 400);
    first.Generate();
    std::vector<TPiece> records;
    for (const auto& row : first.Pieces())
        for (const TPiece& p : row)
            records.push_back(p);

    TJigsawSpriteCreator again(picture, 1, records);
    EXPECT_TRUE(again.FromSavedGame());
    // Records name templates by number, so this library must be made with the same options, and
    // before Generate. No play area is set: positions and turns are expected from the records.
    GenerateTemplateLibrary(again.Templates(), options);
    again.Generate();
    ASSERT_EQ(again.Pieces().size(), first.Pieces().size());
    for (size_t i = 0; i < records.size(); ++i) {
        const TPiece& a = first.Pieces()[i / first.Columns()][i % first.Columns()];
        const TPiece& b = again.Pieces()[i / first.Columns()][i % first.Columns()];
        EXPECT_EQ(b.X, a.X);
        EXPECT_EQ(b.Rotation, a.Rotation);
        EXPECT_EQ(b.Images, a.Images);
        EXPECT_EQ(b.Shadows, a.Shadows);
    }
}
