// The play surface: one drawn layer that owns the pieces of the current game,
// keeps their stacking order, paints them, and holds the play rules - picking
// up, carrying, snapping, turning, marking, the solving aids and the win.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/uQXThreadTimer.h"
#include "gui/uQXAppControlLayer.h"
#include "jigsaw/BoardLayer.h"
#include "jigsaw/PieceGrid.h"
#include "jigsaw/PuzzleHistory.h"
#include "pieces/uQXJigsawTypes.h"
#include "platform/Bitmap32.h"

struct TArrangeItem;

// Sound events of the game (the numbers the project's sound groups are bound to).
enum : int32_t {
    seMusic = 1,
    sePiecePicked = 100,
    sePieceRotated = 101,
    sePiecesJoined = 102,
    seSolution = 104,
    seTimeUp = 106,
    seWin = 107,
};

// One entry of the stacking order.
struct TZEntry {
    uint16_t Col = 0;
    uint16_t Row = 0;
    friend bool operator==(const TZEntry&, const TZEntry&) = default;
};
// Index 0 is the topmost piece.
using TZPos = std::vector<TZEntry>;

// What the board needs of the application it plays in beyond notifications:
// the win stops every sound and starts the win sound itself, and the board
// menu pops up in screen coordinates. The application that owns the board
// implements it; a board whose application does not only sends notifications.
class IQXJigsawBoardHost {
public:
    virtual ~IQXJigsawBoardHost() = default;
    virtual void StopAllSounds() = 0;
    virtual void HandleNotification(int32_t Msg, int32_t& Value1, int32_t& Value2) = 0;
    // Repaints the whole client area.
    virtual void InvalidateClientArea() = 0;
    // Client-area coordinates to screen coordinates.
    virtual TPoint ClientToScreen(TPoint Point) = 0;
};

// How a board larger than its window is shown (photo puzzles): the zoom in
// screen pixels per board pixel and the board point at the client area's
// centre.
struct TBoardView {
    double Zoom = 1;
    double CentreX = 0, CentreY = 0;
    friend bool operator==(const TBoardView&, const TBoardView&) = default;
};
// The zooms a view allows: from far beyond what any board needs to fit
// (a save keeps at least this much) up to 400%.
constexpr double kMinBoardZoom = 1.0 / 64, kMaxBoardZoom = 4;
// Every zoom step (keys, commands, a wheel notch) multiplies by this.
constexpr double kZoomStep = 1.25;
// How far two joined neighbours of a board with a view may lie from their
// exact places and still hold together, in board pixels.
constexpr int32_t kJoinedTolerance = 6;

class TScaledPieceImages;
class TBoardTiles;
struct TScaledImage;

// The place of a piece's image in the picture turned by the piece's rotation.
struct TRotatedOffset {
    int32_t OX = 0;
    int32_t OY = 0;
};

class TQXCustomJigsawBoard : public TQXAppControlLayerItem {
public:
    TQXCustomJigsawBoard();
    ~TQXCustomJigsawBoard() override;

    const char* ClassName() const override { return "TQXCustomJigsawBoard"; }

    // Creation set-up and teardown.
    void Init() override;
    void Done() override;

    // ---- operations other parts call
    // Deals a new game's pieces, row by row: a random quarter turn (0 when
    // Rotation is off), not joined, and a random place where the whole piece,
    // as turned, lies inside the area. An axis on which the area is smaller
    // than the piece puts it at 0.
    static void Scatter(TPieces& Pieces, int32_t AreaWidth, int32_t AreaHeight, bool Rotation);
    // Takes copies of the application's pieces (Source[row][column]), or
    // the pieces themselves when they are given away (Source is then empty).
    // Who the board asks to stop the sounds, repaint the client area and
    // place its menu on the screen (not owned); none: the board does without.
    void SetHost(IQXJigsawBoardHost* Value) { FHost = Value; }
    void SetPieces(const TPieces& Source, int32_t Cols, int32_t Rows);
    void SetPieces(TPieces&& Source, int32_t Cols, int32_t Rows);
    void Resized() override;
    virtual void FreePieces();
    virtual void SolveOnePiece();
    // 0 solves at once, 1 asks first, anything else does nothing.
    virtual void SolveAll(uint8_t Confirm);
    void MarkAll();
    void UnmarkAll();
    int32_t PieceCount() const { return FColCount * FRowCount; }
    void Start() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void Paint() override;

