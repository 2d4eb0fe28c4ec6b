// The project record: defaults, element records, identifiers and what a load
// settles afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "PackageTestUtil.h"
#include "package/uExecData.h"

using namespace pkgtest;

namespace {

// Walks depth first and puts an entry's ID before those of its children. It appends without
// clearing, so the recursive calls share one vector and a caller starts with an empty one.
void CollectIDs(const TMenuList& list, std::vector<uint32_t>& ids) {
    for (const auto& e : list) {
        ids.push_back(e->ID);
        CollectIDs(e->Children, ids);
    }
}

} // namespace

// Pins what the constructor alone sets up. A changed default shows up here before it reaches
// packages that leave the value out.
TEST(ProjectModel, FreshProjectDefaults) {
    TJigsawProject2 p;
    ASSERT_EQ(p.SoundGroups.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(p.SoundGroups[size_t(i)]->Group, i);
        EXPECT_TRUE(p.SoundGroups[size_t(i)]->SoundIDs.empty());
    }
    ASSERT_EQ(p.Menus.size(), 2u);
    const TMenuEntry& file = *p.Menus[0];
    EXPECT_EQ(file.Name, "&File");
    EXPECT_EQ(file.Caption, "&File");
    EXPECT_EQ(file.Script->ID, 0);
    EXPECT_TRUE(file.Visible);
    ASSERT_EQ(file.Children.size(), 1u);
    EXPECT_EQ(file.Children[0]->Caption, "E&xit");
    EXPECT_EQ(file.Children[0]->Script->ID, 3);
    EXPECT_EQ(file.Children[0]->ParentID, file.ID);
    EXPECT_EQ(p.Menus[1]->Caption, "&Help");
    EXPECT_EQ(p.Menus[1]->ParentID, 0u);
    std::vector<uint32_t> ids;
    CollectIDs(p.Menus, ids);
    // The three entries are File, its Exit child and Help. A set of size 3 means no two share an
    // ID, and the count of zeros shows none kept 0, the value top-level entries carry as ParentID.
    EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), 3u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0u), 0);

    EXPECT_EQ(p.Title, "Velmora Jigsaw");
    EXPECT_EQ(p.HighScoreFileName, "JigsawHighScore.dat");
    EXPECT_EQ(p.Flags, 0x20);
    EXPECT_EQ(p.PreviewScale, 3);
    EXPECT_EQ(p.PieceScale, 4);
    EXPECT_EQ(p.SpareByte, 7);
    EXPECT_TRUE(p.SoundOn);
    EXPECT_EQ(p.Position, 4);
    EXPECT_EQ(p.UseStoredShapes, 1);
    EXPECT_EQ(p.GuideStyle, 2);
    EXPECT_EQ(p.GuideOpacity, 255);
    EXPECT_EQ(p.EdgeColor, TQXCustomJigsawProject::DefaultEdgeColor);
    EXPECT_TRUE(p.Splash.Empty());
    EXPECT_EQ(p.StartAction.ScriptCount(), 0);
}

