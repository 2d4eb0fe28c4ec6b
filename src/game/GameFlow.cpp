// The game flow: starting up, choosing and launching pictures, the clock,
// winning and losing, the next picture, saving and opening games and
// pictures, the high-score entry, the numbered commands, closing.
#include "game/GameFlow.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "framework/uQXFunc.h"
#include "gui/uQXGraphicEngine.h"
#include "gui/uQXSkinEngine.h"
#include "package/PackageSource.h"
#include "package/uExtImgs.h"
#include "package/uJigsawDataType.h"
#include "platform/BmpCodec.h"
#include "platform/DataPaths.h"
#include "platform/ImageCodec.h"
#include "platform/JpegCodec.h"
#include "platform/Windows1252.h"

// RunCommand is a plain function with no object of its own, so it reaches the flow through this
// pointer. The constructor sets it and the destructor clears it; ExecuteCommand also compares
// against it, so a flow that is no longer the current one ignores commands.
TGameFlow* TGameFlow::FInstance = nullptr;

namespace {

constexpr const char* kSavedGameFilter = "Jigsaw Saved Data (*.jsw)|*.jsw";
// The single-precision piece scale written into every saved game.
constexpr float kSavedPieceScale = 3.0f;

// What no handler of the flow caught goes to the platform's error report,
// never through the event loop.
template <class F> void Reported(F&& Call) {
    // Used around work that the event loop or the script module starts: RunCommand's call into the
    // flow and the posted win and time-out handlers. The exception ends here, so the rest of the
    // posted or scripted work does not run but the loop goes on.
    try {
        Call();
    } catch (...) {
        ShowUnhandledException(std::current_exception());
    }
}

// A saved game is known by its first four bytes, whatever its name.
bool IsSavedGameFile(const std::string& FileName) {
    // Opened in binary mode so that no byte is translated. A missing or unreadable file and one
    // shorter than four bytes both answer false, which makes OpenPackage treat the argument as
    // something other than a saved game.
    std::FILE* file = std::fopen(FileName.c_str(), "rb");
    if (!file) return false;
    unsigned char magic[4] = {};
    const size_t n = std::fread(magic, 1, 4, file);
    std::fclose(file);
    if (n != 4) return false;
    // The bytes are put together lowest first, whatever the machine's own byte order: 01 02 03 04
    // in the file gives 0x04030201. Each byte is widened to 32 bits before its shift, so the top
    // one cannot run into a sign bit.
    const uint32_t value =
        uint32_t(magic[0]) | uint32_t(magic[1]) << 8 | uint32_t(magic[2]) << 16 | uint32_t(magic[3]) << 24;
    return value == uint32_t(kJigsawFileMagic);
}

// Makes the name independent of the current folder and folds away dots, so that "/x/./y/../z"
// becomes "/x/z". It works on the text and does not resolve links. When the current folder cannot
// be determined the name comes back as it was given.
std::string AbsolutePath(const std::string& Path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(Path, error);
    return error ? Path : absolute.lexically_normal().string();
}

// The script module calls this for every executed script item.
void RunCommand(void* Sender, int32_t Command, const TScriptParameter& Parameter) {
    // Between the destruction of one flow and the creation of the next there is no instance, and a
    // script item executed then does nothing.
    if (TGameFlow* flow = TGameFlow::Instance())
        Reported([&] { flow->ExecuteCommand(Sender, Command, Parameter); });
}

// The tray a tray command names by its parameter, or 0 when it names none of them.
uint8_t TrayNumber(const TScriptParameter& Parameter) {
    // The kind is tested before AsInteger is called, so a text parameter counts as no tray.
    // Callers have to treat 0 as "do nothing" themselves, because SendToTray gives 0 a meaning of
    // its own.
    if (Parameter.Count() < 1 || Parameter.Items(0).Kind != spkInteger) return 0;
    const int32_t tray = Parameter.Items(0).AsInteger();
    // The range is checked on the full integer before the cast. Cast first, 257 would turn into
    // tray 1.
    return tray >= 1 && tray <= TPieceTrays::kMaxTrays ? uint8_t(tray) : 0;
}

} // namespace

// Builds the name the save and open dialogs start with: the documents folder followed by the
// cleaned name, so "  Sea/Sky " ends as "Sea-Sky" in that folder. An empty name gives the folder
// alone, which is what OpenGame asks for. Trimming has to happen before the conversion to UTF-8,
// where the byte 0xA0 can be part of another character.
std::string DocumentsFileName(const std::string& Name) {
    // the name trimmed of spaces as shown (Windows-1252's no-break space too),
    // with no folder separator and no NUL
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || uint8_t(c) == 0xA0; };
    // The range first to last is half open. A name made of spaces alone moves first up to last,
    // the second loop then stops at once, and the result is empty.
    size_t first = 0, last = Name.size();
    while (first < last && space(Name[first]))
        ++first;
    while (last > first && space(Name[last - 1]))
        --last;
    std::string name;
    for (size_t i = first; i < last; ++i)
        if (Name[i] != '\0') name += Name[i] == '/' ? '-' : Name[i];
    return StandardFunc().DocumentsFolder() + Utf8OfWindows1252(name);
}

// Registers the flow as the receiver of script commands, but creates no game yet: GameApp stays
// empty until FormCreate, and ExecuteCommand returns early until then. A flow constructed later
// takes over both the instance and the executor.
TGameFlow::TGameFlow(IGameWindow& Window, IDialogService* Dialogs, TStartOptions Options)
    : FWindow(Window), FDialogs(Dialogs), FOptions(std::move(Options)) {
    FInstance = this;
    SetScriptExecutor(RunCommand);
}

TGameFlow::~TGameFlow() {
    // Has to run while FInstance still points here: FormDestroy executes the package's exit
    // action, and its commands find the flow through that pointer.
    FormDestroy();
    // If a newer flow has registered itself in the meantime, its instance and executor are left
    // alone.
    if (FInstance == this) {
        FInstance = nullptr;
        SetScriptExecutor(nullptr);
    }
}

// False for a paused game as well as for none, which is why cmdPause can use it to choose between
// pausing and resuming. A true answer also proves that GameApp exists, so callers use GameApp
// after it without another test.
bool TGameFlow::Playing() const {
    return GameApp && GameApp->State() == gsRunning;
}

// The board belongs to the game application and may be null. The pointer should not be kept across
// DropGame or a new launch, since the flow that follows a reset may free the board.
TQXJigsawBoard* TGameFlow::Board() const {
    return GameApp ? GameApp->Board() : nullptr;
}

// Turns a picture's ID into its place in Project->Pictures, the numbering that PictureIndex and
// LaunchGame use. That differs from a place in PlayableList as soon as the package holds a picture
// that cannot be played. Empty entries are skipped but counted, the first of two equal IDs wins,
// and -1 means not found.
int32_t TGameFlow::PictureIndexOf(uint32_t ID) const {
    if (!Project) return -1;
    for (size_t i = 0; i < Project->Pictures.size(); ++i)
        if (Project->Pictures[i] && Project->Pictures[i]->ID == ID) return int32_t(i);
    return -1;
}

// ---------------------------------------------------------------- starting games

void TGameFlow::NewGame() {
    // Wallpapers alone cannot be played: the same end as a package without pictures.
    if (Project && PlayableList.empty()) {
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "Project doesn't contain any bitmap.",
                                 TMsgDlgButtons::mbOK);
        Terminate();
        return;
    }
    // The choice is made before anything is dropped. A dialog that is cancelled, or a play order
    // that yields nothing, gives -1 and leaves the current game and PictureIndex as they are.
    const int32_t index = ChoosePicture();
    if (index == -1) return;
    PictureIndex = index;
    DropGame();
    RestartGame();
}

