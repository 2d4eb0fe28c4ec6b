/*
 * Checks how skin bitmaps are cut into pieces, looked up by name and laid out as window frames,
 * and how skin data is read from a stream or from files. The drawing tests fill a collection, let
 * Split cut each item by its type and margins, draw through TQXGamesSkin and compare single
 * pixels. The tagged source bitmaps carry their own coordinates as colour, so one target pixel
 * tells which item and source position it came from. The stream tests build their data with
 * WriteItem, whose field order must match what LoadFromStream reads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/uQXStreamFunc.h"
#include "gui/uQXSkinEngine.h"
#include "gui/uQXThemeBitmap.h"
#include "platform/BmpCodec.h"

namespace {

// Every source pixel tells where it came from: red the item's tag, green its
// x, blue its y. All channels stay below 128, so blending an opaque pixel
// over another gives its colour exactly.
TColor32 Src(int tag, int x, int y, uint8_t alpha = 255) {
    return Color32(uint8_t(tag), uint8_t(x), uint8_t(y), alpha);
}
// Drops the alpha so that colours alone are compared; the stretched background, for one, reaches
// the target with alpha 200 while the expected value is built with 255.
TColor32 Rgb(TColor32 c) {
    return c & 0x00FFFFFFu;
}

TBitmap32 Tagged(int tag, int w, int h, uint8_t alpha = 255) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Src(tag, x, y, alpha));
    return b;
}

enum { kTop = 10, kBottom = 20, kRight = 30, kLeft = 40, kButtons = 50, kBackground = 60 };

TQXThemeBitmapItem& AddItem(TQXThemeBitmapCollection& themes, const std::string& name, uint8_t type, int l,
                            int t, int r, int b, int w, int h, TBitmap32 bitmap) {
    TQXThemeBitmapItem& item = themes.Add();
    item.SkinName = name;
    item.SplitType = type;
    item.Left = l;
    item.Top = t;
    item.Right = r;
    item.Bottom = b;
    item.Width = w;
    item.Height = h;
    item.Bitmap = std::move(bitmap);
    // Split works from the type, margins, size and bitmap set above, so it has to come last.
    item.Split();
    return item;
}

// The example skin's six items with their sizes.
void AddExampleSkin(TQXThemeBitmapCollection& themes) {
    TBitmap32 top = Tagged(kTop, 97, 56);
    top.SetPixel(10, 5, Src(kTop, 10, 5, 0)); // a see-through pixel of the caption bar
    AddItem(themes, "window_top", 0, 48, 0, 23, 28, 97, 56, std::move(top));
    AddItem(themes, "window_bottom", 0, 3, 0, 3, 6, 79, 12, Tagged(kBottom, 79, 12));
    // Type 1 cuts from top to bottom where type 0 cuts from left to right, so its caps are the top
    // and bottom margins. The width of 6 takes only the left half of the 12-pixel bitmap.
    AddItem(themes, "window_right", 1, 0, 1, 0, 3, 6, 76, Tagged(kRight, 12, 76));
    AddItem(themes, "window_left", 1, 0, 1, 0, 8, 6, 76, Tagged(kLeft, 12, 76));
    // Type 5 is a grid of cells: 109 / 19 gives 5 columns and 106 / 20 gives 5 rows, with the
    // leftover pixels unused, so 25 pieces.
    AddItem(themes, "window_buttons", 5, 0, 0, 0, 0, 19, 20, Tagged(kButtons, 109, 106));
    AddItem(themes, "window_background", 2, 0, 0, 0, 0, 0, 83, Tagged(kBackground, 122, 83, 200));
}

TEST(Skin, ExampleSkinPiecesHaveTheExampleSizes) {
    TQXGamesSkin skin;
    AddExampleSkin(skin.Themes);
    auto size = [&](const char* name, int k) {
        const TBitmap32& p = skin.GetPiece(name, k);
        return std::to_string(p.Width()) + "x" + std::to_string(p.Height());
    };
    EXPECT_EQ(size("window_top", 0), "48x28");
    EXPECT_EQ(size("window_top", 1), "26x28");
    EXPECT_EQ(size("window_top", 2), "23x28");
    EXPECT_EQ(size("window_left", 0), "6x1");
    // The middle is what the caps leave: 76 - 1 - 8 = 67 rows here, and 76 - 1 - 3 = 72 for the
    // right side.
    EXPECT_EQ(size("window_left", 1), "6x67");
    EXPECT_EQ(size("window_left", 2), "6x8");
    EXPECT_EQ(size("window_right", 1), "6x72");
    EXPECT_EQ(size("window_right", 2), "6x3");
    EXPECT_EQ(size("window_bottom", 0), "3x6");
    EXPECT_EQ(size("window_bottom", 1), "73x6");
    EXPECT_EQ(size("window_buttons", 24), "19x20");
    EXPECT_EQ(skin.Themes.FindByName("WINDOW_BUTTONS")->PieceCount(), 25);
    // The last cell is column 4, row 4 counted from 0, so it starts at (4 * 19, 4 * 20) = (76,
    // 80).
    EXPECT_EQ(skin.GetPiece("window_buttons", 24).Pixel(0, 0), Src(kButtons, 76, 80));
    EXPECT_EQ(skin.GetPiece("window_background", 0), skin.Themes.FindByName("window_background")->Bitmap)
        << "a single piece is an exact copy";
    EXPECT_EQ(skin.GetPiece("window_background", 0).DrawMode, TDrawMode::dmOpaque);
    EXPECT_EQ(skin.GetPiece("window_top", 1).DrawMode, TDrawMode::dmBlend);
}

TEST(Skin, ExampleWindowFrameGeometry) {
    TQXGamesSkin skin;
    AddExampleSkin(skin.Themes);
    const TColor32 back = Color32(1, 1, 1);
    TBitmap32 target(300, 210);
    target.Clear(back);
    // The name is a prefix to which the frame adds _top, _left and so on. The top middle has 300 -
    // 48 - 23 = 229 pixels to fill: eight whole repeats of 26 reach x 256, and the last 21 pixels
    // show source columns 48 to 68.
    skin.DrawSkinFrame(target, TRect{0, 0, 300, 210}, "window");

    // The left column has 210 - 28 = 182 rows. Its caps of 1 and 8 leave 173, which is two repeats
    // of 67 and a part of 39, so target row 201 ends on source row 39. The bottom middle starts at
    // x 9 and repeats every 73 pixels; the third copy ends at 227, and x 293 reads source column 3
    // + 65 = 68.
    struct {
        int x, y;
        TColor32 want;
    } cases[] = {
        // top row: 28 high, caps 48 and 23 wide, the 26-pixel middle repeated and cut
        {0, 0, Src(kTop, 0, 0)},
        {47, 27, Src(kTop, 47, 27)},
        {48, 5, Src(kTop, 48, 5)},
        {73, 5, Src(kTop, 73, 5)},
        {74, 5, Src(kTop, 48, 5)},
        {256, 5, Src(kTop, 48, 5)},
        {276, 5, Src(kTop, 68, 5)},
        {277, 5, Src(kTop, 74, 5)},
        {299, 27, Src(kTop, 96, 27)},
        {10, 5, back}, // alpha 0 leaves the target as it was
        // left column: 6 wide, 1 + 67 repeated + 8, from row 28 to the bottom
        {0, 28, Src(kLeft, 0, 0)},
        {5, 29, Src(kLeft, 5, 1)},
        {0, 96, Src(kLeft, 0, 1)},
        {0, 201, Src(kLeft, 0, 39)},
        {0, 202, Src(kLeft, 0, 68)},
        {5, 209, Src(kLeft, 5, 75)},
        // right column: 6 wide, 1 + 72 + 3
        {294, 28, Src(kRight, 0, 0)},
        {294, 101, Src(kRight, 0, 1)},
        {299, 209, Src(kRight, 5, 75)},
        // bottom row: 6 high, from x 6 to 297; its last cap lies under the right column
        {6, 204, Src(kBottom, 0, 0)},
        {9, 204, Src(kBottom, 3, 0)},
        {228, 209, Src(kBottom, 3, 5)},
        {293, 204, Src(kBottom, 68, 0)},
        {294, 205, Src(kRight, 0, 33)},
        // centre: the background stretched from (6, 28) to (294, 204)
        {6, 28, Src(kBackground, 0, 0)},
        {293, 203, Src(kBackground, 121, 82)},
    };
    // The pixel at (294, 205) must come from the right column, so that column has to be drawn
    // after the bottom row, whose last cap covers x 294 to 296.
    for (const auto& c : cases)
        EXPECT_EQ(Rgb(target.Pixel(c.x, c.y)), Rgb(c.want)) << "at " << c.x << "," << c.y;
    EXPECT_EQ(target.Pixel(6, 28), Src(kBackground, 0, 0, 200)) << "copied with its alpha";
}

TEST(Skin, CloseButtonShowsCellZeroStretched) {
    TQXGamesSkin skin;
    AddExampleSkin(skin.Themes);
    TBitmap32 target(30, 30);
    target.Clear(Color32(1, 1, 1));
    // The cell is 19 x 20 and the target 19 x 19: columns map one to one, while 20 rows are
    // squeezed into 19, so the last target row may read source row 18 or 19.
    skin.DrawSkinImage(target, TRect{0, 0, 19, 19}, 0, "window_buttons");
    EXPECT_EQ(Rgb(target.Pixel(0, 0)), Rgb(Src(kButtons, 0, 0)));
    EXPECT_EQ(GreenComponent(target.Pixel(18, 18)), 18);
    EXPECT_GE(BlueComponent(target.Pixel(18, 18)), 18);
    EXPECT_EQ(target.Pixel(19, 0), Color32(1, 1, 1));
    EXPECT_EQ(target.Pixel(0, 19), Color32(1, 1, 1));
}

TEST(Skin, NineSliceFrameFromOneItem) {
    TQXGamesSkin skin;
    // 12 x 10 with a border of 3; one colour is keyed out.
    TBitmap32 bitmap = Tagged(kTop, 12, 10);
    bitmap.SetPixel(5, 5, Color32(99, 99, 99));
    TQXThemeBitmapItem& item = skin.Themes.Add();
    item.SkinName = "button";
    item.SplitType = 3;
    item.Width = 12;
    item.Height = 10;
    // A border of 3 on each side leaves a centre of 12 - 6 = 6 by 10 - 6 = 4 pixels, which is
    // piece 12.
    item.Border = 3;
    item.TransparentColor = 0x636363; // (99, 99, 99)
    item.Bitmap = std::move(bitmap);
    item.Split();
    ASSERT_EQ(item.PieceCount(), 13);
    EXPECT_EQ(item.Piece(12).Width(), 6);
    EXPECT_EQ(item.Piece(12).Height(), 4);
    EXPECT_EQ(item.Piece(12).Pixel(2, 2), 0u) << "the transparent colour became 0";
    EXPECT_EQ(item.Piece(4).Pixel(0, 0), Src(kTop, 0, 3));

    TBitmap32 target(30, 20);
    target.Clear(Color32(1, 1, 1));
    // The @ takes the whole frame from the single item named after it instead of a set of items.
    // Its top middle is 6 wide, so x 9 starts it again at source column 3.
    skin.DrawSkinFrame(target, TRect{0, 0, 30, 20}, "@button");
    struct {
        int x, y;
        TColor32 want;
    } cases[] = {
        {0, 0, Src(kTop, 0, 0)},    {3, 0, Src(kTop, 3, 0)},   {9, 0, Src(kTop, 3, 0)},
        {27, 0, Src(kTop, 9, 0)},   {29, 2, Src(kTop, 11, 2)}, {0, 17, Src(kTop, 0, 7)},
        {29, 19, Src(kTop, 11, 9)}, {0, 3, Src(kTop, 0, 3)},   {0, 7, Src(kTop, 0, 3)},
        {2, 16, Src(kTop, 2, 6)},   {27, 3, Src(kTop, 9, 3)},  {3, 3, Src(kTop, 3, 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rgb(target.Pixel(c.x, c.y)), Rgb(c.want)) << "at " << c.x << "," << c.y;

    // The "@" form needs 13 pieces: a three-slice item has only 3.
    EXPECT_NO_THROW(skin.DrawSkinFrame(target, TRect{0, 0, 30, 20}, "@window_top"))
        << "no such item: nothing";
    // Once the item exists the same call fails: a missing item draws nothing, but an item with too
    // few pieces raises EListError.
    AddItem(skin.Themes, "window_top", 0, 4, 0, 4, 5, 12, 10, Tagged(kTop, 12, 10));
    EXPECT_THROW(skin.DrawSkinFrame(target, TRect{0, 0, 30, 20}, "@window_top"), EListError);
}

TEST(Skin, MissingPiecesDrawNothing) {
    TQXGamesSkin skin;
    TBitmap32 target(20, 20);
    target.Clear(Color32(1, 2, 3));
    const TBitmap32 before = target;
    skin.DrawSkinFrame(target, TRect{0, 0, 20, 20}, "window");
    skin.DrawSkinFrame(target, TRect{0, 0, 20, 20}, "@button");
    skin.DrawSkinImage(target, TRect{0, 0, 20, 20}, 5, "window_buttons");
    EXPECT_EQ(target, before);
    EXPECT_TRUE(skin.GetPiece("nothing", 7).Empty());

    // An item whose split gives no pieces is as good as missing.
    AddItem(skin.Themes, "odd", 9, 0, 0, 0, 0, 4, 4, Tagged(kTop, 4, 4));
    EXPECT_EQ(skin.Themes.FindByName("odd"), nullptr);
    // Comparing addresses shows that a miss returns a reference to the collection's own empty
    // bitmap, not a new one.
    EXPECT_EQ(&skin.GetPiece("odd", 0), &skin.Themes.EmptyBitmap);
    // A frame missing only some of its items draws the ones it has.
    AddItem(skin.Themes, "w_top", 0, 2, 0, 2, 0, 6, 3, Tagged(kTop, 6, 3));
    skin.DrawSkinFrame(target, TRect{0, 0, 20, 20}, "w");
    EXPECT_EQ(Rgb(target.Pixel(0, 0)), Rgb(Src(kTop, 0, 0)));
    EXPECT_EQ(target.Pixel(0, 10), Color32(1, 2, 3));
}

TEST(Skin, RowsLayWholeMiddlesAndFillTheRestWithAPart) {
    const TColor32 A = Color32(1, 0, 0), B1 = Color32(2, 0, 0), B2 = Color32(3, 0, 0), C = Color32(4, 0, 0);
    TBitmap32 first(1, 1), middle(2, 1), last(1, 1);
    first.SetPixel(0, 0, A);
    middle.SetPixel(0, 0, B1);
    middle.SetPixel(1, 0, B2);
    last.SetPixel(0, 0, C);
    struct {
        int length;
        std::vector<TColor32> want;
    } cases[] = {
        {6, {A, B1, B2, B1, B2, C}},
        {7, {A, B1, B2, B1, B2, B1, C}},
        {2, {A, C}},
        {1, {C}}, // shorter than both caps: they overlap, no middle
    };
    // Length 7 leaves 7 - 2 = 5 pixels for a middle of 2: two whole copies and one column of a
    // third. With length 1 the last cap is placed at 1 - 1 = 0 and covers the first, so it must be
    // drawn after it.
    for (const auto& c : cases) {
        // One pixel wider than the longest case, which leaves an untouched pixel after the row to
        // show an overrun.
        TBitmap32 target(8, 1);
        DrawSkinRow(target, first, middle, last, 0, 0, c.length);
        for (size_t x = 0; x < c.want.size(); ++x)
            EXPECT_EQ(target.Pixel(int(x), 0), c.want[x]) << "length " << c.length << " x " << x;
        EXPECT_EQ(target.Pixel(int(c.want.size()), 0), 0u);

        // The same turned a quarter.
        TBitmap32 tall(1, 8);
        TBitmap32 f(1, 1), m(1, 2), l(1, 1);
        f.SetPixel(0, 0, A);
        m.SetPixel(0, 0, B1);
        m.SetPixel(0, 1, B2);
        l.SetPixel(0, 0, C);
        DrawSkinColumn(tall, f, m, l, 0, 0, c.length);
        for (size_t y = 0; y < c.want.size(); ++y)
            EXPECT_EQ(tall.Pixel(0, int(y)), c.want[y]) << "column length " << c.length << " y " << y;
    }
}

TEST(Skin, FindByNameIgnoresCaseAndTheLastItemWins) {
    TQXThemeBitmapCollection themes;
    TQXThemeBitmapItem& first = AddItem(themes, "Dup", 2, 0, 0, 0, 0, 0, 0, Tagged(kTop, 2, 2));
    TQXThemeBitmapItem& second = AddItem(themes, "dUP", 2, 0, 0, 0, 0, 0, 0, Tagged(kLeft, 2, 2));
    EXPECT_EQ(themes.FindByName("dup"), &second);
    EXPECT_NE(themes.FindByName("DUP"), &first);
    EXPECT_EQ(themes.FindByName("du"), nullptr);

    // An item without pieces is split on its first lookup.
    TQXThemeBitmapItem& lazy = themes.Add();
    lazy.SkinName = "lazy";
    lazy.SplitType = 2;
    lazy.Bitmap = Tagged(kTop, 3, 3);
    EXPECT_EQ(lazy.PieceCount(), 0);
    // The lookup itself runs Split, so FindByName can change an item, and the item's fields have
    // to be set before it.
    EXPECT_EQ(themes.FindByName("LAZY"), &lazy);
    EXPECT_EQ(lazy.PieceCount(), 1);
}

TEST(Skin, SplitFailuresAndOddMargins) {
    TQXThemeBitmapCollection themes;
    // Type 4 takes 13 pieces: 25 cells are too many.
    TQXThemeBitmapItem& grid = themes.Add();
    grid.SplitType = 4;
    grid.Width = 19;
    grid.Height = 20;
    grid.Bitmap = Tagged(kButtons, 109, 106);
    EXPECT_THROW(grid.Split(), EListError);
    // A cell size of 0 gives no cells, and no crash.
    grid.Width = 0;
    grid.Split();
    EXPECT_EQ(grid.PieceCount(), 13);
    EXPECT_TRUE(grid.Piece(0).Empty());
    EXPECT_THROW(grid.Piece(13), EListError);
    EXPECT_THROW(grid.Piece(-1), EListError);

    // Three-slice with no caps: nothing is cut.
    TQXThemeBitmapItem& plain = themes.Add();
    plain.SplitType = 0;
    plain.Width = 10;
    plain.Height = 4;
    plain.Bitmap = Tagged(kTop, 10, 4);
    plain.Split();
    ASSERT_EQ(plain.PieceCount(), 3);
    EXPECT_TRUE(plain.Piece(0).Empty() && plain.Piece(1).Empty() && plain.Piece(2).Empty());
    // Margins that cross give empty pieces rather than errors.
    plain.Left = 8;
    plain.Right = 8;
    // Left 8 plus right 8 exceeds the width of 10, so the middle would be -6 wide and comes out
    // empty. The right piece starts at 10 - 8 = 2 and overlaps the left one.
    plain.Split();
    EXPECT_EQ(plain.Piece(0).Width(), 8);
    EXPECT_TRUE(plain.Piece(1).Empty());
    EXPECT_EQ(plain.Piece(2).Width(), 8);
    EXPECT_EQ(plain.Piece(2).Pixel(0, 0), Src(kTop, 2, 0));
    // Margins far beyond the bitmap do not make pieces larger than it.
    plain.Left = 3;
    plain.Right = 3;
    plain.Height = 60000;
    plain.Width = 65000;
    // The right cap would start at 65000 - 3 = 64997, past the 10-pixel bitmap, so it is empty;
    // the left cap is cut to the bitmap's 4 rows.
    plain.Split();
    EXPECT_EQ(plain.Piece(0).Width(), 3);
    EXPECT_EQ(plain.Piece(0).Height(), 4);
    EXPECT_TRUE(plain.Piece(2).Empty());
    plain.Width = 10;
    plain.Height = 4;
    // Split count above 1 makes the extra pieces, empty.
    plain.SplitCount = 2;
    plain.Split();
    EXPECT_EQ(plain.PieceCount(), 6);
}

// ------------------------------------------------------------ skin data

void WriteItem(TMemoryStream& s, uint8_t type, const TBitmap32& bitmap, const std::string& source,
               const std::string& name, std::vector<uint16_t> words) {
    // An item is stored as a type byte, a 32-bit length, a BMP file of that length, the source,
    // the name, and then words for left, top, right, bottom, width, height and border. The order
    // must follow the reader, since no marker in the data tells where a field begins.
    const TQXStreamFunc& sf = StreamFunc();
    sf.WriteByte(type, s);
    const std::vector<uint8_t> bmp = EncodeBmp(bitmap, TBmpBitDepth::bd32);
    sf.WriteInteger(int32_t(bmp.size()), s);
    s.WriteBuffer(bmp.data(), int64_t(bmp.size()));
    sf.WriteString(source, s);
    sf.WriteString(name, s);
    for (uint16_t w : words)
        sf.WriteWord(w, s);
}

TEST(Skin, LoadsTheSkinDataAndReplacesEarlierItems) {
    TQXGamesSkin skin;
    TMemoryStream first;
    // The data opens with the number of items as a word, which has to equal the number of
    // WriteItem calls that follow.
    StreamFunc().WriteWord(1, first);
    WriteItem(first, 2, Tagged(kLeft, 3, 3, 255), "", "old", {0, 0, 0, 0, 0, 0, 0});
    first.SetPosition(0);
    skin.Themes.LoadFromStream(first);
    EXPECT_EQ(skin.Themes.Count(), 1);

    TMemoryStream second;
    StreamFunc().WriteWord(2, second);
    TBitmap32 top = Tagged(kTop, 97, 56, 255);
    top.SetPixel(0, 0, Src(kTop, 0, 0, 0));
    WriteItem(second, 0, top, "", "window_top", {48, 0, 23, 28, 97, 56, 0});
    // Type 9 makes no pieces, yet the item is loaded and counted. 0xFFFF and 0x8000 would turn
    // negative if read as signed 16-bit words.
    WriteItem(second, 9, Tagged(kRight, 2, 2), "", "wide", {1, 2, 3, 4, 0xFFFF, 0x8000, 7});
    second.SetPosition(0);
    skin.Themes.LoadFromStream(second);
    ASSERT_EQ(skin.Themes.Count(), 2);
    EXPECT_EQ(skin.Themes.FindByName("old"), nullptr);
    TQXThemeBitmapItem* item = skin.Themes.Item(0);
    EXPECT_EQ(item->SkinName, "window_top");
    EXPECT_EQ(item->PieceCount(), 3) << "split at once";
    EXPECT_EQ(skin.GetPiece("window_top", 1).Width(), 26);
    EXPECT_EQ(item->Bitmap.Pixel(0, 0), Src(kTop, 0, 0, 0)) << "a 32-bit bitmap keeps its alpha";
    // The stream holds neither the split count nor the transparent colour, so both keep their
    // starting values.
    EXPECT_EQ(item->SplitCount, 1);
    EXPECT_EQ(item->TransparentColor, clNone);
    TQXThemeBitmapItem* wide = skin.Themes.Item(1);
    EXPECT_EQ(wide->Width, 65535) << "words are unsigned";
    EXPECT_EQ(wide->Height, 32768);
    EXPECT_EQ(wide->Border, 7);
    EXPECT_EQ(second.Position(), second.Size());
}

TEST(Skin, ShortOrDamagedSkinDataFails) {
    TMemoryStream full;
    StreamFunc().WriteWord(1, full);
    WriteItem(full, 2, Tagged(kLeft, 3, 3), "", "x", {0, 0, 0, 0, 0, 0, 0});
    // The cuts fall inside the count word, right after the type byte, halfway, and one byte before
    // the end, where only the last word is short.
    for (int64_t cut : {int64_t(1), int64_t(3), full.Size() / 2, full.Size() - 1}) {
        TMemoryStream s(std::vector<uint8_t>(full.Bytes().begin(), full.Bytes().begin() + cut));
        TQXThemeBitmapCollection themes;
        EXPECT_THROW(themes.LoadFromStream(s), EReadError) << "cut at " << cut;
    }
    // A bitmap block that is not a bitmap file.
    TMemoryStream bad;
    StreamFunc().WriteWord(1, bad);
    StreamFunc().WriteByte(2, bad);
    // The length of 4 is true and the four bytes can be read, so the failure comes from decoding
    // the bitmap, hence EImageError and not EReadError.
    StreamFunc().WriteInteger(4, bad);
    bad.WriteBuffer("nope", 4);
    bad.SetPosition(0);
    TQXThemeBitmapCollection themes;
    EXPECT_THROW(themes.LoadFromStream(bad), EImageError);
}

TEST(Skin, SourceFilesAreLoadedWhenTheyExist) {
    namespace fs = std::filesystem;
    // The process id in the folder's name keeps test runs going on at the same time from sharing
    // files.
    const fs::path dir = fs::temp_directory_path() / ("velmora-skin-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::vector<uint8_t> bmp = EncodeBmp(Tagged(kRight, 4, 2), TBmpBitDepth::bd32);
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the path is handed back.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return (dir / name).string();
    };
    const std::string bmpPath = write("piece.BMP", bmp);
    // These three bytes are no real PNG: the format follows from the file's extension, and the
    // bytes are kept without being decoded.
    const std::string pngPath = write("piece.png", {1, 2, 3});

    TQXThemeBitmapCollection themes;
    TQXThemeBitmapItem& item = themes.Add();
    item.Bitmap = Tagged(kTop, 1, 1);
    item.SetSource((dir / "missing.bmp").string());
    EXPECT_EQ(item.Bitmap.Width(), 1) << "a missing file is skipped";
    item.SetSource(dir.string());
    EXPECT_EQ(item.Bitmap.Width(), 1) << "a folder is not a file";
    item.SetSource(pngPath);
    EXPECT_EQ(item.Bitmap.Width(), 1) << "PNG keeps the bitmap";
    EXPECT_EQ(item.Format, bfPng);
    EXPECT_EQ(item.SourceData.Size(), 3);
    item.SetSource(bmpPath);
    EXPECT_EQ(item.Bitmap.Width(), 4);
    EXPECT_EQ(item.Bitmap.Pixel(3, 1), Src(kRight, 3, 1));
    EXPECT_EQ(item.Format, bfBitmap);
    EXPECT_EQ(item.SourceData.Size(), int64_t(bmp.size()));
    EXPECT_EQ(item.Source(), bmpPath);

    // BaseFolder goes in front of Source.
    TQXThemeBitmapItem& other = themes.Add();
    themes.Items().BaseFolder = dir.string() + "/";
    other.SetSource("piece.BMP");
    EXPECT_EQ(other.Bitmap.Width(), 4);

    // A free item does not load.
    TQXThemeBitmapItem loose;
    // The same file loads for an item in a collection; this one belongs to none, so its bitmap
    // stays empty.
    loose.SetSource(bmpPath);
    EXPECT_TRUE(loose.Bitmap.Empty());
    fs::remove_all(dir);
}

} // namespace
