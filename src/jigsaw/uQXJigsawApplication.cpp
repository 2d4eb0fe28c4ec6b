/*
 * Runs one jigsaw game on a workspace of controls: it takes look and settings from a project,
 * makes a board from a picture or from ready pieces, and drives the clock, preview, guide and
 * scroll bars. A project is set first, then PrepareGame builds the controls and StartGame sets
 * them going; ResetGame takes them down again. FPrepared decides the kind of board: ready pieces
 * get a view that zooms and scrolls, otherwise the pieces are cut here from Picture. The control
 * pointers refer into the tree under FWorkspace, so they must be nulled whenever their controls
 * go.
 */
#include "jigsaw/uQXJigsawApplication.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/uQXGraphicEngine.h"
#include "package/uJigsawDataType.h"
#include "pieces/uSprCreator2.h"
#include "platform/ImageCodec.h"

const char* const kJigsawApplicationSource = "shared\\jigsaw\\uQXJigsawApplication";

// Pairs a sound group's number in the project with the game event that plays it. BindSounds walks
// this table, so a sound whose group is not listed is not added.
const TQXSoundBinding kSoundBindings[7] = {
    {0, "Background Music", seMusic},
    {3, "Show/Hide Solution", seSolution},
    {5, "Player lose", seTimeUp},
    {6, "Player win", seWin},
    {7, "Pieces in right place", sePiecesJoined},
    {8, "Pieces Rotated", sePieceRotated},
    {9, "Pieces Clicked", sePiecePicked},
};

namespace {

// Throws in each build, unlike the assert macro, so the preconditions below hold in a release too.
void Check(bool condition, const char* message) {
    if (!condition) throw EAssertionFailed(message, kJigsawApplicationSource);
}

// Takes the first group with the number and skips empty slots. The pointer is borrowed from the
// project and null when there is no such group.
const TSoundGroup* FindGroup(const TJigsawProject2& project, int32_t group) {
    for (const auto& g : project.SoundGroups)
        if (g && g->Group == group) return g.get();
    return nullptr;
}

} // namespace

TQXCustomJigsawApplication::~TQXCustomJigsawApplication() = default;

// ---------------------------------------------------------------- project

void TQXCustomJigsawApplication::SetProject(TQXCustomProject* Project) {
    TQXCustomGamesApplication::SetProject(Project);
    // A null project or one of another type ends here with only the base class told, and so does
    // the project already in use, whose templates are not loaded twice.
    auto* project = dynamic_cast<TJigsawProject2*>(Project);
    if (!project || project == FJigsawProject) return;
    Check(ClientArea() != nullptr, "Setting project need client area");
    FJigsawProject = project;
    // The stream is read from its start, wherever an earlier reader left it.
    project->PieceTemplates.SetPosition(0);
    FPieceCollection.SolidEdges = project->SolidEdges;
    FPieceCollection.EdgeColor = project->EdgeColor;
    FPieceCollection.ShadeLevel = project->ShadeLevel;
    FPieceCollection.LoadFromStream(project->PieceTemplates);
    TakeTimeFromProject();
}

// Takes the look and the time of a project but does not load its piece templates. That is enough
// for prepared pieces, since PrepareGame then does not reach CreatePieces.
void TQXCustomJigsawApplication::SetLookProject(TJigsawProject2* Project) {
    TQXCustomGamesApplication::SetProject(Project);
    if (!Project || Project == FJigsawProject) return;
    Check(ClientArea() != nullptr, "Setting project need client area");
    FJigsawProject = Project;
    FPieceCollection.ShadeLevel = Project->ShadeLevel;
    TakeTimeFromProject();
}

bool TQXCustomJigsawApplication::SetObjectProperty(const std::string& name, TComponent* value) {
    // The pointer is only borrowed, so it is dropped as soon as the property is cleared.
    if (name == "project" && !value) FJigsawProject = nullptr;
    return TQXCustomGamesApplication::SetObjectProperty(name, value);
}

void TQXCustomJigsawApplication::TakeTimeFromProject() {
    if (!FJigsawProject) return;
    // Time is set only for a countdown; a clock that counts up keeps the value it has. PrepareGame
    // calls this again because ResetGame switches CountDown off and zeroes Time.
    CountDown = FJigsawProject->CountDown;
    if (CountDown) Time = FJigsawProject->TimeLimit;
}

// ---------------------------------------------------------------- preparing

