// The package stream: header and preview, the compressed body, every
// section read and written, and what malformed packages do.
#include <gtest/gtest.h>

#include <algorithm>

#include "PackageTestUtil.h"
#include "package/uExecData.h"
#include "platform/BmpCodec.h"

using namespace pkgtest;

namespace {

// Takes a non-const project because saving changes it: ThumbnailRule reads the PreviewImage that a
// save has built.
std::vector<uint8_t> Save(TJigsawProject2& p) {
    return p.SaveToBytes();
}

void Load(TJigsawProject2& p, const std::vector<uint8_t>& bytes) {
    p.LoadFromBytes(bytes);
}

// Names a library file that these tests do not create, for cases where piece templates play no
// part.
std::string NoLibrary() {
    return (std::filesystem::path(::testing::TempDir()) / "no-such-library.qxjc").string();
}

// Builds what follows the size field of a 7856 section. The size counts only the picture data, not
// the ID, the name or the closing zero, so callers pass it separately: 3 for {1, 2, 3} and 0 for
// an empty picture.
Bytes PictureSection(uint32_t id, const std::string& name, const std::vector<uint8_t>& data) {
    return Bytes().i32(int32_t(id)).str(name).raw(data).i32(0);
}

// A menu tree of the 7890 form with empty script blocks.
struct Menu {
    uint32_t ID;
    std::string Caption;
    int32_t Script;
    // A vector of the still incomplete Menu is allowed here since C++17.
    std::vector<Menu> Children;
};
// Writes the entry count, then each entry followed directly by its children in the same form. A
// leaf therefore ends with a count of 0, which stops the recursion. Without withScripts the script
// block is left out, as the older 7882 section expects.
void PutTree(Bytes& b, const std::vector<Menu>& list, bool withScripts) {
    b.i32(int32_t(list.size()));
    for (const auto& m : list) {
        b.i32(int32_t(m.ID)).i32(0).u8(0).str(m.Caption).str(m.Caption).u8(1).i32(m.Script);
        if (withScripts) b.i32(0);
        b.i32(0);
        PutTree(b, m.Children, withScripts);
    }
}

// A project holding a value in every field the writer writes.
void Fill(TJigsawProject2& p, const std::string& library) {
    // Has to be set before the template block is built further down, since that step needs the
    // library.
    p.TemplateLibraryFile = library;
    TPictureRecord& a = p.AddPicture(pkPuzzle, 0x1234);
    a.Name = "pictures/first.jpg";
    Put(a.Data, Jpeg(80, 60));
    // A bitmap wallpaper between two puzzle pictures makes the tests tell record order apart from
    // puzzle order: the second puzzle picture is Pictures[2], yet its range is PieceRanges[1].
    TPictureRecord& w = p.AddPicture(pkWallpaper, 0x50000);
    w.Name = "wall.bmp";
    Put(w.Data, EncodeBmp(Gradient(4, 3), TBmpBitDepth::bd32));
    TPictureRecord& b = p.AddPicture(pkPuzzle, 0x77);
    Put(b.Data, Jpeg(96, 64));
    p.PieceRanges[1]->Min = 25;
    p.PieceRanges[1]->Max = 50;
    p.PieceRanges[1]->StoreLayout = 0;
    // The package's templates now, so that saving keeps what follows.
    p.BuildTemplateBlock();

    auto sound = std::make_unique<TSoundRecord>();
    sound->ID = 0x0300;
    sound->Name = "music.mid";
    Put(sound->Data, {'M', 'T', 'h', 'd', 0, 0, 0, 6});
    p.Sounds.push_back(std::move(sound));
    // ID 7 has no sound record. The group must still keep it, because loading compares the list as
    // it was written.
    p.SoundGroups[1]->SoundIDs = {0x0300, 7};
    p.SoundFormats.Add(0x0300, sfMIDI);
    p.Splash.AssignJpeg(Jpeg(16, 8));

    // Stored positions take 40 bytes per piece, so 1 x 2 pieces need 80 bytes. The 2 x 1 layout
    // below follows the same rule; change the grid and the data together.
    p.StoredGame.Columns = 1;
    p.StoredGame.Rows = 2;
    Put(p.StoredGame.Data, std::vector<uint8_t>(80, 3));
    auto layout = std::make_unique<TPictureLayout>();
    layout->PictureID = 0x77;
    layout->Columns = 2;
    layout->Rows = 1;
    Put(layout->Data, std::vector<uint8_t>(80, 9));
    p.PictureLayouts.push_back(std::move(layout));

    // These values are mostly distinct, so that two fields swapped between writer and reader show
    // up. When adding a field, choose a value that a fresh project does not have, or a missing
    // read goes unnoticed.
    p.PieceScale = 5;
    p.SpareByte = 8;
    p.SpriteFlag = 1;
    p.SpriteColor = 0x00112233;
    p.NumPiecesMin = 30;
    p.NumPiecesMax = 60;
    p.PlayOrder = 2;
    p.CountDown = true;
    p.TimeLimit = 600;
    p.WindowMode = 19;
    p.PlayArea = {10, 20, 640, 480, 0};
    p.DefaultWallpaperMode = 3;
    p.Title = "A Title";
    Put(p.Icon, {0, 0, 1, 0, 1, 0});
    Put(p.AboutImage, Jpeg(8, 8));
    p.SoundOn = false;
    p.Position = 2;
    p.UseStoredShapes = 0;
    p.NoRotation = true;
    p.SpareFlag = 4;
    p.SolidEdges = true;
    p.WallpaperIndex = 1;
    p.StartSkinIndex = 0;
    p.HtmlEntry = 1;
    p.HtmlShowList = 1;
    p.HtmlEntryPage = "entry.html";
    p.HtmlWidth = 400;
    p.HtmlHeight = 300;
    p.Flags = pfHighScoresOff | pfGuideVisible;
    p.ShadeLevel = 5;
    p.PreviewScale = 6;
    Put(p.LegacySkinData, {'B', 'M', 1, 2});

    // Button 41 is referred to by ID from the skin's ButtonIDs and from the button script below,
    // so the three numbers have to stay equal. ExtraImage is left unset on purpose of the
    // comparison: it must come back empty, while the other three images hold four bytes each.
    auto button = std::make_unique<TSkinButtonDef>();
    button->ID = 41;
    button->Left = 5;
    button->Top = 6;
    button->Width = 1;
    button->Height = 1;
    Put(button->NormalImage, {1, 2, 3, 4});
    Put(button->HotImage, {5, 6, 7, 8});
    Put(button->DownImage, {9, 10, 11, 12});
    button->Command = 14;
    button->Reserved = 2;
    p.SkinButtonDefs.push_back(std::move(button));
    auto skin = p.NewSkin();
    skin->Mode = 19;
    Put(skin->Bitmap, EncodeBmp(Gradient(5, 5), TBmpBitDepth::bd32));
    skin->ButtonIDs = {41};
    skin->AreaLeft = 1;
    skin->AreaTop = 2;
    skin->AreaWidth = 300;
    skin->AreaHeight = 200;
    skin->Tail = 9;
    p.Skins.push_back(std::move(skin));
    auto area = std::make_unique<TTextAreaDef>();
    area->ID = 3;
    // Reads the ID of the skin just stored, so the skin has to be in the list before the text area
    // is made.
    area->SkinID = p.Skins[0]->ID;
    Put(area->Data, {7, 7});
    area->Font = {"Arial", -13, 10, fsBold | fsItalic, 0x0000FF};
    area->Transparent = true;
    area->Width = 80;
    area->Height = 20;
    area->Left = 4;
    area->Top = 5;
    area->BackColor = 0x00FFFFFF;
    area->Spare = 1;
    p.TextAreaDefs.push_back(std::move(area));
    auto bs = p.NewButtonScript();
    bs->ButtonID = 41;
    bs->Script->ID = 14;
    bs->Script->Parameter().AddInteger(2);
    bs->Reserved = 3;
    p.ButtonScripts.push_back(std::move(bs));

    auto group = std::make_unique<TActionGroup>();
    group->Caption = "Group";
    // The reference stays usable until the group is moved into the project, so the action is
    // filled in first.
    TActionItem& act = group->AddAction();
    act.Caption = "Act";
    act.AddScript().ID = 11;
    p.ActionGroups.push_back(std::move(group));
    p.StartAction.Caption = "start";
    p.StartAction.AddScript().AddText("welcome.html");
    p.ExitAction.AddScript().ID = 3;
    p.WinAction.AddScript().ID = 13;

    // Added behind the default menus, which is why the tests look for it at index 2. Game has to
    // exist before Open, because Open goes into its Children list and receives its ID.
    TMenuEntry& game = p.NewMenuEntry("Game", "&Game", p.Menus, 0, -1, 0, true);
    TMenuEntry& open = p.NewMenuEntry("Open", "Open...", game.Children, 1, 11, game.ID, false);
    open.Script->AddText("readme.txt");
    open.Reserved = 4;

    for (const auto& pic : p.Pictures) {
        // Wallpapers have no piece shapes. With two puzzle pictures this makes two lists, hence
        // two 7885 sections in the order test.
        if (!IsPuzzlePictureID(pic->ID)) continue;
        auto shapes = std::make_unique<TPieceShapeList>();
        shapes->PictureID = pic->ID;
        shapes->Shapes = {0x01020304, 0};
        p.PieceShapes.push_back(std::move(shapes));
    }
}

std::string TinyLibrary() {
    // The static makes the library file be written once per run; later callers get the same path,
    // so projects compared with each other share one set of templates.
    static std::string path = WriteTemplateLibrary({{16, 16}, {20, 20}, {255, 255}}, "tiny.qxjc");
    return path;
}

} // namespace

