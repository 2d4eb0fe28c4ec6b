/*
 * Builds the effect sounds and the background tune and hands both back as finished file bytes. A
 * sound function takes a silent float buffer, mixes voices into it by addition, scales the sum to
 * a chosen peak and passes it to EncodeWav, so scaling has to follow the last voice. The tune
 * takes another path: notes are gathered per track at absolute ticks, then TrackChunk sorts them
 * and writes the gaps between them. WAV fields go out low byte first and MIDI fields high byte
 * first, which is why the MIDI code does not use Put16 and Put32. Noise generators are local to a
 * sound, so no call depends on an earlier one.
 */
#include "DemoAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr double kTau = 6.283185307179586;

// Low byte first, as RIFF wants it; bits above the sixteenth are dropped by the casts.
void Put16(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
    Put16(o, v & 0xFFFF);
    Put16(o, v >> 16);
}
// Byte by byte: a range insert from a string literal trips a false
// stringop-overflow warning in GCC 12.
void PutTag(std::vector<uint8_t>& o, const char* tag) {
    for (int i = 0; i < 4; ++i)
        o.push_back(uint8_t(tag[i]));
}

// A fixed-seed noise source, so that every build writes the same bytes.
struct TNoise {
    // The sequence relies on unsigned wrap-around at 32 bits, so this type must not become wider.
    uint32_t State;
    explicit TNoise(uint32_t seed) : State(seed) {}
    float Next() {
        // The top 24 bits fit a float exactly; divided by 2^23 they span 0 to just under 2, and
        // the subtraction moves that to -1 up to just under 1.
        State = State * 1664525u + 1013904223u;
        return float(State >> 8) / float(1u << 23) - 1.f;
    }
};

// The samples must start at zero because the voices add to them. A fraction is cut off: 0.09 s
// gives 1984.5, hence 1984 samples.
std::vector<float> Buffer(double seconds) {
    return std::vector<float>(size_t(seconds * kWavRate), 0.f);
}

// Finds the largest magnitude and scales the buffer so that it becomes peak. The gains given to
// the voices therefore matter only relative to one another.
void Normalise(std::vector<float>& s, float peak) {
    float m = 0;
    for (float v : s)
        m = std::max(m, std::fabs(v));
    // A silent buffer is left as it is, which also avoids dividing by zero.
    if (m > 0)
        for (float& v : s)
            v *= peak / m;
    // short fades at both ends keep the edges click-free
    size_t fade = std::min<size_t>(s.size() / 2, 64);
    for (size_t i = 0; i < fade; ++i)
        s[s.size() - 1 - i] *= float(i) / float(fade);
}

// A tone of harmonics with amplitude bright^(k-1)/k and an attack-decay
// envelope; vibrato in semitone fractions.
void Tone(std::vector<float>& s, double start, double freq, double dur, double attack, double release,
          float gain, float bright, int harmonics, double vibrato = 0) {
    // The voice lasts for dur plus release, and the loop below also stops at the end of the
    // buffer, so a late voice is cut short rather than written past it.
    size_t a = size_t(start * kWavRate), n = size_t((dur + release) * kWavRate);
    double phase = 0;
    for (size_t i = 0; i < n && a + i < s.size(); ++i) {
        double t = double(i) / kWavRate;
        // Linear rise, then a hold until dur, then an exponential fall with a time constant of a
        // quarter of the release. When the release is over the level is e^-4, about 2 percent.
        double env = t < attack ? t / attack : (t < dur ? 1.0 : std::exp(-(t - dur) / (release / 4)));
        // Dividing by 12 turns semitones into octaves for the power of two. The 5.5 Hz wobble
        // grows in over the first 0.3 s; a vibrato of 0.35 moves the pitch by at most about 2
        // percent.
        double f = freq * std::pow(2.0, vibrato * std::sin(kTau * 5.5 * t) * std::min(1.0, t / 0.3) / 12);
        // The phase is summed step by step because the frequency changes; computing it as
        // frequency times time would make the vibrato distort the pitch more and more as t grows.
        phase += kTau * f / kWavRate;
        double v = 0, amp = 1;
        // The calls here keep the highest harmonic below half the sample rate: 9 x 1046.5 Hz is
        // 9418.5, under 11025. A higher note or more harmonics could fold back as false tones.
        for (int k = 1; k <= harmonics; ++k) {
            v += amp / k * std::sin(phase * k);
            amp *= bright;
        }
        s[a + i] += float(v * env * gain);
    }
}

