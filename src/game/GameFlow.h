// The game flow of the player: it opens the game package, leads the user
// through its pictures (choosing, launching, winning, losing, playing on),
// carries the numbered command set that menus, skin buttons, banners and
// scripts reach, saves and opens games, enters high scores and runs the
// start-up and exit actions. It owns everything that lives for the whole run
// and talks to the user only through the dialog service and the game window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/Component.h"
#include "game/DialogService.h"
#include "game/GameWindow.h"
#include "game/PhotoGame.h"
#include "jigsaw/uQXJigsawApplication.h"
#include "package/HighScore.h"
#include "package/uExecData.h"
#include "package/uLoadSave.h"
#include "package/uScriptAction.h"

// How the player was started (the arguments of LocatePackage). Argument 1 may
// also be a saved game; its package is then the player's own or the one the
// saved game names.
struct TStartOptions {
    TStartOptions() = default;
    TStartOptions(std::string ExePath, std::vector<std::string> Args)
        : ExePath(std::move(ExePath)), Args(std::move(Args)) {}
    std::string ExePath;           // the file that may carry an embedded package
    std::vector<std::string> Args; // command-line arguments without the program name
    // A photo puzzle or the puzzle library asked for (ParsePhotoArguments);
    // a game package found in ExePath still wins.
    TPhotoArguments Photo;
};

// Where a file dialog starts: the user's documents folder and, when Name (a
// game text such as a picture's name) is not empty, that name as the file's
// (in the file system's encoding, "/" made "-"), without extension.
std::string DocumentsFileName(const std::string& Name);

class TGameFlow : public TObject {
public:
    // Window and Dialogs are not owned and must outlive the flow; Dialogs may
    // be given later with SetDialogs, before FormCreate. The flow receives
    // every script's command while it exists.
    TGameFlow(IGameWindow& Window, IDialogService* Dialogs, TStartOptions Options);
    ~TGameFlow() override;
    TGameFlow(const TGameFlow&) = delete;
    TGameFlow& operator=(const TGameFlow&) = delete;

    static TGameFlow* Instance() { return FInstance; }
    void SetDialogs(IDialogService& Dialogs) { FDialogs = &Dialogs; }
    IDialogService& Dialogs() { return *FDialogs; }

    // ---- creation (the start-up steps, once) and destruction
    void FormCreate();
    void OpenPackage();
    void LoadProject(TStream* Stream, const std::string& FileName, bool FromStream, TMemoryStream* Extra);
    void BuildPlayableList();
    // The exit actions, the high scores saved, the game released; once.
    void FormDestroy();
    // Whether the window may close (asks unless CloseWithoutConfirm); the
    // game is stopped when it may, resumed when not.
    bool CloseQuery();

    // ---- the game flow
    void NewGame();
    int32_t ChoosePicture();
    void RestartGame();
    void DropGame();
    void RunActionItem(const TActionItem* Item);
    // Launches the picture at Index: a new deal, or rebuilt from Saved (which
    // must live until the game is reset). Picture is that picture when the
    // caller decoded it already.
    void LaunchGame(int32_t Index, const TJigsawFile* Saved = nullptr, std::optional<TBitmap32> Picture = {});
    uint8_t ComputeLevel(uint32_t PictureID) const;
    // The level at which Picture is cut into Columns x Rows pieces;
    // Otherwise when no level gives that grid.
    uint8_t LevelForGrid(const TBitmap32& Picture, int32_t Columns, int32_t Rows, uint8_t Otherwise) const;
    void PieceProgress(uint8_t Kind, const std::string& Text, int32_t Percent);
    void ClockTick();
    void GameWon();
    void GameLost();
    void AskPlayAgain(const std::string& Question);
    void ClearPlayArea();
    void PlayPictureNumber(const TScriptParameter& Parameter);
    void ChangeDifficulty();
    void SaveGame();
    void OpenGame();
    void OpenSavedGame(const std::string& FileName);
    void SavePicture();
    void PrintPicture();
    void ShowWinDialog(uint8_t Level);
    void EnterHighScore();
    // The path the high scores are read from and written to ("" when the
    // project names no file).
    std::string HighScorePath() const;