// Saves a filled project, loads the bytes into a second one, compares the fields and saves again.
// The field checks tell which value was lost; the final byte comparison also covers written data
// that has no check of its own, such as the contents of the sound.
TEST(PackageStream, RoundTripKeepsEveryWrittenField) {
    TJigsawProject2 a;
    Fill(a, TinyLibrary());
    std::vector<uint8_t> first = Save(a);

    TJigsawProject2 b;
    // The second project needs the same library, because its own save must reproduce the bytes of
    // the first.
    b.TemplateLibraryFile = TinyLibrary();
    Load(b, first);
    EXPECT_EQ(b.Header, "PZZ");
    // Stays false only if the loader knows each tag that the writer produced.
    EXPECT_FALSE(b.SkippedSections);
    EXPECT_TRUE(b.IndexesLoaded);
    ASSERT_EQ(b.Pictures.size(), 3u);
    EXPECT_EQ(b.Pictures[0]->ID, 0x1234u);
    EXPECT_EQ(b.Pictures[0]->Name, "pictures/first.jpg");
    EXPECT_EQ(b.Pictures[0]->Data.Bytes(), a.Pictures[0]->Data.Bytes());
    // Neither count is set by Fill; they must follow from the three loaded pictures.
    EXPECT_EQ(b.PuzzleCount, 2);
    EXPECT_EQ(b.WallpaperCount, 1);
    ASSERT_EQ(b.Sounds.size(), 1u);
    EXPECT_EQ(b.Sounds[0]->Name, "music.mid");
    EXPECT_EQ(b.SoundGroups.size(), 10u);
    EXPECT_EQ(b.SoundGroups[1]->SoundIDs, (std::vector<uint32_t>{0x0300, 7}));
    EXPECT_EQ(b.SoundFormats.FormatOf(0x0300), sfMIDI);
    EXPECT_EQ(b.Splash.Data().Bytes(), a.Splash.Data().Bytes());
    EXPECT_EQ(b.StoredGame.Rows, 2);
    EXPECT_EQ(b.StoredGame.Data.Size(), 80);
    ASSERT_EQ(b.PictureLayouts.size(), 1u);
    EXPECT_EQ(b.PictureLayouts[0]->Columns, 2);
    EXPECT_EQ(b.PieceScale, 5);
    EXPECT_EQ(b.SpareByte, 8);
    EXPECT_EQ(b.SpriteColor, 0x00112233u);
    EXPECT_EQ(b.NumPiecesMax, 60);
    EXPECT_EQ(b.PlayOrder, 2);
    EXPECT_TRUE(b.CountDown);
    EXPECT_EQ(b.TimeLimit, 600);
    EXPECT_EQ(b.WindowMode, 19);
    EXPECT_EQ(b.PlayArea.Height, 480);
    EXPECT_EQ(b.DefaultWallpaperMode, 3);
    EXPECT_EQ(b.Title, "A Title");
    EXPECT_EQ(b.Icon.Size(), 6);
    EXPECT_FALSE(b.SoundOn);
    EXPECT_EQ(b.Position, 2);
    EXPECT_EQ(b.UseStoredShapes, 0);
    EXPECT_TRUE(b.NoRotation);
    EXPECT_EQ(b.SpareFlag, 4);
    EXPECT_TRUE(b.SolidEdges);
    EXPECT_EQ(b.WallpaperIndex, 1);
    EXPECT_EQ(b.HtmlEntryPage, "entry.html");
    EXPECT_EQ(b.HtmlHeight, 300);
    EXPECT_EQ(b.Flags, pfHighScoresOff | pfGuideVisible);
    EXPECT_EQ(b.ShadeLevel, 5);
    EXPECT_EQ(b.PreviewScale, 6);
    EXPECT_EQ(b.LegacySkinData.Size(), 4);
    ASSERT_EQ(b.SkinButtonDefs.size(), 1u);
    EXPECT_EQ(b.SkinButtonDefs[0]->DownImage.Bytes(), (std::vector<uint8_t>{9, 10, 11, 12}));
    EXPECT_EQ(b.SkinButtonDefs[0]->ExtraImage.Size(), 0);
    ASSERT_EQ(b.Skins.size(), 1u);
    EXPECT_EQ(b.Skins[0]->ButtonIDs, std::vector<uint32_t>{41});
    EXPECT_EQ(b.Skins[0]->Tail, 9);
    ASSERT_EQ(b.TextAreaDefs.size(), 1u);
    EXPECT_EQ(b.TextAreaDefs[0]->Font.Name, "Arial");
    EXPECT_EQ(b.TextAreaDefs[0]->Font.Style, fsBold | fsItalic);
    EXPECT_EQ(b.TextAreaDefs[0]->BackColor, 0x00FFFFFFu);
    ASSERT_EQ(b.ButtonScripts.size(), 1u);
    EXPECT_EQ(b.ButtonScripts[0]->Script->ID, 14);
    EXPECT_EQ(b.ButtonScripts[0]->Script->Parameter().Count(), 1);
    ASSERT_EQ(b.ActionGroups.size(), 1u);
    EXPECT_EQ(b.ActionGroups[0]->Caption, "Group");
    EXPECT_EQ(b.ActionGroups[0]->Actions(0).Scripts(0).ID, 11);
    EXPECT_EQ(b.StartAction.Caption, "start");
    EXPECT_EQ(b.StartAction.Scripts(0).Parameter().Items(0).AsText(), "welcome.html");
    EXPECT_EQ(b.WinAction.Scripts(0).ID, 13);
    // Two default top-level menus plus the one that Fill appends.
    ASSERT_EQ(b.Menus.size(), 3u);
    const TMenuEntry& open = *b.Menus[2]->Children[0];
    EXPECT_EQ(open.Caption, "Open...");
    EXPECT_FALSE(open.Visible);
    EXPECT_EQ(open.Kind, 1);
    EXPECT_EQ(open.Reserved, 4);
    EXPECT_EQ(open.Script->ID, 11);
    EXPECT_EQ(open.Script->Parameter().Items(0).AsText(), "readme.txt");
    EXPECT_EQ(open.ID, a.Menus[2]->Children[0]->ID);
    ASSERT_EQ(b.PieceShapes.size(), 2u);
    EXPECT_EQ(b.PieceShapes[0]->Shapes, (std::vector<uint32_t>{0x01020304, 0}));
    EXPECT_EQ(b.PieceTemplates.Bytes(), a.PieceTemplates.Bytes());
    // The preview comes from the first puzzle picture, 80 x 60, and not from the 4 x 3 wallpaper.
    EXPECT_EQ(b.PreviewImage.Width(), 62);
    EXPECT_EQ(b.PreviewImage.Height(), 46);

    // Everything written is read back: saving again gives the same bytes.
    EXPECT_EQ(Save(b), first);
}

