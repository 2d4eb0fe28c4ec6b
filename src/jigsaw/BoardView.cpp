// The view of a board larger than the window: the transform between client
// and board pixels, zooming and panning, the view's input, and the board
// growing under pieces dropped near its edge. Package games never enable it.
#include "jigsaw/uQXJigsawBoard.h"

#include <algorithm>
#include <cmath>

#include "gui/uQXGraphicEngine.h"
#include "jigsaw/BoardTiles.h"
#include "jigsaw/ScaledPieceImages.h"
#include "platform/WorkerPool.h"

namespace {

// Below fit all, by this much, so the board's edge can be seen with room.
constexpr double kBelowFit = 0.75;
// Whatever the board, the view can always go out to this zoom.
constexpr double kAlwaysOut = 1.0 / 32;
// A right or middle press turns into a pan once it has moved this far.
constexpr int32_t kPanSlop = 3;
// The arrow keys move the view by this part of the client area.
constexpr int32_t kArrowPart = 8;

} // namespace

// ---------------------------------------------------------------- the transform

TPoint TQXCustomJigsawBoard::ZoomedOrigin() const {
    if (!FViewEnabled) return TPoint{0, 0};
    auto whole = [](double V) { return int32_t(std::clamp(std::floor(V + 0.5), -2e9, 2e9)); };
    return TPoint{whole(FView.CentreX * FView.Zoom - Width() / 2.0),
                  whole(FView.CentreY * FView.Zoom - Height() / 2.0)};
}

TPoint TQXCustomJigsawBoard::ViewOffset() const {
    // at zoom 1 the board's pixels are the zoomed board's
    const TPoint o = ZoomedOrigin();
    return TPoint{-o.X, -o.Y};
}

TPoint TQXCustomJigsawBoard::ClientToBoard(TPoint Client) const {
    if (!FViewEnabled) return Client;
    const TPoint o = ZoomedOrigin();
    if (FView.Zoom == 1) return TPoint{Client.X + o.X, Client.Y + o.Y};
    // The board point at the middle of the client pixel.
    const double bx = (double(Client.X) + o.X + 0.5) / FView.Zoom;
    const double by = (double(Client.Y) + o.Y + 0.5) / FView.Zoom;
    auto clamp = [](double v) {
        return int32_t(std::clamp(std::floor(v), -2.0 * kMaxBoardCoordinate, 2.0 * kMaxBoardCoordinate));
    };
    return TPoint{clamp(bx), clamp(by)};
}

void TQXCustomJigsawBoard::BoardToClient(double BX, double BY, double& CX, double& CY) const {
    if (!FViewEnabled) {
        CX = BX;
        CY = BY;
        return;
    }
    const TPoint o = ZoomedOrigin();
    CX = BX * FView.Zoom - o.X;
    CY = BY * FView.Zoom - o.Y;
}

double TQXCustomJigsawBoard::SnapDistance() const {
    if (!FViewEnabled) return Magnet;
    return Magnet / FView.Zoom;
}

// ---------------------------------------------------------------- zoom and pan

void TQXCustomJigsawBoard::EnableView(int32_t BoardWidth, int32_t BoardHeight) {
    FViewEnabled = true;
    FBoardWidth = std::clamp(BoardWidth, 1, kMaxBoardCoordinate);
    FBoardHeight = std::clamp(BoardHeight, 1, kMaxBoardCoordinate);
    if (!FScaled) FScaled = std::make_unique<TScaledPieceImages>();
    PositionsChanged();
    FView = TBoardView{std::clamp(FitZoom(), kMinBoardZoom, kMaxBoardZoom), FBoardWidth / 2.0,
                       FBoardHeight / 2.0};
    FFitted = true;
    Repaint();
    TakeBaseline();
    if (OnViewChanged) OnViewChanged(this);
}

void TQXCustomJigsawBoard::PrepareScaledImages(const std::vector<int32_t>& Cells) {
    const int level = TScaledPieceImages::LevelFor(FView.Zoom);
    if (level == FPreparedLevel && FPreparedGeneration == FPiecesGeneration) return;
    FPreparedLevel = level;
    FPreparedGeneration = FPiecesGeneration;
    FPreparing.clear();
    for (const int32_t c : Cells)
        if (CellPiece(c).Visible) FPreparing.emplace_back(&CellPiece(c), c);
    FScaled->Prepare(FPreparing, level, SharedWorkerPool());
    FPreparing.clear();
}

void TQXCustomJigsawBoard::SetBoardSize(int32_t BoardWidth, int32_t BoardHeight) {
    if (!FViewEnabled) return;
    FBoardWidth = std::clamp(BoardWidth, 1, kMaxBoardCoordinate);
    FBoardHeight = std::clamp(BoardHeight, 1, kMaxBoardCoordinate);
    PositionsChanged();
    Repaint();
    if (OnViewChanged) OnViewChanged(this);
}

