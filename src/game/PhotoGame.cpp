/*
 * Runs a photo puzzle from a picture or a save to the solved board, on top of the package games'
 * flow, window and dialogs. NewPuzzle and OpenPuzzle let go of the puzzle in play through
 * Replacing, load a picture and end in Launch, which cuts it, hands the pieces to the application
 * and wires the board's events. From then on Changed captures the board into FGame and arms a
 * timer, whose handler has SaveNow write the save. FGame is the state they share: Launch sets it
 * only once the cut has succeeded, and the methods that save or update the puzzle do nothing
 * without it.
 */
#include "game/PhotoGame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "framework/uQXFunc.h"
#include "game/GameFlow.h"
#include "game/PhotoCut.h"
#include "game/PhotoCutCache.h"
#include "game/PhotoLibrary.h"
#include "game/PhotoPicture.h"
#include "package/uExecData.h"
#include "package/uScriptAction.h"
#include "platform/ImageCodec.h"
#include "platform/PngWebpCodec.h"
#include "platform/Sha256.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPictureFilter =
    "Pictures (*.jpg *.jpeg *.png *.webp *.bmp *.gif)|*.jpg;*.jpeg;*.png;*.webp;*.bmp;*.gif|All files (*)|*";
constexpr const char* kNotAPicture = "not a picture Velmora Jigsaw can read (JPEG, PNG, WebP, BMP or GIF)";
// A new board leaves room around the picture for the deal.
constexpr double kBoardPerPicture = 1.6;
// The preview and printing get the picture at about screen size, not a
// second full-size copy beside the pieces.
constexpr int kShownPictureWidth = 1920, kShownPictureHeight = 1200;

int64_t SecondsSince1970() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t NowMs() {
    return Services().Clock().NowMs();
}

std::string PictureName(const std::string& path) {
    const std::string stem = fs::path(path).stem().string();
    return stem.empty() ? path : stem;
}

// At most six digits keep std::stoi clear of overflow, and the digit test shuts out signs and
// spaces. "007" gives 7; the range is the caller's to check, and count is untouched on false.
bool ParseCount(const std::string& text, int32_t& count) {
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    count = std::stoi(text);
    return true;
}

// The game is paused while a window of ours waits for the user, and goes on
// unless a new one took its place.
class TPausedGame {
public:
    // Only a running game is paused, so guards can nest: an inner one finds the game already
    // paused and leaves resuming it to the outer one. The application must outlive the guard,
    // which keeps a plain pointer.
    explicit TPausedGame(TQXJigsawApplication* App) : FApp(App) {
        FWasRunning = FApp && FApp->State() == gsRunning;
        if (FWasRunning) FApp->PauseGame();
    }
    ~TPausedGame() {
        if (FWasRunning && FApp->State() == gsPaused) FApp->ResumeGame();
    }
    // To be called once another game has started; otherwise the destructor would resume a game
    // this guard did not pause. On paths that fail it is not called, and the old game goes on.
    void Replaced() { FWasRunning = false; }
    TPausedGame(const TPausedGame&) = delete;
    TPausedGame& operator=(const TPausedGame&) = delete;

private:
    TQXJigsawApplication* FApp;
    bool FWasRunning = false;
};

} // namespace

bool IsPictureFile(const std::string& fileName) {
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file) return false;
    uint8_t head[32] = {};
    // n is the number of bytes really read, so a file shorter than the buffer is judged by its own
    // bytes and not by the zeros after them.
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return IsPngData(head, n) || IsWebpData(head, n) || SniffImageFormat(head, n) != TImageFormat::ifUnknown;
}

// Parses into a local copy and assigns photo only when the arguments are accepted for a photo
// puzzle or the library. false comes with error set; true with photo unchanged means the arguments
// are for the game package's way. Look is carried over because the whole struct is replaced.
bool ParsePhotoArguments(const std::vector<std::string>& args, TPhotoArguments& photo, std::string& error) {
    TPhotoArguments parsed;
    parsed.Look = photo.Look;
    std::vector<std::string> plain;
    bool piecesGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--puzzles") {
            parsed.Library = true;
        } else if (a == "--pieces" || a.rfind("--pieces=", 0) == 0) {
            std::string value;
            if (a == "--pieces") {
                if (i + 1 >= args.size()) {
                    error = "--pieces needs a number of pieces";
                    return false;
                }
                value = args[++i];
            } else {
                // "--pieces=" is nine characters, so "--pieces=500" leaves "500". An empty value
                // fails in ParseCount and gets the same message as a number out of range.
                value = a.substr(9);
            }
            if (!ParseCount(value, parsed.Pieces) || parsed.Pieces < kMinPhotoPieces ||
                parsed.Pieces > kMaxPhotoPieces) {
                error = "--pieces " + value + ": the number of pieces must be from " +
                        std::to_string(kMinPhotoPieces) + " to " + std::to_string(kMaxPhotoPieces);
                return false;
            }
            piecesGiven = true;
        } else if (a == "--rotation" || a == "--no-rotation") {
            // Of several rotation options the last one wins.
            parsed.Rotation = a == "--rotation";
        } else {
            plain.push_back(a);
        }
    }
    // has_value and not the value: --no-rotation asks for a photo puzzle just as --rotation does.
    const bool photoOption = piecesGiven || parsed.Rotation.has_value();
    if (parsed.Library) {
        if (photoOption || !plain.empty()) {
            error = "--puzzles takes no other arguments";
            return false;
        }
        photo = parsed;
        return true;
    }
    if (!photoOption) {
        // a package, a saved game, or nothing: the game package's way
        if (plain.size() == 1 && IsPictureFile(plain[0])) {
            parsed.Picture = plain[0];
            photo = parsed;
        }
        return true;
    }
    if (plain.size() != 1) {
        error = plain.empty() ? "--pieces and --rotation need a picture" : "only one picture at a time";
        return false;
    }
    // whatever it holds: the flow says what is wrong with it, naming it
    parsed.Picture = plain[0];
    photo = parsed;
    return true;
}