void TQXCustomJigsawApplication::PrepareGame(TGameStart Start) {
    Picture = std::move(Start.Picture);
    PictureName = std::move(Start.PictureName);
    // Must be read before FDifficulty is chosen: a saved game brings its own difficulty, and the
    // one asked for is ignored.
    FRestoring = Start.SavedGame != nullptr;
    FDifficulty = FRestoring ? Start.SavedGame->Difficulty : Start.Difficulty;
    FSavedGame = Start.SavedGame;
    FPrepared = std::move(Start.Prepared);
    // Kept apart from FPrepared, which is emptied at the end of this method, because StartGame
    // still needs to know what kind of game it is.
    FPreparedGame = FPrepared.has_value();
    // Prepared pieces say themselves whether they were restored, which overrides the test for a
    // saved game above.
    if (FPrepared) FRestoring = FPrepared->Restored;
    FStartTime = Start.Time;
    // FSavedGame points at the caller's data and FPrepared may hold many images, so both are let
    // go whether preparing succeeds or throws.
    try {
        PrepareGame();
    } catch (...) {
        FSavedGame = nullptr;
        FPrepared.reset();
        throw;
    }
    FSavedGame = nullptr;
    FPrepared.reset();
}

void TQXCustomJigsawApplication::PrepareGame() {
    Check(ClientArea() != nullptr, "Client Area not defined");
    Check(FJigsawProject != nullptr, "Project not defined");
    BindSounds();
    TakeTimeFromProject();
    // prepared pieces are played for as long as it takes
    if (FPrepared) {
        CountDown = false;
        Time = FStartTime;
    }
    // Both edges at zero mean that no play area was chosen, as after ResetGame; the board then
    // takes the whole client area.
    if (AreaRight == 0 && AreaLeft == 0) {
        AreaLeft = 0;
        AreaTop = 0;
        AreaRight = ClientWidth();
        AreaBottom = ClientHeight();
    }
    NoRotation = FPrepared ? !FPrepared->Rotation : FJigsawProject->NoRotation;
    SetSoundOn(FJigsawProject->SoundOn);
    // a saved game goes on from its own time
    if (FSavedGame) Time = FSavedGame->Time;
    FWorkspace->SetPosition(0, 0);
    FWorkspace->SetSize(ClientWidth(), ClientHeight());
    if (FPrepared) {
        // no guide: at the picture's own resolution it would be another
        // full-size copy, and a board larger than the window has no fixed
        // place for it
        TPreparedPieces& prepared = *FPrepared;
        BuildBackground();
        CreateBoard(std::move(prepared.Pieces), prepared.Columns, prepared.Rows, prepared.CellWidth,
                    prepared.CellHeight);
        FBoard->PictureOrigin = prepared.PictureOrigin;
        // Set before the view is enabled, so that a view change reported from then on reaches the
        // scroll bars.
        FBoard->OnViewChanged = [this](TObject*) { UpdateScrollBars(); };
        FBoard->EnableView(prepared.BoardWidth, prepared.BoardHeight);
        // Without a stored view the board keeps the one EnableView gave it.
        if (prepared.View) FBoard->SetView(*prepared.View);
        TQXCustomGamesApplication::PrepareGame();
        return;
    }
    TPieces pieces;
    // Comes before the guide and the board, which both take their measures from the picture and
    // pieces that this leaves in FPieceCollection.
    CreatePieces(pieces);
    BuildBackground();
    GuideColor = FJigsawProject->GuideColor;
    GuideStyle = FJigsawProject->GuideStyle;
    GuideOpacity = FJigsawProject->GuideOpacity;
    BuildGuide();
    FGuideImage->SetVisible((FJigsawProject->Flags & pfGuideVisible) != 0);
    // A cell is the board picture divided by the grid: 800 pixels over 8 columns give 100. Zero
    // columns or rows give a cell of 0 instead of a division by zero.
    const int32_t cols = FPieceCollection.Columns(), rows = FPieceCollection.Rows();
    CreateBoard(std::move(pieces), cols, rows, cols > 0 ? FPieceCollection.BoardPicture.Width() / cols : 0,
                rows > 0 ? FPieceCollection.BoardPicture.Height() / rows : 0);
    TQXCustomGamesApplication::PrepareGame();
}

void TQXCustomJigsawApplication::BindSounds() {
    // The events are bound afresh, so a second PrepareGame does not add to the sounds of the
    // first.
    ClearSounds();
    const TJigsawProject2& project = *FJigsawProject;
    for (const auto& sound : project.Sounds) {
        if (!sound) continue;
        const uint8_t format = project.SoundFormats.FormatOf(int32_t(sound->ID));
        // A sound of no known format cannot be opened; the game goes on without it.
        if (format == sfNone || format > sfMP3) continue;
        // The loop does not stop at the first match, so one sound can serve several events. Only
        // the first ID of a group counts; its other sounds are not bound.
        for (const TQXSoundBinding& b : kSoundBindings) {
            const TSoundGroup* group = FindGroup(project, b.Group);
            if (!group || group->SoundIDs.empty() || group->SoundIDs.front() != sound->ID) continue;
            AddSound(b.Event, sound->Data, TQXSoundFormat(format));
            if (b.Group == 0) SetMusicEvent(seMusic);
        }
    }
}