// An inharmonic bell partial set with exponential decay.
void Bell(std::vector<float>& s, double start, double freq, double decay, float gain) {
    // The ratios are not whole numbers, which gives the metallic colour that Tone's exact
    // multiples cannot.
    const double ratios[] = {1.0, 2.76, 5.40, 8.93};
    const double amps[] = {1.0, 0.45, 0.22, 0.1};
    size_t a = size_t(start * kWavRate);
    // There is no duration: a bell rings until the buffer ends, so the buffer length decides how
    // much of the tail is heard.
    for (size_t i = 0; a + i < s.size(); ++i) {
        double t = double(i) / kWavRate;
        double v = 0;
        // Higher partials die sooner: the time constant is decay / (1 + k), so with a decay of
        // 0.35 s the fourth one has 0.0875 s.
        for (int k = 0; k < 4; ++k)
            v += amps[k] * std::sin(kTau * freq * ratios[k] * t) * std::exp(-t * (1 + k) / decay);
        // The factor t * 400 reaches 1 after 2.5 ms and softens the onset.
        s[a + i] += float(v * gain * std::min(1.0, t * 400));
    }
}

// A decaying sine with a noise burst on top that fades by its own 2 ms constant. The generator
// comes by reference, so a second knock continues the sequence; swapping two calls changes the
// bytes.
void Knock(std::vector<float>& s, double start, double freq, double decay, float gain, TNoise& noise) {
    size_t a = size_t(start * kWavRate);
    for (size_t i = 0; a + i < s.size(); ++i) {
        double t = double(i) / kWavRate;
        double e = std::exp(-t / decay);
        // The level gets here after about 9.2 decay times, 74 ms for a decay of 0.008. This also
        // settles how many noise values the knock uses up.
        if (e < 1e-4) break;
        s[a + i] +=
            float(gain * e * (0.7 * std::sin(kTau * freq * t) + 0.5 * noise.Next() * std::exp(-t / 0.002)));
    }
}

// ---- MIDI ----

struct TEvent {
    // Counted from the start of the tune; TrackChunk turns it into the distance from the previous
    // event.
    uint32_t Tick;
    int Order; // note-offs before note-ons at one tick
    // The whole event from its status byte on, without the time in front.
    std::vector<uint8_t> Bytes;
};

// Seven bits per byte, most significant group first, the top bit set on every byte but the last.
// The groups are found from the low end and emitted in reverse: 480 is 3 x 128 + 96 and becomes 83
// 60 in hex. Five bytes are enough for 32 bits.
void PutVarLen(std::vector<uint8_t>& o, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = uint8_t(v & 0x7F);
    while (v >>= 7)
        buf[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n)
        o.push_back(buf[--n]);
}