// Fills the project with the menus a photo puzzle needs when no package supplies them. Each top
// menu gets its children before the next top menu is added, so no reference into menus is used
// after menus has grown; keep that order when adding entries.
void MakePlainPhotoLook(TJigsawProject2& Project) {
    Project.Clear();
    Project.Title = "Velmora Jigsaw";
    Project.WindowMode = 15;
    TMenuList& menus = Project.Menus;
    TMenuEntry& puzzle = Project.NewMenuEntry("&Puzzle", "&Puzzle", menus, 0, 0, 0, true);
    Project.NewMenuEntry("NewPuzzle", "&New puzzle from picture...", puzzle.Children, 0, cmdNewPhotoPuzzle,
                         puzzle.ID, true);
    Project.NewMenuEntry("Puzzles", "&Puzzles...", puzzle.Children, 0, cmdPhotoLibrary, puzzle.ID, true);
    Project.NewMenuEntry("-", "-", puzzle.Children, 0, -1, puzzle.ID, true);
    Project.NewMenuEntry("Settings", "&Settings...", puzzle.Children, 0, cmdSettings, puzzle.ID, true);
    Project.NewMenuEntry("-", "-", puzzle.Children, 0, -1, puzzle.ID, true);
    Project.NewMenuEntry("Exit", "E&xit", puzzle.Children, 0, cmdExit, puzzle.ID, true);
    TMenuEntry& view = Project.NewMenuEntry("&View", "&View", menus, 0, 0, 0, true);
    Project.NewMenuEntry("ZoomIn", "Zoom &in", view.Children, 0, cmdZoomIn, view.ID, true);
    Project.NewMenuEntry("ZoomOut", "Zoom &out", view.Children, 0, cmdZoomOut, view.ID, true);
    Project.NewMenuEntry("FitAll", "&Fit all", view.Children, 0, cmdZoomFit, view.ID, true);
    Project.NewMenuEntry("Toggle", "&Close-up or overview", view.Children, 0, cmdZoomToggle, view.ID, true);
    TMenuEntry& help = Project.NewMenuEntry("&Help", "&Help", menus, 0, 0, 0, true);
    Project.NewMenuEntry("Help", "&Help", help.Children, 0, cmdHelp, help.ID, true);
    Project.NewMenuEntry("About", "&About", help.Children, 0, cmdAbout, help.ID, true);
}

std::string TPhotoGame::SaveFile() const {
    return (fs::path(Folder) / kPhotoSaveName).string();
}

// ---------------------------------------------------------------- the flow

TPhotoFlow::TPhotoFlow(TGameFlow& Flow, IGameWindow& Window, IDialogService& Dialogs)
    : FFlow(Flow), FWindow(Window), FDialogs(Dialogs) {}

TPhotoFlow::~TPhotoFlow() = default;

// While a replacement is under way the text is only queued. Replacing shows the queue in order at
// its end, when it is known whether the old puzzle is open again.
void TPhotoFlow::Message(const std::string& Text) {
    if (FReplacing)
        FHeldMessages.push_back(Text);
    else
        FDialogs.ShowUtf8MessageBox(TMsgDlgType::mtError, "Error", Text, TMsgDlgButtons::mbOK);
}

