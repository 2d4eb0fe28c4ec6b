/*
 * Drives a media player against fake devices, where time passes and notices arrive just when a
 * test says so. A test moves the device with Advance or Finish, and Devices.PollAll then hands the
 * waiting notices to the player, which updates its playing state, reports a finish or restarts a
 * loop. Loop timer ticks are run by calling the timer's handler directly. The results are read
 * from the player's own state and from the device's log of commands.
 */
#include "sound/uQXMediaPlayer.h"

#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "fakes/FakeServices.h"
#include "fakes/FakeSound.h"

namespace {

using soundtest::TScopedTempDir;

// Members are built in the order they stand: File is written into Temp, so Temp must come before
// it.
class MediaPlayer : public testing::Test {
protected:
    TFakeServices Fake;
    TScopedTempDir Temp;
    TFakeMediaDevices Devices;
    TObject Window;
    std::unique_ptr<TQXMediaPlayer> Player = std::make_unique<TQXMediaPlayer>();
    std::string File = Temp.Write("sound.wav", {1, 2, 3});
    int Finished = 0;

    // Also called by hand when a test replaces the player, because the handler is tied to one
    // player object.
    void SetUp() override {
        Player->OnFinished = [this](TObject* sender) {
            EXPECT_EQ(sender, Player.get());
            ++Finished;
        };
    }
    // Frees the player while the fake devices, the window and the folder still exist.
    void TearDown() override { Player.reset(); }

