/*
 * Drives the jigsaw application from project to played game on fake services, sound devices and a
 * fake paint box, and checks what it builds, plays and reports. The fixture attaches the shared
 * graphic engine to a fake parent, gives the application the resulting paint box as its client
 * area and records the callbacks in counters and a progress list. A test fills in Project first
 * and then calls Play, which hands the project over, prepares a generated picture and starts the
 * game. Tests move time on by driving the fake timer, and send a press in through the paint box's
 * events.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeGui.h"
#include "fakes/FakeServices.h"
#include "fakes/FakeSound.h"
#include "gui/uQXGraphicEngine.h"
#include "jigsaw/uQXJigsawApplication.h"
#include "package/uJigsawDataType.h"
#include "pieces/TemplateGenerator.h"
#include "platform/BmpCodec.h"

namespace {

// A picture with some detail, so the pieces are not all alike.
TBitmap32 TestPicture(int W, int H) {
    // The casts wrap at 256: pixel (300, 10) gets red 44, green 10 and blue 38.
    TBitmap32 b(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
    return b;
}

// The template block of a small generated library, as a package stores it.
const std::vector<uint8_t>& TemplateBlock() {
    // Built on the first call and kept for the whole run, so the tests share one library; SetUp
    // writes its bytes into each fresh Project.
    static const std::vector<uint8_t> block = [] {
        TQXJigsawPieceCollection library;
        TTemplateGeneratorOptions options;
        options.GridSizes = {{48, 48}, {30, 30}};
        options.TemplatesPerOrientation = 2;
        GenerateTemplateLibrary(library, options);
        TMemoryStream s;
        library.SaveToStream(s);
        return s.Bytes();
    }();
    return block;
}

// The record and its format are stored apart under the same ID, and a sound added with sfNone is
// not bound. The data is just the four letters RIFF, which is enough for the fake devices.
void AddSound(TJigsawProject2& Project, uint32_t ID, uint8_t Format = sfWAV) {
    auto sound = std::make_unique<TSoundRecord>();
    sound->ID = ID;
    sound->Name = "sound " + std::to_string(ID);
    sound->Data.Write("RIFF", 4);
    Project.Sounds.push_back(std::move(sound));
    Project.SoundFormats.Add(int32_t(ID), Format);
}

// Finds the group numbered G or appends it. The reference is to the heap object held by the
// unique_ptr, so it stays valid when SoundGroups grows.
TSoundGroup& Group(TJigsawProject2& Project, int32_t G) {
    for (auto& g : Project.SoundGroups)
        if (g->Group == G) return *g;
    Project.SoundGroups.push_back(std::make_unique<TSoundGroup>());
    Project.SoundGroups.back()->Group = G;
    return *Project.SoundGroups.back();
}

// The application gets MainWindow and Project by pointer, so both are declared ahead of App and
// outlive it. TearDown drops App before the engine is detached, while its client area is still
// there.
class JigsawApplicationTest : public ::testing::Test {
protected:
    static constexpr int kClientW = 640, kClientH = 480;

    TFakeServices Fakes;
    TFakeMediaDevices Devices;
    TFakePaintBoxParent Parent;
    // Not owned: taken from Parent right after the engine attaches to it, null until then.
    TFakePaintBox* Box = nullptr;
    TObject MainWindow;
    TJigsawProject2 Project;
    TQXApplicationPtr<TQXJigsawApplication> App;
    int Wins = 0, TimeOuts = 0, ClockTicks = 0;
    // One call of OnProgress. Preparing n pieces gives n + 2 of them: the begin, one for each
    // piece, and the end.
    struct TProgress {
        uint8_t Kind;
        std::string Message;
        int32_t Position;
    };
    std::vector<TProgress> Progress;

    void SetUp() override {
        GraphicEngine().Attach(Parent);
        Box = Parent.Last;
        GraphicEngine().SetSize(kClientW, kClientH);
        Project.PieceTemplates.Write(TemplateBlock().data(), int64_t(TemplateBlock().size()));
        Project.Flags = pfPreviewVisible;
        App = TQXCustomApplicationClient::Create<TQXJigsawApplication>();
        App->SetMainWindow(&MainWindow);
        App->SetClientArea(Box);
        App->WinHandler = [this](TObject*) { ++Wins; };
        App->OnTimeOut = [this](TObject* Sender) {
            EXPECT_EQ(Sender, App.get());
            ++TimeOuts;
        };
        App->OnClockTick = [this](TObject*) { ++ClockTicks; };
        App->OnProgress = [this](TObject*, uint8_t Kind, const std::string& Message,
                                 const std::vector<TQXVariant>&, int32_t Position) {
            Progress.push_back({Kind, Message, Position});
        };
    }
    void TearDown() override {
        App.reset();
        GraphicEngine().Detach();
    }

    // A game of the test picture at level 1.
    void Play(int W = 400, int H = 300) {
        // The project goes in before the game is prepared, so a test must set its sounds, flags
        // and limits before it calls Play. After a ResetGame, Play may be called again on the same
        // App.
        App->SetProject(&Project);
        TGameStart start;
        start.Picture = TestPicture(W, H);
        start.Difficulty = 1;
        App->PrepareGame(std::move(start));
        App->StartGame();
    }
    // The cast is unchecked and relies on the application's timer being a fake one.
    TFakeWindowTimer& Clock() { return static_cast<TFakeWindowTimer&>(App->Timer()); }
    TQXSoundEventItem* Sound(int32_t Event) { return App->SoundEvents()->FindSound(Event); }
    // The event must be bound, as the result of FindSound is used without a null check.
    TFakeMediaDevice& Device(int32_t Event) {
        return *static_cast<TFakeMediaDevice*>(Sound(Event)->Player()->Device());
    }
};

// Groups 0, 8 and 9 give the events 1, 101 and 100. Sound 12 comes first in two groups and so is
// bound twice, while 13, second in group 9, gets no event. Groups 7, 1 and 6 add nothing, each for
// its own reason: an ID without a sound, a group that is not bound, and a sound without a format.
TEST_F(JigsawApplicationTest, SoundsAreBoundPerGroupByTheGroupsFirstSound) {
    AddSound(Project, 11);         // music
    AddSound(Project, 12);         // turned and clicked
    AddSound(Project, 13);         // only second in its group
    AddSound(Project, 14);         // "Open Puzzle" is not bound
    AddSound(Project, 15, sfNone); // no known format: skipped
    Group(Project, 0).SoundIDs = {11};
    Group(Project, 8).SoundIDs = {12};
    Group(Project, 9).SoundIDs = {12, 13};
    Group(Project, 7).SoundIDs = {99}; // names no sound
    Group(Project, 1).SoundIDs = {14};
    Group(Project, 6).SoundIDs = {15};
    Play();

    std::vector<int> events;
    for (int i = 0; i < App->SoundEvents()->Count(); ++i)
        events.push_back(App->SoundEvents()->Items(i).EventID());
    EXPECT_EQ(events, (std::vector<int>{1, 101, 100}));
    EXPECT_EQ(App->MusicEvent(), 1);
    EXPECT_TRUE(Sound(1)->Playing()); // started with the game, looping
    EXPECT_TRUE(Sound(1)->Player()->Continue());
}

// The value -1 means no music. The missing group 0 does not keep the other groups from being
// bound: the one event counted is that of group 9.
TEST_F(JigsawApplicationTest, WithoutABackgroundSoundThereIsNoMusic) {
    AddSound(Project, 12);
    Group(Project, 9).SoundIDs = {12};
    Play();
    EXPECT_EQ(App->MusicEvent(), -1);
    EXPECT_EQ(App->SoundEvents()->Count(), 1);
}

// The music is bound even with the sound off, and only its playing is held back. Turning the sound
// on during the game therefore starts it without a new preparation.
TEST_F(JigsawApplicationTest, TheProjectsSoundSettingIsTaken) {
    AddSound(Project, 11);
    Group(Project, 0).SoundIDs = {11};
    Project.SoundOn = false;
    Play();
    EXPECT_FALSE(App->SoundOn());
    EXPECT_FALSE(Sound(1)->Playing());
    App->SetSoundOn(true);
    EXPECT_TRUE(Sound(1)->Playing());
}

// Time moves on at ticks 1, 101 and 201: the first tick counts at once, and each later second
// takes a hundred more.
TEST_F(JigsawApplicationTest, TheClockCountsUpAHundredTicksASecondFromTheFirstTick) {
    Play();
    EXPECT_EQ(App->Time, 0);
    Clock().Fire();
    EXPECT_EQ(App->Time, 1);
    EXPECT_EQ(ClockTicks, 1);
    for (int i = 0; i < 99; ++i)
        Clock().Fire();
    EXPECT_EQ(App->Time, 1);
    Clock().Fire();
    EXPECT_EQ(App->Time, 2);
    EXPECT_EQ(ClockTicks, 2);
    // These are ticks 102 to 201, and the last of them takes Time from 2 to 3.
    EXPECT_EQ(Clock().Elapse(1000), 100); // ten milliseconds a tick
    EXPECT_EQ(App->Time, 3);

    // On a running clock 5000 ms would be 500 ticks and add five seconds.
    App->SetClockStopped(true);
    Clock().Elapse(5000);
    EXPECT_EQ(App->Time, 3);
    EXPECT_EQ(TimeOuts, 0);
}

// With a limit of 5 the time drops at ticks 1, 101, 201 and 301, to 4, 3, 2 and 1, and the 401st
// tick reaches 0. The loop fires the first 400, numbered from 0, so the single tick after it is
// number 400.
TEST_F(JigsawApplicationTest, ACountDownGameIsLostAtTheTickThatReachesZero) {
    AddSound(Project, 11);
    AddSound(Project, 16);
    Group(Project, 0).SoundIDs = {11};
    Group(Project, 5).SoundIDs = {16};
    Project.CountDown = true;
    Project.TimeLimit = 5;
    Play();
    EXPECT_EQ(App->Time, 5);

    std::vector<int32_t> seen;
    // Takes the place of the fixture's handler, so ClockTicks does not count from here on.
    App->OnClockTick = [&](TObject*) { seen.push_back(App->Time); };
    for (int tick = 0; tick < 400; ++tick)
        Clock().Fire();
    EXPECT_EQ(seen, (std::vector<int32_t>{4, 3, 2, 1}));
    EXPECT_EQ(TimeOuts, 0);
    Clock().Fire(); // tick 400
    // Zero is still passed to OnClockTick, and the same tick ends the game: the clock and the
    // board stop, the music falls silent and event 106 plays once without looping.
    EXPECT_EQ(seen.back(), 0);
    EXPECT_EQ(TimeOuts, 1);
    EXPECT_TRUE(App->ClockStopped);
    EXPECT_EQ(App->Time, 0);
    EXPECT_EQ(App->Board()->RunState(), lsStopped);
    EXPECT_FALSE(Sound(1)->Playing());
    EXPECT_EQ(Device(106).Count("Play"), 1);
    EXPECT_FALSE(Sound(106)->Player()->Continue());

    // Another 300 ticks' worth of time must not report the loss a second time.
    Clock().Elapse(3000);
    EXPECT_EQ(TimeOuts, 1);
}

TEST_F(JigsawApplicationTest, PiecesAreMadeWithProgressAndTheBoardGetsThem) {
    Play();
    TQXJigsawBoard* board = App->Board();
    ASSERT_NE(board, nullptr);
    const int cols = App->PieceCollection().Columns(), rows = App->PieceCollection().Rows();
    const int total = cols * rows;
    EXPECT_GE(total, 9);
    EXPECT_EQ(board->ColCount(), cols);
    EXPECT_EQ(board->RowCount(), rows);
    EXPECT_EQ(board->Width(), kClientW);
    EXPECT_EQ(board->Height(), kClientH);
    EXPECT_EQ(board->CellWidth, App->PieceCollection().BoardPicture.Width() / cols);
    EXPECT_EQ(board->RunState(), lsRunning);
    EXPECT_EQ(board->Application(), App.get());

    // Index 0 is the begin, 1 to total are the pieces and total + 1 is the end, so Progress[total]
    // belongs to the last piece and stands at 100.
    ASSERT_EQ(Progress.size(), size_t(total) + 2);
    EXPECT_EQ(Progress.front().Kind, pkBegin);
    EXPECT_EQ(Progress.front().Message, "Creating pieces");
    EXPECT_EQ(Progress[1].Message, "1 of " + std::to_string(total));
    EXPECT_EQ(Progress[size_t(total)].Position, 100);
    EXPECT_EQ(Progress.back().Kind, pkEnd);
    EXPECT_EQ(Progress.back().Message, "Finish");

    // Rotation is on: every turn is coded, the dealt turn has its shadow.
    for (const auto& row : board->Pieces())
        for (const TPiece& p : row) {
            for (int k = 0; k < 4; ++k)
                EXPECT_FALSE(p.Images[size_t(k)].empty());
            EXPECT_FALSE(p.Shadows[p.Rotation].empty());
            EXPECT_LT(p.X, kClientW);
        }
}

// Images 1 to 3 stay empty here, so with NoRotation set a piece's image can be taken at index 0
// only.
TEST_F(JigsawApplicationTest, WithoutRotationEveryPieceHasOneImageAndNoTurn) {
    Project.NoRotation = true;
    Play();
    for (const auto& row : App->Board()->Pieces())
        for (const TPiece& p : row) {
            EXPECT_EQ(p.Rotation, 0);
            EXPECT_FALSE(p.Images[0].empty());
            for (int k = 1; k < 4; ++k)
                EXPECT_TRUE(p.Images[size_t(k)].empty());
        }
    EXPECT_TRUE(App->Board()->NoRotation);
}

TEST_F(JigsawApplicationTest, TheScreenIsBuiltInItsOrder) {
    Play();
    TQXGUIWorkspace* ws = App->Workspace();
    // The preview control is not among the four: it lies inside the preview form, and its Left and
    // Top are measured from there.
    ASSERT_EQ(ws->ChildCount(), 4);
    EXPECT_EQ(ws->Child(0), App->PreviewForm());
    EXPECT_EQ(ws->Child(1), App->Board());
    EXPECT_EQ(ws->Child(2), App->GuideImage());
    EXPECT_EQ(ws->Child(3), App->BackgroundShape());
    EXPECT_TRUE(ws->Enabled());
    EXPECT_EQ(App->BackgroundShape()->BackgroundColor, 0xFF7F7F7Fu);
    EXPECT_EQ(App->BackgroundShape()->Width(), kClientW);

    const TQXGUIAnimatedImage* guide = App->GuideImage();
    EXPECT_EQ(guide->Width(), App->PieceCollection().BoardPicture.Width());
    // Halves are whole numbers, so an odd remainder leaves the extra pixel on the right or bottom:
    // a guide 397 wide would get 121 on its left and 122 on its right.
    EXPECT_EQ(guide->Left(), (kClientW - guide->Width()) / 2);
    EXPECT_EQ(guide->Top(), (kClientH - guide->Height()) / 2);
    EXPECT_FALSE(guide->Visible()); // the project's guide flag is off
    EXPECT_TRUE(App->ToggleGuide());
    EXPECT_TRUE(guide->Visible());

    // 400 x 300 at preview scale 3.
    TQXGUIForm* preview = App->PreviewForm();
    // The picture is shown at 0.3 of its size, 120 x 90. The form adds 4 on either side (4 + 120 +
    // 4 = 128), 31 above and 5 below (31 + 90 + 5 = 126).
    EXPECT_EQ(preview->Caption(), "Preview");
    EXPECT_TRUE(preview->Visible());
    EXPECT_EQ(preview->Left(), 20);
    EXPECT_EQ(preview->Width(), 128);
    EXPECT_EQ(preview->Height(), 126);
    EXPECT_EQ(App->PreviewControl()->Left(), 4);
    EXPECT_EQ(App->PreviewControl()->Top(), 31);
    EXPECT_EQ(App->PreviewControl()->Width(), 120);
    EXPECT_EQ(App->PreviewControl()->Height(), 90);
    EXPECT_TRUE(App->PreviewControl()->Stretched());

    // Something was drawn and shown.
    EXPECT_FALSE(Box->Invalidations.empty());
}

// With no ResetGame in between, the controls of the first preparation are still there when the
// second begins. If they were merely added again, the workspace would hold eight children.
TEST_F(JigsawApplicationTest, PreparingAgainWithoutAResetKeepsOneOfEachControl) {
    Play();
    App->StopGame();
    App->PrepareGame(TGameStart{App->Picture, "", 1, nullptr});
    App->StartGame();
    EXPECT_EQ(App->Workspace()->ChildCount(), 4);
}

TEST_F(JigsawApplicationTest, TheGuideIsDrawnInItsStyle) {
    struct TCase {
        uint8_t Style;
        bool Opaque;
    };
    for (TCase c :
         {TCase{gsColor, true}, TCase{gsGrey, true}, TCase{gsPicture, true}, TCase{gsNone, false}}) {
        SCOPED_TRACE(int(c.Style));
        Project.GuideStyle = c.Style;
        // A TColor keeps red in its lowest byte, which is why this value is expected as
        // Color32(255, 0, 0).
        Project.GuideColor = 0x0000FF; // red
        Play();
        // The middle of the first piece lies inside it, away from the edges.
        // (the collection keeps the places; the board, the pieces' size)
        const TQXPuzzlePieceItem& item = App->PieceCollection().Piece(0);
        const TPiece& first = App->Board()->Piece(0, 0);
        // These are places in the board picture, not in the client area. The guide is as wide as
        // that picture and uses the same places, so one pair of coordinates serves both.
        const int x = item.X + first.Width / 2, y = item.Y + first.Height / 2;
        const TColor32 got = App->GuideImage()->Image.Pixel(x, y);
        const TColor32 picture = App->PieceCollection().BoardPicture.Pixel(x, y);
        if (!c.Opaque) {
            // The whole value is zero, alpha included, so the guide shows nothing here.
            EXPECT_EQ(got, 0u);
        } else if (c.Style == gsColor) {
            EXPECT_EQ(got, Color32(255, 0, 0));
        } else if (c.Style == gsGrey) {
            // The plain mean of the three channels, rounded down: 10, 20 and 31 give 61 / 3 = 20.
            const uint8_t g =
                uint8_t((RedComponent(picture) + GreenComponent(picture) + BlueComponent(picture)) / 3);
            EXPECT_EQ(got, Color32(g, g, g));
        } else {
            // The picture's own colour with its alpha forced to full.
            EXPECT_EQ(got, picture | 0xFF000000u);
        }
        // The board goes with the reset, so the reference to its first piece must not be used
        // after this; the next round fetches it anew.
        App->ResetGame();
    }
}

TEST_F(JigsawApplicationTest, AWallpaperTakesItsLayoutFromItsSetting) {
    TPictureRecord& wallpaper = Project.AddPicture(pkWallpaper, 0x10000);
    // At 8 x 6 the picture repeats 80 times each way to cover 640 x 480, and the corner pixel read
    // at the end, (639, 479), is the last pixel of the last repeat.
    TBitmap32 small(8, 6);
    small.Clear(Color32(0, 128, 0));
    const std::vector<uint8_t> bmp = EncodeBmp(small, TBmpBitDepth::bd24);
    wallpaper.Data.Write(bmp.data(), int64_t(bmp.size()));
    // An index into Pictures, not the picture's ID; the wallpaper was appended last. Its setting,
    // in contrast, is looked up by the ID.
    Project.WallpaperIndex = int32_t(Project.Pictures.size()) - 1;
    ASSERT_NE(Project.FindWallpaperSetting(0x10000), nullptr);
    Project.FindWallpaperSetting(0x10000)->Mode = 2;
    Play();
    ASSERT_NE(App->WallpaperImage(), nullptr);
    EXPECT_EQ(App->BackgroundShape(), nullptr);
    EXPECT_EQ(App->WallpaperImage()->Layout(), alTiled);
    EXPECT_EQ(App->WallpaperImage()->Width(), kClientW);
    EXPECT_EQ(App->Workspace()->Child(App->Workspace()->ChildCount() - 1), App->WallpaperImage());
    // Tiled: the green picture everywhere.
    EXPECT_EQ(App->WallpaperImage()->Image.Pixel(kClientW - 1, kClientH - 1), Color32(0, 128, 0));
}

TEST_F(JigsawApplicationTest, EdgesOnlyHidesLooseInnerPiecesOnlyWhileRunning) {
    Play();
    TQXJigsawBoard* board = App->Board();
    // Below 3 x 3 the board has no inner piece, and there would be nothing to hide.
    ASSERT_GE(board->ColCount(), 3);
    ASSERT_GE(board->RowCount(), 3);
    board->Piece(1, 1).Joined = true;

    App->PauseGame();
    App->SetEdgesOnly(true);
    // A request made during a pause is dropped, not kept for later: it has to be made again after
    // the resume.
    EXPECT_FALSE(App->EdgesOnly());
    EXPECT_TRUE(board->Piece(2, 1).Visible);
    App->ResumeGame();

    App->SetEdgesOnly(true);
    EXPECT_TRUE(App->EdgesOnly());
    for (int r = 0; r < board->RowCount(); ++r)
        for (int c = 0; c < board->ColCount(); ++c) {
            // Inner means in neither the first nor the last row or column. On a board of 4 x 3
            // these are (1, 1) and (2, 1); the first is joined and stays visible, the second is
            // hidden.
            const bool inner = r > 0 && c > 0 && r < board->RowCount() - 1 && c < board->ColCount() - 1;
            const bool joined = c == 1 && r == 1;
            EXPECT_EQ(board->Piece(c, r).Visible, !inner || joined) << c << "," << r;
        }
    App->SetEdgesOnly(false);
    for (const auto& row : board->Pieces())
        for (const TPiece& p : row)
            EXPECT_TRUE(p.Visible);
}

// PreviewHidden remembers that the pause itself hid the form. The resume goes by it, so it can
// tell that case from a form that was closed before.
TEST_F(JigsawApplicationTest, PauseHidesThePreviewAndResumeShowsItAgain) {
    Play();
    App->PauseGame();
    EXPECT_FALSE(App->PreviewForm()->Visible());
    EXPECT_TRUE(App->PreviewHidden);
    EXPECT_EQ(App->Board()->RunState(), lsPaused);
    App->ResumeGame();
    EXPECT_TRUE(App->PreviewForm()->Visible());
    EXPECT_FALSE(App->PreviewHidden);
    EXPECT_EQ(App->Board()->RunState(), lsRunning);

    // A preview the user closed stays closed.
    App->PreviewForm()->SetVisible(false);
    // The form is already hidden here, so the pause must not count it as its own doing, or the
    // resume would open it again.
    App->PauseGame();
    App->ResumeGame();
    EXPECT_FALSE(App->PreviewForm()->Visible());
}

// The win stops the music and starts event 107, which loops, unlike event 106 of a lost game.
TEST_F(JigsawApplicationTest, TheBoardsWinIsPassedOnWithTheWinSound) {
    AddSound(Project, 11);
    AddSound(Project, 17);
    Group(Project, 0).SoundIDs = {11};
    Group(Project, 6).SoundIDs = {17};
    Play();
    App->Board()->DoWin();
    EXPECT_EQ(Wins, 1);
    EXPECT_FALSE(Sound(1)->Playing());
    EXPECT_TRUE(Sound(107)->Playing());
    EXPECT_TRUE(Sound(107)->Player()->Continue());
}

TEST_F(JigsawApplicationTest, APressOnAPieceReachesTheBoardThroughThePaintBox) {
    AddSound(Project, 12);
    Group(Project, 9).SoundIDs = {12};
    Project.Flags = 0; // no preview in the way
    Play();
    TQXJigsawBoard* board = App->Board();
    const TPiece& p = board->Pieces()[1][1];
    // The middle is taken from the image size at the piece's present turn, since a quarter turn
    // swaps width and height.
    const int x = p.X + p.ImageWidth(p.Rotation) / 2, y = p.Y + p.ImageHeight(p.Rotation) / 2;
    ASSERT_NE(board->HitTest(x, y), nullptr);
    // The press has to pass from the paint box through the workspace to the board. Event 100
    // sounding once and a selected piece show that it arrived; the release below must empty the
    // selection again.
    Box->Events().OnMouseDown(TMouseButton::mbLeft, ssLeft, x, y);
    EXPECT_EQ(Device(100).Count("Play"), 1);
    EXPECT_GT(board->SelectedCount(), 0);
    Box->Events().OnMouseUp(TMouseButton::mbLeft, 0, x, y);
    EXPECT_EQ(board->SelectedCount(), 0);
}

TEST_F(JigsawApplicationTest, ASavedGameIsRebuiltAtItsSavedPlaces) {
    Play();
    // Move and join a few pieces, then save.
    TPieces& pieces = App->Board()->Pieces();
    pieces[0][0].X = 5;
    pieces[0][0].Y = 6;
    pieces[0][0].Joined = true;
    // Pieces() is indexed by row first, so this is column 1 of row 0, the piece that Piece(1, 0)
    // names.
    pieces[0][1].Rotation = 2;
    TJigsawFile saved;
    for (const auto& row : pieces)
        for (const TPiece& p : row)
            saved.Records.push_back(RecordFromPiece(p));
    saved.ColCount = App->Board()->ColCount();
    saved.RowCount = App->Board()->RowCount();
    saved.Time = 42;
    saved.Difficulty = 1;
    // A copy of its own, because ResetGame empties App->Picture and the saved game needs the same
    // picture to give the same grid.
    const TBitmap32 picture = App->Picture;
    App->StopGame();
    App->ResetGame();

    // The level passed is 0, so the 1 found below can only come from the saved game.
    App->PrepareGame(TGameStart{picture, "", 0, &saved});
    App->StartGame();
    EXPECT_EQ(App->Time, 42);
    EXPECT_EQ(App->Difficulty(), 1); // the saved game's level
    EXPECT_TRUE(App->Restoring());
    const TPieces& rebuilt = App->Board()->Pieces();
    ASSERT_EQ(rebuilt.size(), size_t(saved.RowCount));
    EXPECT_EQ(rebuilt[0][0].X, 5);
    EXPECT_EQ(rebuilt[0][0].Y, 6);
    EXPECT_TRUE(rebuilt[0][0].Joined);
    // A joined piece gets its shadow for all four turns, a loose one just for the turn it has, as
    // the piece turned to 2 shows below.
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(rebuilt[0][0].Shadows[size_t(k)].empty()) << k;
    EXPECT_EQ(rebuilt[0][1].Rotation, 2);
    EXPECT_TRUE(rebuilt[0][1].Shadows[0].empty());
    EXPECT_FALSE(rebuilt[0][1].Shadows[2].empty());
}

TEST_F(JigsawApplicationTest, ASavedGameOfAnotherGridIsRefused) {
    Play();
    TJigsawFile saved;
    saved.Difficulty = 1;
    saved.Records.resize(3); // the picture gives more pieces than that
    App->StopGame();
    App->ResetGame();
    // The first game also ended its report with "Finish". Without the clear, the checks below
    // would pass on that old entry.
    Progress.clear();
    EXPECT_THROW(App->PrepareGame(TGameStart{TestPicture(400, 300), "", 0, &saved}), EPieceTemplateError);
    ASSERT_FALSE(Progress.empty());
    EXPECT_EQ(Progress.back().Kind, pkEnd); // the progress report is closed
    EXPECT_EQ(Progress.back().Message, "Finish");
}

TEST_F(JigsawApplicationTest, PreconditionsFailWithTheirMessages) {
    // Fails the test if f throws nothing. The text must match letter for letter, so the spelling
    // in the expected messages follows the application's own.
    auto expectAssertion = [](auto&& f, const std::string& message) {
        try {
            f();
            ADD_FAILURE() << "no assertion for " << message;
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Message(), message);
            EXPECT_EQ(e.SourceName(), "shared\\jigsaw\\uQXJigsawApplication");
        }
    };
    auto bare = TQXCustomApplicationClient::Create<TQXJigsawApplication>();
    expectAssertion([&] { bare->SetProject(&Project); }, "Setting project need client area");
    // The bare application lacks both a client area and a picture. The message shows that the
    // client area is checked first.
    expectAssertion([&] { bare->PrepareGame(TGameStart{}); }, "Client Area not defined");
    App->SetProject(&Project);
    expectAssertion([&] { App->PrepareGame(TGameStart{}); }, "Bitmap not spesified");
}

// After a reset the application is ready for another game without being created again: controls,
// picture, area and tick count are back at their empty state, and the Play at the end builds a new
// board.
TEST_F(JigsawApplicationTest, ResetClearsTheScreenAndTheGame) {
    Play();
    App->StopGame();
    EXPECT_TRUE(App->ClockStopped);
    App->ResetGame();
    EXPECT_EQ(App->Workspace()->ChildCount(), 0);
    EXPECT_EQ(App->Board(), nullptr);
    EXPECT_EQ(App->PreviewForm(), nullptr);
    EXPECT_TRUE(App->Picture.Empty());
    EXPECT_EQ(App->AreaRight, 0);
    EXPECT_FALSE(App->Restoring());
    EXPECT_EQ(App->TickCount(), 0u);
    // And a new game can follow.
    Play();
    EXPECT_NE(App->Board(), nullptr);
}

} // namespace
