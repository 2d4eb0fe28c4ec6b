// The jigsaw game: it cuts the picture the main window chose into pieces,
// deals them (or rebuilds a saved game), builds the drawn screen -
// background, guide, board and the floating preview window - binds the
// package's sounds to the game's sound events, runs the game clock and
// reports winning, losing and clock ticks to the main window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "application/uQXGamesApplication.h"
#include "gui/uQXGUIAnimatedImage.h"
#include "gui/uQXGUIForm.h"
#include "gui/uQXGUIImage.h"
#include "gui/uQXGUIShapeControl.h"
#include "jigsaw/uQXJigsawBoard.h"
#include "package/uExecData.h"
#include "package/uLoadSave.h"
#include "pieces/uQXJigsawCreator.h"
#include "pieces/uQXJigsawTypes.h"
#include "platform/EAssertionFailed.h"

// The source name the application's failed preconditions carry.
extern const char* const kJigsawApplicationSource;

// Guide styles.
enum : uint8_t { gsNone = 0, gsColor = 1, gsGrey = 2, gsPicture = 3 };

struct TQXSoundBinding {
    int32_t Group;
    const char* Name;
    int32_t Event;
};
// The project's sound groups the game binds, with their events.
extern const TQXSoundBinding kSoundBindings[7];

// Pieces the caller made instead of the level's cut (a photo puzzle): dealt or
// laid as a save keeps them, on a board of its own size with a view.
struct TPreparedPieces {
    TPieces Pieces; // [row][column], as the board takes them
    int32_t Columns = 0, Rows = 0;
    int32_t CellWidth = 0, CellHeight = 0;
    TPoint PictureOrigin{0, 0}; // where the solved picture lies on the board
    int32_t BoardWidth = 0, BoardHeight = 0;
    std::optional<TBoardView> View; // a resumed puzzle's view; none: the whole board
    bool Rotation = false;
    bool Restored = false; // the pieces lie where a save put them
};

// What a game is prepared from, handed over whole.
struct TGameStart {
    TGameStart() = default;
    TGameStart(TBitmap32 Picture, std::string PictureName, uint8_t Difficulty, const TJigsawFile* SavedGame)
        : Picture(std::move(Picture)), PictureName(std::move(PictureName)), Difficulty(Difficulty),
          SavedGame(SavedGame) {}
    TBitmap32 Picture; // the puzzle picture, taken over
    std::string PictureName;
    // The level the picture is cut at; a saved game's own level wins.
    uint8_t Difficulty = 0;
    // The saved game the pieces and the time are rebuilt from (not owned,
    // read while the game is prepared); none for a new deal.
    const TJigsawFile* SavedGame = nullptr;
    // Pieces made by the caller: no level, no cut here, no guide; the clock
    // counts up from Time (seconds).
    std::optional<TPreparedPieces> Prepared;
    int32_t Time = 0;
};

class TQXCustomJigsawApplication : public TQXCustomGamesApplication, public IQXJigsawBoardHost {
public:
    ~TQXCustomJigsawApplication() override;

    // ---- the screen
    TQXJigsawBoard* Board() const { return FBoard; }
    TQXGUIAnimatedImage* WallpaperImage() const { return FWallpaperImage; }
    TQXGUIShapeControl* BackgroundShape() const { return FBackgroundShape; }
    TQXGUIAnimatedImage* GuideImage() const { return FGuideImage; }
    TQXGUIForm* PreviewForm() const { return FPreviewForm; }
    TQXGUIImage* PreviewControl() const { return FPreviewControl; }
    TQXJigsawPieceCollection& PieceCollection() { return FPieceCollection; }
    TJigsawProject2* JigsawProject() const { return FJigsawProject; }

    // ---- settings of a game
    uint8_t GuideStyle = gsColor;
    TProjectColor GuideColor = 0x3F3F3F;
    uint8_t GuideOpacity = 255;
    // The puzzle picture of the game (given with its start).
    TBitmap32 Picture;
    int32_t AreaLeft = 0, AreaTop = 0, AreaRight = 0, AreaBottom = 0;
    // The level the game is cut at.
    uint8_t Difficulty() const { return FDifficulty; }
    // Whether the game was rebuilt from a saved game (its pieces stay where they lie).
    bool Restoring() const { return FRestoring; }
    bool NoRotation = true;
    bool CountDown = false;
    int32_t Time = 0; // seconds
    bool ClockStopped = false;
    std::string PictureName;
    bool PreviewHidden = false;

