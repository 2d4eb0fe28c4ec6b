/*
 * Keeps one list of results per category, ordered by time, and stores them in a small tagged file.
 * The category code from HighScoreCategoryForRange serves both as index into FLists and as offset
 * of the section tag. Qualifies and AddEntry use the same comparison, so the place announced is
 * the place the entry then takes. Loading reads the whole file into memory and parses it section
 * by section; saving builds the whole file in memory before the old one is replaced. Changing a
 * list sets the modified flag, a load that gets past the signature clears it, and saving leaves it
 * as it is.
 */
#include "package/HighScore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/uQXFunc.h"
#include "framework/uQXStreamFunc.h"

namespace {

constexpr char kMagic[4] = {'H', 'G', 'S', 'C'};
// Sections are written in tag order, which is category code order.
constexpr uint8_t kSectionOrder[kHighScoreCategories] = {hsEasy, hsNormal, hsHard, hsVeryEasy};

bool KnownCategory(uint8_t c) {
    return c < kHighScoreCategories;
}

// Reads one section after its tag; false when the stream ends inside it.
bool ReadSection(TStream& s, std::vector<THighScoreData>& list) {
    const auto& f = StreamFunc();
    // The section size and the entry count take four bytes each.
    if (s.Remaining() < 8) return false;
    f.ReadInteger(s); // section size: not needed to read the section
    const int32_t count = f.ReadInteger(s);
    // Every entry takes at least 9 bytes; a larger count is a damaged file.
    if (count < 0 || int64_t(count) * 9 > s.Remaining()) return false;
    list.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        THighScoreData e;
        if (s.Remaining() < 9) return false;
        const int32_t n = f.ReadInteger(s);
        // Behind the name come four bytes of time and one of level. The sum is made in 64 bits
        // because n + 5 could overflow for a length near the int32 limit.
        if (n < 0 || int64_t(n) + 5 > s.Remaining()) return false;
        f.ReadChars(s, n, e.Name);
        e.Time = f.ReadInteger(s);
        e.Level = f.ReadByte(s);
        list.push_back(std::move(e));
    }
    return true;
}

} // namespace

const char* HighScoreCategoryText(uint8_t category) {
    switch (category) {
    case hsVeryEasy:
        return "Very Easy";
    case hsEasy:
        return "Easy";
    case hsNormal:
        return "Normal";
    case hsHard:
        return "Hard";
    default:
        return "";
    }
}

bool HighScoreCategoryForRange(int32_t minimum, int32_t maximum, uint8_t& category) {
    // The whole range must lie inside one band: 20 to 30 fits none and gives false. The bands for
    // easy and normal share the value 50, and the order of the tests makes 50 to 50 easy.
    if (minimum >= 0 && maximum <= 24)
        category = hsVeryEasy;
    else if (minimum >= 25 && maximum <= 50)
        category = hsEasy;
    else if (minimum >= 50 && maximum <= 100)
        category = hsNormal;
    else if (minimum > 100)
        category = hsHard;
    else
        return false;
    return true;
}

std::string PlainHighScoreFileName(const std::string& fileName) {
    const bool plain = !fileName.empty() && fileName.size() <= 255 && fileName != "." && fileName != ".." &&
                       std::none_of(fileName.begin(), fileName.end(), [](char c) {
                           // Where char is signed, the bytes of a UTF-8 name are negative and
                           // would count as control characters without this cast.
                           const auto u = static_cast<unsigned char>(c);
                           return c == '/' || c == '\\' || u < 0x20 || u == 0x7F;
                       });
    return plain ? fileName : kDefaultHighScoreFileName;
}

std::string HighScoreFilePath(const std::string& fileName) {
    return StandardFunc().DocumentsFolder() + PlainHighScoreFileName(fileName);
}

void THighScore::AddEntry(const THighScoreData& entry) {
    if (!KnownCategory(entry.Level)) return;
    auto& list = FLists[entry.Level];
    // The strict comparison puts an equal time behind the entries already there: 45 added to 30,
    // 45, 60 goes in before the 60.
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const THighScoreData& e) { return entry.Time < e.Time || e.Time == -1; });
    list.insert(at, entry);
    FModified = true;
}

