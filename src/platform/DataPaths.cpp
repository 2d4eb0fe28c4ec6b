/*
 * Turns a data file's name into a path by probing a short list of folders; the first that holds a
 * regular file wins. The list is derived from the target of the /proc/self/exe link. Nothing is
 * cached: each FindDataFile call reads the link and builds the list again.
 */
#include "platform/DataPaths.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>
#include <unistd.h>

// Set by the build from the install layout; the defaults are those of a
// plain /usr/local installation.
#ifndef VELMORA_DATA_DIR
#define VELMORA_DATA_DIR "/usr/local/share/velmora-jigsaw"
#endif
#ifndef VELMORA_BIN_TO_DATA
#define VELMORA_BIN_TO_DATA "../share/velmora-jigsaw"
#endif

std::string RunningExecutableFolder() {
    std::string buf(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink neither terminates the text nor reports a cut, so a result that fills the buffer
    // counts as a failure.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return ".";
    buf.resize(static_cast<size_t>(n));
    const auto slash = buf.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : buf.substr(0, slash);
}

std::vector<std::string> DataFolders() {
    namespace fs = std::filesystem;
    const std::string exe = RunningExecutableFolder();
    std::vector<std::string> folders{exe};
    const std::string relative = (fs::path(exe) / VELMORA_BIN_TO_DATA).lexically_normal().string();
    // An executable in /usr/local/bin gives /usr/local/share/velmora-jigsaw, which equals the
    // default data folder and is listed once.
    for (const std::string& f : {relative, std::string(VELMORA_DATA_DIR)})
        if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
    return folders;
}

std::string FindDataFileIn(const std::string& name, const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    for (const auto& folder : folders) {
        std::error_code ec;
        const fs::path candidate = fs::path(folder) / name;
        // With ec, a folder that can't be examined counts as a miss instead of throwing.
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return folders.empty() ? name : (fs::path(folders.front()) / name).string();
}

std::string FindDataFile(const std::string& name) {
    return FindDataFileIn(name, DataFolders());
}
