// The cut of a photo puzzle for any grid: edges from our knob generator,
// drawn from the puzzle's seed (the same seed gives the same cut) so that no
// two pieces have the same four edges, and the pieces cut with the bevel and
// outline of package games.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "game/PhotoGrid.h"
#include "game/PhotoSave.h"
#include "pieces/TemplateGenerator.h"
#include "pieces/uQXJigsawCreator.h"
#include "pieces/uSprCreator2.h"
#include "platform/Bitmap32.h"

// Edge templates are 8-bit in their cell side; a larger cell is cut from a
// picture scaled down to fit.
constexpr int32_t kMaxPhotoCellSide = 255;
// Templates made per orientation: every inner edge its own up to this many
// (a package grid size has 4 to 6), reused beyond. Rasterising them is the
// largest part of the cut's time (about 23 ms each at 157 px cells).
constexpr int kPhotoTemplatesPerOrientation = 32;

// The picture size a grid is cut at: whole cells, at most working width x
// height and kMaxPhotoCellSide a cell side; cells below kMinPhotoPieceSide
// are enlarged to it (by at most kMaxPhotoEnlargement). The picture is scaled to it as a
// whole (never cropped); the aspect changes by less than one cell's pixel
// per cell.
struct TPhotoCutSize {
    int32_t Width = 0, Height = 0, CellWidth = 0, CellHeight = 0;
    friend bool operator==(const TPhotoCutSize&, const TPhotoCutSize&) = default;
};
TPhotoCutSize PhotoCutSize(int32_t workingWidth, int32_t workingHeight, TPhotoGrid grid);

// The templates of the cut and the pieces cut from picture (which must be
// the cut size): Pieces() row-major, each with its bitmap, its top-left in the
// picture and its four templates (-1 on the border). EPieceTemplateError for
// a grid below 2 x 2 or a picture of another size.
struct TPhotoCut {
    TQXJigsawPieceCollection Collection;
    TPhotoGrid Grid;
    TPhotoCutSize Size;
};
void CutPhotoPuzzle(TPhotoCut& cut, TBitmap32 picture, TPhotoGrid grid, uint64_t seed);
// The same without cutting: templates, edges and places only, for
// BuildPhotoSprites (which cuts as it goes). The collection keeps the
// picture: move it in (a 24 MP copy is 96 MB).
void PlanPhotoCut(TPhotoCut& cut, TBitmap32 picture, TPhotoGrid grid, uint64_t seed);
// The same with the templates made already (moved out of templates): those
// GenerateTemplateLibrary gives for PhotoCutTemplateOptions, as the cut
// cache keeps them.
void PlanPhotoCut(TPhotoCut& cut, TBitmap32 picture, TPhotoGrid grid, uint64_t seed,
                  TQXJigsawPieceCollection& templates);
// The knob generator's options for the templates of a cut of grid at size
// from seed (on the shared worker pool).
TTemplateGeneratorOptions PhotoCutTemplateOptions(TPhotoCutSize size, TPhotoGrid grid, uint64_t seed);

// The pieces as the board works with them, made by the package games' sprite
// build (an image per quarter turn, shadows). With state (a resumed puzzle,
// one per cell) the pieces lie and turn as it says and those sharing a group
// are joined; without, they are dealt from the seed over options.PlayArea,
// turned at random unless options.RotationOff. cut must be planned (or cut).
// EPieceTemplateError for a state of another grid.
// Built on options.Pool, or on the shared worker pool when it is null (the
// result is the same either way). options.LazyTurns makes only the dealt
// turn of each piece, options.LazyShadows no shadows: with either, the board
// must be given PieceTurnMaker(options.ShadowGrey) (what a photo puzzle
// wants: 24 MP / 1,000 pieces then peak at about 230 MiB instead of 560). options.OnBuildProgress can cancel
// (ESpriteBuildCancelled); see TSpriteBuildOptions for the threads.
// options.ReleaseCutBitmaps gives the picture's rows back to the system as
// the build passes them: the cut's picture is not for use afterwards.
TPieces BuildPhotoSprites(TPhotoCut& cut, const TSpriteBuildOptions& options, uint64_t seed,
                          const std::vector<TPhotoPieceState>* state = nullptr);

// The picture scaled to the cut size (linear filtering), ready for
// CutPhotoPuzzle.
TBitmap32 PictureAtCutSize(const TBitmap32& picture, const TPhotoCutSize& size);
// picture made what PictureAtCutSize gives, in its own storage when the cut
// size is no larger on either side (a 24 MP photo has no room for a second
// copy beside its pieces).
void ScaleToCutSize(TBitmap32& picture, const TPhotoCutSize& size);

// The state a save keeps of the board's pieces (row-major): place and turn of
// each, and its group, named by the group's first piece in row-major order.
// connected says whether two neighbouring pieces are joined (the board's
// IsConnected).
std::vector<TPhotoPieceState>
PhotoStateOfPieces(const TPieces& pieces, const std::function<bool(const TPiece&, const TPiece&)>& connected);
