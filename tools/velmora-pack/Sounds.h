// Sound files as a package carries them: the game plays WAV, MIDI, WMA and
// MP3; OGG and FLAC files are converted to WAV on the way in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TPackedSound {
    std::vector<uint8_t> Bytes;
    uint8_t Format = 0; // the sound-format table's value
};

// By the extension of name; path is the file itself (bytes are its
// contents). Fails naming the file for other extensions or a file that
// cannot be converted.
TPackedSound PackSound(const std::string& name, const std::string& path, std::vector<uint8_t> bytes);

// 16-bit PCM as a WAV file.
std::vector<uint8_t> WavFile(const std::vector<int16_t>& samples, int rate, int channels);
