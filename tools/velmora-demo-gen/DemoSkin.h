// The skinned demo window: the shaped window picture (black is outside),
// its image buttons in three states, the clock panel, and the theme bitmaps
// that the drawn forms take their frame and buttons from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"

struct TSkinPalette {
    std::string Name;
    uint32_t FrameTop, FrameBottom; // 0xRRGGBB
    uint32_t Accent, AccentDark;
    uint32_t Title; // lettering
    uint32_t Glass; // clock panel
};

// The two palettes of the demo skins.
const std::vector<TSkinPalette>& DemoSkinPalettes();

struct TSkinButtonArt {
    std::string Name;
    int32_t Command = 0; // the button's command number
    int Left = 0, Top = 0;
    TBitmap32 Normal, Hot, Down;
};

struct TSkinArt {
    TBitmap32 Window; // opaque; exact black (0, 0, 0) only outside the shape
    int AreaLeft = 0, AreaTop = 0, AreaWidth = 0, AreaHeight = 0;
    int ClockLeft = 0, ClockTop = 0, ClockWidth = 0, ClockHeight = 0;
    int BannerLeft = 0, BannerTop = 0; // the slot of the title-bar banner (200 x 36)
    std::vector<TSkinButtonArt> Buttons;
};

constexpr int kSkinWidth = 960, kSkinHeight = 720;

TSkinArt PaintSkin(const TSkinPalette& palette);

// The skin-data section: a counted list of theme items (split type, a
// 32-bit bitmap file, source, name and slicing margins), read by the theme
// collection at start-up.
std::vector<uint8_t> BuildThemeData(const TSkinPalette& palette);
