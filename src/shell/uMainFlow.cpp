// The game flow of the main window: choosing and launching pictures, the
// clock, winning and losing, the next picture, saving and opening games,
// saving and printing pictures.
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QPageLayout>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QScreen>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "framework/uQXFunc.h"
#include "gui/uQXGraphicEngine.h"
#include "package/uPackageContainer.h"
#include "platform/BmpCodec.h"
#include "platform/ImageCodec.h"
#include "platform/JpegCodec.h"
#include "shell/uDlgCommon.h"
#include "shell/uHtml.h"
#include "shell/uMain.h"

#include "shell/uMainLayout.h"

namespace {

// Shared by the save and open dialogs, so both list the same files.
constexpr const char* kSavedGameFilter = "Jigsaw Saved Data (*.jsw)|*.jsw";
// The single-precision piece scale written into every saved game.
constexpr float kSavedPieceScale = 3.0f;

} // namespace

// A paused game does not count as playing, so the solving and marking commands do nothing until it
// is resumed.
bool TfrmMain::Playing() const {
    return GameApp && GameApp->State() == gsRunning;
}

TQXJigsawBoard* TfrmMain::Board() const {
    return GameApp ? GameApp->Board() : nullptr;
}

// Returns a position in Project->Pictures, not in PlayableList, whose positions can differ. If two
// pictures had the same ID the first would win, and -1 means none was found.
int32_t TfrmMain::PictureIndexOf(uint32_t ID) const {
    if (!Project) return -1;
    for (size_t i = 0; i < Project->Pictures.size(); ++i)
        if (Project->Pictures[i] && Project->Pictures[i]->ID == ID) return int32_t(i);
    return -1;
}

// ---------------------------------------------------------------- starting games

void TfrmMain::NewGame() {
    // Wallpapers alone cannot be played: the same end as a package without pictures.
    if (Project && PlayableList.empty()) {
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "Project doesn't contain any bitmap.",
                                 TMsgDlgButtons::mbOK);
        Terminate();
        return;
    }
    // The choice comes before DropGame, so that cancelling it leaves the current game untouched.
    const int32_t index = ChoosePicture();
    if (index == -1) return;
    PictureIndex = index;
    DropGame();
    RestartGame();
}

int32_t TfrmMain::ChoosePicture() {
    if (!Project) return -1;
    uint32_t id = 0;
    switch (Project->PlayOrder) {
    case 0: {
        // With one playable picture there is nothing to ask.
        if (PlayableList.size() == 1) return PictureIndexOf(PlayableList.front()->ID);
        int32_t chosen = 0;
        const TModalResult result = FDialogs->ChoosePicture(*Project, chosen);
        // The dialog's result is already a position in Project->Pictures and needs no lookup. At
        // start-up a cancelled dialog still yields a picture, number 0 unless the dialog changed
        // it, because there is no earlier game to fall back on.
        if (result == TModalResult::mrOk || StartingUp) return chosen;
        return -1;
    }
    case 1:
        if (PlayableList.empty()) return -1;
        // A position outside the list, for instance 5 in a list of five, starts the sequence over
        // at 0.
        if (SequenceIndex < 0 || size_t(SequenceIndex) >= PlayableList.size()) SequenceIndex = 0;
        id = PlayableList[size_t(SequenceIndex)]->ID;
        break;
    case 2:
        if (PlayableList.empty()) return -1;
        id = PlayableList[size_t(StandardFunc().Random(int32_t(PlayableList.size())))]->ID;
        break;
    default:
        return -1;
    }
    return PictureIndexOf(id);
}

void TfrmMain::DropGame() {
    PlayerName.clear();
    // The game is reset while the saved data still exists, because GameApp->SavedGame may point
    // into FSavedGame, which is freed next.
    if (GameApp) GameApp->ResetGame();
    FSavedGame.reset();
}

