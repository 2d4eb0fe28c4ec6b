// A board driven headless: synthetic pieces (flat-edged cells, opaque with
// transparent 3x3 corners, a distinct colour per cell), a recording
// application and a timer ticked by hand.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fakes/FakeGui.h"
#include "fakes/FakeServices.h"
#include "gui/uQXGUIShapeControl.h"
#include "gui/uQXGUIWorkspace.h"
#include "gui/uQXGraphicEngine.h"
#include "jigsaw/uQXJigsawBoard.h"
#include "pieces/uRLE.h"

inline TColor32 CellColour(int Col, int Row) {
    return Color32(uint8_t(40 + Col * 20), uint8_t(40 + Row * 20), 200);
}

inline TBitmap32 TurnClockwise(const TBitmap32& b) {
    TBitmap32 out(b.Height(), b.Width());
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            out.SetPixel(b.Height() - 1 - y, x, b.Pixel(x, y));
    return out;
}

// A piece of W x H pixels, opaque but for 3x3 transparent corners, coded for
// every rotation.
inline TPiece MakePiece(int Col, int Row, int W, int H) {
    TPiece p;
    p.Col = Col;
    p.Row = Row;
    p.Width = W;
    p.Height = H;
    p.PixelCount = W * H;
    TBitmap32 img(W, H);
    img.Clear(CellColour(Col, Row));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            img.SetPixel(x, y, 0);
            img.SetPixel(W - 1 - x, y, 0);
            img.SetPixel(x, H - 1 - y, 0);
            img.SetPixel(W - 1 - x, H - 1 - y, 0);
        }
    for (int r = 0; r < 4; ++r) {
        TRLE::EncodeRuns(img.Bits(), size_t(img.Width()) * img.Height() * 4, p.Images[r]);
        p.ImageSizes[r] = int32_t(p.Images[r].size());
        img = TurnClockwise(img);
    }
    return p;
}

// Cols x Rows cells of CW x CH, each at its solved place.
inline TPieces MakeGrid(int Cols, int Rows, int CW, int CH) {
    TPieces grid(size_t(Rows), std::vector<TPiece>(size_t(Cols), TPiece{}));
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            TPiece p = MakePiece(c, r, CW, CH);
            p.HomeX = p.X = c * CW;
            p.HomeY = p.Y = r * CH;
            grid[size_t(r)][size_t(c)] = std::move(p);
        }
    return grid;
}

struct TNote {
    int32_t Msg, V1, V2;
    friend bool operator==(const TNote&, const TNote&) = default;
};

class TFakeJigsawApp : public TQXNotificationReceiver, public IQXJigsawBoardHost {
public:
    void SendNotification(int32_t Msg, int32_t& V1, int32_t& V2) override { Sent.push_back({Msg, V1, V2}); }
    void StopAllSounds() override { Calls.push_back("StopAllSounds"); }
    void HandleNotification(int32_t Msg, int32_t& V1, int32_t& V2) override {
        Calls.push_back("HandleNotification");
        Handled.push_back({Msg, V1, V2});
    }
    void InvalidateClientArea() override { Calls.push_back("InvalidateClientArea"); }
    TPoint ClientToScreen(TPoint P) override { return TPoint{P.X + 1000, P.Y + 2000}; }

    int Count(int32_t V1, int32_t V2) const {
        int n = 0;
        for (const TNote& s : Sent)
            n += s.Msg == 1024 && s.V1 == V1 && s.V2 == V2;
        return n;
    }

    std::vector<TNote> Sent, Handled;
    std::vector<std::string> Calls;
};

class BoardTest : public ::testing::Test {
protected:
    static constexpr int kW = 400, kH = 300;

    // The fakes first: the board's timer hands its ticks to their main loop
    // and must go before it.
    TFakeServices Fakes;
    TFakeJigsawApp App;
    TQXGUIPtr<TQXJigsawBoard> Board = TQXGUIObject::CreateRoot<TQXJigsawBoard>();
    int Wins = 0;

    void SetUp() override {
        Board->SetSize(kW, kH);
        Board->SetApplication(&App);
        Board->SetHost(&App);
        Board->OnWin = [this](TObject* Sender) {
            EXPECT_EQ(Sender, Board.get());
            ++Wins;
        };
    }

    // Hands the grid over and runs the board.
    void Play(const TPieces& Grid, int CW, int CH) {
        Board->SetPieces(Grid, int(Grid.empty() ? 0 : Grid[0].size()), int(Grid.size()));
        Board->CellWidth = CW;
        Board->CellHeight = CH;
        Board->Start();
        Board->Restart();
    }

    TPiece& P(int Col, int Row) { return Board->Piece(Col, Row); }

    void Press(int X, int Y, int Button = gmbLeft, int Shift = 0) {
        Board->MouseEvent(TPoint{X, Y}, gmkPress, Shift, Button);
    }
    void Release(int X, int Y, int Button = gmbLeft) {
        Board->MouseEvent(TPoint{X, Y}, gmkRelease, 0, Button);
    }
    void Move(int X, int Y) { Board->MouseEvent(TPoint{X, Y}, gmkMove, 0, 0); }
    void Drag(int X, int Y, int DX, int DY) {
        Press(X, Y);
        Move(X + DX, Y + DY);
        Release(X + DX, Y + DY);
    }
    // One tick of the animation timer, by hand.
    void Tick() {
        TQXThreadTimer& t = Board->AnimationTimer();
        ASSERT_TRUE(t.Enabled());
        ASSERT_TRUE(bool(t.OnTimer));
        t.OnTimer(&t);
    }
};