TEST(PackageStream, SectionsAreWrittenInOrder) {
    TJigsawProject2 p;
    Fill(p, TinyLibrary());
    auto body = BodyOf(Save(p));
    std::vector<uint16_t> tags;
    for (const auto& s : Sections(body))
        tags.push_back(s.Tag);
    // Repeated tags stand for repeated records: three pictures, ten sound groups, and two each of
    // 7867 and 7885 for the two puzzle pictures. A change to the number of records in Fill has to
    // be made here too.
    std::vector<uint16_t> expected = {7856, 7856, 7856, 7857};
    for (int i = 0; i < 10; ++i)
        expected.push_back(7858);
    for (uint16_t t : {7859, 7868, 7860, 7866, 7867, 7867, 7862, 7863, 7870, 7871, 7873, 7874,
                       7875, 7876, 7877, 7878, 7879, 7880, 7881, 7890, 7884, 7885, 7885, 7886,
                       7883, 7887, 7891, 7892, 7893, 7894, 7895, 7896, 7897, 8080, 8081, 7850})
        expected.push_back(t);
    EXPECT_EQ(tags, expected);
    // Offset points at the section's 4-byte size field. The end record has no contents, so the
    // body must stop right after that field.
    EXPECT_EQ(body.size(), Sections(body).back().Offset + 4) << "the end record is the last byte";
}

