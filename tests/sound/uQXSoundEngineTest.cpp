/*
 * Exercises the sound collection from adding a sound to deleting its temporary file. Added bytes
 * stay in memory under an event number; preparing writes them to a temporary file and opens a
 * player on it, and after that Play, Pause, Resume and Stop go from the collection through the
 * item and its player to a fake device. A sound must be prepared before such a command reaches the
 * device. The tests compare the item's playing mark with what the device really does, since the
 * two can differ.
 */
#include "sound/uQXSoundEngine.h"

#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>

#include "SoundTestSupport.h"
#include "fakes/FakeServices.h"
#include "fakes/FakeSound.h"

namespace {

using soundtest::TScopedTempDir;

class SoundEngine : public testing::Test {
protected:
    TFakeServices Fake;
    TScopedTempDir Temp;
    TFakeMediaDevices Devices;
    TObject Window;
    TQXSoundEventCollection Sounds; // last: freed before the devices and the folder

    // Play raises an assertion while the collection has no owner control.
    void SetUp() override { Sounds.SetOwnerControl(&Window); }

    // The default bytes are no real sound; the fake devices open the file all the same.
    void Add(uint16_t id, TQXSoundFormat format = TQXSoundFormat::qxsfWAV,
             std::vector<uint8_t> bytes = {1, 2, 3}) {
        TMemoryStream source(std::move(bytes));
        Sounds.AddSound(id, source, format);
    }
    // Gives null for an unknown number and for a sound that has no player yet.
    TFakeMediaDevice* DeviceOf(uint16_t id) {
        TQXSoundEventItem* item = Sounds.FindSound(id);
        if (!item || !item->Player()) return nullptr;
        return static_cast<TFakeMediaDevice*>(item->Player()->Device());
    }
    // Has no null check, so the number must have been added before.
    TQXSoundEventItem& Item(uint16_t id) { return *Sounds.FindSound(id); }
};

TEST_F(SoundEngine, AddSoundCopiesTheWholeSourceAndKeepsTheFirstSoundOfAnEvent) {
    TMemoryStream first(std::vector<uint8_t>{10, 20, 30, 40});
    first.SetPosition(3); // copied from its first byte all the same
    Sounds.AddSound(1, first, TQXSoundFormat::qxsfWAV);
    TMemoryStream second(std::vector<uint8_t>{99});
    Sounds.AddSound(1, second, TQXSoundFormat::qxsfMP3);
    // the check for a present sound comes before the format check
    Sounds.AddSound(1, second, TQXSoundFormat::qxsfUnknown);

    ASSERT_EQ(Sounds.Count(), 1);
    const TQXSoundEventItem& item = Sounds.Items(0);
    EXPECT_EQ(item.EventID(), 1);
    EXPECT_EQ(item.SoundFormat(), TQXSoundFormat::qxsfWAV);
    EXPECT_EQ(item.Data().Bytes(), (std::vector<uint8_t>{10, 20, 30, 40}));
    // The copy starts at 0, whatever the position of the source was.
    EXPECT_EQ(item.Data().Position(), 0);
    EXPECT_FALSE(item.Prepared());
    EXPECT_FALSE(item.Playing());
    EXPECT_EQ(item.Player(), nullptr);
}

TEST_F(SoundEngine, FailedPreconditionsAreAssertionsWithMessageAndSource) {
    TMemoryStream source(std::vector<uint8_t>{1});
    try {
        Sounds.AddSound(5, source, TQXSoundFormat::qxsfUnknown);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "Unknown media format");
        EXPECT_EQ(e.SourceName(), "Shared\\Sound\\uQXSoundEngine");
    }
    EXPECT_EQ(Sounds.Count(), 0);

