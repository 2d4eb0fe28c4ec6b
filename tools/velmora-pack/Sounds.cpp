/*
 * The extension alone decides how a sound is stored. WAV, MIDI, WMA and MP3 bytes pass through
 * without being looked at, while OGG and FLAC are decoded to 16-bit samples and wrapped in a WAV
 * header built here byte by byte. Notes about cut or large sounds go to standard error and do not
 * stop the packing.
 */
#include "Sounds.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "package/usound_id_fmt.h"
#include "sound/SoundDecoder.h"

namespace {

std::string LowerExtension(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// RIFF numbers are stored low byte first, whatever the machine's own order: 44100 (0xAC44) becomes
// 44 AC 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// What the game's mixer plays at; converting to it costs nothing later.
constexpr int kRate = 44100, kChannels = 2;
// 16 MiB, which at 44100 x 2 channels x 2 bytes = 176400 bytes a second is about 95 seconds of
// sound.
constexpr size_t kLargeWav = size_t(16) << 20;

} // namespace

std::vector<uint8_t> WavFile(const std::vector<int16_t>& samples, int rate, int channels) {
    const uint32_t data = uint32_t(samples.size() * 2);
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 8 + 16 for the fmt chunk and 8
    // for the data chunk's header make 36, so the whole file is 44 + data bytes.
    Put32(out, 36 + data);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, uint16_t(channels));
    Put32(out, uint32_t(rate));
    // Bytes per second, then bytes per frame: 176400 and 4 for 44100 Hz stereo.
    Put32(out, uint32_t(rate * channels * 2));
    Put16(out, uint16_t(channels * 2));
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, data);
    for (int16_t s : samples)
        Put16(out, uint16_t(s));
    return out;
}

TPackedSound PackSound(const std::string& name, const std::string& path, std::vector<uint8_t> bytes) {
    const std::string ext = LowerExtension(name);
    if (ext == ".wav") return {std::move(bytes), sfWAV};
    if (ext == ".mid" || ext == ".midi") return {std::move(bytes), sfMIDI};
    if (ext == ".wma") return {std::move(bytes), sfWMA};
    if (ext == ".mp3") return {std::move(bytes), sfMP3};
    if (ext == ".ogg" || ext == ".oga" || ext == ".flac") {
        TPcmSound pcm;
        try {
            // Decoding reads the file at path; bytes is not used on this branch, and name serves
            // for messages.
            pcm = DecodeWithFFmpeg(path, kRate, kChannels);
        } catch (const std::exception& e) {
            throw std::runtime_error(name + ": " + e.what());
        }
        if (pcm.Samples.empty()) throw std::runtime_error(name + ": the file holds no sound");
        std::vector<uint8_t> wav = WavFile(pcm.Samples, pcm.Rate, pcm.Channels);
        // Reaching the decoder's time limit is taken as the sign that the sound was cut.
        if (pcm.Frames() >= int64_t(kMaxDecodedSeconds) * pcm.Rate)
            std::fprintf(stderr, "velmora-pack: note: %s: only its first %d minutes are kept\n", name.c_str(),
                         kMaxDecodedSeconds / 60);
        // WAV is ten times the size of the compressed file: long music is
        // better brought as MP3, which the game plays as it is.
        if (wav.size() > kLargeWav)
            std::fprintf(stderr,
                         "velmora-pack: note: %s: converted to %zu MB of WAV; as an MP3 file it would be far "
                         "smaller\n",
                         name.c_str(), wav.size() >> 20);
        return {std::move(wav), sfWAV};
    }
    throw std::runtime_error(name + ": sounds are .wav, .mid, .midi, .wma or .mp3 files, or .ogg and .flac "
                                    "files (converted to WAV)");
}
