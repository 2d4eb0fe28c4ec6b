// The real device on SDL2_mixer's dummy driver, which plays in real time.
// Waits are bounded far beyond any load; only order and counts are checked.
#include "sound/SdlMediaDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "EncodeTestSound.h"
#include "SoundTestSupport.h"
#include "fakes/FakeServices.h"
#include "sound/uQXMediaPlayer.h"
#include "sound/uQXSoundEngine.h"

// The process's own environment, a list ended by a null pointer. RunChild copies it for a second
// run of this program, because the tests of the fixture below need a working mixer and the last
// test needs one that cannot start.
extern char** environ;

namespace {

using soundtest::TScopedTempDir;

// Lengths are given as a range because encoders work in whole frames and a MIDI note can ring on
// after its end; only the WAV must match to the millisecond.
struct TSoundFile {
    const char* Name;
    TSoundFormat Format;
    int MinMs, MaxMs; // what the decoded length may be
};

// Every format, made by the tests: WAV and MIDI by hand, MP3 and WMA by
// FFmpeg's encoders.
const TSoundFile kFiles[] = {
    {"tone.wav", TSoundFormat::sfWAV, 300, 300},
    {"tone.mp3", TSoundFormat::sfMP3, 280, 500},
    {"tone.wma", TSoundFormat::sfWMA, 250, 500},
    {"note.mid", TSoundFormat::sfMIDI, 450, 2600},
};

// Each test gets the real device factory, a folder for its files and a fake main loop. Time passes
// only through RunUntil and RunFor, which also poll the devices, so a test that waited any other
// way would miss their notifications.
class SdlSound : public testing::Test {
protected:
    // Runs before the first test of the suite, thus before any of them can start the mixer, and
    // replaces a driver set from outside.
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    void SetUp() override {
        // the players of these tests open the real device, as the player's do
        FPrevious = SetMediaDeviceFactory(&SdlMediaDeviceFactory());
        // gtest calls TearDown even when this fails, so the earlier factory is put back in that
        // case too.
        ASSERT_TRUE(SdlAudioAvailable()) << "the dummy audio driver did not start";
    }
    void TearDown() override { SetMediaDeviceFactory(FPrevious); }
    IMediaDeviceFactory* FPrevious = nullptr;

    // The path of the file, or "" when this machine cannot make it.
    std::string Make(const std::string& name) {
        const std::string path = Temp.Path() + "/" + name;
        if (name == "tone.wav") return Temp.Write(name, soundtest::MakeWav(300));
        if (name == "note.mid") return Temp.Write(name, soundtest::MakeMidi(1));
        if (name == "tone.mp3") return soundtest::EncodeTone(path, "mp3", AV_CODEC_ID_MP3, 300) ? path : "";
        if (name == "tone.wma") return soundtest::EncodeTone(path, "asf", AV_CODEC_ID_WMAV2, 300) ? path : "";
        return "";
    }
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
        // The devices are polled before the condition is asked, so done sees the effects of the
        // notifications delivered in the same pass.
        return Fake.MainLoop.RunUntil(
            [&] {
                PollMediaDevices();
                return done();
            },
            timeoutMs);
    }
    void RunFor(int ms) {
        // The condition never holds, so this always runs to its time-out, polling all the while.
        RunUntil([] { return false; }, ms);
    }

    TFakeServices Fake;
    TScopedTempDir Temp;
    TObject Window;
};

TEST_F(SdlSound, EveryFormatIsDecodedOnceToItsLength) {
    for (const TSoundFile& f : kFiles) {
        SCOPED_TRACE(f.Name);
        const std::string path = Make(f.Name);
        // An encoder missing here counts as a failure, but the other formats are still tried. The
        // later tests pass over such a file without a second report.
        if (path.empty()) {
            ADD_FAILURE() << "cannot make " << f.Name << " here";
            continue;
        }
        TSdlMediaDevice device;
        device.SetFileName(path);
        device.Open();
        EXPECT_EQ(device.Mode(), TMPModes::mpStopped);
        EXPECT_GE(device.Length(), f.MinMs);
        EXPECT_LE(device.Length(), f.MaxMs);
        EXPECT_EQ(device.Position(), 0);
        const auto& s = device.Pcm().Samples;
        ASSERT_FALSE(s.empty());
        // Compares by magnitude, so a deep negative sample counts as loud. Widening to int first
        // keeps -32768 in range, as its positive counterpart does not fit 16 bits.
        const int loudest = std::abs(*std::max_element(s.begin(), s.end(), [](int16_t a, int16_t b) {
            return std::abs(static_cast<int>(a)) < std::abs(static_cast<int>(b));
        }));
        EXPECT_GT(loudest, 100) << "decoded to silence";
        // Reopening the same file keeps its PCM.
        const int16_t* before = s.data();
        // s refers to the device's own samples; an unchanged address after the second Open shows
        // that the buffer was kept.
        device.Open();
        EXPECT_EQ(device.Pcm().Samples.data(), before);
        device.Close();
        EXPECT_EQ(device.Mode(), TMPModes::mpNotReady);
        EXPECT_EQ(device.Length(), 0);
    }
    // a 22.05 kHz mono WAV comes out in the mixer's format at its length
    TSdlMediaDevice device;
    device.SetFileName(Temp.Write("mono.wav", soundtest::MakeWav(300, 22050, 1)));
    device.Open();
    // Two milliseconds of leeway for the rounding when rate and channels are converted.
    EXPECT_NEAR(device.Length(), 300, 2);
    EXPECT_EQ(device.Pcm().Rate, kMixerRate);
    EXPECT_EQ(device.Pcm().Channels, kMixerChannels);
}

