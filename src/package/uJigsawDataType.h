// Types of the saved-game file: its header forms, the 40-byte piece record
// (also the record of a game stored inside a package) and its error.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "pieces/uQXJigsawTypes.h"

// Every failure to read a saved game ends in this one message.
class EJigsawFileError : public std::runtime_error {
public:
    EJigsawFileError() : std::runtime_error("Error") {}
};

constexpr int32_t kJigsawFileMagic = 80303;
constexpr int32_t kJigsawFileVersion = 6; // the version written
constexpr int32_t kJigsawRecordSize = 40;
constexpr const char* kJigsawFileFilter = "Jigsaw Saved Data (*.jsw)|*.jsw";

// Version 3: the first fields of every later header.
struct TJigsawFileHeader3 {
    int32_t Magic = kJigsawFileMagic;
    int32_t Version = kJigsawFileVersion;
    int32_t ColCount = 0, RowCount = 0;
    float PieceScale = 0;
    int32_t Time = 0;
    std::string Path;
};
// Versions 4 and 5.
struct TJigsawFileHeader4 : TJigsawFileHeader3 {
    int32_t PictureID = 0;
};
// Version 6.
struct TJigsawFileHeader5 : TJigsawFileHeader4 {
    uint8_t Difficulty = 3;
    uint16_t CheatCount = 0;
};

// One piece of a saved game.
struct TJigsawPieceRecord {
    uint8_t LeftShape = 0, TopShape = 0, RightShape = 0, BottomShape = 0;
    int32_t X = 0, Y = 0;
    int32_t HomeX = 0, HomeY = 0;
    int32_t StartX = 0, StartY = 0;
    int32_t Width = 0, Height = 0;
    uint8_t Rotation = 0, StartRotation = 0;
    uint8_t Joined = 0;
    uint8_t Reserved = 0; // written as 0, ignored when read

    friend bool operator==(const TJigsawPieceRecord&, const TJigsawPieceRecord&) = default;
};

using TJigsawArrayData = std::vector<TJigsawPieceRecord>;

// The 40 bytes at data, little-endian; Reserved is not kept.
TJigsawPieceRecord ReadPieceRecord(const uint8_t* data);
// Appends the 40 bytes of a record (byte 39 is 0).
void WritePieceRecord(const TJigsawPieceRecord& record, std::vector<uint8_t>& out);

// count records from a block of 40-byte records (a package's stored game or
// picture layout); EJigsawFileError when the block holds fewer.
TJigsawArrayData DecodePieceRecords(const uint8_t* data, size_t size, int64_t count);
std::vector<uint8_t> EncodePieceRecords(const TJigsawArrayData& records);

TJigsawPieceRecord RecordFromPiece(const TPiece& piece);
// Gives the piece the record's shapes, positions, size, rotations and
// joined flag; everything else of the piece stays.
void ApplyRecord(const TJigsawPieceRecord& record, TPiece& piece);