void TfrmMain::RestartGame() {
    // The window stays hidden while the layout, menus and pieces are rebuilt, and the game starts
    // only after it is shown again.
    hide();
    if (PictureIndex != -1) LaunchGameGuarded(false, nullptr, PictureIndex);
    // A failed launch has already reported its error and asked to terminate, so the window must
    // not come back.
    if (FTerminateRequested) return;
    HidePageWindow();
    show();
    if (GameApp) GameApp->StartGame();
}

void TfrmMain::RunActionItem(const TActionItem* Item) {
    if (!Item) return;
    for (int32_t i = 0; i < Item->ScriptCount(); ++i)
        Item->Scripts(i).Execute();
}

// Turns these three kinds of bad data into a message and the end of the program. Other exceptions
// pass through to the caller, and OpenSavedGame uses that to bring its window back.
void TfrmMain::LaunchGameGuarded(bool FromSaved, TJigsawFile* Saved, int32_t Index) {
    try {
        LaunchGame(FromSaved, Saved, Index);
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

void TfrmMain::LaunchGame(bool FromSaved, TJigsawFile* Saved, int32_t Index) {
    if (!Project || !GameApp) return;
    BuildPopupMenu(Project->Menus);

    AppTitle = Project->Title;
    setWindowTitle(QString::fromStdString(Project->Title));
    PositionMode = Project->Position;
    if (Project->Icon.Size() > 0) {
        QPixmap icon;
        const std::vector<uint8_t>& bytes = Project->Icon.Bytes();
        // An icon that cannot be read leaves the current one in place.
        if (icon.loadFromData(bytes.data(), uint(bytes.size()))) QApplication::setWindowIcon(QIcon(icon));
    }

    if (Project->Pictures.empty()) {
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "Project doesn't contain any bitmap.",
                                 TMsgDlgButtons::mbOK);
        Terminate();
        return;
    }

    SetUpMenus(*Project);
    SkinIndex = Project->StartSkinIndex;
    FLayout->ApplyLayout(*Project, SkinIndex);
    SettleLayout();

    // Must come before the level is worked out: it sets PictureID, which ComputeLevel is given,
    // and the picture that LevelForGrid measures.
    LoadPicture(Index);

    if (FromSaved) {
        // The game gets a bare pointer, so the caller has to keep the object alive; OpenSavedGame
        // holds it in FSavedGame.
        GameApp->SavedGame = Saved;
        CheatCount = Saved ? Saved->CheatCount : 0;
    } else if (Project->StoredGame.Columns == 0 && Project->StoredGame.Rows == 0) {
        GameApp->Difficulty = ComputeLevel(PictureID);
    } else if (FDialogs->ShowMessageBox(TMsgDlgType::mtInformation, "Information",
                                        "Project contains saved game data. Play saved game?",
                                        TMsgDlgButtons::mbYesNo) == TModalResult::mrYes) {
        auto stored = std::make_unique<TJigsawFile>();
        stored->AssignStoredGame(Project->StoredGame.Columns, Project->StoredGame.Rows,
                                 Project->StoredGame.Data, float(Project->PieceScale));
        stored->Picture.Assign(GameApp->Picture);
        stored->Time = 0;
        // the level whose grid the stored records were cut at
        stored->Difficulty = LevelForGrid(stored->ColCount, stored->RowCount, ComputeLevel(PictureID));
        stored->KeepRecords = true;
        // Ownership moves to the member before the game gets the pointer; the local would be
        // destroyed at the end of this block.
        FSavedGame = std::move(stored);
        GameApp->SavedGame = FSavedGame.get();
    } else {
        GameApp->Difficulty = ComputeLevel(PictureID);
    }

    GameApp->OnClockTick = [this](TObject*) { ClockTick(); };
    GameApp->PrepareGame();
}

// Finds the level by trial: it fits the picture at levels 0 to 5 in turn and returns the first
// whose grid has the wanted columns and rows. If levels 2 and 3 both gave 12 by 8, the answer
// would be 2. With no match or no picture the caller's fallback comes back.
uint8_t TfrmMain::LevelForGrid(int32_t Columns, int32_t Rows, uint8_t Otherwise) const {
    if (!GameApp || GameApp->Picture.Empty()) return Otherwise;
    // the grid choice alone, on the templates' grid sizes
    TQXJigsawPieceCollection probe;
    const TQXJigsawPieceCollection& pieces = GameApp->PieceCollection();
    // Only the inputs of the grid choice go into the probe, so the live collection keeps its own
    // difficulty and pieces.
    probe.GridSizes = pieces.GridSizes;
    probe.MaxWidth = pieces.MaxWidth;
    probe.MaxHeight = pieces.MaxHeight;
    probe.SourcePicture.Assign(GameApp->Picture);
    for (uint8_t level = 0; level <= 5; ++level) {
        try {
            probe.SetDifficulty(level);
            probe.FitPicture();
        } catch (const std::exception&) {
            // A level that cannot be fitted to this picture is passed over, and the search goes on
            // with the next.
            continue;
        }
        if (probe.Columns() == Columns && probe.Rows() == Rows) return level;
    }
    return Otherwise;
}

void TfrmMain::SettleLayout() {
    // A hidden window lays its children out only when shown; the pieces are
    // dealt over the surface's size before that.
    UpdateMenuBar();
    // activate() alone does nothing to a layout that was laid out before
    for (QLayout* l : {layout(), FClient ? FClient->layout() : nullptr}) {
        if (!l) continue;
        l->invalidate();
        l->activate();
    }
    // Only a surface that fills its parent takes this size. It is read after the layouts ran,
    // since the width and height would be stale before.
    if (GraphicEngine().Align() == TAlign::alClient && ImageBack)
        GraphicEngine().SetSize(ImageBack->width(), ImageBack->height());
}

void TfrmMain::LoadPicture(int32_t Index) {
    // A bad index raises a read error instead of leaving the previous picture in place under a new
    // game.
    if (Index < 0 || size_t(Index) >= Project->Pictures.size() || !Project->Pictures[size_t(Index)])
        throw EReadError();
    TPictureRecord& picture = *Project->Pictures[size_t(Index)];
    picture.Data.SetPosition(0);
    const std::vector<uint8_t>& bytes = picture.Data.Bytes();
    // decoded straight into the game's picture: the one full-size copy
    GameApp->Picture = DecodeImage(bytes.data(), bytes.size());
    // The ID and name change only after decoding has succeeded, so a failed decode leaves them
    // matching the old picture.
    PictureID = picture.ID;
    GameApp->PictureName = picture.Name;
}

uint8_t TfrmMain::ComputeLevel(uint32_t ID) const {
    return Project ? uint8_t(Project->LevelOf(ID)) : 0;
}

// Kind 0 opens the display, 1 updates it and 2 closes it. A project with a splash picture shows
// that in place of the progress window, and updates are then ignored.
void TfrmMain::PieceProgress(uint8_t Kind, const std::string& Text, int32_t Percent) {
    switch (Kind) {
    case 0:
        if (!Project || Project->Splash.Empty()) {
            FDialogs->ShowProgress(Text);
        } else {
            ShowSplash();
        }
        break;
    case 1:
        // Only the low byte is passed on; values from 0 to 100 are unchanged by it.
        if (FDialogs->ProgressShown()) FDialogs->UpdateProgress(Text, Percent & 0xFF);
        break;
    case 2:
        // Closes whichever of the two was opened. After a splash that could not be read neither is
        // up, and nothing happens.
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

void TfrmMain::ShowSplash() {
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
    // Lets the splash paint now, because the work that follows may keep the event loop waiting.
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- the clock

void TfrmMain::ClockTick() {
    if (!GameApp || GameApp->State() != gsRunning) return;
    const std::string text = ClockText(GameApp->Time);
    ITextRenderer* renderer = GraphicEngine().TextRenderer();
    for (const auto& area : TextAreas) {
        if (!area) continue;
        TBitmap32& back = ImageBack->Bitmap;
        // The saved background is put back first, drawn opaque, so that the new time does not land
        // on top of the old digits.
        area->Background.DrawMode = TDrawMode::dmOpaque;
        area->Background.DrawTo(back, area->Left, area->Top);
        if (renderer) {
            // Centred by a fixed sample instead of the real text, so the clock does not shift as
            // digits change. With a background 100 wide and a sample 60 wide the text starts 20
            // from the left every time.
            const TTextExtent size = renderer->TextExtent("88:88:88", area->Font);
            renderer->TextOut(back, area->Left + (area->Background.Width() - size.Width) / 2,
                              area->Top + (area->Background.Height() - size.Height) / 2, text, area->Font);
        }
        ImageBack->update(area->Left, area->Top, area->Background.Width(), area->Background.Height());
    }
    SetStatusText(2, text);
    if (Project && Project->WindowMode == 49 && ClockMenuItem)
        ClockMenuItem->setText(QString::fromStdString(text));
}

// ---------------------------------------------------------------- winning and losing

void TfrmMain::GameWon() {
    if (!GameApp || !Project) return;
    // Stopped before any dialog opens, so that the time shown and scored is the time of the win.
    GameApp->SetClockStopped(true);
    SetStatusText(2, "");
    if (CheatCount == 0) EnterHighScore();

    const TActionItem& win = Project->WinAction;
    // The first script's ID decides what follows. Any ID other than 0 and 18 replaces the built-in
    // ending with the project's scripts. With 0, 18 or no script the win dialog is shown, and 18
    // also asks to play again unless the pictures run in sequence.
    if (win.ScriptCount() > 0 && win.Scripts(0).ID != 0 && win.Scripts(0).ID != 18) {
        RunActionItem(&win);
        // This route skips ShowWinDialog, which clears the count otherwise, so it is cleared here
        // for the next game.
        CheatCount = 0;
        return;
    }
    ShowWinDialog(ScoreLevel);

    if (Project->PlayOrder == 1) {
        // With five pictures, index 3 still has a successor since 3 + 1 is less than 5; index 4 is
        // the last and leads to the question about starting over.
        if (size_t(SequenceIndex) + 1 < PlayableList.size()) {
            switch (FDialogs->AskNextPicture()) {
            // OK moves on to the next picture. Yes leaves the index alone, so NewGame loads the
            // same picture again. Any other answer resets the sequence and closes the window.
            case TModalResult::mrOk:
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
    } else if (win.ScriptCount() > 0 && win.Scripts(0).ID == 18) {
        AskPlayAgain("Play again?");
    }
}

void TfrmMain::ShowWinDialog(uint8_t Level) {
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
    // A true result is the player's wish to print, which is carried out before the high scores
    // appear.
    if (FDialogs->ShowWinDialog(texts)) PrintPicture();
    if ((Project->Flags & pfHighScoresOff) == 0) FDialogs->ShowHighScores(*HighScores, Level);
    // Cleared last, because the texts above are chosen by it.
    CheatCount = 0;
}

void TfrmMain::GameLost() {
    if (!GameApp || !Project) return;
    TWinDialogTexts texts;
    texts.Caption = "Lose";
    texts.BigLabel = "You Lose!";
    texts.SmallLabel = "Your estimated time to solve:";
    // The loss dialog shows the project's time limit, not the clock's reading.
    texts.ClockText = ClockText(Project->TimeLimit);
    texts.PrintVisible = false;
    FDialogs->ShowWinDialog(texts);
    SetStatusText(2, "");
    if (FDialogs->AskPlayAgain() == TModalResult::mrOk) {
        NewGame();
    } else {
        ClearPlayArea();
        CloseWithoutConfirm = true;
        CloseMainWindow();
    }
}

void TfrmMain::AskPlayAgain(const std::string& Question) {
    const bool yes = FDialogs->ShowMessageBox(TMsgDlgType::mtConfirmation, "Confirmation", Question,
                                              TMsgDlgButtons::mbYesNo) == TModalResult::mrYes;
    // Reset before NewGame, which reads the index through ChoosePicture when the pictures run in
    // sequence; the next game then begins with the first one.
    SequenceIndex = 0;
    if (yes) {
        NewGame();
    } else {
        ClearPlayArea();
        CloseWithoutConfirm = true;
        CloseMainWindow();
    }
}

void TfrmMain::ClearPlayArea() {
    GraphicEngine().SetColor(clBtnFace);
    SetStatusText(0, "");
    SetStatusText(1, "");
}

// ---------------------------------------------------------------- game-level operations

void TfrmMain::PlayPictureNumber(const TScriptParameter& Parameter) {
    // Only an integer as the first parameter is accepted; anything else is ignored without a
    // message.
    if (!Project || Parameter.Count() < 1 || Parameter.Items(0).Kind != spkInteger) return;
    // A number that names no picture leaves the current game (and the place
    // in the sequence) as they were.
    const int32_t position = Parameter.Items(0).AsInteger();
    int32_t index = -1;
    // The number counts playable pictures from 0 and is translated to a position in
    // Project->Pictures. If the first picture there is not playable and the second is, number 0
    // gives index 1.
    if (position >= 0 && size_t(position) < PlayableList.size())
        index = PictureIndexOf(PlayableList[size_t(position)]->ID);
    if (index == -1) {
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "Invalid picture index.",
                                 TMsgDlgButtons::mbOK);
        return;
    }
    // Keeps the sequence in step, so that after a win the next picture is the one following this
    // number.
    SequenceIndex = position;
    DropGame();
    hide();
    PictureIndex = index;
    LaunchGameGuarded(false, nullptr, index);
    if (FTerminateRequested) return;
    HidePageWindow();
    // Set only once the game is ready, so the page closes after a successful start and not after a
    // refused number.
    CloseHtmlAfterCommand = true;
    show();
    GameApp->StartGame();
}

void TfrmMain::ChangeDifficulty() {
    if (!Project || !GameApp) return;
    GameApp->PauseGame();
    // The project's range is the starting value, and a range belonging to the current picture
    // takes its place. The dialog works on these local copies, so cancelling changes nothing in
    // the project.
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
    // The new limits are stored for the whole project and, where it has one, in the picture's own
    // range, because that one is looked up first next time.
    Project->NumPiecesMin = mn;
    Project->NumPiecesMax = mx;
    if (range) {
        range->Min = mn;
        range->Max = mx;
    }
    // PictureIndex is unchanged, so the same picture is cut again with the new limits and its
    // progress is dropped.
    DropGame();
    RestartGame();
}

void TfrmMain::tbxSaveClick() {
    if (!GameApp) return;
    GameApp->PauseGame();
    std::string name = DocumentsFileName(GameApp->PictureName);
    int filter = 1;
    // The board is tested as well, because everything written below is read from it.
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
            file.Difficulty = GameApp->Difficulty;
            file.CheatCount = uint16_t(CheatCount);
            file.SaveToFile(name);
            FDialogs->ShowMessageBox(TMsgDlgType::mtInformation, "Information",
                                     "Game is successfully saved into file " + name, TMsgDlgButtons::mbOK);
        } catch (const EWriteError&) {
            FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "Write Stream Error",
                                     TMsgDlgButtons::mbOK);
        } catch (const EStreamError&) {
            FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "Unable to save game",
                                     TMsgDlgButtons::mbOK);
        }
    }
    // Reached after a save, a failure reported above or a cancelled dialog, so the pause does not
    // outlast the command.
    GameApp->ResumeGame();
}

void TfrmMain::tbxOpenFromProjectClick() {
    if (!GameApp) return;
    GameApp->PauseGame();
    std::string name = DocumentsFileName("");
    if (!FDialogs->OpenFileName("Open Jigsaw Saved Data", kSavedGameFilter, name)) {
        // A cancelled dialog clears the flag, so the page that gave the command is not asked to
        // close.
        CloseHtmlAfterCommand = false;
        GameApp->ResumeGame();
        return;
    }
    if (!std::filesystem::exists(name)) {
        FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "File " + name + " not found.",
                                 TMsgDlgButtons::mbOK);
    } else {
        CloseHtmlAfterCommand = true;
        try {
            OpenSavedGame(name);
        } catch (const std::exception&) {
            // a file that cannot be read leaves the current game as it was
        }
    }
    // Tested again because opening a game runs dialogs and a whole launch in between.
    if (GameApp) GameApp->ResumeGame();
}

