// Whole sound files decoded to 16-bit native-endian interleaved PCM, so that
// a device knows every sound's exact length before it plays: WAV and MP3
// through SDL2_mixer, WMA through FFmpeg, MIDI rendered offline by FluidSynth.
#pragma once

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

// By the name's extension: .mid/.midi/.rmi/.kar MIDI, .wma/.asf FFmpeg, other
// names SDL2_mixer (needs the mixer open at rate/channels), then FFmpeg.
// Throws EMCIDeviceError with the decoder's reason.
TPcmSound DecodeSoundFile(const std::string& fileName, int rate, int channels);

// The single decoders, for the same output format.
TPcmSound DecodeWithMixer(const std::string& fileName, int rate, int channels);
TPcmSound DecodeWithFFmpeg(const std::string& fileName, int rate, int channels);
TPcmSound RenderMidi(const std::string& fileName, int rate, int channels);

// The General MIDI sound font: the one set here, else VELMORA_SOUNDFONT, else
// the first of Debian's sound fonts that exists; "" when none is found.
std::string MidiSoundFont();
void SetMidiSoundFont(const std::string& fileName);