// Passing ID 0 asks for a new one. Puzzle IDs stay within 1..0xFFFF while wallpaper IDs have a
// zero low word and are not 0, so the two kinds can never collide and the ID alone tells the kind.
TEST(ProjectModel, AddPictureByKind) {
    TJigsawProject2 p;
    for (int i = 0; i < 20; ++i) {
        TPictureRecord& puzzle = p.AddPicture(pkPuzzle, 0);
        EXPECT_GE(puzzle.ID, 1u);
        EXPECT_LE(puzzle.ID, 0xFFFFu);
        TPictureRecord& wall = p.AddPicture(pkWallpaper, 0);
        EXPECT_NE(wall.ID, 0u);
        EXPECT_EQ(wall.ID & 0xFFFF, 0u);
    }
    EXPECT_EQ(p.PuzzleCount, 20);
    EXPECT_EQ(p.WallpaperCount, 20);
    std::set<uint32_t> ids;
    for (const auto& pic : p.Pictures)
        ids.insert(pic->ID);
    EXPECT_EQ(ids.size(), 40u);
    ASSERT_EQ(p.PieceRanges.size(), 20u);
    // The loop adds a puzzle and then a wallpaper, so Pictures[0] is the first puzzle and
    // Pictures[1] the first wallpaper. Each kind fills its own side list: piece ranges for
    // puzzles, settings for wallpapers.
    EXPECT_EQ(p.PieceRanges[0]->PictureID, p.Pictures[0]->ID);
    EXPECT_EQ(p.PieceRanges[0]->Min, 0);
    EXPECT_EQ(p.PieceRanges[0]->Max, 50);
    EXPECT_EQ(p.PieceRanges[0]->StoreLayout, 0);
    ASSERT_EQ(p.WallpaperSettings.size(), 20u);
    EXPECT_EQ(p.WallpaperSettings[0]->PictureID, p.Pictures[1]->ID);

    // The default mode is changed only now, so the mode 2 below must have been taken from the
    // project when the setting was created. An ID other than 0 is used as given.
    p.DefaultWallpaperMode = 2;
    p.AddPicture(pkWallpaper, 0x30000);
    EXPECT_EQ(p.WallpaperSettings.back()->PictureID, 0x30000u);
    EXPECT_EQ(p.WallpaperSettings.back()->Mode, 2);
    EXPECT_EQ(p.Pictures.back()->Name, "");
    EXPECT_EQ(p.Pictures.back()->Data.Size(), 0);
    // A kind value of 7 yields 0, which no picture added above has as its ID.
    EXPECT_EQ(p.NewPictureID(7), 0u);
    EXPECT_EQ(p.PuzzlePictureCount(), 20);
}

TEST(ProjectModel, NewElements) {
    TJigsawProject2 p;
    auto skin = p.NewSkin();
    EXPECT_NE(skin->ID, 0u);
    EXPECT_EQ(skin->Mode, 15);
    EXPECT_TRUE(skin->ButtonIDs.empty());
    auto script = p.NewButtonScript();
    EXPECT_NE(script->ID, 0u);
    EXPECT_EQ(script->ButtonID, 0u);
    ASSERT_NE(script->Script, nullptr);

    // The list to append to and the parent's ID are separate arguments and have to agree: the
    // child goes into top.Children and is also given top.ID. The top-level entry passes 0 as its
    // parent.
    TMenuEntry& top = p.NewMenuEntry("Game", "&Game", p.Menus, 0, 5, 0, false);
    TMenuEntry& child = p.NewMenuEntry("New", "", top.Children, 0, 7, top.ID, true);
    EXPECT_EQ(child.ParentID, top.ID);
    EXPECT_EQ(child.Script->ID, 7);
    EXPECT_FALSE(top.Visible);
    std::vector<uint32_t> ids;
    CollectIDs(p.Menus, ids);
    // Covers the default entries as well as the two new ones, so a new ID must also differ from
    // those the constructor gave out.
    EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), ids.size());
}

TEST(ProjectModel, PieceScaleOfAPicture) {
    TJigsawProject2 p;
    // Moved away from the default of 4, because the {0, 50} case expects 4.0 and could not
    // otherwise be told from the project's own scale.
    p.PieceScale = 6;
    TPictureRecord& pic = p.AddPicture(pkPuzzle, 10);
    Put(pic.Data, Jpeg(640, 480));
    // The reference points into the project, so the loop edits the stored range and PieceScaleOf
    // has to read it afresh on each call.
    TPieceRange& range = *p.FindPieceRange(10);
    struct Case {
        int32_t Min, Max;
        float Scale;
    } cases[] = {{0, 50, 4.0f}, {0, 24, 6.0f}, {1, 300, 6.0f}, {150, 1, 2.0f}, {51, 100, 3.75f}};
    // {0, 24} and {1, 300} come out at the project's scale of 6, the others below it. {150, 1} has
    // its ends reversed and still gives a usable scale, 2.0, rather than an error.
    for (const auto& c : cases) {
        range.Min = c.Min;
        range.Max = c.Max;
        EXPECT_FLOAT_EQ(p.PieceScaleOf(10), c.Scale) << c.Min << ".." << c.Max;
    }
    EXPECT_FLOAT_EQ(p.PieceScaleOf(999), 6.0f); // no range
}

