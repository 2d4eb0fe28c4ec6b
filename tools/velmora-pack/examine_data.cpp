/*
 * Recognises saved games and high-score files by their first bytes and renders either one as a
 * JSON object or as indented text. Each renderer parses the raw bytes into a fresh object through
 * a memory stream and then builds its whole result in one string, so no state carries over between
 * calls. Player names and the executable path stay as Windows-1252 bytes until output, where they
 * become UTF-8, with JSON escaping added in the JSON form. The renderers do not test the file kind
 * themselves, so detection has to come first.
 */
#include "examine_data.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Text1252.h"
#include "package/HighScore.h"
#include "package/uLoadSave.h"
#include "platform/Windows1252.h"

namespace {

// Widening to int64_t makes byte-sized fields print as numbers: appended to a string directly, a
// uint8_t of 65 would come out as the letter A.
std::string Int(int64_t v) {
    return std::to_string(v);
}

void LoadSavedGame(const std::vector<uint8_t>& bytes, TJigsawFile& file) {
    TMemoryStream s(bytes);
    file.LoadFromStream(s);
}

THighScore LoadHighScores(const std::vector<uint8_t>& bytes) {
    THighScore table;
    TMemoryStream s(bytes);
    table.LoadFromStream(s);
    return table;
}

// Pairs a JSON key with a captureless getter. Each getter widens to int64_t, so fields of
// different integer types fit in one table.
struct TRecordField {
    const char* Name;
    int64_t (*Get)(const TJigsawPieceRecord&);
};
// Row order is key order in the JSON. A row added here reaches PieceRecordsJson at once, but
// SavedGameText spells out its fields by hand and needs its own change.
constexpr TRecordField kRecordFields[] = {
    {"LeftShape", [](const TJigsawPieceRecord& r) -> int64_t { return r.LeftShape; }},
    {"TopShape", [](const TJigsawPieceRecord& r) -> int64_t { return r.TopShape; }},
    {"RightShape", [](const TJigsawPieceRecord& r) -> int64_t { return r.RightShape; }},
    {"BottomShape", [](const TJigsawPieceRecord& r) -> int64_t { return r.BottomShape; }},
    {"X", [](const TJigsawPieceRecord& r) -> int64_t { return r.X; }},
    {"Y", [](const TJigsawPieceRecord& r) -> int64_t { return r.Y; }},
    {"HomeX", [](const TJigsawPieceRecord& r) -> int64_t { return r.HomeX; }},
    {"HomeY", [](const TJigsawPieceRecord& r) -> int64_t { return r.HomeY; }},
    {"StartX", [](const TJigsawPieceRecord& r) -> int64_t { return r.StartX; }},
    {"StartY", [](const TJigsawPieceRecord& r) -> int64_t { return r.StartY; }},
    {"Width", [](const TJigsawPieceRecord& r) -> int64_t { return r.Width; }},
    {"Height", [](const TJigsawPieceRecord& r) -> int64_t { return r.Height; }},
    {"Rotation", [](const TJigsawPieceRecord& r) -> int64_t { return r.Rotation; }},
    {"StartRotation", [](const TJigsawPieceRecord& r) -> int64_t { return r.StartRotation; }},
    {"Joined", [](const TJigsawPieceRecord& r) -> int64_t { return r.Joined; }},
};

} // namespace

std::string JsonText(const std::string& windows1252) {
    std::string out = "\"";
    // The loop variable must be unsigned: as a signed char, a byte from 0x80 up would be negative
    // and pass the control-character test below.
    for (unsigned char b : windows1252) {
        if (b == '"' || b == '\\') {
            out += '\\';
            out += char(b);
        } else if (b < 0x20 || b == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", b);
            out += esc;
        } else {
            AppendUtf8(out, UnicodeOfWindows1252(b));
        }
    }
    return out + "\"";
}

