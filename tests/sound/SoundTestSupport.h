// Sound files made by hand for the sound tests, and a private temporary
// folder for the files the sound layer writes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Streams.h"

namespace soundtest {

inline void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
inline void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// A 16-bit PCM WAV file holding a quiet 440 Hz tone.
inline std::vector<uint8_t> MakeWav(int ms, int rate = 44100, int channels = 2) {
    const uint32_t frames = static_cast<uint32_t>(static_cast<int64_t>(rate) * ms / 1000);
    const uint32_t dataBytes = frames * static_cast<uint32_t>(channels) * 2;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutU32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutU32(out, 16);
    PutU16(out, 1); // PCM
    PutU16(out, static_cast<uint32_t>(channels));
    PutU32(out, static_cast<uint32_t>(rate));
    PutU32(out, static_cast<uint32_t>(rate * channels * 2));
    PutU16(out, static_cast<uint32_t>(channels * 2));
    PutU16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutU32(out, dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto s = static_cast<int16_t>(std::lrint(3000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate)));
        for (int c = 0; c < channels; ++c)
            PutU16(out, static_cast<uint16_t>(s));
    }
    return out;
}

// A format-0 MIDI file: one piano note of `quarters` quarter notes at 120
// beats a minute (half a second each), then the end of the track.
// voices > 1: a chord of that many notes a major third apart, at full velocity.
inline std::vector<uint8_t> MakeMidi(int quarters = 1, int voices = 1) {
    std::vector<uint8_t> track = {0x00, 0xC0, 0x00}; // program: piano
    const uint8_t velocity = voices > 1 ? 0x7F : 0x64;
    for (int v = 0; v < voices; ++v) // note on, from middle C
        track.insert(track.end(), {0x00, 0x90, static_cast<uint8_t>(0x3C + 4 * v), velocity});
    const uint32_t ticks = 96u * static_cast<uint32_t>(quarters); // delta as a variable-length number
    if (ticks >= 0x80) track.push_back(static_cast<uint8_t>(0x80 | (ticks >> 7)));
    track.push_back(static_cast<uint8_t>(ticks & 0x7F));
    for (int v = 0; v < voices; ++v) {
        if (v > 0) track.push_back(0x00);
        track.insert(track.end(), {0x80, static_cast<uint8_t>(0x3C + 4 * v), 0x40}); // note off
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00}); // end of track
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    PutBE32(out, 6);
    out.insert(out.end(), {0x00, 0x00, 0x00, 0x01, 0x00, 96}); // format 0, one track, 96 ticks a quarter
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBE32(out, static_cast<uint32_t>(track.size()));
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

// TMPDIR points at a fresh folder for the life of the object.
class TScopedTempDir {
public:
    TScopedTempDir() {
        const char* old = std::getenv("TMPDIR");
        if (old) FOld = old, FHadOld = true;
        std::string pattern = std::string(old && *old ? old : "/tmp") + "/velmora-sound-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) FPath = buffer.data();
        setenv("TMPDIR", FPath.c_str(), 1);
    }
    ~TScopedTempDir() {
        for (const std::string& name : Files())
            unlink((FPath + "/" + name).c_str());
        rmdir(FPath.c_str());
        if (FHadOld)
            setenv("TMPDIR", FOld.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    TScopedTempDir(const TScopedTempDir&) = delete;
    TScopedTempDir& operator=(const TScopedTempDir&) = delete;

    const std::string& Path() const { return FPath; }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(FPath.c_str())) {
            while (dirent* e = readdir(dir))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(dir);
        }
        return names;
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = FPath + "/" + name;
        TMemoryStream(bytes).SaveToFile(path);
        return path;
    }

private:
    std::string FPath;
    std::string FOld;
    bool FHadOld = false;
};

inline bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

} // namespace soundtest