TEST(ProjectModel, LookupsReturnFirstMatchOrNull) {
    TJigsawProject2 p;
    EXPECT_EQ(p.FindPieceRange(5), nullptr);
    EXPECT_EQ(p.FindPieceShapes(5), nullptr);
    // Both lists carry picture ID 5 but hold one and two shapes, so the size of the result tells
    // which was found: 1 means the first.
    for (int i = 0; i < 2; ++i) {
        auto l = std::make_unique<TPieceShapeList>();
        l->PictureID = 5;
        l->Shapes.assign(size_t(i + 1), 0);
        p.PieceShapes.push_back(std::move(l));
    }
    ASSERT_NE(p.FindPieceShapes(5), nullptr);
    EXPECT_EQ(p.FindPieceShapes(5)->size(), 1u);
}

namespace {

// Gives TemplateLibraryFile a path that should not exist, so that the load has only the package's
// own bytes to work with.
std::string NoLibrary() {
    return (std::filesystem::path(::testing::TempDir()) / "no-such-library.qxjc").string();
}

// Payload of one 7871 section. Only the ID and the command vary, as the tests look at nothing
// else; the remaining fields are fixed filler, with one block of four bytes and three empty ones.
Bytes Button(uint32_t id, int32_t command) {
    return Bytes()
        .i32(int32_t(id))
        .i32(1)
        .i32(2)
        .block({1, 2, 3, 4})
        .block({})
        .block({})
        .block({})
        .i32(1)
        .i32(1)
        .i32(command)
        .i32(0);
}

} // namespace

// The package holds the skin in pieces: 7870 brings mode and bitmap, 7873 the area, and each 7871
// one button. The load has to gather them into a single TSkin, with the buttons in section order.
TEST(AfterLoad, LegacySkinBecomesTheFirstSkin) {
    auto bytes = BodyBuilder()
                     .Section(7870, 10 + 3, Bytes().u16(19).block({'B', 'M', 0}).i32(0))
                     .Section(7873, 20, Bytes().i32(1).i32(2).i32(300).i32(200).i32(6))
                     .Section(7871, 60 + 4, Button(11, 4))
                     .Section(7871, 60 + 4, Button(22, 5))
                     .Section(7871, 60 + 4, Button(33, 6))
                     .End()
                     .Package();
    TJigsawProject2 p;
    p.TemplateLibraryFile = NoLibrary();
    p.LoadFromBytes(bytes);
    ASSERT_EQ(p.Skins.size(), 1u);
    const TSkin& skin = *p.Skins[0];
    EXPECT_EQ(skin.ButtonIDs, (std::vector<uint32_t>{11, 22, 33}));
    EXPECT_EQ(skin.Mode, 19);
    EXPECT_EQ(skin.Bitmap.Bytes(), (std::vector<uint8_t>{'B', 'M', 0}));
    EXPECT_EQ(skin.AreaWidth, 300);
    EXPECT_EQ(skin.AreaLeft, 1);
    EXPECT_EQ(skin.AreaExtension, 6);
    EXPECT_NE(skin.ID, 0u);
    // no button scripts in the package: one per button, running its command
    ASSERT_EQ(p.ButtonScripts.size(), 3u);
    // The middle button is checked because it shows the pairing: ID 22 was written with command 5,
    // and both must land in the same script record.
    EXPECT_EQ(p.ButtonScripts[1]->ButtonID, 22u);
    EXPECT_EQ(p.ButtonScripts[1]->Script->ID, 5);
    // a skin and no 7884: the start skin is the first
    EXPECT_EQ(p.StartSkinIndex, 0);
    EXPECT_FALSE(p.IndexesLoaded);
}

// The 7870 section stands before the 7876 skin, so a load that turned it into a skin on sight
// would end up with two. The surviving ID 5 is the one written in 7876.
TEST(AfterLoad, LegacySkinIsIgnoredWhenSkinsExist) {
    Bytes skin;
    skin.i32(5).u16(19).block({1}).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
    auto bytes =
        BodyBuilder().Section(7870, 11, Bytes().u16(19).block({9}).i32(0)).Plain(7876, skin).End().Package();
    TJigsawProject2 p;
    p.LoadFromBytes(bytes);
    ASSERT_EQ(p.Skins.size(), 1u);
    EXPECT_EQ(p.Skins[0]->ID, 5u);
}

