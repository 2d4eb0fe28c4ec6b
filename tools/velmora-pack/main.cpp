// velmora-pack: makes and inspects Velmora Jigsaw game packages.
#include <cstdio>
#include <string>
#include <vector>

#include "PackCommands.h"

// Dropping argv[0] makes args[0] the command or a global option. Requested help goes to stdout
// with status 0; a missing command sends it to stderr with 2.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintPackHelp(stderr);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        PrintPackHelp(stdout);
        return 0;
    }
    if (args[0] == "--version") {
        std::printf("velmora-pack %s\n", VELMORA_VERSION);
        return 0;
    }
    return RunPackCommandLine(args);
}