std::string JsonNumber(float value) {
    // JSON has no literal for infinity or NaN.
    if (!std::isfinite(value)) return "null";
    char text[32];
    // Nine significant digits are enough to read any float back unchanged; 0.1f prints as
    // 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

std::string PieceRecordsJson(const TJigsawArrayData& records) {
    std::string out = "[";
    for (size_t i = 0; i < records.size(); ++i) {
        // The comma goes before every element but the first, so an empty list gives a plain [].
        out += i ? ",{" : "{";
        bool first = true;
        for (const auto& f : kRecordFields) {
            out += (first ? "\"" : ",\"") + std::string(f.Name) + "\":" + Int(f.Get(records[i]));
            first = false;
        }
        out += "}";
    }
    return out + "]";
}

TDataFileKind DetectDataFile(const std::vector<uint8_t>& bytes) {
    // The length is tested first, so a file shorter than four bytes is Unknown and is not read
    // past its end.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "HGSC", 4) == 0) return TDataFileKind::HighScore;
    // 80303 is 0x000139AF, stored with the least significant byte first.
    if (bytes.size() >= 4 && bytes[0] == 0xAF && bytes[1] == 0x39 && bytes[2] == 0x01 && bytes[3] == 0x00)
        return TDataFileKind::SavedGame;
    return TDataFileKind::Unknown;
}

std::string SavedGameJson(const std::vector<uint8_t>& bytes) {
    TJigsawFile f;
    LoadSavedGame(bytes, f);
    std::string out = "{\"Version\":" + Int(f.Version) + ",\"ColCount\":" + Int(f.ColCount) +
                      ",\"RowCount\":" + Int(f.RowCount) + ",\"PieceScale\":" + JsonNumber(f.PieceScale) +
                      ",\"Time\":" + Int(f.Time) + ",\"ExePath\":" + JsonText(f.ExePath) +
                      ",\"PictureID\":" + Int(f.PictureID) + ",\"Difficulty\":" + Int(f.Difficulty) +
                      ",\"CheatCount\":" + Int(f.CheatCount) + ",\"Records\":" + PieceRecordsJson(f.Records);
    // The Picture key is left out when the save holds no picture, so readers must treat it as
    // optional. Only its dimensions are reported, not its pixels.
    if (!f.Picture.Empty())
        out += ",\"Picture\":{\"width\":" + Int(f.Picture.Width()) +
               ",\"height\":" + Int(f.Picture.Height()) + "}";
    return out + "}";
}

std::string SavedGameText(const std::vector<uint8_t>& bytes) {
    TJigsawFile f;
    LoadSavedGame(bytes, f);
    std::string out = "saved game, version " + Int(f.Version) + "\n";
    out += "  grid " + Int(f.ColCount) + " x " + Int(f.RowCount) + ", piece scale " +
           JsonNumber(f.PieceScale) + "\n";
    out += "  time " + Int(f.Time) + " s, picture ID " + Int(f.PictureID) + ", difficulty " +
           Int(f.Difficulty) + ", cheat count " + Int(f.CheatCount) + "\n";
    out += "  executable path \"" + Windows1252ToUtf8(f.ExePath) + "\"\n";
    if (!f.Picture.Empty())
        out += "  picture " + Int(f.Picture.Width()) + " x " + Int(f.Picture.Height()) + "\n";
    out += "  " + Int(int64_t(f.Records.size())) + " piece records:\n";
    for (size_t i = 0; i < f.Records.size(); ++i) {
        const TJigsawPieceRecord& r = f.Records[i];
        char line[256];
        std::snprintf(
            line, sizeof line,
            "    [%zu] shapes %u %u %u %u  at (%d, %d)  home (%d, %d)  start (%d, %d)  size %d x %d  "
            "rotation %u  start rotation %u  joined %u\n",
            i, r.LeftShape, r.TopShape, r.RightShape, r.BottomShape, r.X, r.Y, r.HomeX, r.HomeY, r.StartX,
            r.StartY, r.Width, r.Height, r.Rotation, r.StartRotation, r.Joined);
        out += line;
    }
    return out;
}

std::string HighScoreJson(const std::vector<uint8_t>& bytes) {
    const THighScore t = LoadHighScores(bytes);
    std::string out = "{\"Lists\":{";
    // The keys are the category numbers as strings, and a category without entries still gets an
    // empty array.
    for (uint8_t c = 0; c < kHighScoreCategories; ++c) {
        out += (c ? ",\"" : "\"") + Int(c) + "\":[";
        const auto& list = t.Entries(c);
        for (size_t i = 0; i < list.size(); ++i)
            out += std::string(i ? "," : "") + "{\"Name\":" + JsonText(list[i].Name) +
                   ",\"Time\":" + Int(list[i].Time) + ",\"Level\":" + Int(list[i].Level) + "}";
        out += "]";
    }
    return out + "},\"Modified\":" + (t.Modified() ? "true" : "false") + "}";
}

std::string HighScoreText(const std::vector<uint8_t>& bytes) {
    const THighScore t = LoadHighScores(bytes);
    std::string out = "high-score table\n";
    // Walks the named categories rather than counting to kHighScoreCategories as the JSON form
    // does, so a new category must be added to this list too.
    for (uint8_t c : {hsVeryEasy, hsEasy, hsNormal, hsHard}) {
        const auto& list = t.Entries(c);
        out += "  " + std::string(HighScoreCategoryText(c)) + " (" + Int(c) +
               "): " + Int(int64_t(list.size())) + (list.size() == 1 ? " entry\n" : " entries\n");
        for (size_t i = 0; i < list.size(); ++i) {
            char line[64];
            // Seconds are split into hours, minutes and seconds: 3725 gives 3725 / 3600 = 1, 62 %
            // 60 = 2 and 3725 % 60 = 5, printed as 01:02:05.
            std::snprintf(line, sizeof line, "    %2zu. %02d:%02d:%02d  level %u  ", i + 1,
                          list[i].Time / 3600, list[i].Time / 60 % 60, list[i].Time % 60, list[i].Level);
            // The name is appended outside the fixed buffer, so its length does not matter.
            // Entries from index kHighScorePlaces on are in the file but marked as not shown.
            out +=
                line + Windows1252ToUtf8(list[i].Name) + (i >= kHighScorePlaces ? "  (not shown)\n" : "\n");
        }
    }
    return out;
}