// The ID alone sorts the pictures: 0x10 counts as a puzzle, 0x10000 and 0x20000 as wallpapers.
// Section 7875 supplies the default mode 2, and 7880 a stored setting with mode 3 for 0x20000.
TEST(AfterLoad, WallpaperSettingsAndStartIndexes) {
    auto pic = [](uint32_t id) { return Bytes().i32(int32_t(id)).str("").i32(0); };
    auto bytes = BodyBuilder()
                     .Section(7856, 0, pic(0x10))
                     .Section(7856, 0, pic(0x10000))
                     .Section(7856, 0, pic(0x20000))
                     .Section(7875, 8, Bytes().i32(2).i32(0))
                     .Section(7880, 16, Bytes().i32(0x20000).i32(3).i32(0).i32(0))
                     .End()
                     .Package();
    TJigsawProject2 p;
    p.TemplateLibraryFile = NoLibrary();
    p.LoadFromBytes(bytes);
    EXPECT_EQ(p.WallpaperCount, 2);
    EXPECT_EQ(p.PuzzleCount, 1);
    // One stored setting plus one added for each of the two wallpapers makes 3. 0x20000 therefore
    // has two settings, and the stored one wins only because it comes first in the list and
    // lookups return the first match.
    ASSERT_EQ(p.WallpaperSettings.size(), 3u);
    EXPECT_EQ(p.WallpaperSettings[1]->PictureID, 0x10000u);
    EXPECT_EQ(p.WallpaperSettings[1]->Mode, 2);
    EXPECT_EQ(p.FindWallpaperSetting(0x20000)->Mode, 3) << "the stored setting is found first";
    // Without 7884 the start wallpaper is the first wallpaper in Pictures: index 0 is the puzzle,
    // so 0x10000 at index 1 is taken.
    EXPECT_EQ(p.WallpaperIndex, 1);
    EXPECT_EQ(p.StartSkinIndex, 0);

    // 7884 present: the stored indexes stand
    auto withIndexes =
        BodyBuilder().Section(7856, 0, pic(0x10000)).Section(7884, 8, Bytes().i32(5).i32(6)).End().Package();
    TJigsawProject2 q;
    q.LoadFromBytes(withIndexes);
    EXPECT_TRUE(q.IndexesLoaded);
    // This package has one picture and no skin, so 5 and 6 point past both lists. The load keeps
    // them all the same; code that uses these indexes must check the range itself.
    EXPECT_EQ(q.WallpaperIndex, 5);
    EXPECT_EQ(q.StartSkinIndex, 6);
}

TEST(AfterLoad, MenuIDsAreGivenOnlyWhereMissing) {
    // entry 0 (child 0), entry 77 (child 0)
    Bytes tree;
    // Writes one entry up to its child count. With no children it also writes the count of 0;
    // otherwise the caller must write the count next and then the children, or the rest of the
    // tree is read out of step.
    auto entry = [&](uint32_t id, const char* caption, int children) {
        tree.i32(int32_t(id)).i32(0).u8(0).str(caption).str(caption).u8(1).i32(-1).i32(0).i32(0);
        if (children == 0) tree.i32(0);
    };
    tree.i32(2);
    entry(0, "A", 1);
    tree.i32(1);
    entry(0, "A1", 0);
    entry(77, "B", 1);
    tree.i32(1);
    entry(0, "B1", 0);
    TJigsawProject2 p;
    p.LoadFromBytes(BodyBuilder().Plain(7890, tree).End().Package());
    ASSERT_EQ(p.Menus.size(), 2u);
    const TMenuEntry& a = *p.Menus[0];
    EXPECT_NE(a.ID, 0u);
    EXPECT_EQ(a.ParentID, 0u);
    EXPECT_NE(a.Children[0]->ID, 0u);
    // The parent's new ID has to exist before its children are settled, since they take it as
    // their ParentID.
    EXPECT_EQ(a.Children[0]->ParentID, a.ID);
    EXPECT_EQ(p.Menus[1]->ID, 77u);
    EXPECT_EQ(p.Menus[1]->Children[0]->ID, 0u) << "a numbered entry's subtree is left alone";
    // The stored -1 comes through unchanged, so giving out IDs does not touch an entry's script.
    EXPECT_EQ(a.Script->ID, -1);
}