void TfrmMain::OpenSavedGame(const std::string& FileName) {
    auto file = std::make_unique<TJigsawFile>();
    // Reading comes first: if it throws, the window has not been hidden and no game has been
    // dropped.
    file->LoadFromFile(FileName);
    CheatCount = file->CheatCount;
    const int32_t index = PictureIndexOf(uint32_t(file->PictureID));
    if (index == -1) {
        FDialogs->ShowMessageBox(
            TMsgDlgType::mtError, "Error",
            "Unable to load JSW file. " + FileName + " was not generated by this application or" +
                " image used for jigsaw pieces and/or total pieces have changed. This may "
                "lead to incorrect result.",
            TMsgDlgButtons::mbOK);
        // a page that asked for the game stays up and gets the focus back
        if (PageWindow && PageWindow->isVisible()) {
            CloseHtmlAfterCommand = false;
            PageWindow->activateWindow();
        }
        return;
    }
    // Noted now, because the file object is moved away below while the question about saving it
    // again comes at the end.
    const bool old = file->Version < kJigsawFileVersion;
    hide();
    DropGame();
    PictureIndex = index;
    // Must follow DropGame, which empties this member.
    FSavedGame = std::move(file);
    try {
        // Loaded here ahead of the launch, because LevelForGrid fits the grid to the game's
        // current picture. The launch then loads it once more.
        LoadPicture(index);
        // Files before the current format do not say the level; it is the
        // one whose grid the records were cut at.
        if (old)
            FSavedGame->Difficulty =
                LevelForGrid(FSavedGame->ColCount, FSavedGame->RowCount, FSavedGame->Difficulty);
        LaunchGameGuarded(true, FSavedGame.get(), index);
    } catch (...) {
        // whatever went wrong, the window comes back
        show();
        // Passed on to tbxOpenFromProjectClick, which ends the command without a message.
        throw;
    }
    if (FTerminateRequested) return;
    show();
    GameApp->StartGame();
    if (old &&
        FDialogs->ShowMessageBox(TMsgDlgType::mtWarning, "Warning",
                                 "File " + FileName + " is old JSW file format.\r\n" +
                                     "We recommend you to re-save this file because it will not reconstruct "
                                     "saved game\r\n" +
                                     "correctly when current dimension of playing area is not same as\r\n" +
                                     "dimension of playing area when this file was created.\r\n" + "Re-save?",
                                 TMsgDlgButtons::mbYesNo) == TModalResult::mrYes) {
        // A fresh object does the rewrite from the file name, so the game data now in use is not
        // touched.
        TJigsawFile resave;
        resave.Resave(FileName);
    }
}

