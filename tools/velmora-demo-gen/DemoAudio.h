// The demo sounds: effect sounds synthesised into 16-bit mono WAV files and
// the background tune written as a standard MIDI file.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kWavRate = 22050;

// A RIFF/WAVE file of 16-bit mono PCM at kWavRate from samples in -1..1.
std::vector<uint8_t> EncodeWav(const std::vector<float>& samples);

std::vector<uint8_t> WavPickUp();   // a short wooden click
std::vector<uint8_t> WavTurn();     // an airy swish
std::vector<uint8_t> WavSnap();     // two pieces locking together
std::vector<uint8_t> WavSolution(); // a soft rising chime
std::vector<uint8_t> WavTimeUp();   // a falling "too late" phrase
std::vector<uint8_t> WavFanfare();  // a bright brass-like fanfare

// A format-1 MIDI file: a 32-bar loop in F major (melody, chords, bass,
// brushed drums) at 104 beats a minute, about 74 seconds.
std::vector<uint8_t> MidiTune();
