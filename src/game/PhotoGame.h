// Photo puzzles in the game flow: how the player is asked for one on its
// command line, and the puzzle in play - made from a picture of the user's
// own or resumed from its save, cut behind the progress window, played in the
// same window, sounds and menus as a package game (the look package's), and
// saved after every change so that no progress is ever lost.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/PhotoSave.h"
#include "game/PhotoSettings.h"
#include "platform/Bitmap32.h"
#include "platform/Services.h"

class TGameFlow;
class IGameWindow;
class IDialogService;
class TJigsawProject2;

// The look of photo puzzles: a game package in the data folder with their
// menus, sounds and background.
constexpr const char* kPhotoLookName = "photo-look.jsp";

// The look photo puzzles get when no look package is found: the window with
// its status bar, a menu of the photo commands, the plain background.
void MakePlainPhotoLook(TJigsawProject2& Project);

// What the command line asks of photo puzzles.
struct TPhotoArguments {
    std::string Picture;          // a picture to make a new puzzle of
    int32_t Pieces = 0;           // --pieces N; 0: the chooser asks
    std::optional<bool> Rotation; // --rotation, --no-rotation
    bool Library = false;         // --puzzles: the puzzle library first
    // The look package; empty: found in the data folders.
    std::string Look;
    bool Active() const { return Library || !Picture.empty(); }
};

// Whether the file's first bytes are those of a picture the player reads
// (JPEG, PNG, WebP, BMP, GIF), whatever its name.
bool IsPictureFile(const std::string& fileName);

// Reads the photo part of the command line into photo: "--puzzles" alone, or
// a picture (known by its content) with "--pieces N" and "--rotation" or
// "--no-rotation" in any order. Arguments that ask nothing of photo puzzles
// (a package, a saved game) leave photo inactive. false with error for a
// command line that asks for a photo puzzle wrongly.
bool ParsePhotoArguments(const std::vector<std::string>& args, TPhotoArguments& photo, std::string& error);

// The photo puzzle in play: its folder, its save as last taken from the
// board, and when it is written next.
struct TPhotoGame {
    std::string Folder;
    TPhotoPuzzle Puzzle;
    TPhotoSaveSchedule Schedule;
    std::string Name; // the picture's name, for the title
    // The milliseconds of the time played below a whole second of the clock.
    uint64_t PlayedRemainder = 0;
    // The trays' names; which pieces they hold is the board's.
    TPieceTrays Trays;
    std::string SaveFile() const;
};

// The photo side of the game flow. The flow owns it and hands it what the
// user asks for; it plays through the flow's application and window.
class TPhotoFlow {
public:
    TPhotoFlow(TGameFlow& Flow, IGameWindow& Window, IDialogService& Dialogs);
    ~TPhotoFlow();
    TPhotoFlow(const TPhotoFlow&) = delete;
    TPhotoFlow& operator=(const TPhotoFlow&) = delete;

    // The folder of the library (the user's puzzles folder by default).
    std::string PuzzlesFolder = PhotoPuzzlesFolder();

    // The first game of a run started for photo puzzles; the program ends
    // when the user chooses none.
    void Start(const TPhotoArguments& Arguments);
    // A new puzzle of Picture: Pieces 0 asks the chooser. OfferResume: an
    // unfinished puzzle of the same picture is offered first. false when
    // nothing new plays (cancelled, or the picture refused with a message).
    bool NewPuzzle(const std::string& Picture, int32_t Pieces, std::optional<bool> Rotation,
                   bool OfferResume);
    // Resumes the puzzle saved in Folder; false (told) when it cannot be.
    bool OpenPuzzle(const std::string& Folder);
    // The library until the user opens or starts a puzzle, or closes it
    // (which ends the program when nothing plays).
    void ShowLibrary();
    // "New puzzle from picture...": a picture asked for, then the chooser.
    bool AskNewPuzzle();
    // A picture dropped on the window.
    void PictureDropped(const std::string& Picture);
    void GameWon();

    // ---- trays (nothing without a puzzle in play)
    // The marked pieces to tray Id (made when missing); a new tray with
    // Id 0.
    void SendToTray(uint8_t Id);
    // The tray removed and its pieces laid around the view's centre, one step back.
    void RemoveTray(uint8_t Id);
    // The trays changed in a way the pieces do not show (a name, a tray
    // removed): saved, and the window told.
    void TraysEdited();

    // The puzzle on the board, or none.
    TPhotoGame* Game() const { return FGame.get(); }
    // Writes what has changed since the last save, now (before the board
    // goes: a new game, closing, a signal, a lost session).
    void Flush();
    // Forgets the puzzle in play (the board is about to be reset).
    void Drop();
    // The player's settings of photo puzzles, for the puzzle in play and the
    // next ones (each launch takes them as stored).
    void ApplySettings(const TPhotoSettings& Settings);

private:
    // Cuts Picture for Game and plays it; false (told) when it cannot be cut.
    bool Launch(std::unique_ptr<TPhotoGame> Game, TBitmap32 Picture);
    // Runs Start (a next puzzle's picture read and launched) with the puzzle
    // in play saved and let go first: both together would be the run's peak
    // of memory. When nothing new plays, the puzzle let go is opened again
    // from its save, and the messages of the attempt say so. Start's
    // messages are shown when it is over, in order.
    bool Replacing(const std::function<bool()>& Start);
    bool NewPuzzleOf(const std::string& Picture, int32_t Pieces, std::optional<bool> Rotation,
                     bool OfferResume);
    bool OpenPuzzleOf(std::unique_ptr<TPhotoGame> Game);
    void Changed();
    void SaveNow();
    void Capture();
    void UpdateTitle();
    void ArmTimer();
    // The unfinished puzzle of the picture whose file has this hash, or "".
    std::string UnfinishedPuzzleOf(const TSha256Digest& Hash) const;
    void Message(const std::string& Text);

    TGameFlow& FFlow;
    IGameWindow& FWindow;
    IDialogService& FDialogs;
    std::unique_ptr<TPhotoGame> FGame;
    std::unique_ptr<IWindowTimer> FTimer;
    bool FSaveFailureShown = false;
    // while Replacing: the folder of the puzzle let go, the messages held
    bool FReplacing = false;
    std::string FReplacedFolder;
    std::vector<std::string> FHeldMessages;
    TPhotoSettings FSettings;
};
