// What a player sets for photo puzzles in the "Settings" dialog: how near a
// piece must come to snap, the board's background, the marking colour, the
// chooser's rotation default, sounds, the join's flash, moving buried
// pieces aside and how often progress is saved. The
// shell keeps it (by the choices' names, so that the tables below may grow);
// the photo game applies it. Package games never read it: their magnet,
// rotation, clock and scores stay as their package says.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/Bitmap32.h"

class TQXCustomJigsawApplication;
class TQXJigsawBoard;
class TPhotoSaveSchedule;

// A background of the board: the look's own, a plain colour, or a colour
// with a quiet texture woven into it.
enum class TBackgroundTexture : uint8_t { None, Felt, Linen };
struct TBackgroundChoice {
    const char* Key;     // as stored
    const char* Caption; // as shown
    TColor32 Color;      // unused by the look's own
    TBackgroundTexture Texture;
};
// The first is the look's own background (the default).
std::span<const TBackgroundChoice> BackgroundChoices();

// A colour for marked pieces. The colours are told apart with every common
// colour-vision deficiency (the Okabe-Ito set); the high-contrast choice pairs
// pure yellow with a black outline.
struct THighlightChoice {
    const char* Key;
    const char* Caption;
    TColor32 Color;
    TColor32 Outline; // 0: none
};
// The first is the default.
std::span<const THighlightChoice> HighlightChoices();

// The intervals the dialog offers for saving progress, in milliseconds.
std::span<const int32_t> AutosaveIntervals();

struct TPhotoSettings {
    // Snap tolerance, in percent of a piece's shorter side.
    static constexpr int32_t kMinTolerance = 5, kMaxTolerance = 50, kDefaultTolerance = 20;
    static constexpr int32_t kMinAutosaveMs = 1000, kMaxAutosaveMs = 60000, kDefaultAutosaveMs = 1000;

    int32_t SnapTolerance = kDefaultTolerance;
    std::string Background = BackgroundChoices()[0].Key;
    std::string Highlight = HighlightChoices()[0].Key;
    bool Rotation = false; // the chooser's default for a new puzzle
    bool Sounds = true;
    bool SnapAnimation = true; // the join's short flash
    // A drop that hides most of a loose piece moves that piece aside a
    // little; off for players who pile pieces on purpose.
    bool SpreadBuried = true;
    int32_t AutosaveMs = kDefaultAutosaveMs;

    // The same settings with every value in range: numbers clamped, an
    // unknown background or highlight back to its default.
    TPhotoSettings Clamped() const;
    friend bool operator==(const TPhotoSettings&, const TPhotoSettings&) = default;
};

// The choice a key names; the default for an unknown key.
const TBackgroundChoice& BackgroundOf(const std::string& Key);
const THighlightChoice& HighlightOf(const std::string& Key);

// The board's magnet, in screen pixels as a photo board reads it, for pieces
// of this shorter side (board pixels) seen at Zoom: the tolerance's share of
// the side on the screen, but never below kMinPhotoMagnet (so that pieces
// still snap in an overview) nor beyond what the magnet holds.
constexpr int32_t kMinPhotoMagnet = 6;
uint8_t PhotoMagnet(const TPhotoSettings& Settings, int32_t PieceSide, double Zoom = 1);
// The board's magnet for its cells at its view's zoom.
void ApplyPhotoMagnet(const TPhotoSettings& Settings, TQXJigsawBoard& Board);

// A tile of the background, Side pixels square, that repeats without seams;
// the same choice always gives the same pixels. Empty for the look's own.
TBitmap32 BackgroundTile(const TBackgroundChoice& Choice, int32_t Side = 96);

// What a running photo game takes at once: the sounds through the
// application's sound switch, the board's magnet from its cell size and
// zoom (when there is a board; again after every zoom), its marking colour,
// join flash and spread, the save schedule's interval.
void ApplyPhotoSettings(const TPhotoSettings& Settings, TQXCustomJigsawApplication& App,
                        TPhotoSaveSchedule& Schedule);
// The background behind the board: the look's own again, or the choice's
// colour or texture tiled over the client area.
void ApplyPhotoBackground(const TPhotoSettings& Settings, TQXCustomJigsawApplication& App);