// Checks the size field of each section against a fixed part plus the lengths that Fill put in.
// For 7877 that is 8 + 7, the second being the length of "A Title"; for 7883 it is 51 + 5 for
// "Arial" + 2 data bytes. A tag without a case passes unchecked, and a section that is absent is
// noticed only by the order test.
TEST(PackageStream, SizeFieldsCountWhatTheyShould) {
    TJigsawProject2 p;
    Fill(p, TinyLibrary());
    auto body = BodyOf(Save(p));
    for (const auto& s : Sections(body)) {
        switch (s.Tag) {
        case 7860:
        case 7863:
            EXPECT_EQ(s.Size, 12);
            break;
        case 7862:
        case 7875:
        case 7884:
            EXPECT_EQ(s.Size, 8) << s.Tag;
            break;
        case 7866:
        case 7880:
            EXPECT_EQ(s.Size, 16) << s.Tag;
            break;
        case 7867:
            EXPECT_EQ(s.Size, 17);
            break;
        case 7873:
            EXPECT_EQ(s.Size, 20);
            break;
        case 7879:
            EXPECT_EQ(s.Size, 6);
            break;
        case 7886:
            EXPECT_EQ(s.Size, 1);
            break;
        case 7887:
            EXPECT_EQ(s.Size, 3);
            break;
        case 7877:
            EXPECT_EQ(s.Size, 8 + 7);
            break;
        case 7897:
            EXPECT_EQ(s.Size, 14 + 10);
            break;
        case 7871:
            EXPECT_EQ(s.Size, 60 + 12);
            break;
        case 7883:
            EXPECT_EQ(s.Size, 51 + 5 + 2);
            break;
        case 7885:
            EXPECT_EQ(s.Size, 8 + 4 * 2);
            break;
        case 7859:
            EXPECT_EQ(s.Size, 12 + 80);
            break;
        case 7868:
            EXPECT_EQ(s.Size, 16 + 80);
            break;
        case 8080:
            EXPECT_EQ(s.Size, 4);
            // high scores off, guide visible, shade 5, preview scale 6
            EXPECT_EQ(I32At(body, s.Offset + 4), 0x01 | 0x04 | (5 << 3) | (6 << 7));
            break;
        case 8081:
            // The template block in memory is four bytes longer than the section's size says.
            EXPECT_EQ(int64_t(s.Size) + 4, p.PieceTemplates.Size());
            break;
        case 7894:
            // marker 4, caption chunk 8 + 4 + 9, script chunk 8 + 4 + a 68-byte
            // script with one 12-byte text entry, end chunk 8
            EXPECT_EQ(s.Size, 113);
            break;
        }
    }
}