bool THighScore::Qualifies(int32_t seconds, uint8_t category, int32_t& position) const {
    for (int32_t i = 0; i < kHighScorePlaces; ++i) {
        // Past the end of a short list GetEntry gives an entry with time -1, so a free place
        // qualifies any time. With ten entries ending in 90, 89 qualifies and 90 does not.
        const THighScoreData e = GetEntry(category, i);
        if (seconds < e.Time || e.Time == -1) {
            position = i;
            return true;
        }
    }
    return false;
}

THighScoreData THighScore::GetEntry(uint8_t category, int32_t position) const {
    if (!KnownCategory(category) || position < 0 || position >= Count(category)) return {};
    return FLists[category][static_cast<size_t>(position)];
}

int32_t THighScore::Count(uint8_t category) const {
    return KnownCategory(category) ? static_cast<int32_t>(FLists[category].size()) : 0;
}

const std::vector<THighScoreData>& THighScore::Entries(uint8_t category) const {
    // Static, so the reference returned for an unknown code stays valid after the call.
    static const std::vector<THighScoreData> none;
    return KnownCategory(category) ? FLists[category] : none;
}

void THighScore::ClearCategory(uint8_t category) {
    if (!KnownCategory(category)) return;
    FLists[category].clear();
    FModified = true;
}

void THighScore::LoadFromStream(TStream& stream) {
    char magic[4];
    // Without the signature the lists and the modified flag stay as they were.
    if (stream.Read(magic, 4) != 4 || std::memcmp(magic, kMagic, 4) != 0) return;
    const auto& f = StreamFunc();
    while (stream.Remaining() >= 2) {
        const uint16_t tag = f.ReadWord(stream);
        if (tag == HighScoreTags::End) break;
        if (tag < HighScoreTags::First || tag >= HighScoreTags::First + kHighScoreCategories) break;
        std::vector<THighScoreData> list;
        // The section goes into a local list first, so one that breaks off halfway leaves its
        // category untouched.
        if (!ReadSection(stream, list)) break;
        // Replaces the list, so of two sections with the same tag the later one counts. A category
        // without a section keeps what it held before the load.
        FLists[tag - HighScoreTags::First] = std::move(list);
    }
    FModified = false;
}

void THighScore::SaveToStream(TStream& stream) const {
    const auto& f = StreamFunc();
    stream.WriteBuffer(kMagic, 4);
    for (uint8_t c : kSectionOrder) {
        const auto& list = FLists[c];
        if (list.empty()) continue;
        // Counts the bytes after the size field: four for the count, then nine plus the name for
        // each entry. A single entry named "Ann" gives 4 + 9 + 3 = 16.
        int32_t size = 4;
        for (const auto& e : list)
            size += 9 + static_cast<int32_t>(e.Name.size());
        f.WriteWord(static_cast<uint16_t>(HighScoreTags::First + c), stream);
        f.WriteInteger(size, stream);
        f.WriteInteger(static_cast<int32_t>(list.size()), stream);
        for (const auto& e : list) {
            f.WriteString(e.Name, stream);
            f.WriteInteger(e.Time, stream);
            f.WriteByte(e.Level, stream);
        }
    }
    f.WriteWord(HighScoreTags::End, stream);
}

void THighScore::LoadFromFile(const std::string& path) {
    // Non-blocking, so a FIFO planted at the name does not hold the start;
    // no link is followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<uint8_t> bytes;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (ok && got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            // Zero means the file ended before the size fstat gave, and it ends the loop just as
            // an error does.
            ok = n > 0;
            if (ok) got += static_cast<size_t>(n);
        }
        bytes.resize(got); // a file that shrank meanwhile: what was there
    }
    ::close(fd);
    // Bytes read before a failure are still parsed, which can save the complete sections among
    // them.
    if (!ok && bytes.empty()) return;
    TMemoryStream buffer(std::move(bytes));
    LoadFromStream(buffer);
}

void THighScore::SaveToFile(const std::string& path) const {
    struct stat st {};
    // lstat looks at the link itself, not its target. When nothing exists at the path the call
    // fails and the file is written as new.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return;
    TMemoryStream buffer;
    SaveToStream(buffer);
    WriteFileAtomically(path, buffer.Memory(), static_cast<size_t>(buffer.Size()));
}