double TQXCustomJigsawBoard::FitZoom() const {
    if (!FViewEnabled || FBoardWidth <= 0 || FBoardHeight <= 0 || Width() <= 0 || Height() <= 0) return 1;
    return std::min(double(Width()) / FBoardWidth, double(Height()) / FBoardHeight);
}

double TQXCustomJigsawBoard::MinZoom() const {
    return std::clamp(std::min(kAlwaysOut, FitZoom() * kBelowFit), kMinBoardZoom, kMaxBoardZoom);
}

void TQXCustomJigsawBoard::ChangeView(TBoardView View) {
    if (!FViewEnabled) return;
    if (!std::isfinite(View.Zoom) || !std::isfinite(View.CentreX) || !std::isfinite(View.CentreY)) return;
    View.Zoom = std::clamp(View.Zoom, MinZoom(), MaxZoom());
    View.CentreX = std::clamp(View.CentreX, 0.0, double(FBoardWidth));
    View.CentreY = std::clamp(View.CentreY, 0.0, double(FBoardHeight));
    FFitted = false;
    if (View == FView) return;
    // What is carried stays under the pointer, the band's loose corner too.
    FView = View;
    // at 100% the tiles are not used: their memory goes
    if (FTiles && !Zoomed()) FTiles->Clear();
    if (FPointerKnown) {
        const TPoint after = ClientToBoard(FClientPointer);
        if (SelectedCount() > 0 && RotatingCount() == 0) {
            MoveCarried(after.X - FLastMouseX, after.Y - FLastMouseY);
            FLastMouseX = after.X;
            FLastMouseY = after.Y;
        } else if (FBanding) {
            FBandRect[2] = FLastMouseX = after.X;
            FBandRect[3] = FLastMouseY = after.Y;
        }
    }
    Repaint();
    if (OnViewChanged) OnViewChanged(this);
    // kept by a save, but no step to undo
    ViewChanged();
}

void TQXCustomJigsawBoard::SetView(const TBoardView& View) {
    ChangeView(View);
}

void TQXCustomJigsawBoard::FitAll() {
    if (!FViewEnabled) return;
    ChangeView(TBoardView{std::clamp(FitZoom(), kMinBoardZoom, kMaxBoardZoom), FBoardWidth / 2.0,
                          FBoardHeight / 2.0});
    FFitted = true;
}

void TQXCustomJigsawBoard::ZoomAt(TPoint Client, double Factor) {
    if (!FViewEnabled || !(Factor > 0) || !std::isfinite(Factor)) return;
    const double zoom = std::clamp(FView.Zoom * Factor, MinZoom(), MaxZoom());
    // The board point under the client point before is under it after.
    const double px = Client.X + 0.5 - Width() / 2.0, py = Client.Y + 0.5 - Height() / 2.0;
    const double bx = px / FView.Zoom + FView.CentreX, by = py / FView.Zoom + FView.CentreY;
    ChangeView(TBoardView{zoom, bx - px / zoom, by - py / zoom});
}

void TQXCustomJigsawBoard::ZoomIn() {
    ZoomAt(TPoint{Width() / 2, Height() / 2}, kZoomStep);
}

void TQXCustomJigsawBoard::ZoomOut() {
    ZoomAt(TPoint{Width() / 2, Height() / 2}, 1 / kZoomStep);
}

void TQXCustomJigsawBoard::ToggleCloseUp(TPoint Client) {
    if (!FViewEnabled) return;
    // Anything short of 100% counts as the overview.
    if (FView.Zoom < 1)
        ZoomAt(Client, 1 / FView.Zoom);
    else
        FitAll();
}

void TQXCustomJigsawBoard::ToggleCloseUp() {
    const bool over = FPointerKnown && FClientPointer.X >= 0 && FClientPointer.Y >= 0 &&
                      FClientPointer.X < Width() && FClientPointer.Y < Height();
    ToggleCloseUp(over ? FClientPointer : TPoint{Width() / 2, Height() / 2});
}

void TQXCustomJigsawBoard::PanBy(int32_t DX, int32_t DY) {
    if (!FViewEnabled) return;
    ChangeView(TBoardView{FView.Zoom, FView.CentreX + DX / FView.Zoom, FView.CentreY + DY / FView.Zoom});
}

void TQXCustomJigsawBoard::MouseWheel(TPoint Client, int32_t Delta, int32_t) {
    if (!FViewEnabled || Delta == 0) return;
    FClientPointer = Client;
    FPointerKnown = true;
    ZoomAt(Client, std::pow(kZoomStep, Delta / 120.0));
}

