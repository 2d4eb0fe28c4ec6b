/*
 * Moves pieces between the board and its trays and lays them out there. A transfer gathers joined
 * pieces into items, fetches the piece states, shifts those and hands them back through ApplyStep.
 * Boxes are measured on the board while the shifts are added to the states, so both must hold the
 * same positions when a layout starts. A tray has no list of its pieces: membership is the number
 * stored in each piece, 0 meaning the board, and FTrays holds just numbers and names.
 */
#include "jigsaw/PieceTrays.h"

#include <algorithm>

#include "jigsaw/BoardArrange.h"
#include "jigsaw/uQXJigsawBoard.h"

namespace {

TRect ImageBox(const TPiece& P) {
    return TRect{P.X, P.Y, P.X + P.ImageWidth(P.Rotation), P.Y + P.ImageHeight(P.Rotation)};
}

// Cells count along the rows: with 10 columns, cell 23 is row 2, column 3.
const TPiece& CellPiece(const TQXCustomJigsawBoard& Board, int32_t Cell) {
    return Board.Pieces()[size_t(Cell / Board.ColCount())][size_t(Cell % Board.ColCount())];
}

// Follows parents up to the cell that is its own parent. On the way it points each visited cell at
// its grandparent, which shortens later walks.
int32_t Root(std::vector<int32_t>& Parent, int32_t C) {
    while (Parent[size_t(C)] != C)
        C = Parent[size_t(C)] = Parent[size_t(Parent[size_t(C)])];
    return C;
}

// Every piece's group, as the smallest cell of it.
std::vector<int32_t> GroupRoots(const TQXCustomJigsawBoard& Board) {
    const int32_t cols = Board.ColCount(), rows = Board.RowCount();
    std::vector<int32_t> parent(size_t(cols * rows));
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = int32_t(i);
    const TPieces& pieces = Board.Pieces();
    auto join = [&](int32_t a, int32_t b) {
        const int32_t ra = Root(parent, a), rb = Root(parent, b);
        // The smaller root wins, which is what makes a group's root its smallest cell: joining 7
        // and 3 sets the parent of 7 to 3.
        parent[size_t(std::max(ra, rb))] = std::min(ra, rb);
    };
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            const TPiece& p = pieces[size_t(r)][size_t(c)];
            if (!p.Joined) continue;
            // Looking right and down is enough, as each neighbouring pair is then met once, from
            // its left or upper cell.
            if (c + 1 < cols && Board.IsConnected(p, pieces[size_t(r)][size_t(c + 1)]))
                join(r * cols + c, r * cols + c + 1);
            if (r + 1 < rows && Board.IsConnected(p, pieces[size_t(r + 1)][size_t(c)]))
                join(r * cols + c, (r + 1) * cols + c);
        }
    // Flattens the chains, so that callers can read a cell's root directly without Root.
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = Root(parent, int32_t(i));
    return parent;
}

// The items of the pieces Take accepts, each a whole group, in cell order.
template <class F> std::vector<TTrayItem> ItemsOf(const TQXCustomJigsawBoard& Board, F&& Take) {
    const std::vector<int32_t> roots = GroupRoots(Board);
    std::vector<int32_t> slot(roots.size(), -1);
    std::vector<uint8_t> taken(roots.size(), 0);
    // One accepted piece takes its whole group, even when Take refuses the others.
    for (size_t i = 0; i < roots.size(); ++i)
        if (Take(CellPiece(Board, int32_t(i)))) taken[size_t(roots[i])] = 1;
    std::vector<TTrayItem> items;
    for (size_t i = 0; i < roots.size(); ++i) {
        const int32_t root = roots[i];
        if (!taken[size_t(root)]) continue;
        // The first cell met of a group is its root, the smallest, so items come in order of their
        // smallest cell and the cells inside an item ascend.
        if (slot[size_t(root)] < 0) {
            slot[size_t(root)] = int32_t(items.size());
            items.emplace_back();
        }
        items[size_t(slot[size_t(root)])].push_back(int32_t(i));
    }
    return items;
}

TRect ItemBox(const TQXCustomJigsawBoard& Board, const TTrayItem& Item) {
    TRect box{};
    for (int32_t c : Item)
        box = UnionRect(box, ImageBox(CellPiece(Board, c)));
    return box;
}

