// How long a MIDI file plays by its own events, and what the renderer does
// with one whose events lie hours away.
#include "sound/MidiFile.h"

#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "sound/MediaDevice.h"
#include "sound/SoundDecoder.h"

namespace {

// A file of the given division holding the given tracks (event bytes after
// the chunk header).
std::vector<uint8_t> Smf(uint16_t format, uint16_t division,
                         const std::vector<std::vector<uint8_t>>& tracks) {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    soundtest::PutBE32(out, 6);
    out.insert(out.end(),
               {0, uint8_t(format), 0, uint8_t(tracks.size()), uint8_t(division >> 8), uint8_t(division)});
    for (const auto& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        soundtest::PutBE32(out, uint32_t(t.size()));
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// 44 bytes: the slowest tempo, one tick a quarter, and a note that ends
// 0x0FFFFFFF ticks later, some 140 years.
std::vector<uint8_t> CenturyNote() {
    return Smf(0, 1, {{0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0x00, 0x90, 0x3C, 0x40,
                       0xFF, 0xFF, 0xFF, 0x7F, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}});
}

std::vector<uint8_t> Riff(const std::vector<uint8_t>& smf) {
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    soundtest::PutU32(out, uint32_t(12 + smf.size()));
    out.insert(out.end(), {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
    soundtest::PutU32(out, uint32_t(smf.size()));
    out.insert(out.end(), smf.begin(), smf.end());
    return out;
}

} // namespace

TEST(MidiFile, SecondsToTheLastEvent) {
    std::vector<uint8_t> cut = soundtest::MakeMidi(2);
    cut.resize(cut.size() - 7); // the note-off and the end of the track are gone
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        double Seconds;
    } cases[] = {
        {"two quarters at 120 a minute", soundtest::MakeMidi(2), 1.0},
        {"inside a RIFF file", Riff(soundtest::MakeMidi(2)), 1.0},
        // Half a second at the default tempo, then 96 ticks at one second a
        // quarter, set in the other track of a format-1 file.
        {"tempo change from another track",
         Smf(1, 96,
             {{0x00, 0x90, 0x3C, 0x40, 0x81, 0x40, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00},
              {0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0x00}}),
         1.5},
        // 25 frames of 40 ticks a second; the end of the track counts.
        {"SMPTE time, running status",
         Smf(0, 0xE728,
             {{0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40, 0x93, 0x34, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F,
               0x00}}),
         2.5},
        {"track cut short", cut, 0.0},
        {"a century of silence", CenturyNote(), 4503599342.157825},
    };
    for (const auto& c : cases) {
        const double s = MidiFileSeconds(c.Bytes.data(), c.Bytes.size());
        EXPECT_NEAR(s, c.Seconds, c.Seconds * 1e-9 + 1e-9) << c.Name;
    }
    const std::vector<std::vector<uint8_t>> notMidi = {{},
                                                       soundtest::MakeWav(10),
                                                       Smf(0, 0, {{0x00, 0xFF, 0x2F, 0x00}}),
                                                       Smf(0, 96, {}),
                                                       Riff({'M', 'T', 'h', 'd'})};
    for (const auto& bytes : notMidi)
        EXPECT_EQ(MidiFileSeconds(bytes.data(), bytes.size()), -1) << bytes.size();
}

TEST(MidiFile, TheRendererRefusesAFileOfHours) {
    soundtest::TScopedTempDir temp;
    try {
        RenderMidi(temp.Write("far.mid", CenturyNote()), 44100, 2);
        ADD_FAILURE() << "rendered";
    } catch (const EMCIDeviceError& e) {
        EXPECT_STREQ(e.what(), "The MIDI file plays for more than an hour");
    }
}