void TfrmMain::SavePicture() {
    if (!Playing()) return;
    TBitmap32 copy;
    // Copied before the pause and the dialog, so that the file shows the board as it was when the
    // command came.
    copy.Assign(GraphicEngine().Buffer());
    GameApp->PauseGame();
    std::string name = DocumentsFileName(GameApp->PictureName);
    int filter = 1;
    if (FDialogs->SaveFileName("Save Picture", "Windows Bitmap (*.bmp)|*.bmp|JPEG Image (*.jpg)|*.jpg|",
                               "bmp", name, filter)) {
        try {
            // a name typed without an extension gets the chosen kind's
            std::filesystem::path path(name);
            if (!path.has_extension()) name += filter == 2 ? ".jpg" : ".bmp";
            // The chosen filter picks the encoder: 2 writes JPEG, anything else a 24-bit bitmap.
            std::vector<uint8_t> bytes = filter == 2 ? EncodeJpeg(copy) : EncodeBmp(copy, TBmpBitDepth::bd24);
            WriteFileAtomically(name, bytes.data(), bytes.size());
            FDialogs->ShowMessageBox(TMsgDlgType::mtInformation, "Information",
                                     "Picture successfully saved into file " + name, TMsgDlgButtons::mbOK);
        } catch (const EStreamError&) {
            FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", "Unable to save picture",
                                     TMsgDlgButtons::mbOK);
        }
    }
    GameApp->ResumeGame();
}