    // ---- commands
    void ExecuteCommand(void* Sender, int32_t Command, const TScriptParameter& Parameter);
    void Exit(bool Ask);
    void ShowHelp();
    // "Settings" of photo puzzles (the game paused meanwhile), applied to the
    // photo puzzle in play; package games play on as their package says.
    void EditSettings();
    void ShowAbout();
    // The popup menu's About item: the plain box, the game paused meanwhile.
    void ShowAboutFromPopup();
    // The screen rectangle the About window is centred on: the window's
    // place with the current skin's size; none without a skin.
    std::optional<TRect> PositionAbout() const;

    // ---- photo puzzles
    // The photo side of the flow, when the run is for photo puzzles.
    TPhotoFlow* Photo() const { return FPhoto.get(); }
    // A picture dropped on the window: a new photo puzzle (photo runs only).
    void PictureDropped(const std::string& FileName);
    // Writes the photo puzzle in play now (a signal or a lost session ends
    // the program next).
    void SavePhotoPuzzle();

    // Answers to the platform's requests to end the program.
    void Terminate();
    bool TerminateRequested() const { return FTerminateRequested; }

    // The folder relative page names are found in.
    std::string HtmlBase() const;
    // Hides a page shown without waiting when a game starts outside the
    // start-up actions.
    void HidePageWindow();

    // ---- state
    std::unique_ptr<TJigsawProject2> Project;
    TQXApplicationPtr<TQXJigsawApplication> GameApp;
    std::unique_ptr<THighScore> HighScores;
    uint32_t PictureID = 0;
    int32_t PictureIndex = 0;
    std::vector<TPictureRecord*> PlayableList;
    int32_t SequenceIndex = 0;
    int32_t CheatCount = 0;
    uint8_t ScoreLevel = 0;
    // The skin shown (the project's start skin at each launch; the skin
    // command changes it).
    int32_t SkinIndex = 0;
    std::string PlayerName;
    // The application's title ("Quit " + title + "?").
    std::string AppTitle = "Velmora Jigsaw";
    // The project's window position mode (4, centred on the screen, by default).
    uint8_t PositionMode = 4;
    bool PackageEmbedded = false;
    bool StartingUp = true;
    bool InStartActions = false;
    bool ExitRequested = false;
    bool CloseWithoutConfirm = false;
    bool CloseHtmlAfterCommand = false;

private:
    // The error guard around launching a game.
    void LaunchGameGuarded(int32_t Index, const TJigsawFile* Saved = nullptr,
                           std::optional<TBitmap32> Picture = {});
    // Decodes the picture at Index (EReadError when there is none) and makes
    // it the current one.
    TBitmap32 LoadPicture(int32_t Index);
    // Index in the project's pictures of the picture with this ID, or -1.
    int32_t PictureIndexOf(uint32_t ID) const;
    bool Playing() const;
    TQXJigsawBoard* Board() const;
    void ShowSplash();
    // Closes the window unless the flow is being destroyed.
    void CloseMainWindow();
    // Loads the package a saved game names, when the player carries none.
    void OpenPackageOfSavedGame(const std::string& SavedGame);
    // Restores FStartSavedGame as the first game; a new game when it cannot be.
    void StartSavedGame();
    // The look of photo puzzles as the project, and their flow.
    void OpenPhotoLook();

    static TGameFlow* FInstance;
    IGameWindow& FWindow;
    IDialogService* FDialogs;
    TStartOptions FOptions;
    bool FAboutFromPopup = false;
    bool FTerminateRequested = false;
    bool FDestroyed = false;
    bool FSplashShown = false;
    // The saved game the current game was rebuilt from.
    std::unique_ptr<TJigsawFile> FSavedGame;
    // Argument 1 when it is a saved game: restored in place of the first game.
    std::string FStartSavedGame;
    // The absolute path of the file the package was read from (a game
    // executable or a package file): what a saved game records to find it again.
    std::string FPackageFile;
    std::unique_ptr<TPhotoFlow> FPhoto;
};
