#include "game/PhotoCut.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pieces/TemplateGenerator.h"
#include "platform/Resampler.h"
#include "platform/WorkerPool.h"

namespace {

// A seeded permutation of 0..n-1 that is the same on every standard library
// (std::shuffle's algorithm is not fixed).
std::vector<int> Permutation(int n, std::mt19937_64& engine) {
    std::vector<int> order(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    for (int i = n - 1; i > 0; --i)
        std::swap(order[size_t(i)], order[size_t(engine() % uint64_t(i + 1))]);
    return order;
}

// The cut size of grid, which the picture must be.
TPhotoCutSize CutSizeOf(const TBitmap32& picture, TPhotoGrid grid) {
    const TPhotoCutSize size = PhotoCutSize(picture.Width(), picture.Height(), grid);
    if (size.Width == 0 || size.Width != picture.Width() || size.Height != picture.Height())
        throw EPieceTemplateError("The picture is not of the size the grid is cut at.");
    return size;
}

} // namespace

TPhotoCutSize PhotoCutSize(int32_t workingWidth, int32_t workingHeight, TPhotoGrid grid) {
    if (grid.Columns < 2 || grid.Rows < 2 || workingWidth < grid.Columns || workingHeight < grid.Rows)
        return {};
    // the piece collection holds the picture's sides in 16 bits
    const double maxW = std::min(kMaxPhotoCellSide, 65535 / grid.Columns);
    const double maxH = std::min(kMaxPhotoCellSide, 65535 / grid.Rows);
    const double naturalW = double(workingWidth) / grid.Columns, naturalH = double(workingHeight) / grid.Rows;
    // a capped side scales the other one with it, so cells stay as square as
    // the grid made them; cells below the smallest piece are enlarged (as far
    // as PhotoGridFits allows)
    const double smallest = std::min(naturalW, naturalH);
    const double enlarge = smallest < kMinPhotoPieceSide
                               ? std::min<double>(kMinPhotoPieceSide / smallest, kMaxPhotoEnlargement)
                               : 1.0;
    const double scale = std::min({enlarge, maxW / naturalW, maxH / naturalH});
    // the enlarged side lands on kMinPhotoPieceSide, not a rounding below
    const auto side = [&](double natural) {
        return std::max(1, int32_t(std::floor(natural * scale + 1e-9)));
    };
    TPhotoCutSize s;
    s.CellWidth = side(naturalW);
    s.CellHeight = side(naturalH);
    s.Width = s.CellWidth * grid.Columns;
    s.Height = s.CellHeight * grid.Rows;
    return s;
}

TBitmap32 PictureAtCutSize(const TBitmap32& picture, const TPhotoCutSize& size) {
    if (picture.Width() == size.Width && picture.Height() == size.Height) {
        TBitmap32 out(size.Width, size.Height);
        out.CopyRect(0, 0, picture, MakeRect(0, 0, size.Width, size.Height));
        return out;
    }
    return StretchedInBands(picture, size.Width, size.Height, TResamplerKind::rkLinear);
}

void ScaleToCutSize(TBitmap32& picture, const TPhotoCutSize& size) {
    if (!ShrinkInPlace(picture, size.Width, size.Height, TResamplerKind::rkLinear))
        picture = PictureAtCutSize(picture, size);
}

TTemplateGeneratorOptions PhotoCutTemplateOptions(TPhotoCutSize size, TPhotoGrid grid, uint64_t seed) {
    const int horizontal = grid.Columns * (grid.Rows - 1), vertical = (grid.Columns - 1) * grid.Rows;
    // one per inner edge on small grids, else a set far more varied than a
    // package's (4 to 6 of each orientation), reused
    TTemplateGeneratorOptions options;
    options.Seed = seed;
    options.GridSizes = {TGridSize{uint8_t(size.CellWidth), uint8_t(size.CellHeight)}};
    options.TemplatesPerOrientation =
        std::clamp(std::max(horizontal, vertical), 0, kPhotoTemplatesPerOrientation);
    // large cells too: the package library's limit of 255 templates is not ours
    options.TemplatesPerOrientationLarge = options.TemplatesPerOrientation;
    options.Pool = &SharedWorkerPool();
    return options;
}

void PlanPhotoCut(TPhotoCut& cut, TBitmap32 picture, TPhotoGrid grid, uint64_t seed) {
    TQXJigsawPieceCollection templates;
    GenerateTemplateLibrary(templates, PhotoCutTemplateOptions(CutSizeOf(picture, grid), grid, seed));
    PlanPhotoCut(cut, std::move(picture), grid, seed, templates);
}

void PlanPhotoCut(TPhotoCut& cut, TBitmap32 picture, TPhotoGrid grid, uint64_t seed,
                  TQXJigsawPieceCollection& templates) {
    const TPhotoCutSize size = CutSizeOf(picture, grid);
    const int cols = grid.Columns, rows = grid.Rows;

    TQXJigsawPieceCollection& c = cut.Collection;
    c.GridSizes = std::move(templates.GridSizes);
    c.Templates = std::move(templates.Templates);
    std::vector<int> byOrientation[2];
    for (int i = 0; i < c.TemplateCount(); ++i)
        byOrientation[c.Template(i).Vertical ? 1 : 0].push_back(i);
    if (byOrientation[0].empty() || byOrientation[1].empty())
        throw EPieceTemplateError("The knob generator gave no templates for the grid.");

    // Edges drawn at random, but no two pieces get the same four: visited in
    // row-major order every piece but the last corner still has its right
    // or bottom edge to draw, and a corner is unique by its border sides.
    std::mt19937_64 engine(seed ^ 0x9e3779b97f4a7c15ull);
    std::vector<int> hOrder = Permutation(int(byOrientation[0].size()), engine);
    std::vector<int> vOrder = Permutation(int(byOrientation[1].size()), engine);
    const auto draw = [&](int orientation, size_t k) {
        const std::vector<int>& order = orientation ? vOrder : hOrder;
        // the permutation first, so a small grid uses every template once
        const size_t n = order.size();
        const size_t pick = k < n ? size_t(order[k]) : size_t(engine() % n);
        return byOrientation[orientation][pick];
    };
    std::vector<int> bottom(size_t(cols) * size_t(rows), -1), rightEdge(bottom.size(), -1);
    std::set<std::array<int, 4>> seen;
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const size_t i = size_t(row) * size_t(cols) + size_t(col);
            const int top = row > 0 ? bottom[i - size_t(cols)] : -1;
            const int left = col > 0 ? rightEdge[i - 1] : -1;
            std::array<int, 4> edges{};
            for (int attempt = 0;; ++attempt) {
                // the first attempt takes the permutation's turn, later ones a free draw
                const size_t hk = attempt == 0 ? size_t(row) * size_t(cols) + size_t(col) : SIZE_MAX;
                const size_t vk = attempt == 0 ? size_t(row) * size_t(cols - 1) + size_t(col) : SIZE_MAX;
                bottom[i] = row < rows - 1 ? draw(0, hk) : -1;
                rightEdge[i] = col < cols - 1 ? draw(1, vk) : -1;
                edges = {top, rightEdge[i], bottom[i], left};
                if (!seen.count(edges) || (bottom[i] < 0 && rightEdge[i] < 0)) break;
                if (attempt > 1000) throw EPieceTemplateError("The grid cannot be cut into unique pieces.");
            }
            seen.insert(edges);
        }