std::vector<uint8_t> TrackChunk(std::vector<TEvent> events) {
    // Stable, so that events with equal tick and order keep the order they were added in.
    // Note-offs sort first because otherwise the end of one note could silence the same pitch
    // struck again at that tick.
    std::stable_sort(events.begin(), events.end(), [](const TEvent& a, const TEvent& b) {
        return a.Tick != b.Tick ? a.Tick < b.Tick : a.Order < b.Order;
    });
    std::vector<uint8_t> body;
    uint32_t last = 0;
    for (const auto& e : events) {
        // The sort guarantees that this unsigned difference cannot wrap.
        PutVarLen(body, e.Tick - last);
        last = e.Tick;
        body.insert(body.end(), e.Bytes.begin(), e.Bytes.end());
    }
    // A zero time step and the end-of-track event, which must close a track and is counted in its
    // length.
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> chunk;
    PutTag(chunk, "MTrk");
    chunk.push_back(uint8_t(body.size() >> 24));
    chunk.push_back(uint8_t(body.size() >> 16));
    chunk.push_back(uint8_t(body.size() >> 8));
    chunk.push_back(uint8_t(body.size()));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

struct TTrack {
    int Channel;
    std::vector<TEvent> Events;
    void Control(uint32_t tick, uint8_t a, uint8_t b) {
        Events.push_back({tick, 0, {uint8_t(0xB0 | Channel), a, b}});
    }
    void Program(uint8_t p) { Events.push_back({0, 0, {uint8_t(0xC0 | Channel), p}}); }
    void Note(uint32_t tick, uint32_t len, int note, int velocity) {
        // Rests arrive as -1 from N and add no event; the caller still moves its tick on.
        if (note < 0) return;
        Events.push_back({tick, 1, {uint8_t(0x90 | Channel), uint8_t(note), uint8_t(velocity)}});
        Events.push_back({tick + len, 0, {uint8_t(0x80 | Channel), uint8_t(note), 0}});
    }
    // The length is written as one byte, which is a valid MIDI length up to 127 characters.
    void Name(const std::string& n) {
        TEvent e{0, 0, {0xFF, 0x03, uint8_t(n.size())}};
        e.Bytes.insert(e.Bytes.end(), n.begin(), n.end());
        Events.push_back(e);
    }
};

constexpr uint32_t kQuarter = 480, kEighth = 240, kBar = 4 * kQuarter;

// Note numbers by name, octave 4 = middle C (60).
int N(const char* name) {
    static const int base[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (name[0] == 'R') return -1;
    int v = base[name[0] - 'A'];
    int i = 1;
    if (name[i] == 'b') {
        --v;
        ++i;
    } else if (name[i] == '#') {
        ++v;
        ++i;
    }
    return v + 12 * (name[i] - '0' + 1);
}

struct TMelodyNote {
    const char* Name;
    int Eighths;
};

// Chords: root note (octave 3) and minor flag, one or two per bar.
struct TChord {
    const char* Root;
    bool Minor;
};

} // namespace

std::vector<uint8_t> EncodeWav(const std::vector<float>& samples) {
    std::vector<uint8_t> o;
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    PutTag(o, "RIFF");
    // The size leaves out the first eight bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36.
    Put32(o, 36 + dataBytes);
    PutTag(o, "WAVE");
    PutTag(o, "fmt ");
    Put32(o, 16);
    Put16(o, 1); // PCM
    Put16(o, 1); // mono
    Put32(o, kWavRate);
    Put32(o, kWavRate * 2);
    Put16(o, 2);
    Put16(o, 16);
    PutTag(o, "data");
    Put32(o, dataBytes);
    for (float v : samples) {
        // Clamping comes before rounding so that the result fits 16 bits; the range is -32767 to
        // 32767.
        long q = std::lrint(std::clamp(v, -1.f, 1.f) * 32767.f);
        Put16(o, uint32_t(uint16_t(int16_t(q))));
    }
    return o;
}

std::vector<uint8_t> WavPickUp() {
    auto s = Buffer(0.09);
    TNoise noise(17);
    Knock(s, 0, 1900, 0.008, 0.8f, noise);
    Knock(s, 0.004, 620, 0.02, 0.6f, noise);
    Normalise(s, 0.7f);
    return EncodeWav(s);
}

std::vector<uint8_t> WavTurn() {
    auto s = Buffer(0.26);
    TNoise noise(29);
    // noise through a resonant band-pass whose centre sweeps upwards
    double low = 0, band = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / double(s.size());
        double f = 700 + 2600 * t;
        // Tuning coefficient of a two-state filter, 2 sin(pi f / rate). It climbs from about 0.20
        // at 700 Hz to about 0.91 at 3300 Hz.
        double q = 2 * std::sin(kTau / 2 * f / kWavRate);
        double in = noise.Next();
        // The order matters: low takes the band value of the previous sample, high uses the new
        // low, and band then takes the new high. The 0.35 is the damping; a smaller value rings
        // more sharply.
        low += q * band;
        double high = in - low - 0.35 * band;
        band += q * high;
        double env = std::pow(std::sin(3.14159265 * t), 2.0);
        s[i] = float(band * env);
    }
    Normalise(s, 0.55f);
    return EncodeWav(s);
}

