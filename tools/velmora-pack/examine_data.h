// What `inspect` prints for saved games and high-score files, and the JSON
// pieces it shares with the other file kinds: 8-bit text decoded as
// Windows-1252, numbers, and the 40-byte piece records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/uJigsawDataType.h"

enum class TDataFileKind { Unknown, SavedGame, HighScore };

// By content: the saved-game magic 80303, or the "HGSC" signature.
TDataFileKind DetectDataFile(const std::vector<uint8_t>& bytes);

// One JSON object with the fields of the file. A saved game that does not
// load raises EJigsawFileError; a high-score file always loads (what a
// damaged file holds before the damage).
std::string SavedGameJson(const std::vector<uint8_t>& bytes);
std::string HighScoreJson(const std::vector<uint8_t>& bytes);
// The same as readable text, one field per line.
std::string SavedGameText(const std::vector<uint8_t>& bytes);
std::string HighScoreText(const std::vector<uint8_t>& bytes);

// A JSON string literal of 8-bit text read as Windows-1252.
std::string JsonText(const std::string& windows1252);
// A JSON number for a single-precision value (null when not finite).
std::string JsonNumber(float value);
// An array of piece-record objects with the record's field names.
std::string PieceRecordsJson(const TJigsawArrayData& records);
