// Trays on a real board: what goes in leaves the board (hidden, not hit, not
// snapped to) and keeps its turn and its group; every transfer is one step
// back; packing and removing lay items out without overlap.
#include "jigsaw/PieceTrays.h"
#include "BoardTestSupport.h"
#include "jigsaw/BoardArrange.h"

namespace {

constexpr int C = 20;

class PieceTraysTest : public BoardTest {
protected:
    TPieceTrays Trays;

    // A 3 x 3 puzzle spread over the board, (0, 0) and (1, 0) joined at
    // 100, 100, (2, 2) turned once.
    void SetUp() override {
        BoardTest::SetUp();
        Play(MakeGrid(3, 3, C, C), C, C);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                P(c, r).X = 30 + c * 100;
                P(c, r).Y = 30 + r * 80;
            }
        P(0, 0).X = P(0, 0).Y = 100;
        P(1, 0).X = 120;
        P(1, 0).Y = 100;
        P(0, 0).Joined = P(1, 0).Joined = true;
        P(2, 2).Rotation = 1;
        Board->EnableView(800, 600);
        Board->History().Clear();
        ASSERT_TRUE(Board->IsConnected(P(0, 0), P(1, 0)));
    }
    TPieceStates States() {
        TPieceStates s;
        Board->GetPieceStates(s);
        return s;
    }
    static bool Overlap(const TRect& A, const TRect& B) { return !IntersectRect(A, B).IsEmpty(); }
    TRect Box(int Col, int Row) {
        const TPiece& p = P(Col, Row);
        return TRect{p.X, p.Y, p.X + p.ImageWidth(p.Rotation), p.Y + p.ImageHeight(p.Rotation)};
    }
    // No two items of tray Id overlap (each item's pieces stay in their group).
    void ExpectItemsApart(uint8_t Id) {
        const auto items = TPieceTrays::Items(*Board, Id);
        std::vector<TRect> boxes;
        for (const auto& item : items) {
            TRect b{};
            for (int32_t c : item)
                b = UnionRect(b, Box(c % 3, c / 3));
            for (const TRect& o : boxes)
                EXPECT_FALSE(Overlap(b, o));
            boxes.push_back(b);
        }
    }
};

} // namespace

TEST_F(PieceTraysTest, SendingMarkedPiecesTakesWholeGroupsOffTheBoardAsOneStep) {
    const TPieceStates dealt = States();
    P(1, 0).Marked = true; // brings (0, 0) along
    P(2, 2).Marked = true;
    ASSERT_TRUE(Trays.SendMarked(*Board, 2));
    ASSERT_EQ(Trays.Trays(), (std::vector<TTray>{{2, "Tray 2"}}));
    for (auto [c, r] : {std::pair{0, 0}, {1, 0}, {2, 2}}) {
        EXPECT_EQ(P(c, r).Tray, 2) << c << "," << r;
        EXPECT_FALSE(P(c, r).Visible);
        EXPECT_FALSE(P(c, r).Marked);
    }
    EXPECT_EQ(P(1, 1).Tray, 0);
    EXPECT_EQ(P(2, 2).Rotation, 1);
    // the group keeps together in the tray, and is one item of two there
    EXPECT_TRUE(Board->IsConnected(P(0, 0), P(1, 0)));
    EXPECT_EQ(P(1, 0).X - P(0, 0).X, C);
    EXPECT_EQ(TPieceTrays::Items(*Board, 2).size(), 2u);
    ExpectItemsApart(2);
    // gone from the board: not hit where it lay, nothing snaps to it
    EXPECT_EQ(Board->HitTest(110, 110), nullptr);
    EXPECT_EQ(Board->HitTest(335, 195), nullptr);
    P(0, 1).X = P(0, 0).X + 1;
    P(0, 1).Y = P(0, 0).Y + C + 1;
    int32_t ex = 0, ey = 0;
    EXPECT_FALSE(Board->FindSnap(P(0, 1), ex, ey));
    P(0, 1).X = 30;
    P(0, 1).Y = 110;

    EXPECT_EQ(Board->History().UndoCount(), 1u);
    ASSERT_TRUE(Board->Undo());
    EXPECT_EQ(States(), dealt);
    EXPECT_TRUE(P(2, 2).Visible);
    EXPECT_EQ(Board->HitTest(110, 110), &P(0, 0));
    ASSERT_TRUE(Board->Redo());
    EXPECT_EQ(P(0, 0).Tray, 2);
    EXPECT_FALSE(P(0, 0).Visible);

    // nothing marked: nothing sent, no step; out of range: refused
    EXPECT_FALSE(Trays.SendMarked(*Board, 2));
    P(1, 1).Marked = true;
    EXPECT_FALSE(Trays.SendMarked(*Board, 0));
    EXPECT_FALSE(Trays.SendMarked(*Board, TPieceTrays::kMaxTrays + 1));
    EXPECT_EQ(Board->History().UndoCount(), 1u);
    // a second send goes below what the tray holds
    const int32_t bottom = TPieceTrays::Bounds(*Board, 2).Bottom;
    ASSERT_TRUE(Trays.SendMarked(*Board, 2));
    EXPECT_GE(P(1, 1).Y, bottom);
    ExpectItemsApart(2);
}

