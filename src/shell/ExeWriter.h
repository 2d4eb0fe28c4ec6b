// Turning the running game into a new game executable with a picture of the
// user's own: the bare player, the current project as its package, and an
// extra-images block holding the chosen picture.
#pragma once

#include <string>

class IDialogService;

// What the open dialog offers: the Windows bitmaps and JPEG pictures the game
// stores as they are, PNG pictures (stored as bitmaps) and, as ever, GIF
// pictures, which add nothing.
inline constexpr const char* kGameImageFilter =
    "Windows Bitmap (*.bmp)|*.bmp|JPEG Image (*.jpg *.jpeg)|*.jpg;*.jpeg|PNG Image (*.png)|*.png|"
    "GIF Image (*.gif)|*.gif";
// Programs here have no suffix: the name is taken as typed.
inline constexpr const char* kGameExecutableFilter = "Game Executable (*)|*";
class TJigsawProject2;

// Asks for the picture and the output file, writes the executable and tells
// the user. playerPath is the running executable (any package it carries is
// left out). Unreadable pictures, an output that cannot be written and a
// failed icon replacement raise their errors; the success message is then
// not shown. The project's icon replaces the player's only in a PE player:
// ours is an ELF file and has no icon resources.
void WriteGameExecutable(IDialogService& Dialogs, TJigsawProject2& Project, const std::string& PlayerPath);