// Word bits 0, 1, 2 and 6 become Flags 0x01, 0x08, 0x10 and 0x20; bits 3 to 5 hold the shade and
// bits 7 to 9 the scale. So 0x3FF gives 0x39, shade 7 and scale 7, and 0x28 gives shade 5 alone. A
// scale of 0 is read as 3, as the row with word 0 shows, and bits from 10 upwards are ignored.
TEST(PackageStream, OptionWord) {
    struct Case {
        uint32_t Word;
        uint8_t Flags, Shade, Scale;
    } cases[] = {
        {0x1C0, 0x20, 0, 3}, {0, 0x00, 0, 3},    {0x3FF, 0x39, 7, 7}, {0x01, 0x01, 0, 3},
        {0x02, 0x08, 0, 3},  {0x04, 0x10, 0, 3}, {0x28, 0x00, 5, 3},  {0xFFFFFC00u | 0x1C0, 0x20, 0, 3},
        {0x100, 0x00, 0, 2},
    };
    for (const auto& c : cases) {
        TJigsawProject2 p;
        p.Flags = 0xFF; // bits outside the word's four stay as they are
        Load(p, BodyBuilder().Plain(8080, Bytes().i32(int32_t(c.Word))).End().Package());
        // 0xC6 is 0xFF without the four flags 0x39. Word 0 must therefore leave 0xC6, and 0x3FF
        // must leave 0xFF.
        EXPECT_EQ(p.Flags, c.Flags | 0xC6) << std::hex << c.Word;
        EXPECT_EQ(p.ShadeLevel, c.Shade) << std::hex << c.Word;
        EXPECT_EQ(p.PreviewScale, c.Scale) << std::hex << c.Word;
    }
    // size 0: no word is read, nothing is cleared
    TJigsawProject2 p;
    p.Flags = 0x39;
    p.PreviewScale = 5;
    // The 7886 section behind the empty one proves that the reader is still at the right place:
    // its 0 has to arrive in UseStoredShapes.
    Load(p, BodyBuilder().Section(8080, 0, Bytes()).Plain(7886, Bytes().u8(0)).End().Package());
    EXPECT_EQ(p.Flags, 0x39);
    EXPECT_EQ(p.PreviewScale, 5);
    EXPECT_EQ(p.UseStoredShapes, 0);
}

// Pictures of 60 x 40 and 64 x 64 keep their size, while one that is 65 wide is already reduced,
// to 62 x 10. The test then checks where the preview lies in the saved bytes and that a second
// project reads it back.
TEST(PackageStream, ThumbnailRule) {
    struct Case {
        int W, H, TW, TH;
    } cases[] = {{640, 480, 60, 45}, {60, 40, 60, 40}, {64, 64, 64, 64}, {65, 10, 62, 10}};
    for (const auto& c : cases) {
        TJigsawProject2 p;
        p.TemplateLibraryFile = NoLibrary();
        p.AddPicture(pkWallpaper, 0x10000); // not a puzzle picture: not the thumbnail's source
        Put(p.AddPicture(pkPuzzle, 9).Data, Jpeg(c.W, c.H));
        auto bytes = Save(p);
        EXPECT_EQ(p.PreviewImage.Width(), c.TW) << c.W << "x" << c.H;
        EXPECT_EQ(p.PreviewImage.Height(), c.TH) << c.W << "x" << c.H;
        // A BMP has 54 bytes of headers and here 4 bytes per pixel, so 60 x 45 makes 10854. The
        // 7864 record adds 16 bytes to that. The preview length at offset 4 also counts two 6-byte
        // record heads, one for 7864 and one for the closing 7865, giving 10882.
        int32_t bmpLength = 54 + c.TW * c.TH * 4;
        EXPECT_EQ(I32At(bytes, 4), bmpLength + 16 + 6 + 6) << "preview length";
        EXPECT_EQ(bytes[8] | (bytes[9] << 8), 7864);
        EXPECT_EQ(I32At(bytes, 10), bmpLength + 16);
        TJigsawProject2 q;
        Load(q, bytes);
        EXPECT_EQ(q.PreviewImage.Width(), c.TW);
        // PreviewImageData must hold the bitmap alone, without the 16 bytes that go with it in the
        // record.
        EXPECT_EQ(q.PreviewImageData.Size(), bmpLength);
    }
}

TEST(PackageStream, PreviewGridFromPieceRangeAndLayout) {
    TJigsawProject2 p;
    p.TemplateLibraryFile = NoLibrary();
    Put(p.AddPicture(pkPuzzle, 9).Data, Jpeg(640, 480));
    // Adding the puzzle picture has already created its range, so it only needs to be found. The
    // expected grid of 11 x 9 makes 99 pieces, which lies within 51 to 100.
    p.FindPieceRange(9)->Min = 51;
    p.FindPieceRange(9)->Max = 100;
    p.WindowMode = 15;
    p.PlayArea = {0, 0, 640, 480, 0};
    TJigsawProject2 q;
    Load(q, Save(p));
    EXPECT_EQ(q.PreviewColumns, 11);
    EXPECT_EQ(q.PreviewRows, 9);
}

TEST(PackageStream, PreviewGridOnAPlayAreaOfNegativeHeight) {
    TJigsawProject2 p;
    p.TemplateLibraryFile = NoLibrary();
    Put(p.AddPicture(pkPuzzle, 9).Data, Jpeg(64, 48));
    p.WindowMode = 15;
    // The height is only 80 above the lowest 32-bit integer, so taking more than 80 from it in
    // 32-bit arithmetic would overflow. The grid must still come out as 3 x 3.
    p.PlayArea = {0, 0, 640, -2147483568, 0};
    TJigsawProject2 q;
    Load(q, Save(p));
    EXPECT_EQ(q.PreviewColumns, 3);
    EXPECT_EQ(q.PreviewRows, 3);
}

