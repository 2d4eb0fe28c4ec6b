#include "game/PhotoGrid.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSquareEnough = 1.4;

// Side ratio of a cell, 1 for a square, always >= 1.
double CellRatio(int32_t width, int32_t height, TPhotoGrid g) {
    const double r = (double(width) * g.Rows) / (double(height) * g.Columns);
    return r >= 1 ? r : 1 / r;
}

// Calls visit for every grid that keeps the picture's aspect (see
// NearestPhotoGrid); a grid may come twice.
template <class F> void ForEachAspectGrid(int32_t width, int32_t height, int32_t maxCount, F&& visit) {
    const double aspect = double(width) / double(height);
    const auto offer = [&](int64_t c, int64_t r) {
        if (c >= 2 && r >= 2 && c * r <= maxCount) visit(TPhotoGrid{int32_t(c), int32_t(r)});
    };
    // rows for each row count, then columns for each column count: a portrait
    // picture gets the same choice as a landscape one turned
    for (int64_t r = 2; 2 * r <= maxCount; ++r) {
        const double c = r * aspect;
        const int64_t lo = int64_t(std::floor(c));
        if (std::max<int64_t>(lo, 2) * r > maxCount) {
            offer(maxCount / r, r); // a long panorama: the widest grid there is
            break;
        }
        offer(lo, r);
        offer(lo + 1, r);
    }
    for (int64_t c = 2; 2 * c <= maxCount; ++c) {
        const double r = c / aspect;
        const int64_t lo = int64_t(std::floor(r));
        if (std::max<int64_t>(lo, 2) * c > maxCount) {
            offer(c, maxCount / c);
            break;
        }
        offer(c, lo);
        offer(c, lo + 1);
    }
}

// Best grid by (out of tolerance, key, ratio, count) where key is what the
// caller ranks by (smaller is better).
template <class Key, class Keep>
TPhotoGrid BestGrid(int32_t width, int32_t height, int32_t maxCount, Key&& key, Keep&& keep) {
    if (width <= 0 || height <= 0) return {};
    TPhotoGrid best;
    bool bestLoose = true;
    double bestKey = 0, bestRatio = 0;
    ForEachAspectGrid(width, height, maxCount, [&](TPhotoGrid g) {
        if (!keep(g)) return;
        const double ratio = CellRatio(width, height, g);
        const bool loose = ratio > kSquareEnough;
        const double k = key(g);
        const bool better =
            best.IsEmpty() || loose < bestLoose ||
            (loose == bestLoose &&
             (k < bestKey ||
              (k == bestKey && (ratio < bestRatio || (ratio == bestRatio && g.Count() < best.Count())))));
        if (better) {
            best = g;
            bestLoose = loose;
            bestKey = k;
            bestRatio = ratio;
        }
    });
    return best;
}

} // namespace

void PhotoWorkingSize(int32_t& width, int32_t& height, int64_t maxPixels) {
    if (width <= 0 || height <= 0 || int64_t(width) * height <= maxPixels) return;
    const double scale = std::sqrt(double(maxPixels) / (double(width) * double(height)));
    int64_t w = std::max<int64_t>(1, int64_t(std::floor(width * scale)));
    int64_t h = std::max<int64_t>(1, int64_t(std::floor(height * scale)));
    // rounding of the square root can leave the product a hair above the cap
    while (w * h > maxPixels && (w > 1 || h > 1)) {
        if (w >= h)
            --w;
        else
            --h;
    }
    width = int32_t(w);
    height = int32_t(h);
}

TPhotoGrid NearestPhotoGrid(int32_t width, int32_t height, int32_t wanted, int32_t maxCount) {
    return BestGrid(
        width, height, maxCount, [&](TPhotoGrid g) { return std::abs(double(g.Count()) - wanted); },
        [](TPhotoGrid) { return true; });
}

bool PhotoGridFits(int32_t width, int32_t height, TPhotoGrid grid) {
    return !grid.IsEmpty() &&
           int64_t(width) * kMaxPhotoEnlargement >= int64_t(grid.Columns) * kMinPhotoPieceSide &&
           int64_t(height) * kMaxPhotoEnlargement >= int64_t(grid.Rows) * kMinPhotoPieceSide;
}

TPhotoGrid LargestPhotoGrid(int32_t width, int32_t height, int32_t maxCount) {
    // square enough or not, the most pieces wins: this is offered because
    // the picture is small, and more pieces is what was asked for
    TPhotoGrid best;
    double bestRatio = 0;
    if (width <= 0 || height <= 0) return best;
    ForEachAspectGrid(width, height, maxCount, [&](TPhotoGrid g) {
        if (!PhotoGridFits(width, height, g)) return;
        const double ratio = CellRatio(width, height, g);
        if (best.IsEmpty() || g.Count() > best.Count() || (g.Count() == best.Count() && ratio < bestRatio)) {
            best = g;
            bestRatio = ratio;
        }
    });
    return best;
}

TPhotoGridChoice ChoosePhotoGrid(int32_t width, int32_t height, int32_t wanted) {
    const TPhotoGrid nearest = NearestPhotoGrid(width, height, wanted);
    if (PhotoGridFits(width, height, nearest)) return {nearest, false};
    return {LargestPhotoGrid(width, height), true};
}

std::vector<TPhotoGrid> OfferedPhotoGrids(int32_t width, int32_t height) {
    // about a fifth more each step, in numbers a player thinks in
    static constexpr int32_t kSteps[] = {
        12,   16,   20,   24,   30,   35,   40,   48,   54,   63,   70,   80,   88,   100,  120,
        150,  180,  200,  250,  300,  350,  400,  450,  500,  600,  700,  800,  900,  1000, 1200,
        1400, 1600, 1800, 2000, 2500, 3000, 3500, 4000, 4500, 5000, 6000, 7000, 8000, 9000, 10000};
    std::vector<TPhotoGrid> out;
    bool tooSmall = false;
    for (const int32_t step : kSteps) {
        const TPhotoGrid g = NearestPhotoGrid(width, height, step, kMaxOfferedPieces);
        if (g.IsEmpty() || g.Count() < kMinOfferedPieces) continue;
        if (!PhotoGridFits(width, height, g)) {
            tooSmall = true;
            continue;
        }
        if (out.empty() || g.Count() > out.back().Count()) out.push_back(g);
    }
    if (tooSmall) {
        const TPhotoGrid largest = LargestPhotoGrid(width, height, kMaxOfferedPieces);
        if (!largest.IsEmpty() && (out.empty() || largest.Count() > out.back().Count()))
            out.push_back(largest);
    }
    return out;
}

std::string PhotoGridText(TPhotoGrid grid) {
    std::string count = std::to_string(grid.Count());
    for (int i = int(count.size()) - 3; i > 0; i -= 3)
        count.insert(size_t(i), ",");
    return count + (grid.Count() == 1 ? " piece, " : " pieces, ") + std::to_string(grid.Columns) + " x " +
           std::to_string(grid.Rows);
}
