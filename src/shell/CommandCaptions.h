// How a command is named to the player where only a picture stands for it
// (the tooltip of a skin button), and the desktop's usual keys for the
// commands that menus carry.
#pragma once

#include <QKeySequence>
#include <QList>

#include <cstdint>
#include <string>

class TJigsawProject2;
class TScriptParameter;

// The caption of the first menu entry of the project (main menu first) that
// runs Command with the same parameter, without its access-key marks and a
// closing "...";
// otherwise our own short name of the command ("" for numbers that do
// nothing). Texts are bytes as the package holds them.
std::string CommandCaption(const TJigsawProject2* Project, int32_t Command,
                           const TScriptParameter& Parameter);

// Our own short name of a command ("" for numbers that do nothing).
std::string BuiltInCommandCaption(int32_t Command);

// "&New game" as "New game"; "&&" stays one "&".
std::string WithoutAccessKeys(const std::string& Caption);

// The desktop's usual keys for a command, the one a menu shows first:
// Ctrl+N new game or new photo puzzle, Ctrl+O open, Ctrl+S save, Ctrl+Q exit,
// F1 help, Ctrl++ (or Ctrl+=) zoom in, Ctrl+- zoom out, Ctrl+0 fit all,
// Ctrl+Z undo, Ctrl+Shift+Z redo, 1-9 the marked pieces to tray 1-9 (the
// tray's number is the command's parameter, Number); none for the others.
// The built-in help lists them from here.
QList<QKeySequence> StandardShortcuts(int32_t Command, int32_t Number = 0);