// MIDI comes out about as loud as a recorded sound: its peak at -3 dBFS,
// for one quiet note and for a loud chord that would clip at a fixed gain.
TEST_F(SdlSound, MidiPeaksAtMinusThreeDecibelsWithoutClipping) {
    for (int voices : {1, 12}) {
        SCOPED_TRACE(voices);
        const std::string path = Temp.Write("notes.mid", soundtest::MakeMidi(2, voices));
        const TPcmSound pcm = RenderMidi(path, kMixerRate, 2);
        ASSERT_FALSE(pcm.Samples.empty());
        int loudest = 0;
        for (int16_t v : pcm.Samples)
            loudest = std::max(loudest, std::abs(static_cast<int>(v)));
        // Full scale is 32767, so -3 dB is a peak near 23197, and the leeway of 0.2 dB admits
        // about 22670 to 23740. Silence would give minus infinity and fail.
        const double dbfs = 20 * std::log10(loudest / 32767.0);
        EXPECT_NEAR(dbfs, -3.0, 0.2);
    }
}

TEST_F(SdlSound, APlayOnceEndsWithItsNotification) {
    for (const TSoundFile& f : kFiles) {
        SCOPED_TRACE(f.Name);
        const std::string path = Make(f.Name);
        if (path.empty()) continue; // reported above
        TQXMediaPlayer player;
        int finished = 0;
        player.OnFinished = [&](TObject*) { ++finished; };
        player.SetParent(&Window);
        player.SetSoundFormat(f.Format);
        player.SetFilename(path);
        player.Open();
        ASSERT_TRUE(player.isOpen());
        // Notifications left from opening are delivered first and the count is then cleared, so
        // that what is counted below comes from Play alone.
        ASSERT_TRUE(RunUntil([&] { return !player.Device()->HasNotifications(); }));
        finished = 0;

        player.Play();
        EXPECT_EQ(player.Device()->Mode(), TMPModes::mpPlaying);
        ASSERT_TRUE(RunUntil([&] { return finished >= 1; }));
        EXPECT_EQ(player.Device()->Mode(), TMPModes::mpStopped);
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(player.Device()->Position(), player.Device()->Length());
        if (f.Format != TSoundFormat::sfWAV) {
            EXPECT_EQ(player.Position(), player.Length());
        }
        // The wait above ends at the first notification; these 300 ms give a second one, or an
        // unwanted restart, time to show up.
        RunFor(300);
        EXPECT_EQ(finished, 1) << "played once";
        EXPECT_EQ(player.Device()->Mode(), TMPModes::mpStopped);
    }
}

TEST_F(SdlSound, ALoopRestartsUntilStopped) {
    // WAV loops by the end notification; MIDI also by the loop check.
    for (const char* name : {"tone.wav", "note.mid"}) {
        SCOPED_TRACE(name);
        const std::string path = Make(name);
        TQXMediaPlayer player;
        int finished = 0;
        player.OnFinished = [&](TObject*) { ++finished; };
        player.SetParent(&Window);
        player.SetSoundFormat(std::string(name) == "tone.wav" ? TSoundFormat::sfWAV : TSoundFormat::sfMIDI);
        player.SetFilename(path);
        player.Open();
        ASSERT_TRUE(RunUntil([&] { return !player.Device()->HasNotifications(); }));
        finished = 0;
        player.SetContinue(true);
        player.Play();
        // Three ends mean at least two restarts. Even at the longest length allowed for the note,
        // 2600 ms, three passes take under 8 seconds, far inside the limit.
        ASSERT_TRUE(RunUntil([&] { return finished >= 3; }, 60000));
        // The third end may be seen before the restart that follows it, so Stop is held back until
        // the device plays again.
        EXPECT_TRUE(RunUntil([&] { return player.Device()->Mode() == TMPModes::mpPlaying; }));

        player.Stop();
        // Lets whatever Stop itself set off arrive before the position is taken. The device must
        // then stay there for 400 ms, with looping still switched on.
        RunFor(100);
        EXPECT_EQ(player.Device()->Mode(), TMPModes::mpStopped);
        const int32_t at = player.Device()->Position();
        RunFor(400);
        EXPECT_EQ(player.Device()->Mode(), TMPModes::mpStopped) << "restarted after Stop";
        EXPECT_EQ(player.Device()->Position(), at);
        player.SetContinue(false);
    }
}

