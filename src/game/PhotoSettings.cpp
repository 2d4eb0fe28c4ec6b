/*
 * Turns a player's photo settings into what the board and application use: a snap distance in
 * pixels, a marking colour, a save interval and a background picture. Choices sit in constant
 * tables and are looked up by key, with the first entry standing in for an unknown one.
 * ApplyPhotoSettings clamps a copy of the settings and passes sound, magnet, marking and interval
 * to the running game; ApplyPhotoBackground rebuilds the look's background and then lays a
 * generated tile over it. Tiles are computed from the choice and pixel coordinates, with no random
 * state.
 */
#include "game/PhotoSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/PhotoSave.h"
#include "jigsaw/uQXJigsawApplication.h"

namespace {

// The first entry must stay first: BackgroundOf falls back to it, and BackgroundTile compares with
// its key to return no tile, so its colour is not drawn.
const TBackgroundChoice kBackgrounds[] = {
    {"look", "The look's own", 0, TBackgroundTexture::None},
    {"grey", "Grey", Color32(127, 127, 127), TBackgroundTexture::None},
    {"charcoal", "Charcoal", Color32(46, 47, 50), TBackgroundTexture::None},
    {"slate", "Slate blue", Color32(68, 82, 99), TBackgroundTexture::None},
    {"sand", "Sand", Color32(196, 182, 150), TBackgroundTexture::None},
    {"green-felt", "Green felt", Color32(44, 92, 64), TBackgroundTexture::Felt},
    {"blue-felt", "Blue felt", Color32(40, 64, 104), TBackgroundTexture::Felt},
    {"linen", "Linen", Color32(206, 196, 176), TBackgroundTexture::Linen},
};

// Okabe and Ito's palette, chosen to stay distinct for every common kind of
// colour blindness; then pure yellow on black for the strongest contrast.
const THighlightChoice kHighlights[] = {
    {"sky-blue", "Sky blue", Color32(86, 180, 233), 0},
    {"orange", "Orange", Color32(230, 159, 0), 0},
    {"bluish-green", "Bluish green", Color32(0, 158, 115), 0},
    {"yellow", "Yellow", Color32(240, 228, 66), 0},
    {"vermillion", "Vermillion", Color32(213, 94, 0), 0},
    {"reddish-purple", "Reddish purple", Color32(204, 121, 167), 0},
    {"high-contrast", "High contrast (yellow and black)", Color32(255, 255, 0), Color32(0, 0, 0)},
};

// These lie within kMinAutosaveMs and kMaxAutosaveMs, so Clamped leaves an offered interval
// unchanged.
const int32_t kAutosaveIntervals[] = {1000, 2000, 5000, 10000, 30000, 60000};

// A well-mixed value in [-1, 1] for a cell of the tile.
double Noise(uint32_t x, uint32_t y, uint32_t salt) {
    // Unsigned arithmetic wraps by definition, so the same cell and salt give the same value on
    // every run.
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // Maps the 32-bit range onto the interval: 0 gives -1, and 4294967295 gives 2 - 1 = 1.
    return double(h) / 2147483647.5 - 1.0;
}

// Limits before converting, because a bare conversion to uint8_t would wrap: channel 250 with an
// offset of 12 gives 255, not 6.
uint8_t Shade(uint8_t channel, double delta) {
    return uint8_t(std::clamp(std::lround(channel + delta), 0L, 255L));
}

} // namespace

std::span<const TBackgroundChoice> BackgroundChoices() {
    return kBackgrounds;
}

std::span<const THighlightChoice> HighlightChoices() {
    return kHighlights;
}

std::span<const int32_t> AutosaveIntervals() {
    return kAutosaveIntervals;
}

// The comparison is exact, case included: "Linen" matches nothing and gives the first entry. The
// reference points into the constant table, so it does not expire.
const TBackgroundChoice& BackgroundOf(const std::string& Key) {
    for (const TBackgroundChoice& c : kBackgrounds)
        if (Key == c.Key) return c;
    return kBackgrounds[0];
}

const THighlightChoice& HighlightOf(const std::string& Key) {
    for (const THighlightChoice& c : kHighlights)
        if (Key == c.Key) return c;
    return kHighlights[0];
}

TPhotoSettings TPhotoSettings::Clamped() const {
    TPhotoSettings s = *this;
    s.SnapTolerance = std::clamp(SnapTolerance, kMinTolerance, kMaxTolerance);
    s.AutosaveMs = std::clamp(AutosaveMs, kMinAutosaveMs, kMaxAutosaveMs);
    s.Background = BackgroundOf(Background).Key;
    s.Highlight = HighlightOf(Highlight).Key;
    return s;
}

// Clamps for itself, so callers may pass raw settings. A side of 100 at 20 percent gives 20 pixels
// at zoom 1; at zoom 0.25 it gives 5, which is raised to 6.
uint8_t PhotoMagnet(const TPhotoSettings& Settings, int32_t PieceSide, double Zoom) {
    const double tolerance = Settings.Clamped().SnapTolerance / 100.0;
    // A zoom that is zero, negative or not finite counts as 1.
    const double pixels = std::max(PieceSide, 0) * tolerance * (std::isfinite(Zoom) && Zoom > 0 ? Zoom : 1);
    // The cap at 255 comes before rounding, so lround is not handed a value too large for long.
    return uint8_t(std::clamp(std::lround(std::min(pixels, 255.0)), long(kMinPhotoMagnet), 255L));
}