    // ---- the view of a board larger than the window (photo puzzles)
    // Package games never enable it: their board is the client area, at
    // zoom 1, and plays exactly as it always did. Enabled, the board has its
    // own size (it grows when pieces are dropped near its edge), is zoomed
    // and panned, and input and painting go through the view:
    //   client = board * Zoom - ZoomedOrigin(), where the origin is
    //   Centre * Zoom - (Width() / 2, Height() / 2) rounded to whole pixels
    // The play rules (MouseDown, MouseMove, MouseUp, HitTest, Magnet...) work
    // in board coordinates; MouseEvent maps the client point first.
    void EnableView(int32_t BoardWidth, int32_t BoardHeight);
    bool ViewEnabled() const { return FViewEnabled; }
    // The board's own size with the view enabled, the control's otherwise.
    int32_t BoardWidth() const { return FViewEnabled ? FBoardWidth : Width(); }
    int32_t BoardHeight() const { return FViewEnabled ? FBoardHeight : Height(); }
    // A board of its own size again (a save restored): pieces stay where
    // they lie; the size is bounded by kMaxBoardCoordinate.
    void SetBoardSize(int32_t BoardWidth, int32_t BoardHeight);
    const TBoardView& View() const { return FView; }
    // Zoom clamped to MinZoom..MaxZoom, the centre to the board.
    void SetView(const TBoardView& View);
    // The zoom that shows the whole board, the smallest and largest zoom.
    double FitZoom() const;
    double MinZoom() const;
    double MaxZoom() const { return kMaxBoardZoom; }
    // The whole board in the client area (Ctrl+0, command cmdZoomFit); it
    // stays so when the control changes its size, until zoomed or panned.
    void FitAll();
    // One step closer or farther about the client area's centre (Ctrl+plus,
    // Ctrl+minus, commands cmdZoomIn and cmdZoomOut).
    void ZoomIn();
    void ZoomOut();
    // Zoom times Factor; the board point under Client stays there (wheel,
    // pinch).
    void ZoomAt(TPoint Client, double Factor);
    // Close-up (100%) with the board point under Client kept there, or the
    // overview (fit all) from a close-up. Without a point: at the last
    // pointer position over the board (command cmdZoomToggle, Space).
    void ToggleCloseUp(TPoint Client);
    void ToggleCloseUp();
    // Moves the view by client pixels (the pieces move the other way).
    void PanBy(int32_t DX, int32_t DY);
    // The wheel over the board (Delta in 1/120 notches, up zooms in) and a
    // pinch (Factor > 1 zooms in), both at a client point.
    void MouseWheel(TPoint Client, int32_t Delta, int32_t Shift);
    void ZoomGesture(TPoint Client, double Factor);
    // Client point to the board pixel shown there, and a board point to the
    // client (the identity without the view).
    TPoint ClientToBoard(TPoint Client) const;
    void BoardToClient(double BX, double BY, double& CX, double& CY) const;
    // After every change a save keeps: a piece dropped, turned or joined, the
    // solving aids' moves done, the board grown, the view zoomed or panned.
    TNotifyEvent OnPuzzleChanged;
    // After every change of the view, the board's size or the control's size
    // (what scroll bars show).
    TNotifyEvent OnViewChanged;

    // ---- undo, redo and arranging (photo puzzles; nothing while the view
    // is off). Every change OnPuzzleChanged is told of is one step back.
    TPuzzleHistory& History() { return FHistory; }
    // Every piece's place, turn and joined flag, row-major.
    void GetPieceStates(TPieceStates& Out) const;
    // Lays the pieces as States says (one per piece) with the won state Won,
    // repaints and tells OnPuzzleChanged; not a step of its own.
    void ApplyPieceStates(const TPieceStates& States, bool Won);
    // One step back or forward; false when there is none, or while a piece
    // is carried, turning or moved by an aid.
    bool Undo();
    bool Redo();
    // The pieces laid as After says, as one step (a tray transfer); false
    // while the aids may not change the board.
    bool ApplyStep(const TPieceStates& After);
    // What is carried goes back where it was picked up, as if it had not
    // been (no step): before it goes into a tray it was let go over, so
    // that the transfer is the one step; false when nothing is carried.
    bool PutBack();
    // Every loose edge piece to a ring along the board's border, corners at
    // the corners, the rest along their own side; the board grows to the
    // right and down when the ring needs room outside the picture's area.
    void EdgesToBorder();
    // The marked pieces (a marked group as a whole) packed in a grid at At.
    void GatherMarked(TPoint At);
    // The loose pieces spread without overlap over the board that groups
    // leave free.
    void ScatterLoose();
    // The won state of a finished puzzle resumed: no win raised, no step.
    void SetWon(bool Value);
    // The board's size grown to at least Width x Height.
    void GrowBoard(int32_t Width, int32_t Height);
    // The last place of the pointer on the board (board coordinates); the
    // view's centre while the pointer has not been over it.
    TPoint Pointer() const;

