// What the writer derives from the pictures and the template library: the
// template subset, stored games, picture layouts and piece shapes.
#include <gtest/gtest.h>

#include <set>

#include "PackageTestUtil.h"
#include "package/uExecData.h"
#include "pieces/uQXJigsawCreator.h"

using namespace pkgtest;

namespace {

std::string Library() {
    static std::string path = WriteTemplateLibrary({{16, 16}, {255, 255}, {20, 20}}, "subset.qxjc");
    return path;
}

void LoadCollection(const TJigsawProject2& p, TQXJigsawPieceCollection& c) {
    TMemoryStream copy(p.PieceTemplates.Bytes());
    c.LoadFromStream(copy);
}

int32_t At(const TMemoryStream& m, size_t offset) {
    int32_t v;
    std::memcpy(&v, m.Memory() + offset, 4);
    return v;
}

// Checks 40-byte records of a columns x rows grid cut from a w x h picture.
void ExpectGrid(const TMemoryStream& records, int32_t columns, int32_t rows) {
    ASSERT_GE(columns, 1);
    ASSERT_GE(rows, 1);
    ASSERT_EQ(records.Size(), int64_t(columns) * rows * 40);
    const uint8_t* r = records.Memory();
    EXPECT_EQ(r[0], 0) << "top-left piece: no left template";
    EXPECT_EQ(r[1], 0) << "top-left piece: no top template";
    EXPECT_EQ(At(records, 12), 0);
    EXPECT_EQ(At(records, 16), 0);
    for (int32_t i = 0; i < columns * rows; ++i) {
        const uint8_t* rec = r + size_t(i) * 40;
        EXPECT_GE(At(records, size_t(i) * 40 + 12), 0);
        EXPECT_GT(At(records, size_t(i) * 40 + 28), 0);
        EXPECT_LE(rec[36], 3);
        EXPECT_EQ(rec[38], 0);
        EXPECT_EQ(rec[39], 0);
        EXPECT_EQ(At(records, size_t(i) * 40 + 4), At(records, size_t(i) * 40 + 20)) << "X is the start X";
    }
}

} // namespace

TEST(PackageTemplates, PackageCarriesTheGridSizesItsPicturesUse) {
    // 160 x 120 can never be cut into 5 cells of 255 x 255, even doubled.
    TJigsawProject2 p;
    p.TemplateLibraryFile = Library();
    Put(p.AddPicture(pkPuzzle, 3).Data, Jpeg(160, 120));
    TPictureRecord& wall = p.AddPicture(pkWallpaper, 0x10000);
    Put(wall.Data, {1, 2, 3}); // not a picture at all: wallpapers are not fitted
    TJigsawProject2 q;
    q.TemplateLibraryFile = Library();
    q.LoadFromBytes(p.SaveToBytes());
    ASSERT_GT(q.PieceTemplates.Size(), 4);
    EXPECT_EQ(At(q.PieceTemplates, 0), q.PieceTemplates.Size() - 4);
    TQXJigsawPieceCollection c;
    LoadCollection(q, c);
    ASSERT_FALSE(c.GridSizes.empty());
    for (const auto& g : c.GridSizes)
        EXPECT_NE(g.Width, 255) << "a size no level selects is left out";
    EXPECT_EQ(c.TemplateCount(), 4 * int(c.GridSizes.size()));
    for (int i = 0; i < c.TemplateCount(); ++i) {
        EXPECT_LT(c.Template(i).GridIndex, c.GridSizes.size());
        const TGridSize& g = c.GridSizes[c.Template(i).GridIndex];
        EXPECT_EQ(c.Template(i).Vertical ? c.Template(i).Height : c.Template(i).Width,
                  c.Template(i).Vertical ? g.Height : g.Width)
            << "templates keep their own grid size";
    }
    // every level of the picture finds its grid in the package's subset
    for (int level = 0; level <= 5; ++level) {
        c.SourcePicture = Gradient(160, 120);
        c.SetDifficulty(level);
        c.FitPicture();
        EXPECT_GE(c.GridIndex, 0) << level;
    }
}

// Shapes made before the first save, as the authoring tool does, so that a
// load has nothing to add.
void PrepareShapes(TJigsawProject2& p) {
    p.BuildTemplateBlock();
    p.BuildPieceShapes();
    ASSERT_EQ(int32_t(p.PieceShapes.size()), p.PuzzlePictureCount());
}

TEST(PackageTemplates, WithoutALibraryThePackageKeepsItsTemplates) {
    TJigsawProject2 p;
    p.TemplateLibraryFile = Library();
    Put(p.AddPicture(pkPuzzle, 3).Data, Jpeg(320, 240));
    PrepareShapes(p);
    auto bytes = p.SaveToBytes();
    TJigsawProject2 q;
    q.TemplateLibraryFile = (std::filesystem::path(::testing::TempDir()) / "missing.qxjc").string();
    q.LoadFromBytes(bytes);
    EXPECT_EQ(q.SaveToBytes(), bytes);
}