// Returns an index into Project->Pictures, or -1 for no choice. Play order 0 asks the player, 1
// takes the picture at SequenceIndex, and 2 draws one at random. Orders 1 and 2 go through the
// playable list and translate the ID at the end; any other order gives -1.
int32_t TGameFlow::ChoosePicture() {
    if (!Project) return -1;
    uint32_t id = 0;
    switch (Project->PlayOrder) {
    case 0: {
        // A single playable picture needs no question, but it still has to be translated, because
        // it may stand behind entries that cannot be played.
        if (PlayableList.size() == 1) return PictureIndexOf(PlayableList.front()->ID);
        int32_t chosen = 0;
        const TModalResult result = FDialogs->ChoosePicture(*Project, chosen);
        // While StartingUp is set, cancelling does not leave the player without a game: the value
        // in chosen is taken, which is 0 unless the dialog changed it. Later on, cancelling gives
        // -1 and the running game stays.
        if (result == TModalResult::mrOk || StartingUp) return chosen;
        return -1;
    }
    case 1:
        if (PlayableList.empty()) return -1;
        // Wraps to the first picture when the index is out of range for the list as it stands now,
        // so the subscript below is valid. SequenceIndex is not advanced here; GameWon does that
        // when the player asks for the next picture.
        if (SequenceIndex < 0 || size_t(SequenceIndex) >= PlayableList.size()) SequenceIndex = 0;
        id = PlayableList[size_t(SequenceIndex)]->ID;
        break;
    case 2:
        if (PlayableList.empty()) return -1;
        // The list was found not empty just above, so the bound handed to Random is at least 1.
        // The number is used directly as a subscript and therefore has to lie below the list's
        // size.
        id = PlayableList[size_t(StandardFunc().Random(int32_t(PlayableList.size())))]->ID;
        break;
    default:
        return -1;
    }
    return PictureIndexOf(id);
}

// Clears what belongs to one game, and is called before another is launched or a project is
// loaded. FSavedGame goes last: LaunchGame hands the game a plain pointer to it, so the game has
// to be reset before the object disappears. PictureIndex and CheatCount are not touched here.
void TGameFlow::DropGame() {
    // a photo puzzle is saved before its board goes
    if (FPhoto) {
        FPhoto->Flush();
        FPhoto->Drop();
    }
    PlayerName.clear();
    if (GameApp) GameApp->ResetGame();
    FSavedGame.reset();
}

// Launches PictureIndex behind a hidden window, then shows the window and starts the game. The
// caller must have called DropGame first. With PictureIndex at -1 the launch is skipped, yet the
// window is still shown.
void TGameFlow::RestartGame() {
    FWindow.HideWindow();
    if (PictureIndex != -1) LaunchGameGuarded(PictureIndex);
    // A launch that failed has already shown its message and asked the program to end. Showing the
    // window and starting a game would then work on a board that was never prepared.
    if (FTerminateRequested) return;
    HidePageWindow();
    FWindow.ShowWindow();
    if (GameApp) GameApp->StartGame();
}

// Executes the item's scripts in their order; each one comes back through RunCommand to
// ExecuteCommand. A null item is accepted and does nothing.
void TGameFlow::RunActionItem(const TActionItem* Item) {
    if (!Item) return;
    for (int32_t i = 0; i < Item->ScriptCount(); ++i)
        Item->Scripts(i).Execute();
}

// Turns unreadable package data into a message and the end of the program. It returns normally in
// that case, so callers must look at FTerminateRequested before they go on. Exceptions of other
// kinds pass through to the caller.
void TGameFlow::LaunchGameGuarded(int32_t Index, const TJigsawFile* Saved, std::optional<TBitmap32> Picture) {
    try {
        LaunchGame(Index, Saved, std::move(Picture));
    } catch (const EStreamError&) {
        GraphicEngine().SetColor(clAppWorkSpace);
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "Project doesn't contain valid data.",
                                 TMsgDlgButtons::mbOK);
        Terminate();
    } catch (const EImageError&) {
        GraphicEngine().SetColor(clAppWorkSpace);
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "Project doesn't contain valid data.",
                                 TMsgDlgButtons::mbOK);
        Terminate();
    } catch (const EJigsawFileError&) {
        GraphicEngine().SetColor(clAppWorkSpace);
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "Project doesn't contain valid data.",
                                 TMsgDlgButtons::mbOK);
        Terminate();
    }
}

// Dresses the window from the project, then gathers picture, name, level and an optional saved
// game into a TGameStart for the game. The game is prepared but not started; the caller does that
// once the window is visible. Saved must outlive the game, since a pointer to it is handed on, and
// Index must name an existing picture.
void TGameFlow::LaunchGame(int32_t Index, const TJigsawFile* Saved, std::optional<TBitmap32> Picture) {
    if (!Project || !GameApp) return;
    FWindow.BuildPopupMenu(Project->Menus);

    AppTitle = Project->Title;
    FWindow.SetTitle(Project->Title);
    PositionMode = Project->Position;
    if (Project->Icon.Size() > 0) FWindow.SetIcon(Project->Icon.Bytes());

    if (Project->Pictures.empty()) {
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "Project doesn't contain any bitmap.",
                                 TMsgDlgButtons::mbOK);
        Terminate();
        return;
    }

    FWindow.SetUpMenus(*Project);
    SkinIndex = Project->StartSkinIndex;
    FWindow.ApplyLayout(*Project, SkinIndex);

    TGameStart start;
    // LoadPicture also sets PictureID, which ComputeLevel reads two lines further down, so this
    // line has to stay first. A caller that passes its own picture must have got it through
    // LoadPicture, as OpenSavedGame does, or the level would be that of an earlier picture.
    start.Picture = Picture ? std::move(*Picture) : LoadPicture(Index);
    start.PictureName = Project->Pictures[size_t(Index)]->Name;
    start.Difficulty = ComputeLevel(PictureID);
    if (Saved) {
        start.SavedGame = Saved;
        // Carries the solving aids used before saving over to this game. A win after reopening is
        // then still a win with cheat and makes no high-score entry.
        CheatCount = Saved->CheatCount;
    } else if ((Project->StoredGame.Columns != 0 || Project->StoredGame.Rows != 0) &&
               FDialogs->ShowMessageBox(TMsgDlgType::mtInformation, "Information",
                                        "Project contains saved game data. Play saved game?",
                                        TMsgDlgButtons::mbYesNo) == TModalResult::mrYes) {
        // A package can bring its own half-played game. It is turned into the same TJigsawFile
        // that a saved game on disk gives, so the game needs one way of restoring. It stores no
        // elapsed time, hence the clock begins at 0.
        auto stored = std::make_unique<TJigsawFile>();
        stored->AssignStoredGame(Project->StoredGame.Columns, Project->StoredGame.Rows,
                                 Project->StoredGame.Data, float(Project->PieceScale));
        stored->Picture.Assign(start.Picture);
        stored->Time = 0;
        // the level whose grid the stored records were cut at
        stored->Difficulty =
            LevelForGrid(start.Picture, stored->ColCount, stored->RowCount, start.Difficulty);
        stored->KeepRecords = true;
        // Ownership moves to the member before the plain pointer is taken. Left in the local
        // variable, the records would be destroyed at the end of this block, before PrepareGame
        // gets to read them.
        FSavedGame = std::move(stored);
        start.SavedGame = FSavedGame.get();
    }

    GameApp->OnClockTick = [this](TObject*) { ClockTick(); };
    GameApp->PrepareGame(std::move(start));
}

// Finds the level by trial: levels 0 to 5 are set in turn on a separate collection, the picture is
// fitted, and the first level with the wanted columns and rows is returned. If levels 2 and 4 both
// gave 8 by 6, the answer would be 2. When none matches, or there is no picture to try, Otherwise
// comes back unchanged.
uint8_t TGameFlow::LevelForGrid(const TBitmap32& Picture, int32_t Columns, int32_t Rows,
                                uint8_t Otherwise) const {
    if (!GameApp || Picture.Empty()) return Otherwise;
    // the grid choice alone, on the templates' grid sizes
    TQXJigsawPieceCollection probe;
    const TQXJigsawPieceCollection& pieces = GameApp->PieceCollection();
    // The probe needs the same grid sizes and limits as the real collection, otherwise it would
    // choose other grids. It works on its own copy, so the pieces of the running game keep their
    // state.
    probe.GridSizes = pieces.GridSizes;
    probe.MaxWidth = pieces.MaxWidth;
    probe.MaxHeight = pieces.MaxHeight;
    probe.SourcePicture.Assign(Picture);
    for (uint8_t level = 0; level <= 5; ++level) {
        try {
            probe.SetDifficulty(level);
            probe.FitPicture();
        } catch (const std::exception&) {
            // A level that cannot be set or fitted for this picture is passed over, and the search
            // goes on with the next one.
            continue;
        }
        if (probe.Columns() == Columns && probe.Rows() == Rows) return level;
    }
    return Otherwise;
}