TEST_F(SdlSound, PauseResumeStopAndPositionsAreExact) {
    TSdlMediaDevice device;
    // Three seconds leave room for the pauses and waits below before the sound reaches its end on
    // its own.
    device.SetFileName(Temp.Write("long.wav", soundtest::MakeWav(3000)));
    device.Open();
    ASSERT_EQ(device.Length(), 3000);
    device.Play();
    EXPECT_EQ(device.Mode(), TMPModes::mpPlaying);
    ASSERT_TRUE(RunUntil([&] { return device.Position() > 50; }));

    device.Pause();
    EXPECT_EQ(device.Mode(), TMPModes::mpPaused);
    // The position is read a little after the pause, not at once, and from then on it must not
    // move at all.
    RunFor(50);
    const int32_t paused = device.Position();
    RunFor(250);
    EXPECT_EQ(device.Position(), paused);
    device.Pause(); // the toggle resumes
    EXPECT_EQ(device.Mode(), TMPModes::mpPlaying);
    ASSERT_TRUE(RunUntil([&] { return device.Position() > paused; }));
    device.Pause();
    device.Resume();
    EXPECT_EQ(device.Mode(), TMPModes::mpPlaying);
    device.Resume(); // not paused: nothing
    EXPECT_EQ(device.Mode(), TMPModes::mpPlaying);

    device.Stop();
    const int32_t stopped = device.Position();
    EXPECT_EQ(device.Mode(), TMPModes::mpStopped);
    device.Pause(); // stopped: the toggle does nothing
    EXPECT_EQ(device.Mode(), TMPModes::mpStopped);
    RunFor(200);
    EXPECT_EQ(device.Position(), stopped);
    device.Play(); // from where it stopped
    // At least the old position and not exactly it, since the device plays in real time between
    // the two calls.
    EXPECT_GE(device.Position(), stopped);
    ASSERT_TRUE(RunUntil([&] { return device.Position() > stopped; }));

    // Setting a position also stops the sound. Values outside the file are brought to its nearest
    // end: -5 gives 0, and 1 << 30 gives the length.
    device.SetPosition(1234);
    EXPECT_EQ(device.Mode(), TMPModes::mpStopped);
    EXPECT_EQ(device.Position(), 1234);
    device.SetPosition(-5);
    EXPECT_EQ(device.Position(), 0);
    device.SetPosition(1 << 30);
    EXPECT_EQ(device.Position(), device.Length());
    device.Play(); // at the end: from the start
    // A bound of a second instead of 0, because some time may pass between Play and the reading.
    EXPECT_LT(device.Position(), 1000);
    device.Rewind();
    EXPECT_EQ(device.Position(), 0);
    EXPECT_EQ(device.Mode(), TMPModes::mpStopped);
}

TEST_F(SdlSound, FilesTheDeviceCannotPlayAreRefused) {
    const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd', 0, 1, 2, 3, 4};
    for (const char* name : {"junk.wav", "junk.mp3", "junk.wma", "junk.mid", "empty.wav"}) {
        SCOPED_TRACE(name);
        TSdlMediaDevice device;
        device.SetFileName(
            Temp.Write(name, std::string(name) == "empty.wav" ? std::vector<uint8_t>{} : junk));
        // A failed Open must leave the device as if it had never been opened, so the mode is
        // checked after the throw as well.
        EXPECT_THROW(device.Open(), EMCIDeviceError);
        EXPECT_EQ(device.Mode(), TMPModes::mpNotReady);
        device.Play(); // commands on a closed device do nothing
        EXPECT_EQ(device.Mode(), TMPModes::mpNotReady);
    }
    TSdlMediaDevice unnamed;
    EXPECT_THROW(unnamed.Open(), EMCIDeviceError);
    TSdlMediaDevice missing;
    missing.SetFileName(Temp.Path() + "/missing.wav");
    EXPECT_THROW(missing.Open(), EMCIDeviceError);

    // Cut-off files: whatever they decode to, nothing crashes.
    std::vector<uint8_t> wav = soundtest::MakeWav(100);
    wav.resize(wav.size() / 2);
    std::vector<uint8_t> midi = soundtest::MakeMidi(4);
    midi.resize(midi.size() - 6);
    for (const auto& [name, bytes] : {std::pair{"cut.wav", wav}, std::pair{"cut.mid", midi}}) {
        TSdlMediaDevice device;
        device.SetFileName(Temp.Write(name, bytes));
        // Both outcomes are accepted, playing what is left or refusing with the device's own
        // error. An exception of another type would still fail the test.
        try {
            device.Open();
            device.Play();
            RunFor(50);
        } catch (const EMCIDeviceError&) {
        }
    }
}