// Returns the largest rectangle with the source's proportions that fits the target, centred on the
// axis with room to spare. A source without width or height has no proportions, so Unchanged is
// returned.
TRect FitRect(const TRect& Source, const TRect& Target, const TRect& Unchanged) {
    const int sw = Source.Width(), sh = Source.Height();
    if (sw == 0 || sh == 0) return Unchanged;
    const int tw = Target.Width(), th = Target.Height();
    TRect r;
    // The target is relatively wider, so the height fills it. A source of 400 by 300 in 1000 by
    // 600 compares 1.67 with 1.33, gets a width of 800 and starts 100 from the left.
    if (double(tw) / th >= double(sw) / sh) {
        const int w = int(std::nearbyint(double(sw) * th / sh));
        r.Left = Target.Left + (tw - w) / 2;
        r.Top = Target.Top;
        r.Right = r.Left + w;
        r.Bottom = Target.Top + th;
    } else {
        // The target is relatively taller, so the width fills it. The same 400 by 300 source in
        // 600 by 1000 gets a height of 450 and starts 275 from the top.
        const int h = int(std::nearbyint(double(sh) * tw / sw));
        r.Left = Target.Left;
        r.Top = Target.Top + (th - h) / 2;
        r.Right = Target.Left + tw;
        r.Bottom = r.Top + h;
    }
    return r;
}

