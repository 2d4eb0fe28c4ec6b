// The saved state of a photo puzzle: our own file format (docs/photo-save.md),
// written atomically in the puzzle's folder of the user's data folder and
// read back with every field checked.
//
// Pieces are kept as where they lie, not as pixels: the cut is made again
// from the picture and the seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/PhotoGrid.h"
#include "jigsaw/PieceTrays.h"
#include "jigsaw/PuzzleHistory.h"
#include "platform/Bitmap32.h"
#include "platform/Sha256.h"

// A save that cannot be read or written; the message names the file and
// says what is wrong in words a user can act on.
class EPhotoSaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Format 2 adds the undo history; format 1 is still read.
constexpr uint16_t kPhotoSaveVersion = 4;
// Bounds of what a reader accepts: far above a 10,000-piece save (about
// 100 KB) and a full-size thumbnail, far below what a forged file could make
// us allocate.
constexpr size_t kMaxPhotoSaveBytes = size_t(8) << 20;
constexpr int kMaxPhotoThumbnailSide = 256;
constexpr size_t kMaxPhotoSaveText = 4096;
constexpr int32_t kMaxPhotoBoardCoordinate = 1 << 24;
// Screen pixels per board pixel a view may have.
constexpr double kMinPhotoZoom = 1.0 / 64, kMaxPhotoZoom = 64;
// The undo steps a save keeps, in bytes (kStepSaveBytes and kChangeSaveBytes
// each): with the pieces and the largest thumbnail, a 10,000-piece save
// stays below 1 MB even before it is compressed.
constexpr size_t kMaxPhotoHistoryBytes = size_t(512) << 10;

struct TPhotoPieceState {
    int32_t X = 0, Y = 0; // top-left of the piece's image as turned, on the board
    uint8_t Rotation = 0; // quarter turns clockwise
    int32_t Group = 0;    // pieces joined together share a group (a piece index)
    uint8_t Tray = 0;     // the tray it lies in (X, Y then in the tray's space), 0: the board
    friend bool operator==(const TPhotoPieceState&, const TPhotoPieceState&) = default;
};

struct TPhotoPuzzle {
    // The picture: the user's file as chosen, and our copy of it in the
    // puzzle's folder (a plain file name; empty when only referenced). Size
    // and hash are the file's, so a changed picture is noticed.
    std::string PictureSource;
    std::string PictureCopy;
    uint64_t PictureBytes = 0;
    TSha256Digest PictureHash{};
    int32_t WorkingWidth = 0, WorkingHeight = 0; // the size the picture is cut at

    uint64_t Seed = 0; // of the cut and the deal
    TPhotoGrid Grid;
    bool RotationOn = false;

    int32_t BoardWidth = 0, BoardHeight = 0; // the board grows when pieces are dropped near its edge
    double Zoom = 1;                         // screen pixels per board pixel
    double ViewX = 0, ViewY = 0;             // board point at the window's centre

    uint64_t PlayedMs = 0;  // time played
    int64_t Created = 0;    // seconds since 1970 (UTC)
    int64_t LastPlayed = 0; // seconds since 1970 (UTC)
    bool Finished = false;

    // Row-major, one per cell; empty before the first deal (a new or
    // restarted puzzle).
    std::vector<TPhotoPieceState> Pieces;
    TBitmap32 Thumbnail; // at most kMaxPhotoThumbnailSide on each side; may be empty
    // The stacking of the pieces: every piece's index once, the topmost
    // first; empty for the board's own order (saves before format 3).
    std::vector<int32_t> Stacking;
    // Undo and redo steps (pieces row-major, as Pieces); empty before the
    // deal. At most kMaxPhotoHistoryBytes.
    TPuzzleSteps History;
    // The trays (numbers 1..TPieceTrays::kMaxTrays, names) in the order
    // they were made; every tray a piece names is one of them.
    std::vector<TTray> Trays;

    // Pieces that share their group with at least one other piece.
    int32_t JoinedCount() const;
};

// The board's history into a save (the newest steps that fit), and back
// into the board's history when the puzzle is resumed.
void StoreHistory(const TPuzzleHistory& history, TPhotoPuzzle& puzzle);
void RestoreHistory(const TPhotoPuzzle& puzzle, TPuzzleHistory& history);

std::vector<uint8_t> EncodePhotoPuzzle(const TPhotoPuzzle& puzzle);
// EPhotoSaveError with a message (no file name) for anything that is not a
// save of ours with every field in range.
TPhotoPuzzle DecodePhotoPuzzle(const uint8_t* data, size_t size);

// Written beside fileName and renamed over it, so a failed save leaves the
// last good one. EPhotoSaveError naming the file.
void SavePhotoPuzzle(const std::string& fileName, const TPhotoPuzzle& puzzle);
// EPhotoSaveError naming the file: missing, unreadable, too large, damaged,
// or from a newer version.
TPhotoPuzzle LoadPhotoPuzzle(const std::string& fileName);

// When a puzzle is saved: at once after a change, then at most once every
// interval (kPhotoSaveIntervalMs unless the player set another) while
// changes go on, and whatever is pending when the program ends (exit,
// SIGTERM, a lost session). Times are milliseconds of a steady clock the
// caller reads.
constexpr int64_t kPhotoSaveIntervalMs = 1000;
class TPhotoSaveSchedule {
public:
    void Changed() { FPending = true; }
    // A save is to be written now.
    bool Due(int64_t now) const { return FPending && (!FSavedOnce || now - FLastSave >= FIntervalMs); }
    int64_t Interval() const { return FIntervalMs; }
    // At least a millisecond.
    void SetInterval(int64_t ms) { FIntervalMs = ms < 1 ? 1 : ms; }
    // When the pending change becomes due (for a timer): 0 at once, -1 with
    // nothing pending.
    int64_t DueAt() const;
    void Saved(int64_t now);
    // A change not yet saved: what the program writes before it ends.
    bool Pending() const { return FPending; }

private:
    bool FPending = false, FSavedOnce = false;
    int64_t FLastSave = 0;
    int64_t FIntervalMs = kPhotoSaveIntervalMs;
};

// The folder of our photo puzzles: $XDG_DATA_HOME/velmora-jigsaw/puzzles, or
// ~/.local/share/velmora-jigsaw/puzzles when XDG_DATA_HOME is unset or not
// an absolute path. Not created here.
std::string PhotoPuzzlesFolder();