// Passes the compressed body alone, without the leading magic and preview that Package() puts in
// front. The loader has to accept this form as well.
TEST(PackageStream, HeaderlessOlderPackage) {
    BodyBuilder b;
    b.Plain(7877, Bytes().str("Old").i32(0)).End();
    TJigsawProject2 p;
    Load(p, b.Compressed());
    EXPECT_EQ(p.Title, "Old");
    EXPECT_EQ(p.Header, "PZZ");
}

// An unknown section is passed over by its size field. The title that follows arrives intact only
// if exactly that many bytes were skipped, and SkippedSections records that something was left
// out.
TEST(PackageStream, UnknownSectionsAreSkipped) {
    TJigsawProject2 p;
    Load(p, BodyBuilder()
                .Plain(9999, Bytes().i32(1).i32(2).i32(3))
                .Plain(7864, Bytes().i32(0)) // a preview record has no reader in the body
                .Plain(7877, Bytes().str("After").i32(0))
                .End()
                .Package());
    EXPECT_TRUE(p.SkippedSections);
    EXPECT_EQ(p.Title, "After");
    TJigsawProject2 q;
    Load(q, BodyBuilder().Plain(7877, Bytes().str("x").i32(0)).End().Package());
    EXPECT_FALSE(q.SkippedSections);
}

// Loads sections that the writer does not produce, then saves and loads again. The second project
// must show default values for them, with one exception: menus from the older 7882 section live
// on, because they are kept in Menus and saved as 7890.
TEST(PackageStream, ReadOnlySectionsAreReadButNotWritten) {
    Bytes skinData;
    skinData.u16(1).u8(2).block({'B', 'M'}).str("src").str("window_buttons");
    for (int i = 0; i < 7; ++i)
        skinData.u16(uint16_t(i));
    Bytes legacy;
    // The first entry ends with a 0, the second with a 2 and two further bytes. That 2 is what
    // Extension must return.
    legacy.str("&Game").str("hint").u8(1).i32(0).str("&Help").str("").u8(2).i32(2).u8(0).u8(0);
    Bytes oldMenus;
    PutTree(oldMenus, {{5, "Old", 12, {{6, "Child", 13, {}}}}}, false);
    auto bytes = BodyBuilder()
                     .Section(8084, 6, Bytes().u8(3).u8(128).i32(0x00FF00))
                     .Section(8085, 9, Bytes().u8(8).raw({'s', 'c', 'o', 'r', 'e', '.', 'h', 's'}))
                     .Plain(8086, skinData)
                     .Plain(7861, legacy)
                     .Plain(7882, oldMenus)
                     .End()
                     .Package();
    TJigsawProject2 p;
    p.TemplateLibraryFile = NoLibrary();
    Load(p, bytes);
    EXPECT_EQ(p.GuideStyle, 3);
    EXPECT_EQ(p.GuideOpacity, 128);
    EXPECT_EQ(p.GuideColor, 0x00FF00u);
    EXPECT_EQ(p.HighScoreFileName, "score.hs");
    // The contents are kept as raw bytes, so the comparison is with the whole section.
    EXPECT_EQ(p.SkinData.Bytes(), skinData.v);
    ASSERT_EQ(p.LegacyMenus.size(), 2u);
    EXPECT_EQ(p.LegacyMenus[0]->Caption, "&Game");
    EXPECT_EQ(p.LegacyMenus[1]->Kind, 2);
    EXPECT_EQ(p.LegacyMenus[1]->Extension, 2);
    ASSERT_EQ(p.Menus.size(), 1u);
    EXPECT_EQ(p.Menus[0]->Script->ID, 12);
    EXPECT_EQ(p.Menus[0]->Children[0]->ID, 6u);
    EXPECT_EQ(p.Menus[0]->Children[0]->Script->ID, 13);
    // The older form stores only a script ID, so the loaded script must have no parameters.
    EXPECT_EQ(p.Menus[0]->Children[0]->Script->Parameter().Count(), 0);

    TJigsawProject2 q;
    Load(q, Save(p));
    // From here on the values are defaults, because no section in the saved bytes carries them.
    EXPECT_EQ(q.GuideStyle, 2);
    EXPECT_EQ(q.GuideOpacity, 255);
    EXPECT_EQ(q.GuideColor, TQXCustomJigsawProject::DefaultEdgeColor);
    EXPECT_EQ(q.HighScoreFileName, "JigsawHighScore.dat");
    EXPECT_EQ(q.SkinData.Size(), 0);
    EXPECT_TRUE(q.LegacyMenus.empty());
    ASSERT_EQ(q.Menus.size(), 1u) << "older menus are written in the current form";
    EXPECT_EQ(q.Menus[0]->Children[0]->Script->ID, 13);
}

