// Pictures as velmora-pack takes and gives them: JPEG, PNG, WebP, BMP and GIF
// read, each turned into the format the package stores; BMP, PNG and JPEG
// written. Every message starts with the picture's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/PngWebpCodec.h" // EncodePng, for callers writing PNG files

enum class TPictureFormat { Unknown, Bmp, Jpeg, Gif, Png, WebP };

// What an author is told when a file is none of them.
extern const char* const kPictureFormats;

// By the leading bytes.
TPictureFormat SniffPicture(const std::vector<uint8_t>& bytes);

// The picture (a GIF's first frame). Fails naming the file: damaged, not a
// picture of a format above, or of more than maxPixels pixels.
TBitmap32 DecodePicture(const std::vector<uint8_t>& bytes, const std::string& name,
                        int64_t maxPixels = TBitmap32::kMaxPixels);

// Writes the picture in the format of the name's extension (.png, .bmp,
// .jpg or .jpeg); any other extension is refused before anything is written.
void CheckPictureExtension(const std::string& fileName);
void WritePicture(const std::string& fileName, const TBitmap32& bitmap);

// How pictures meant to be played are fitted. The game refuses pictures of
// more than 8192 x 8192 pixels in all, and cuts every puzzle picture at the
// size its piece cutter works at (at most 1024 x 768), never using more than
// twice that; a wallpaper needs no more than a large screen (2560 x 1600).
// Larger pictures are scaled down to that size, with a note on standard
// error, unless KeepSize asks to refuse them instead.
struct TPictureFit {
    bool KeepSize = false;
};

// The size the game's cutter works a picture at.
void WorkingSize(int width, int height, int& workWidth, int& workHeight);

// A puzzle picture or splash: stored as JPEG; a JPEG file that needs no
// scaling is kept byte for byte.
std::vector<uint8_t> PlayedPictureAsJpeg(const std::vector<uint8_t>& bytes, const std::string& name,
                                         const TPictureFit& fit);
// A wallpaper: BMP, JPEG and GIF files are kept (the game shows them); other
// formats, and pictures that are scaled, are stored as JPEG.
std::vector<uint8_t> WallpaperPicture(const std::vector<uint8_t>& bytes, const std::string& name,
                                      const TPictureFit& fit);