namespace {

// top x children entries, all without an ID, as a 7890 section payload.
Bytes MenuTree(int top, int children) {
    // Each parent is followed at once by its child count and its children, giving top + top x
    // children entries in all.
    Bytes tree;
    auto entry = [&](const char* caption) {
        tree.i32(0).i32(0).u8(0).str(caption).str(caption).u8(1).i32(0).i32(0).i32(0);
    };
    tree.i32(top);
    for (int i = 0; i < top; ++i) {
        entry("M");
        tree.i32(children);
        for (int j = 0; j < children; ++j) {
            entry("E");
            tree.i32(0);
        }
    }
    return tree;
}

} // namespace

// 100 x 99 gives 100 + 9,900 = 10,000 entries, the most a load accepts. The overwrite argument 0
// of setenv leaves a seed already present in the environment in force.
TEST(AfterLoad, TheLargestMenuTreeGetsDistinctIDsAtOnce) {
    // With a fixed seed (as every test run has) the generator used to be
    // seeded again for each ID, which made this load run for minutes.
    setenv("VELMORA_SEED", "12345", 0);
    TJigsawProject2 p;
    p.LoadFromBytes(BodyBuilder().Plain(7890, MenuTree(100, 99)).End().Package());
    std::vector<uint32_t> ids;
    CollectIDs(p.Menus, ids);
    ASSERT_EQ(ids.size(), 10000u);
    EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0u), 0);
    for (const auto& m : p.Menus)
        for (const auto& e : m->Children)
            ASSERT_EQ(e->ParentID, m->ID);

    // Both trees go over 10,000: 10,001 flat entries, and 100 + 100 x 100 = 10,100 nested ones.
    // The second has only 100 per list, so the limit must count the whole tree and not a single
    // level.
    for (const auto& [top, children] : {std::pair{10001, 0}, {100, 100}}) {
        TJigsawProject2 q;
        try {
            q.LoadFromBytes(BodyBuilder().Plain(7890, MenuTree(top, children)).End().Package());
            ADD_FAILURE() << top << " x " << children << ": loaded";
        } catch (const EStreamError& e) {
            EXPECT_STREQ(e.what(), "Project doesn't contain valid data.") << top << " x " << children;
        }
    }
}

// The format is worked out from the ID, and only two of the four sounds get an entry. 0x10005
// shares its low word with 0x05 and still gives sfNone, so the whole ID has to be compared.
TEST(AfterLoad, SoundFormatsFromSoundIDs) {
    auto sound = [](uint32_t id) { return Bytes().i32(int32_t(id)).str("s").raw({1, 2}).i32(0); };
    auto bytes = BodyBuilder()
                     .Section(7857, 2, sound(0x05))
                     .Section(7857, 2, sound(0x0300))
                     .Section(7857, 2, sound(0x10005))
                     .Section(7857, 2, sound(0x0301))
                     .End()
                     .Package();
    TJigsawProject2 p;
    p.LoadFromBytes(bytes);
    ASSERT_EQ(p.SoundFormats.Count(), 2);
    EXPECT_EQ(p.SoundFormats.FormatOf(0x05), sfWAV);
    EXPECT_EQ(p.SoundFormats.FormatOf(0x0300), sfMIDI);
    EXPECT_EQ(p.SoundFormats.FormatOf(0x10005), sfNone);
    EXPECT_EQ(p.SoundFormats.FormatOf(0x0301), sfNone);

    // a stored table is kept as it is
    TSoundIDFormatAssoc table;
    // Working it out from the ID would give sfWAV for 0x05, as above. Storing sfMP3 makes it
    // visible if the load rebuilds or extends the table.
    table.Add(0x05, sfMP3);
    TMemoryStream list;
    table.SaveToStream(list);
    auto withTable = BodyBuilder().Section(7857, 2, sound(0x05)).Plain(7891, Bytes().raw(list.Bytes())).End();
    TJigsawProject2 q;
    q.LoadFromBytes(withTable.Package());
    EXPECT_EQ(q.SoundFormats.Count(), 1);
    EXPECT_EQ(q.SoundFormats.FormatOf(0x05), sfMP3);
}
