// Every window the main window opens besides itself - message boxes,
// questions, file dialogs and the game's small dialog windows - is shown
// through this one interface, so the game flow runs the same with the real
// Qt dialogs and with scripted answers in tests. It names no Qt type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/PhotoGrid.h"
#include "game/PhotoSettings.h"
#include "platform/Bitmap32.h"
#include "platform/Services.h"

class TJigsawProject2;
class THighScore;

// What the win dialog shows; the caller sets every text (the same dialog
// also tells a loss).
struct TWinDialogTexts {
    std::string Caption = "You Win!";
    std::string BigLabel = "You Win";
    int BigLabelSize = 36; // points, Times New Roman bold
    std::string SmallLabel = "Time To Complete Puzzle :";
    std::string ClockText;
    bool PrintVisible = true;
};

// What the photo-puzzle chooser is given and gives back.
struct TPhotoChoice {
    // In: the piece count wanted, 0 for the dialog's remembered last choice.
    int32_t Pieces = 0;
    bool Rotation = false; // in (used when Pieces > 0) and out
    uint64_t Seed = 0;     // in: the seed the puzzle will be cut with (the cut drawn is its cut)
    TPhotoGrid Grid;       // out: the grid chosen (one of OfferedPhotoGrids)
};

// What the puzzle library window asks the flow to do when it closes.
enum class TPhotoLibraryAction {
    Close,     // closed without choosing
    Open,      // resume (or look at) the puzzle in Folder
    NewPuzzle, // "New puzzle from picture...": the flow asks for the picture
};
struct TPhotoLibraryRequest {
    TPhotoLibraryAction Action = TPhotoLibraryAction::Close;
    std::string Folder; // the puzzle's folder, for Open
};

// The uses of the About window.
enum class TAboutKind {
    Plain,   // the product box with its OK button
    Picture, // the package's About picture, borderless, closed by a click or Escape
};

class IDialogService {
public:
    virtual ~IDialogService() = default;

    // ---- message boxes and files
    virtual TModalResult ShowMessageBox(TMsgDlgType type, const std::string& caption, const std::string& text,
                                        TMsgDlgButtons buttons) = 0;
    // The same for texts in UTF-8, as messages that name a file are (a name
    // from the file system is UTF-8, while ShowMessageBox takes a package's
    // texts, which are Windows-1252).
    virtual TModalResult ShowUtf8MessageBox(TMsgDlgType type, const std::string& caption,
                                            const std::string& text, TMsgDlgButtons buttons) = 0;
    // Filters as "Text|pattern|Text|pattern"; false when cancelled. fileName
    // in is where the dialog starts: a folder ending in "/" or a file name
    // offered in its folder; out, the file chosen.
    virtual bool OpenFileName(const std::string& title, const std::string& filter, std::string& fileName) = 0;
    // filterIndex counts from 1, in and out; defaultExt without the dot is
    // appended to a name typed without one; an existing file is confirmed
    // before it is overwritten.
    virtual bool SaveFileName(const std::string& title, const std::string& filter,
                              const std::string& defaultExt, std::string& fileName, int& filterIndex) = 0;

    // ---- the game's dialogs (results are the modal results of the buttons)
    // "Change Difficulty": the range in and out; mrOk or mrCancel.
    virtual TModalResult ChooseDifficulty(int32_t& numPiecesMin, int32_t& numPiecesMax) = 0;
    // "Choose Image to Play": bitmapIndex (an index of the project's
    // pictures) is set however the dialog closed; mrOk only from "Play".
    virtual TModalResult ChoosePicture(const TJigsawProject2& project, int32_t& bitmapIndex) = 0;
    // "Next Bitmap": mrOk play next, mrYes play current, mrCancel (or closed) stop.
    virtual TModalResult AskNextPicture() = 0;
    // "Play": mrOk play again, mrCancel (or closed) stop.
    virtual TModalResult AskPlayAgain() = 0;
    // The win (or lose) dialog; true when its Print button closed it.
    virtual bool ShowWinDialog(const TWinDialogTexts& texts) = 0;
    // "Best Top Ten": the text of the name box however the dialog closed.
    virtual std::string EnterHighScoreName() = 0;
    // "High Score": the first ten places of one category.
    virtual void ShowHighScores(const THighScore& table, uint8_t category) = 0;
    // "Select Skin": selectedIndex in and out; mrOk or mrCancel.
    virtual TModalResult SelectSkin(const TJigsawProject2& project, int32_t& selectedIndex) = 0;
    // The About window, modal. picture is the decoded About picture for
    // TAboutKind::Picture. With placeArea the window is centred on that
    // screen rectangle (the main window's place and the skin's size).
    virtual void ShowAbout(TAboutKind kind, const TBitmap32* picture, std::optional<TRect> placeArea) = 0;
    // The built-in help (mouse, keys, solving aids), modal.
    virtual void ShowHelp() = 0;
    // "Settings" of photo puzzles, modal, on settings as stored: mrOk with
    // settings changed and stored, or mrCancel with them as they were.
    virtual TModalResult EditPhotoSettings(TPhotoSettings& settings) = 0;
    // The settings of photo puzzles as stored (defaults for what is not).
    virtual TPhotoSettings StoredPhotoSettings() = 0;

    // ---- photo puzzles
    // The chooser of a new photo puzzle: the picture (upright, any size) with
    // the cut of the chosen grid drawn over it, the piece counts the picture
    // can carry, rotation on or off. The dialog remembers the last choice.
    // mrOk with choice filled in, or mrCancel.
    virtual TModalResult ChoosePhotoPuzzle(const std::string& pictureName, const TBitmap32& picture,
                                           TPhotoChoice& choice) = 0;
    // The puzzle library of folder, modal: every puzzle with its thumbnail,
    // pieces, progress, time played and last played. Remove and restart are
    // done in the window (asking first); opening one or starting a new
    // puzzle closes it with the request.
    virtual TPhotoLibraryRequest ShowPhotoLibrary(const std::string& folder) = 0;

    // ---- windows shown without waiting while pieces are made
    // The splash: a borderless About window showing picture, painted at once.
    virtual void ShowSplash(const TBitmap32& picture) = 0;
    virtual void CloseSplash() = 0;
    // "Creating Pieces Data...": the label text and a bar from 0 to 100.
    virtual void ShowProgress(const std::string& text) = 0;
    virtual void UpdateProgress(const std::string& text, int percent) = 0;
    virtual void CloseProgress() = 0;
    virtual bool ProgressShown() const = 0;
};
