/*
 * Drives a games application through fakes: handlers called on a paint box, notifications, and
 * game state calls go in, and the tests check what the control tree, the saved handlers, the fake
 * media devices and the progress callback receive. The recording control and the test application
 * write to one log, so the order between an announced move and its routing shows up in it.
 * SetClientArea is the turning point in most tests: handlers put on the box before it become the
 * saved ones, and calls made on the box after it pass through the application.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "application/uQXGamesApplication.h"
#include "fakes/FakeGui.h"
#include "fakes/FakeServices.h"
#include "fakes/FakeSound.h"
#include "gui/uQXAppControlLayer.h"

namespace {

// One entry of the shared log. A key entry keeps the key code in X and leaves Y and Button at 0.
// Move announcements use a third What, "512", with the notification's two values in X and Y and
// the rest 0.
struct TRouted {
    std::string What; // "mouse" or "key"
    int32_t X, Y, Kind, Shift, Button;
    friend bool operator==(const TRouted&, const TRouted&) = default;
    // GoogleTest finds this by argument-dependent lookup, so a failed comparison prints readable
    // entries instead of raw bytes.
    friend void PrintTo(const TRouted& r, std::ostream* os) {
        *os << r.What << "(" << r.X << "," << r.Y << " kind " << r.Kind << " shift " << r.Shift << " button "
            << r.Button << ")";
    }
};

// A control covering the screen that records what the tree hands it.
class TRecordingControl : public TQXGUIControl {
public:
    // Log is used without a null check, so it has to be set before the first event is routed;
    // SetUp does that right after creating the control.
    void MouseEvent(TPoint P, int32_t Kind, int32_t Shift, int32_t Button) override {
        Log->push_back({"mouse", P.X, P.Y, Kind, Shift, Button});
    }
    void KeyEvent(int32_t Key, int32_t Kind, int32_t Shift) override {
        Log->push_back({"key", Key, 0, Kind, Shift, 0});
    }
    // Not owned. It points at the application's own log, which is what puts routed events and
    // "512" entries into one sequence.
    std::vector<TRouted>* Log = nullptr;
};

// Notes the lifecycle calls a layer gets. Each entry is added after the base method returns, and
// Calls must be set before PrepareGame, which leads to Start.
class TRecordingLayer : public TQXAppControlLayerItem {
public:
    void Start() override {
        TQXAppControlLayerItem::Start();
        Calls->push_back("Start");
    }
    void Restart() override {
        TQXAppControlLayerItem::Restart();
        Calls->push_back("Restart");
    }
    std::vector<std::string>* Calls = nullptr;
};

class TTestGamesApp : public TQXCustomGamesApplication {
public:
    // The base runs first, then the root workspace is made with the same 200 x 100 size that the
    // fixture gives the box and the control.
    void AfterCreate() override {
        TQXCustomGamesApplication::AfterCreate();
        FWorkspace = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
        FWorkspace->SetSize(200, 100);
        FWorkspace->SetEnabled(true);
    }
    // The base teardown still finds the workspace; the tree is released afterwards, while Log,
    // which the control points to, still exists.
    void BeforeDestroy() override {
        TQXCustomGamesApplication::BeforeDestroy();
        FWorkspace.reset();
    }
    // The values are logged before ShiftMoves alters them. V1 is a reference, so the change
    // travels back to the sender: a move to X 16 is logged as 16 and returns as 17.
    void HandleNotification(int32_t Msg, int32_t& V1, int32_t& V2) override {
        TQXCustomGamesApplication::HandleNotification(Msg, V1, V2);
        if (Msg == QXM_MOUSEMOVE) {
            Log.push_back({"512", V1, V2, 0, 0, 0});
            if (ShiftMoves) V1 += 1;
        }
    }
    void DropWorkspace() { FWorkspace.reset(); }
    std::vector<TRouted> Log;
    bool ShiftMoves = false;
};

// Members are built in declaration order and destroyed in reverse, so the fakes, the box and the
// main window exist before App is created and outlive it.
class GamesApplicationTest : public ::testing::Test {
protected:
    TFakeServices Fakes;
    TFakeMediaDevices Devices;
    TFakePaintBox Box;
    TObject MainWindow;
    TQXApplicationPtr<TTestGamesApp> App = TQXCustomApplicationClient::Create<TTestGamesApp>();
    TRecordingControl* Control = nullptr;

    // The client area is left unset on purpose: tests first install the handlers they want saved,
    // and one test needs PrepareGame to run without an area.
    void SetUp() override {
        Box.SetSize(200, 100);
        App->SetMainWindow(&MainWindow);
        Control = TQXGUIObject::Create<TRecordingControl>(App->Workspace());
        Control->Log = &App->Log;
        Control->SetSize(200, 100);
    }

    // One sound per event, prepared as a game would prepare it.
    TQXSoundEventItem& Sound(int32_t Event) {
        // The event must have been added before, since the result is returned as a reference.
        TQXSoundEventItem* item = App->SoundEvents()->FindSound(Event);
        EXPECT_NE(item, nullptr);
        return *item;
    }
    // Ends with PrepareAll because Device() goes through the sound's player. An empty list adds
    // nothing and just runs that step.
    void AddSounds(std::initializer_list<int32_t> Events) {
        for (int32_t e : Events) {
            TMemoryStream data(std::vector<uint8_t>{'R', 'I', 'F', 'F'});
            App->AddSound(e, data, TQXSoundFormat::qxsfWAV);
        }
        App->SoundEvents()->PrepareAll();
    }
    // The cast is unchecked and relies on the players getting their devices from the fixture's
    // fake media devices.
    TFakeMediaDevice& Device(int32_t Event) {
        return *static_cast<TFakeMediaDevice*>(Sound(Event).Player()->Device());
    }
};

TEST_F(GamesApplicationTest, RoutedMouseEventsReachTheTreeFirstAndThenTheSavedHandlers) {
    std::vector<std::string> order;
    Box.Events().OnMouseUp = [&](TMouseButton B, TShiftState S, int X, int Y) {
        order.push_back("saved up");
        EXPECT_EQ(B, TMouseButton::mbMiddle);
        EXPECT_EQ(S, ssShift | ssAlt);
        EXPECT_EQ(X, 5);
        order.push_back(App->Log.empty() ? "tree not reached" : "tree reached");
    };
    int enters = 0;
    Box.Events().OnMouseEnter = [&] { ++enters; };
    Box.Events().OnMouseLeave = [&] { ++enters; };
    // Has to follow the assignments above, because this call swaps in the application's handlers
    // and keeps the current ones as the saved ones.
    App->SetClientArea(&Box);

    // No handler was saved for OnMouseDown, so the presses also cover routing with nothing to pass
    // on to.
    Box.Events().OnMouseDown(TMouseButton::mbMiddle, ssCtrl, 3, 4);
    Box.Events().OnMouseUp(TMouseButton::mbMiddle, ssShift | ssAlt, 5, 6);
    Box.Events().OnMouseDown(TMouseButton::mbLeft, 0, 7, 8);
    Box.Events().OnMouseDown(TMouseButton::mbRight, 0, 9, 9);
    Box.Events().OnMouseEnter();
    Box.Events().OnMouseLeave();

    EXPECT_EQ(order, (std::vector<std::string>{"saved up", "tree reached"}));
    EXPECT_EQ(enters, 0); // enter and leave do not call the saved handlers
    // Six calls give five entries: leaving adds none, and entering is reported at -1,-1. Middle
    // and right both arrive as gmbOther, while left keeps its own value.
    EXPECT_EQ(App->Log, (std::vector<TRouted>{
                            {"mouse", 3, 4, gmkPress, gssCtrl, gmbOther},
                            {"mouse", 5, 6, gmkRelease, gssShift | gssAlt, gmbOther},
                            {"mouse", 7, 8, gmkPress, 0, gmbLeft},
                            {"mouse", 9, 9, gmkPress, 0, gmbOther},
                            {"mouse", -1, -1, gmkEnter, 0, 0},
                        }));
}

// Each move is first announced as a notification and then routed. The held button comes from the
// shift state: left gives gmbLeft, right gives gmbOther, and middle gives 0, unlike a middle
// press, which gives gmbOther.
TEST_F(GamesApplicationTest, MovesAreAnnouncedAndCarryTheHeldButton) {
    int savedMoves = 0;
    Box.Events().OnMouseMove = [&](TShiftState, int, int) { ++savedMoves; };
    App->SetClientArea(&Box);
    Box.Events().OnMouseMove(ssLeft, 10, 11);
    Box.Events().OnMouseMove(ssRight | ssShift, 12, 13);
    Box.Events().OnMouseMove(ssMiddle, 14, 15);
    App->ShiftMoves = true; // a handler that changes X stops the move
    Box.Events().OnMouseMove(0, 16, 17);
    // The stopped fourth move still reaches the saved handler, so the count is 4 although the log
    // holds three mouse entries and ends with the announcement at 16,17.
    EXPECT_EQ(savedMoves, 4);
    EXPECT_EQ(App->Log, (std::vector<TRouted>{
                            {"512", 10, 11, 0, 0, 0},
                            {"mouse", 10, 11, gmkMove, 0, gmbLeft},
                            {"512", 12, 13, 0, 0, 0},
                            {"mouse", 12, 13, gmkMove, gssShift, gmbOther},
                            {"512", 14, 15, 0, 0, 0},
                            {"mouse", 14, 15, gmkMove, 0, 0},
                            {"512", 16, 17, 0, 0, 0},
                        }));
}

TEST_F(GamesApplicationTest, KeysAreRoutedBeforeTheSavedHandlers) {
    std::vector<int> saved;
    Box.Events().OnKeyDown = [&](uint16_t& Key, TShiftState) { saved.push_back(Key); };
    Box.Events().OnKeyPress = [&](char& Key) { saved.push_back(Key); };
    App->SetClientArea(&Box);
    // The key handlers take their key by reference, so the calls need variables rather than
    // constants.
    uint16_t key = VK_LEFT;
    Box.Events().OnKeyDown(key, ssCtrl);
    char c = 'e';
    Box.Events().OnKeyPress(c);
    EXPECT_EQ(saved, (std::vector<int>{VK_LEFT, 'e'}));
    EXPECT_EQ(App->Log, (std::vector<TRouted>{{"key", VK_LEFT, 0, gkkKeyDown, gssCtrl, 0},
                                              {"key", 'e', 0, gkkChar, 0, 0}}));
}

TEST_F(GamesApplicationTest, AnotherClientAreaGivesThePreviousOneItsHandlersBack) {
    int ups = 0;
    Box.Events().OnMouseUp = [&](TMouseButton, TShiftState, int, int) { ++ups; };
    App->SetClientArea(&Box);
    // This box has no handlers of its own, so whatever is found on it later was installed by the
    // application.
    TFakePaintBox other;
    App->SetClientArea(&other);
    Box.Events().OnMouseUp(TMouseButton::mbLeft, 0, 1, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_TRUE(App->Log.empty());
    // Fatal, so that the next line never calls an empty handler.
    ASSERT_TRUE(bool(other.Events().OnMouseUp));
    other.Events().OnMouseUp(TMouseButton::mbLeft, 0, 1, 1);
    EXPECT_EQ(App->Log.size(), 1u);
    // Puts back the empty handler the box started with, and also detaches the local box before it
    // is destroyed, since App outlives it.
    App->SetClientArea(nullptr);
    EXPECT_FALSE(bool(other.Events().OnMouseUp));
}

TEST_F(GamesApplicationTest, WithoutAWorkspaceOnlyTheSavedHandlersRun) {
    int downs = 0;
    Box.Events().OnMouseDown = [&](TMouseButton, TShiftState, int, int) { ++downs; };
    App->SetClientArea(&Box);
    // Dropped after the client area is set, so the installed handlers stay in place and must cope
    // with having no tree.
    App->DropWorkspace();
    Box.Events().OnMouseDown(TMouseButton::mbLeft, 0, 1, 1);
    Box.Events().OnMouseMove(0, 1, 1);
    char c = 'x';
    Box.Events().OnKeyPress(c);
    EXPECT_EQ(downs, 1);
    // The move leaves no "512" entry either, so without a workspace it is not even announced.
    EXPECT_TRUE(App->Log.empty());
}

// Traces the pairs: 0xFFFF with 102 plays without looping, 0xFFFE with 107 plays looping, 104 was
// never added and is passed over, 3 with 12 sets the cursor to 12, and 16 raises one close
// request. Sound 1 is added but not asked for, so its device must stay unplayed.
TEST_F(GamesApplicationTest, TheNotificationTablePlaysSoundsAndRaisesEvents) {
    App->SetClientArea(&Box);
    AddSounds({1, 102, 107});
    int closes = 0;
    App->OnCloseRequest = [&](TObject*) { ++closes; };

    struct TCase {
        int32_t V1, V2;
    };
    for (TCase c : {TCase{0xFFFF, 102}, TCase{0xFFFE, 107}, TCase{0xFFFF, 104}, TCase{3, 12}, TCase{16, 0},
                    TCase{99, 0}}) {
        // SendNotification takes both values by reference, so it is given local copies.
        int32_t v1 = c.V1, v2 = c.V2;
        App->SendNotification(QXM_NOTIFY, v1, v2);
    }
    EXPECT_EQ(Device(102).Count("Play"), 1);
    EXPECT_FALSE(Sound(102).Player()->Continue());
    EXPECT_EQ(Device(107).Count("Play"), 1);
    EXPECT_TRUE(Sound(107).Player()->Continue());
    EXPECT_EQ(Device(1).Count("Play"), 0);
    EXPECT_EQ(Box.Cursor(), 12);
    EXPECT_EQ(closes, 1);
}

TEST_F(GamesApplicationTest, StateChangesStartPauseAndStopTheSounds) {
    App->SetClientArea(&Box);
    AddSounds({1});
    // Starting the game plays sound 1 here without any SetMusicEvent call.
    App->StartGame();
    EXPECT_TRUE(Sound(1).Playing());
    EXPECT_TRUE(Sound(1).Player()->Continue()); // the music loops
    EXPECT_EQ(Device(1).Mode(), TMPModes::mpPlaying);

    App->PauseGame();
    EXPECT_EQ(Device(1).Mode(), TMPModes::mpPaused);
    App->ResumeGame();
    EXPECT_EQ(Device(1).Mode(), TMPModes::mpPlaying);

    App->StopGame();
    EXPECT_FALSE(Sound(1).Playing());
    EXPECT_EQ(Device(1).Mode(), TMPModes::mpStopped);
}

TEST_F(GamesApplicationTest, PausingWithSoundsOffStopsThem) {
    App->SetClientArea(&Box);
    AddSounds({102});
    int32_t v1 = 0xFFFF, v2 = 102;
    App->SendNotification(QXM_NOTIFY, v1, v2);
    App->SetSoundOn(false);
    App->PauseGame();
    EXPECT_FALSE(Sound(102).Playing());
    // The checks look at the state after both calls: the sound has ended, and its device was never
    // paused, so there is nothing for a later resume to pick up.
    EXPECT_EQ(Device(102).Count("Pause"), 0);
}

TEST_F(GamesApplicationTest, SoundOnAgainRestartsTheMusicLooping) {
    App->SetClientArea(&Box);
    AddSounds({1, 100});
    App->SetMusicEvent(1);
    App->StartGame();
    ASSERT_TRUE(Sound(1).Playing());

    App->SetSoundOn(false);
    EXPECT_FALSE(App->SoundEvents()->Enabled());
    EXPECT_FALSE(Sound(1).Playing());
    int32_t v1 = 0xFFFF, v2 = 100;
    App->SendNotification(QXM_NOTIFY, v1, v2); // silent while off
    EXPECT_EQ(Device(100).Count("Play"), 0);

    App->SetSoundOn(true);
    EXPECT_TRUE(Sound(1).Playing());
    EXPECT_TRUE(Sound(1).Player()->Continue());
    // One play comes from StartGame and one from turning the sound back on. The request for 100
    // made while the sound was off is not caught up.
    EXPECT_EQ(Device(1).Count("Play"), 2);
    EXPECT_EQ(Device(1).Mode(), TMPModes::mpPlaying);
    EXPECT_EQ(Device(100).Count("Play"), 0); // only the music
}

// No music event is set, so turning the sound on has nothing to restart, even though a prepared
// sound exists.
TEST_F(GamesApplicationTest, SoundOnWithoutMusicPlaysNothing) {
    App->SetClientArea(&Box);
    AddSounds({100});
    App->SetSoundOn(false);
    App->SetSoundOn(true);
    EXPECT_FALSE(Sound(100).Playing());
}

TEST_F(GamesApplicationTest, ResetForgetsTheSoundsAndTurnsThemBackOn) {
    App->SetClientArea(&Box);
    AddSounds({1});
    App->SetMusicEvent(1);
    // Switched off first, so that the checks below can tell a reset from the starting state.
    App->SetSoundOn(false);
    App->ResetGame();
    EXPECT_EQ(App->SoundEvents()->Count(), 0);
    EXPECT_TRUE(App->SoundOn());
    EXPECT_TRUE(App->SoundEvents()->Enabled());
    EXPECT_EQ(App->MusicEvent(), -1);
}

TEST_F(GamesApplicationTest, PrepareNeedsAClientAreaThenLinksAndStartsTheChildren) {
    try {
        App->PrepareGame();
        // Reached when nothing was thrown; FAIL also leaves the test at once. The catch is written
        // out so that the message can be compared too.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ClientArea not defined");
    }

    std::vector<std::string> calls;
    auto* layer = TQXGUIObject::Create<TRecordingLayer>(App->Workspace());
    layer->Calls = &calls;
    App->SetClientArea(&Box);
    AddSounds({}); // nothing to prepare
    // Both children get linked to the application, and the layer receives Start but not yet
    // Restart, which follows with StartGame.
    App->PrepareGame();
    EXPECT_EQ(Control->Application(), App.get());
    EXPECT_EQ(layer->Application(), App.get());
    EXPECT_EQ(calls, std::vector<std::string>{"Start"});
    EXPECT_TRUE(layer->Prepared());

    App->StartGame();
    EXPECT_EQ(calls, (std::vector<std::string>{"Start", "Restart"}));
    EXPECT_EQ(layer->RunState(), lsRunning);
    EXPECT_EQ(Box.FocusCalls, 1);
}

// The sounds are added directly instead of through AddSounds, which would prepare them itself;
// here PrepareGame has to do it. The second 100 is ignored, so the count stays 2 and the format
// stays WAV.
TEST_F(GamesApplicationTest, PrepareGivesEverySoundItsPlayer) {
    App->SetClientArea(&Box);
    for (int32_t e : {100, 101}) {
        TMemoryStream data(std::vector<uint8_t>{1, 2, 3});
        App->AddSound(e, data, TQXSoundFormat::qxsfWAV);
    }
    TMemoryStream again(std::vector<uint8_t>{9});
    App->AddSound(100, again, TQXSoundFormat::qxsfMP3); // the first one stays
    EXPECT_EQ(App->SoundEvents()->Count(), 2);
    App->PrepareGame();
    EXPECT_TRUE(Sound(100).Prepared());
    EXPECT_TRUE(Sound(101).Prepared());
    EXPECT_EQ(Sound(100).SoundFormat(), TQXSoundFormat::qxsfWAV);
}

TEST_F(GamesApplicationTest, ProgressReportsKindAndPosition) {
    struct TReport {
        uint8_t Kind;
        std::string Message;
        int32_t Position;
        bool operator==(const TReport&) const = default;
    };
    std::vector<TReport> reports;
    App->OnProgress = [&](TObject* Sender, uint8_t Kind, const std::string& Message,
                          const std::vector<TQXVariant>& Args, int32_t Position) {
        EXPECT_EQ(Sender, App.get());
        EXPECT_EQ(Args.size(), 2u);
        reports.push_back({Kind, Message, Position});
    };
    App->ProgressBegin("a");
    App->ProgressStep("b", 40);
    App->ProgressEnd("c");
    // Begin reports kind 0 at position 0, a step reports kind 1 at the position it was given, and
    // the end reports kind 2 at 100.
    EXPECT_EQ(reports, (std::vector<TReport>{{0, "a", 0}, {1, "b", 40}, {2, "c", 100}}));
}

} // namespace