// The boxes of Items laid out from Origin for a narrow tray beside the
// board: loose pieces in a grid of TPieceTrays::kTrayColumns equal slots (largest first),
// then the groups in rows as wide as the grid, tallest first.
std::vector<TRect> Arranged(const TQXCustomJigsawBoard& Board, const std::vector<TTrayItem>& Items,
                            TPoint Origin, std::vector<TRect>& Before) {
    Before.clear();
    int32_t side = std::max(Board.CellWidth, Board.CellHeight);
    std::vector<size_t> loose, groups;
    for (size_t i = 0; i < Items.size(); ++i) {
        Before.push_back(ItemBox(Board, Items[i]));
        (Items[i].size() > 1 ? groups : loose).push_back(i);
        // A slot must hold the largest loose piece as it is now rotated; groups do not widen the
        // slots, since they are laid in rows of their own.
        if (Items[i].size() == 1) side = std::max({side, Before[i].Width(), Before[i].Height()});
    }
    const int32_t gap = ArrangeGap(side), slot = side + gap;
    const auto area = [&](size_t i) { return int64_t(Before[i].Width()) * Before[i].Height(); };
    // Stable sorting keeps pieces of equal area in cell order, so the same items give the same
    // layout.
    std::stable_sort(loose.begin(), loose.end(), [&](size_t a, size_t b) { return area(a) > area(b); });
    std::stable_sort(groups.begin(), groups.end(),
                     [&](size_t a, size_t b) { return Before[a].Height() > Before[b].Height(); });
    std::vector<TRect> out(Items.size());
    const auto place = [&](size_t i, int64_t x, int64_t y) {
        out[i] =
            TRect{int32_t(x), int32_t(y), int32_t(x + Before[i].Width()), int32_t(y + Before[i].Height())};
    };
    for (size_t n = 0; n < loose.size(); ++n) {
        // centred in its slot
        const TRect& b = Before[loose[n]];
        // With five columns, n = 7 goes to column 2 of row 1.
        place(loose[n], Origin.X + int64_t(n % TPieceTrays::kTrayColumns) * slot + (side - b.Width()) / 2,
              Origin.Y + int64_t(n / TPieceTrays::kTrayColumns) * slot + (side - b.Height()) / 2);
    }
    // Groups start below the last begun row of loose pieces: 12 of them fill (12 + 4) / 5 = 3
    // rows, and none leave y at Origin.Y.
    int64_t y = Origin.Y +
                int64_t((loose.size() + TPieceTrays::kTrayColumns - 1) / TPieceTrays::kTrayColumns) * slot,
            x = Origin.X;
    int64_t rowHeight = 0;
    const int64_t rowWidth = int64_t(TPieceTrays::kTrayColumns) * slot;
    for (size_t i : groups) {
        // The first group of a row is placed whatever its width, so one wider than the grid gets a
        // row without an empty one before it.
        if (x > Origin.X && x - Origin.X + Before[i].Width() > rowWidth) {
            y += rowHeight;
            x = Origin.X;
            rowHeight = 0;
        }
        place(i, x, y);
        x += Before[i].Width() + gap;
        rowHeight = std::max<int64_t>(rowHeight, Before[i].Height() + gap);
    }
    return out;
}

// Moves each item's pieces from its Before box to its After box into tray Tray.
void MoveItems(const TQXCustomJigsawBoard& Board, const std::vector<TTrayItem>& Items,
               const std::vector<TRect>& Before, const std::vector<TRect>& After, uint8_t Tray,
               TPieceStates& States) {
    // Items, Before and After are matched by index. A whole item shifts by one offset, which keeps
    // its pieces in place relative to each other, and only Left and Top of the boxes count.
    for (size_t i = 0; i < Items.size(); ++i)
        for (int32_t c : Items[i]) {
            TPieceState& s = States[size_t(c)];
            s.X += After[i].Left - Before[i].Left;
            s.Y += After[i].Top - Before[i].Top;
            s.Tray = Tray;
        }
}

int32_t Gap(const TQXCustomJigsawBoard& Board) {
    return ArrangeGap(std::max(Board.CellWidth, Board.CellHeight));
}

} // namespace

// Changes States alone; the caller has to apply them. States must come from the same Board, as the
// offsets are worked out from the pieces' current places there.
void LayOutInTray(const TQXCustomJigsawBoard& Board, const std::vector<TTrayItem>& Items, int32_t Top,
                  uint8_t Tray, TPieceStates& States) {
    if (Items.empty()) return;
    std::vector<TRect> before;
    const std::vector<TRect> after = Arranged(Board, Items, TPoint{Gap(Board), Top + Gap(Board)}, before);
    MoveItems(Board, Items, before, after, Tray, States);
}