// Decodes one picture of the package and records its ID in PictureID, which levels and saved games
// use afterwards. Project must exist. An index out of range, or one naming an empty entry, throws
// EReadError, so LaunchGameGuarded or the caller's own handler has to deal with it.
TBitmap32 TGameFlow::LoadPicture(int32_t Index) {
    if (Index < 0 || size_t(Index) >= Project->Pictures.size() || !Project->Pictures[size_t(Index)])
        throw EReadError();
    TPictureRecord& picture = *Project->Pictures[size_t(Index)];
    picture.Data.SetPosition(0);
    const std::vector<uint8_t>& bytes = picture.Data.Bytes();
    PictureID = picture.ID;
    // handed on to the game by moves: the one full-size copy
    return DecodeImage(bytes.data(), bytes.size());
}

// Without a project the level is 0. The project's answer is narrowed to eight bits, the width that
// TGameStart::Difficulty is given.
uint8_t TGameFlow::ComputeLevel(uint32_t ID) const {
    return Project ? uint8_t(Project->LevelOf(ID)) : 0;
}

// Shows the cutting of the pieces. Kind 0 opens a display, 1 updates it, and 2 closes it; other
// kinds are ignored. The display is the package's splash picture if it has one, and otherwise a
// progress box with the text.
void TGameFlow::PieceProgress(uint8_t Kind, const std::string& Text, int32_t Percent) {
    switch (Kind) {
    case 0:
        if (!Project || Project->Splash.Empty()) {
            FDialogs->ShowProgress(Text);
        } else {
            ShowSplash();
        }
        break;
    case 1:
        // A splash has no bar, so updates are dropped while it is up. The mask keeps the low eight
        // bits of the number: 100 stays 100, while 300 would arrive as 44.
        if (FDialogs->ProgressShown()) FDialogs->UpdateProgress(Text, Percent & 0xFF);
        break;
    case 2:
        // Asks what is really on the screen instead of what kind 0 meant to show. When the splash
        // could not be read, neither branch applies and nothing is closed.
        if (FDialogs->ProgressShown()) {
            FDialogs->CloseProgress();
        } else if (FSplashShown) {
            FDialogs->CloseSplash();
            FSplashShown = false;
        }
        break;
    default:
        break;
    }
}

// Expects a project; PieceProgress has tested for one. FSplashShown is set after the picture is
// really up, because the closing step relies on it.
void TGameFlow::ShowSplash() {
    TBitmap32 picture;
    try {
        Project->Splash.AssignTo(picture);
    } catch (const std::exception&) {
        // a splash that cannot be read is simply not shown
        return;
    }
    if (picture.Empty()) return;
    FDialogs->ShowSplash(picture);
    FSplashShown = true;
}

// ---------------------------------------------------------------- the clock

void TGameFlow::ClockTick() {
    // A tick can still arrive when the game is paused or over; the clock on the window then keeps
    // its last text.
    if (!GameApp || GameApp->State() != gsRunning) return;
    FWindow.ShowClock(ClockText(GameApp->Time));
}

// ---------------------------------------------------------------- winning and losing

void TGameFlow::GameWon() {
    if (!GameApp || !Project) return;
    if (FPhoto) {
        FPhoto->GameWon();
        return;
    }
    GameApp->SetClockStopped(true);
    FWindow.SetStatusText(2, "");
    // Must come before the win dialog: EnterHighScore sets the ScoreLevel that the dialog's score
    // list is opened with, and ShowWinDialog sets CheatCount back to 0. A game solved with aids
    // makes no entry.
    if (CheatCount == 0) EnterHighScore();

    const TActionItem& win = Project->WinAction;
    // The kind of win action is judged by its first script. If that is a real command, the whole
    // action replaces the dialog and the questions below; cmdNone and cmdPlayAgain stand for the
    // built-in ending.
    if (win.ScriptCount() > 0 && win.Scripts(0).ID != cmdNone && win.Scripts(0).ID != cmdPlayAgain) {
        RunActionItem(&win);
        // This path does not pass through ShowWinDialog, which clears the count otherwise. Left
        // standing, the aids of this game would be held against the next one.
        CheatCount = 0;
        return;
    }
    ShowWinDialog(ScoreLevel);

    if (Project->PlayOrder == 1) {
        // Asks whether another picture follows. With three playable pictures, index 1 gives 2 < 3
        // and the player is offered the next; index 2 gives 3 < 3, which is false, and the
        // question is whether to begin again from the first.
        if (size_t(SequenceIndex) + 1 < PlayableList.size()) {
            switch (FDialogs->AskNextPicture()) {
            case TModalResult::mrOk:
                // NewGame reads SequenceIndex through ChoosePicture, so the step forward has to
                // happen before the call. The mrYes answer below leaves the index alone and so
                // plays the same picture again.
                ++SequenceIndex;
                NewGame();
                break;
            case TModalResult::mrYes:
                NewGame();
                break;
            default:
                SequenceIndex = 0;
                ClearPlayArea();
                CloseWithoutConfirm = true;
                CloseMainWindow();
                break;
            }
        } else {
            AskPlayAgain("No more image to play. Play again from first image?");
        }
    } else if (win.ScriptCount() > 0 && win.Scripts(0).ID == cmdPlayAgain) {
        // Reached for play orders other than 1, and only when the package asks for the question.
        // Without it the solved picture simply stays on the board.
        AskPlayAgain("Play again?");
    }
}

// Words the result by the number of aids used. For a puzzle of 48 pieces, 0 is a clean win, 48 is
// an automatic solution, and 3 reads "You win but you cheat 3X". GameApp, Project and HighScores
// must exist, and Level chooses the score list to show.
void TGameFlow::ShowWinDialog(uint8_t Level) {
    TWinDialogTexts texts;
    const TQXJigsawBoard* board = Board();
    if (CheatCount == 0) {
        texts.Caption = "Win";
        texts.BigLabel = "You Win!";
        texts.BigLabelSize = 36;
    } else if (board && CheatCount == board->PieceCount()) {
        texts.Caption = "Auto solve complete";
        texts.BigLabel = "Auto solve complete";
        texts.BigLabelSize = 20;
    } else {
        texts.Caption = "Win with cheat";
        texts.BigLabel = "You win but you cheat " + std::to_string(CheatCount) + "X";
        texts.BigLabelSize = 16;
    }
    texts.SmallLabel = "Time to complete puzzle: ";
    texts.ClockText = ClockText(GameApp->Time);
    texts.PrintVisible = true;
    // The dialog answers true when the player asked for a print. PrintPicture reports its own
    // errors, so a failing printer does not stop the score list below.
    if (FDialogs->ShowWinDialog(texts)) PrintPicture();
    if ((Project->Flags & pfHighScoresOff) == 0) FDialogs->ShowHighScores(*HighScores, Level);
    CheatCount = 0;
}

// Runs from the event loop after the time limit has passed. The dialog shows the limit itself, not
// the time on the game's clock. The player then either gets a new game through NewGame or the
// window closes without the usual question.
void TGameFlow::GameLost() {
    if (!GameApp || !Project) return;
    TWinDialogTexts texts;
    texts.Caption = "Lose";
    texts.BigLabel = "You Lose!";
    texts.SmallLabel = "Your estimated time to solve:";
    texts.ClockText = ClockText(Project->TimeLimit);
    texts.PrintVisible = false;
    FDialogs->ShowWinDialog(texts);
    FWindow.SetStatusText(2, "");
    if (FDialogs->AskPlayAgain() == TModalResult::mrOk) {
        NewGame();
    } else {
        ClearPlayArea();
        CloseWithoutConfirm = true;
        CloseMainWindow();
    }
}

// Both answers put the sequence back to its first picture. The reset stands before NewGame because
// ChoosePicture reads SequenceIndex at once.
void TGameFlow::AskPlayAgain(const std::string& Question) {
    const bool yes = FDialogs->ShowMessageBox(TMsgDlgType::mtConfirmation, "Confirmation", Question,
                                              TMsgDlgButtons::mbYesNo) == TModalResult::mrYes;
    SequenceIndex = 0;
    if (yes) {
        NewGame();
    } else {
        ClearPlayArea();
        CloseWithoutConfirm = true;
        CloseMainWindow();
    }
}