void TfrmMain::PrintPicture() {
    if (!GameApp) return;
    try {
        TBitmap32 picture;
        picture.Assign(GameApp->Picture);
        QPrinter printer(QPrinter::HighResolution);
        // With a file name set, the output goes to that file as PDF and not to a printer.
        if (!PrintOutputFile.empty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(PrintOutputFile));
        }
        printer.setDocName("Velmora Jigsaw");
        QPainter painter;
        // Thrown to the handler below, so a printer that will not start is reported like any other
        // failure here.
        if (!painter.begin(&printer)) throw std::runtime_error("The printer could not be started.");
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        // Starts at 0, 0 because the painter's origin is already the corner of the printable area.
        const TRect pageRect{0, 0, page.width(), page.height()};
        const TRect fitted = FitRect(TRect{0, 0, picture.Width(), picture.Height()}, pageRect, TRect{});
        if (!picture.Empty()) {
            // QImage uses these pixels in place without copying them, so the picture has to live
            // until drawing is done. Each row is the width times four bytes.
            const QImage image(reinterpret_cast<const uchar*>(picture.Bits()), picture.Width(),
                               picture.Height(), picture.Width() * 4, QImage::Format_ARGB32);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRect(fitted.Left, fitted.Top, fitted.Width(), fitted.Height()), image);
        }
        // Finishes the document while the printer object still exists.
        painter.end();
    } catch (const std::exception& e) {
        FDialogs->ShowMessageBox(TMsgDlgType::mtInformation, "Velmora Jigsaw", e.what(),
                                 TMsgDlgButtons::mbOK);
    }
}