// A board whose view is enabled: photo boards, zoomed and panned.
class ViewBoardTest : public BoardTest {
protected:
    int Changes = 0; // OnPuzzleChanged calls since View

    void View(int BoardW, int BoardH, double Zoom, double CX, double CY) {
        Board->EnableView(BoardW, BoardH);
        Board->SetView(TBoardView{Zoom, CX, CY});
        ASSERT_EQ(Board->View(), (TBoardView{Zoom, CX, CY}));
        Board->OnPuzzleChanged = [this](TObject*) { ++Changes; };
        Changes = 0;
    }
    // The client pixel whose middle is nearest the board point.
    TPoint At(double BX, double BY) const {
        double x, y;
        Board->BoardToClient(BX, BY, x, y);
        return TPoint{int(std::lrint(x - 0.5)), int(std::lrint(y - 0.5))};
    }
};

// The process-wide engine attached to a fake paint box while it lives.
struct TAttachedBoardEngine {
    TFakePaintBoxParent Parent;
    TFakePopupMenu Menu;
    TFakePaintBox* Box = nullptr;

    TAttachedBoardEngine(int Width, int Height) {
        GraphicEngine().Attach(Parent);
        Box = Parent.Last;
        GraphicEngine().SetSize(Width, Height);
        GraphicEngine().SetPopupMenu(&Menu);
    }
    ~TAttachedBoardEngine() {
        GraphicEngine().SetPopupMenu(nullptr);
        GraphicEngine().Detach();
    }
    TAttachedBoardEngine(const TAttachedBoardEngine&) = delete;
    TAttachedBoardEngine& operator=(const TAttachedBoardEngine&) = delete;

    TBitmap32& Buffer() { return Box->Buffer(); }
};

// A move repaints only what it changed: the buffer must then be exactly what
// a paint of everything, with no layers kept, gives. Goes on from the
// dirty-rect result, so that errors would pile up as on screen.
struct TRepaintCheck {
    TAttachedBoardEngine& Engine;
    TQXGUIControl& Root;

    void ExpectAsFullPaint(const std::string& Step) {
        const TBitmap32 partial = Engine.Buffer();
        const bool layers = SetBoardLayersEnabled(false);
        Root.Invalidate();
        SetBoardLayersEnabled(layers);
        const TBitmap32& full = Engine.Buffer();
        ASSERT_EQ(full.Width(), partial.Width());
        int differing = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < full.Height(); ++y)
            for (int x = 0; x < full.Width(); ++x)
                if (full.Pixel(x, y) != partial.Pixel(x, y) && differing++ == 0) firstX = x, firstY = y;
        EXPECT_EQ(differing, 0) << Step << ": first at (" << firstX << ", " << firstY << ")";
        Engine.Buffer() = partial;
    }

    // A move shows less than the whole buffer, unless what it changed spans
    // half of it or more (then everything is painted).
    struct TStep {
        int X, Y;
        bool Whole = false;
    };
    void MoveAndCompare(TQXJigsawBoard& Board, const std::vector<TStep>& Path, const std::string& What) {
        const TRect all = Engine.Buffer().BoundsRect();
        for (const TStep& at : Path) {
            Engine.Box->Invalidations.clear();
            Board.MouseEvent(TPoint{at.X, at.Y}, gmkMove, 0, gmbLeft);
            const std::string step =
                What + " at (" + std::to_string(at.X) + ", " + std::to_string(at.Y) + ")";
            ASSERT_FALSE(Engine.Box->Invalidations.empty()) << step;
            const TRect shown = Engine.Box->Invalidations.back();
            if (at.Whole)
                EXPECT_EQ(shown, all) << step;
            else
                EXPECT_LT(2 * int64_t(shown.Width()) * shown.Height(), int64_t(all.Width()) * all.Height())
                    << step;
            ExpectAsFullPaint(step);
        }
    }
};

// A scene painted through the attached engine: a workspace of the buffer's
// size, and a board that Lay puts in it.
struct TBoardScene {
    // The fakes first: the board's timer hands its ticks to their main loop.
    TFakeServices Fakes;
    TFakeJigsawApp App;
    TAttachedBoardEngine Engine;
    TQXGUIPtr<TQXGUIWorkspace> Root = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    TQXJigsawBoard* Board = nullptr;
    TQXGUIShapeControl* Back = nullptr;

    TBoardScene(int Width, int Height) : Engine(Width, Height) {}
    // A new workspace: an opaque Background over all of it and the board at
    // Place in front.
    void Lay(TColor32 Background, const TRect& Place) {
        const int w = Engine.Buffer().Width(), h = Engine.Buffer().Height();
        Root = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
        Root->SetSize(w, h);
        Back = TQXGUIObject::Create<TQXGUIShapeControl>(Root.get());
        Back->BackgroundColor = Background;
        Back->SetSize(w, h);
        Back->SendToBack();
        Board = TQXGUIObject::Create<TQXJigsawBoard>(Root.get());
        Board->SetApplication(&App);
        Board->SetHost(&App);
        Board->SetPosition(Place.Left, Place.Top);
        Board->SetSize(Place.Width(), Place.Height());
        static_cast<TQXGUIControl*>(Board)->BringToFront();
    }
};

// A left drag of the board's own input, in board coordinates.
inline void DragOnBoard(TQXCustomJigsawBoard& Board, int X, int Y, int DX, int DY) {
    bool handled = false, repaint = false;
    Board.MouseDown(TQXLayerButton::lbLeft, 0, X, Y, handled, repaint);
    Board.MouseMove(0, X + DX, Y + DY, handled, repaint);
    Board.MouseUp(TQXLayerButton::lbLeft, 0, X + DX, Y + DY, handled, repaint);
}