    TQXSoundEventCollection unowned;
    // The owner is checked before Enabled, so the assertion also comes while sounds are off.
    for (bool enabled : {true, false}) {
        unowned.SetEnabled(enabled);
        try {
            unowned.Play(1, 0);
            FAIL() << "no assertion";
        } catch (const EAssertionFailed& e) {
            EXPECT_STREQ(e.what(), "Sound Engine Owner Control not defined");
            EXPECT_EQ(e.SourceName(), "Shared\\Sound\\uQXSoundEngine");
        }
    }
}

TEST_F(SoundEngine, FindSoundGivesTheLastItemOfANumber) {
    Add(1);
    Add(2);
    TQXSoundEventItem& outside = Sounds.Add(); // added from outside: a second item for event 1
    outside.SetEventID(1);
    // The items now carry the numbers 1, 2, 1; the last match wins, so 1 gives the third item.
    EXPECT_EQ(Sounds.FindSound(1), &outside);
    EXPECT_EQ(Sounds.FindSound(2), &Sounds.Items(1));
    // -1 matches any item, which again gives the last one; in an empty collection it gives null.
    EXPECT_EQ(Sounds.FindSound(-1), &outside);
    EXPECT_EQ(Sounds.FindSound(9), nullptr);
    TQXSoundEventCollection empty;
    EXPECT_EQ(empty.FindSound(-1), nullptr);
}

TEST_F(SoundEngine, PrepareWritesEachFormatToItsOwnTemporaryFileAndOpensIt) {
    struct TCase {
        TQXSoundFormat Format;
        TSoundFormat PlayerFormat;
        const char* Extension;
    };
    const TCase cases[] = {{TQXSoundFormat::qxsfWAV, TSoundFormat::sfWAV, "wav"},
                           {TQXSoundFormat::qxsfMIDI, TSoundFormat::sfMIDI, "mid"},
                           {TQXSoundFormat::qxsfWMA, TSoundFormat::sfWMA, "wma"},
                           {TQXSoundFormat::qxsfMP3, TSoundFormat::sfMP3, "mp3"}};
    uint16_t id = 1;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Extension);
        // The first byte is the event number, so each file has its own content: 1, 7, 7 for WAV
        // and 2, 7, 7 for MIDI. A mix-up of files would show.
        const std::vector<uint8_t> bytes = {static_cast<uint8_t>(id), 7, 7};
        Add(id, c.Format, bytes);
        TQXSoundEventItem& item = Item(id);
        item.Prepare();
        ASSERT_TRUE(item.Prepared());
        TQXMediaPlayer& player = *item.Player();
        EXPECT_EQ(player.SoundFormat(), c.PlayerFormat);
        EXPECT_EQ(player.Parent(), &Window);
        EXPECT_TRUE(player.isOpen());

        const std::string& name = player.Filename();
        EXPECT_TRUE(std::regex_match(name, std::regex(Temp.Path() + "/0_[0-9]+\\." + c.Extension))) << name;
        EXPECT_EQ(ReadFileBytes(name), bytes);
        struct stat st {};
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // the file name opens it, then Open opens it again
        EXPECT_EQ(DeviceOf(id)->Log, (std::vector<std::string>{"Open " + name, "Open " + name}));

        item.Prepare(); // prepared once only
        EXPECT_EQ(DeviceOf(id)->Log.size(), 2u);
        ++id;
    }
    EXPECT_EQ(Temp.Files().size(), 4u);
}

