/*
 * Keeps the table of sub-commands, runs the one named by the first argument, and formats the help
 * and the package summary. RegisterPackCommand fills the table, and RunPackCommandLine searches
 * it, answers a help request itself and turns an exception from the command into a message and
 * status 1.
 */
#include "PackCommands.h"

#include <algorithm>
#include <exception>

#include "package/uExecData.h"

namespace {

std::vector<TPackCommand>& Commands() {
    // Made on first use, so that registering from a static initialiser in another source file
    // works whatever order those files are initialised in.
    static std::vector<TPackCommand> commands;
    return commands;
}

std::string Count(size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

} // namespace

bool RegisterPackCommand(TPackCommand command) {
    Commands().push_back(std::move(command));
    // The result carries no news; it gives a static variable something to be initialised with.
    return true;
}

void PrintPackHelp(std::FILE* out) {
    std::fprintf(out, "usage: velmora-pack COMMAND [ARGUMENTS]\n\n"
                      "Makes and inspects Velmora Jigsaw game packages.\n\ncommands:\n");
    // Sorts a copy; the table keeps the order of registration.
    auto sorted = Commands();
    std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
    for (const auto& c : sorted)
        std::fprintf(out, "  velmora-pack %s\n      %s\n", c.Usage.c_str(), c.Summary.c_str());
    std::fprintf(out, "\n  velmora-pack COMMAND --help\n  velmora-pack --help | --version\n");
}

int RunPackCommandLine(const std::vector<std::string>& args, std::string* error) {
    for (const auto& c : Commands()) {
        if (args.empty() || c.Name != args[0]) continue;
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        // Help is answered wherever it stands among the arguments, and the command does not run.
        if (std::find(rest.begin(), rest.end(), "--help") != rest.end() ||
            std::find(rest.begin(), rest.end(), "-h") != rest.end()) {
            std::printf("usage: velmora-pack %s\n\n%s\n", c.Usage.c_str(), c.Summary.c_str());
            return 0;
        }
        try {
            return c.Run(rest);
        } catch (const std::exception& e) {
            if (error)
                *error = e.what();
            else
                std::fprintf(stderr, "velmora-pack: %s\n", e.what());
            return 1;
        }
    }
    const std::string message =
        "unknown command \"" + (args.empty() ? std::string() : args[0]) + "\" (see velmora-pack --help)";
    if (error)
        *error = message;
    else
        std::fprintf(stderr, "velmora-pack: %s\n", message.c_str());
    return 2;
}

std::string PackageSummary(const TJigsawProject2& p, size_t bytes, size_t pages) {
    std::string size = std::to_string(bytes);
    // Goes from right to left so that a comma does not shift the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567.
    for (int at = int(size.size()) - 3; at > 0; at -= 3)
        size.insert(size_t(at), ",");
    // Pictures holds puzzle pictures and wallpapers together, so the wallpapers are what is left
    // after the puzzle pictures.
    return size + " bytes: " + Count(size_t(p.PuzzlePictureCount()), "picture") + ", " +
           Count(p.Pictures.size() - size_t(p.PuzzlePictureCount()), "wallpaper") + ", " +
           Count(p.Sounds.size(), "sound") + ", " + Count(pages, "page");
}