TEST(PackageStream, SectionEdgeCases) {
    // An empty picture still carries ID, name and ext; the next section follows.
    // 7862's reserved bytes are ignored; 8084 of another size is skipped by it;
    // an empty icon block leaves Icon empty; 7868 leaves StoredGame alone.
    auto bytes =
        BodyBuilder()
            .Section(7856, 0, PictureSection(0x20000, "empty", {}))
            .Section(8084, 2, Bytes().u8(1).u8(1))
            .Section(7862, 8, Bytes().u8(2).u8(9).u8(9).u8(9).i32(7))
            .Plain(7878, Bytes().i32(0).i32(0))
            .Section(7868, 16 + 40, Bytes().i32(3).i32(1).i32(1).raw(std::vector<uint8_t>(40, 1)).i32(0))
            .Section(7856, 3, PictureSection(0x30000, "three", {1, 2, 3}))
            .End()
            .Package();
    TJigsawProject2 p;
    p.TemplateLibraryFile = NoLibrary();
    Load(p, bytes);
    ASSERT_EQ(p.Pictures.size(), 2u);
    EXPECT_EQ(p.Pictures[0]->Name, "empty");
    EXPECT_EQ(p.Pictures[0]->Data.Size(), 0);
    // Getting exactly three bytes here shows that the odd sections before this picture were passed
    // with the right lengths.
    EXPECT_EQ(p.Pictures[1]->Data.Size(), 3);
    // The 8084 section had size 2 instead of 6, so its 1 was not taken and the default 2 remains.
    EXPECT_EQ(p.GuideStyle, 2);
    // Only the first byte of the section counts; the three 9s behind it must not change the value.
    EXPECT_EQ(p.PlayOrder, 2);
    EXPECT_EQ(p.Icon.Size(), 0);
    ASSERT_EQ(p.PictureLayouts.size(), 1u);
    EXPECT_EQ(p.PictureLayouts[0]->PictureID, 3u);
    EXPECT_EQ(p.StoredGame.Columns, 0);
    EXPECT_EQ(p.StoredGame.Data.Size(), 0);
}

// A new project starts with two top-level menus, and these must be saved with their scripts. The
// raw bytes are checked first, then the IDs after loading.
TEST(PackageStream, DefaultMenusRoundTrip) {
    TJigsawProject2 p;
    p.TemplateLibraryFile = NoLibrary();
    auto body = BodyOf(Save(p));
    auto sections = Sections(body);
    auto menus = std::find_if(sections.begin(), sections.end(), [](auto& s) { return s.Tag == 7890; });
    ASSERT_NE(menus, sections.end());
    size_t at = menus->Offset + 4;
    EXPECT_EQ(I32At(body, at), 2) << "two top-level entries";
    // the first entry's script block holds a 40-byte script without parameters
    size_t scriptBlock = at + 4 + 4 + 4 + 1 + (4 + 5) + (4 + 5) + 1 + 4;
    EXPECT_EQ(I32At(body, scriptBlock), 40);
    TJigsawProject2 q;
    Load(q, Save(p));
    ASSERT_EQ(q.Menus.size(), 2u);
    EXPECT_EQ(q.Menus[0]->ID, p.Menus[0]->ID);
    EXPECT_EQ(q.Menus[0]->Children[0]->ID, p.Menus[0]->Children[0]->ID);
    EXPECT_EQ(q.Menus[0]->Children[0]->Script->ID, 3);
    EXPECT_EQ(q.Menus[1]->ID, p.Menus[1]->ID);
}

// Loading first drops the lists a project already holds, including the default menus and sound
// groups that a new one starts with. This does not extend to the options: OptionWord relies on
// Flags and PreviewScale lasting through a load.
TEST(PackageStream, LoadingEmptiesTheProject) {
    TJigsawProject2 p;
    p.TemplateLibraryFile = NoLibrary();
    Load(p, BodyBuilder().Section(7856, 0, PictureSection(0x20000, "w", {})).End().Package());
    EXPECT_TRUE(p.Menus.empty()) << "no menu section: no menus";
    EXPECT_TRUE(p.SoundGroups.empty());
    EXPECT_EQ(p.Pictures.size(), 1u);
    // The second load has no sections, so a picture still present would be left over from the
    // first.
    Load(p, BodyBuilder().End().Package());
    EXPECT_TRUE(p.Pictures.empty());
    EXPECT_TRUE(p.WallpaperSettings.empty());
}