void ApplyPhotoMagnet(const TPhotoSettings& Settings, TQXJigsawBoard& Board) {
    const double zoom = Board.ViewEnabled() ? Board.View().Zoom : 1;
    Board.Magnet = PhotoMagnet(Settings, std::min(Board.CellWidth, Board.CellHeight), zoom);
}

TBitmap32 BackgroundTile(const TBackgroundChoice& Choice, int32_t Side) {
    // Keys are compared, not addresses, so a copy of the first entry also gives the empty tile.
    if (std::strcmp(Choice.Key, kBackgrounds[0].Key) == 0 || Side <= 0) return TBitmap32();
    const int n = Side;
    // the texture's brightness offset per pixel; every term wraps at the
    // tile's edge, so that tiles meet without a seam
    std::vector<double> delta(size_t(n) * size_t(n), 0.0);
    // Adding n first keeps the remainder from going negative: with n = 96, column -1 is read as 95
    // and column 96 as 0.
    auto at = [&](int x, int y) -> double& {
        return delta[size_t((y + n) % n) * size_t(n) + size_t((x + n) % n)];
    };
    switch (Choice.Texture) {
    case TBackgroundTexture::None:
        break;
    case TBackgroundTexture::Felt: {
        // fine noise, softened twice: fibres without a pattern
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                at(x, y) = Noise(uint32_t(x), uint32_t(y), 1);
        for (int pass = 0; pass < 2; ++pass) {
            // A second buffer lets the averages read the previous pass's values instead of ones
            // already softened.
            std::vector<double> soft(delta.size());
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    double sum = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            sum += at(x + dx, y + dy);
                    soft[size_t(y) * size_t(n) + size_t(x)] = sum / 9;
                }
            delta = std::move(soft);
        }
        for (double& d : delta)
            d *= 30; // the softened noise spans about a third of [-1, 1]
        break;
    }
    // With one coordinate held at 0, a whole row or column shares one value, so threads run on
    // across tile edges. Offsets stay within 5 * 2 + 2 = 12 either way.
    case TBackgroundTexture::Linen:
        // threads: a brightness per row and per column, and a little grain
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                at(x, y) = 5 * (Noise(0, uint32_t(y), 2) + Noise(uint32_t(x), 0, 3)) +
                           2 * Noise(uint32_t(x), uint32_t(y), 4);
        break;
    }
    TBitmap32 tile(n, n);
    const TColor32 c = Choice.Color;
    for (int y = 0; y < n; ++y) {
        TColor32* row = tile.ScanLine(y);
        for (int x = 0; x < n; ++x) {
            const double d = at(x, y);
            row[x] =
                Color32(Shade(RedComponent(c), d), Shade(GreenComponent(c), d), Shade(BlueComponent(c), d));
        }
    }
    return tile;
}

void ApplyPhotoSettings(const TPhotoSettings& Settings, TQXCustomJigsawApplication& App,
                        TPhotoSaveSchedule& Schedule) {
    const TPhotoSettings s = Settings.Clamped();
    if (App.SoundOn() != s.Sounds) App.SetSoundOn(s.Sounds);
    if (TQXJigsawBoard* board = App.Board()) {
        // The magnet is set on any board; marking, flash and spreading only on one whose view is
        // enabled.
        ApplyPhotoMagnet(s, *board);
        if (board->ViewEnabled()) {
            const THighlightChoice& mark = HighlightOf(s.Highlight);
            if (board->MarkColour != mark.Color || board->MarkOutline != mark.Outline) {
                board->MarkColour = mark.Color;
                board->MarkOutline = mark.Outline;
                board->Invalidate();
            }
            board->SnapAnimation = s.SnapAnimation;
            board->SpreadBuried = s.SpreadBuried;
            if (!s.SnapAnimation) board->EndJoinFlash();
        }
    }
    // Set without a board too, since the schedule does not depend on one.
    Schedule.SetInterval(s.AutosaveMs);
}

void ApplyPhotoBackground(const TPhotoSettings& Settings, TQXCustomJigsawApplication& App) {
    if (!App.JigsawProject()) return;
    // the look's own first: a choice changed back to it gets it again
    App.BuildBackground();
    const TBackgroundChoice& choice = BackgroundOf(Settings.Background);
    TBitmap32 tile = BackgroundTile(choice);
    // An empty tile means the look's own background, which BuildBackground has just restored.
    if (!tile.Empty()) {
        if (TQXGUIAnimatedImage* wallpaper = App.WallpaperImage()) {
            wallpaper->Frames.Items().Clear();
            TQXCustomBitmapItem& frame = wallpaper->Frames.Items().Add();
            // The size must be read before the next line moves the tile away.
            wallpaper->Frames.SetLogicalSize(tile.Width(), tile.Height());
            frame.Bitmap = std::move(tile);
            wallpaper->SetLayout(alTiled);
            // the look's picture may have been drawn already as it was laid out
            wallpaper->FramesChanged();
        } else if (TQXGUIShapeControl* shape = App.BackgroundShape()) {
            // a plain background takes the colour (its texture needs a picture)
            shape->BackgroundColor = choice.Color | 0xFF000000u;
        }
    }
    App.InvalidateClientArea();
}