// Lets go of the puzzle in play before Start loads the next, so that the two are not in memory
// together, and opens the old one again if Start fails. Calls nest: NewPuzzleOf may call
// OpenPuzzle, whose own Replacing then just runs its Start. The result tells of Start alone, so it
// is false even when the old puzzle was reopened.
bool TPhotoFlow::Replacing(const std::function<bool()>& Start) {
    // already replacing, or no photo puzzle in play (a package game stays
    // until the next one is cut, as it always did)
    if (FReplacing || !FGame) return Start();
    // Copied before the drop, since FGame may be gone after it and the folder is needed to go
    // back.
    const std::string folder = FGame->Folder, name = FGame->Name;
    FFlow.DropGame();
    // its pieces were made on the pool's threads: their arenas keep the
    // pages until told
    ReleaseFreedMemory();
    FFlow.ClearPlayArea();
    FWindow.SetTitle(FFlow.AppTitle);
    FReplacing = true;
    FReplacedFolder = folder;
    bool started = false;
    try {
        // FReplacing stays set through the fallback, so OpenPuzzle runs straight through and its
        // messages are held too. The note goes on the last held message only if reopening worked;
        // a plain cancel holds no message and reopens the puzzle without a word.
        started = Start();
        // cancelled or refused: the user is never left with nothing to play
        if (!started && !FGame && OpenPuzzle(folder) && !FHeldMessages.empty())
            FHeldMessages.back() += "\n\n" + name + ", the puzzle you were playing, is open again.";
    } catch (...) {
        FReplacing = false;
        FHeldMessages.clear();
        throw;
    }
    FReplacing = false;
    FReplacedFolder.clear();
    // FReplacing is already false here, so Message shows each text instead of queueing it again,
    // and the exchange empties the member before the first box opens.
    for (const std::string& text : std::exchange(FHeldMessages, {}))
        Message(text);
    return started;
}

void TPhotoFlow::Start(const TPhotoArguments& Arguments) {
    if (Arguments.Library) {
        ShowLibrary();
        return;
    }
    // started for one picture: without it there is nothing to play
    if (!NewPuzzle(Arguments.Picture, Arguments.Pieces, Arguments.Rotation, Arguments.Pieces == 0))
        FFlow.Terminate();
}

// Matches by the picture's content and not its name, so a renamed or moved photo still finds its
// puzzle. The first match in the library's order is taken; an empty string means none.
std::string TPhotoFlow::UnfinishedPuzzleOf(const TSha256Digest& Hash) const {
    const TPhotoLibrary library = ReadPhotoLibrary(PuzzlesFolder);
    for (const TPhotoLibraryEntry& entry : library.Entries)
        if (!entry.Puzzle.Finished && entry.Puzzle.PictureHash == Hash) return entry.Folder;
    return "";
}

bool TPhotoFlow::NewPuzzle(const std::string& Picture, int32_t Pieces, std::optional<bool> Rotation,
                           bool OfferResume) {
    return Replacing([&] { return NewPuzzleOf(Picture, Pieces, Rotation, OfferResume); });
}

// Goes from picture to grid to save to Launch. The puzzle's folder is created only after the
// user's last chance to cancel, so a cancelled choice leaves nothing in the library.
bool TPhotoFlow::NewPuzzleOf(const std::string& Picture, int32_t Pieces, std::optional<bool> Rotation,
                             bool OfferResume) {
    TPausedGame paused(FFlow.GameApp.get());
    TBitmap32 picture;
    try {
        picture = LoadPhotoPicture(Picture);
    } catch (const EPhotoPictureError& e) {
        Message(e.what());
        return false;
    }
    const std::string name = PictureName(Picture);

    if (OfferResume) {
        std::string unfinished;
        try {
            unfinished = UnfinishedPuzzleOf(Sha256OfFile(Picture));
        } catch (const std::exception&) {
            // read a moment ago: a picture gone since is simply new
        }
        // the puzzle in play (let go for this one) is not offered again
        if (!unfinished.empty() && unfinished != (FGame ? FGame->Folder : FReplacedFolder) &&
            FDialogs.ShowUtf8MessageBox(TMsgDlgType::mtConfirmation, "Confirmation",
                                        "You have an unfinished puzzle of " + name +
                                            ". Go on with it?\n\nNo starts a new puzzle of the picture.",
                                        TMsgDlgButtons::mbYesNo) == TModalResult::mrYes) {
            // the puzzle reads its own copy: this one goes first (96 MB at 24 MP)
            picture.SetSize(0, 0);
            // There is no falling back to a new puzzle here, as the picture was let go just above.
            if (!OpenPuzzle(unfinished)) return false;
            paused.Replaced();
            return true;
        }
    }

    int32_t width = picture.Width(), height = picture.Height();
    // Changes width and height in place to the working size. The grid and the cut are reckoned on
    // that size, not on the picture's own.
    PhotoWorkingSize(width, height);
    // One seed serves both the chooser and the save, so the puzzle is cut from the seed the
    // chooser was given.
    const uint64_t seed = Services().Clock().Seed();
    TPhotoGrid grid;
    // An option given by the caller comes before the stored setting; if the chooser is shown, its
    // answer replaces both.
    bool rotation = Rotation.value_or(FDialogs.StoredPhotoSettings().Rotation);
    int32_t wanted = Pieces;
    if (Pieces == 0) {
        TPhotoChoice choice;
        choice.Rotation = rotation;
        choice.Seed = seed;
        if (FDialogs.ChoosePhotoPuzzle(name, picture, choice) != TModalResult::mrOk) return false;
        rotation = choice.Rotation;
        grid = choice.Grid;
        wanted = grid.Count();
    }
    // the count given, or one the chooser drew on the picture's own size,
    // at the size the photo is cut at
    if (grid.IsEmpty() || !PhotoGridFits(width, height, grid)) {
        const TPhotoGridChoice fitted = ChoosePhotoGrid(width, height, std::max(wanted, kMinPhotoPieces));
        // An empty grid means that no grid could be fitted at all, while Reduced below still gives
        // one with fewer pieces, which is used after telling the user.
        if (fitted.Grid.IsEmpty()) {
            Message(Picture + ": too small for a puzzle (pieces must be at least " +
                    std::to_string(kMinPhotoPieceSide) + " pixels on each side)");
            return false;
        }
        if (fitted.Reduced)
            FDialogs.ShowUtf8MessageBox(TMsgDlgType::mtInformation, "Information",
                                        name + " is too small for " + std::to_string(wanted) +
                                            " pieces of at least " + std::to_string(kMinPhotoPieceSide) +
                                            " pixels: it is cut into " + PhotoGridText(fitted.Grid) + ".",
                                        TMsgDlgButtons::mbOK);
        grid = fitted.Grid;
    }
    const TPhotoCutSize size = PhotoCutSize(width, height, grid);

    TPhotoPuzzle settings;
    // The cut size is saved, not the working size it came from, because OpenPuzzleOf computes
    // PhotoCutSize again from these numbers and demands the same result. A width of 1000 in 7
    // columns, say, gives cells of 142 and a saved width of 994, which gives 142 again.
    settings.WorkingWidth = size.Width;
    settings.WorkingHeight = size.Height;
    settings.Seed = seed;
    settings.Grid = grid;
    settings.RotationOn = rotation;
    settings.Created = settings.LastPlayed = SecondsSince1970();
    settings.Thumbnail = MakePhotoThumbnail(picture);
    auto game = std::make_unique<TPhotoGame>();
    try {
        // copied in: the puzzle lives on when the photo is moved or deleted
        game->Folder = CreatePhotoPuzzle(PuzzlesFolder, Picture, std::move(settings), true);
        // Read back from the file because settings has been moved away, and Launch needs fields
        // that were not set above, such as PictureHash.
        game->Puzzle = LoadPhotoPuzzle(game->SaveFile());
    } catch (const EPhotoSaveError& e) {
        Message(std::string("The puzzle cannot be made: ") + e.what());
        return false;
    }
    game->Name = name;
    paused.Replaced();
    // Copied before game is moved into Launch, which destroys it when it fails; the folder is
    // still needed for the removal below.
    const std::string folder = game->Folder;
    if (Launch(std::move(game), std::move(picture))) return true;
    // a puzzle that never played leaves nothing in the library
    try {
        RemovePhotoPuzzle(folder);
    } catch (const EPhotoSaveError&) {
    }
    return false;
}