    c.BoardPicture = std::move(picture);
    c.GridIndex = 0;
    c.Pieces.clear();
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            TQXPuzzlePieceItem& item = c.AddPiece();
            const size_t i = size_t(row) * size_t(cols) + size_t(col);
            item.TopTemplate = row > 0 ? bottom[i - size_t(cols)] : -1;
            item.BottomTemplate = bottom[i];
            item.LeftTemplate = col > 0 ? rightEdge[i - 1] : -1;
            item.RightTemplate = rightEdge[i];
            item.X =
                col * size.CellWidth - (item.LeftTemplate >= 0 ? c.Template(item.LeftTemplate).Width / 2 : 0);
            item.Y =
                row * size.CellHeight - (item.TopTemplate >= 0 ? c.Template(item.TopTemplate).Height / 2 : 0);
        }
    cut.Grid = grid;
    cut.Size = size;
}

void CutPhotoPuzzle(TPhotoCut& cut, TBitmap32 picture, TPhotoGrid grid, uint64_t seed) {
    PlanPhotoCut(cut, std::move(picture), grid, seed);
    TQXJigsawPieceCollection& c = cut.Collection;
    for (int i = 0; i < c.PieceCount(); ++i) {
        TQXPuzzlePieceItem& item = c.Piece(i);
        c.CutPiece(c.BoardPicture, item.Bitmap, item.TopTemplate, item.RightTemplate, item.BottomTemplate,
                   item.LeftTemplate, item.X, item.Y);
    }
}