TEST_F(PieceTraysTest, PackTakeOutAndRemoveLayItemsOutWithoutOverlap) {
    for (auto [c, r] : {std::pair{0, 0}, {1, 0}, {2, 0}, {0, 2}, {2, 2}})
        P(c, r).Marked = true;
    ASSERT_TRUE(Trays.SendMarked(*Board, 1));
    // thrown about in the tray, then packed from its top-left
    P(2, 0).X = 900;
    P(0, 2).Y = 700;
    ASSERT_TRUE(Trays.Pack(*Board, 1));
    const TRect packed = TPieceTrays::Bounds(*Board, 1);
    EXPECT_EQ(packed.Left, ArrangeGap(C));
    EXPECT_EQ(packed.Top, ArrangeGap(C));
    EXPECT_LT(packed.Right, 200);
    ExpectItemsApart(1);
    EXPECT_TRUE(Board->IsConnected(P(0, 0), P(1, 0)));

    // the group out of the tray by one of its pieces, centred where dropped
    ASSERT_TRUE(Trays.TakeOut(*Board, 1, TPoint{500, 400}));
    EXPECT_EQ(P(0, 0).Tray, 0);
    EXPECT_EQ(P(1, 0).Tray, 0);
    EXPECT_TRUE(P(0, 0).Visible);
    EXPECT_EQ(P(0, 0).X, 500 - C);
    EXPECT_EQ(P(0, 0).Y, 400 - C / 2);
    EXPECT_EQ(Board->HitTest(505, 405), &P(1, 0));
    EXPECT_EQ(Board->ZOrder().front(), (TZEntry{1, 0}));

    // removed: the tray goes, the rest returns around the point asked
    const size_t steps = Board->History().UndoCount();
    ASSERT_TRUE(Trays.Remove(*Board, 1, TPoint{300, 300}));
    EXPECT_TRUE(Trays.Trays().empty());
    std::vector<TRect> back;
    for (auto [c, r] : {std::pair{2, 0}, {0, 2}, {2, 2}}) {
        EXPECT_EQ(P(c, r).Tray, 0);
        EXPECT_TRUE(P(c, r).Visible);
        const TRect b = Box(c, r);
        EXPECT_LT(std::abs((b.Left + b.Right) / 2 - 300), 60);
        EXPECT_LT(std::abs((b.Top + b.Bottom) / 2 - 300), 60);
        for (const TRect& o : back)
            EXPECT_FALSE(Overlap(b, o));
        back.push_back(b);
    }
    EXPECT_EQ(Board->History().UndoCount(), steps + 1);
    EXPECT_FALSE(Trays.Remove(*Board, 1, TPoint{300, 300}));

    // an undo brings pieces back into the removed tray: it is made again
    ASSERT_TRUE(Board->Undo());
    EXPECT_EQ(P(2, 2).Tray, 1);
    EXPECT_TRUE(Trays.Reconcile(*Board));
    EXPECT_EQ(Trays.Trays(), (std::vector<TTray>{{1, "Tray 1"}}));
}

TEST_F(PieceTraysTest, APieceLetGoOverATrayGoesInFromWhereItWasPickedUpInOneStep) {
    const TPieceStates dealt = States();
    EXPECT_FALSE(Board->PutBack()); // nothing carried
    // carried towards the tray's dock and let go over it, outside the board
    bool handled = false, repaint = false;
    Board->MouseDown(TQXLayerButton::lbLeft, 0, 135, 115, handled, repaint);
    Board->MouseMove(0, 935, 165, handled, repaint);
    ASSERT_TRUE(Board->PutBack());
    EXPECT_EQ(Board->SelectedCount(), 0);
    EXPECT_EQ(States(), dealt);
    EXPECT_EQ(Board->History().UndoCount(), 0u);
    ASSERT_TRUE(Trays.SendItem(*Board, 1 * 3 + 1, 1));
    const TPieceStates inTray = States();
    EXPECT_EQ(P(1, 1).Tray, 1);
    EXPECT_EQ(Board->History().UndoCount(), 1u);
    ASSERT_TRUE(Board->Undo());
    EXPECT_EQ(States(), dealt);
    EXPECT_TRUE(P(1, 1).Visible);
    EXPECT_FALSE(Board->Undo());
    ASSERT_TRUE(Board->Redo());
    EXPECT_EQ(States(), inTray);
}

TEST(PieceTrays, NamesAndNumbers) {
    TPieceTrays trays;
    EXPECT_EQ(trays.Add(), 1);
    EXPECT_TRUE(trays.Ensure(3));
    EXPECT_EQ(trays.Add(), 2);
    EXPECT_FALSE(trays.Ensure(0));
    EXPECT_FALSE(trays.Ensure(TPieceTrays::kMaxTrays + 1));
    EXPECT_TRUE(trays.Rename(3, "  Sky  "));
    EXPECT_EQ(trays.Find(3)->Name, "Sky");
    EXPECT_FALSE(trays.Rename(3, "   "));
    EXPECT_FALSE(trays.Rename(9, "Edges"));
    // cut at the limit, never inside a character
    EXPECT_TRUE(trays.Rename(1, std::string(63, 'a') + "\xC3\xA9"));
    EXPECT_EQ(trays.Find(1)->Name, std::string(63, 'a'));
    trays.Assign({{5, "Edges"}, {5, "Twice"}, {0, "Zero"}, {7, " "}});
    EXPECT_EQ(trays.Trays(), (std::vector<TTray>{{5, "Edges"}, {7, "Tray 7"}}));
}