TEST_F(SoundEngine, PreparingStopsQuietlyAtTheFirstSoundThatFails) {
    Add(1);
    Add(2);
    Add(3);
    // Sound 1 is prepared before the opens begin to fail, so the first failure in PrepareAll is
    // sound 2. It stops there without an exception, and sound 3 does not even get a player.
    Item(1).Prepare();
    Devices.FailOpens = 1; // sound 2's device cannot open its file
    Sounds.PrepareAll();
    EXPECT_TRUE(Item(1).Prepared());
    EXPECT_FALSE(Item(2).Prepared());
    EXPECT_FALSE(Item(3).Prepared());
    EXPECT_EQ(Item(3).Player(), nullptr);

    // a sound that is not prepared ignores everything
    TFakeMediaDevice* failed = DeviceOf(2);
    ASSERT_NE(failed, nullptr);
    // The failed sound keeps its player and device, so an unwanted command would show up as a
    // longer log.
    const size_t commands = failed->Log.size();
    Sounds.Play(2, -1);
    Sounds.Pause(2);
    Sounds.Resume(2);
    Sounds.Stop(2);
    Item(2).Play(0);
    EXPECT_EQ(failed->Log.size(), commands);
    EXPECT_FALSE(Item(2).Playing());

    // a temporary file that cannot be made fails the same way
    Devices.FailOpens = 0;
    setenv("TMPDIR", (Temp.Path() + "/missing").c_str(), 1);
    Sounds.PrepareAll();
    EXPECT_FALSE(Item(2).Prepared());
    EXPECT_FALSE(Item(3).Prepared());
    setenv("TMPDIR", Temp.Path().c_str(), 1);
    // A failure is not final: once TMPDIR names an existing folder again, the next PrepareAll
    // prepares both remaining sounds.
    Sounds.PrepareAll();
    EXPECT_TRUE(Item(2).Prepared());
    EXPECT_TRUE(Item(3).Prepared());
}

TEST_F(SoundEngine, PlayLoopsForMinusOneAndIsGatedByEnabled) {
    Add(1);
    Add(2);
    Sounds.PrepareAll();
    Sounds.Play(1, -1);
    // The second argument sets the looping: -1 loops, while 1 plays once.
    Sounds.Play(2, 1);
    EXPECT_TRUE(Item(1).Player()->Continue());
    EXPECT_TRUE(Item(1).Player()->LoopTimer().Enabled());
    EXPECT_FALSE(Item(2).Player()->Continue());
    EXPECT_FALSE(Item(2).Player()->LoopTimer().Enabled());
    EXPECT_TRUE(Item(1).Playing());
    EXPECT_TRUE(Item(2).Playing());
    EXPECT_EQ(DeviceOf(1)->Mode(), TMPModes::mpPlaying);
    Sounds.StopAll();
    EXPECT_FALSE(Item(1).Playing());
    EXPECT_FALSE(Item(2).Playing());

    // no wildcard, no unknown numbers, nothing while sounds are off
    Sounds.Play(-1, 0);
    Sounds.Play(77, 0);
    Sounds.SetEnabled(false);
    Sounds.Play(1, 0);
    EXPECT_EQ(DeviceOf(1)->Count("Play"), 1);
    // FindSound(-1) would give sound 2, the last item; its count of one shows that Play does not
    // take -1 that way.
    EXPECT_EQ(DeviceOf(2)->Count("Play"), 1);
    EXPECT_FALSE(Item(1).Playing());
}

TEST_F(SoundEngine, PauseAndResumeReachOnlySoundsMarkedPlaying) {
    Add(1);
    Add(2);
    Sounds.PrepareAll();
    Sounds.Play(1, 0);
    Sounds.PauseAll();
    EXPECT_EQ(DeviceOf(1)->Mode(), TMPModes::mpPaused);
    // Sound 2 was prepared but not played, so it has no playing mark and is passed over.
    EXPECT_EQ(DeviceOf(2)->Count("Pause"), 0);
    Sounds.ResumeAll();
    EXPECT_EQ(DeviceOf(1)->Mode(), TMPModes::mpPlaying);
    EXPECT_EQ(DeviceOf(2)->Count("Resume"), 0);

    // a sound that came to its end still counts as playing
    DeviceOf(1)->Finish();
    Devices.PollAll();
    // Stop clears the mark, the end of the sound does not, so the next Pause still reaches the
    // device.
    EXPECT_TRUE(Item(1).Playing());
    Sounds.Pause(1);
    EXPECT_EQ(DeviceOf(1)->Count("Pause"), 2);
    Sounds.Stop(1);
    Sounds.Pause(1);
    EXPECT_EQ(DeviceOf(1)->Count("Pause"), 2);
}

