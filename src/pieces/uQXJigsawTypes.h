// One puzzle piece as the sprite build makes it and the board works with it,
// and the grid of them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Bitmap32.h"

// Bound of a board's size and of every position on it: far beyond any board
// a player grows, far inside what 32-bit arithmetic on positions can hold.
constexpr int32_t kMaxBoardCoordinate = 1 << 24;

struct TPiece {
    int32_t TargetX = -1, TargetY = -1; // where the solver moves the piece
    bool AutoMoving = false;
    uint32_t VisitMark = 0; // scratch mark of group walks
    bool Visible = true;
    // The tray the piece lies in (photo puzzles), 0 on the board: a piece in
    // a tray is hidden on the board, and X, Y are its place in the tray.
    uint8_t Tray = 0;
    // Edge template index + 1; 0 for a straight border edge.
    uint8_t LeftShape = 0, TopShape = 0, RightShape = 0, BottomShape = 0;
    int32_t X = 0, Y = 0;           // current top-left on the board
    int32_t HomeX = 0, HomeY = 0;   // unrotated image in the solved picture
    int32_t StartX = 0, StartY = 0; // given at scattering
    int32_t Width = 0, Height = 0;  // rotation-0 image
    uint8_t Rotation = 0;           // quarter turns clockwise, 0..3
    uint8_t StartRotation = 0;
    bool Joined = false;
    // Run-length-coded image per rotation (see TRLE); empty when not built.
    std::array<std::vector<uint8_t>, 4> Images;
    std::array<int32_t, 4> ImageSizes{};
    bool Marked = false, Selected = false, Rotating = false;
    // Shadow per rotation, the alphas of its PixelCount pixels (only blended,
    // and grey throughout, so a byte each); empty when not made.
    std::array<std::vector<uint8_t>, 4> Shadows;
    std::array<uint8_t, 4> ShadowGreys{}; // each shadow's colour: (g, g, g)
    int32_t PixelCount = 0;
    // Height of the top and bottom templates, width of the right and left
    // ones; 0 for a border.
    uint8_t TopExtent = 0, RightExtent = 0, BottomExtent = 0, LeftExtent = 0;
    long double PivotX = 0, PivotY = 0; // of a running quarter turn, relative to the piece
    long double Angle = 0;              // degrees, 0 down to -90
    int32_t Col = 0, Row = 0;

    // Size of the image of rotation r (odd rotations swap the sides).
    int32_t ImageWidth(int r) const { return (r & 1) ? Height : Width; }
    int32_t ImageHeight(int r) const { return (r & 1) ? Width : Height; }
    // Pixel i of the shadow of rotation r as it is drawn.
    TColor32 ShadowPixel(int r, size_t i) const {
        return (TColor32(Shadows[size_t(r)][i]) << 24) | (TColor32(ShadowGreys[size_t(r)]) * 0x010101u);
    }
};

// Indexed [row][column].
using TPieces = std::vector<std::vector<TPiece>>;

// Makes what a piece lacks of rotation Rotation: its coded image and, with
// Shadow, its shadow too (see TQXCustomJigsawBoard::SetPieceImageMaker).
using TPieceImageMaker = std::function<void(TPiece& P, uint8_t Rotation, bool Shadow)>;