void TQXCustomJigsawApplication::CreatePieces(TPieces& Pieces) {
    Check(Picture.Width() != 0, "Bitmap not spesified");
    const TQXCustomProject* project = FJigsawProject;
    const auto translate = [project](const char* key) { return project ? project->Translate(key) : key; };
    ProgressBegin(translate("Creating pieces"));
    // The collection works on the picture itself, lent for the build and
    // given back with the resampler it had: one full-size copy less.
    const TResamplerKind resampler = Picture.Resampler;
    // Swaps the picture back and empties the collection's bitmap. Both the normal and the failing
    // path must run it, or the application would be left without its picture.
    const auto giveBack = [&] {
        std::swap(Picture, FPieceCollection.SourcePicture);
        Picture.Resampler = resampler;
        FPieceCollection.SourcePicture.SetSize(0, 0);
    };
    try {
        // Emptied before the swap, so that Picture holds nothing in the meantime rather than the
        // picture of an earlier build.
        FPieceCollection.SourcePicture.SetSize(0, 0);
        std::swap(Picture, FPieceCollection.SourcePicture);
        FPieceCollection.SetDifficulty(FDifficulty);
        FPieceCollection.FitPicture();
        if (FJigsawProject) FPieceCollection.ShadeLevel = FJigsawProject->ShadeLevel;

        std::vector<TPiece> saved;
        const bool restoring = FSavedGame != nullptr;
        // Each saved record is turned into a piece that carries its stored state;
        // BuildPieceSprites gets the list only for a restored game and a null pointer otherwise.
        if (restoring) {
            saved.resize(FSavedGame->Records.size());
            for (size_t i = 0; i < saved.size(); ++i)
                ApplyRecord(FSavedGame->Records[i], saved[i]);
        }
        TSpriteBuildOptions options;
        options.RotationOff = NoRotation;
        options.PlayArea = TRect{AreaLeft, AreaTop, AreaRight, AreaBottom};
        // A higher shade level gives a lighter shadow: level 10 makes 10 * 5 + 30 = 80, and level
        // 45 reaches the top of a byte at 255.
        options.ShadowGrey = uint8_t(FPieceCollection.ShadeLevel * 5 + 30);
        // the guide is cut anew from the items' places and edges
        options.ReleaseCutBitmaps = true;
        const std::string of = translate("of");
        // Reports the count as text and as a percentage. In the default rounding mode halves go to
        // the even number: 1 of 8 is 12.5 and shows as 12.
        options.OnProgress = [&](int32_t done, int32_t total) {
            ProgressStep(std::to_string(done) + " " + of + " " + std::to_string(total),
                         int32_t(std::nearbyint(double(done) / double(total) * 100.0)));
        };
        Pieces = BuildPieceSprites(FPieceCollection, options, restoring ? &saved : nullptr);
    } catch (...) {
        // The progress display is closed on failure as well, so that the ProgressBegin above has
        // its end before the error goes on to the caller.
        giveBack();
        ProgressEnd(translate("Finish"));
        throw;
    }
    giveBack();
    ProgressEnd(translate("Finish"));
}

void TQXCustomJigsawApplication::FreeBackground() {
    if (FWallpaperImage) {
        FWallpaperImage->Free();
        FWallpaperImage = nullptr;
    }
    if (FBackgroundShape) {
        FBackgroundShape->Free();
        FBackgroundShape = nullptr;
    }
}

