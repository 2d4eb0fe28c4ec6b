// A game in progress as a file: TJigsawFile reads saved games of versions 1
// to 6, writes version 6, and carries a saved game in memory between the
// main window, the board and the jigsaw application.
#pragma once

#include <cstdint>
#include <string>

#include "package/uJigsawDataType.h"
#include "pieces/uQXJigsawTypes.h"
#include "platform/Bitmap32.h"
#include "platform/Streams.h"

class TJigsawFile {
public:
    TJigsawFile() = default;
    TJigsawFile(const TJigsawFile&) = delete;
    TJigsawFile& operator=(const TJigsawFile&) = delete;

    // The picture read from behind the records of an old file, or set by the
    // main window for a stored game; empty otherwise.
    TBitmap32 Picture;
    int32_t ColCount = 0, RowCount = 0;
    float PieceScale = 0;     // carried in the header; nothing reads it back
    TJigsawArrayData Records; // row-major: index = row * ColCount + column
    int32_t Time = 0;         // seconds, elapsed or remaining
    std::string ExePath;      // carried only
    int32_t Version = 0;      // of the file last read
    int32_t PictureID = 0;
    // SaveToFile writes Records as they are instead of rebuilding them.
    bool KeepRecords = false;
    uint8_t Difficulty = 3;
    uint16_t CheatCount = 0;

    // The board's grid, rebuilt into Records by the next save (not owned).
    void AssignPieces(const TPieces& pieces) { FPieces = &pieces; }
    const TPieces* Pieces() const { return FPieces; }

    // A game stored inside a package: the grid, the scale and columns x rows
    // records from its data; EJigsawFileError when the data holds fewer.
    void AssignStoredGame(int32_t columns, int32_t rows, const TMemoryStream& data, float pieceScale);

    // Writes version 6. The file is written beside its final name and
    // renamed into place, so a failed save leaves an existing file as it was.
    // Stream errors pass to the caller.
    void SaveToFile(const std::string& fileName);
    // Reads a file of version 1 to 6; every failure is EJigsawFileError
    // ("Error"), and the fields read before it keep their new values.
    void LoadFromFile(const std::string& fileName);
    // Rewrites a file as version 6 with its records as read; a failed read
    // raises before anything is written.
    void Resave(const std::string& fileName);

    // The same, on streams: the whole of stream from its position is the file.
    void SaveToStream(TStream& stream);
    void LoadFromStream(TStream& stream);

private:
    void RebuildRecords();
    void Load(TStream& stream);

    const TPieces* FPieces = nullptr;
};
