// Trays of a photo puzzle: named holders beside the board the player sorts
// pieces into. A piece's tray is part of its state (TPiece::Tray, kept by
// the undo history), and while it lies in a tray its X, Y are its place in
// the tray's own space; the trays themselves are only their numbers and
// names. Every transfer is one step back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jigsaw/PuzzleHistory.h"
#include "platform/Bitmap32.h"

class TQXCustomJigsawBoard;

struct TTray {
    uint8_t Id = 0; // 1..kMaxTrays: what the pieces' Tray holds
    std::string Name;
    friend bool operator==(const TTray&, const TTray&) = default;
};

// Cells (row-major) moved as one: a loose piece or a joined group.
using TTrayItem = std::vector<int32_t>;

class TPieceTrays {
public:
    // The tray numbers fit five bits of a saved piece state.
    static constexpr uint8_t kMaxTrays = 31;
    static constexpr size_t kMaxNameLength = 64;
    // A tray is laid out this many pieces wide (it stands beside the board).
    static constexpr size_t kTrayColumns = 5;

    // In the order they were made.
    const std::vector<TTray>& Trays() const { return FTrays; }
    const TTray* Find(uint8_t Id) const;
    // Tray Id, made as "Tray Id" when it does not exist; false for a number
    // out of range.
    bool Ensure(uint8_t Id);
    // A new tray with the smallest free number; 0 when all are taken.
    uint8_t Add();
    // Names are trimmed and cut to kMaxNameLength; an empty name is refused.
    bool Rename(uint8_t Id, const std::string& Name);
    // Replaces every tray (a save restored); bad numbers are dropped.
    void Assign(std::vector<TTray> Trays);
    // A tray for every number the pieces use (an undo brought pieces back
    // into a removed tray); true when one was made.
    bool Reconcile(const TQXCustomJigsawBoard& Board);

    // ---- transfers, each one step back; false when nothing changed
    // The marked pieces on the board (a marked piece's group with it) into
    // tray Id, made when missing, below what it holds.
    bool SendMarked(TQXCustomJigsawBoard& Board, uint8_t Id);
    // The item of Cell (on the board) into tray Id below what it holds.
    bool SendItem(TQXCustomJigsawBoard& Board, int32_t Cell, uint8_t Id);
    // The item of Cell (in a tray) onto the board, its box centred at At.
    bool TakeOut(TQXCustomJigsawBoard& Board, int32_t Cell, TPoint At);
    // Tray Id's items laid out again from its top-left (LayOutInTray).
    bool Pack(TQXCustomJigsawBoard& Board, uint8_t Id);
    // Tray Id goes; its pieces return to the board gathered around At
    // without overlapping one another.
    bool Remove(TQXCustomJigsawBoard& Board, uint8_t Id, TPoint At);

    // ---- what a tray's view shows
    // The items of tray Id (0: the board).
    static std::vector<TTrayItem> Items(const TQXCustomJigsawBoard& Board, uint8_t Id);
    // The bounds of tray Id's pieces in its space (empty for none).
    static TRect Bounds(const TQXCustomJigsawBoard& Board, uint8_t Id);
    // The piece of tray Id under tray point (X, Y), -1 for none.
    static int32_t HitTest(TQXCustomJigsawBoard& Board, uint8_t Id, int32_t X, int32_t Y);

private:
    // Items (from the board) laid in rows into tray Id below what it holds.
    bool SendItems(TQXCustomJigsawBoard& Board, const std::vector<TTrayItem>& Add, uint8_t Id);
    std::vector<TTray> FTrays;
};

// The state of every piece with Items laid out kTrayColumns pieces wide
// (loose pieces in a grid, largest first, then groups in rows, tallest
// first), starting at Top below the top-left corner of tray space and moved
// into tray Tray.
void LayOutInTray(const TQXCustomJigsawBoard& Board, const std::vector<TTrayItem>& Items, int32_t Top,
                  uint8_t Tray, TPieceStates& States);
