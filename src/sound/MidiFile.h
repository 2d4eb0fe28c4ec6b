// How long a Standard MIDI File plays, read from its own events: the time of
// its last event (end-of-track markers included) under its tempo changes.
// The renderer stops there, and refuses files that would play for hours of
// silence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Longest MIDI file accepted, in seconds of its own event times.
constexpr double kMaxMidiSeconds = 3600;

// Seconds from the start to the last event; -1 when the bytes are not a MIDI
// file this reader understands (no header, no track, a division of 0).
// Tracks that end early or hold a broken event count up to that point.
double MidiFileSeconds(const uint8_t* data, size_t size);
// The same for a file; -1 when it cannot be read.
double MidiFileSeconds(const std::string& fileName);
