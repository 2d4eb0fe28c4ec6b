// The demo pictures, painted by code: every one is the same, pixel for
// pixel, on every run and every machine (no clock, no libm-dependent
// randomness beyond plain float maths).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"

// A mountain lake at sunset with pines and a flower meadow.
TBitmap32 PaintMountainLake(int width, int height);
// A Julia set in jewel colours, every pixel shaded (no flat inside).
TBitmap32 PaintFractal(int width, int height);
// Hot-air balloons over patchwork hills.
TBitmap32 PaintBalloons(int width, int height);
// A seamless felt texture for tiling behind the board, its cloudiness
// between two colours (0xRRGGBB); by default a dark blue linen.
TBitmap32 PaintWallpaper(int size, uint32_t dark = 0x112238, uint32_t light = 0x1A3450);
// A banner strip picture with a caption; hue picks the colour scheme (0..1).
TBitmap32 PaintBanner(int width, int height, const std::string& caption, const std::string& line2, float hue);
// A title card: the name over a soft vignette and lines of small text
// below; the splash shown while pieces are cut and the About picture.
// Thumbnails, when given, stand in a row under the text.
TBitmap32 PaintTitleCard(int width, int height, const std::vector<std::string>& lines,
                         const std::vector<TBitmap32>& thumbnails = {});
// A 32 x 32 jigsaw-piece emblem with transparent surroundings.
TBitmap32 PaintEmblem();
// An icon file holding one 32-bit image.
std::vector<uint8_t> EncodeIcon(const TBitmap32& image);
