// The registry of velmora-pack's commands for tests, which are built without
// main.cpp: run a command by name as main would.
#pragma once

#include <string>
#include <vector>

#include "PackCommands.h"

// The exit status, or 1 with the message in error when the command throws
// (what main prints as "velmora-pack: <message>").
int RunPackCommand(const std::string& name, const std::vector<std::string>& args,
                   std::string* error = nullptr);