void TQXCustomJigsawApplication::BuildBackground() {
    // Whatever an earlier game left behind goes first, so a game prepared again has one
    // background.
    FreeBackground();
    const TJigsawProject2& project = *FJigsawProject;
    const int32_t index = project.WallpaperIndex;
    TBitmap32 wallpaper;
    uint8_t layout = alTopLeft;
    // The index must lie in the list, the slot must be filled and its ID must be that of a
    // wallpaper. Otherwise the bitmap stays empty and the plain shape is used.
    if (index >= 0 && size_t(index) < project.Pictures.size() && project.Pictures[size_t(index)] &&
        IsWallpaperID(project.Pictures[size_t(index)]->ID)) {
        const TPictureRecord& picture = *project.Pictures[size_t(index)];
        const std::vector<uint8_t>& bytes = picture.Data.Bytes();
        try {
            wallpaper = DecodeImage(bytes.data(), bytes.size());
        } catch (const EImageError&) {
            // A picture that cannot be read leaves the plain background.
            wallpaper.SetSize(0, 0);
        }
        // Modes 1 to 3 are taken over as the layout; with another mode or no setting the picture
        // stays at the top left.
        if (const TWallpaperSetting* setting = project.FindWallpaperSetting(picture.ID))
            if (setting->Mode >= 1 && setting->Mode <= 3) layout = uint8_t(setting->Mode);
    }
    if (!wallpaper.Empty()) {
        FWallpaperImage = TQXGUIObject::Create<TQXGUIAnimatedImage>(FWorkspace.get());
        FWallpaperImage->SendToBack();
        TQXCustomBitmapItem& frame = FWallpaperImage->Frames.Items().Add();
        // The size is read here because the next statement moves the bitmap away.
        FWallpaperImage->Frames.SetLogicalSize(wallpaper.Width(), wallpaper.Height());
        frame.Bitmap = std::move(wallpaper);
        FWallpaperImage->SetLayout(layout);
        FWallpaperImage->SetSize(ClientWidth(), ClientHeight());
        FWallpaperImage->SetPosition(0, 0);
    } else {
        FBackgroundShape = TQXGUIObject::Create<TQXGUIShapeControl>(FWorkspace.get());
        FBackgroundShape->SendToBack();
        // An opaque mid grey, 7F in each colour.
        FBackgroundShape->BackgroundColor = 0xFF7F7F7Fu;
        FBackgroundShape->SetSize(ClientWidth(), ClientHeight());
        FBackgroundShape->SetPosition(0, 0);
    }
}

void TQXCustomJigsawApplication::BuildGuide() {
    // The control is reused when the guide is built again; its image is resized and cleared below.
    if (!FGuideImage) FGuideImage = TQXGUIObject::Create<TQXGUIAnimatedImage>(FWorkspace.get());
    // In front of the background for now. CreateBoard later brings the board in front of it, so
    // the guide ends up between the two.
    FGuideImage->BringToFront();
    const TBitmap32& scaled = FPieceCollection.BoardPicture;
    FGuideImage->SetSize(scaled.Width(), scaled.Height());
    TBitmap32& guide = FGuideImage->Image;
    guide.SetSize(scaled.Width(), scaled.Height());
    guide.Clear(0);
    FGuideImage->SetOpacity(GuideOpacity);

    // Holds what the guide is cut from: a flat colour, the picture in grey or the picture itself.
    // A style not listed leaves it transparent, and so the guide as well.
    TBitmap32 work(scaled.Width(), scaled.Height());
    work.Clear(0);
    switch (GuideStyle) {
    case gsColor:
        work.Clear(Color32FromColor(TColor(GuideColor)));
        break;
    case gsGrey:
        for (int y = 0; y < scaled.Height(); ++y) {
            const TColor32* src = scaled.ScanLine(y);
            TColor32* dst = work.ScanLine(y);
            for (int x = 0; x < scaled.Width(); ++x) {
                const TColor32 c = src[x];
                // Pixels that are wholly zero stay transparent. The others become opaque with the
                // plain mean of their colours: 30, 60 and 90 give 60.
                if (c == 0) continue;
                const uint8_t g =
                    uint8_t((unsigned(RedComponent(c)) + GreenComponent(c) + BlueComponent(c)) / 3);
                dst[x] = Color32(g, g, g, 255);
            }
        }
        break;
    case gsPicture:
        work.Assign(scaled);
        break;
    default:
        break;
    }
    // Merged, not blended: an opaque piece stays opaque on the transparent
    // guide, and the pieces' overlapping corners keep each other's pixels.
    const TCombineMode combine = guide.CombineMode;
    guide.CombineMode = TCombineMode::cmMerge;
    TBitmap32 piece;
    // Each piece is cut from the work bitmap with its own four edge shapes and drawn at its place
    // in the picture, so the guide follows the outlines of the real pieces.
    for (int i = 0; i < FPieceCollection.PieceCount(); ++i) {
        const TQXPuzzlePieceItem& item = FPieceCollection.Piece(i);
        FPieceCollection.CutPiece(work, piece, item.TopTemplate, item.RightTemplate, item.BottomTemplate,
                                  item.LeftTemplate, item.X, item.Y);
        piece.DrawMode = TDrawMode::dmBlend;
        piece.DrawTo(guide, item.X, item.Y);
    }
    // The mode is put back because it belongs to the control's image and also governs later
    // drawing onto it.
    guide.CombineMode = combine;
}