    // ---- keyboard play (photo puzzles; package games never show a cursor)
    // Tab and Shift+Tab show the cursor and jump between groups; while it is
    // shown the arrows walk it to the nearest piece that way, Space picks up
    // and puts down, the arrows move what is carried (Shift: farther), R and
    // Shift+R turn, M marks and Escape puts back what is carried or hides
    // the cursor. Hidden, the arrows and Space are the view's as before.
    // The cursor's piece as a row-major cell, -1 while hidden.
    int32_t KeyCursor() const { return FKeyCursor; }
    // Shows the cursor on Cell (-1 hides it) and brings it into view.
    void SetKeyCursor(int32_t Cell);
    // Whether the keyboard carries pieces now.
    bool KeyCarrying() const { return FKeyCarrying; }
    // "piece 12 of 300, row 2 column 4" for the cursor's piece, empty while
    // it is hidden.
    std::string KeyCursorText() const;
    // After the cursor moved, showed or hid.
    TNotifyEvent OnKeyCursorChanged;

    // ---- join feedback (photo puzzles; package games never show it)
    // With SnapAnimation on, a drop that joins pieces lights up the pieces
    // on both sides of the new seams, fading out over kJoinFlashFrames ticks
    // of the animation timer; each frame repaints only their area. It is
    // only painted: the pieces, the history and the save never see it. Any
    // press, pick-up, turn, aid or undo puts it out at once.
    static constexpr int32_t kJoinFlashFrames = 12;
    static constexpr uint32_t kJoinFlashInterval = 16; // ms: 60 frames a second
    bool JoinFlashing() const { return FFlash.Frame >= 0; }
    // The frame shown (0 first), -1 while none is.
    int32_t JoinFlashFrame() const { return FFlash.Frame; }
    // What the frame adds: white at this alpha (0..255) over the lit pieces.
    int32_t JoinFlashLight() const;
    // The lit pieces in buffer coordinates (empty while none are).
    TRect JoinFlashBounds() const;
    void EndJoinFlash();

    // ---- images made when first needed (photo puzzles)
    // A photo puzzle's pieces come with the image (and shadow) of the turn
    // they are dealt in only; the maker makes another turn's when the board
    // first needs it, and the board then keeps one turn per piece: when a
    // turn ends, the images of the other turns are dropped again. Package
    // games set no maker: their pieces hold every turn and nothing is
    // dropped. Every read of a piece's Images[r] or Shadows[r] (drawing, hit
    // test, turning, shadows) goes through EnsurePieceImage or
    // EnsurePieceShadow first.
    void SetPieceImageMaker(TPieceImageMaker Maker) { FImageMaker = std::move(Maker); }
    bool HasPieceImageMaker() const { return bool(FImageMaker); }
    // Makes P's image of Rotation when it has none and a maker is set.
    void EnsurePieceImage(TPiece& P, uint8_t Rotation);
    // The same for its shadow; without a maker the board makes the shadow of
    // the piece's current turn itself.
    void EnsurePieceShadow(TPiece& P, uint8_t Rotation);

