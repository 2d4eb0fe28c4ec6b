// A move repaints only what it changed: the carried pieces' and the band's
// old and new places. The buffer must then be exactly what a paint of
// everything without kept layers would give, over a scene with something
// under the board (an opaque background and a translucent guide) and
// something over it.
#include "BoardTestSupport.h"

#include <string>

#include "gui/uQXGUIForm.h"
#include "gui/uQXGUIImage.h"
#include "gui/uQXGUIShapeControl.h"
#include "gui/uQXGUIWorkspace.h"

namespace {

constexpr int kW = 320, kH = 240, kCW = 40, kCH = 30;

class BoardDirtyPaint : public ::testing::Test, protected TBoardScene {
protected:
    BoardDirtyPaint() : TBoardScene(kW, kH) {}
    TQXGUIImage* guide = nullptr;
    TFakeTextRenderer Text;

    void SetUp() override {
        GraphicEngine().SetTextRenderer(&Text);
        Root->SetSize(kW, kH);
        auto* back = TQXGUIObject::Create<TQXGUIShapeControl>(Root.get());
        back->BackgroundColor = 0xFF7F7F7Fu;
        back->SetSize(kW, kH);
        back->SendToBack();
        // a translucent picture under the pieces, as the guide is
        guide = TQXGUIObject::Create<TQXGUIImage>(Root.get());
        guide->SetPosition(30, 20);
        guide->SetSize(200, 150);
        guide->Image.SetSize(200, 150);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                guide->Image.SetPixel(x, y,
                                      Color32(uint8_t(x), uint8_t(y), 90, uint8_t(100 + (x + y) % 120)));
        guide->Image.DrawMode = TDrawMode::dmBlend;
        guide->SetOpacity(150);
        static_cast<TQXGUIControl*>(guide)->BringToFront();
        Board = TQXGUIObject::Create<TQXJigsawBoard>(Root.get());
        Board->SetApplication(&App);
        Board->SetHost(&App);
        Board->SetPosition(10, 8);
        Board->SetSize(kW - 20, kH - 16);
        static_cast<TQXGUIControl*>(Board)->BringToFront();
        // something over the board, partly covering it
        auto* over = TQXGUIObject::Create<TQXGUIImage>(Root.get());
        over->SetPosition(220, 150);
        over->SetSize(80, 60);
        over->Image.SetSize(80, 60);
        over->Image.Clear(Color32(250, 240, 10, 120));
        over->Image.DrawMode = TDrawMode::dmBlend;
        static_cast<TQXGUIControl*>(over)->BringToFront();
        // a form with its caption, as the preview window is
        auto* form = TQXGUIObject::Create<TQXGUIForm>(Root.get());
        form->SetCaption("Preview");
        form->SetPosition(120, 120);
        form->SetSize(90, 60);
        static_cast<TQXGUIControl*>(form)->BringToFront();

        TPieces grid = MakeGrid(4, 3, kCW, kCH);
        // overlapping, one half over the board's right edge
        const int places[12][2] = {{5, 5},    {30, 12},   {70, 40},  {100, 20}, {140, 60},  {20, 90},
                                   {55, 100}, {120, 110}, {180, 30}, {210, 90}, {280, 150}, {150, 150}};
        for (int i = 0; i < 12; ++i) {
            TPiece& p = grid[size_t(i / 4)][size_t(i % 4)];
            p.X = places[i][0];
            p.Y = places[i][1];
            p.Rotation = uint8_t(i % 4);
        }
        Board->SetPieces(grid, 4, 3);
        Board->CellWidth = kCW;
        Board->CellHeight = kCH;
        Board->ShadowLevel = 3;
        Board->NoRotation = true;
        Board->Start();
        Board->Restart();
        Root->Invalidate();
    }

    // Board coordinates; the board sits at (10, 8) in the buffer.
    void TearDown() override { GraphicEngine().SetTextRenderer(nullptr); }

    void Mouse(int Kind, int X, int Y, int Shift = 0) {
        Board->MouseEvent(TPoint{X, Y}, Kind, Shift, gmbLeft);
    }

