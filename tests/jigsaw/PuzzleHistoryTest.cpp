#include <gtest/gtest.h>

#include "jigsaw/PuzzleHistory.h"

namespace {

TPieceStates Start(size_t n) {
    TPieceStates s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = TPieceState{int32_t(10 * i), int32_t(5 * i), uint8_t(i % 4), false};
    return s;
}

} // namespace

TEST(PuzzleHistoryTest, StepsKeepOnlyWhatChangedAndGoBackAndForthExactly) {
    TPuzzleHistory h;
    const TPieceStates a = Start(6);
    TPieceStates b = a;
    EXPECT_FALSE(h.Record(a, b, false, false)); // nothing changed: no step
    b[1].X += 40;
    b[4] = TPieceState{-3, 7, 2, true};
    ASSERT_TRUE(h.Record(a, b, false, false));
    TPieceStates c = b;
    c[2].Joined = c[3].Joined = true; // a join, and the win it makes told after it
    ASSERT_TRUE(h.Record(b, c, false, false));
    ASSERT_TRUE(h.Record(c, c, false, true));
    EXPECT_EQ(h.UndoCount(), 2u);

    TPieceStates now = c;
    bool won = true;
    ASSERT_TRUE(h.Undo(now, won));
    EXPECT_EQ(now, b);
    EXPECT_FALSE(won); // the win undone
    ASSERT_TRUE(h.Undo(now, won));
    EXPECT_EQ(now, a);
    EXPECT_FALSE(h.Undo(now, won));
    ASSERT_TRUE(h.Redo(now, won));
    ASSERT_TRUE(h.Redo(now, won));
    EXPECT_EQ(now, c);
    EXPECT_TRUE(won);
    EXPECT_FALSE(h.Redo(now, won));

    // a new change after an undo clears what could be redone
    ASSERT_TRUE(h.Undo(now, won));
    TPieceStates d = now;
    d[5].Y = 99;
    ASSERT_TRUE(h.Record(now, d, false, false));
    EXPECT_FALSE(h.CanRedo());
    EXPECT_EQ(h.UndoCount(), 2u);

    // a step naming a piece the board does not have clears the history
    TPieceStates shorter(3);
    EXPECT_FALSE(h.Undo(shorter, won));
    EXPECT_FALSE(h.CanUndo());
}

TEST(PuzzleHistoryTest, KeepsTheNewestStepsUpToItsBound) {
    TPuzzleHistory h;
    TPieceStates s = Start(2);
    const size_t total = TPuzzleHistory::kMaxSteps + 700;
    for (size_t i = 0; i < total; ++i) {
        TPieceStates next = s;
        next[0].X = int32_t(i + 1);
        h.Record(s, next, false, false);
        s = next;
    }
    ASSERT_EQ(h.UndoCount(), TPuzzleHistory::kMaxSteps);
    bool won = false;
    while (h.Undo(s, won)) {
    }
    // back to the oldest step kept, not to the start
    EXPECT_EQ(s[0].X, int32_t(total - TPuzzleHistory::kMaxSteps));
}

TEST(PuzzleHistoryTest, SavedKeepsTheNewestWithinItsBytesAndRestoreChecksThePieces) {
    TPuzzleHistory h;
    TPieceStates s = Start(50);
    for (int i = 0; i < 10; ++i) {
        TPieceStates next = s;
        for (int k = 0; k <= i; ++k) // step i changes i + 1 pieces
            next[size_t(k)].Y += 1;
        h.Record(s, next, false, false);
        s = next;
    }
    bool won = false;
    ASSERT_TRUE(h.Undo(s, won)); // the 10-piece step waits to be redone

    const TPuzzleSteps all = h.Saved(size_t(1) << 20);
    EXPECT_EQ(all.Undo.size(), 9u);
    EXPECT_EQ(all.Redo.size(), 1u);
    // room for the two newest undo steps (9 and 8 pieces), not for a third
    // of 7, nor for the one to redo (10)
    const size_t room = SavedSize(all.Undo[8]) + SavedSize(all.Undo[7]) + SavedSize(all.Undo[6]) - 1;
    const TPuzzleSteps some = h.Saved(room);
    ASSERT_EQ(some.Undo.size(), 2u);
    EXPECT_EQ(some.Undo[0], all.Undo[7]);
    EXPECT_EQ(some.Undo[1], all.Undo[8]);
    EXPECT_TRUE(some.Redo.empty());

    TPuzzleHistory back;
    back.Restore(all, 50);
    EXPECT_EQ(back.Saved(size_t(1) << 20), all);
    TPieceStates t = s;
    ASSERT_TRUE(back.Redo(t, won));
    ASSERT_TRUE(h.Redo(s, won));
    EXPECT_EQ(t, s);
    back.Restore(all, 5); // a save of another puzzle's pieces
    EXPECT_FALSE(back.CanUndo());
    EXPECT_FALSE(back.CanRedo());
}
