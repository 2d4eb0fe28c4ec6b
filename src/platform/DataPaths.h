// Where the programs find their read-only data (the edge-template library,
// the demo games): beside the running executable first, so a build tree or a
// game folder copied anywhere works as it is, then the installed data folder.
#pragma once

#include <string>
#include <vector>

// Folder of the running executable, without a trailing slash.
std::string RunningExecutableFolder();

// The folders searched, in order: the executable's folder, the data folder
// relative to it (<prefix>/bin -> <prefix>/share/velmora-jigsaw, so a
// relocated installation still finds its files), and the data folder of the
// prefix the program was configured for.
std::vector<std::string> DataFolders();

// The first folder of `folders` that holds a regular file `name`, joined with
// it; when none does, the path in the first folder, so that a message names
// the place the file is looked for first.
std::string FindDataFileIn(const std::string& name, const std::vector<std::string>& folders);

// FindDataFileIn over DataFolders().
std::string FindDataFile(const std::string& name);