TEST(PackageStream, MalformedPackages) {
    // Wraps a body in a valid outer header, so that the fault under test is the one in the body.
    // The preview length of 6 covers just the closing 7865 record: a 2-byte tag and a 4-byte size.
    auto withBody = [](const Bytes& body) {
        TMemoryStream in(body.v), out;
        StreamFunc().CompressStream(in, out);
        Bytes p;
        p.u16(0xDEAD).u16(0).i32(6).u16(7865).i32(0).raw(out.Bytes());
        return p.v;
    };
    // Each round writes a list of one entry, and the next round becomes that entry's child list.
    // After 1000 levels, 34000 bytes, the data ends where the last child count belongs, although
    // the section claims 100000 bytes.
    Bytes deep;
    deep.u8(3).u8('P').u8('Z').u8('Z').u16(7890).i32(100000);
    for (int i = 0; i < 1000; ++i)
        deep.i32(1).i32(1).i32(0).u8(0).i32(0).i32(0).u8(1).i32(0).i32(0).i32(0);
    // The lengths here are consistent and the end record is present, so only the four bytes of the
    // script block can be rejected. That is why a message of its own is expected instead of a read
    // error.
    Bytes badScript;
    badScript.u8(3).u8('P').u8('Z').u8('Z').u16(7890).i32(100);
    badScript.i32(1).i32(1).i32(0).u8(0).i32(0).i32(0).u8(1).i32(0).block({1, 2, 3, 4}).i32(0).i32(0);
    badScript.u16(7850).i32(0);

    // The expected message tells the stages apart. A body that does not unpack, or does not begin
    // with the PZZ string, is an invalid project format; most damage found later is a read error.
    // The size of -10 would lead from behind the size field back to byte 0 of the body, and the
    // last case unpacks to over 20 MiB of zeros and is refused as a format error.
    struct Case {
        const char* Name;
        std::vector<uint8_t> Package;
        const char* Message;
    } cases[] = {
        {"short string of another length", withBody(Bytes().u8(2).u8('P').u8('Z').u16(7850).i32(0)),
         "Stream data contains invalid project format."},
        {"body not zlib", Bytes().u16(0xDEAD).u16(0).i32(6).u16(7865).i32(0).raw({1, 2, 3, 4, 5, 6}).v,
         "Stream data contains invalid project format."},
        {"empty body", Bytes().u16(0xDEAD).u16(0).i32(6).u16(7865).i32(0).v,
         "Stream data contains invalid project format."},
        {"not PZZ", withBody(Bytes().u8(3).u8('P').u8('Z').u8('Y').u16(7850).i32(0)),
         "Stream data contains invalid project format."},
        {"no end record", withBody(Bytes().u8(3).u8('P').u8('Z').u8('Z').u16(7886).i32(1).u8(1)),
         "Stream read error"},
        {"truncated section",
         withBody(Bytes().u8(3).u8('P').u8('Z').u8('Z').u16(7877).i32(20).i32(50).u8('a')),
         "Stream read error"},
        {"fixed block of another size",
         withBody(Bytes()
                      .u8(3)
                      .u8('P')
                      .u8('Z')
                      .u8('Z')
                      .u16(7860)
                      .i32(11)
                      .raw(std::vector<uint8_t>(11, 0))
                      .u16(7850)
                      .i32(0)),
         "Stream read error"},
        {"unknown tag, negative size",
         withBody(Bytes().u8(3).u8('P').u8('Z').u8('Z').u16(9000).i32(-10).u16(7850).i32(0)),
         "Stream read error"},
        {"picture larger than the body",
         withBody(Bytes().u8(3).u8('P').u8('Z').u8('Z').u16(7856).i32(1 << 30).i32(1).i32(0)),
         "Stream read error"},
        {"huge shape count",
         withBody(
             Bytes().u8(3).u8('P').u8('Z').u8('Z').u16(7885).i32(8).i32(1).i32(0x7FFFFFFF).u16(7850).i32(0)),
         "Stream read error"},
        {"huge menu count",
         withBody(Bytes().u8(3).u8('P').u8('Z').u8('Z').u16(7890).i32(8).i32(0x7FFFFFFF).u16(7850).i32(0)),
         "Stream read error"},
        {"menus nested without end", withBody(deep), "Stream read error"},
        {"preview longer than the stream", Bytes().u16(0xDEAD).u16(0).i32(1000).u16(7865).i32(0).v,
         "Stream read error"},
        {"preview without its end", Bytes().u16(0xDEAD).u16(0).i32(6).u16(7000).i32(0).v,
         "Stream read error"},
        {"menu script of another kind", withBody(badScript), "Invalid script item stream."},
        {"body inflating a thousandfold",
         withBody(Bytes()
                      .u8(3)
                      .u8('P')
                      .u8('Z')
                      .u8('Z')
                      .u16(9000)
                      .i32(20 << 20)
                      .raw(std::vector<uint8_t>(20 << 20, 0))
                      .u16(7850)
                      .i32(0)),
         "Stream data contains invalid project format."},
    };
    for (const auto& c : cases) {
        TJigsawProject2 p;
        p.TemplateLibraryFile = NoLibrary();
        try {
            Load(p, c.Package);
            ADD_FAILURE() << c.Name << ": loaded";
        } catch (const std::exception& e) {
            // Comparing the text, not only the fact that something was thrown, keeps a case from
            // passing because of a different fault.
            EXPECT_STREQ(e.what(), c.Message) << c.Name;
        }
    }
}

// Copies in both directions, with Assign on the target and AssignTo on the source. The counts give
// a readable hint when a list is missing; the comparison of saved bytes covers the contents.
TEST(PackageStream, AssignCopiesAWholeProject) {
    TJigsawProject2 a;
    Fill(a, TinyLibrary());
    TJigsawProject2 b, c;
    // The copies get the library before copying, so that their saves are made under the same
    // conditions as those of a.
    b.TemplateLibraryFile = c.TemplateLibraryFile = TinyLibrary();
    b.Assign(a);
    a.AssignTo(c);
    for (TJigsawProject2* p : {&b, &c}) {
        EXPECT_EQ(p->Pictures.size(), 3u);
        EXPECT_EQ(p->Sounds.size(), 1u);
        EXPECT_EQ(p->Menus.size(), 3u);
        EXPECT_EQ(p->Skins.size(), 1u);
        EXPECT_EQ(p->ButtonScripts.size(), 1u);
        EXPECT_EQ(p->StartAction.ScriptCount(), 1);
        EXPECT_EQ(p->SaveToBytes(), a.SaveToBytes());
    }
}
