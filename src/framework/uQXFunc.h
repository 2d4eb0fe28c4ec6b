// Small process-wide helpers: the single random generator, number text,
// lower case, word copies, working-set trim and the documents folder.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>

class TQXStandardFunc {
public:
    TQXStandardFunc();

    // Uniform integer in 0..n-1 (0 when n <= 0) from the process generator.
    int32_t Random(int32_t n);
    // Reseeds from the clock, or from VELMORA_SEED when that is set, so tests
    // and reproducible runs get the same sequence.
    void Randomize();
    void SetSeed(uint64_t seed);

    std::string IntToStr(int64_t value) const;
    std::string LowerCase(const std::string& text) const; // ASCII letters only
    // Copies count 32-bit words; the areas may overlap.
    void MoveLongword(const void* source, void* dest, int32_t count) const;
    // Frees what the pointer owns and clears it.
    template <class T> void FreeAndNil(std::unique_ptr<T>& p) const { p.reset(); }
    // Gives unused heap memory back to the system (before every game).
    void TrimWorkingSet() const;
    // The user's documents folder, ending in "/".
    std::string DocumentsFolder() const;

private:
    std::mt19937 FGenerator;
};

// The process-wide instance.
TQXStandardFunc& StandardFunc();

// Seconds as the game shows them everywhere: "%.2d:%.2d:%.2d" (hours,
// minutes, seconds), e.g. 3725 gives "01:02:05".
std::string ClockText(int32_t seconds);