    // ---- routed input
    void MouseEvent(TPoint Point, int32_t Kind, int32_t Shift, int32_t Button) override;
    void KeyEvent(int32_t Key, int32_t Kind, int32_t Shift) override;
    void MouseDown(TQXLayerButton Button, TShiftState Shift, int32_t X, int32_t Y, bool& Handled,
                   bool& NeedsRepaint) override;
    void MouseUp(TQXLayerButton Button, TShiftState Shift, int32_t X, int32_t Y, bool& Handled,
                 bool& NeedsRepaint) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y, bool& Handled, bool& NeedsRepaint) override;
    void KeyDown(uint16_t Key, TShiftState Shift, bool& Handled, bool& NeedsRepaint) override;

    // The control's own hit test and stacking among its siblings stay
    // reachable beside the pieces' ones.
    using TQXAppControlLayerItem::BringToFront;
    using TQXAppControlLayerItem::HitTest;

    // ---- geometry and groups
    TRect CellRect(int32_t Row, int32_t Col) const;
    TRotatedOffset RotatedOffset(int32_t Row, int32_t Col) const;
    // The same for the piece turned by Rotation.
    TRotatedOffset RotatedOffset(int32_t Row, int32_t Col, uint8_t Rotation) const;
    bool IsAdjacent(const TPiece& A, const TPiece& B) const;
    bool IsConnected(const TPiece& A, const TPiece& B) const;
    // The topmost visible piece whose pixel under (X, Y) is not transparent.
    TPiece* HitTest(int32_t X, int32_t Y);
    // Whether P (visible or not) has a pixel that is not transparent at (X, Y).
    bool PieceHit(TPiece& P, int32_t X, int32_t Y);
    // A neighbour P fits beside within Magnet; sets Joined on both.
    bool FindSnap(TPiece& P, int32_t& EX, int32_t& EY);

    // ---- stacking
    void InitZOrder();
    void BringToFront(int32_t Col, int32_t Row);
    void BringToFront(const TPiece& P) { BringToFront(P.Col, P.Row); }
    // The stack made at once as BringToFront of each cell (Row * columns +
    // Col) from the last to the first would make it: the first on top, the
    // pieces not named below them in their order.
    void StackFromTop(const std::vector<int32_t>& Cells);

    // ---- interaction steps
    void PickPiece(TPiece& P);
    void SelectGroup(TPiece& P);
    void SelectMarked();
    void MarkGroup(TPiece& P);
    void MarkInRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    void ClearTransientFlags();
    void ClearBand();
    int32_t SnapSelected();
    void Settle();
    void KeepGroupOnBoard(TPiece& S);
    // A loose piece more than half beyond the left or top edge, or placed
    // beyond the right or bottom edge, is brought back (half of it showing).
    void KeepPieceOnBoard(TPiece& P);
    // Every loose piece and every group back onto the board, after the board
    // changed its size.
    void KeepPiecesOnBoard();
    // Until the player or an aid has moved anything, the board's new size
    // takes the deal along: the loose pieces spread over it as they were
    // spread over the old size (OldWidth x OldHeight).
    void SpreadDeal(int32_t OldWidth, int32_t OldHeight);
    // A press has acted on the board or an aid has run since Start.
    bool Played() const { return FPlayed; }
    void Drop();
    void StartRotation(TPiece& P, int32_t X, int32_t Y);
    // Sender is the timer when one piece turns animated, nullptr to finish
    // every turn at once.
    void RotationTick(TObject* Sender);
    void FinishRotation(TPiece& P);
    void ShowBoardMenu(int32_t X, int32_t Y);

    // ---- solving and winning
    void CheckWin();
    void DoWin();
    void AutoMoveTick(TObject* Sender);

    // ---- counts
    int32_t SelectedCount() const;
    int32_t MarkedCount() const;
    int32_t RotatingCount() const;
    int32_t AutoMovingCount() const;
    bool IsBusy() const { return RotatingCount() > 0 || AutoMovingCount() > 0; }

    // ---- state
    // Whoever may change pieces through these makes the board look at every
    // piece again at its next query (see PiecesChanged).
    TPieces& Pieces() {
        PiecesChanged();
        return FPieces;
    }
    const TPieces& Pieces() const { return FPieces; }
    TPiece& Piece(int32_t Col, int32_t Row) {
        PiecesChanged();
        return FPieces[size_t(Row)][size_t(Col)];
    }
    const TPiece& Piece(int32_t Col, int32_t Row) const { return FPieces[size_t(Row)][size_t(Col)]; }
    // The board's indexes of its pieces (their places, the stacking order and
    // who is carried, marked, turning or moving) are made again from the
    // pieces when next asked: after pieces were changed from outside through
    // a reference kept from before.
    void PiecesChanged() { FGridStale = FFlagsStale = true; }

    // ---- the indexes (tests compare them with plain walks)
    // The cells whose image (as turned) meets Area, in no particular order.
    void CellsIn(const TRect& Area, std::vector<int32_t>& Out);
    // Cell's place in the stacking order (0 on top), -1 when it is not in it.
    int32_t StackRank(int32_t Cell);
    // The cells that are carried, marked, turning or moving, row by row.
    const std::vector<int32_t>& FlaggedCells();
    // What the last paints kept (empty when nothing is).
    const TBoardLayer& RestingLayer() const { return FRestingLayer; }
    const TBoardLayer& CarriedLayer() const { return FCarriedLayer; }
    // The zoomed board's kept tiles of resting pieces (nullptr before the
    // first zoomed paint).
    const TBoardTiles* RestingTiles() const { return FTiles.get(); }
    int32_t ColCount() const { return FColCount; }
    int32_t RowCount() const { return FRowCount; }
    const TZPos& ZOrder() const { return FZOrder; }
    bool Won() const { return FWon; }
    uint8_t ClickCount() const { return FClickCount; }
    const int32_t* BandRect() const { return FBandRect; }
    int32_t LastPickedCol() const { return FLastPickedCol; }
    int32_t LastPickedRow() const { return FLastPickedRow; }
    int32_t LastMouseX() const { return FLastMouseX; }
    int32_t LastMouseY() const { return FLastMouseY; }
    TQXThreadTimer& AnimationTimer() { return *FAnimationTimer; }
    const uint8_t* BlurTable() const { return FBlurTable.data(); }

    // ---- settings, set by the application after SetPieces
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    bool DragMode = true;
    uint8_t Magnet = 6;
    // A photo board's marked pieces framed in this colour (and a thin outer
    // line in MarkOutline when it is set); 0: only see-through, as before.
    TColor32 MarkColour = 0;
    TColor32 MarkOutline = 0;
    bool NoRotation = false;
    uint8_t ShadowLevel = 0;
    uint8_t RotationStep = 10;
    uint8_t AutoMoveStep = 15;
    // The join flash (photo boards only).
    bool SnapAnimation = false;
    // A drop that does not join and hides most of a loose resting piece
    // (kBuriedShare of it) moves that piece the least way that shows it
    // again (photo boards only); see SpreadAfterDrop.
    bool SpreadBuried = false;
    static constexpr double kBuriedShare = 0.65, kShownShare = 0.2;
    // Where the solved picture is shown on the board (the guide's place): the
    // solving aids assemble the pieces there.
    TPoint PictureOrigin{0, 0};
    TNotifyEvent OnWin;