void TGameFlow::ClearPlayArea() {
    GraphicEngine().SetColor(clBtnFace);
    FWindow.SetStatusText(0, "");
    FWindow.SetStatusText(1, "");
}

// ---------------------------------------------------------------- game-level operations

void TGameFlow::PlayPictureNumber(const TScriptParameter& Parameter) {
    if (!Project || Parameter.Count() < 1 || Parameter.Items(0).Kind != spkInteger) return;
    // A number that names no picture leaves the current game (and the place
    // in the sequence) as they were.
    const int32_t position = Parameter.Items(0).AsInteger();
    int32_t index = -1;
    if (position >= 0 && size_t(position) < PlayableList.size())
        index = PictureIndexOf(PlayableList[size_t(position)]->ID);
    if (index == -1) {
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "Invalid picture index.",
                                 TMsgDlgButtons::mbOK);
        return;
    }
    SequenceIndex = position;
    DropGame();
    FWindow.HideWindow();
    PictureIndex = index;
    LaunchGameGuarded(index);
    if (FTerminateRequested) return;
    HidePageWindow();
    // Tells AfterCommand, at the end of ExecuteCommand, that the page which asked for this picture
    // may go now that a game is on the board.
    CloseHtmlAfterCommand = true;
    FWindow.ShowWindow();
    GameApp->StartGame();
}

// The limits are edited on local copies, so cancelling changes nothing and resumes the same game.
// Accepting stores them and starts the same picture afresh, and the pieces already placed are
// lost. A range belonging to the picture takes precedence over the project's general one.
void TGameFlow::ChangeDifficulty() {
    if (!Project || !GameApp) return;
    GameApp->PauseGame();
    int32_t mn = Project->NumPiecesMin, mx = Project->NumPiecesMax;
    TPieceRange* range = nullptr;
    if (PictureIndex >= 0 && size_t(PictureIndex) < Project->Pictures.size() &&
        Project->Pictures[size_t(PictureIndex)])
        range = Project->FindPieceRange(Project->Pictures[size_t(PictureIndex)]->ID);
    if (range) {
        mn = range->Min;
        mx = range->Max;
    }
    if (FDialogs->ChooseDifficulty(mn, mx) != TModalResult::mrOk) {
        GameApp->ResumeGame();
        return;
    }
    // The project's numbers are set even when the picture has its own range: EnterHighScore reads
    // these two first and looks at the picture's range when both are -1.
    Project->NumPiecesMin = mn;
    Project->NumPiecesMax = mx;
    if (range) {
        range->Min = mn;
        range->Max = mx;
    }
    DropGame();
    RestartGame();
}

// Writes the board, its time, level and aids into a file the player names, with the game paused
// meanwhile. The name offered comes from the picture's name. Stream errors become messages, and
// the game resumes whether it was saved, cancelled or failed.
void TGameFlow::SaveGame() {
    if (!GameApp) return;
    GameApp->PauseGame();
    std::string name = DocumentsFileName(GameApp->PictureName);
    int filter = 1;
    // The board is asked for again after the dialog has returned, and nothing is written if there
    // is none.
    if (FDialogs->SaveFileName("Save Jigsaw Data", kSavedGameFilter, "jsw", name, filter) && Board()) {
        try {
            TJigsawFile file;
            file.ColCount = Board()->ColCount();
            file.RowCount = Board()->RowCount();
            file.PieceScale = kSavedPieceScale;
            file.Time = GameApp->Time;
            file.PictureID = int32_t(PictureID);
            // the file that carries the package, so that opening the saved game finds it
            file.ExePath = FPackageFile.empty() ? RunningExecutablePath() : FPackageFile;
            file.AssignPieces(Board()->Pieces());
            file.Difficulty = GameApp->Difficulty();
            // Keeps the count with the game, so that LaunchGame can restore it. The file holds 16
            // bits for it.
            file.CheatCount = uint16_t(CheatCount);
            file.SaveToFile(name);
            FDialogs->ShowUtf8MessageBox(TMsgDlgType::mtInformation, "Information",
                                         "Game is successfully saved into file " + name,
                                         TMsgDlgButtons::mbOK);
        } catch (const EWriteError&) {
            FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "Write Stream Error",
                                     TMsgDlgButtons::mbOK);
        } catch (const EStreamError&) {
            FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "Unable to save game",
                                     TMsgDlgButtons::mbOK);
        }
    }
    GameApp->ResumeGame();
}

void TGameFlow::OpenGame() {
    if (!GameApp) return;
    GameApp->PauseGame();
    std::string name = DocumentsFileName("");
    if (!FDialogs->OpenFileName("Open Jigsaw Saved Data", kSavedGameFilter, name)) {
        // A page may have issued the command. With the flag cleared, a cancelled dialog leaves
        // that page open.
        CloseHtmlAfterCommand = false;
        GameApp->ResumeGame();
        return;
    }
    if (!std::filesystem::exists(name)) {
        FDialogs->ShowUtf8MessageBox(TMsgDlgType::mtError, "Error", "File " + name + " not found.",
                                     TMsgDlgButtons::mbOK);
    } else {
        // Set before the call, because OpenSavedGame clears it again when the picture is not in
        // this package and the page gets the focus back.
        CloseHtmlAfterCommand = true;
        try {
            OpenSavedGame(name);
        } catch (const std::exception&) {
            // a file that cannot be read leaves the current game as it was
        }
    }
    if (GameApp) GameApp->ResumeGame();
}

// Reads the file and looks up its picture before it touches the current game, so an unreadable
// file or a foreign one leaves the board standing. After that it drops the old game, launches the
// saved one and starts it. Unreadable files throw; a foreign picture is reported here and returns
// normally, with FSavedGame not replaced.
void TGameFlow::OpenSavedGame(const std::string& FileName) {
    auto file = std::make_unique<TJigsawFile>();
    file->LoadFromFile(FileName);
    CheatCount = file->CheatCount;
    const int32_t index = PictureIndexOf(uint32_t(file->PictureID));
    if (index == -1) {
        FDialogs->ShowUtf8MessageBox(
            TMsgDlgType::mtError, "Error",
            "Unable to load JSW file. " + FileName + " was not generated by this application or" +
                " image used for jigsaw pieces and/or total pieces have changed. This may "
                "lead to incorrect result.",
            TMsgDlgButtons::mbOK);
        // a page that asked for the game stays up and gets the focus back
        if (FWindow.RefocusPage()) CloseHtmlAfterCommand = false;
        return;
    }
    // Has to be read now: the file moves into FSavedGame further down and the local pointer is
    // empty from then on.
    const bool old = file->Version < kJigsawFileVersion;
    FWindow.HideWindow();
    // Must precede the assignment to FSavedGame, since DropGame resets that member and would throw
    // away the file just read.
    DropGame();
    PictureIndex = index;
    FSavedGame = std::move(file);
    try {
        TBitmap32 picture = LoadPicture(index);
        // Files before the current format do not say the level; it is the
        // one whose grid the records were cut at.
        if (old)
            FSavedGame->Difficulty =
                LevelForGrid(picture, FSavedGame->ColCount, FSavedGame->RowCount, FSavedGame->Difficulty);
        // The picture is handed on so that it is not decoded a second time. The game gets a
        // pointer to the object that FSavedGame owns until the next DropGame.
        LaunchGameGuarded(index, FSavedGame.get(), std::move(picture));
    } catch (...) {
        // whatever went wrong, the window comes back
        FWindow.ShowWindow();
        // The caller decides what the player hears: OpenGame stays silent, while StartSavedGame
        // shows a message.
        throw;
    }
    if (FTerminateRequested) return;
    FWindow.ShowWindow();
    GameApp->StartGame();
    if (old && FDialogs->ShowUtf8MessageBox(
                   TMsgDlgType::mtWarning, "Warning",
                   "File " + FileName + " is old JSW file format.\r\n" +
                       "We recommend you to re-save this file because it will not reconstruct "
                       "saved game\r\n" +
                       "correctly when current dimension of playing area is not same as\r\n" +
                       "dimension of playing area when this file was created.\r\n" + "Re-save?",
                   TMsgDlgButtons::mbYesNo) == TModalResult::mrYes) {
        TJigsawFile resave;
        resave.Resave(FileName);
    }
}

