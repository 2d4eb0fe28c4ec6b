// velmora-pack's sub-commands register themselves here; each lives in its
// own source file beside main.cpp.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class TJigsawProject2;

struct TPackCommand {
    std::string Name;
    std::string Usage;   // e.g. "templates [--seed N] -o FILE"
    std::string Summary; // one line for --help
    // Arguments after the command name; returns the exit status. Errors are
    // reported by throwing.
    int (*Run)(const std::vector<std::string>& args);
};

bool RegisterPackCommand(TPackCommand command);

// In a command's source file:
//   static const bool registered = RegisterPackCommand({"name", "usage", "summary", &RunName});

// Runs "COMMAND ARGUMENTS...": "COMMAND --help" prints the command's usage.
// A failure is printed as "velmora-pack: <message>" (or, when error is
// given, put there) and gives status 1; an unknown command gives 2.
int RunPackCommandLine(const std::vector<std::string>& args, std::string* error = nullptr);

// The list of commands, for velmora-pack --help.
void PrintPackHelp(std::FILE* out);

// "1,234,567 bytes: 3 pictures, 1 wallpaper, 4 sounds, 2 pages"
std::string PackageSummary(const TJigsawProject2& project, size_t bytes, size_t pages);