    // Given to the board as its OnWin.
    TNotifyEvent WinHandler;
    TNotifyEvent OnTimeOut;
    TNotifyEvent OnClockTick;
    // Client-area coordinates to screen coordinates for the board's menu;
    // unset: the client area's own position.
    std::function<TPoint(TPoint)> ClientToScreenHook;

    // ---- operations
    void SetProject(TQXCustomProject* Project) override;
    // A project that gives photo puzzles their look (sounds, background,
    // board settings) and no edge templates: their pieces come prepared.
    void SetLookProject(TJigsawProject2* Project);
    // Whether the game on the board came prepared (a photo puzzle).
    bool PreparedGame() const { return FPreparedGame; }
    // Prepares the game Start describes: sounds, pieces, background, guide
    // and board.
    void PrepareGame(TGameStart Start);
    void SetClockStopped(bool Value) { ClockStopped = Value; }
    // The new visibility; false when there is no guide.
    bool ToggleGuide();
    void SetEdgesOnly(bool On);
    bool EdgesOnly() const { return FEdgesOnly; }
    // Keeps the game paused (clock and sounds) while the main window waits
    // for something of its own, such as a page at start-up: ResumeGame does
    // nothing until ReleaseGame, which resumes what HoldGame paused. A game
    // started meanwhile runs.
    void HoldGame();
    void ReleaseGame();
    bool Held() const { return FHeld; }

    void AfterCreate() override;
    void BeforeDestroy() override;
    void Tick(TObject* Sender) override;
    void HandleNotification(int32_t Msg, int32_t& Value1, int32_t& Value2) override;
    void StartGame() override;
    void PauseGame() override;
    void ResumeGame() override;
    void StopGame() override;
    void ResetGame() override;

    // ---- what the board asks of its host
    void StopAllSounds() override { TQXCustomGamesApplication::StopAllSounds(); }
    void InvalidateClientArea() override;
    TPoint ClientToScreen(TPoint Point) override;

    // Zoom a board of its own size about the pointer.
    void MouseWheel(TShiftState Shift, int X, int Y, int Delta) override;
    void ZoomGesture(int X, int Y, double Factor) override;
    // The scroll bars beside the client area show a board of its own size
    // and pan it; hidden for any other board.
    void Scroll(bool Vertical, int Position) override;
    void UpdateScrollBars();

    // The client area took a new size: the screen is fitted to it (the
    // background, a board that fills it with its pieces kept on it, the
    // guide centred) and drawn again at once.
    void ClientAreaResized();
    // Centres the guide in the client area; the board assembles the picture there.
    void CentreGuide();
    // The wallpaper or background colour, again after the skin changed.
    void BuildBackground();

protected:
    TQXCustomJigsawApplication() = default;
    bool SetObjectProperty(const std::string& name, TComponent* value) override;

private:
    // The steps of PrepareGame, on the start it was given.
    void PrepareGame() override;
    void BindSounds();
    // The pieces are cut into Pieces; CreateBoard moves them into the board.
    void CreatePieces(TPieces& Pieces);
    void BuildGuide();
    void CreateBoard(TPieces Pieces, int32_t Cols, int32_t Rows, int32_t CellWidth, int32_t CellHeight);
    // ClientAreaResized's work, with the repaints it asks for deferred.
    void FitToClientArea();
    void TakeTimeFromProject();
    void FreeBackground();
    int32_t ClientWidth() const;
    int32_t ClientHeight() const;
    void Refresh();

    TJigsawProject2* FJigsawProject = nullptr;
    uint8_t FDifficulty = 0;
    bool FRestoring = false;
    // The saved game of the start being prepared (only during PrepareGame).
    const TJigsawFile* FSavedGame = nullptr;
    // The prepared pieces of the start being prepared (only during PrepareGame).
    std::optional<TPreparedPieces> FPrepared;
    bool FPreparedGame = false;
    int32_t FStartTime = 0;
    TQXJigsawPieceCollection FPieceCollection;
    // Children of the workspace, owned by the tree.
    TQXJigsawBoard* FBoard = nullptr;
    TQXGUIAnimatedImage* FWallpaperImage = nullptr;
    TQXGUIShapeControl* FBackgroundShape = nullptr;
    TQXGUIAnimatedImage* FGuideImage = nullptr;
    TQXGUIForm* FPreviewForm = nullptr;
    TQXGUIImage* FPreviewControl = nullptr;
    bool FEdgesOnly = false;
    bool FHeld = false;
    bool FPausedByHold = false;
};

class TQXJigsawApplication : public TQXCustomJigsawApplication {
public:
    TQXJigsawApplication() = default;
};
