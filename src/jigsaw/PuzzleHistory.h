// The undo and redo history of a puzzle: each step keeps only the pieces it
// changed, with their state before and after, so a step of one piece costs
// as little as one piece and a step of a large group as much as the group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// What a change can alter of a piece: its place, its turn and whether it has
// been joined. The stacking order, marks and the carried state are not part
// of it. A piece in a tray (Tray > 0) has its place in the tray.
struct TPieceState {
    int32_t X = 0, Y = 0;
    uint8_t Rotation = 0;
    bool Joined = false;
    uint8_t Tray = 0; // 0: on the board
    friend bool operator==(const TPieceState&, const TPieceState&) = default;
};
// One per piece, row-major.
using TPieceStates = std::vector<TPieceState>;

struct TPieceChange {
    uint32_t Index = 0; // row-major
    TPieceState Before, After;
    friend bool operator==(const TPieceChange&, const TPieceChange&) = default;
};

struct TPuzzleStep {
    std::vector<TPieceChange> Changes; // by increasing index
    bool WonBefore = false, WonAfter = false;
    friend bool operator==(const TPuzzleStep&, const TPuzzleStep&) = default;
};

// The steps of a history as a save keeps them: Undo oldest first (the last
// one is undone first), Redo with the step redone first last.
struct TPuzzleSteps {
    std::vector<TPuzzleStep> Undo, Redo;
    friend bool operator==(const TPuzzleSteps&, const TPuzzleSteps&) = default;
};

// The bytes a step takes in a save: a count and the won flags, then per
// change its index and both states (x, y, turn and joined flag in a byte).
constexpr size_t kStepSaveBytes = 5;
constexpr size_t kChangeSaveBytes = 22;
inline size_t SavedSize(const TPuzzleStep& Step) {
    return kStepSaveBytes + kChangeSaveBytes * Step.Changes.size();
}

class TPuzzleHistory {
public:
    // Kept in memory: this many steps back and this many changes in all,
    // whichever is reached first; the oldest steps go.
    static constexpr size_t kMaxSteps = 5000;
    static constexpr size_t kMaxChanges = size_t(1) << 20;

    // A step from Before to After (both one per piece, the same count); none
    // when nothing differs. A new step clears what could be redone. A change
    // of the won state alone joins the last step (the win its moves made).
    bool Record(const TPieceStates& Before, const TPieceStates& After, bool WonBefore, bool WonAfter);
    // Steps States (the board's present state) back or forward: the pieces
    // the step changed take their earlier or later state, Won the won state.
    // False with nothing to undo or redo, or a step that names pieces States
    // does not have (the history is then cleared).
    bool Undo(TPieceStates& States, bool& Won);
    bool Redo(TPieceStates& States, bool& Won);
    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    size_t UndoCount() const { return FUndo.size(); }
    size_t RedoCount() const { return FRedo.size(); }
    void Clear();

    // The steps a save keeps: the newest undo steps, then the redo steps
    // nearest to the present, as many as fit in MaxBytes (SavedSize).
    TPuzzleSteps Saved(size_t MaxBytes) const;
    // The steps of a save, for a puzzle of PieceCount pieces; steps naming
    // other pieces clear the history instead.
    void Restore(TPuzzleSteps Steps, size_t PieceCount);

private:
    void Trim();
    static bool Apply(const TPuzzleStep& Step, TPieceStates& States, bool Forward);
    // The last step of From applied to States and moved to To.
    bool Step(std::deque<TPuzzleStep>& From, std::deque<TPuzzleStep>& To, TPieceStates& States, bool& Won,
              bool Forward);

    std::deque<TPuzzleStep> FUndo; // oldest first
    std::deque<TPuzzleStep> FRedo; // next to redo last
    size_t FChanges = 0;           // in FUndo and FRedo
};
