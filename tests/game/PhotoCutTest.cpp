/*
 * Checks the way from a photo to the pieces on the board. PhotoCutSize picks a size of whole
 * cells, PictureAtCutSize stretches the photo to it, and then either CutPhotoPuzzle cuts the
 * pieces at once or PlanPhotoCut prepares a cut that BuildPhotoSprites turns into sprites. The
 * tests compare these two ways with each other, and parallel, lazy and storage-releasing builds
 * with a serial one. The same picture, grid and seed must give the same result, which is what lets
 * separate plans be compared byte for byte. PhotoStateOfPieces closes the circle by turning pieces
 * back into the state a resume is laid from.
 */
#include "game/PhotoCut.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "game/PhotoTestSupport.h"
#include "pieces/uRLE.h"
#include "platform/ImageCodec.h"
#include "platform/JpegCodec.h"
#include "platform/Resampler.h"
#include "platform/WorkerPool.h"

namespace {

TEST(PhotoCut, CutSizeIsWholeCellsOf24To255) {
    // Cells are rounded down and the size is made up from them: 6000 / 38 gives 157 and 157 * 38 =
    // 5966. In the capped case cells of 1000 x 500 shrink by 255 / 1000, so 500 becomes 127.5 and
    // then 127. The limit of 2 on enlarging wins over the smallest cell of 24, so cells of 10 px
    // stop at 20. A single column, or a picture with less than a pixel for each column, gives the
    // empty size.
    const struct {
        int W, H;
        TPhotoGrid Grid;
        TPhotoCutSize Expected;
    } cases[] = {
        {6000, 4000, {38, 26}, {5966, 3978, 157, 153}},
        {1020, 765, {4, 3}, {1020, 765, 255, 255}},    // already whole cells
        {1024, 768, {4, 3}, {1020, 765, 255, 255}},    // 256 capped
        {4000, 1000, {4, 2}, {1020, 254, 255, 127}},   // the other side shrinks with the capped one
        {2000, 1500, {115, 87}, {2760, 2088, 24, 24}}, // 17 px cells enlarged to the smallest piece
        {100, 100, {10, 10}, {200, 200, 20, 20}},      // enlarged by at most 2
        {100, 100, {1, 4}, {}},
        {3, 100, {4, 4}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
        EXPECT_EQ(PhotoCutSize(c.W, c.H, c.Grid), c.Expected);
    }
}

// A picture with detail everywhere, through the JPEG codec as a photo comes.
TBitmap32 Photo(int w, int h) {
    // The three channels wrap at 256 at different rates, so neighbouring pixels differ and a
    // shifted row or column shows. At x = 100, y = 50 the red is 350 - 256 = 94, the green 250 ^
    // 100 = 158 and the blue 312 - 256 = 56.
    TBitmap32 p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.SetPixel(x, y, Color32(uint8_t(x * 3 + y), uint8_t(y * 5 ^ x), uint8_t((x * y) >> 4)));
    return DecodeImage(EncodeJpeg(p, 90));
}

TEST(PhotoCut, PictureAtCutSizeIsOneLinearStretchAlsoInBands) {
    TBitmap32 photo = Photo(700, 530);
    photo.SetPixel(3, 3, Color32(10, 20, 30, 40)); // a translucent pixel takes the general path
    // slightly smaller (as a 24 MP photo at 1,000 pieces), as wide, far
    // smaller, larger
    for (const TPhotoCutSize size : {TPhotoCutSize{690, 522, 0, 0}, TPhotoCutSize{700, 524, 0, 0},
                                     TPhotoCutSize{175, 130, 0, 0}, TPhotoCutSize{1400, 1060, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << size.Width << " x " << size.Height);
        // The reference is one sampler over the whole picture, asked for its rows in order. The
        // result must equal it bit for bit, so a band may not start its own stretch: its rows have
        // to be sampled at the positions they have in the full picture.
        TBitmap32 expected(size.Width, size.Height);
        const TRect all = MakeRect(0, 0, size.Width, size.Height);
        TStretchSampler sampler(photo, MakeRect(0, 0, 700, 530), all, all, TResamplerKind::rkLinear);
        for (int y = 0; y < size.Height; ++y)
            sampler.SampleRow(y, expected.ScanLine(y));
        EXPECT_EQ(PictureAtCutSize(photo, size), expected);
        // in the picture's own storage where it shrinks: rows put in place
        // must not overwrite rows still to be read
        TBitmap32 inPlace = photo;
        // ScaleToCutSize changes the bitmap it is given, so it works on a copy; photo is still
        // needed for the next size.
        ScaleToCutSize(inPlace, size);
        EXPECT_EQ(inPlace, expected);
    }
}

// The alpha of every piece, as placed in the solved picture: pieces differ
// in shape exactly when these differ.
std::vector<std::vector<uint8_t>> Shapes(TQXJigsawPieceCollection& c) {
    std::vector<std::vector<uint8_t>> shapes;
    for (int i = 0; i < c.PieceCount(); ++i) {
        const TBitmap32& b = c.Piece(i).Bitmap;
        // The size goes in front so that bitmaps with equally many pixels but other row lengths do
        // not compare equal. A width of 300 is stored as 44 and 1. The low byte of the height is
        // enough, since with the width known the length of the vector gives the number of rows.
        // Colour is left out, as it would make pieces of the same shape look different.
        std::vector<uint8_t> a{uint8_t(b.Width()), uint8_t(b.Width() >> 8), uint8_t(b.Height())};
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                a.push_back(AlphaComponent(b.Pixel(x, y)));
        shapes.push_back(std::move(a));
    }
    return shapes;
}

TEST(PhotoCut, PictureToPiecesTilesThePictureExactly) {
    const TBitmap32 photo = Photo(500, 330);
    int w = photo.Width(), h = photo.Height();
    PhotoWorkingSize(w, h);
    const TPhotoGridChoice choice = ChoosePhotoGrid(w, h, 24);
    ASSERT_FALSE(choice.Reduced);
    ASSERT_EQ(choice.Grid, (TPhotoGrid{6, 4}));
    const TPhotoCutSize size = PhotoCutSize(w, h, choice.Grid);
    const TBitmap32 picture = PictureAtCutSize(photo, size);
    // 500 / 6 gives cells of 83 and 330 / 4 cells of 82, hence 6 * 83 = 498 and 4 * 82 = 328. The
    // loops below use these numbers as they stand, so they must change along with the photo or the
    // grid.
    ASSERT_EQ(picture.Width(), 498);
    ASSERT_EQ(picture.Height(), 328);

    TPhotoCut cut;
    CutPhotoPuzzle(cut, picture, choice.Grid, 4242);
    TQXJigsawPieceCollection& c = cut.Collection;
    ASSERT_EQ(c.PieceCount(), 24);

    // For each picture pixel, opaque counts the pieces that cover it wholly and any counts those
    // that touch it at all. The first finds overlaps, the second finds gaps.
    std::vector<int> opaque(size_t(picture.Width()) * size_t(picture.Height())), any(opaque.size());
    for (int i = 0; i < c.PieceCount(); ++i) {
        const TQXPuzzlePieceItem& piece = c.Piece(i);
        for (int y = 0; y < piece.Bitmap.Height(); ++y)
            for (int x = 0; x < piece.Bitmap.Width(); ++x) {
                const uint8_t a = AlphaComponent(piece.Bitmap.Pixel(x, y));
                // A piece's bitmap is a rectangle around its outline, so its clear pixels say
                // nothing about coverage and are not held to the bounds of the picture.
                if (a == 0) continue;
                const int px = piece.X + x, py = piece.Y + y;
                ASSERT_TRUE(px >= 0 && py >= 0 && px < picture.Width() && py < picture.Height())
                    << "piece " << i << " reaches out of the picture at " << px << "," << py;
                const size_t at = size_t(py) * size_t(picture.Width()) + size_t(px);
                ++any[at];
                if (a == 255) ++opaque[at];
            }
        // away from the edges a piece is the picture itself
        const int cx = (i % 6) * size.CellWidth + size.CellWidth / 2,
                  cy = (i / 6) * size.CellHeight + size.CellHeight / 2;
        // The probe is the middle of the piece's own cell, moved into the piece's bitmap by its X
        // and Y. Piece 8 is in column 2 of row 1, so it is probed at 2 * 83 + 41 = 207 and 82 + 41
        // = 123.
        EXPECT_EQ(piece.Bitmap.Pixel(cx - piece.X, cy - piece.Y), picture.Pixel(cx, cy)) << "piece " << i;
    }
    size_t seam = 0, doubled = 0;
    for (size_t i = 0; i < opaque.size(); ++i) {
        const int x = int(i % 498), y = int(i / 498);
        const bool rim = x == 0 || y == 0 || x == 497 || y == 327;
        ASSERT_LE(opaque[i], rim ? 2 : 1) << "two pieces cover pixel " << x << "," << y;
        if (opaque[i] == 2) ++doubled;
        ASSERT_GE(any[i], 1) << "no piece covers pixel " << i % 498 << "," << i / 498;
        if (opaque[i] == 0) ++seam;
    }
    // the pixels no piece covers wholly are the antialiased seam of the inner
    // edges: about one pixel along each
    const size_t innerEdgeLength = size_t(6 * 3 * size.CellWidth + 5 * 4 * size.CellHeight);
    // There are 6 * 3 horizontal inner edges and 5 * 4 vertical ones, so the length is 18 * 83 +
    // 20 * 82 = 3134 and the seam must have between 1567 and 6268 pixels. The bounds are wide
    // because the edges are not straight lines and their antialiasing varies.
    EXPECT_GT(seam, innerEdgeLength / 2);
    EXPECT_LT(seam, innerEdgeLength * 2);
    // as in package games the border line runs the cell's whole side, so
    // where an inner edge meets the border one rim pixel may be drawn by both
    // (at most one at each end of the 5 + 3 seams)
    EXPECT_LE(doubled, size_t(2 * (5 + 3)));
}

TEST(PhotoCut, EveryPieceIsUniqueAndTheSeedGivesTheCut) {
    // cells of 150 px: the package library gives such large cells fewer shapes
    const TBitmap32 picture = PictureAtCutSize(Photo(600, 600), PhotoCutSize(600, 600, {4, 4}));
    TPhotoCut a, b, other;
    CutPhotoPuzzle(a, picture, {4, 4}, 7);
    CutPhotoPuzzle(b, picture, {4, 4}, 7);
    CutPhotoPuzzle(other, picture, {4, 4}, 8);
    const auto shapes = Shapes(a.Collection);
    EXPECT_EQ(std::set(shapes.begin(), shapes.end()).size(), shapes.size());
    // interior pieces differ in all four edges from each other: no edge
    // template is used twice
    std::set<int> used;
    for (int i = 0; i < a.Collection.PieceCount(); ++i) {
        const TQXPuzzlePieceItem& p = a.Collection.Piece(i);
        // An inner edge belongs to two pieces, so only the bottom and right sides are looked at
        // and each edge is counted once. A negative number means that there is no template on that
        // side, as at the border of the picture.
        for (const int t : {p.BottomTemplate, p.RightTemplate})
            if (t >= 0) {
                EXPECT_TRUE(used.insert(t).second) << "template " << t << " used twice";
            }
    }
    EXPECT_EQ(used.size(), 24u); // 4 x 3 + 3 x 4 inner edges
    EXPECT_EQ(Shapes(b.Collection), shapes);
    // Equal shapes are not enough for a repeatable cut: the colours have to match too.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a.Collection.Piece(i).Bitmap, b.Collection.Piece(i).Bitmap);
    EXPECT_NE(Shapes(other.Collection), shapes);
}

TEST(PhotoCut, ALargeGridReusesTemplatesButNeverAPiece) {
    const TBitmap32 picture = PictureAtCutSize(Photo(600, 450), PhotoCutSize(600, 450, {20, 15}));
    TPhotoCut cut;
    CutPhotoPuzzle(cut, picture, {20, 15}, 99);
    ASSERT_EQ(cut.Collection.PieceCount(), 300);
    EXPECT_EQ(cut.Collection.TemplateCount(), 2 * kPhotoTemplatesPerOrientation);
    std::set<std::array<int, 4>> edges;
    for (int i = 0; i < 300; ++i) {
        const TQXPuzzlePieceItem& p = cut.Collection.Piece(i);
        // The four sides are kept in a fixed order, so two pieces with the same templates on
        // different sides count as different.
        edges.insert({p.TopTemplate, p.RightTemplate, p.BottomTemplate, p.LeftTemplate});
    }
    EXPECT_EQ(edges.size(), 300u);
    // Different template numbers do not yet prove different outlines, since two templates could be
    // drawn alike. The alpha is therefore compared as well.
    const auto shapes = Shapes(cut.Collection);
    EXPECT_EQ(std::set(shapes.begin(), shapes.end()).size(), shapes.size());
}

TEST(PhotoCut, SpritesAreTheCutPiecesDealtFromTheSeedOrLaidAsSaved) {
    const TPhotoGrid grid{6, 4};
    const TBitmap32 picture = PictureAtCutSize(Photo(480, 320), PhotoCutSize(480, 320, grid));
    TPhotoCut cut, planned, again, resumed;
    CutPhotoPuzzle(cut, picture, grid, 31);
    // planned gets the same inputs as cut, so the sprites built from it can be held against the
    // pieces of cut one by one. Each build in this test that is to succeed starts from a plan of
    // its own.
    PlanPhotoCut(planned, picture, grid, 31);
    TSpriteBuildOptions options;
    options.PlayArea = MakeRect(-100, 50, 1400, 950);
    const TPieces pieces = BuildPhotoSprites(planned, options, 31);
    PlanPhotoCut(again, picture, grid, 31);
    const TPieces dealtAgain = BuildPhotoSprites(again, options, 31);
    ASSERT_EQ(pieces.size(), 4u);
    std::set<int> rotations;
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(testing::Message() << "piece " << i);
        const TPiece& p = pieces[size_t(i / 6)][size_t(i % 6)];
        const TBitmap32& expected = cut.Collection.Piece(i).Bitmap;
        // the rotation-0 image is exactly the cut piece, at its home
        ASSERT_EQ(p.Width, expected.Width());
        ASSERT_EQ(p.Height, expected.Height());
        EXPECT_EQ(p.HomeX, cut.Collection.Piece(i).X);
        EXPECT_EQ(p.HomeY, cut.Collection.Piece(i).Y);
        std::vector<TColor32> decoded(size_t(p.Width) * size_t(p.Height));
        int32_t written = 0;
        // The capacity and the written count are in bytes, four to a pixel. The count is checked
        // before the pixels, because a run that stops early would leave zeros at the end of
        // decoded.
        TRLE::DecodeRuns(p.Images[0].data(), decoded.data(), written, p.ImageSizes[0], decoded.size() * 4);
        ASSERT_EQ(size_t(written), decoded.size() * 4);
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), expected.Bits()));
        for (int r = 1; r < 4; ++r)
            EXPECT_FALSE(p.Images[size_t(r)].empty());
        EXPECT_FALSE(p.Shadows[p.Rotation].empty());
        // dealt wholly inside the play area, the same for the same seed
        EXPECT_GE(p.X, -100);
        EXPECT_GE(p.Y, 50);
        EXPECT_LE(p.X + p.ImageWidth(p.Rotation), 1400);
        EXPECT_LE(p.Y + p.ImageHeight(p.Rotation), 950);
        const TPiece& q = dealtAgain[size_t(i / 6)][size_t(i % 6)];
        EXPECT_EQ(std::tie(p.X, p.Y, p.Rotation), std::tie(q.X, q.Y, q.Rotation));
        rotations.insert(p.Rotation);
    }
    // With 24 pieces this seed deals each of the four turns at least once. A changed deal could
    // break this line without being wrong in itself.
    EXPECT_EQ(rotations.size(), 4u);

    // resumed: as saved, pieces 0, 1 and 6 joined
    std::vector<TPhotoPieceState> state(24);
    // Piece 7 gets X 70, Y 493, turn 3 and group 7. A group equal to the piece's own index that no
    // other piece shares means the piece is alone. Below, pieces 1 and 6 join piece 0, its
    // neighbours to the right and below. Their places and turns do not fit together, which shows
    // that the state is laid as saved and not lined up.
    for (int i = 0; i < 24; ++i)
        state[size_t(i)] = {10 * i, 500 - i, uint8_t(i % 4), i};
    state[1].Group = state[6].Group = 0;
    PlanPhotoCut(resumed, picture, grid, 31);
    const TPieces laid = BuildPhotoSprites(resumed, options, 31, &state);
    for (int i = 0; i < 24; ++i) {
        const TPiece& p = laid[size_t(i / 6)][size_t(i % 6)];
        EXPECT_EQ(std::tie(p.X, p.Y, p.Rotation),
                  std::tie(state[size_t(i)].X, state[size_t(i)].Y, state[size_t(i)].Rotation));
        EXPECT_EQ(p.Joined, i == 0 || i == 1 || i == 6) << i;
    }
    state.pop_back();
    // 23 states for 24 pieces: the count has to match the grid exactly.
    EXPECT_THROW(BuildPhotoSprites(resumed, options, 31, &state), EPieceTemplateError);

    options.RotationOff = true;
    PlanPhotoCut(again, picture, grid, 31);
    for (const auto& row : BuildPhotoSprites(again, options, 31))
        for (const TPiece& p : row) {
            EXPECT_EQ(p.Rotation, 0);
            // Without rotation the other turns are never shown, so no image is made for them.
            EXPECT_TRUE(p.Images[1].empty());
        }
}