TEST(PackageTemplates, StoredGameAndLayoutsAreCutAtSaveTime) {
    TJigsawProject2 p;
    p.TemplateLibraryFile = Library();
    Put(p.AddPicture(pkPuzzle, 3).Data, Jpeg(320, 240));
    Put(p.AddPicture(pkPuzzle, 4).Data, Jpeg(200, 160));
    p.AddPicture(pkWallpaper, 0x10000);
    p.FindPieceRange(4)->StoreLayout = 1;
    p.FindPieceRange(4)->Min = 25;
    p.FindPieceRange(4)->Max = 50;
    p.PieceRanges.push_back(std::make_unique<TPieceRange>());
    p.PieceRanges.back()->PictureID = 99; // no such picture: no layout
    p.PieceRanges.back()->StoreLayout = 1;
    p.StoredGameOnSave = true;
    p.WindowMode = 15;
    p.PlayArea = {0, 0, 800, 600, 0};
    TJigsawProject2 q;
    q.TemplateLibraryFile = Library();
    q.LoadFromBytes(p.SaveToBytes());
    ExpectGrid(q.StoredGame.Data, q.StoredGame.Columns, q.StoredGame.Rows);
    ASSERT_EQ(q.PictureLayouts.size(), 1u);
    EXPECT_EQ(q.PictureLayouts[0]->PictureID, 4u);
    ExpectGrid(q.PictureLayouts[0]->Data, q.PictureLayouts[0]->Columns, q.PictureLayouts[0]->Rows);
    // the layout's pieces name templates the package carries
    TQXJigsawPieceCollection c;
    LoadCollection(q, c);
    const TMemoryStream& d = q.PictureLayouts[0]->Data;
    for (int64_t i = 0; i < d.Size() / 40; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_LE(d.Memory()[i * 40 + k], c.TemplateCount());
}

TEST(PackageTemplates, PieceShapesAreBuiltWhenAPackageHasNone) {
    TJigsawProject2 p;
    p.TemplateLibraryFile = Library();
    Put(p.AddPicture(pkPuzzle, 3).Data, Jpeg(320, 240));
    Put(p.AddPicture(pkPuzzle, 5).Data, Jpeg(160, 120));
    auto bytes = p.SaveToBytes(); // p itself has no shapes
    TJigsawProject2 q;
    q.TemplateLibraryFile = Library();
    q.LoadFromBytes(bytes);
    ASSERT_EQ(q.PieceShapes.size(), 2u);
    EXPECT_EQ(q.PieceShapes[1]->PictureID, 5u);
    const auto& shapes = q.PieceShapes[0]->Shapes;
    ASSERT_GE(shapes.size(), 4u);
    EXPECT_EQ(shapes[0] & 0xFFFF, 0u) << "top-left piece: left and top are borders";
    EXPECT_NE(shapes[0] >> 16, 0u) << "right and bottom are inner edges";
    EXPECT_EQ(shapes.back() >> 16, 0u) << "bottom-right piece: right and bottom are borders";
    // a package that has them keeps them
    TJigsawProject2 r;
    r.LoadFromBytes(q.SaveToBytes());
    EXPECT_EQ(r.PieceShapes[0]->Shapes, shapes);
}

TEST(PackageTemplates, SaveLoadSaveIsByteIdentical) {
    TJigsawProject2 p;
    p.TemplateLibraryFile = Library();
    Put(p.AddPicture(pkPuzzle, 3).Data, Jpeg(320, 240));
    p.FindPieceRange(3)->StoreLayout = 1;
    PrepareShapes(p);
    auto first = p.SaveToBytes();
    TJigsawProject2 q;
    q.TemplateLibraryFile = Library();
    q.LoadFromBytes(first);
    EXPECT_EQ(q.SaveToBytes(), first);
}

TEST(PackageTemplates, ANewTemplateBlockCutsStoredPiecesAgain) {
    // Saved with one library, saved again with another: shapes, layouts and
    // the stored game name templates of the new block, of the grid size the
    // new block gives the picture.
    std::string other = WriteTemplateLibrary({{20, 20}, {24, 24}, {16, 16}}, "other.qxjc", 3);
    TJigsawProject2 p;
    p.TemplateLibraryFile = Library();
    Put(p.AddPicture(pkPuzzle, 3).Data, Jpeg(160, 120));
    p.FindPieceRange(3)->StoreLayout = 1;
    p.StoredGameOnSave = true;
    PrepareShapes(p);
    auto first = p.SaveToBytes();

    TJigsawProject2 q;
    q.TemplateLibraryFile = other;
    q.LoadFromBytes(first);
    q.StoredGameOnSave = false; // the stored game is cut again all the same
    TJigsawProject2 r;
    r.LoadFromBytes(q.SaveToBytes());
    ASSERT_NE(r.PieceTemplates.Bytes(), p.PieceTemplates.Bytes());
    TQXJigsawPieceCollection c;
    LoadCollection(r, c);
    c.SourcePicture = Gradient(160, 120);
    c.SetDifficulty(r.LevelOf(3));
    c.FitPicture();
    ASSERT_GE(c.GridIndex, 0);
    // edge codes in the order left, top, right, bottom
    auto check = [&](uint32_t codes) {
        for (int k = 0; k < 4; ++k) {
            uint32_t code = (codes >> (8 * k)) & 0xFF;
            if (code == 0) continue;
            ASSERT_LE(code, uint32_t(c.TemplateCount()));
            const TQXPieceTemplate& t = c.Template(int(code) - 1);
            EXPECT_EQ(t.GridIndex, c.GridIndex);
            EXPECT_EQ(t.Vertical, k % 2 == 0) << "left and right edges are vertical templates";
        }
    };
    ASSERT_EQ(r.PieceShapes.size(), 1u);
    for (uint32_t codes : r.PieceShapes[0]->Shapes)
        check(codes);
    ASSERT_EQ(r.PictureLayouts.size(), 1u);
    ASSERT_GE(r.StoredGame.Columns, 1);
    for (const TMemoryStream* records : {&r.StoredGame.Data, &r.PictureLayouts[0]->Data})
        for (int64_t i = 0; i < records->Size() / 40; ++i)
            check(uint32_t(At(*records, size_t(i) * 40)));
}
