// The top-ten table of clean wins: one list of entries per score category,
// kept sorted by time, and its small tagged file in the documents folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Streams.h"

// Score category codes.
constexpr uint8_t hsEasy = 0, hsNormal = 1, hsHard = 2, hsVeryEasy = 3;
constexpr int kHighScoreCategories = 4;
// Places that are shown and compared; longer lists are kept whole.
constexpr int kHighScorePlaces = 10;

namespace HighScoreTags {
constexpr uint16_t End = 4320;
// Section tag of category code c is First + c: Easy 4321 ... Very Easy 4324.
constexpr uint16_t First = 4321;
} // namespace HighScoreTags

constexpr const char* kDefaultHighScoreFileName = "JigsawHighScore.dat";

struct THighScoreData {
    std::string Name;
    int32_t Time = -1; // -1 marks an empty place
    uint8_t Level = 0;
};

// "Very Easy", "Easy", "Normal", "Hard"; "" for any other code.
const char* HighScoreCategoryText(uint8_t category);

// The category of a game whose pieces range from minimum to maximum; false
// when no category fits (no entry is possible then).
bool HighScoreCategoryForRange(int32_t minimum, int32_t maximum, uint8_t& category);

// The name a package gives its table, when it is a plain file name: no
// folder separators, not "." or "..", no control characters, at most 255
// bytes. Any other name gives kDefaultHighScoreFileName.
std::string PlainHighScoreFileName(const std::string& fileName);
// Where the table of a package lives: the documents folder and the plain name.
std::string HighScoreFilePath(const std::string& fileName);

class THighScore {
public:
    // Inserts the entry before the first entry with a longer time (or an
    // empty place) in the list of its Level. Entries of no known category
    // are dropped.
    void AddEntry(const THighScoreData& entry);
    // True, with the place, when seconds would enter the first ten.
    bool Qualifies(int32_t seconds, uint8_t category, int32_t& position) const;
    // A copy of the entry, or the empty entry outside the list.
    THighScoreData GetEntry(uint8_t category, int32_t position) const;
    int32_t Count(uint8_t category) const;
    const std::vector<THighScoreData>& Entries(uint8_t category) const;
    void ClearCategory(uint8_t category);

    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }

    // A missing file is not an error, and neither is anything at the path
    // that is not a regular file (a link, a FIFO, a device): it loads
    // nothing. A file without the signature loads nothing; one that ends
    // early or holds an unknown tag keeps the categories read before that
    // point.
    void LoadFromFile(const std::string& path);
    // Written beside the old file and renamed over it, so a link at the path
    // is replaced, never written through. Something that is neither a file
    // nor a link (a FIFO, a device, a socket) is left as it is and nothing is
    // written.
    void SaveToFile(const std::string& path) const;

    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;

private:
    std::array<std::vector<THighScoreData>, kHighScoreCategories> FLists;
    bool FModified = false;
};
