/*
 * Checks that a whole project survives a trip over the system clipboard. One project is filled
 * with a little of each kind of content, copied, and pasted into an empty one, which is then
 * compared part by part and finally as raw package bytes. A clipboard holding only text must be
 * refused and leave the receiving project as it was.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <memory>
#include <string>
#include <vector>

#include "package/Banners.h"
#include "package/uExecData.h"
#include "platform/JpegCodec.h"
#include "shell/ProjectClipboard.h"
#include "shell/QtTestSupport.h"

namespace {

// Saving never regenerates templates from a library here.
constexpr const char* kNoLibrary = "no-such-folder/all.qxjc";

// Gives the project at least one picture, sound, menu with a child, skin, banner and start script,
// so that a part lost on the way shows up in the comparisons. The values differ from one another
// to reveal mixed-up fields.
void Fill(TJigsawProject2& p) {
    p.TemplateLibraryFile = kNoLibrary;
    p.Title = "Copied Game";
    p.HtmlEntry = 1;
    p.HtmlEntryPage = "entry.htm";
    TBitmap32 picture(40, 30);
    // The largest values are 39 * 6 = 234 and 29 * 8 = 232, so no colour wraps around.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            picture.SetPixel(x, y, Color32(uint8_t(x * 6), uint8_t(y * 8), 90));
    const std::vector<uint8_t> jpeg = EncodeJpeg(picture);
    TPictureRecord& r = p.AddPicture(pkPuzzle, 77);
    r.Name = "Lake";
    r.Data.WriteBuffer(jpeg.data(), int64_t(jpeg.size()));
    auto sound = std::make_unique<TSoundRecord>();
    sound->ID = 5;
    sound->Name = "click.wav";
    sound->Data.WriteBuffer("RIFF1234", 8);
    p.Sounds.push_back(std::move(sound));
    // The reference is used for the next entry, which goes into this entry's Children and names
    // its ID as parent.
    TMenuEntry& game = p.NewMenuEntry("Game", "&Game", p.Menus, 0, 0, 0, true);
    p.NewMenuEntry("New", "&New", game.Children, 0, 15, game.ID, true);
    std::unique_ptr<TSkin> skin = p.NewSkin();
    skin->Mode = 19;
    skin->Bitmap.WriteBuffer("BM..", 4);
    p.Skins.push_back(std::move(skin));
    TBanner& banner = p.Banners->Add();
    banner.Name = "Ad";
    banner.URL = "ACT_NEW_GAME";
    p.StartAction.AddScript().ID = 13;
    p.StartAction.Scripts(0).AddText("intro.htm");
}

TEST(ProjectClipboard, CopyAndPasteCarryTheWholeProject) {
    EnsureQtApplication();
    TJigsawProject2 source;
    Fill(source);
    CopyProjectToClipboard(source);
    ASSERT_TRUE(ClipboardHasProject());
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("VelmoraPRJX"));

    TJigsawProject2 target;
    // Set on the target too, since the tests use no template library.
    target.TemplateLibraryFile = kNoLibrary;
    ASSERT_TRUE(PasteProjectFromClipboard(target));
    EXPECT_EQ(target.Title, "Copied Game");
    ASSERT_EQ(target.Pictures.size(), 1u);
    EXPECT_EQ(target.Pictures[0]->ID, 77u);
    EXPECT_EQ(target.Pictures[0]->Name, "Lake");
    // Compares the stored JPEG bytes rather than pixels, so a picture encoded again on the way
    // would be noticed.
    EXPECT_EQ(target.Pictures[0]->Data.Bytes(), source.Pictures[0]->Data.Bytes());
    ASSERT_EQ(target.Sounds.size(), 1u);
    EXPECT_EQ(target.Sounds[0]->Data.Bytes(), source.Sounds[0]->Data.Bytes());
    ASSERT_EQ(target.Menus.size(), source.Menus.size());
    ASSERT_EQ(target.Skins.size(), 1u);
    EXPECT_EQ(target.Skins[0]->Mode, 19);
    ASSERT_EQ(target.Banners->Count(), 1);
    EXPECT_EQ(target.Banners->Items(0)->URL, "ACT_NEW_GAME");
    ASSERT_EQ(target.StartAction.ScriptCount(), 1);
    EXPECT_EQ(target.StartAction.Scripts(0).ID, 13);
    EXPECT_EQ(target.StartAction.Scripts(0).Parameter().Items(0).AsText(), "intro.htm");
    EXPECT_EQ(target.HtmlEntryPage, "entry.htm");
    // the clipboard carries the package bytes exactly
    const QByteArray held = QGuiApplication::clipboard()->mimeData()->data("VelmoraPRJX");
    // The source is saved a second time here, so saving an unchanged project must give the same
    // bytes each time.
    EXPECT_EQ(std::vector<uint8_t>(held.begin(), held.end()), source.SaveToBytes());
}

TEST(ProjectClipboard, PasteWithoutAProjectLeavesTheProject) {
    EnsureQtApplication();
    QGuiApplication::clipboard()->setText("just text");
    EXPECT_FALSE(ClipboardHasProject());
    TJigsawProject2 target;
    // A title set beforehand shows whether a refused paste cleared or overwrote the project.
    target.Title = "Mine";
    EXPECT_FALSE(PasteProjectFromClipboard(target));
    EXPECT_EQ(target.Title, "Mine");
}

} // namespace