void TQXCustomJigsawApplication::CreateBoard(TPieces Pieces, int32_t cols, int32_t rows, int32_t CellWidth,
                                             int32_t CellHeight) {
    // A game prepared again without a reset gets one board, not two.
    if (FBoard) FBoard->Free();
    FBoard = TQXGUIObject::Create<TQXJigsawBoard>(FWorkspace.get());
    // The host comes first, so the board can reach the application while the calls below set it
    // up.
    FBoard->SetHost(this);
    // the board keeps the pieces: the only copy
    FBoard->SetPieces(std::move(Pieces), cols, rows);
    FBoard->SetSize(AreaRight - AreaLeft, AreaBottom - AreaTop);
    // a package board has none; a board of its own size shows them once its view is on
    UpdateScrollBars();
    FBoard->ShadowLevel = FJigsawProject->ShadeLevel;
    FBoard->SetPosition(AreaLeft, AreaTop);
    FBoard->CellWidth = CellWidth;
    FBoard->CellHeight = CellHeight;
    FBoard->NoRotation = NoRotation;
    // The project's flag switches dragging off, so it is inverted here.
    FBoard->DragMode = (FJigsawProject->Flags & pfDragModeOff) == 0;
    FBoard->OnWin = WinHandler;
    static_cast<TQXGUIControl*>(FBoard)->BringToFront();
}

// ---------------------------------------------------------------- running

void TQXCustomJigsawApplication::CentreGuide() {
    // A prepared game has no guide, and its board got its picture origin in PrepareGame.
    if (!FGuideImage) return;
    // With 1000 client pixels and a guide 800 wide, the left edge is at 100. A board standing at
    // 20 then gets its picture origin at 80, in its own coordinates.
    FGuideImage->SetPosition((ClientWidth() - FGuideImage->Width()) / 2,
                             (ClientHeight() - FGuideImage->Height()) / 2);
    // A board of its own size keeps its own picture place.
    if (FBoard && !FBoard->ViewEnabled())
        FBoard->PictureOrigin =
            TPoint{FGuideImage->Left() - FBoard->Left(), FGuideImage->Top() - FBoard->Top()};
}

void TQXCustomJigsawApplication::MouseWheel(TShiftState Shift, int X, int Y, int Delta) {
    // A package board has no view to zoom, so the wheel does nothing there.
    if (!FBoard || !FBoard->ViewEnabled()) return;
    // The point comes in client coordinates and is made relative to the board, which may not start
    // at the corner.
    FBoard->MouseWheel(TPoint{X - FBoard->Left(), Y - FBoard->Top()}, Delta, RoutedShift(Shift));
}

void TQXCustomJigsawApplication::ZoomGesture(int X, int Y, double Factor) {
    if (!FBoard || !FBoard->ViewEnabled()) return;
    // Shifted to the board's own corner as for the wheel; the factor is handed on unchanged.
    FBoard->ZoomGesture(TPoint{X - FBoard->Left(), Y - FBoard->Top()}, Factor);
}

void TQXCustomJigsawApplication::Scroll(bool Vertical, int Position) {
    if (!FBoard || !FBoard->ViewEnabled()) return;
    // a bar's position is the board point at the view's left or top edge
    TBoardView view = FBoard->View();
    // The view is held by its centre, so half of the visible stretch is added. With a board
    // control 800 wide at zoom 2, position 100 puts the centre at 100 + 200 = 300.
    if (Vertical)
        view.CentreY = Position + FBoard->Height() / 2.0 / view.Zoom;
    else
        view.CentreX = Position + FBoard->Width() / 2.0 / view.Zoom;
    FBoard->SetView(view);
}

void TQXCustomJigsawApplication::UpdateScrollBars() {
    IPaintBox* area = ClientArea();
    if (!area) return;
    // Also reached from ResetGame and CreateBoard, where there is no board or its view is not on
    // yet; the bars of an earlier game disappear here.
    if (!FBoard || !FBoard->ViewEnabled()) {
        area->SetScrollBars(false, TScrollBarState{}, TScrollBarState{});
        return;
    }
    const TBoardView& view = FBoard->View();
    // The centre may go anywhere on the board: the range runs from half a
    // page before it to half a page before its end.
    auto bar = [&](int32_t Board, int32_t Client, double Centre) {
        // The visible stretch in board units, at least 1 however far the zoom goes. Client 800 at
        // zoom 2 gives a page of 400.
        const int page = int(std::clamp(Client / view.Zoom, 1.0, double(kMaxBoardCoordinate)));
        // The reverse of Scroll. For a board of 2000 and a page of 400 the range is -200 to 1800;
        // a centre at 0 gives position -200 and one at 2000 gives 1800.
        return TScrollBarState{-page / 2, Board - page / 2, page,
                               int(std::lround(Centre - Client / 2.0 / view.Zoom))};
    };
    area->SetScrollBars(true, bar(FBoard->BoardWidth(), FBoard->Width(), view.CentreX),
                        bar(FBoard->BoardHeight(), FBoard->Height(), view.CentreY));
}

