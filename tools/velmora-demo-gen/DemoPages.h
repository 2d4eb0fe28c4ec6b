// The HTML pages of the demo games: the high-score entry and list pages of
// the first demo and the welcome page of the skin demo. The player resolves
// page names against the game executable's folder (or the package's, when
// a bare package is opened), so the files are written beside both.
#pragma once

#include <string>
#include <vector>

#include "DemoPackages.h"

struct TDemoPage {
    std::string FileName;
    std::string Html;
};

// Page file names the packages refer to.
inline const char* const kDemoEntryPage = "velmora-demo-entry.html";
inline const char* const kDemoScoresPage = "velmora-demo-scores.html";
inline const char* const kDemoWelcomePage = "velmora-demo-welcome.html";

// The pages one demo uses (none for the full-screen demo); pictures are the
// names of the puzzle pictures in play order, for the welcome page's links.
std::vector<TDemoPage> DemoPages(TDemoKind kind, const std::vector<std::string>& pictures);
// Every page of every demo, each once.
std::vector<TDemoPage> AllDemoPages(const std::vector<std::string>& pictures);
// Writes every page into a folder, created as needed.
void WriteDemoPages(const std::string& folder, const std::vector<std::string>& pictures);