    TRepaintCheck Check{Engine, *Root.get()};
    using TStep = TRepaintCheck::TStep;
    void ExpectAsFullPaint(const std::string& Step) { Check.ExpectAsFullPaint(Step); }
    void MoveAndCompare(const std::vector<TStep>& Path, const std::string& What) {
        Check.MoveAndCompare(*Board, Path, What);
    }
};

TEST_F(BoardDirtyPaint, MovesRepaintOnlyTheirAreaAndMatchAFullPaint) {
    // one piece (the one at (70, 40)), under others at first, over the guide
    // and under the picture on top, then partly out of the board and back
    Mouse(gmkPress, 90, 55);
    ASSERT_EQ(Board->SelectedCount(), 1);
    MoveAndCompare({{95, 57},
                    {130, 80},
                    {200, 140},
                    {290, 200},
                    {305, 215},
                    {250, 180},
                    {60, 30, true},
                    {-5, -3},
                    {2, 4}},
                   "one piece");
    Mouse(gmkRelease, 2, 4);
    ExpectAsFullPaint("dropped");

    // two marked pieces carried as a group (the marked ones are see-through)
    Mouse(gmkPress, 145, 70, gssCtrl);
    Mouse(gmkRelease, 145, 70);
    Mouse(gmkPress, 40, 100, gssCtrl);
    Mouse(gmkRelease, 40, 100);
    ASSERT_EQ(Board->MarkedCount(), 2);
    ExpectAsFullPaint("marked");
    Mouse(gmkPress, 145, 70);
    ASSERT_EQ(Board->SelectedCount(), 2);
    MoveAndCompare({{150, 72}, {180, 100}, {240, 160}, {120, 40, true}, {100, 100}}, "group");
    Mouse(gmkRelease, 100, 100);
    ExpectAsFullPaint("group dropped");

    // the band, grown and shrunk again, up and left of where it started
    Board->UnmarkAll();
    Root->Invalidate();
    Mouse(gmkPress, 270, 10);
    ASSERT_EQ(Board->SelectedCount(), 0);
    MoveAndCompare({{280, 20}, {290, 60}, {250, 40}, {200, 5}, {265, 12}}, "band");
    Mouse(gmkRelease, 265, 12);
    ExpectAsFullPaint("band released");
}

// The resting pieces and a carried group kept as images are used only over
// one colour; there they give what drawing every piece gives, with resting
// pieces under the group, marked pieces left behind, and the group moved
// out of the board and back.
TEST_F(BoardDirtyPaint, KeptLayersPaintAsEveryPieceDrawn) {
    guide->SetVisible(false);
    Root->Invalidate();
    Root->Invalidate();
    EXPECT_FALSE(Board->RestingLayer().Empty());
    ExpectAsFullPaint("resting kept");
    const std::vector<TStep> path{{95, 57},   {100, 60},  {130, 80},      {200, 140}, {290, 200},
                                  {305, 215}, {250, 180}, {-5, -3, true}, {2, 4}};
    // one piece over the kept resting pieces
    Mouse(gmkPress, 90, 55);
    // a while over nothing else (a try over other pieces waits), then the path
    std::vector<TStep> onePath;
    for (int i = 0; i < 20; ++i)
        onePath.push_back({270 + i % 5, 25 + i % 3});
    onePath.insert(onePath.end(), path.begin(), path.end());
    bool kept = false;
    for (const TStep& at : onePath) {
        MoveAndCompare({at}, "one piece");
        kept = kept || !Board->CarriedLayer().Empty();
    }
    EXPECT_TRUE(kept);
    Mouse(gmkRelease, 2, 4);
    ExpectAsFullPaint("dropped");

    // every piece carried, then all but one (it stays marked behind)
    for (const bool leaveOne : {false, true}) {
        Board->MarkAll();
        Root->Invalidate();
        const std::string what = leaveOne ? "group, one left" : "everything";
        Mouse(gmkPress, 15, 15);
        ASSERT_GT(Board->SelectedCount(), 0) << what;
        if (leaveOne)
            for (int i = 0; i < 12; ++i) {
                TPiece& p = Board->Piece(i % 4, i / 4);
                if (!p.Selected) continue;
                p.Selected = false;
                break;
            }
        for (int pass = 0; pass < 2; ++pass)
            for (const TStep& at : path) {
                Mouse(gmkMove, at.X + 10 * pass, at.Y);
                ExpectAsFullPaint(what + " at (" + std::to_string(at.X) + ", " + std::to_string(at.Y) + ")");
            }
        EXPECT_EQ(Board->CarriedLayer().Empty(), leaveOne) << what;
        Mouse(gmkRelease, 20, 20);
        ExpectAsFullPaint(what + " dropped");
        Board->UnmarkAll();
    }
}

} // namespace