// The save is read before Replacing lets go of anything, so an unreadable one leaves the puzzle in
// play as it is. Failures after that, such as a lost picture, are left to Replacing to undo.
bool TPhotoFlow::OpenPuzzle(const std::string& Folder) {
    TPausedGame paused(FFlow.GameApp.get());
    // the save read below may be the one in play's
    Flush();
    auto game = std::make_unique<TPhotoGame>();
    game->Folder = Folder;
    try {
        game->Puzzle = LoadPhotoPuzzle(game->SaveFile());
    } catch (const EPhotoSaveError& e) {
        Message(std::string("The puzzle cannot be opened: ") + e.what());
        return false;
    }
    // The lambda gives game away, so it can run only once; Replacing calls Start once on either of
    // its paths.
    if (!Replacing([&] { return OpenPuzzleOf(std::move(game)); })) return false;
    paused.Replaced();
    return true;
}

// Folder and p refer into *Game, so they must not be used after the move into Launch; path and
// picture are values of their own.
bool TPhotoFlow::OpenPuzzleOf(std::unique_ptr<TPhotoGame> Game) {
    const std::string& Folder = Game->Folder;
    const TPhotoPuzzle& p = Game->Puzzle;
    const std::string path =
        p.PictureCopy.empty() ? p.PictureSource : (fs::path(Folder) / p.PictureCopy).string();
    // Named after the picture the user chose where that is known, not after the copy in the
    // puzzle's folder.
    Game->Name = PictureName(p.PictureSource.empty() ? path : p.PictureSource);
    const TPhotoCutSize size = PhotoCutSize(p.WorkingWidth, p.WorkingHeight, p.Grid);
    // Places and turns in the save belong to pieces of one cell size. Had the grid and the saved
    // size drifted apart, those pieces would be cut to another size, so the puzzle is refused
    // before its picture is loaded.
    if (size.Width != p.WorkingWidth || size.Height != p.WorkingHeight) {
        Message(Game->SaveFile() + ": the save is damaged (picture size)");
        return false;
    }
    TBitmap32 picture;
    try {
        picture = LoadPhotoPicture(path);
    } catch (const EPhotoPictureError& e) {
        Message(std::string("The picture of the puzzle cannot be read: ") + e.what());
        return false;
    }
    return Launch(std::move(Game), std::move(picture));
}

