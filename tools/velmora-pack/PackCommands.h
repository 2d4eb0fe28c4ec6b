// velmora-pack's sub-commands register themselves here; each lives in its
// own source file beside main.cpp.
#pragma once

#include <string>
#include <vector>

struct TPackCommand {
    std::string Name;
    std::string Usage;   // e.g. "templates [--seed N] -o FILE"
    std::string Summary; // one line for --help
    // Arguments after the command name; returns the exit status. Errors are
    // reported by throwing; main prints "velmora-pack: <message>" and exits 1.
    int (*Run)(const std::vector<std::string>& args);
};

bool RegisterPackCommand(TPackCommand command);

// In a command's source file:
//   static const bool registered = RegisterPackCommand({"name", "usage", "summary", &RunName});