TPieces BuildPhotoSprites(TPhotoCut& cut, const TSpriteBuildOptions& options, uint64_t seed,
                          const std::vector<TPhotoPieceState>* state) {
    TQXJigsawPieceCollection& c = cut.Collection;
    const size_t count = size_t(c.PieceCount());
    if (count == 0 || count != size_t(cut.Grid.Count()))
        throw EPieceTemplateError("The photo puzzle is not planned.");
    if (state && state->size() != count)
        throw EPieceTemplateError("The saved photo puzzle holds " + std::to_string(state->size()) +
                                  " pieces, but its grid has " + std::to_string(count) + ".");
    // the sprite build keeps a template in a byte
    if (c.TemplateCount() > 254) throw EPieceTemplateError("Too many edge templates for the sprite build.");
    std::vector<int32_t> members(count);
    if (state)
        for (const TPhotoPieceState& s : *state)
            if (s.Group >= 0 && size_t(s.Group) < count) ++members[size_t(s.Group)];

    // the package games' path from saved records: shapes, home, place and
    // turn given, pieces cut and made into sprites there
    std::mt19937_64 deal(seed ^ 0xd1b54a32d192ed03ull);
    const auto within = [&](int64_t area, int32_t size) {
        const int64_t room = area - size + 1;
        return room > 1 ? int32_t(deal() % uint64_t(room)) : 0;
    };
    const auto half = [&](int t, bool width) {
        return t < 0 ? 0 : width ? c.Template(t).Width / 2 : c.Template(t).Height / 2;
    };
    std::vector<TPiece> records(count);
    for (size_t i = 0; i < count; ++i) {
        const TQXPuzzlePieceItem& item = c.Piece(int(i));
        TPiece& r = records[i];
        r.TopShape = uint8_t(item.TopTemplate + 1);
        r.RightShape = uint8_t(item.RightTemplate + 1);
        r.BottomShape = uint8_t(item.BottomTemplate + 1);
        r.LeftShape = uint8_t(item.LeftTemplate + 1);
        r.HomeX = item.X;
        r.HomeY = item.Y;
        r.Width = cut.Size.CellWidth + half(item.LeftTemplate, true) + half(item.RightTemplate, true);
        r.Height = cut.Size.CellHeight + half(item.TopTemplate, false) + half(item.BottomTemplate, false);
        if (state) {
            const TPhotoPieceState& s = (*state)[i];
            r.X = s.X;
            r.Y = s.Y;
            r.Rotation = options.RotationOff ? 0 : uint8_t(s.Rotation & 3);
            r.Joined = s.Group >= 0 && size_t(s.Group) < count && members[size_t(s.Group)] > 1;
            r.Tray = s.Tray;
            r.Visible = s.Tray == 0;
        } else {
            r.Rotation = options.RotationOff ? 0 : uint8_t(deal() % 4);
            const bool odd = r.Rotation & 1;
            r.X = options.PlayArea.Left + within(options.PlayArea.Width(), odd ? r.Height : r.Width);
            r.Y = options.PlayArea.Top + within(options.PlayArea.Height(), odd ? r.Width : r.Height);
        }
        r.StartX = r.X;
        r.StartY = r.Y;
        r.StartRotation = r.Rotation;
    }
    TSpriteBuildOptions o = options;
    if (!o.Pool) o.Pool = &SharedWorkerPool();
    if (!options.ReleaseCutBitmaps) return BuildPieceSprites(c, o, &records);

    // The picture's rows that no piece still to cut reads go back to the
    // system as the build passes them: at 24 MP the picture is as large as
    // all the pieces made from it. The pool hands pieces out in order, but a
    // piece a thread holds long (preempted) must not keep the rows below it.
    const int cols = cut.Grid.Columns, rows = cut.Grid.Rows;
    const int32_t height = c.BoardPicture.Height();
    // the first row that grid rows r on read, the row after those row r reads
    std::vector<int32_t> topFrom(size_t(rows) + 1, height), bottom(size_t(rows), 0);
    for (int r = rows - 1; r >= 0; --r) {
        topFrom[size_t(r)] = topFrom[size_t(r) + 1];
        for (int col = 0; col < cols; ++col) {
            const TPiece& piece = records[size_t(r * cols + col)];
            topFrom[size_t(r)] = std::min(topFrom[size_t(r)], piece.HomeY);
            bottom[size_t(r)] = std::max(bottom[size_t(r)], piece.HomeY + piece.Height);
        }
    }
    std::vector<std::atomic<int32_t>> made(static_cast<size_t>(rows));
    std::mutex passing;
    o.OnPieceMade = [&, chained = options.OnPieceMade](size_t index) {
        if (chained) chained(index);
        if (made[index / size_t(cols)].fetch_add(1) + 1 != cols) return;
        // every gap between the rows of the grid rows not wholly made (pages
        // given back before cost next to nothing again)
        std::lock_guard<std::mutex> lock(passing);
        int32_t from = 0;
        for (int r = 0; r < rows; ++r) {
            if (made[size_t(r)].load() == cols) continue;
            if (topFrom[size_t(r)] > from) c.BoardPicture.DiscardRows(from, topFrom[size_t(r)]);
            from = std::max(from, bottom[size_t(r)]);
        }
        c.BoardPicture.DiscardRows(from, height);
    };
    return BuildPieceSprites(c, o, &records);
}

std::vector<TPhotoPieceState>
PhotoStateOfPieces(const TPieces& pieces,
                   const std::function<bool(const TPiece&, const TPiece&)>& connected) {
    const size_t rows = pieces.size(), cols = rows ? pieces[0].size() : 0;
    // union-find over the joints between right and lower neighbours; the
    // smaller index always becomes the root, so a group's root is its first piece
    std::vector<size_t> parent(rows * cols);
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    const auto root = [&](size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    const auto join = [&](size_t a, size_t b) {
        const size_t ra = root(a), rb = root(b);
        if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
    };
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols; ++c) {
            const TPiece& p = pieces[r][c];
            if (c + 1 < cols && connected(p, pieces[r][c + 1])) join(r * cols + c, r * cols + c + 1);
            if (r + 1 < rows && connected(p, pieces[r + 1][c])) join(r * cols + c, (r + 1) * cols + c);
        }
    std::vector<TPhotoPieceState> state(rows * cols);
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols; ++c) {
            const TPiece& p = pieces[r][c];
            state[r * cols + c] = {p.X, p.Y, p.Rotation, int32_t(root(r * cols + c)), p.Tray};
        }
    return state;
}