// Owns the game and the picture from here on, and is the one place that puts a photo puzzle on the
// board. If the cut fails it returns false with FGame not set to the new game and the previous one
// already dropped, so going back is the caller's work.
bool TPhotoFlow::Launch(std::unique_ptr<TPhotoGame> Game, TBitmap32 Picture) {
    TJigsawProject2& look = *FFlow.Project;
    TQXJigsawApplication& app = *FFlow.GameApp;
    // the puzzle in play is saved before its board goes
    FFlow.DropGame();
    // Hidden while the look changes and the pieces are cut. Each return below must show the window
    // again, the failed cut's included.
    FWindow.HideWindow();
    FWindow.BuildPopupMenu(look.Menus);
    FFlow.AppTitle = look.Title;
    FFlow.PositionMode = look.Position;
    FWindow.SetTitle(Game->Name);
    if (look.Icon.Size() > 0) FWindow.SetIcon(look.Icon.Bytes());
    FWindow.SetUpMenus(look);
    FFlow.SkinIndex = look.StartSkinIndex;
    FWindow.ApplyLayout(look, FFlow.SkinIndex);

    TPhotoPuzzle& p = Game->Puzzle;
    const TPhotoCutSize size = PhotoCutSize(p.WorkingWidth, p.WorkingHeight, p.Grid);
    // No pieces in the save means the puzzle has not been dealt: it is new or was restarted. This
    // decides the board size, the view, the deal and the trays below.
    const bool fresh = p.Pieces.empty();
    if (fresh) {
        // A cut of 1000 x 800 gets a board of 1600 x 1280, and PictureOrigin below centres the
        // picture on it at (300, 240). A resumed puzzle keeps its saved board size.
        p.BoardWidth = std::max(p.WorkingWidth, int32_t(std::lround(size.Width * kBoardPerPicture)));
        p.BoardHeight = std::max(p.WorkingHeight, int32_t(std::lround(size.Height * kBoardPerPicture)));
    }
    TGameStart start;
    start.PictureName = Game->Name;
    // The game clock counts whole seconds, so the odd milliseconds are kept aside for Capture to
    // add back. 125700 ms starts the clock at 125 with a remainder of 700; without it each resume
    // would lose up to a second.
    start.Time = int32_t(std::min<uint64_t>(p.PlayedMs / 1000, INT32_MAX));
    Game->PlayedRemainder = p.PlayedMs % 1000;
    TPreparedPieces prepared;
    prepared.Columns = p.Grid.Columns;
    prepared.Rows = p.Grid.Rows;
    prepared.CellWidth = size.CellWidth;
    prepared.CellHeight = size.CellHeight;
    prepared.BoardWidth = p.BoardWidth;
    prepared.BoardHeight = p.BoardHeight;
    prepared.PictureOrigin = TPoint{(p.BoardWidth - size.Width) / 2, (p.BoardHeight - size.Height) / 2};
    if (!fresh) prepared.View = TBoardView{p.Zoom, p.ViewX, p.ViewY};
    prepared.Rotation = p.RotationOn;
    prepared.Restored = !fresh;

    const uint8_t shadowGrey = uint8_t(look.ShadeLevel * 5 + 30);
    FFlow.PieceProgress(0, "Creating pieces", 0);
    try {
        TPhotoCut cut;
        // Must come before the next step, which rescales Picture in place, and before Picture is
        // moved into the cut.
        start.Picture = PhotoScaledToFit(Picture, kShownPictureWidth, kShownPictureHeight);
        ScaleToCutSize(Picture, size);
        {
            // the knobs kept from the first build, or drawn from the seed
            TQXJigsawPieceCollection templates;
            // Templates, plan and deal all take the saved seed, so a resumed puzzle gets the same
            // edges its pieces had before.
            PhotoCutTemplates(templates, Game->Folder, {p.PictureHash, p.Grid, size, p.Seed});
            PlanPhotoCut(cut, std::move(Picture), p.Grid, p.Seed, templates);
        }
        TSpriteBuildOptions options;
        options.RotationOff = !p.RotationOn;
        options.PlayArea = TRect{0, 0, p.BoardWidth, p.BoardHeight};
        options.ShadowGrey = shadowGrey;
        options.ReleaseCutBitmaps = true;
        // only the turn each piece lies in; the board makes the rest and the
        // shadows when it first needs them (the maker is set below)
        options.LazyTurns = options.LazyShadows = true;
        options.OnProgress = [this](int32_t done, int32_t total) {
            FFlow.PieceProgress(1, std::to_string(done) + " of " + std::to_string(total),
                                int32_t(std::nearbyint(double(done) / double(total) * 100.0)));
        };
        prepared.Pieces = BuildPhotoSprites(cut, options, p.Seed, fresh ? nullptr : &p.Pieces);
    } catch (const std::exception& e) {
        // Sent on failure as well as on success, so that the progress begun with stage 0 comes to
        // its end either way.
        FFlow.PieceProgress(2, "Finish", 100);
        Message(Game->SaveFile() + ": the puzzle cannot be cut (" + e.what() + ")");
        FWindow.ShowWindow();
        return false;
    }
    FFlow.PieceProgress(2, "Finish", 100);
    start.Prepared = std::move(prepared);

    app.OnClockTick = [this](TObject*) { FFlow.ClockTick(); };
    app.PrepareGame(std::move(start));
    if (TQXJigsawBoard* board = app.Board()) {
        // resumed: the pieces stacked as they were, top first (before the
        // board tells of changes, which take its state)
        const std::vector<int32_t>& stacking = Game->Puzzle.Stacking;
        // A stacking list of another length, such as the empty one of a fresh puzzle, is ignored
        // and the board keeps its own order.
        const int32_t cols = board->ColCount();
        if (cols > 0 && int32_t(stacking.size()) == board->PieceCount()) board->StackFromTop(stacking);
    }
    // Set before the events are wired, because Changed does nothing without FGame, and after
    // PrepareGame, so that FGame goes with the board that was made for it.
    FGame = std::move(Game);
    FGame->Trays.Assign(fresh ? std::vector<TTray>{} : FGame->Puzzle.Trays);
    if (TQXJigsawBoard* board = app.Board()) {
        // Takes the same shadow grey as the build above, so turns made later match the ones made
        // for the deal.
        board->SetPieceImageMaker(PieceTurnMaker(shadowGrey));
        board->OnPuzzleChanged = [this](TObject*) { Changed(); };
        board->OnKeyCursorChanged = [this](TObject*) { FWindow.BoardStateChanged(); };
    }
    // sounds, magnet, save interval and background as the player set them
    ApplySettings(FDialogs.StoredPhotoSettings());
    FFlow.HidePageWindow();
    FWindow.ShowWindow();
    app.StartGame();
    // A finished puzzle is only looked at, so its playing time must not grow.
    if (FGame->Puzzle.Finished) app.SetClockStopped(true);
    if (TQXJigsawBoard* board = app.Board()) {
        // the steps back, and a finished puzzle won (so that it can be undone into play)
        RestoreHistory(FGame->Puzzle, board->History());
        if (FGame->Puzzle.Finished) board->SetWon(true);
    }
    // the deal is kept at once, and when it was last played
    SaveNow();
    UpdateTitle();
    // this puzzle's trays beside the board, not the last one's
    FWindow.TraysChanged();
    return true;
}