// A package's sounds together cannot fill the memory, however small their
// files: past the limit a sound does not open (a MIDI file is not rendered).
TEST_F(SdlSound, DecodedSoundsShareOneMemoryLimit) {
    // Three WAVs of 882,000 bytes (5 s at 44100 Hz, two channels, two bytes each) take 2,646,000
    // and leave 254,000, too little for a fourth or for the MIDI file. With one WAV gone 1,136,000
    // are free, which is enough for one MIDI file but not for two.
    SetHeldSoundLimit(2900000);
    const std::string wav = Temp.Write("five.wav", soundtest::MakeWav(5000)); // 882,000 bytes decoded
    const std::string mid = Temp.Write("one.mid", soundtest::MakeMidi(2));
    std::vector<std::unique_ptr<TSdlMediaDevice>> devices;
    auto open = [&](const std::string& path) {
        // A device that fails to open is destroyed on return. One that opens moves into devices
        // and holds its memory until it is erased there.
        auto device = std::make_unique<TSdlMediaDevice>();
        device->SetFileName(path);
        try {
            device->Open();
        } catch (const EMCIDeviceError& e) {
            return std::string(e.what());
        }
        devices.push_back(std::move(device));
        return std::string();
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(open(wav), "") << i;
    EXPECT_EQ(open(wav), "Not enough memory for the sound");
    EXPECT_EQ(open(mid), "Not enough memory for the sound");
    devices.erase(devices.begin());
    EXPECT_EQ(open(mid), "") << "room for a second of MIDI and its rendering";
    EXPECT_EQ(open(mid), "Not enough memory for the sound");
    // The limit is not tied to a device of this test, so it is set back for the tests that follow.
    SetHeldSoundLimit(kMaxHeldSoundBytes);
}

TEST_F(SdlSound, TheEngineSkipsASoundItCannotOpenAndPlaysTheOthers) {
    TQXSoundEventCollection sounds;
    sounds.SetOwnerControl(&Window);
    TMemoryStream music(soundtest::MakeMidi(2));
    TMemoryStream junk(std::vector<uint8_t>{1, 2, 3, 4});
    TMemoryStream pickUp(soundtest::MakeWav(200));
    sounds.AddSound(1, music, TQXSoundFormat::qxsfMIDI);
    sounds.AddSound(100, pickUp, TQXSoundFormat::qxsfWAV);
    sounds.AddSound(101, junk, TQXSoundFormat::qxsfWAV);
    sounds.AddSound(102, pickUp, TQXSoundFormat::qxsfWAV);
    // Sound 102 has the same bytes as 100, which opens, so it stays unprepared only because
    // preparation ends at the junk in 101.
    sounds.PrepareAll();
    EXPECT_TRUE(sounds.FindSound(1)->Prepared());
    EXPECT_TRUE(sounds.FindSound(100)->Prepared());
    EXPECT_FALSE(sounds.FindSound(101)->Prepared());
    EXPECT_FALSE(sounds.FindSound(102)->Prepared()); // after the failing one

    sounds.Play(1, -1);
    sounds.Play(100, 0);
    // Playing a sound that was not prepared must neither throw nor disturb the two that are
    // running.
    sounds.Play(101, 0);
    TSimpleMediaPlayer& musicDevice = *sounds.FindSound(1)->Player()->Device();
    TSimpleMediaPlayer& pickUpDevice = *sounds.FindSound(100)->Player()->Device();
    EXPECT_EQ(musicDevice.Mode(), TMPModes::mpPlaying);
    // The short sound ends on its own while the music goes on, which shows that the two play side
    // by side.
    ASSERT_TRUE(RunUntil([&] { return pickUpDevice.Mode() == TMPModes::mpStopped; }));
    EXPECT_EQ(musicDevice.Mode(), TMPModes::mpPlaying);

    sounds.PauseAll();
    EXPECT_EQ(musicDevice.Mode(), TMPModes::mpPaused);
    sounds.ResumeAll();
    EXPECT_EQ(musicDevice.Mode(), TMPModes::mpPlaying);
    sounds.SetEnabled(false);
    EXPECT_EQ(musicDevice.Mode(), TMPModes::mpStopped);
    // Three files for four sounds, in keeping with preparation having ended at the third.
    EXPECT_EQ(Temp.Files().size(), 3u);
    // The device references taken above are not used after this, since clearing ends the sounds
    // they belong to.
    sounds.Clear();
    EXPECT_TRUE(Temp.Files().empty());
}

} // namespace

