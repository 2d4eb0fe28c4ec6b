// Piece sprites: the cut piece bitmaps turned into the pieces the board
// works with (coded image per quarter turn, soft shadow, positions), the
// piece-count rule and the shadow routine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "pieces/uQXJigsawCreator.h"
#include "pieces/uQXJigsawTypes.h"
#include "pieces/uRLE.h"
#include "platform/Bitmap32.h"

// Result of the piece-count rule.
struct TPieceCountScale {
    float Scale = 0;
    int32_t Cell = 0, Tab = 0, Columns = 0, Rows = 0, Count = 0;
};

// Grows the piece scale by quarters until a Width x Height picture fitted
// into MaxWidth x MaxHeight gives at most Max pieces (or fewer than Min).
// No grid has fewer than 3 x 3 pieces, so a Max below 9 gives the 3 x 3
// result.
TPieceCountScale ScaleForPieceCount(int32_t Min, int32_t Max, int32_t Width, int32_t Height, int32_t MaxWidth,
                                    int32_t MaxHeight);

// Turns width x height pixels of source by quarterTurns clockwise into dest
// (odd turns swap the sides). The buffers must not overlap.
void RotatePixels(const TColor32* source, int width, int height, int quarterTurns, TColor32* dest);
void RotateBitmap(const TBitmap32& source, int quarterTurns, TBitmap32& dest);

// The shadow of a piece image: every source pixel keeps its alpha and gets
// the grey colour g (the source is overwritten); dest (width x height) gets
// the 5 x 5 box average of the alphas, pixels outside counting as 0.
void MakeShadow(TColor32* source, TColor32* dest, int width, int height, uint8_t grey);
// The same shadow kept as its alphas only (its colour is grey throughout).
void MakeShadow(TColor32* source, uint8_t* alphas, int width, int height, uint8_t grey);

// Makes P's coded image of Rotation, and with Shadow its shadow (of grey),
// from any turn P holds: the turns are the one cut image turned, bevel and
// all, so a turn made later is byte for byte the one the sprite build would
// have made. Nothing happens when P holds no image at all.
void MakePieceTurn(TPiece& P, uint8_t Rotation, bool Shadow, uint8_t Grey);
// MakePieceTurn as a board's image maker.
TPieceImageMaker PieceTurnMaker(uint8_t Grey);

// How the rotation variants are made from the cut piece.
enum class TSpriteVariant {
    svCopy,               // exactly the cut bitmap
    svBlendOnTransparent, // the cut bitmap blended onto transparent black
};

class TWorkerPool;

// A build stopped by its progress callback.
class ESpriteBuildCancelled : public std::runtime_error {
public:
    ESpriteBuildCancelled() : std::runtime_error("The puzzle's pieces were not all built: cancelled.") {}
};

struct TSpriteBuildOptions {
    bool RotationOff = false; // one image, rotation 0
    // Only the image and shadow of the turn a piece lies in; MakePieceTurn
    // makes the others when the board first needs them.
    bool LazyTurns = false;
    // No shadow at all: MakePieceTurn makes one when the board first carries
    // the piece (a shadow is a byte for every pixel of the piece's box, about
    // three quarters of what its coded image takes).
    bool LazyShadows = false;
    // Pieces cut and made on the pool's workers and the caller's thread (the
    // result is byte for byte the same); none: on the caller's thread alone.
    // A collection with OnTemplateError set is always built on the caller's
    // thread, so that its messages come in order and from there.
    TWorkerPool* Pool = nullptr;
    TRect PlayArea; // where new pieces are scattered
    TSpriteVariant Variant = TSpriteVariant::svCopy;
    uint8_t ShadowGrey = 30;
    // Frees each new piece's cut bitmap in the collection once its sprites
    // are made, for a caller that needs only the items' places and edges.
    bool ReleaseCutBitmaps = false;
    std::function<void(int32_t done, int32_t total)> OnProgress; // after every piece
    // Called on the thread that made piece index (row-major), once it is
    // made; may run on several threads at once.
    std::function<void(size_t index)> OnPieceMade;
    // Called on the caller's thread as pieces are done (after every piece
    // without a pool; with one, after each piece the caller made, about
    // every 10 ms while it waits for the workers, and at the end with every
    // piece done): false stops the build,
    // which throws ESpriteBuildCancelled once the pieces under way are done.
    // A UI thread that runs the build itself keeps responsive by handling
    // its events here; one that runs it on another thread polls a flag here.
    std::function<bool(int32_t done, int32_t total)> OnBuildProgress;
};

// A random deal position on one axis: the piece (Size long on that axis, as
// turned) lies wholly inside an area Area long; 0 when it cannot.
int32_t DealPosition(int64_t Area, int32_t Size);

// Builds the pieces from a collection whose grid is already chosen
// (SetDifficulty and FitPicture done): lays out and cuts a new puzzle, or,
// with saved, rebuilds the saved pieces (one record per cell, row-major; the
// shapes, positions, size, rotations and joined flag are taken from them).
// EPieceTemplateError when the saved records do not match the grid.
TPieces BuildPieceSprites(TQXJigsawPieceCollection& templates, const TSpriteBuildOptions& options,
                          const std::vector<TPiece>* saved = nullptr);

// Builds the pieces of one picture, or of a saved game, for the package
// writer. The caller fills Templates() with the package's template library
// and sets PlayArea before Generate.
class TJigsawSpriteCreator {
public:
    explicit TJigsawSpriteCreator(const TBitmap32& picture);
    // A saved game: its picture, difficulty and piece records.
    TJigsawSpriteCreator(const TBitmap32& savedPicture, uint16_t difficulty,
                         std::vector<TPiece> savedRecords);
    TJigsawSpriteCreator(const TJigsawSpriteCreator&) = delete;
    TJigsawSpriteCreator& operator=(const TJigsawSpriteCreator&) = delete;

    void Generate();

    uint16_t Columns() const { return FTemplates.Columns(); }
    uint16_t Rows() const { return FTemplates.Rows(); }
    TPieces& Pieces() { return FPieces; }
    TQXJigsawPieceCollection& Templates() { return FTemplates; }
    TRLE& Codec() { return FCodec; }
    bool FromSavedGame() const { return FFromSavedGame; }
    const TBitmap32& Picture() const { return FPicture; }

    int32_t PieceCount = 0;
    int32_t DoneCount = 0;
    TRect PlayArea;
    bool RotationOff = false;
    uint16_t Difficulty = 0;
    std::function<void(TJigsawSpriteCreator& sender, int32_t done, int32_t total)> OnProgress;

private:
    TRLE FCodec;
    bool FFromSavedGame = false;
    TBitmap32 FPicture;
    TBitmap32 FSavedPicture;
    std::vector<TPiece> FSavedRecords;
    TQXJigsawPieceCollection FTemplates;
    TPieces FPieces;
};
