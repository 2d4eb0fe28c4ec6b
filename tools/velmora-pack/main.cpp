// velmora-pack: makes and inspects Velmora Jigsaw game packages.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "PackCommands.h"

namespace {

std::vector<TPackCommand>& Commands() {
    static std::vector<TPackCommand> commands;
    return commands;
}

void PrintHelp(std::FILE* out) {
    std::fprintf(out, "usage: velmora-pack COMMAND [ARGUMENTS]\n\n"
                      "Makes and inspects Velmora Jigsaw game packages.\n\ncommands:\n");
    auto sorted = Commands();
    std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
    for (const auto& c : sorted)
        std::fprintf(out, "  velmora-pack %s\n      %s\n", c.Usage.c_str(), c.Summary.c_str());
    std::fprintf(out, "\n  velmora-pack --help | --version\n");
}

} // namespace

bool RegisterPackCommand(TPackCommand command) {
    Commands().push_back(std::move(command));
    return true;
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintHelp(stderr);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        PrintHelp(stdout);
        return 0;
    }
    if (args[0] == "--version") {
        std::printf("velmora-pack %s\n", VELMORA_VERSION);
        return 0;
    }
    for (const auto& c : Commands()) {
        if (c.Name != args[0]) continue;
        try {
            return c.Run(std::vector<std::string>(args.begin() + 1, args.end()));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "velmora-pack: %s\n", e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "velmora-pack: unknown command \"%s\" (see velmora-pack --help)\n", args[0].c_str());
    return 2;
}