    // Dereferences the device without a check, so a device must exist already: SetFilename with a
    // present file makes one, and so does Open.
    TFakeMediaDevice& Device() { return *static_cast<TFakeMediaDevice*>(Player->Device()); }
    // Opened as the sound engine opens it, its opening notifications delivered.
    void OpenAsTheEngineDoes(TSoundFormat format) {
        Player->SetParent(&Window);
        Player->SetSoundFormat(format);
        Player->SetFilename(File);
        Player->Open();
        Devices.PollAll();
        // Finishes counted during the opening are dropped, so that tests count from zero.
        Finished = 0;
    }
    // The loop check, as a tick of the loop timer runs it.
    void Tick() { Player->LoopTimer().OnTimer(&Player->LoopTimer()); }
};

// Setting the file name opens the device once, yet the player does not count as open until Open
// opens it a second time; hence two equal entries in the log.
TEST_F(MediaPlayer, OpensTheFileInANewDeviceThenOpensItAgain) {
    EXPECT_FALSE(Player->isOpen());
    EXPECT_EQ(Player->LoopTimer().Interval(), 10u);
    EXPECT_FALSE(Player->LoopTimer().Enabled());
    Player->SetParent(&Window);
    Player->SetFilename(File);
    ASSERT_NE(Player->Device(), nullptr);
    EXPECT_EQ(Device().Parent(), &Window);
    EXPECT_TRUE(Device().Notify());
    EXPECT_FALSE(Device().Wait());
    EXPECT_EQ(Device().FileName(), File);
    EXPECT_FALSE(Player->isOpen());
    Player->Open();
    EXPECT_TRUE(Player->isOpen());
    EXPECT_EQ(Device().Log, (std::vector<std::string>{"Open " + File, "Open " + File}));
    Player->Open(); // already open: nothing
    EXPECT_EQ(Device().Log.size(), 2u);

    Player->Close();
    EXPECT_FALSE(Player->isOpen());
    EXPECT_EQ(Device().Log.back(), "Close wait"); // closed waiting, the flag restored after
    EXPECT_FALSE(Device().Wait());
}

TEST_F(MediaPlayer, WithoutAFileOrAParentNothingOpens) {
    Player->SetParent(&Window);
    Player->SetFilename(Temp.Path() + "/missing.wav");
    EXPECT_EQ(Devices.Created, 0);
    // a device made without a file cannot open
    EXPECT_THROW(Player->Open(), EMCIDeviceError);
    // The name of a missing file is not passed on, so the device made by Open gets an empty name
    // and refuses it.
    EXPECT_EQ(Device().Log, (std::vector<std::string>{"Close", "Open "}));
    EXPECT_FALSE(Player->isOpen());

    TQXMediaPlayer orphan; // no parent window
    orphan.SetFilename(File);
    orphan.Open();
    EXPECT_FALSE(orphan.isOpen());
    orphan.Play();
    orphan.Pause();
    EXPECT_EQ(static_cast<TFakeMediaDevice*>(orphan.Device())->Log,
              (std::vector<std::string>{"Open " + File}));
}

TEST_F(MediaPlayer, PlayingOnceEndsWithOneFinishedNotice) {
    OpenAsTheEngineDoes(TSoundFormat::sfMP3);
    Player->Play();
    EXPECT_TRUE(Player->PlayRequested());
    Devices.PollAll(); // the notice of the stop before the play finds it playing
    EXPECT_TRUE(Player->isPlaying());
    Device().Advance(400);
    EXPECT_EQ(Player->Position(), 400);
    EXPECT_EQ(Player->Length(), 1000);
    // 400 + 600 reaches the length of 1000 and the device stops by itself, but the player learns
    // of it from the notice.
    Device().Advance(600);
    EXPECT_EQ(Finished, 0); // not before the notification is delivered
    Devices.PollAll();
    EXPECT_FALSE(Player->isPlaying());
    EXPECT_EQ(Finished, 1);
    EXPECT_EQ(Device().Count("Rewind"), 0);
    EXPECT_EQ(Device().Count("Play"), 1);
}

TEST_F(MediaPlayer, AWavLoopsByTheStoppedNoticeAndFinishesEachRound) {
    OpenAsTheEngineDoes(TSoundFormat::sfWAV);
    Player->SetContinue(true);
    EXPECT_TRUE(Player->LoopTimer().Enabled());
    Player->Play();
    Devices.PollAll();
    for (int round = 1; round <= 3; ++round) {
        // The stopped notice makes the player count a finish, rewind and play again, so after
        // round 2 there are two finishes and two rewinds.
        Device().Finish();
        Devices.PollAll();
        EXPECT_EQ(Finished, round);
        EXPECT_EQ(Device().Count("Rewind"), round);
        EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
        Devices.PollAll(); // the restart's own notices
    }
    // position and length are not read for WAV: the loop check never seeks it
    EXPECT_EQ(Player->Position(), 0);
    EXPECT_EQ(Player->Length(), 0);
    // The device is at its end but the notice is not delivered yet. Position and length both read
    // 0 here, and the tick must not take that for the end.
    Device().Finish();
    Tick();
    EXPECT_EQ(Device().Count("SetPosition 0"), 0);

    Player->SetContinue(false);
    EXPECT_FALSE(Player->LoopTimer().Enabled());
}

TEST_F(MediaPlayer, TheLoopCheckSeeksOtherFormatsAtTheirEnd) {
    for (TSoundFormat format : {TSoundFormat::sfMIDI, TSoundFormat::sfMP3, TSoundFormat::sfWMA}) {
        SCOPED_TRACE(static_cast<int>(format));
        Player = std::make_unique<TQXMediaPlayer>();
        SetUp();
        // Also sets Finished back to 0, so the count of one holds for each format.
        OpenAsTheEngineDoes(format);
        Player->SetContinue(true);
        Player->Play();
        Devices.PollAll();
        Device().Advance(500);
        Tick(); // not at the end: nothing
        EXPECT_EQ(Device().Count("SetPosition 0"), 0);
        Device().Advance(500);
        Tick();
        EXPECT_EQ(Device().Count("SetPosition 0"), 1);
        Devices.PollAll();
        // one restart, however the end and the seek were noticed
        EXPECT_EQ(Device().Count("Play"), 2);
        EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
        EXPECT_EQ(Finished, 1);
        Devices.PollAll();
        EXPECT_EQ(Device().Count("Play"), 2);

        Player->SetContinue(false);
        Device().Finish();
        Tick();
        EXPECT_EQ(Device().Count("SetPosition 0"), 1);
    }
}

TEST_F(MediaPlayer, PauseTogglesAndResumeResumes) {
    OpenAsTheEngineDoes(TSoundFormat::sfMIDI);
    Player->Play();
    Devices.PollAll();
    Player->Pause();
    Devices.PollAll();
    EXPECT_EQ(Device().Mode(), TMPModes::mpPaused);
    EXPECT_FALSE(Player->isPlaying());
    Player->Pause(); // twice: playing again
    Devices.PollAll();
    EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
    EXPECT_TRUE(Player->isPlaying());
    Player->Pause();
    Player->Resume();
    Devices.PollAll();
    EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
    EXPECT_TRUE(Player->isPlaying());
    Player->Resume(); // playing: nothing changes
    EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
}

TEST_F(MediaPlayer, StopKeepsThePositionAndNeverRestarts) {
    OpenAsTheEngineDoes(TSoundFormat::sfMIDI);
    Player->SetContinue(true);
    Player->Play();
    Device().Advance(400);
    Player->Stop();
    EXPECT_FALSE(Player->PlayRequested());
    EXPECT_FALSE(Player->isPlaying());
    // Stop withdrew the play request, so the stopped notice must not restart the sound although
    // Continue is still on. The second poll would catch a restart caused by the first.
    Devices.PollAll();
    Devices.PollAll();
    EXPECT_EQ(Device().Mode(), TMPModes::mpStopped);
    EXPECT_EQ(Device().Position(), 400);
    EXPECT_EQ(Device().Count("Rewind"), 0);
    EXPECT_EQ(Device().Count("Play"), 1);
    Player->Play(); // from where it stopped
    EXPECT_EQ(Device().Position(), 400);
    EXPECT_EQ(Device().Mode(), TMPModes::mpPlaying);
}

TEST_F(MediaPlayer, OnlyItsOwnDeviceIsListenedTo) {
    OpenAsTheEngineDoes(TSoundFormat::sfMP3);
    Player->Close();
    TObject stranger;
    Device().OnNotify(&stranger); // the device is not ready, but this is not its notice
    EXPECT_EQ(Finished, 0);
    Player->Open();
    EXPECT_TRUE(Player->isOpen());
    Device().Close(); // closed behind the player's back: its notice says so
    Devices.PollAll();
    EXPECT_FALSE(Player->isOpen());
    Player->Play(); // commands on a player that is not open do nothing
    EXPECT_EQ(Device().Count("Play"), 0);
}

// The handler frees the player from inside its own notice, so the player must not touch itself
// after calling OnFinished. This handler replaces the counting one of SetUp, and the reset in
// TearDown then finds an empty pointer, which is harmless.
TEST_F(MediaPlayer, AHandlerMayFreeThePlayer) {
    OpenAsTheEngineDoes(TSoundFormat::sfMP3);
    Player->OnFinished = [this](TObject*) { Player.reset(); };
    Player->Play();
    Devices.PollAll();
    Devices.Last()->Finish();
    Devices.PollAll();
    EXPECT_EQ(Player, nullptr);
    EXPECT_TRUE(Devices.Live.empty());
}

} // namespace