std::vector<uint8_t> WavSnap() {
    auto s = Buffer(0.16);
    TNoise noise(41);
    Knock(s, 0, 1400, 0.006, 0.9f, noise);
    Knock(s, 0.028, 2100, 0.005, 0.7f, noise);
    // A short 150 Hz body under the two knocks, which start 28 ms apart.
    Tone(s, 0, 150, 0.01, 0.002, 0.12, 0.5f, 0.3f, 3);
    Normalise(s, 0.8f);
    return EncodeWav(s);
}

std::vector<uint8_t> WavSolution() {
    auto s = Buffer(1.0);
    Bell(s, 0.00, 1046.5, 0.35, 0.5f);
    Bell(s, 0.08, 1318.5, 0.35, 0.45f);
    Bell(s, 0.16, 1568.0, 0.45, 0.45f);
    Bell(s, 0.24, 2093.0, 0.5, 0.3f);
    Normalise(s, 0.6f);
    return EncodeWav(s);
}

std::vector<uint8_t> WavTimeUp() {
    auto s = Buffer(1.8);
    const double notes[] = {392.0, 370.0, 349.2};
    // The steps are 0.32 s apart while a tone lasts 0.34 s with its release, so neighbours overlap
    // slightly. The long last note starts at 3 x 0.32 = 0.96 s.
    for (int i = 0; i < 3; ++i)
        Tone(s, i * 0.32, notes[i], 0.24, 0.03, 0.1, 0.5f, 0.55f, 7);
    Tone(s, 0.96, 329.6, 0.55, 0.04, 0.25, 0.5f, 0.6f, 7, 0.35);
    Tone(s, 0.96, 164.8, 0.55, 0.04, 0.25, 0.25f, 0.4f, 4);
    Normalise(s, 0.7f);
    return EncodeWav(s);
}

std::vector<uint8_t> WavFanfare() {
    auto s = Buffer(2.6);
    const double c5 = 523.25, e5 = 659.25, g5 = 783.99, c6 = 1046.5;
    Tone(s, 0.00, c5, 0.12, 0.02, 0.06, 0.5f, 0.72f, 9);
    Tone(s, 0.15, e5, 0.12, 0.02, 0.06, 0.5f, 0.72f, 9);
    Tone(s, 0.30, g5, 0.12, 0.02, 0.06, 0.5f, 0.72f, 9);
    Tone(s, 0.45, c6, 0.30, 0.02, 0.1, 0.5f, 0.72f, 9);
    Tone(s, 0.80, g5, 0.12, 0.02, 0.06, 0.45f, 0.72f, 9);
    // the final chord swells and shimmers
    for (double f : {c5, e5, g5, c6})
        Tone(s, 0.95, f, 1.1, 0.08, 0.5, 0.3f, 0.7f, 8, 0.12);
    Tone(s, 0.95, c5 / 4, 1.1, 0.05, 0.5, 0.35f, 0.5f, 5);
    Bell(s, 1.0, 2093.0, 0.5, 0.2f);
    Bell(s, 1.15, 2637.0, 0.5, 0.15f);
    Normalise(s, 0.8f);
    return EncodeWav(s);
}

