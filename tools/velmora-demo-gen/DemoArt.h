// The demo pictures, painted by code: every one is the same, pixel for
// pixel, on every run and every machine (no clock, no libm-dependent
// randomness beyond plain float maths).
#pragma once

#include <string>

#include "platform/TBitmap32.h"

// A mountain lake at sunset with pines and a flower meadow.
TBitmap32 PaintMountainLake(int width, int height);
// A Julia set in jewel colours, every pixel shaded (no flat inside).
TBitmap32 PaintFractal(int width, int height);
// Hot-air balloons over patchwork hills.
TBitmap32 PaintBalloons(int width, int height);
// A seamless dark linen texture for tiling behind the board.
TBitmap32 PaintWallpaper(int size);
// A banner strip picture with a caption; hue picks the colour scheme (0..1).
TBitmap32 PaintBanner(int width, int height, const std::string& caption, const std::string& line2, float hue);
// The title card shown while pieces are cut.
TBitmap32 PaintSplash(int width, int height);