// Copies the board's state into FGame->Puzzle without writing a file. Changed calls it for the
// title's count and SaveNow for the save.
void TPhotoFlow::Capture() {
    TQXJigsawBoard* board = FFlow.GameApp ? FFlow.GameApp->Board() : nullptr;
    // A board with another number of pieces is not this puzzle's, and the state held so far is
    // left as it is.
    if (!FGame || !board || board->PieceCount() != FGame->Puzzle.Grid.Count()) return;
    TPhotoPuzzle& p = FGame->Puzzle;
    // read through the const accessor: the mutable one marks the board's indexes stale
    p.Pieces = PhotoStateOfPieces(std::as_const(*board).Pieces(), [board](const TPiece& a, const TPiece& b) {
        return board->IsConnected(a, b);
    });
    p.Stacking.clear();
    // Each entry becomes a row-major index: row 2, column 3 on a board of 10 columns is 23. If the
    // order does not list every piece, Stacking stays empty, which Launch takes as no order.
    if (board->ZOrder().size() == p.Pieces.size())
        for (const TZEntry& e : board->ZOrder())
            p.Stacking.push_back(int32_t(e.Row) * board->ColCount() + e.Col);
    FGame->Trays.Reconcile(*board);
    p.Trays = FGame->Trays.Trays();
    // std::clamp needs its bounds in order, so the working size must not exceed
    // kMaxPhotoBoardCoordinate.
    p.BoardWidth = std::clamp(board->BoardWidth(), p.WorkingWidth, kMaxPhotoBoardCoordinate);
    p.BoardHeight = std::clamp(board->BoardHeight(), p.WorkingHeight, kMaxPhotoBoardCoordinate);
    const TBoardView& view = board->View();
    // The finite test has to come before the clamp: NaN compares false with both bounds, so
    // std::clamp would hand it on into the save.
    const auto finite = [](double v, double otherwise) {
        return std::isfinite(v)
                   ? std::clamp(v, -double(kMaxPhotoBoardCoordinate), double(kMaxPhotoBoardCoordinate))
                   : otherwise;
    };
    p.Zoom = std::isfinite(view.Zoom) ? std::clamp(view.Zoom, kMinPhotoZoom, kMaxPhotoZoom) : 1.0;
    p.ViewX = finite(view.CentreX, p.BoardWidth / 2.0);
    p.ViewY = finite(view.CentreY, p.BoardHeight / 2.0);
    p.PlayedMs = uint64_t(std::max(FFlow.GameApp->Time, 0)) * 1000 + FGame->PlayedRemainder;
    // Finished is only ever cleared here; GameWon is what sets it.
    if (!board->Won()) p.Finished = false; // a win undone is play again
    p.LastPlayed = SecondsSince1970();
}