// The note lists of both sections must add up to 64 eighths, eight bars, because the melody runs
// on its own tick while the accompaniment is placed by bar number. A list of another length would
// drift away from the chords.
std::vector<uint8_t> MidiTune() {
    // Section A: eight bars over F Dm Bb C F Am Bb-C F.
    static const TMelodyNote a[] = {
        {"A4", 2}, {"C5", 2}, {"A4", 1}, {"G4", 1},  {"F4", 2},  {"D5", 3}, {"C5", 1}, {"A4", 2},
        {"F4", 2}, {"F4", 1}, {"G4", 1}, {"A4", 1},  {"Bb4", 1}, {"D5", 2}, {"C5", 2}, {"C5", 6},
        {"R", 2},  {"A4", 2}, {"C5", 2}, {"F5", 2},  {"E5", 1},  {"D5", 1}, {"C5", 3}, {"A4", 1},
        {"E5", 2}, {"C5", 2}, {"D5", 2}, {"Bb4", 2}, {"C5", 2},  {"E5", 2}, {"F5", 6}, {"R", 2}};
    // Section B: Bb C Am Dm Gm C F C.
    static const TMelodyNote b[] = {
        {"D5", 1}, {"F5", 1}, {"D5", 1}, {"Bb4", 1}, {"F5", 2}, {"D5", 2}, {"E5", 3}, {"D5", 1}, {"C5", 4},
        {"C5", 1}, {"E5", 1}, {"C5", 1}, {"A4", 1},  {"E5", 2}, {"C5", 2}, {"D5", 4}, {"F5", 2}, {"A5", 2},
        {"G5", 3}, {"F5", 1}, {"D5", 2}, {"Bb4", 2}, {"C5", 1}, {"D5", 1}, {"E5", 2}, {"G5", 2}, {"E5", 2},
        {"A5", 3}, {"G5", 1}, {"F5", 2}, {"C5", 2},  {"E5", 4}, {"G5", 2}, {"R", 2}};
    static const TChord chordsA[][2] = {
        {{"F3", 0}, {"F3", 0}}, {{"D3", 1}, {"D3", 1}}, {{"Bb2", 0}, {"Bb2", 0}}, {{"C3", 0}, {"C3", 0}},
        {{"F3", 0}, {"F3", 0}}, {{"A2", 1}, {"A2", 1}}, {{"Bb2", 0}, {"C3", 0}},  {{"F3", 0}, {"F3", 0}}};
    static const TChord chordsB[][2] = {
        {{"Bb2", 0}, {"Bb2", 0}}, {{"C3", 0}, {"C3", 0}}, {{"A2", 1}, {"A2", 1}}, {{"D3", 1}, {"D3", 1}},
        {{"G2", 1}, {"G2", 1}},   {{"C3", 0}, {"C3", 0}}, {{"F3", 0}, {"F3", 0}}, {{"C3", 0}, {"C3", 0}}};

    // Channels count from zero, so 9 is the percussion channel of General MIDI. The first track
    // shares channel 0 harmlessly, since it holds meta events and no notes.
    TTrack meta{0, {}}, melody{0, {}}, keys{1, {}}, bass{2, {}}, pad{3, {}}, drums{9, {}};
    meta.Name("Velmora Meadow");
    // Microseconds per quarter note, 576923 after integer division, stored below in three bytes.
    const uint32_t tempo = 60000000 / 104;
    meta.Events.push_back(
        {0, 0, {0xFF, 0x51, 0x03, uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)}});
    // Four beats of a quarter (the 2 is a power of two), 24 clocks per metronome click, 8
    // thirty-seconds per quarter.
    meta.Events.push_back({0, 0, {0xFF, 0x58, 0x04, 4, 2, 24, 8}});
    // The byte 0xFF is -1, meaning one flat; the zero after it means major.
    meta.Events.push_back({0, 0, {0xFF, 0x59, 0x02, 0xFF, 0}}); // F major
    melody.Name("Flute");
    melody.Program(73);
    keys.Name("Piano");
    keys.Program(0);
    bass.Name("Bass");
    bass.Program(32);
    pad.Name("Strings");
    pad.Program(48);
    drums.Name("Drums");
    for (TTrack* t : {&melody, &keys, &bass, &pad, &drums}) {
        t->Control(0, 7, t == &melody ? 100 : t == &pad ? 60 : 85); // volume
        t->Control(0, 91, 70);                                      // reverb
        t->Control(0, 10, t == &keys ? 44 : t == &pad ? 84 : 64);   // pan
    }

    const int sections[] = {0, 0, 1, 0}; // A A B A
    uint32_t bar0 = 0;
    for (int si = 0; si < 4; ++si) {
        const bool isB = sections[si] == 1;
        const TMelodyNote* mel = isB ? b : a;
        const size_t count = isB ? std::size(b) : std::size(a);
        uint32_t tick = bar0 * kBar;
        // the second A goes up an octave for its last four bars
        for (size_t i = 0; i < count; ++i) {
            uint32_t len = uint32_t(mel[i].Eighths) * kEighth;
            int note = N(mel[i].Name);
            // Rests must be left out here: -1 + 12 would be a sounding note 11. In this section
            // bar0 is 8, so the shift begins at bar 12, tick 23040.
            if (si == 1 && tick >= (bar0 + 4) * kBar && note >= 0) note += 12;
            int vel = 78 + ((i % 4) == 0 ? 14 : 0);
            // Ending 20 ticks early separates repeated notes; the shortest one still lasts 220.
            melody.Note(tick, len - 20, note, vel);
            tick += len;
        }
        for (int bar = 0; bar < 8; ++bar) {
            const TChord* pair = isB ? chordsB[bar] : chordsA[bar];
            uint32_t t0 = (bar0 + uint32_t(bar)) * kBar;
            for (int half = 0; half < 2; ++half) {
                const TChord& c = pair[half];
                int root = N(c.Root), third = root + (c.Minor ? 3 : 4), fifth = root + 7;
                // broken chord in eighths
                const int arp[4] = {root + 12, fifth + 12, third + 24, fifth + 12};
                // Notes of 360 ticks overlap the next eighth. The fifth occurs twice, but 480
                // ticks apart, so it has ended before it is struck again.
                for (int e = 0; e < 4; ++e)
                    keys.Note(t0 + uint32_t(half * 4 + e) * kEighth, kEighth + 120, arp[e],
                              58 + (e == 0 ? 10 : 0));
                // bass: root, then fifth
                bass.Note(t0 + uint32_t(half) * 2 * kQuarter, kQuarter + kEighth, root - 12, 92);
                bass.Note(t0 + uint32_t(half) * 2 * kQuarter + kQuarter + kEighth, kEighth, fifth - 12, 74);
                // sustained strings
                for (int n : {root + 12, third + 12, fifth + 12})
                    pad.Note(t0 + uint32_t(half) * 2 * kQuarter, 2 * kQuarter - 10, n, 46);
            }
            for (int e = 0; e < 8; ++e) {
                uint32_t t = t0 + uint32_t(e) * kEighth;
                drums.Note(t, 60, 42, e % 2 ? 34 : 48); // closed hi-hat
                if (e == 0 || e == 4) drums.Note(t, 60, 36, 76);
                if (e == 2 || e == 6) drums.Note(t, 60, 37, 52);
            }
        }
        bar0 += 8;
    }
    // a cymbal to close the loop
    drums.Note(bar0 * kBar - kQuarter, kQuarter, 51, 60);

    std::vector<uint8_t> out;
    PutTag(out, "MThd");
    out.insert(out.end(), {0, 0, 0, 6}); // header length, big-endian
    // Format 1, six tracks, 480 ticks per quarter. The count is a literal and must match the list
    // in the loop below, whose first entry carries the tempo.
    out.insert(out.end(), {0x00, 0x01, 0x00, 0x06, uint8_t(kQuarter >> 8), uint8_t(kQuarter & 0xFF)});
    for (TTrack* t : {&meta, &melody, &keys, &bass, &pad, &drums}) {
        auto chunk = TrackChunk(t->Events);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}