void TQXCustomJigsawApplication::ClientAreaResized() {
    // A resize can come before the workspace exists or a project is set; there is nothing to fit
    // then.
    if (!FWorkspace || !FJigsawProject) return;
    // every control that follows the size asks for a repaint: one is made
    TQXGUIControl& root = *FWorkspace;
    // Begin and End must stay paired, also when fitting throws, or the workspace would go on
    // holding its repaints back.
    root.BeginDeferredPaint();
    try {
        FitToClientArea();
    } catch (...) {
        root.EndDeferredPaint();
        throw;
    }
    root.EndDeferredPaint();
}

void TQXCustomJigsawApplication::FitToClientArea() {
    const int32_t cw = ClientWidth(), ch = ClientHeight();
    FWorkspace->SetSize(cw, ch);
    if (FWallpaperImage) FWallpaperImage->SetSize(cw, ch);
    if (FBackgroundShape) FBackgroundShape->SetSize(cw, ch);
    if (FBoard && FBoard->ViewEnabled()) {
        // A board of its own size: its control fills the client area, the
        // view keeps its zoom and centre, the pieces stay where they lie.
        AreaLeft = AreaTop = 0;
        AreaRight = cw;
        AreaBottom = ch;
        // Size and position follow the client area, and the scroll bars depend on the control's
        // size as well as on the view.
        FBoard->SetPosition(0, 0);
        FBoard->SetSize(cw, ch);
    } else if (FBoard && AreaLeft == 0 && AreaTop == 0) {
        // A board area of the whole client area follows it.
        AreaRight = cw;
        AreaBottom = ch;
        // Taken before SetSize, since SpreadDeal needs to know the size the pieces were dealt for.
        const int32_t oldWidth = FBoard->Width(), oldHeight = FBoard->Height();
        FBoard->SetSize(cw, ch);
        // a fresh deal (the window maximised once shown) takes the new size;
        // a game in play or restored keeps its pieces where they lie
        if (!FRestoring) FBoard->SpreadDeal(oldWidth, oldHeight);
        // After a shrink some pieces could lie outside the new area, and this applies to a
        // restored game too. A board with its own offset is not resized at all and skips this
        // branch.
        FBoard->KeepPiecesOnBoard();
    }
    CentreGuide();
    Refresh();
}

void TQXCustomJigsawApplication::StartGame() {
    const int32_t cw = ClientWidth(), ch = ClientHeight();
    // Done again here because the client area may have changed since PrepareGame.
    CentreGuide();
    if (FWallpaperImage) FWallpaperImage->SetSize(cw, ch);
    if (FBackgroundShape) FBackgroundShape->SetSize(cw, ch);
    TQXCustomGamesApplication::StartGame();
    // StopGame and a lost countdown leave the clock stopped, so it has to be released for the new
    // game.
    ClockStopped = false;
    // Brings back the inner pieces if the filter was still on; it acts only while the board is
    // running.
    SetEdgesOnly(false);

    // A game started again without a reset would otherwise have two preview windows.
    if (FPreviewForm) {
        FPreviewForm->Free();
        FPreviewForm = nullptr;
        FPreviewControl = nullptr;
    }
    FPreviewForm = TQXGUIObject::Create<TQXGUIForm>(FWorkspace.get());
    FPreviewForm->SetCaption("Preview");
    FPreviewForm->SetApplication(this);
    FPreviewForm->BringToFront();
    FPreviewForm->SetVisible(FJigsawProject && (FJigsawProject->Flags & pfPreviewVisible) != 0);
    FPreviewForm->SetPosition(20, 20);
    // PreviewScale counts in tenths, so 3 shows the picture at 0.3. A prepared picture of 4000 x
    // 3000 is limited by 320 / 4000 = 0.08 and comes out at 320 x 240.
    double scale = double(FJigsawProject ? FJigsawProject->PreviewScale : 3) * 0.1;
    // a photo is far larger than a package picture: its preview stays small
    if (FPreparedGame && !Picture.Empty())
        scale = std::min({scale, 320.0 / Picture.Width(), 240.0 / Picture.Height()});
    // The extra 8 and 36 pixels are the frame around the image, which sits at (4, 31). A picture
    // of 1000 x 500 at 0.3 makes a form of 308 x 186 and an image of exactly 300 x 150.
    FPreviewForm->SetSize(int32_t(std::nearbyint(Picture.Width() * scale)) + 8,
                          int32_t(std::nearbyint(Picture.Height() * scale)) + 36);
    FPreviewControl = TQXGUIObject::Create<TQXGUIImage>(FPreviewForm);
    FPreviewControl->SetApplication(this);
    FPreviewControl->SetPosition(4, 31);
    FPreviewControl->SetSize(FPreviewForm->Width() - 8, FPreviewForm->Height() - 36);
    // The preview holds the picture at its own size only, resampled as the
    // stretched control would do it (stretching it again to the same size
    // copies it), not a full-size copy beside the picture.
    TBitmap32& shown = FPreviewControl->Image;
    Picture.ResampleTo(shown, FPreviewControl->Width(), FPreviewControl->Height());
    // The drawing settings are copied too, so the preview is drawn the way the picture would be.
    shown.DrawMode = Picture.DrawMode;
    shown.CombineMode = Picture.CombineMode;
    shown.MasterAlpha = Picture.MasterAlpha;
    shown.Resampler = Picture.Resampler;
    FPreviewControl->SetStretched(true);

    // ResetGame disabled the workspace; from here on the controls take input again.
    FWorkspace->SetEnabled(true);
    Refresh();
}

