// What `velmora-pack inspect` knows how to show. The package, game
// executable and template-library views live in inspect.cpp; other file kinds
// (saved games, high-score files) register a view here from their own
// source file:
//   static const bool registered = RegisterInspector({"saved game", &IsSavedGame, &InspectSavedGame});
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PackJson.h"

struct TInspector {
    std::string Kind; // "saved game", for messages
    // True when the bytes are this kind of file (by their content).
    bool (*Matches)(const std::vector<uint8_t>& bytes);
    // Everything in the file; throws when it does not load.
    TJson (*Inspect)(const std::string& fileName, const std::vector<uint8_t>& bytes);
};

bool RegisterInspector(TInspector inspector);

// The JSON class name of an exception: its own class, "Exception" for the
// general one.
std::string ExceptionClassName(const std::exception& e);