// Everything the board is given of a piece.
auto PieceBytes(const TPiece& p) {
    // The tuple holds references, not copies, so it may be used only while the piece exists. A
    // field added to TPiece has to be added here too, or the build comparisons will not notice a
    // difference in it.
    return std::tie(p.X, p.Y, p.HomeX, p.HomeY, p.StartX, p.StartY, p.Width, p.Height, p.Rotation,
                    p.StartRotation, p.Joined, p.Images, p.ImageSizes, p.Shadows, p.ShadowGreys, p.PixelCount,
                    p.LeftShape, p.TopShape, p.RightShape, p.BottomShape, p.LeftExtent, p.TopExtent,
                    p.RightExtent, p.BottomExtent, p.Col, p.Row);
}

TEST(PhotoCut, ParallelAndLazyBuildsGiveTheSerialBuildsBytes) {
    const TPhotoGrid grid{8, 6};
    const TBitmap32 picture = PictureAtCutSize(Photo(640, 480), PhotoCutSize(640, 480, grid));
    // resumed with a joined row (shadows of every turn), and freshly dealt
    std::vector<TPhotoPieceState> state(48);
    // The first eight pieces, the top row of the 8 x 6 grid, share group 0, and their turns run 0,
    // 3, 2, 1 and round again. The other pieces are alone.
    for (int i = 0; i < 48; ++i)
        state[size_t(i)] = {7 * i, 300 - i, uint8_t((i * 3) % 4), i < 8 ? 0 : i};
    TWorkerPool pool(4);
    const std::vector<TPhotoPieceState>* const none = nullptr;
    for (const std::vector<TPhotoPieceState>* laid :
         {const_cast<const std::vector<TPhotoPieceState>*>(&state), none}) {
        SCOPED_TRACE(laid ? "resumed" : "dealt");
        const auto build = [&](TWorkerPool* with, bool lazy, bool release = false) {
            TPhotoCut cut;
            // Planned anew in each call, because a build may give up the storage of its cut. The
            // fixed seed keeps the plans equal, so only the options can make a difference.
            PlanPhotoCut(cut, picture, grid, 5);
            TSpriteBuildOptions options;
            options.PlayArea = MakeRect(0, 0, 2000, 1500);
            options.Pool = with;
            options.LazyTurns = options.LazyShadows = lazy;
            options.ReleaseCutBitmaps = release;
            return BuildPhotoSprites(cut, options, 5, laid);
        };
        TWorkerPool serial(1);
        const TPieces expected = build(&serial, false), parallel = build(&pool, false);
        // the picture's rows given back as the build passes them: none that
        // a piece still to cut reads
        const TPieces released = build(&pool, false, true);
        TPieces lazy = build(&pool, true);
        for (int i = 0; i < 48; ++i) {
            SCOPED_TRACE(testing::Message() << "piece " << i);
            const TPiece& e = expected[size_t(i / 8)][size_t(i % 8)];
            EXPECT_TRUE(PieceBytes(parallel[size_t(i / 8)][size_t(i % 8)]) == PieceBytes(e));
            EXPECT_TRUE(PieceBytes(released[size_t(i / 8)][size_t(i % 8)]) == PieceBytes(e));
            TPiece& l = lazy[size_t(i / 8)][size_t(i % 8)];
            for (int r = 0; r < 4; ++r) {
                // A lazy build makes just the image of the turn the piece lies in and no shadow at
                // all, yet PixelCount must already be right.
                EXPECT_EQ(l.Images[size_t(r)].empty(), r != e.Rotation) << r;
                EXPECT_TRUE(l.Shadows[size_t(r)].empty()) << r;
            }
            EXPECT_EQ(l.PixelCount, e.PixelCount);
            // the turns made later are the ones the full build made
            for (uint8_t r = 0; r < 4; ++r) {
                // Whether a turn has a shadow, and its grey, are taken from the full build, so a
                // turn without one there must stay without one here. The loop also asks for the
                // turn that is already made, which must come out unchanged.
                MakePieceTurn(l, r, !e.Shadows[r].empty(), e.ShadowGreys[r]);
                EXPECT_EQ(l.Images[r], e.Images[r]) << int(r);
                EXPECT_EQ(l.Shadows[r], e.Shadows[r]) << int(r);
            }
        }
    }
}

