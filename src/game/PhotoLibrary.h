// The puzzle library: every photo puzzle in progress or finished in the
// puzzles folder, and what can be done to one without opening it (remove,
// restart), and the making of a new puzzle's folder.
//
// One folder per puzzle below the puzzles folder: the save (kPhotoSaveName)
// and our copy of the picture, when it was copied in. The user's own picture
// is only ever read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/PhotoSave.h"
#include "platform/Bitmap32.h"

constexpr const char* kPhotoSaveName = "puzzle.vjpz";

struct TPhotoLibraryEntry {
    std::string Name;   // the puzzle's folder name
    std::string Folder; // its path
    TPhotoPuzzle Puzzle;

    int32_t PieceCount() const { return Puzzle.Grid.Count(); }
    // Pieces joined to at least one other (all of them once finished).
    int32_t JoinedCount() const { return Puzzle.Finished ? PieceCount() : Puzzle.JoinedCount(); }
};

// An entry that could not be read, or the folder itself; Name is the
// folder's name, Message says what is wrong and names the file.
struct TPhotoLibraryProblem {
    std::string Name;
    std::string Message;
    std::string Folder; // the puzzle's folder, to remove it; empty for the puzzles folder itself
};

struct TPhotoLibrary {
    std::vector<TPhotoLibraryEntry> Entries; // last played first
    std::vector<TPhotoLibraryProblem> Problems;
};

// Reads every puzzle folder below folder. A missing folder is an empty
// library (nothing was ever saved); an unreadable one is one problem; a
// damaged or missing save is a problem of its entry and hides no other.
// Files that are not folders, and names starting with ".", are passed over.
TPhotoLibrary ReadPhotoLibrary(const std::string& folder);

// Removes the save, our copy of the picture and what an interrupted save left
// beside it, then the folder when nothing else is in it. A damaged save still
// goes, with the copies we name "picture.*". Never touches the picture the
// puzzle was made from. EPhotoSaveError naming the file that would not go.
void RemovePhotoPuzzle(const std::string& puzzleFolder);

// Starts the puzzle again from the same picture, grid, seed and rotation
// setting: the pieces are dealt anew when it is opened, the time played is
// 0, it is no longer finished and the view fits the picture.
// EPhotoSaveError when the save cannot be read or written.
void RestartPhotoPuzzle(const std::string& puzzleFolder);

// A thumbnail of a picture for the library: at most 240 x 160, aspect kept,
// linear filtering.
TBitmap32 MakePhotoThumbnail(const TBitmap32& picture);
// The picture scaled down (never up) to fit maxWidth x maxHeight, aspect
// kept, linear filtering.
TBitmap32 PhotoScaledToFit(const TBitmap32& picture, int maxWidth, int maxHeight);

// Makes the folder of a new puzzle below folder (created when missing),
// named after the picture ("harbour", "harbour-2", ...), copies the picture
// in as "picture.<ext>" when copyIn, fills in the picture's source, copy,
// size and hash and the board and view of a fresh puzzle (settings gives
// working size, grid, seed, rotation, thumbnail, dates) and writes the save.
// Returns the folder. On any failure nothing is left behind and
// EPhotoSaveError names the file.
std::string CreatePhotoPuzzle(const std::string& folder, const std::string& picturePath,
                              TPhotoPuzzle settings, bool copyIn);
