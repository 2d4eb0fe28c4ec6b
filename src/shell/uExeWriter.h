// Turning the running game into a new game executable with a picture of the
// user's own: the bare player, the current project as its package, and an
// extra-images block holding the chosen picture.
#pragma once

#include <string>

class IDialogService;
class TJigsawProject2;

// Asks for the picture and the output file, writes the executable and tells
// the user. playerPath is the running executable (any package it carries is
// left out). Unreadable pictures, an output that cannot be written and a
// failed icon replacement raise their errors; the success message is then
// not shown. The project's icon replaces the player's only in a PE player:
// ours is an ELF file and has no icon resources.
void WriteGameExecutable(IDialogService& Dialogs, TJigsawProject2& Project, const std::string& PlayerPath);