TEST_F(SoundEngine, PlayContinuesASoundStillPlayingAndRestartsOneThatEnded) {
    Add(1);
    Sounds.PrepareAll();
    Sounds.Play(1, 0);
    DeviceOf(1)->Advance(300);
    // A second Play leaves the position at 300; a restart would have put it back to 0.
    Sounds.Play(1, 0);
    EXPECT_EQ(DeviceOf(1)->Position(), 300);
    EXPECT_EQ(DeviceOf(1)->Mode(), TMPModes::mpPlaying);
    // Runs past the end and the device stops. No notice is polled, so Play must find out by itself
    // that the sound has ended and start from 0.
    DeviceOf(1)->Advance(5000);
    EXPECT_EQ(DeviceOf(1)->Mode(), TMPModes::mpStopped);
    Sounds.Play(1, 0);
    EXPECT_EQ(DeviceOf(1)->Position(), 0);
    EXPECT_EQ(DeviceOf(1)->Mode(), TMPModes::mpPlaying);
}

TEST_F(SoundEngine, SoundsOffStopTheMusicAndSoundsOnResumeOnlyWhatStillPlays) {
    Add(1); // background music
    Add(102);
    Sounds.PrepareAll();
    Sounds.Play(1, -1);
    Sounds.Play(102, 0);
    Sounds.Pause(102); // paused by hand, still marked playing

    // Switching off stops both sounds, the paused one too, and clears their marks. That is why
    // switching on finds nothing to resume.
    Sounds.SetEnabled(false);
    EXPECT_FALSE(Sounds.Enabled());
    EXPECT_FALSE(Item(1).Playing());
    EXPECT_FALSE(Item(102).Playing());
    EXPECT_EQ(DeviceOf(1)->Mode(), TMPModes::mpStopped);
    EXPECT_EQ(DeviceOf(102)->Mode(), TMPModes::mpStopped);

    Sounds.SetEnabled(true);
    EXPECT_EQ(DeviceOf(1)->Count("Resume"), 0);
    EXPECT_EQ(DeviceOf(1)->Mode(), TMPModes::mpStopped); // the application restarts the music

    // while sounds are off, PauseAll stops instead of pausing
    Sounds.SetEnabled(false);
    Item(1).Play(-1); // items themselves are not gated
    const int pauses = DeviceOf(1)->Count("Pause");
    Sounds.PauseAll();
    EXPECT_FALSE(Item(1).Playing());
    EXPECT_EQ(DeviceOf(1)->Count("Pause"), pauses);
    EXPECT_EQ(DeviceOf(1)->Mode(), TMPModes::mpStopped);
    Item(1).Play(-1);
    Sounds.ResumeAll(); // nothing while off
    EXPECT_EQ(DeviceOf(1)->Count("Resume"), 0);
    Sounds.Stop(1); // Stop works whatever Enabled says
    EXPECT_FALSE(Item(1).Playing());
}

TEST_F(SoundEngine, ClearingReleasesEveryPlayerAndDeletesTheFiles) {
    Add(1);
    Add(2, TQXSoundFormat::qxsfMIDI);
    Sounds.PrepareAll();
    Sounds.Play(1, -1);
    EXPECT_EQ(Temp.Files().size(), 2u);
    EXPECT_EQ(Devices.Live.size(), 2u);

    // Releasing one item frees its player and deletes its file, leaving the other sound's file in
    // place.
    Item(2).Release();
    EXPECT_FALSE(Item(2).Prepared());
    EXPECT_EQ(Item(2).Player(), nullptr);
    EXPECT_EQ(Temp.Files().size(), 1u);

    // Sound 1 is still playing here: clearing needs no Stop first.
    Sounds.Clear();
    EXPECT_EQ(Sounds.Count(), 0);
    EXPECT_TRUE(Devices.Live.empty());
    EXPECT_TRUE(Temp.Files().empty());
}

} // namespace
