/*
 * Keeps a puzzle's history as differences between board states. Record turns two full states into
 * one step, pushes it onto the undo deque and drops the redo steps. Undo and Redo both go through
 * Step, which applies the step at the back of one deque and moves it to the other. FChanges counts
 * the changes held in both deques, so adding or dropping a step must adjust it, while a move
 * between them leaves it alone.
 */
#include "jigsaw/PuzzleHistory.h"

#include <algorithm>

bool TPuzzleHistory::Record(const TPieceStates& Before, const TPieceStates& After, bool WonBefore,
                            bool WonAfter) {
    const size_t n = std::min(Before.size(), After.size());
    TPuzzleStep step;
    for (size_t i = 0; i < n; ++i)
        if (!(Before[i] == After[i])) step.Changes.push_back(TPieceChange{uint32_t(i), Before[i], After[i]});
    if (step.Changes.empty()) {
        if (WonBefore == WonAfter) return false;
        // a win told after the moves that made it belongs to their step
        if (!FUndo.empty() && FRedo.empty() && FUndo.back().WonAfter == WonBefore) {
            FUndo.back().WonAfter = WonAfter;
            return true;
        }
    }
    // A change of the won state that cannot join the last step gets here with no piece changes and
    // becomes a step of its own.
    step.WonBefore = WonBefore;
    step.WonAfter = WonAfter;
    // The redo steps are counted out before they are dropped, or FChanges would stay too high and
    // Trim would discard undo steps too early.
    for (const TPuzzleStep& s : FRedo)
        FChanges -= s.Changes.size();
    FRedo.clear();
    FChanges += step.Changes.size();
    FUndo.push_back(std::move(step));
    Trim();
    return true;
}

bool TPuzzleHistory::Apply(const TPuzzleStep& Step, TPieceStates& States, bool Forward) {
    // All indices are checked before the first write, so a step that does not fit leaves States
    // untouched.
    for (const TPieceChange& c : Step.Changes)
        if (c.Index >= States.size()) return false;
    for (const TPieceChange& c : Step.Changes)
        States[c.Index] = Forward ? c.After : c.Before;
    return true;
}

bool TPuzzleHistory::Step(std::deque<TPuzzleStep>& From, std::deque<TPuzzleStep>& To, TPieceStates& States,
                          bool& Won, bool Forward) {
    if (From.empty()) return false;
    if (!Apply(From.back(), States, Forward)) {
        Clear();
        return false;
    }
    Won = Forward ? From.back().WonAfter : From.back().WonBefore;
    To.push_back(std::move(From.back()));
    From.pop_back();
    return true;
}

bool TPuzzleHistory::Undo(TPieceStates& States, bool& Won) {
    return Step(FUndo, FRedo, States, Won, false);
}

bool TPuzzleHistory::Redo(TPieceStates& States, bool& Won) {
    return Step(FRedo, FUndo, States, Won, true);
}

void TPuzzleHistory::Clear() {
    FUndo.clear();
    FRedo.clear();
    FChanges = 0;
}

void TPuzzleHistory::Trim() {
    // the newest step stays even when it alone is over the bound
    while (FUndo.size() > 1 && (FUndo.size() + FRedo.size() > kMaxSteps || FChanges > kMaxChanges)) {
        FChanges -= FUndo.front().Changes.size();
        FUndo.pop_front();
    }
}

TPuzzleSteps TPuzzleHistory::Saved(size_t MaxBytes) const {
    TPuzzleSteps out;
    size_t bytes = 0;
    size_t undo = 0, redo = 0;
    // Counts from the back, where the newest steps are. With MaxBytes 60 and steps of one change
    // (5 + 22 = 27 bytes), two fit at 54 and a third would make 81.
    while (undo < FUndo.size() && bytes + SavedSize(FUndo[FUndo.size() - 1 - undo]) <= MaxBytes)
        bytes += SavedSize(FUndo[FUndo.size() - 1 - undo++]);
    while (redo < FRedo.size() && bytes + SavedSize(FRedo[FRedo.size() - 1 - redo]) <= MaxBytes)
        bytes += SavedSize(FRedo[FRedo.size() - 1 - redo++]);
    out.Undo.assign(FUndo.end() - ptrdiff_t(undo), FUndo.end());
    out.Redo.assign(FRedo.end() - ptrdiff_t(redo), FRedo.end());
    return out;
}

void TPuzzleHistory::Restore(TPuzzleSteps Steps, size_t PieceCount) {
    Clear();
    // One index out of range rejects both lists, since each step builds on the state its neighbour
    // leaves.
    auto fits = [&](const std::vector<TPuzzleStep>& steps) {
        for (const TPuzzleStep& s : steps)
            for (const TPieceChange& c : s.Changes)
                if (c.Index >= PieceCount) return false;
        return true;
    };
    if (!fits(Steps.Undo) || !fits(Steps.Redo)) return;
    for (TPuzzleStep& s : Steps.Undo) {
        FChanges += s.Changes.size();
        FUndo.push_back(std::move(s));
    }
    for (TPuzzleStep& s : Steps.Redo) {
        FChanges += s.Changes.size();
        FRedo.push_back(std::move(s));
    }
    Trim();
}