// Writes the puzzle whether or not a save is due. The undo history is stored only here, not in
// Capture, which also runs on each change.
void TPhotoFlow::SaveNow() {
    if (!FGame) return;
    Capture();
    if (FFlow.GameApp && FFlow.GameApp->Board())
        StoreHistory(FFlow.GameApp->Board()->History(), FGame->Puzzle);
    try {
        SavePhotoPuzzle(FGame->SaveFile(), FGame->Puzzle);
        // A save that works clears the flag, so a later failure is told again.
        FSaveFailureShown = false;
    } catch (const EPhotoSaveError& e) {
        // said once; the next change tries again
        if (!FSaveFailureShown) {
            FSaveFailureShown = true;
            Message(std::string("The puzzle cannot be saved: ") + e.what());
        }
    }
    // Marked as saved even after a failure, which keeps a full disk from being tried over and over
    // by the timer.
    FGame->Schedule.Saved(NowMs());
    if (FTimer) FTimer->SetEnabled(false);
}

void TPhotoFlow::Flush() {
    // the time played and the view change without moves: always written
    if (FGame && FFlow.GameApp && FFlow.GameApp->Board()) SaveNow();
}

// Lets the puzzle go without saving it. A caller that wants its last state kept must call Flush or
// SaveNow first; ShowLibrary relies on nothing being written here.
void TPhotoFlow::Drop() {
    FGame.reset();
    FWindow.TraysChanged();
    if (FTimer) FTimer->SetEnabled(false);
}

void TPhotoFlow::ApplySettings(const TPhotoSettings& Settings) {
    // Kept even when no puzzle is in play, since Changed takes the magnet setting from FSettings
    // later.
    FSettings = Settings.Clamped();
    if (!FGame || !FFlow.GameApp) return;
    ApplyPhotoSettings(FSettings, *FFlow.GameApp, FGame->Schedule);
    ApplyPhotoBackground(FSettings, *FFlow.GameApp);
}

// The order matters: UpdateTitle counts joined pieces from what Capture has just stored, and
// ArmTimer asks the schedule for a time that Schedule.Changed must have been told to set.
void TPhotoFlow::Changed() {
    if (!FGame) return;
    // the tolerance is a share of a piece as seen: the zoom may have changed
    if (TQXJigsawBoard* board = FFlow.GameApp ? FFlow.GameApp->Board() : nullptr)
        ApplyPhotoMagnet(FSettings, *board);
    FGame->Schedule.Changed();
    Capture();
    UpdateTitle();
    ArmTimer();
    FWindow.TraysChanged();
}

void TPhotoFlow::SendToTray(uint8_t Id) {
    TQXJigsawBoard* board = FFlow.GameApp ? FFlow.GameApp->Board() : nullptr;
    if (!FGame || !board) return;
    // Id 0 asks for a new tray. Add answers 0 when it makes none, and then nothing is sent.
    if (Id == 0) {
        Id = FGame->Trays.Add();
        if (Id == 0) return;
        // the new tray shows even with nothing marked
        if (!FGame->Trays.SendMarked(*board, Id)) TraysEdited();
        return;
    }
    FGame->Trays.SendMarked(*board, Id);
}

void TPhotoFlow::RemoveTray(uint8_t Id) {
    TQXJigsawBoard* board = FFlow.GameApp ? FFlow.GameApp->Board() : nullptr;
    if (!FGame || !board) return;
    const TBoardView& view = board->View();
    if (FGame->Trays.Remove(*board, Id, TPoint{int32_t(view.CentreX), int32_t(view.CentreY)})) TraysEdited();
}

void TPhotoFlow::TraysEdited() {
    Changed();
}

// Starts the wait for the next save. The timer is made at first use and works as a one-shot: its
// handler switches it off, then saves, or arms it again when the save is not due yet.
void TPhotoFlow::ArmTimer() {
    if (!FGame) return;
    if (!FTimer) {
        FTimer = Services().WindowTimers().CreateWindowTimer();
        FTimer->OnTimer = [this] {
            FTimer->SetEnabled(false);
            if (!FGame) return;
            TQXJigsawBoard* board = FFlow.GameApp ? FFlow.GameApp->Board() : nullptr;
            // pieces turning or flying home are between two places: saved
            // once they have landed
            if (board && board->IsBusy()) {
                // Looks again every 50 ms until the board is at rest, rather than waiting out a
                // whole save interval.
                FTimer->SetInterval(50);
                FTimer->SetEnabled(true);
                return;
            }
            if (FGame->Schedule.Due(NowMs()))
                SaveNow();
            else
                ArmTimer();
        };
    }
    const int64_t due = FGame->Schedule.DueAt();
    // A negative time means that no save is waiting.
    if (due < 0) return;
    // A due time already past must not reach the unsigned cast: with due at 1000 and now at 1200
    // the difference is -200, which the clamp makes 1 ms where the cast alone would make about 49
    // days.
    FTimer->SetInterval(uint32_t(std::clamp<int64_t>(due - NowMs(), 1, kPhotoSaveIntervalMs)));
    FTimer->SetEnabled(true);
}