TEST(PhotoCut, ProgressCanStopTheBuild) {
    const TPhotoGrid grid{6, 4};
    const TBitmap32 picture = PictureAtCutSize(Photo(480, 320), PhotoCutSize(480, 320, grid));
    TWorkerPool pool(3);
    for (TWorkerPool* with : {&pool, (TWorkerPool*)nullptr}) {
        TPhotoCut cut;
        PlanPhotoCut(cut, picture, grid, 31);
        TSpriteBuildOptions options;
        options.Pool = with;
        int calls = 0;
        // Returning false asks the build to stop, here from the fifth finished piece on. How many
        // calls come before the stop is left open, since workers may finish several pieces in
        // between. The count is a plain int, so the test relies on the calls not overlapping.
        options.OnBuildProgress = [&](int32_t done, int32_t total) {
            EXPECT_EQ(total, 24);
            ++calls;
            return done < 5;
        };
        EXPECT_THROW(BuildPhotoSprites(cut, options, 31), ESpriteBuildCancelled);
        EXPECT_GE(calls, 1);
    }
}

TEST(PhotoCut, StateOfThePiecesNamesEachGroupByItsFirstPiece) {
    // 3 x 2: pieces 2, 5 and 4 joined (so 4's group is named 2, not 4), 0 and
    // 3 joined, 1 alone
    TPieces pieces(2, std::vector<TPiece>(3));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            TPiece& p = pieces[size_t(r)][size_t(c)];
            p.Row = r;
            p.Col = c;
            p.X = 100 * c + 7;
            p.Y = -50 * r;
            p.Rotation = uint8_t((r * 3 + c) % 4);
        }
    const std::set<std::pair<int, int>> joints{{2, 5}, {4, 5}, {0, 3}};
    // The joints are stored with the lower index first, so connected answers only when a comes
    // before b in reading order: (4, 5) is found and (5, 4) is not. Piece 4 touches 2 only by way
    // of 5, so its group has to be carried across two joints.
    const auto connected = [&](const TPiece& a, const TPiece& b) {
        return joints.count({a.Row * 3 + a.Col, b.Row * 3 + b.Col}) > 0;
    };
    const std::vector<TPhotoPieceState> state = PhotoStateOfPieces(pieces, connected);
    ASSERT_EQ(state.size(), 6u);
    const int groups[] = {0, 1, 2, 0, 2, 2};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(state[size_t(i)].Group, groups[i]) << i;
        EXPECT_EQ(state[size_t(i)].X, 100 * (i % 3) + 7);
        EXPECT_EQ(state[size_t(i)].Y, -50 * (i / 3));
        EXPECT_EQ(state[size_t(i)].Rotation, i % 4);
    }
    // what the save accepts, and what the sprites are laid from again
    TPhotoPuzzle puzzle = SamplePhotoPuzzle();
    // Grid and pieces are replaced together, so that the six states go with a grid of 3 x 2.
    puzzle.Grid = {3, 2};
    puzzle.Pieces = state;
    puzzle.History = {};
    const std::vector<uint8_t> bytes = EncodePhotoPuzzle(puzzle);
    // All but piece 1 are joined: three in group 2 and two in group 0.
    EXPECT_EQ(DecodePhotoPuzzle(bytes.data(), bytes.size()).JoinedCount(), 5);
}

TEST(PhotoCut, RefusesAPictureOfAnotherSize) {
    TPhotoCut cut;
    // 401 is not a whole number of cells for five columns, so this picture cannot have come from
    // PictureAtCutSize with this grid. The second picture divides evenly but has a single column,
    // which PhotoCutSize does not allow either.
    EXPECT_THROW(CutPhotoPuzzle(cut, TBitmap32(401, 400), {5, 5}, 1), EPieceTemplateError);
    EXPECT_THROW(CutPhotoPuzzle(cut, TBitmap32(400, 400), {1, 5}, 1), EPieceTemplateError);
}

} // namespace