// Saves what the board looks like at this moment, not the package's picture. The buffer is copied
// before the pause and the dialog, so whatever these draw does not get into the file.
void TGameFlow::SavePicture() {
    if (!Playing()) return;
    TBitmap32 copy;
    copy.Assign(GraphicEngine().Buffer());
    GameApp->PauseGame();
    std::string name = DocumentsFileName(GameApp->PictureName);
    // Filters are counted from 1 in the order of the list: 1 is the bitmap, 2 is JPEG. The dialog
    // may change both the name and this number.
    int filter = 1;
    if (FDialogs->SaveFileName("Save Picture", "Windows Bitmap (*.bmp)|*.bmp|JPEG Image (*.jpg)|*.jpg|",
                               "bmp", name, filter)) {
        try {
            // a name typed without an extension gets the chosen kind's
            std::filesystem::path path(name);
            // The chosen filter decides the format of the bytes; the extension is added just for a
            // name that has none. "Boat" with filter 2 becomes "Boat.jpg", while "Boat.v2" counts
            // as having an extension and stays.
            if (!path.has_extension()) name += filter == 2 ? ".jpg" : ".bmp";
            std::vector<uint8_t> bytes = filter == 2 ? EncodeJpeg(copy) : EncodeBmp(copy, TBmpBitDepth::bd24);
            WriteFileAtomically(name, bytes.data(), bytes.size());
            FDialogs->ShowUtf8MessageBox(TMsgDlgType::mtInformation, "Information",
                                         "Picture successfully saved into file " + name,
                                         TMsgDlgButtons::mbOK);
        } catch (const EStreamError&) {
            FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "Unable to save picture",
                                     TMsgDlgButtons::mbOK);
        }
    }
    GameApp->ResumeGame();
}

// Prints the game's whole picture, whatever state the board is in. Errors end here as a message,
// which lets the win dialog and the commands call it without a handler of their own.
void TGameFlow::PrintPicture() {
    if (!GameApp) return;
    try {
        FWindow.PrintPicture(GameApp->Picture);
    } catch (const std::exception& e) {
        FDialogs->ShowMessageBox(TMsgDlgType::mtInformation, "Velmora Jigsaw", e.what(),
                                 TMsgDlgButtons::mbOK);
    }
}

// The single entry for numbered commands from scripts, menus and pages. Commands that cannot apply
// now, for want of a running game, a board or a photo run, do nothing. Sender is passed on so that
// the window can show a toggle's new state on it. Each normal way out ends in AfterCommand, which
// learns whether an open page may close.
void TGameFlow::ExecuteCommand(void* Sender, int32_t Command, const TScriptParameter& Parameter) {
    if (FInstance != this || !GameApp) return;
    // Taken once for the whole call. After a command that replaces the game, such as cmdNewGame or
    // cmdOpenGame, this pointer must not be used again in the same case.
    TQXJigsawBoard* board = Board();
    // A photo run has no package pictures, levels, scores or saved-game
    // files: those commands reach the photo puzzles' own.
    if (FPhoto) switch (Command) {
        case cmdNewGame:
            Command = cmdNewPhotoPuzzle;
            break;
        case cmdOpenGame:
            Command = cmdPhotoLibrary;
            break;
        case cmdSaveGame:
        case cmdPlayPicture:
        case cmdDifficulty:
        case cmdHighScores:
        case cmdMakeGameExecutable:
            // Saving in a photo run means writing the puzzle at once, without a dialog. The other
            // commands of this group are swallowed.
            if (Command == cmdSaveGame) FPhoto->Flush();
            FWindow.AfterCommand(CloseHtmlAfterCommand);
            return;
        default:
            break;
        }
    switch (Command) {
    case cmdNewPhotoPuzzle:
        if (FPhoto) FPhoto->AskNewPuzzle();
        break;
    case cmdPhotoLibrary:
        if (FPhoto) FPhoto->ShowLibrary();
        break;
    case cmdZoomIn:
        if (board) board->ZoomIn();
        break;
    case cmdZoomOut:
        if (board) board->ZoomOut();
        break;
    case cmdZoomFit:
        if (board) board->FitAll();
        break;
    case cmdZoomToggle:
        // at the pointer's last place over the board
        if (board) board->ToggleCloseUp();
        break;
    case cmdOpenGame:
        OpenGame();
        break;
    case cmdSaveGame:
        SaveGame();
        break;
    case cmdExit:
        Exit(true);
        break;
    case cmdHelp:
        ShowHelp();
        break;
    case cmdSettings:
        EditSettings();
        break;
    case cmdAbout:
        ShowAbout();
        break;
    case cmdPreview:
        if (!Playing()) break;
        GameApp->PlaySound(seSolution, 1);
        if (TQXGUIForm* preview = GameApp->PreviewForm()) {
            preview->SetVisible(!preview->Visible());
            if (GameApp->Workspace()) GameApp->Workspace()->Invalidate();
        }
        break;
    case cmdSolveAllAsked:
    case cmdSolveAll:
        if (!Playing() || !board) break;
        // The count changes only when the solver really starts: a refused
        // question, or a board already busy, is no solving aid.
        if (!board->IsBusy()) {
            board->SolveAll(Command == cmdSolveAllAsked ? 1 : 0);
            // The count is set to the number of pieces, not added to, since ShowWinDialog
            // recognises an automatic solution by exactly this equality. With 100 pieces and 4
            // single aids before, the count becomes 100 and not 104.
            if (board->IsBusy()) CheatCount = board->PieceCount();
        }
        break;
    case cmdSound:
        GameApp->SetSoundOn(!GameApp->SoundOn());
        FWindow.CheckSender(Sender, GameApp->SoundOn());
        break;
    case cmdSelectSkin:
        FWindow.SelectSkin();
        break;
    case cmdSolveOnePiece:
        if (!Playing() || !board) break;
        if (!board->IsBusy()) {
            board->SolveOnePiece();
            // Each piece solved on request counts as one aid, and a single one is enough to keep
            // the win out of the high scores.
            if (board->IsBusy()) ++CheatCount;
        }
        break;
    case cmdOpenDocument:
    case cmdOpenDocumentShown:
        // the desktop gets only web and mail addresses and the game's own
        // files; anything else a package names is refused without a word
        if (Parameter.Count() == 1 && Parameter.Items(0).Kind == spkText)
            FWindow.OpenAddress(Parameter.Items(0).AsText(), HtmlBase(), Command == cmdOpenDocumentShown);
        break;
    case cmdHighScores:
        GameApp->PauseGame();
        FDialogs->ShowHighScores(*HighScores, ScoreLevel);
        GameApp->ResumeGame();
        break;
    case cmdShowPage: {
        THtmlPageContext context;
        context.HighScores = HighScores.get();
        context.Time = GameApp->Time;
        context.PictureName = GameApp->PictureName;
        context.PlayerName = PlayerName;
        context.ScoreLevel = ScoreLevel;
        context.BaseFolder = HtmlBase();
        context.InStartActions = InStartActions;
        // A page at start-up waits for the player: the clock does not count
        // the time it is read.
        struct THold {
            // App is null outside the start-up actions, and the destructor then does nothing.
            // During them the game is released on leaving this case, also when ShowPage throws.
            TQXJigsawApplication* App;
            ~THold() {
                if (App) App->ReleaseGame();
            }
        } hold{InStartActions ? GameApp.get() : nullptr};
        if (hold.App) hold.App->HoldGame();
        FWindow.ShowPage(Parameter, context, CloseHtmlAfterCommand);
        break;
    }
    case cmdPlayPicture:
        PlayPictureNumber(Parameter);
        break;
    case cmdNewGame:
        NewGame();
        break;
    case cmdExitNow:
        Exit(false);
        break;
    case cmdStopClock:
        if (!Playing()) break;
        // Toggles the clock alone; the pieces can still be moved, unlike in a pause.
        GameApp->SetClockStopped(!GameApp->ClockStopped);
        FWindow.CheckSender(Sender, GameApp->ClockStopped);
        break;
    case cmdSavePicture:
        SavePicture();
        break;
    case cmdMakeGameExecutable:
        if (!Project) break;
        try {
            FWindow.WriteGameExecutable(*Project);
        } catch (const std::exception& e) {
            FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", e.what(), TMsgDlgButtons::mbOK);
        }
        break;
    case cmdDifficulty:
        ChangeDifficulty();
        break;
    case cmdPause:
        // Toggles by the present state: a running game is paused, and any other state is asked to
        // resume. The check mark below is taken from the state reached, not from the one intended.
        if (Playing())
            GameApp->PauseGame();
        else
            GameApp->ResumeGame();
        FWindow.CheckSender(Sender, GameApp->State() == gsPaused);
        break;
    case cmdMarkAll:
        if (Playing() && board) board->MarkAll();
        break;
    case cmdUnmarkAll:
        if (Playing() && board) board->UnmarkAll();
        break;
    case cmdGuide: {
        const bool shown = GameApp->ToggleGuide();
        FWindow.CheckSender(Sender, shown);
        break;
    }
    case cmdEdgesOnly:
        GameApp->SetEdgesOnly(!GameApp->EdgesOnly());
        FWindow.CheckSender(Sender, GameApp->EdgesOnly());
        break;
    // photo puzzles' aids: a package game's board has no view and ignores them
    case cmdUndo:
    case cmdRedo: {
        if (!Playing() || !board) break;
        // Remembered so that the two states can be compared after the step. A step that leaves the
        // board's won state as it was does not touch the clock or the puzzle's Finished mark.
        const bool won = board->Won();
        // a win undone is play again: the clock goes on (and stops again at a redone win)
        if ((Command == cmdUndo ? board->Undo() : board->Redo()) && board->Won() != won) {
            GameApp->SetClockStopped(board->Won());
            if (FPhoto && FPhoto->Game()) FPhoto->Game()->Puzzle.Finished = board->Won();
        }
        break;
    }
    case cmdEdgesToBorder:
        if (Playing() && board) board->EdgesToBorder();
        break;
    case cmdGatherMarked:
        if (Playing() && board) board->GatherMarked(board->Pointer());
        break;
    case cmdScatterLoose:
        if (Playing() && board) board->ScatterLoose();
        break;
    case cmdSendToTray:
        // the tray's number is the parameter (keys 1-9: trays 1-9)
        if (const uint8_t tray = TrayNumber(Parameter); Playing() && FPhoto && tray) FPhoto->SendToTray(tray);
        break;
    case cmdNewTray:
        // Number 0 asks for a new tray. This is why cmdSendToTray has to filter out the 0 that
        // TrayNumber returns for a bad parameter.
        if (Playing() && FPhoto) FPhoto->SendToTray(0);
        break;
    case cmdRemoveTray:
        if (const uint8_t tray = TrayNumber(Parameter); Playing() && FPhoto && tray) FPhoto->RemoveTray(tray);
        break;
    default:
        break;
    }
    FWindow.AfterCommand(CloseHtmlAfterCommand);
}

