// Whole sound files decoded to 16-bit native-endian interleaved PCM, so that
// a device knows every sound's exact length before it plays: WAV and MP3
// through SDL2_mixer, WMA through FFmpeg, MIDI rendered offline by FluidSynth.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

struct TPcmSound {
    std::vector<int16_t> Samples; // interleaved
    int Rate = 0;
    int Channels = 0;

    int64_t Frames() const { return Channels > 0 ? static_cast<int64_t>(Samples.size()) / Channels : 0; }
};

// Longest sound rendered or decoded by FFmpeg and FluidSynth; the rest of a
// longer one is cut off (a package cannot make us render without end).
constexpr int kMaxDecodedSeconds = 600;

// Memory the decoded sounds of all devices together may take. Every sound is
// held whole, so a package of tiny files that each decode to minutes would
// otherwise fill the memory; the sounds past it stay silent.
constexpr int64_t kMaxHeldSoundBytes = int64_t(384) << 20;

// By the name's extension: .mid/.midi/.rmi/.kar MIDI, .wma/.asf FFmpeg, other
// names SDL2_mixer (needs the mixer open at rate/channels), then FFmpeg.
// roomBytes bounds the memory the decoded sound may take; a sound that needs
// more fails with "Not enough memory for the sound" (a MIDI file before it is
// rendered, counting the rendering's working buffer).
// Throws EMCIDeviceError with the decoder's reason.
TPcmSound DecodeSoundFile(const std::string& fileName, int rate, int channels, int64_t roomBytes = INT64_MAX);

// The single decoders, for the same output format.
TPcmSound DecodeWithMixer(const std::string& fileName, int rate, int channels);
TPcmSound DecodeWithFFmpeg(const std::string& fileName, int rate, int channels);
TPcmSound RenderMidi(const std::string& fileName, int rate, int channels, int64_t roomBytes = INT64_MAX);

// The General MIDI sound font: the one set here, else VELMORA_SOUNDFONT, else
// the first of Debian's sound fonts that exists; "" when none is found.
std::string MidiSoundFont();
void SetMidiSoundFont(const std::string& fileName);
