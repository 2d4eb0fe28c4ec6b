// The three demo games and the photo look: what each package holds and how
// it is put together from the rendered media. Building is deterministic: the
// same bytes on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DemoSkin.h"

enum class TDemoKind { dkWindow, dkSkin, dkFullScreen };

struct TDemoGame {
    TDemoKind Kind;
    std::string Executable;  // the game executable's file name
    std::string PackageFile; // the bare package's file name
};

const std::vector<TDemoGame>& DemoGames();

struct TDemoPicture {
    uint32_t ID;
    std::string Name;
    int32_t Min, Max; // piece-count range
    std::vector<uint8_t> Jpeg;
};

struct TDemoBanner {
    std::string Name;
    int32_t Command;
    int32_t Interval;
    std::vector<uint8_t> Jpeg;
};

struct TDemoSound {
    uint32_t ID;
    std::string Name;
    uint8_t Format;            // sfWAV or sfMIDI
    std::vector<int> Groups;   // sound events by group number
    std::vector<uint8_t> Data; // the file
};

// Everything the packages share, rendered once.
struct TDemoMedia {
    std::vector<TDemoPicture> Pictures;
    std::vector<uint8_t> Wallpaper; // JPEG, tiled
    std::string WallpaperName = "Linen";
    std::vector<TDemoBanner> Banners;     // the banner strip
    std::vector<TDemoBanner> SkinBanners; // small ones on the skin's title bar
    std::vector<uint8_t> Splash;          // JPEG
    std::vector<uint8_t> About;           // JPEG
    std::vector<uint8_t> Icon;            // icon file
    std::vector<TDemoSound> Sounds;
    std::vector<uint8_t> Theme; // skin-data section
    std::vector<TSkinArt> Skins;
};

TDemoMedia RenderDemoMedia();
// The names of the puzzle pictures, in play order.
std::vector<std::string> PictureNames(const TDemoMedia& media);
// Writes every picture, skin part and sound of the media into a folder.
void WriteDemoMedia(const TDemoMedia& media, const std::string& folder);

// The package of one demo, as the player reads it. templateLibrary is the
// edge-template library (all.qxjc) the pieces are cut with.
std::vector<uint8_t> BuildDemoPackage(TDemoKind kind, const TDemoMedia& media,
                                      const std::string& templateLibrary);

// Writes every demo's package into packageFolder and, when player is not
// empty, its game executable (the player with the package appended) into
// executableFolder. Folders are created as needed.
void WriteDemoGames(const std::string& templateLibrary, const std::string& packageFolder,
                    const std::string& player, const std::string& executableFolder);

// The picture IDs the packages use, in play order.
constexpr uint32_t kDemoPictureIDs[3] = {101, 102, 103};
constexpr uint32_t kDemoWallpaperID = 0x00010000;

// The look photo puzzles play in, a package of our own in the data folder:
// an ordinary window with the photo menus, the effect sounds and a calm
// felt behind the board; no skin, pages, music or high scores, a clock
// that counts up. Its one picture only stands in (a package must hold
// one): photo puzzles bring their own.
constexpr const char* kPhotoLookFile = "photo-look.jsp";
constexpr uint32_t kPhotoLookPictureID = 101;
// The stand-in picture, the felt, the sounds and the icon.
TDemoMedia RenderPhotoLookMedia();
std::vector<uint8_t> BuildPhotoLookPackage(const TDemoMedia& media, const std::string& templateLibrary);
// Writes the photo look into file (its folder is created as needed).
void WritePhotoLook(const std::string& templateLibrary, const std::string& file);