// ---------------------------------------------------------------- names

const TTray* TPieceTrays::Find(uint8_t Id) const {
    // The pointer leads into FTrays, so it must not be kept across calls that add, replace or
    // remove trays.
    for (const TTray& t : FTrays)
        if (t.Id == Id) return &t;
    return nullptr;
}

// 0 is refused because it stands for the board. True means the tray exists now, whether or not
// this call made it.
bool TPieceTrays::Ensure(uint8_t Id) {
    if (Id == 0 || Id > kMaxTrays) return false;
    if (!Find(Id)) FTrays.push_back(TTray{Id, "Tray " + std::to_string(Id)});
    return true;
}

uint8_t TPieceTrays::Add() {
    // The number of a removed tray is free again and may be handed out here.
    for (uint8_t id = 1; id <= kMaxTrays; ++id)
        if (!Find(id)) {
            Ensure(id);
            return id;
        }
    return 0;
}

bool TPieceTrays::Rename(uint8_t Id, const std::string& Name) {
    const size_t first = Name.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    // "  Sky " has its first letter at 2 and its last at 4, so 4 + 1 - 2 = 3 characters stay.
    std::string name = Name.substr(first, Name.find_last_not_of(" \t\r\n") + 1 - first);
    // The limit counts bytes, not characters, so the cut can fall inside a character.
    if (name.size() > kMaxNameLength) {
        name.resize(kMaxNameLength);
        // not in the middle of a UTF-8 sequence
        while (!name.empty() && (uint8_t(name.back()) & 0xC0) == 0x80)
            name.pop_back();
        // The loop above took the continuation bytes; their lead byte cannot stand without them
        // and goes too. A plain ASCII ending is left as it is.
        if (!name.empty() && (uint8_t(name.back()) & 0x80)) name.pop_back();
    }
    for (TTray& t : FTrays)
        if (t.Id == Id) {
            t.Name = name;
            return true;
        }
    return false;
}

void TPieceTrays::Assign(std::vector<TTray> Trays) {
    FTrays.clear();
    // Of several trays with one number the first is kept.
    for (TTray& t : Trays)
        if (t.Id > 0 && t.Id <= kMaxTrays && !Find(t.Id)) {
            const uint8_t id = t.Id;
            // The tray has to be in the list before Rename can find it; a blank name is refused
            // there and gets the default instead.
            FTrays.push_back(TTray{id, ""});
            if (!Rename(id, t.Name)) FTrays.back().Name = "Tray " + std::to_string(id);
        }
}

bool TPieceTrays::Reconcile(const TQXCustomJigsawBoard& Board) {
    bool made = false;
    for (const auto& row : Board.Pieces())
        for (const TPiece& p : row)
            if (p.Tray != 0 && !Find(p.Tray)) made = Ensure(p.Tray) || made;
    return made;
}

// ---------------------------------------------------------------- transfers

std::vector<TTrayItem> TPieceTrays::Items(const TQXCustomJigsawBoard& Board, uint8_t Id) {
    return ItemsOf(Board, [&](const TPiece& p) { return p.Tray == Id; });
}

TRect TPieceTrays::Bounds(const TQXCustomJigsawBoard& Board, uint8_t Id) {
    TRect box{};
    for (const auto& row : Board.Pieces())
        for (const TPiece& p : row)
            if (p.Tray == Id) box = UnionRect(box, ImageBox(p));
    return box;
}

int32_t TPieceTrays::HitTest(TQXCustomJigsawBoard& Board, uint8_t Id, int32_t X, int32_t Y) {
    // the stacking order of the board holds in the tray too
    for (const TZEntry& e : Board.ZOrder()) {
        TPiece& p = Board.Piece(e.Col, e.Row);
        // Trays and the board each have their own coordinates, so pieces from elsewhere may share
        // this point and are told apart by Tray. The first hit in ZOrder wins.
        if (p.Tray == Id && Board.PieceHit(p, X, Y)) return e.Row * Board.ColCount() + e.Col;
    }
    return -1;
}

bool TPieceTrays::SendItems(TQXCustomJigsawBoard& Board, const std::vector<TTrayItem>& Add, uint8_t Id) {
    if (Add.empty() || !Ensure(Id)) return false;
    TPieceStates states;
    Board.GetPieceStates(states);
    // Measured before the new items are added, so they start one gap below the lowest piece held,
    // or below the top of an empty tray.
    const TRect held = Bounds(Board, Id);
    LayOutInTray(Board, Add, held.IsEmpty() ? 0 : held.Bottom, Id, states);
    if (!Board.ApplyStep(states)) return false;
    // Marks are cleared only once the step went through, so a refused transfer keeps the
    // selection. Unmarked members of a group are simply cleared again.
    for (const TTrayItem& item : Add)
        for (int32_t c : item) {
            TPiece& p = Board.Piece(c % Board.ColCount(), c / Board.ColCount());
            p.Marked = false;
        }
    return true;
}

