// Peak resident memory of the benchmark process, for the memory counters.
#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

// Starts a new peak: what was freed goes back to the system first, so that
// a round starts as a fresh player does (the kernel's high-water mark is
// reset by clear_refs 5).
inline void ResetPeakMemory() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak since ResetPeakMemory, in MiB.
inline double PeakMemoryMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}
