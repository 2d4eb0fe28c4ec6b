/*
 * Computes the playing time of a MIDI file without rendering it. The bytes are unwrapped from a
 * RIFF container if there is one, then each track is walked event by event to find its last tick
 * and collect its tempo changes. The latest tick of all the tracks is finally turned into seconds,
 * either by a fixed SMPTE rate or piece by piece through the tempo changes.
 */
#include "sound/MidiFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

uint32_t BE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t BE16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
bool Tag(const uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

// Tick counts from the start of the track, not from the previous event.
struct TTempo {
    uint64_t Tick;
    uint32_t MicrosPerQuarter;
};

// One track's events from p to end. Returns the tick of its last event and
// appends its tempo changes.
uint64_t ReadTrack(const uint8_t* p, const uint8_t* end, std::vector<TTempo>& tempos) {
    uint64_t tick = 0, last = 0;
    // The last channel status, reused when an event starts with a data byte; 0 means there is none
    // to reuse.
    uint8_t running = 0;
    // A variable-length number of at most four bytes; false past the end.
    auto number = [&](uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (p >= end) return false;
            const uint8_t b = *p++;
            // Seven bits per byte, high bits first: 0x81 0x48 gives 1 * 128 + 72 = 200.
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    };
    auto skip = [&](uint32_t n) {
        // Compares with the bytes left, since p + n could point beyond the buffer.
        if (uint64_t(end - p) < n) return false;
        p += n;
        return true;
    };
    while (p < end) {
        uint32_t delta;
        if (!number(delta)) break;
        tick += delta;
        if (p >= end) break;
        uint8_t status = *p;
        if (status & 0x80) {
            ++p;
        } else if (running) {
            status = running;
        } else {
            break;
        }
        if (status < 0xF0) {
            running = status;
            // Statuses 0xC0 to 0xDF carry one data byte, the other channel messages two: 0xC5 &
            // 0xE0 is 0xC0, 0x90 & 0xE0 is 0x80.
            const uint32_t n = (status & 0xE0) == 0xC0 ? 1 : 2;
            if (!skip(n)) break;
        } else if (status == 0xF0 || status == 0xF7) {
            running = 0;
            uint32_t n;
            if (!number(n) || !skip(n)) break;
        } else if (status == 0xFF) {
            running = 0;
            if (p >= end) break;
            const uint8_t type = *p++;
            uint32_t n;
            if (!number(n) || uint64_t(end - p) < n) break;
            if (type == 0x51 && n >= 3)
                tempos.push_back({tick, uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]});
            p += n;
            last = tick;
            // End of track: its tick has just been counted, so silence before it belongs to the
            // length, and bytes after it are ignored.
            if (type == 0x2F) break;
            continue;
        } else {
            break;
        }
        // Reached only by a complete event, so the delta of a broken one does not lengthen the
        // track.
        last = tick;
    }
    return last;
}

double StandardFileSeconds(const uint8_t* data, size_t size) {
    if (size < 14 || !Tag(data, "MThd")) return -1;
    const uint32_t headerLength = BE32(data + 4);
    // The size test above keeps size - 8 from wrapping, and this limit keeps at within size for
    // the loop below.
    if (headerLength < 6 || headerLength > size - 8) return -1;
    const uint16_t trackCount = BE16(data + 10), division = BE16(data + 12);
    if (division == 0) return -1;
    std::vector<TTempo> tempos;
    uint64_t lastTick = 0;
    int tracks = 0;
    size_t at = 8 + size_t(headerLength);
    while (tracks < trackCount && size - at >= 8) {
        const uint32_t length = BE32(data + at + 4);
        const bool isTrack = Tag(data + at, "MTrk");
        at += 8;
        // A chunk that claims more than the file holds ends with the file.
        const size_t n = std::min<size_t>(length, size - at);
        if (isTrack) {
            lastTick = std::max(lastTick, ReadTrack(data + at, data + at + n, tempos));
            // Chunks of other types are stepped over and do not count towards trackCount.
            ++tracks;
        }
        at += n;
    }
    if (tracks == 0) return -1;
    if (division & 0x8000) {
        // SMPTE time: frames per second (negative in the high byte), ticks per frame.
        const int fps = -int8_t(division >> 8);
        // For example 0xE728 is 25 frames of 40 ticks, 1000 ticks a second, so tick 5000 is at 5
        // seconds. Tempo changes play no part here.
        const int ticksPerFrame = division & 0xFF;
        if (fps <= 0 || ticksPerFrame == 0) return -1;
        return double(lastTick) / (double(fps) * ticksPerFrame);
    }
    // Tempo changes of every track apply to all of them, in time order.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TTempo& a, const TTempo& b) { return a.Tick < b.Tick; });
    long double seconds = 0;
    uint64_t from = 0;
    // Microseconds per quarter note until the first tempo change: 120 quarters a minute.
    uint32_t tempo = 500000;
    for (const TTempo& t : tempos) {
        if (t.Tick >= lastTick) break;
        // Each stretch is charged at the tempo in force before the change. With division 480, a
        // change to 250000 at tick 960 and the end at 1920, the sum is 960 * 500000 + 960 *
        // 250000, which gives 1.5 seconds.
        seconds += (long double)(t.Tick - from) * tempo;
        from = t.Tick;
        tempo = t.MicrosPerQuarter;
    }
    seconds += (long double)(lastTick - from) * tempo;
    return double(seconds / 1e6L / division);
}

} // namespace

double MidiFileSeconds(const uint8_t* data, size_t size) {
    // A RIFF MIDI file carries the standard file in its "data" chunk.
    if (size >= 20 && Tag(data, "RIFF") && Tag(data + 8, "RMID")) {
        for (size_t at = 12; size - at >= 8;) {
            const size_t n = std::min<size_t>(LE32(data + at + 4), size - at - 8);
            if (Tag(data + at, "data")) return StandardFileSeconds(data + at + 8, n);
            // RIFF chunks are padded to an even length. A missing pad byte at the end can put at
            // one past size, and size - at would then wrap, hence the check that follows.
            at += 8 + n + (n & 1);
            if (at > size) break;
        }
        return -1;
    }
    return StandardFileSeconds(data, size);
}

double MidiFileSeconds(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return -1;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return MidiFileSeconds(bytes.data(), bytes.size());
}