void TQXCustomJigsawBoard::ZoomGesture(TPoint Client, double Factor) {
    if (!FViewEnabled) return;
    FClientPointer = Client;
    FPointerKnown = true;
    ZoomAt(Client, Factor);
}

// ---------------------------------------------------------------- input

bool TQXCustomJigsawBoard::ViewMouseEvent(TPoint Client, int32_t Kind, int32_t Button) {
    FClientPointer = Client;
    FPointerKnown = true;
    switch (Kind) {
    case gmkPress:
        // Right or middle on the empty board: a pan, or the menu if it does
        // not move. On a piece it turns it as ever.
        if (Button == gmbLeft || RunState() != lsRunning || IsBusy()) return false;
        if (const TPoint b = ClientToBoard(Client); HitTest(b.X, b.Y) == nullptr) {
            FPanPressed = true;
            FPanMoved = false;
            FPanStart = Client;
            FPanView = FView;
            return true;
        }
        return false;
    case gmkMove:
        if (!FPanPressed) return false;
        if (!FPanMoved && std::abs(Client.X - FPanStart.X) + std::abs(Client.Y - FPanStart.Y) < kPanSlop)
            return true;
        FPanMoved = true;
        ChangeView(TBoardView{FView.Zoom, FPanView.CentreX - (Client.X - FPanStart.X) / FView.Zoom,
                              FPanView.CentreY - (Client.Y - FPanStart.Y) / FView.Zoom});
        return true;
    case gmkRelease:
        if (!FPanPressed) return false;
        FPanPressed = false;
        if (!FPanMoved) ShowMenuAt(FPanStart);
        return true;
    default:
        return false;
    }
}

bool TQXCustomJigsawBoard::ViewKeyDown(uint16_t Key, TShiftState Shift) {
    constexpr uint16_t kPlus = 0xBB, kMinus = 0xBD, kZero = '0';
    if (Shift & ssCtrl) {
        switch (Key) {
        case kPlus:
            ZoomIn();
            return true;
        case kMinus:
            ZoomOut();
            return true;
        case kZero:
            FitAll();
            return true;
        default:
            return false;
        }
    }
    if (Key == VK_SPACE) {
        ToggleCloseUp();
        return true;
    }
    // The arrows pan unless pieces are carried.
    if (SelectedCount() > 0) return false;
    const int32_t sx = std::max(1, Width() / kArrowPart), sy = std::max(1, Height() / kArrowPart);
    switch (Key) {
    case VK_LEFT:
        PanBy(-sx, 0);
        return true;
    case VK_RIGHT:
        PanBy(sx, 0);
        return true;
    case VK_UP:
        PanBy(0, -sy);
        return true;
    case VK_DOWN:
        PanBy(0, sy);
        return true;
    default:
        return false;
    }
}

void TQXCustomJigsawBoard::ShowMenuAt(TPoint Client) {
    IPopupMenu* menu = GraphicEngine().PopupMenu();
    if (!menu) return;
    const TRect screen = ScreenRect();
    TPoint p{screen.Left + Client.X, screen.Top + Client.Y};
    if (IQXJigsawBoardHost* host = Host()) p = host->ClientToScreen(p);
    menu->Popup(p.X, p.Y);
}

// ---------------------------------------------------------------- growing

TRect TQXCustomJigsawBoard::CarriedBoardArea() const {
    TRect area;
    ForEachCarried([&](const TPiece& p) {
        const int r = p.Rotation & 3;
        area = UnionRect(area, TRect{p.X, p.Y, p.X + p.ImageWidth(r), p.Y + p.ImageHeight(r)});
    });
    return area;
}

bool TQXCustomJigsawBoard::GrowAround(const TRect& Area) {
    if (!FViewEnabled || Area.IsEmpty()) return false;
    // A cell of room beyond what was dropped: growing by two at a time keeps
    // a piece dropped at the new edge from growing it again at once. Board
    // positions start at 0 (in a save and in the undo steps alike), so it
    // grows to the right and down only; beyond the left and top edges the
    // pieces are brought back as on any board.
    const int64_t margin = std::max<int64_t>({CellWidth, CellHeight, 1});
    int64_t right = FBoardWidth, bottom = FBoardHeight;
    if (Area.Right > right - margin) right = std::min<int64_t>(Area.Right + 2 * margin, kMaxBoardCoordinate);
    if (Area.Bottom > bottom - margin)
        bottom = std::min<int64_t>(Area.Bottom + 2 * margin, kMaxBoardCoordinate);
    if (right <= FBoardWidth && bottom <= FBoardHeight) return false;
    FBoardWidth = int32_t(std::max<int64_t>(right, FBoardWidth));
    FBoardHeight = int32_t(std::max<int64_t>(bottom, FBoardHeight));
    PositionsChanged();
    if (OnViewChanged) OnViewChanged(this);
    return true;
}