bool TPieceTrays::SendMarked(TQXCustomJigsawBoard& Board, uint8_t Id) {
    // Checked first, so a bad number does not cost a search through the groups.
    if (Id == 0 || Id > kMaxTrays) return false;
    return SendItems(
        Board, ItemsOf(Board, [](const TPiece& p) { return p.Tray == 0 && p.Visible && p.Marked; }), Id);
}

bool TPieceTrays::SendItem(TQXCustomJigsawBoard& Board, int32_t Cell, uint8_t Id) {
    // A piece already in a tray is refused: it has to come back to the board before it can go into
    // another.
    if (Cell < 0 || Cell >= Board.PieceCount() || CellPiece(Board, Cell).Tray != 0) return false;
    for (TTrayItem& item : Items(Board, 0))
        if (std::find(item.begin(), item.end(), Cell) != item.end()) return SendItems(Board, {item}, Id);
    return false;
}

bool TPieceTrays::TakeOut(TQXCustomJigsawBoard& Board, int32_t Cell, TPoint At) {
    if (Cell < 0 || Cell >= Board.PieceCount()) return false;
    const uint8_t tray = CellPiece(Board, Cell).Tray;
    if (tray == 0) return false;
    for (const TTrayItem& item : Items(Board, tray)) {
        if (std::find(item.begin(), item.end(), Cell) == item.end()) continue;
        TPieceStates states;
        Board.GetPieceStates(states);
        const TRect box = ItemBox(Board, item);
        // The right and bottom stay 0 because MoveItems does not read them. A box of 100 by 60
        // with At (400, 300) gets Left 350 and Top 270.
        const TRect to{At.X - box.Width() / 2, At.Y - box.Height() / 2, 0, 0};
        MoveItems(Board, {item}, {box}, {to}, 0, states);
        if (!Board.ApplyStep(states)) return false;
        // The stacking order is touched only after the step was accepted.
        for (int32_t c : item)
            Board.BringToFront(c % Board.ColCount(), c / Board.ColCount());
        return true;
    }
    return false;
}

bool TPieceTrays::Pack(TQXCustomJigsawBoard& Board, uint8_t Id) {
    if (Id == 0) return false;
    const std::vector<TTrayItem> items = Items(Board, Id);
    if (items.empty()) return false;
    TPieceStates states;
    Board.GetPieceStates(states);
    // A Top of 0 lays the items out from the start of the tray, since all it holds is being moved.
    LayOutInTray(Board, items, 0, Id, states);
    return Board.ApplyStep(states);
}

bool TPieceTrays::Remove(TQXCustomJigsawBoard& Board, uint8_t Id, TPoint At) {
    const auto it = std::find_if(FTrays.begin(), FTrays.end(), [&](const TTray& t) { return t.Id == Id; });
    if (it == FTrays.end()) return false;
    const std::vector<TTrayItem> items = Items(Board, Id);
    // An empty tray needs no step and is just taken off the list.
    if (!items.empty()) {
        TPieceStates states;
        Board.GetPieceStates(states);
        std::vector<TRect> before;
        std::vector<TArrangeItem> arrange;
        for (const TTrayItem& item : items) {
            before.push_back(ItemBox(Board, item));
            // Pushed in the order of items, because MoveItems pairs the resulting boxes with them
            // by index.
            arrange.push_back(TArrangeItem{before.back(), item.size() > 1, 0});
        }
        ArrangeGather(arrange, At, Board.BoardWidth(), Board.BoardHeight());
        std::vector<TRect> after;
        for (const TArrangeItem& a : arrange)
            after.push_back(a.Box);
        MoveItems(Board, items, before, after, 0, states);
        // A refused step returns before the erase, so the pieces still lying in the tray keep a
        // tray to belong to.
        if (!Board.ApplyStep(states)) return false;
        for (const TTrayItem& item : items)
            for (int32_t c : item)
                Board.BringToFront(c % Board.ColCount(), c / Board.ColCount());
    }
    FTrays.erase(FTrays.begin() + (it - FTrays.begin()));
    return true;
}