protected:
    // Sends a notification to the application (message 1024).
    void Notify(int32_t Value1, int32_t Value2);
    // The board's repaint.
    void Repaint();
    // Repaints only Area (buffer coordinates): what a move changed.
    void RepaintArea(const TRect& Area);
    // The carried pieces with their shadows, and the band, in buffer
    // coordinates (empty when there are none).
    TRect CarriedBounds() const;
    TRect BandBounds() const;
    IQXJigsawBoardHost* Host() const { return FHost; }

    // Draw into FTarget, the board's top-left at FOrigin.
    void DrawPiece(TPiece& P, uint8_t MasterAlpha);
    void DrawMark(const TPiece& P);
    void DrawShadow(TPiece& P);
    void MakeShadow(TPiece& P);
    void DrawTurningPiece(TPiece& P);

    // Tells OnPuzzleChanged, and records the change as a step back.
    void PuzzleChanged();
    // Tells OnPuzzleChanged of a change of the view only: no step.
    void ViewChanged();
    // The present state becomes the one the next step starts from: after
    // changes the board makes itself, which are no step.
    void TakeBaseline();
    // A step from that state to the present one, if they differ (nothing
    // while pieces are carried or moving).
    void RecordChange();

    // ---- the view's share of the rules and the painting (BoardView.cpp,
    // BoardViewPainter.cpp)
    // Whether painting goes through a zoom other than 1.
    bool Zoomed() const { return FViewEnabled && FView.Zoom != 1; }
    // At zoom 1 the board's top-left in client pixels (0, 0 without the view).
    TPoint ViewOffset() const;
    // The zoomed-board pixel (board pixels times the zoom) at client pixel
    // (0, 0). It moves by whole pixels, so that a pan moves every piece by
    // whole pixels and each keeps its samples.
    TPoint ZoomedOrigin() const;
    // The distance within which a dropped piece snaps, in board pixels:
    // Magnet screen pixels at the view's zoom.
    double SnapDistance() const;
    // The view takes the given zoom and centre (clamped); the carried pieces
    // keep under the pointer; tells OnViewChanged and OnPuzzleChanged (no
    // undo step).
    void ChangeView(TBoardView View);
    // Grows the board to the right and down so that Area (board
    // coordinates) lies a cell inside it.
    bool GrowAround(const TRect& Area);
    // The board pixels of the carried pieces (as turned), empty for none.
    TRect CarriedBoardArea() const;
    // The view's input: false when the event is not the view's (the play
    // rules get it).
    bool ViewMouseEvent(TPoint Client, int32_t Kind, int32_t Button);
    bool ViewKeyDown(uint16_t Key, TShiftState Shift);
    // The client pixels P covers at the view's zoom (drawn at LeftX..RightX,
    // TopY..BottomY of the control); its shadow is Offset further.
    TRect ZoomedPieceRect(const TPiece& P) const;
    // The same in zoomed-board pixels, whatever the view's offset.
    TRect ZoomedBoardRect(const TPiece& P) const;
    int32_t ZoomedShadowOffset() const;
    // The zoomed paint's resting pieces from the kept tiles; false when the
    // pieces are to be drawn one by one (the first paint at a zoom).
    bool PaintRestingTiles();
    // A resting P's image, or its shadow, sampled at the zoom for the
    // zoomed-board pixels At (its ZoomedBoardRect).
    const TScaledImage& RestingSamples(TPiece& P, bool Shadow, const TRect& At);
    // P's image, or its shadow, sampled at the zoom and blended.
    void DrawZoomedImage(TPiece& P, bool Shadow, uint8_t MasterAlpha);
    void DrawZoomedPiece(TPiece& P, uint8_t MasterAlpha);
    void DrawZoomedShadow(TPiece& P);
    // Inside a carried group the pieces beside and below cover a piece's
    // shadow: a zoomed paint leaves it out, so the group's seams look as
    // they do at rest.
    bool ShadowCovered(const TPiece& P) const;
    void DrawZoomedTurningPiece(TPiece& P);
    TRect ZoomedCarriedBounds() const;
    TRect ViewBandBounds() const;
    void ShowMenuAt(TPoint Client);
    // The keyboard's share of the rules (BoardKeys.cpp): false when the key
    // is not the cursor's.
    bool CursorKeyDown(uint16_t Key, TShiftState Shift);
    // The cursor's corner marks, in buffer coordinates (empty while hidden).
    TRect KeyCursorBounds() const;
    void DrawKeyCursor();
    // Starts P's group turning a quarter clockwise about (X, Y), animated.
    void BeginTurn(TPiece& P, int32_t X, int32_t Y);
    // The join flash's share (BoardJoinFlash.cpp): lights the new seams of
    // the pieces in Carried (cells) just dropped, one frame, and the paint.
    void StartJoinFlash(const std::vector<int32_t>& Carried);
    void JoinFlashTick();
    void DrawJoinFlash();