// Gives the folder against which a package's pages and documents are resolved. If the link cannot
// be followed, the path from the options is used as it is. OpenPackageOfSavedGame changes FOptions
// so that this function also finds the pages of a game reached through a saved file.
std::string TGameFlow::HtmlBase() const {
    std::string exe = FOptions.ExePath;
    std::error_code error;
    // the running executable is named by a link to it
    const std::filesystem::path real = std::filesystem::canonical(exe, error);
    if (!error) exe = real.string();
    return HtmlBaseFolder(PackageEmbedded, exe, FOptions.Args);
}

// During the start-up actions a page may have been opened by the package itself, and launching a
// game must not take it away.
void TGameFlow::HidePageWindow() {
    if (!InStartActions) FWindow.HidePage();
}

// Both flags are set before the window is asked to close, because CloseQuery reads the first and
// clears the second if the player says no. FormCreate looks at ExitRequested once the start-up
// actions are done.
void TGameFlow::Exit(bool Ask) {
    CloseWithoutConfirm = !Ask;
    ExitRequested = true;
    CloseMainWindow();
}

void TGameFlow::ShowHelp() {
    const std::filesystem::path help =
        std::filesystem::path(RunningExecutablePath()).parent_path() / "jigsawhelp.hlp";
    std::error_code error;
    // the package's help where the desktop has a viewer for it; our own otherwise
    if (std::filesystem::is_regular_file(help, error) && FWindow.OpenHelpFile(help.string())) return;
    if (GameApp) GameApp->PauseGame();
    FDialogs->ShowHelp();
    if (GameApp) GameApp->ResumeGame();
}

// The game is paused while the dialog is open. New settings reach a running photo puzzle after it
// has resumed; in a package game they are just stored.
void TGameFlow::EditSettings() {
    if (GameApp) GameApp->PauseGame();
    TPhotoSettings settings = FDialogs->StoredPhotoSettings();
    // stored by the dialog service on OK
    const bool changed = FDialogs->EditPhotoSettings(settings) == TModalResult::mrOk;
    if (GameApp) GameApp->ResumeGame();
    if (changed && FPhoto) FPhoto->ApplySettings(settings);
}

