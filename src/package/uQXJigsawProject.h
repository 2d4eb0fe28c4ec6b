// The jigsaw part of a game package: the pictures, the piece-template block
// and the settings that shape the pieces, the guide and the preview window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/uQXProject.h"
#include "platform/Streams.h"

// Platform colour: 0x00BBGGRR, or a system colour when the high byte is set.
using TProjectColor = uint32_t;

struct TPictureRecord {
    uint32_t ID = 0;
    std::string Name;   // the source file path in the authoring tool
    TMemoryStream Data; // the image file
    int32_t Extension = 0;
};
using TPictureList = std::vector<std::unique_ptr<TPictureRecord>>;

// Flags bits.
constexpr uint8_t pfHighScoresOff = 0x01;
constexpr uint8_t pfDragModeOff = 0x08;
constexpr uint8_t pfGuideVisible = 0x10;
constexpr uint8_t pfPreviewVisible = 0x20;

// Picture IDs carry their kind: a puzzle picture's ID fits in 16 bits, a
// wallpaper's has 16 zero low bits.
inline bool IsPuzzlePictureID(uint32_t id) {
    return id <= 0xFFFF;
}
inline bool IsWallpaperID(uint32_t id) {
    return (id & 0xFFFF) == 0;
}

class TQXCustomJigsawProject : public TQXCustomProject {
public:
    // The application-workspace system colour.
    static constexpr TProjectColor DefaultEdgeColor = 0x8000000C;

    TQXCustomJigsawProject() = default;
    ~TQXCustomJigsawProject() override { TQXCustomJigsawProject::ClearPictures(); }

    std::string Header; // "PZZ" once a body has been read
    uint8_t Flags = pfPreviewVisible;
    // The compressed piece-template block as stored: i32 length, then bytes.
    TMemoryStream PieceTemplates;
    TPictureList Pictures;
    TProjectColor EdgeColor = DefaultEdgeColor;
    uint8_t GuideOpacity = 255;
    uint8_t GuideStyle = 2;
    TProjectColor GuideColor = DefaultEdgeColor;
    std::string HighScoreFileName = "JigsawHighScore.dat";
    TMemoryStream SkinData;
    uint8_t ShadeLevel = 0;
    uint8_t PreviewScale = 3;

    // Empties the templates and every picture; EdgeColor and ShadeLevel go
    // back to their defaults.
    virtual void ClearPictures();
};