private:
    IQXJigsawBoardHost* FHost = nullptr;
    TPieceImageMaker FImageMaker;
    // With a maker: frees P's images and shadows of every turn but Keep.
    void DropOtherTurns(TPiece& P, int Keep);
    bool FViewEnabled = false;
    int32_t FBoardWidth = 0, FBoardHeight = 0;
    TBoardView FView;
    // Where the pointer was last over the control, in client pixels.
    TPoint FClientPointer{-1, -1};
    bool FPointerKnown = false;
    // A press of the right or middle button on the empty board: a pan once
    // it moves, the board menu when it is released where it was pressed.
    bool FPanPressed = false, FPanMoved = false;
    TPoint FPanStart;
    TBoardView FPanView;
    // A band is being dragged (its corners may lie anywhere on the board).
    bool FBanding = false;
    // The view shows all since FitAll: a new control size fits again.
    bool FFitted = false;
    std::unique_ptr<TScaledPieceImages> FScaled;
    std::unique_ptr<TBoardTiles> FTiles;
    template <class TSource> void TakePieces(TSource&& Source, int32_t Cols, int32_t Rows);
    template <class F> void ForEachPiece(F&& f);
    template <class F> void ForEachPiece(F&& f) const;
    // Each visible carried piece, row by row.
    template <class F> void ForEachCarried(F&& f) const;
    TPiece* PieceAt(const TZEntry& E) { return &FPieces[E.Row][E.Col]; }
    TPiece& CellPiece(int32_t Cell) { return FPieces[size_t(Cell / FColCount)][size_t(Cell % FColCount)]; }

    // ---- the indexes, each made again from the pieces when marked stale
    // The pieces' images (as turned) in board pixels.
    TPieceGrid FGrid;
    bool FGridStale = true;
    void EnsureGrid();
    // After P's place or turn changed (nothing while the grid is stale).
    void PieceMoved(const TPiece& P);
    // Every piece may have moved.
    void PositionsChanged() { FGridStale = true; }
    // Each cell's place in FZOrder (INT32_MAX when not in it).
    std::vector<int32_t> FRank;
    bool FRankStale = true;
    void EnsureRanks();
    // The cells with Selected, Marked, Rotating or AutoMoving set, row-major,
    // and how many of each.
    mutable std::vector<int32_t> FFlagged;
    mutable int32_t FSelectedN = 0, FMarkedN = 0, FRotatingN = 0, FAutoMovingN = 0;
    mutable bool FFlagsStale = true;
    void EnsureFlags() const;
    // After a transient flag of any piece changed.
    void FlagsChanged() { FFlagsStale = true; }
    // The cells in FZOrder whose image meets Area into Out, from the bottom
    // of the stack up.
    void StackIn(const TRect& Area, std::vector<int32_t>& Out);
    std::vector<int32_t> FPaintWalk, FTileWalk, FFlaggedWalk; // a paint's, its tiles', its flagged
    std::vector<int32_t> FWalkCells;                          // a copy of cells for walks that change them
    // Settle and KeepPiecesOnBoard keep each group on the board once a pass
    // (KeepGroupOnBoard leaves the group in FPending).
    std::vector<uint32_t> FGroupsKept;
    uint32_t FGroupPass = 0;
    void NewGroupPass();
    void KeepGroupOnBoardOnce(TPiece& S);
    // While FFrontsLater, the pieces a group walk brings to the front are
    // listed in FFronts instead, to be stacked at once by BringAllToFront.
    std::vector<int32_t> FFronts;
    bool FFrontsLater = false;
    void Front(const TPiece& P);
    void BringAllToFront(std::vector<int32_t>& Cells);
    // Moves the carried pieces by (DX, DY).
    void MoveCarried(int32_t DX, int32_t DY);
    // A group walk's visits: a cell is visited when its stamp is FGroupStamp.
    std::vector<uint32_t> FGroupVisits;
    uint32_t FGroupStamp = 0;
    // The cells of S's group into FPending (S first) without a walk of the
    // whole board.
    const std::vector<int32_t>& GroupOf(TPiece& S);
    // The grid neighbours of P in the order above, below, left, right.
    int Neighbours(const TPiece& P, TPiece* Out[4]);
    // The cells of S's group into FPending (S first), marking them in Visited.
    void CollectGroup(TPiece& S, std::vector<uint8_t>& Visited);
    // Whether P's image, turned by Rotation, lies wholly on the board at (X, Y).
    bool FitsOnBoard(const TPiece& P, int32_t X, int32_t Y, uint8_t Rotation) const;
    // Whether a joined piece outside N's group lies over the middle of P's
    // image placed at At beside N.
    bool CoveredByOtherGroup(const TPiece& P, TPoint At, TPiece& N);
    // Where P belongs beside N when both have N's rotation.
    TPoint PlaceBeside(const TPiece& P, const TPiece& N) const;
    // Sends the pieces in Cells to their solved places relative to Origin.
    void SendHome(const std::vector<int32_t>& Cells, TPoint Origin);
    void StartAutoMove();
    // Once every piece is joined: the smallest group that is not yet in its
    // place goes there (false when nothing is left to move).
    bool SolveOneGroup();

    TPieces FPieces;
    int32_t FColCount = 0;
    int32_t FRowCount = 0;
    TZPos FZOrder;
    int32_t FLastPickedCol = -1;
    int32_t FLastPickedRow = -1;
    int32_t FLastMouseX = 0;
    int32_t FLastMouseY = 0;
    int32_t FBandRect[4] = {-1, -1, -1, -1};
    bool FWon = false;
    bool FPlayed = false;
    uint8_t FClickCount = 0;
    std::unique_ptr<TQXThreadTimer> FAnimationTimer;
    std::vector<uint8_t> FBlurTable;

    // Working objects reused by every draw.
    TBitmap32 FScratch; // decoded piece image
    TBitmap32 FShadow;
    std::vector<TColor32> FShadowPixels; // a shadow's rows made up to be blended
    TBitmap32 FCanvas;                   // a turning piece
    TAffineTransformation FTransformation;
    std::vector<int32_t> FPending; // cells still to visit in group walks
    std::vector<uint8_t> FVisited;
    std::vector<int32_t> FColumns; // a moving zoomed piece's image column per client column
    std::vector<TColor32> FRow;    // and its row as sampled
    TRect FPainted;                // what the last paint drew, in buffer coordinates
    TPoint FOrigin;                // the board's top-left in the buffer while painting
    TBitmap32* FTarget = nullptr;  // what the draws go into: the buffer or a layer
    // While a zoomed paint runs: the board pixels that can reach the buffer,
    // with room for rounding and the shadow, so that the pieces off it are
    // passed over at the cost of four comparisons.
    TRect FZoomCull;
    bool FZoomCulling = false;

    // Undo: the state since the last step, and a scratch copy.
    TPuzzleHistory FHistory;
    TPieceStates FBefore, FStates;
    bool FWonBefore = false;
    TPoint FPointer{INT32_MIN, INT32_MIN}; // none yet
    int32_t FKeyCursor = -1;
    bool FKeyCarrying = false;
    TPiece* CursorPiece();
    // The cursor moved from the piece whose marks covered Before.
    void CursorMoved(const TRect& Before);
    void WalkCursor(int DX, int DY);
    void JumpGroup(bool Forward);
    void KeyPickOrDrop();
    void KeyCarry(int DX, int DY, bool Far);
    void KeyTurn(bool Back);
    // Pans so that the cursor's piece shows whole (as far as it fits).
    void FollowCursor();
    // Whether the aids may change the board now.
    bool AidsReady() const;
    // Pieces connected to no neighbour.
    bool Loose(const TPiece& P);
    // After a drop of Dropped (cells) that joined nothing: each loose piece
    // it hides kBuriedShare of or more moves, by the least distance, to where
    // the drop hides at most kShownShare of it, inside the board, onto no
    // other piece when there is such a place (the nearer side away from the
    // drop first); at most a few pieces, none farther than twice its size.
    void SpreadAfterDrop(const std::vector<int32_t>& Dropped);
    // One such piece; false when it stays.
    bool NudgeAside(TPiece& P, const std::vector<uint8_t>& Dropped, TPoint Away);
    bool StepHistory(bool Forward);
    // Moves the pieces of each item (Members, cells) as its box moved from
    // Before to Items' box, brings them to the front, and makes it a step.
    void PlaceArranged(const std::vector<TRect>& Before, const std::vector<TArrangeItem>& Items,
                       const std::vector<std::vector<int32_t>>& Members);

    // The resting pieces, and the carried group relative to its first
    // piece, kept from paint to paint while they stay the same.
    struct TLayerRun {
        TBoardLayer::TKey Key;
        std::vector<TRect> Rects; // what each draw covers, in layer coordinates: the board's less Offset
    };
    const TLayerRun& LayerRun(bool Carried, TPoint Offset);
    TLayerRun FLayerRun;
    // Shows Layer with its origin at Offset on the board, kept or made
    // by Draw now; false when Draw must draw into the buffer instead.
    template <class F> bool PaintLayer(TBoardLayer& Layer, TPoint Offset, const TLayerRun& Run, F&& Draw);
    TBoardLayer FRestingLayer, FCarriedLayer;

    // A lit piece: where it lay when the flash began (moved, it goes dark)
    // and its alphas less what is drawn over it, in board pixels.
    struct TFlashPiece {
        int32_t Cell = 0;
        int32_t X = 0, Y = 0;
        uint8_t Rotation = 0;
        std::vector<uint8_t> Alpha;
    };
    struct TJoinFlash {
        int32_t Frame = -1;
        std::vector<TFlashPiece> Pieces;
    } FFlash;
    bool FlashStill(const TFlashPiece& F) const;
    // P's alphas as turned, row by row.
    void DecodeAlpha(TPiece& P, std::vector<uint8_t>& Alpha);
    uint64_t FPiecesGeneration = 0; // a new set of pieces
    // The scaled images of the pieces a zoomed paint walks (Cells), made on
    // the workers at once the first time a level is painted for a set of
    // pieces (a resume's first frame makes every piece's).
    void PrepareScaledImages(const std::vector<int32_t>& Cells);
    int FPreparedLevel = -1;
    uint64_t FPreparedGeneration = 0;
    std::vector<std::pair<const TPiece*, int32_t>> FPreparing;
};

template <class F> void TQXCustomJigsawBoard::ForEachPiece(F&& f) {
    for (auto& row : FPieces)
        for (TPiece& p : row)
            f(p);
}
template <class F> void TQXCustomJigsawBoard::ForEachPiece(F&& f) const {
    for (const auto& row : FPieces)
        for (const TPiece& p : row)
            f(p);
}

template <class F> void TQXCustomJigsawBoard::ForEachCarried(F&& f) const {
    EnsureFlags();
    for (const int32_t c : FFlagged) {
        const TPiece& p = FPieces[size_t(c / FColCount)][size_t(c % FColCount)];
        if (p.Visible && p.Selected) f(p);
    }
}

class TQXJigsawBoard : public TQXCustomJigsawBoard {
public:
    const char* ClassName() const override { return "TQXJigsawBoard"; }
};
