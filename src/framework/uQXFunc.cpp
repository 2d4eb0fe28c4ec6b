/*
 * Draws random integers from one generator, formats numbers and clock text, and finds the user's
 * documents folder. The constructor seeds the generator through Randomize, which prefers the
 * environment's seed to the clock and passes it to SetSeed. Each Random call then advances the
 * shared state, so a fixed seed repeats results only when the calls come in the same order.
 */
#include "framework/uQXFunc.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/Services.h"

namespace {

// VELMORA_SEED, when it holds a whole decimal number.
bool FixedSeed(uint64_t& seed) {
    const char* text = std::getenv("VELMORA_SEED");
    if (!text || !*text) return false;
    // strtoull sets errno on overflow but never clears it, so a stale error would reject a good
    // seed.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // The end check refuses trailing text such as "12x". strtoull negates "-1" into a huge value
    // instead of failing, hence the test for the sign.
    if (errno != 0 || *end != '\0' || *text == '-') return false;
    seed = value;
    return true;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// The XDG_DOCUMENTS_DIR line of user-dirs.dirs: a quoted path that may start
// with $HOME; "" when absent.
std::string UserDirsDocuments(const std::string& home) {
    std::string config;
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/')
        config = c;
    else
        config = home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    std::string found;
    while (std::getline(file, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 18, "XDG_DOCUMENTS_DIR=") != 0) continue;
        std::string value = line.substr(start + 18);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        else if (value.empty() || value.front() != '/')
            continue; // only absolute paths and $HOME-relative ones are valid
        // The loop goes on after a match, so a later valid line replaces an earlier one.
        found = value;
    }
    return found;
}

} // namespace

TQXStandardFunc::TQXStandardFunc() {
    Randomize();
}

int32_t TQXStandardFunc::Random(int32_t n) {
    if (n <= 0) return 0;
    // Multiply-shift with rejection: exactly uniform, and the same sequence
    // on every standard library.
    const uint32_t range = static_cast<uint32_t>(n);
    uint64_t m = uint64_t(FGenerator()) * range;
    uint32_t low = static_cast<uint32_t>(m);
    if (low < range) {
        // This is 2^32 mod range, computed in 32 bits. For range 6 it is 4: low words 0 to 3 are
        // redrawn, leaving 4294967292 draws, a multiple of 6. As the threshold is below range, a
        // low word of at least range needs no division.
        const uint32_t threshold = static_cast<uint32_t>(-range) % range;
        while (low < threshold) {
            m = uint64_t(FGenerator()) * range;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int32_t>(m >> 32);
}

void TQXStandardFunc::Randomize() {
    uint64_t seed = 0;
    if (!FixedSeed(seed)) seed = Services().Clock().Seed();
    SetSeed(seed);
}

void TQXStandardFunc::SetSeed(uint64_t seed) {
    // seed_seq keeps just 32 bits of each element, so the seed goes in as two halves.
    std::seed_seq seq{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
    FGenerator.seed(seq);
}

std::string TQXStandardFunc::IntToStr(int64_t value) const {
    return std::to_string(value);
}

std::string TQXStandardFunc::LowerCase(const std::string& text) const {
    std::string result = text;
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

void TQXStandardFunc::MoveLongword(const void* source, void* dest, int32_t count) const {
    if (count <= 0 || source == dest) return;
    // The count is widened before the multiplication, so a large one cannot overflow 32 bits.
    std::memmove(dest, source, static_cast<size_t>(count) * 4);
}

void TQXStandardFunc::TrimWorkingSet() const {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

std::string TQXStandardFunc::DocumentsFolder() const {
    // A relative value is ignored and the search goes on to user-dirs.dirs, then to the home
    // folder.
    if (const char* dir = std::getenv("XDG_DOCUMENTS_DIR"); dir && *dir == '/') return WithSlash(dir);
    const std::string home = HomeFolder();
    const std::string documents = UserDirsDocuments(home);
    return WithSlash(documents.empty() ? home : documents);
}

TQXStandardFunc& StandardFunc() {
    // Built on the first call, which also seeds it, so the clock service must be ready by then
    // unless VELMORA_SEED is usable.
    static TQXStandardFunc instance;
    return instance;
}

std::string ClockText(int32_t seconds) {
    char text[48];
    // Hours are not wrapped: 360000 seconds give "100:00:00".
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}
