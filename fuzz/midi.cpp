// The MIDI length reader on arbitrary bytes: it decides how much of a
// package's music is rendered, so it must never read outside the file.
#include <cmath>
#include <cstdlib>

#include "sound/MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const double seconds = MidiFileSeconds(data, size);
    if (!(seconds == -1 || (seconds >= 0 && std::isfinite(seconds)))) std::abort();
    return 0;
}