void TQXCustomJigsawApplication::Refresh() {
    // Both are needed: the workspace marks its controls for drawing and the client area asks for
    // the window to be painted.
    if (FWorkspace) FWorkspace->Invalidate();
    if (IPaintBox* area = ClientArea())
        area->Invalidate(TRect{0, 0, area->ClientWidth(), area->ClientHeight()});
}

void TQXCustomJigsawApplication::Tick(TObject* Sender) {
    // Time moves by one on each hundredth tick. The clock event and the check for the end of the
    // time follow only while the board is running.
    if (!ClockStopped && TickCount() % 100 == 0) {
        Time += CountDown ? -1 : 1;
        if (FBoard && FBoard->RunState() == lsRunning) {
            if (OnClockTick) OnClockTick(this);
            if (Time == 0) {
                // The time is up: the player has lost.
                StopAllSounds();
                if (FBoard) FBoard->Stop();
                // The sounds were stopped just before, so that the notification can start the
                // time-up sound without its being cut off. The values are passed by reference and
                // so need variables.
                int32_t v1 = qxnPlayOnce, v2 = seTimeUp;
                SendNotification(QXM_NOTIFY, v1, v2);
                // Keeps the countdown from running on below zero and the loss from being told
                // again.
                ClockStopped = true;
                Time = 0;
                if (OnTimeOut) OnTimeOut(this);
            }
        }
    }
    TQXCustomGamesApplication::Tick(Sender);
}

void TQXCustomJigsawApplication::HandleNotification(int32_t Msg, int32_t& Value1, int32_t& Value2) {
    TQXCustomGamesApplication::HandleNotification(Msg, Value1, Value2);
}

void TQXCustomJigsawApplication::SetEdgesOnly(bool On) {
    // Asking for the state already set does nothing, and the filter changes only while the board
    // is running.
    if (On == FEdgesOnly || !FBoard || FBoard->RunState() != lsRunning) return;
    FEdgesOnly = On;
    const int32_t rows = FBoard->RowCount(), cols = FBoard->ColCount();
    // Runs over the inner cells, leaving out the first and last row and column. A grid of 4 rows
    // and 3 columns has two of them; with fewer than three rows or columns there are none.
    for (int32_t r = 1; r <= rows - 2; ++r)
        for (int32_t c = 1; c <= cols - 2; ++c) {
            // Joined pieces and pieces in a tray keep their visibility, whichever way the filter
            // is switched.
            TPiece& p = FBoard->Piece(c, r);
            if (!p.Joined && p.Tray == 0) p.Visible = !On;
        }
    if (FWorkspace) FWorkspace->Invalidate();
}

bool TQXCustomJigsawApplication::ToggleGuide() {
    if (!FGuideImage) return false;
    // The result is the new state; without a guide it is false and nothing changes.
    FGuideImage->SetVisible(!FGuideImage->Visible());
    if (FWorkspace) FWorkspace->Invalidate();
    return FGuideImage->Visible();
}

void TQXCustomJigsawApplication::PauseGame() {
    TQXCustomGamesApplication::PauseGame();
    // Noted only if the preview was showing, so that ResumeGame does not open one the player had
    // closed.
    if (FPreviewForm && FPreviewForm->Visible()) {
        FPreviewForm->SetVisible(false);
        PreviewHidden = true;
    }
    if (FBoard) FBoard->Pause();
}