// Gives the rectangle the current skin's picture covers on the screen, for placing the about box.
// A window at (100, 50) with a skin of 640 by 480 gives 100, 50, 740, 530. Without a usable skin,
// or with one that cannot be decoded, there is no rectangle and the dialog service has to choose
// the place.
std::optional<TRect> TGameFlow::PositionAbout() const {
    if (!Project || SkinIndex < 0 || size_t(SkinIndex) >= Project->Skins.size() ||
        !Project->Skins[size_t(SkinIndex)])
        return std::nullopt;
    TSkin& skin = *Project->Skins[size_t(SkinIndex)];
    try {
        skin.Bitmap.SetPosition(0);
        const std::vector<uint8_t>& bytes = skin.Bitmap.Bytes();
        const TBitmap32 picture = DecodeImage(bytes.data(), bytes.size());
        const TPoint at = FWindow.Position();
        return TRect{at.X, at.Y, at.X + picture.Width(), at.Y + picture.Height()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void TGameFlow::ShowAboutFromPopup() {
    if (!GameApp) return;
    GameApp->PauseGame();
    // The flag makes ShowAbout skip the package's own about picture, so the popup menu leads to
    // the plain box. It is cleared again straight after the call.
    FAboutFromPopup = true;
    ShowAbout();
    FAboutFromPopup = false;
    GameApp->ResumeGame();
}

void TGameFlow::ShowAbout() {
    if (Project && Project->AboutImage.Size() > 0 && !FAboutFromPopup) {
        TBitmap32 picture;
        try {
            Project->AboutImage.SetPosition(0);
            const std::vector<uint8_t>& bytes = Project->AboutImage.Bytes();
            picture = DecodeImage(bytes.data(), bytes.size());
        } catch (const EImageError&) {
            // An about picture that cannot be decoded is made empty, which leads past the next
            // test to the plain box.
            picture.SetSize(0, 0);
        }
        if (!picture.Empty()) {
            FDialogs->ShowAbout(TAboutKind::Picture, &picture, PositionAbout());
            // The about picture does not end the page that asked for it, so the page stays open
            // after the command.
            CloseHtmlAfterCommand = false;
            return;
        }
    }
    FDialogs->ShowAbout(TAboutKind::Plain, nullptr, PositionAbout());
}

// Works out which score list the game belongs to from its limits on the number of pieces, then
// enters the time if it is good enough. ScoreLevel is set before the early returns further down,
// because the win dialog opens its list with it even when no entry is made.
void TGameFlow::EnterHighScore() {
    if (!Project || !GameApp || !HighScores) return;
    int32_t mn = Project->NumPiecesMin, mx = Project->NumPiecesMax;
    // Both limits at -1 mean that the project sets none of its own, and the range stored for the
    // current picture is used if there is one.
    if (mn == -1 && mx == -1 && PictureIndex >= 0 && size_t(PictureIndex) < Project->Pictures.size() &&
        Project->Pictures[size_t(PictureIndex)]) {
        if (const TPieceRange* range = Project->FindPieceRange(Project->Pictures[size_t(PictureIndex)]->ID)) {
            mn = range->Min;
            mx = range->Max;
        }
    }
    uint8_t category = 0;
    if (!HighScoreCategoryForRange(mn, mx, category)) {
        // Limits that match no category cannot be ranked. List 0 is then the one shown later.
        ScoreLevel = 0;
        return;
    }
    ScoreLevel = category;
    int32_t position = 0;
    if (!HighScores->Qualifies(GameApp->Time, category, position)) return;
    if (Project->Flags & pfHighScoresOff) return;

    std::string name;
    bool entered = true;
    if (Project->HtmlEntry) {
        THighScorePage request;
        request.PagePath = ResolvePagePath(Project->HtmlEntryPage, HtmlBase());
        request.PageFolder = HtmlBase();
        request.Width = Project->HtmlWidth;
        request.Height = Project->HtmlHeight;
        request.CurrentName = PlayerName;
        request.CurrentBitmapName = GameApp->PictureName;
        request.TimerCount = GameApp->Time;
        // closed without the entry form's submit: no entry, the name stays
        entered = FWindow.EnterNameOnPage(request, name);
    } else {
        name = FDialogs->EnterHighScoreName();
    }
    if (entered) {
        HighScores->AddEntry(THighScoreData{name, GameApp->Time, category});
        // Remembered for the rest of this game: pages receive it in their context. DropGame clears
        // it with the game.
        PlayerName = name;
    }
    // Shown after the question even when the page was closed without a name, as long as the time
    // had qualified.
    if (Project->HtmlShowList) FDialogs->ShowHighScores(*HighScores, category);
}

// Builds a run in a fixed order: the game application with its events, a clean state, the drawing
// surface, the package, the scores, the first game and last the start-up actions. Later steps use
// what earlier ones set up. StartingUp has to be cleared on each way out, as it changes what
// cancelling the picture choice means.
void TGameFlow::FormCreate() {
    // the game application and its events
    GameApp = TQXCustomApplicationClient::Create<TQXJigsawApplication>();
    GameApp->SetMainWindow(this);
    GameApp->OnProgress = [this](TObject*, uint8_t Kind, const std::string& Message,
                                 const std::vector<TQXVariant>&,
                                 int32_t Position) { PieceProgress(Kind, Message, Position); };
    // The win and the time-out are reported from inside the board's and the
    // clock's own handlers; the flow that follows may free the board, so it
    // runs once those handlers have returned.
    GameApp->WinHandler = [this](TObject*) { FWindow.Post([this] { Reported([this] { GameWon(); }); }); };
    GameApp->OnTimeOut = [this](TObject*) { FWindow.Post([this] { Reported([this] { GameLost(); }); }); };
    GameApp->OnCloseRequest = [this](TObject*) { FWindow.Post([this] { FWindow.CloseWindow(); }); };
    GameApp->OnTerminate = [this](TObject*) { Terminate(); };

    // the state of a run
    FAboutFromPopup = false;
    StartingUp = true;
    StandardFunc().Randomize();
    HighScores = std::make_unique<THighScore>();
    SkinIndex = 0;
    CheatCount = 0;
    CloseWithoutConfirm = false;
    ExitRequested = false;

    FWindow.AttachSurface();

    SequenceIndex = 0;
    // The list holds plain pointers into the project's pictures, so it is emptied before the
    // project is released.
    PlayableList.clear();
    Project.reset();

    // A package that cannot be read leaves the window open and empty.
    try {
        OpenPackage();
    } catch (const std::exception& e) {
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", e.what(), TMsgDlgButtons::mbOK);
        StartingUp = false;
        return;
    }
    // OpenPackage found nothing to play and asked for the end without throwing, so no game may be
    // started.
    if (FTerminateRequested) {
        StartingUp = false;
        return;
    }

    if (Project) {
        GameApp->SetClientArea(dynamic_cast<IPaintBox*>(GraphicEngine().Control()));
        // A new size of the surface (the window resized or maximised) is
        // fitted and drawn at once.
        if (IPaintBox* box = dynamic_cast<IPaintBox*>(GraphicEngine().Control()))
            box->Events().OnResize = [this] {
                if (GameApp) GameApp->ClientAreaResized();
            };
        // The board's menu opens at the pointer, wherever the window is.
        GameApp->ClientToScreenHook = [this](TPoint Point) { return FWindow.ClientToScreen(Point); };
        // Without a puzzle picture there are no templates to read either; the
        // first game then says what is missing. Photo puzzles bring their own.
        if (FPhoto) {
            GameApp->SetLookProject(Project.get());
        } else if (!PlayableList.empty()) {
            try {
                GameApp->SetProject(Project.get());
            } catch (const std::exception& e) {
                // templates that cannot be read: as a package the reader rejects
                FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", e.what(), TMsgDlgButtons::mbOK);
                StartingUp = false;
                return;
            }
        }
        // A photo run keeps no scores: its empty path skips both the cleaning up and the loading.
        const std::string path = FPhoto ? std::string() : HighScorePath();
        if (!path.empty()) RemoveStaleAtomicSaves(path); // a save killed in the middle
        if (!path.empty() && std::filesystem::exists(path)) HighScores->LoadFromFile(path);
    }

    // the first game, then the start-up actions
    if (FPhoto)
        FPhoto->Start(FOptions.Photo);
    else if (Project && !FStartSavedGame.empty())
        StartSavedGame();
    else
        NewGame();
    // Cleared before the start-up actions: if one of them opens the picture choice, cancelling it
    // keeps the game that is already there.
    StartingUp = false;
    if (Project && Project->StartAction.ScriptCount() > 0) FWindow.HideWindow();
    // While this is set, HidePageWindow leaves pages alone and cmdShowPage holds the clock.
    InStartActions = true;
    if (Project) RunActionItem(&Project->StartAction);
    // An exit command among the start-up actions is honoured here, after the remaining scripts
    // have run.
    if (ExitRequested) Terminate();
    InStartActions = false;
}

// Decides what is played and loads it, leaving Project, PackageEmbedded and FPackageFile to match.
// The first argument may be a saved game, which then leads to its package. Errors are thrown for
// FormCreate to show; finding no package at all calls Terminate and returns.
void TGameFlow::OpenPackage() {
    FStartSavedGame.clear();
    FPackageFile.clear();
    if (!FOptions.Args.empty() && IsSavedGameFile(FOptions.Args[0])) FStartSavedGame = FOptions.Args[0];
    TPackageSource source = LocatePackage(FOptions.ExePath, FOptions.Args);
    // a game executable plays its own package, whatever it is given
    if (FOptions.Photo.Active() && source.Kind != TPackageKind::Embedded) {
        FStartSavedGame.clear();
        OpenPhotoLook();
        return;
    }
    switch (source.Kind) {
    case TPackageKind::Embedded:
        LoadProject(source.PackageBuffer.get(), "", true, source.ExtraBuffer.get());
        PackageEmbedded = true;
        // SaveGame writes this path into its files, so it has to name the real executable. The
        // link stands for whichever program is running and would lead nowhere useful later.
        FPackageFile = FOptions.ExePath == RunningExecutableLink ? RunningExecutablePath()
                                                                 : AbsolutePath(FOptions.ExePath);
        break;
    case TPackageKind::None:
        Terminate();
        break;
    case TPackageKind::CommandLineFile: {
        // a saved game is never deleted, whatever the switch says
        if (!FStartSavedGame.empty()) {
            OpenPackageOfSavedGame(FStartSavedGame);
            break;
        }
        {
            // The inner block closes the file before the code below may delete it.
            TFileStream file(source.FileName, TFileMode::fmOpenRead);
            LoadProject(&file, source.FileName, true, nullptr);
        }
        PackageEmbedded = false;
        FPackageFile = AbsolutePath(source.FileName);
        // only a package that loaded may be deleted
        if (source.DeleteAfterLoad && std::remove(source.FileName.c_str()) != 0)
            std::perror(source.FileName.c_str());
        break;
    }
    }
}

// Loads the look for photo puzzles from the file named in the options, or from the standard data
// file. A look that is missing or cannot be read is no reason to stop: a plain one is built in
// memory instead. Creating FPhoto at the end is what turns the run into a photo run for the rest
// of the flow.
void TGameFlow::OpenPhotoLook() {
    const std::string look = FOptions.Photo.Look.empty() ? FindDataFile(kPhotoLookName) : FOptions.Photo.Look;
    std::error_code error;
    bool loaded = false;
    if (std::filesystem::is_regular_file(look, error)) {
        try {
            TFileStream file(look, TFileMode::fmOpenRead);
            LoadProject(&file, look, true, nullptr);
            loaded = true;
        } catch (const std::exception& e) {
            // the puzzles play on in the plain look
            std::fprintf(stderr, "%s: %s\n", look.c_str(), e.what());
            // LoadProject has already created the project when reading fails, so the half-filled
            // one is discarded here.
            Project.reset();
        }
    }
    if (!loaded) {
        DropGame();
        Project = std::make_unique<TJigsawProject2>();
        MakePlainPhotoLook(*Project);
        BuildPlayableList();
    }
    PackageEmbedded = false;
    FPhoto = std::make_unique<TPhotoFlow>(*this, FWindow, *FDialogs);
}

void TGameFlow::PictureDropped(const std::string& FileName) {
    if (FPhoto) FPhoto->PictureDropped(FileName);
}

void TGameFlow::SavePhotoPuzzle() {
    if (FPhoto) FPhoto->Flush();
}

// Follows a saved game to the package it was played from and loads that. Each failure is thrown as
// a runtime_error that names the saved game first, so the message makes sense without further
// context. The game itself is restored later by StartSavedGame; here the file is read just for its
// path.
void TGameFlow::OpenPackageOfSavedGame(const std::string& SavedGame) {
    const std::string prefix = "Unable to open saved game " + SavedGame + ": ";
    TJigsawFile saved;
    try {
        saved.LoadFromFile(SavedGame);
    } catch (const std::exception&) {
        throw std::runtime_error(prefix + "the file cannot be read.");
    }
    const std::string path = saved.ExePath;
    if (path.empty()) throw std::runtime_error(prefix + "it does not name the game it belongs to.");
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw std::runtime_error(prefix + "its game " + path + " was not found.");
    try {
        // a game executable carries its package; anything else is a package file
        TMemoryStream package, extra;
        // The two streams stay alive until LoadProject has read them. False means that no package
        // was found inside the file, and the file itself is then read as one.
        if (FindEmbeddedPackage(path, package, extra)) {
            LoadProject(&package, "", true, &extra);
            PackageEmbedded = true;
            // its pages lie beside that executable
            FOptions.ExePath = path;
        } else {
            {
                TFileStream file(path, TFileMode::fmOpenRead);
                LoadProject(&file, path, true, nullptr);
            }
            PackageEmbedded = false;
            // its pages lie beside the package, as when started on it
            FOptions.Args[0] = path;
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(prefix + "its game " + path + " cannot be read. " + e.what());
    }
    FPackageFile = AbsolutePath(path);
}

void TGameFlow::StartSavedGame() {
    bool restored = false;
    try {
        OpenSavedGame(FStartSavedGame);
        // OpenSavedGame also returns normally when the picture is not in the package. FSavedGame
        // is still empty then, and that is how this case is told from a success.
        restored = FSavedGame != nullptr;
    } catch (const EJigsawFileError&) {
        FDialogs->ShowUtf8MessageBox(TMsgDlgType::mtError, "Error",
                                     "Unable to open saved game " + FStartSavedGame +
                                         ": the file cannot be read.",
                                     TMsgDlgButtons::mbOK);
    } catch (const std::exception& e) {
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", e.what(), TMsgDlgButtons::mbOK);
    }
    // without the saved game the player starts as on its package alone
    if (!restored && !FTerminateRequested) NewGame();
}

// Drops the current game and reads a project from a stream or a file, then applies extra images
// and skin data and rebuilds the playable list. It does nothing more when a project is already
// loaded, so a caller that wants another one has to reset Project first. Stream and Extra are read
// during the call and stay the caller's.
void TGameFlow::LoadProject(TStream* Stream, const std::string& FileName, bool FromStream,
                            TMemoryStream* Extra) {
    DropGame();
    if (Project) return;
    Project = std::make_unique<TJigsawProject2>();
    if (FromStream) {
        if (Stream) {
            // Reading begins at the start wherever the stream was left. The same is done for the
            // other streams below.
            Stream->SetPosition(0);
            Project->LoadFromStream(*Stream);
        }
        if (Extra && Extra->Size() > 0) {
            TExtJigsawImages images;
            Extra->SetPosition(0);
            images.LoadFromStream(*Extra);
            Project->Assign(images);
        }
    } else {
        Project->LoadFromFile(FileName);
    }
    if (Project->LegacySkinData.Size() > 0) {
        Project->LegacySkinData.SetPosition(0);
        GamesSkin().Themes.LoadFromStream(Project->LegacySkinData);
    }
    BuildPlayableList();
}

// Collects the pictures whose ID fits in 16 bits: 5 and 65535 are taken, while 70000 is reduced to
// 4464 by the mask, differs from itself and is left out. The pointers belong to the project, so
// the list must be rebuilt or cleared whenever the project changes.
void TGameFlow::BuildPlayableList() {
    PlayableList.clear();
    if (!Project) return;
    for (const auto& picture : Project->Pictures)
        if (picture && picture->ID == (picture->ID & 0xFFFF)) PlayableList.push_back(picture.get());
}

// An empty result means that there is no score file, and both loading at the start and saving at
// the end are skipped.
std::string TGameFlow::HighScorePath() const {
    if (!Project || Project->HighScoreFileName.empty()) return "";
    return HighScoreFilePath(Project->HighScoreFileName);
}

// Asks for the end but returns to its caller, which has to test FTerminateRequested and stop by
// itself. A photo puzzle is written first.
void TGameFlow::Terminate() {
    if (FPhoto) FPhoto->Flush();
    FTerminateRequested = true;
    FWindow.Quit();
}

// Answers whether the window may close. The game is paused during the question and resumes after a
// no. On a yes the photo puzzle is saved and released before the game is stopped and its board
// reset.
bool TGameFlow::CloseQuery() {
    if (GameApp) GameApp->PauseGame();
    CloseHtmlAfterCommand = true;
    // a photo puzzle is saved as it is played: nothing is lost by closing
    bool close = CloseWithoutConfirm || FPhoto != nullptr;
    if (!close)
        close =
            FDialogs->ShowMessageBox(TMsgDlgType::mtConfirmation, "Confirmation", "Quit " + AppTitle + "?",
                                     TMsgDlgButtons::mbYesNo) == TModalResult::mrYes;
    // "No" also answers an exit command: the program goes on.
    if (!close) ExitRequested = false;
    if (!GameApp) return close;
    if (close) {
        if (FPhoto) {
            FPhoto->Flush();
            FPhoto->Drop();
        }
        GameApp->StopGame();
        GameApp->ResetGame();
    } else {
        GameApp->ResumeGame();
    }
    return close;
}

void TGameFlow::CloseMainWindow() {
    // The exit action can itself contain an exit command. FormDestroy has set the flag by then, so
    // the window is not asked to close a second time.
    if (!FDestroyed) FWindow.CloseWindow();
}

// Takes the run apart, once: the destructor calls it as well, and a second call returns at once.
// The exit action comes first, while project, scores and game still exist for its commands to use.
void TGameFlow::FormDestroy() {
    if (FDestroyed) return;
    FDestroyed = true;
    if (Project) RunActionItem(&Project->ExitAction);
    PlayableList.clear();
    FWindow.ReleaseLayout();
    // Scores are written when the package keeps them and something has changed. This must happen
    // before HighScores is released; a failure is shown and the closing goes on.
    if (Project && HighScores && (Project->Flags & pfHighScoresOff) == 0 && HighScores->Modified()) {
        const std::string path = HighScorePath();
        if (!path.empty()) {
            try {
                HighScores->SaveToFile(path);
            } catch (const std::exception& e) {
                FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", e.what(), TMsgDlgButtons::mbOK);
            }
        }
    }
    HighScores.reset();
    if (FPhoto) {
        // Has to come before the game is reset below, while the board still holds the state to be
        // saved.
        FPhoto->Flush();
        FPhoto->Drop();
    }
    if (GameApp) {
        GameApp->ResetGame();
        // The game lets go of the drawing area before the window detaches the surface, so it keeps
        // no pointer to a control that is going away. The saved game is released after the game
        // that was started with a pointer to it.
        GameApp->SetClientArea(nullptr);
    }
    FWindow.DetachSurface();
    GameApp.reset();
    FSavedGame.reset();
}