// ---------------------------------------------------------------- no audio device

namespace {

// Runs this test program again for one test, with the environment changed
// by extra (NAME=value entries replace the inherited ones) and its stderr
// written to errorFile; the child's exit status.
int RunChild(const std::string& test, const std::vector<std::string>& extra, const std::string& errorFile) {
    std::vector<std::string> env = extra;
    // The mark by which the test, started again in the child, knows to take its second half
    // instead of spawning once more.
    env.emplace_back("VELMORA_SOUND_CHILD=1");
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // Compares the name with its equals sign, 16 characters for "SDL_AUDIODRIVER=", so a
        // variable whose name merely begins the same way is kept. This also drops the dummy driver
        // when the fixture has set it in this process.
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
            return entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        });
        if (!replaced) env.push_back(entry);
    }
    // Holds pointers into the strings of env, so it is filled only when env is complete; a later
    // change to env could leave them dangling.
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=" + test;
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the file as descriptor 2 in the child only. Truncating matters because the machines
    // are tried one after another with the same file.
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // A child killed by a signal has no exit status and gives -1, so a crash cannot pass for the 0
    // of a successful run.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A file that cannot be opened gives no lines, which then fails the caller's check for exactly
// one.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The mixer is started once per process, so a machine without sound is
// tried in a child process: one whose SDL finds no driver, and one whose
// ALSA knows no device at all (an empty configuration).
TEST(SdlSoundWithoutAudio, SoundsAreSilentlyOffWithOneLineOnStderr) {
    if (!std::getenv("VELMORA_SOUND_CHILD")) {
        TScopedTempDir temp;
        const std::string emptyConfig = temp.Write("alsa.conf", {});
        const std::vector<std::string> machines[] = {
            {"SDL_AUDIODRIVER=no-such-driver"},
            {"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=" + emptyConfig},
        };
        // The parent never asks for audio itself in this half: each child starts with a fresh
        // mixer and its own settings.
        for (const auto& machine : machines) {
            const std::string errors = temp.Path() + "/stderr.txt";
            EXPECT_EQ(
                RunChild("SdlSoundWithoutAudio.SoundsAreSilentlyOffWithOneLineOnStderr", machine, errors), 0)
                << machine.back() << ": the run without audio failed or crashed";
            const std::vector<std::string> said = Lines(errors);
            // The child asks for sound several times, through the query, a device and the engine,
            // yet the message may appear only once.
            ASSERT_EQ(said.size(), 1u) << machine.back() << ": " << testing::PrintToString(said);
            EXPECT_NE(said[0].find("no sound device"), std::string::npos) << said[0];
        }
        return;
    }
    TFakeServices fake;
    TScopedTempDir temp;
    // From here on this is the child. First the device alone is tried, which reports the lack of
    // audio by throwing.
    EXPECT_FALSE(SdlAudioAvailable());
    TSdlMediaDevice device;
    device.SetFileName(temp.Write("tone.wav", soundtest::MakeWav(100)));
    EXPECT_THROW(device.Open(), EMCIDeviceError);

    TObject window;
    TQXSoundEventCollection sounds;
    sounds.SetOwnerControl(&window);
    TMemoryStream tone(soundtest::MakeWav(100));
    sounds.AddSound(1, tone, TQXSoundFormat::qxsfWAV);
    // The engine, unlike the device, must keep the failure to itself: an exception from this or
    // the commands below would fail the child and so the parent's check of its exit status.
    sounds.PrepareAll();
    EXPECT_FALSE(sounds.FindSound(1)->Prepared());
    sounds.Play(1, -1);
    sounds.PauseAll();
    sounds.ResumeAll();
    sounds.StopAll();
    EXPECT_FALSE(sounds.FindSound(1)->Playing());
}

} // namespace
