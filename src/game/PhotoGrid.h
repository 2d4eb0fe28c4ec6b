// The grid of a photo puzzle: columns x rows for a picture and a wanted
// piece count, the counts the chooser offers, and the working size a photo
// is cut at.
//
// The whole picture is always cut (no crop), so cells are W / columns by
// H / rows and need not be whole pixels; the grid is picked so that they are
// close to square.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TPhotoGrid {
    int32_t Columns = 0, Rows = 0;
    int32_t Count() const { return Columns * Rows; }
    bool IsEmpty() const { return Columns <= 0 || Rows <= 0; }
    friend bool operator==(const TPhotoGrid&, const TPhotoGrid&) = default;
};

constexpr int32_t kMinPhotoPieces = 4;     // 2 x 2
constexpr int32_t kMaxPhotoPieces = 10000; // what the save and the board are built for
constexpr int32_t kMinOfferedPieces = 12;  // the chooser's range
constexpr int32_t kMaxOfferedPieces = 10000;
constexpr int32_t kMinPhotoPieceSide = 24; // pixels at the working size
// A picture too small for a count is enlarged for the cut, by at most this
// much a side, so that its pieces keep kMinPhotoPieceSide: a 3 MP photo still
// gives 10,000 pieces. "Fits" below always allows for it.
constexpr int32_t kMaxPhotoEnlargement = 2;
// Photos are cut at their own resolution up to this many pixels: enough for
// sharp pieces at 100% on any screen at 1,000 pieces (about 150 px a piece),
// and it bounds memory and cutting time for 50 MP camera files.
constexpr int64_t kPhotoWorkingPixels = 24'000'000;

// Width and height a width x height photo is cut at: its own size, or scaled
// down (aspect kept, each side at least 1) to at most maxPixels.
void PhotoWorkingSize(int32_t& width, int32_t& height, int64_t maxPixels = kPhotoWorkingPixels);

// The grids that keep the picture's aspect: for every row count the column
// counts just below and above rows x W / H (or as many as maxCount allows),
// and the same with the sides swapped; at least 2 x 2, at most maxCount pieces. Of these, the one whose
// count is nearest to wanted among those whose cells have a side ratio of at
// most 1.4 (or all of them, when none does: a very long panorama); ties go to
// the more square cells, then to fewer pieces. Empty for an empty picture or
// when maxCount is below 4.
TPhotoGrid NearestPhotoGrid(int32_t width, int32_t height, int32_t wanted,
                            int32_t maxCount = kMaxPhotoPieces);

// Whether every cell of grid is at least kMinPhotoPieceSide on both sides,
// the picture enlarged by up to kMaxPhotoEnlargement.
bool PhotoGridFits(int32_t width, int32_t height, TPhotoGrid grid);

// Of the same grids, the one with the most pieces that fits (at most
// maxCount; ties to the more square cells); empty when the picture cannot
// give even 2 x 2 such pieces.
TPhotoGrid LargestPhotoGrid(int32_t width, int32_t height, int32_t maxCount = kMaxPhotoPieces);

// The grid a request gets: the nearest grid when it fits, else the largest
// that does (what the chooser offers for a picture too small for the count).
struct TPhotoGridChoice {
    TPhotoGrid Grid;
    bool Reduced = false; // the nearest grid did not fit
};
TPhotoGridChoice ChoosePhotoGrid(int32_t width, int32_t height, int32_t wanted);

// The choices of the chooser from kMinOfferedPieces to kMaxOfferedPieces
// (about 50 steps, finer at the small counts), by increasing count, each
// count once, only grids that fit; when the picture is too small for the
// upper steps, the largest grid that fits ends the list (even one below
// kMinOfferedPieces, when no step fits).
std::vector<TPhotoGrid> OfferedPhotoGrids(int32_t width, int32_t height);

// "997 pieces, 37 x 27" (columns x rows; thousands grouped: "1,012 pieces").
std::string PhotoGridText(TPhotoGrid grid);