void TPhotoFlow::UpdateTitle() {
    if (!FGame) return;
    const TPhotoPuzzle& p = FGame->Puzzle;
    // A finished puzzle counts as wholly joined, whatever JoinedCount gives.
    const int32_t joined = p.Finished ? p.Grid.Count() : p.JoinedCount();
    FWindow.SetTitle(FGame->Name + " - " + std::to_string(joined) + " of " + std::to_string(p.Grid.Count()) +
                     " joined");
}

// The board must already report Won when this is called: SaveNow runs Capture, which clears
// Finished again on a board that is not won.
void TPhotoFlow::GameWon() {
    if (!FGame || !FFlow.GameApp) return;
    TQXJigsawApplication& app = *FFlow.GameApp;
    app.SetClockStopped(true);
    // Read before the flag is set, so a puzzle that was finished already, such as one reopened
    // from the library, is not announced a second time.
    const bool before = FGame->Puzzle.Finished;
    FGame->Puzzle.Finished = true;
    SaveNow();
    UpdateTitle();
    FWindow.SetStatusText(2, "");
    if (before) return;
    // the finished picture is shown whole, however close the last piece was put
    if (TQXJigsawBoard* board = app.Board()) board->FitAll();
    const std::string text = FGame->Name + " is solved: " + std::to_string(FGame->Puzzle.Grid.Count()) +
                             " pieces in " + ClockText(app.Time) + ".\n\nOpen the puzzle library?";
    if (FDialogs.ShowUtf8MessageBox(TMsgDlgType::mtConfirmation, "Puzzle solved", text,
                                    TMsgDlgButtons::mbYesNo) == TModalResult::mrYes)
        ShowLibrary();
}

// Shows the library again after each choice that failed or was cancelled, and leaves only by a
// return. The Flush comes first so that the library reads the latest state from disk.
void TPhotoFlow::ShowLibrary() {
    for (;;) {
        Flush();
        TPausedGame paused(FFlow.GameApp.get());
        const TPhotoLibraryRequest request = FDialogs.ShowPhotoLibrary(PuzzlesFolder);
        // the puzzle in play may have been removed or restarted meanwhile:
        // nothing of it is written over what the library did
        if (FGame) {
            std::error_code ec;
            if (!fs::exists(FGame->SaveFile(), ec)) {
                // Drop goes before DropGame: with FGame gone, Flush and SaveNow have nothing to
                // write into the folder that was removed.
                Drop();
                FFlow.DropGame();
                FFlow.ClearPlayArea();
                FWindow.SetTitle(FFlow.AppTitle);
            } else {
                bool restarted = false;
                try {
                    // The Flush above wrote the pieces of the puzzle in play, so a save without
                    // them was restarted in the library. A save that cannot be read counts as not
                    // restarted.
                    restarted = LoadPhotoPuzzle(FGame->SaveFile()).Pieces.empty();
                } catch (const EPhotoSaveError&) {
                }
                if (restarted) {
                    const std::string folder = FGame->Folder;
                    Drop();
                    paused.Replaced();
                    // On Close the restarted puzzle is opened with its new deal. If that fails, or
                    // another action was chosen, the switch below runs with FGame null, so Close
                    // then ends the program.
                    if (request.Action == TPhotoLibraryAction::Close && OpenPuzzle(folder)) return;
                }
            }
        }
        switch (request.Action) {
        case TPhotoLibraryAction::Close:
            if (FGame) return;
            // nothing to play: the library was what the program was for
            FFlow.Terminate();
            return;
        case TPhotoLibraryAction::Open:
            // The puzzle asked for is already in play, and the guard resumes it. A restarted one
            // has been dropped above, so it does not stop here and is loaded anew.
            if (FGame && FGame->Folder == request.Folder) return;
            if (OpenPuzzle(request.Folder)) {
                paused.Replaced();
                return;
            }
            break;
        case TPhotoLibraryAction::NewPuzzle:
            if (AskNewPuzzle()) {
                paused.Replaced();
                return;
            }
            break;
        }
    }
}

// Returns false both when the file dialog is cancelled and when no puzzle came of the picture;
// ShowLibrary then comes back. No unfinished puzzle is offered, as the user asked for a new one.
bool TPhotoFlow::AskNewPuzzle() {
    TPausedGame paused(FFlow.GameApp.get());
    std::string name = DocumentsFileName("");
    if (!FDialogs.OpenFileName("New puzzle from picture", kPictureFilter, name)) return false;
    if (!NewPuzzle(name, 0, std::nullopt, false)) return false;
    paused.Replaced();
    return true;
}

void TPhotoFlow::PictureDropped(const std::string& Picture) {
    // Checked before NewPuzzle, which lets go of the puzzle in play before it loads the picture. A
    // file of another kind thus costs the player nothing but a message.
    if (!IsPictureFile(Picture)) {
        Message(Picture + ": " + kNotAPicture);
        return;
    }
    NewPuzzle(Picture, 0, std::nullopt, true);
}