void TQXCustomJigsawApplication::HoldGame() {
    // Holds do not add up: a second one changes nothing, and a single ReleaseGame ends them.
    if (FHeld) return;
    // Remembers whether the hold itself paused the game, so that a pause the player made before it
    // outlasts the release.
    FPausedByHold = State() == gsRunning;
    if (FPausedByHold) PauseGame();
    FHeld = true;
}

void TQXCustomJigsawApplication::ReleaseGame() {
    if (!FHeld) return;
    // Must be cleared before ResumeGame is called, which refuses to run while the game is held.
    FHeld = false;
    if (FPausedByHold && State() == gsPaused) ResumeGame();
    FPausedByHold = false;
}

void TQXCustomJigsawApplication::ResumeGame() {
    // A held game cannot be resumed by another route; only ReleaseGame lifts the hold.
    if (FHeld) return;
    TQXCustomGamesApplication::ResumeGame();
    if (PreviewHidden) {
        if (FPreviewForm) FPreviewForm->SetVisible(true);
        PreviewHidden = false;
    }
    if (FBoard) FBoard->Resume();
}

void TQXCustomJigsawApplication::StopGame() {
    TQXCustomGamesApplication::StopGame();
    // The clock is stopped as well, so further ticks leave the zero alone until StartGame.
    Time = 0;
    ClockStopped = true;
}

void TQXCustomJigsawApplication::ResetGame() {
    TQXCustomGamesApplication::ResetGame();
    StopGame();
    Picture.SetSize(0, 0);
    // Zeroed so that the next PrepareGame takes the whole client area again.
    AreaLeft = AreaTop = AreaRight = AreaBottom = 0;
    FRestoring = false;
    FPreparedGame = false;
    CountDown = false;
    FPieceCollection.Pieces.clear();
    if (FGuideImage) {
        FGuideImage->Free();
        FGuideImage = nullptr;
    }
    if (FBoard) {
        FBoard->Free();
        FBoard = nullptr;
    }
    // Called once the board pointer is null, which makes it hide the bars.
    UpdateScrollBars();
    // These controls are children of the workspace, or of the preview form in it, and are taken
    // out by the loop below; the pointers must not outlive them.
    FWallpaperImage = nullptr;
    FBackgroundShape = nullptr;
    FPreviewForm = nullptr;
    FPreviewControl = nullptr;
    PreviewHidden = false;
    if (FWorkspace) {
        // Removing a child shifts the others down, so the first one is taken until none is left.
        while (FWorkspace->ChildCount() > 0)
            FWorkspace->RemoveChild(FWorkspace->Child(0));
        FWorkspace->SetEnabled(false);
    }
}

// ---------------------------------------------------------------- creation

void TQXCustomJigsawApplication::AfterCreate() {
    TQXCustomGamesApplication::AfterCreate();
    GuideStyle = gsColor;
    GuideColor = 0x3F3F3F;
    GuideOpacity = 255;
    // The workspace must exist before ResetGame, which empties and disables it to give the state a
    // game is prepared from.
    FWorkspace = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    NoRotation = true;
    ResetGame();
}

void TQXCustomJigsawApplication::BeforeDestroy() {
    TQXCustomGamesApplication::BeforeDestroy();
    // The pointers are dropped before the workspace that holds their controls is destroyed.
    FBoard = nullptr;
    FGuideImage = nullptr;
    FWallpaperImage = nullptr;
    FBackgroundShape = nullptr;
    FPreviewForm = nullptr;
    FPreviewControl = nullptr;
    FWorkspace.reset();
}

// ---------------------------------------------------------------- board host

void TQXCustomJigsawApplication::InvalidateClientArea() {
    Refresh();
}

TPoint TQXCustomJigsawApplication::ClientToScreen(TPoint Point) {
    // A hook that has been set decides alone. Without it the area's own position is added, and
    // with no area the point comes back unchanged.
    if (ClientToScreenHook) return ClientToScreenHook(Point);
    if (IPaintBox* area = ClientArea()) return TPoint{Point.X + area->Left(), Point.Y + area->Top()};
    return Point;
}

int32_t TQXCustomJigsawApplication::ClientWidth() const {
    // Zero while there is no client area, so callers can ask for the size without checking for one
    // first.
    return ClientArea() ? ClientArea()->ClientWidth() : 0;
}

int32_t TQXCustomJigsawApplication::ClientHeight() const {
    return ClientArea() ? ClientArea()->ClientHeight() : 0;
}
