/*
 * Exercises the high score table as bytes, as an ordered list and as a file on disk. Saved and
 * Loaded pass a table through a memory stream, so its bytes can be compared with images spelled
 * out by TBytes. Such an image is the signature HGSC, one section for each category that has
 * entries (tag, payload size, count, entries) and the end tag 4320. The tests that touch the disk
 * work in a temporary folder named after the process ID and remove it at the end.
 */
#include "package/HighScore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "ByteWriter.h"

namespace {

// Also serves as the expected content of saved files, so SaveToFile and SaveToStream are held to
// the same bytes.
std::vector<uint8_t> Saved(const THighScore& table) {
    TMemoryStream s;
    table.SaveToStream(s);
    return s.Bytes();
}

// Starts from a new table, so whatever the result holds came from the bytes. No exception is
// caught here: damaged input has to end the load quietly.
THighScore Loaded(const std::vector<uint8_t>& bytes) {
    THighScore table;
    TMemoryStream s(bytes);
    table.LoadFromStream(s);
    return table;
}

// Four signature characters and the two-byte end tag; a category without entries writes no section
// at all.
TEST(HighScoreFile, EmptyTableIsSixBytes) {
    EXPECT_EQ(Saved(THighScore()), TBytes().Chars("HGSC").U16(4320).Data());
}

TEST(HighScoreFile, OneEasyEntryIsTheTwentyEightByteFile) {
    THighScore table;
    table.AddEntry({"Ann", 75, hsEasy});
    // The payload size 16 is count 4 + name length 4 + "Ann" 3 + time 4 + category 1. With
    // signature 4, tag 2, size field 4 and end tag 2 the file comes to 28 bytes.
    const auto expected =
        TBytes().Chars("HGSC").U16(4321).I32(16).I32(1).Str("Ann").I32(75).U8(0).U16(4320).Data();
    ASSERT_EQ(expected.size(), 28u);
    EXPECT_EQ(Saved(table), expected);
}

// Entries go in out of order on purpose. Sections follow the category byte, with tag 4321 +
// category, so very easy (3) comes last; within a category the lower time comes first. The normal
// section's size is 4 + 2 x (4 + 2 + 4 + 1) = 26.
TEST(HighScoreFile, SectionsAreWrittenInTagOrderAndRoundTrip) {
    THighScore table;
    table.AddEntry({"v", 5, hsVeryEasy});
    table.AddEntry({"h", 500, hsHard});
    table.AddEntry({"", 60, hsEasy});
    table.AddEntry({"n2", 90, hsNormal});
    table.AddEntry({"n1", 80, hsNormal});
    const auto bytes = Saved(table);
    const auto expected = TBytes()
                              .Chars("HGSC")
                              .U16(4321)
                              .I32(13)
                              .I32(1)
                              .Str("")
                              .I32(60)
                              .U8(0)
                              .U16(4322)
                              .I32(26)
                              .I32(2)
                              .Str("n1")
                              .I32(80)
                              .U8(1)
                              .Str("n2")
                              .I32(90)
                              .U8(1)
                              .U16(4323)
                              .I32(14)
                              .I32(1)
                              .Str("h")
                              .I32(500)
                              .U8(2)
                              .U16(4324)
                              .I32(14)
                              .I32(1)
                              .Str("v")
                              .I32(5)
                              .U8(3)
                              .U16(4320)
                              .Data();
    EXPECT_EQ(bytes, expected);
    THighScore back = Loaded(bytes);
    // Loading fills the table but must not mark it as changed, or a table just read would look as
    // if it needed saving.
    EXPECT_FALSE(back.Modified());
    EXPECT_EQ(Saved(back), bytes);
    EXPECT_EQ(back.GetEntry(hsNormal, 1).Name, "n2");
}

TEST(HighScoreTable, EqualTimesGoAfterAndTenPlacesAreCompared) {
    THighScore table;
    EXPECT_FALSE(table.Modified());
    for (int t = 10; t <= 100; t += 10)
        table.AddEntry({"p" + std::to_string(t), t, hsHard});
    EXPECT_TRUE(table.Modified());
    int32_t pos = -1;
    // An equal time ranks behind the one already there, so 100 would land at index 10, outside the
    // ten places. 99 goes between 90 and 100, at index 9, and just qualifies.
    EXPECT_FALSE(table.Qualifies(100, hsHard, pos));
    EXPECT_TRUE(table.Qualifies(99, hsHard, pos));
    EXPECT_EQ(pos, 9);
    table.AddEntry({"late", 99, hsHard});
    EXPECT_EQ(table.Count(hsHard), 11); // nothing falls off the list
    EXPECT_EQ(table.GetEntry(hsHard, 9).Name, "late");
    EXPECT_EQ(table.GetEntry(hsHard, 10).Name, "p100");

    table.AddEntry({"tie", 50, hsHard});
    // The tie rule seen on insertion: the earlier entry keeps index 4 and the new one goes to 5.
    EXPECT_EQ(table.GetEntry(hsHard, 4).Name, "p50");
    EXPECT_EQ(table.GetEntry(hsHard, 5).Name, "tie");

    // Fewer than ten entries always admit a time; outside the list is the empty entry.
    EXPECT_TRUE(table.Qualifies(100000, hsEasy, pos));
    EXPECT_EQ(pos, 0);
    const THighScoreData none = table.GetEntry(hsEasy, 0);
    // A time of -1 marks the empty entry. An unused place, a negative index and the unknown
    // category 7 all give it, so callers can test the time and need no range check of their own.
    EXPECT_EQ(none.Time, -1);
    EXPECT_EQ(none.Name, "");
    EXPECT_EQ(table.GetEntry(hsHard, -1).Time, -1);
    EXPECT_EQ(table.GetEntry(7, 0).Time, -1);

    // The flag is still set from the entries added above; clearing it first makes ClearCategory
    // prove that it sets the flag itself.
    table.SetModified(false);
    table.ClearCategory(hsHard);
    EXPECT_EQ(table.Count(hsHard), 0);
    EXPECT_TRUE(table.Modified());
}

// The cases fit four bands: 0 to 24, 25 to 50, 51 to 100, and 101 upwards. A range gets a category
// only when both ends lie in the same band, so {0, 50} and {100, 200} are refused.
TEST(HighScoreCategory, RangesMapToCategories) {
    struct Case {
        int32_t min, max;
        bool ok;
        uint8_t category;
    };
    const Case cases[] = {{0, 24, true, hsVeryEasy},  {25, 50, true, hsEasy},   {50, 50, true, hsEasy},
                          {51, 100, true, hsNormal},  {101, 150, true, hsHard}, {151, 200, true, hsHard},
                          {201, 65535, true, hsHard}, {0, 50, false, 0},        {25, 100, false, 0},
                          {-1, -1, false, 0},         {100, 200, false, 0}};
    for (const auto& c : cases) {
        // 99 is no category, so a call that returns true without setting the output is caught.
        uint8_t category = 99;
        EXPECT_EQ(HighScoreCategoryForRange(c.min, c.max, category), c.ok) << c.min << ".." << c.max;
        if (c.ok) {
            EXPECT_EQ(category, c.category) << c.min << ".." << c.max;
        }
    }
    EXPECT_STREQ(HighScoreCategoryText(hsVeryEasy), "Very Easy");
    EXPECT_STREQ(HighScoreCategoryText(hsEasy), "Easy");
    EXPECT_STREQ(HighScoreCategoryText(hsNormal), "Normal");
    EXPECT_STREQ(HighScoreCategoryText(hsHard), "Hard");
}

// Sections are accepted whole or not at all. What was read before the damage stays, the damaged
// section adds nothing, and nothing after it is read.
TEST(HighScoreFile, DamagedFilesKeepWhatWasReadBefore) {
    const auto easy = TBytes().U16(4321).I32(16).I32(1).Str("Ann").I32(75).U8(0).Data();
    const auto hard = TBytes().U16(4323).I32(16).I32(1).Str("Bob").I32(300).U8(2).Data();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int easyCount, hardCount;
    };
    // An unknown tag ends the reading even though a good section follows it. Where a name is too
    // long for the count, the payload claims 30 bytes: the count takes 4 and the first entry 4 +
    // 12 + 4 + 1 = 21, leaving 5, while a second entry needs at least 9 even with an empty name.
    // The huge count and huge name must be refused by comparing them with the payload size.
    const std::vector<Case> cases = {
        {"no signature", TBytes().Chars("HGSX").Bytes(easy).U16(4320).Data(), 0, 0},
        {"short signature", TBytes().Chars("HG").Data(), 0, 0},
        {"no end tag", TBytes().Chars("HGSC").Bytes(easy).Bytes(hard).Data(), 1, 1},
        {"unknown tag", TBytes().Chars("HGSC").Bytes(easy).U16(4330).Bytes(hard).U16(4320).Data(), 1, 0},
        {"truncated section",
         TBytes().Chars("HGSC").Bytes(easy).Bytes(std::vector<uint8_t>(hard.begin(), hard.end() - 1)).Data(),
         1, 0},
        {"huge count", TBytes().Chars("HGSC").Bytes(easy).U16(4323).I32(4).I32(0x7FFFFFFF).Data(), 1, 0},
        {"huge name", TBytes().Chars("HGSC").Bytes(easy).U16(4323).I32(4).I32(1).I32(0x7FFFFFF0).Data(), 1,
         0},
        {"names longer than the count allows",
         TBytes()
             .Chars("HGSC")
             .Bytes(easy)
             .U16(4323)
             .I32(30)
             .I32(2)
             .Str(std::string(12, 'n'))
             .I32(1)
             .U8(2)
             .Data(),
         1, 0},
        {"odd byte", TBytes().Chars("HGSC").Bytes(easy).U8(0x10).Data(), 1, 0},
    };
    for (const auto& c : cases) {
        THighScore table = Loaded(c.bytes);
        EXPECT_EQ(table.Count(hsEasy), c.easyCount) << c.what;
        EXPECT_EQ(table.Count(hsHard), c.hardCount) << c.what;
    }
    // A later section replaces what a category held.
    THighScore table;
    table.AddEntry({"old", 1, hsEasy});
    TMemoryStream s(TBytes().Chars("HGSC").Bytes(easy).U16(4320).Data());
    table.LoadFromStream(s);
    // Had the section been added to the list, "old" with its time of 1 would still be there in
    // front of Ann.
    ASSERT_EQ(table.Count(hsEasy), 1);
    EXPECT_EQ(table.GetEntry(hsEasy, 0).Name, "Ann");
    // AddEntry had set the flag, so this also shows that a completed load clears it.
    EXPECT_FALSE(table.Modified());
}

TEST(HighScoreFile, SaveReplacesTheFileAndMissingFilesLoadNothing) {
    const auto dir = std::filesystem::temp_directory_path() / ("velmora-hs-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "JigsawHighScore.dat").string();

    // Nothing has been saved at this path yet; a missing file is the normal first start and leaves
    // the table empty without an error.
    THighScore missing;
    EXPECT_NO_THROW(missing.LoadFromFile(path));
    EXPECT_EQ(missing.Count(hsEasy), 0);

    THighScore table;
    table.AddEntry({"Ann", 75, hsEasy});
    table.SaveToFile(path);
    // Bob's 70 ranks ahead of Ann's 75, so finding Bob at place 0 after the reload shows that the
    // second save took effect.
    table.AddEntry({"Bob", 70, hsEasy});
    table.SaveToFile(path);
    EXPECT_EQ(ReadFileBytes(path), Saved(table));
    THighScore back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.GetEntry(hsEasy, 0).Name, "Bob");

    // A save that cannot be written leaves the old file in place.
    EXPECT_ANY_THROW(table.SaveToFile((dir / "no-such-dir" / "x.dat").string()));
    // One directory entry means that the saves left no temporary file beside the table and that
    // the failed one did not create its missing folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              1);
    std::filesystem::remove_all(dir);
}

// A name is used only if it is a single path component of at most 255 bytes without slash,
// backslash or control characters, and is neither "." nor "..". Anything else is replaced as a
// whole by the default name, not trimmed to its last part.
TEST(HighScoreFile, OnlyAPlainNameIsJoinedToTheDocumentsFolder) {
    struct TCase {
        std::string Name;
        std::string Used;
    };
    const std::string fallback = kDefaultHighScoreFileName;
    // Dots inside or at the start of a name are fine; only the two special names are refused. The
    // string with a NUL needs its explicit length of 8, since without it the constructor would
    // stop at "nul", which is a valid name.
    const TCase cases[] = {
        {"Scores.dat", "Scores.dat"},
        {"my scores..dat", "my scores..dat"},
        {".hidden", ".hidden"},
        {std::string(255, 'a'), std::string(255, 'a')},
        {"../victim_profile", fallback},
        {"..", fallback},
        {".", fallback},
        {"sub/scores.dat", fallback},
        {"/etc/passwd", fallback},
        {"..\\victim", fallback},
        {"C:\\scores.dat", fallback},
        {"line\nbreak", fallback},
        {"tab\tname", fallback},
        {std::string("nul\0name", 8), fallback},
        {"del\x7F", fallback},
        {std::string(256, 'a'), fallback},
    };
    // Fixes the folder so that the expected paths are known. The folder need not exist, as only
    // path strings are built here.
    setenv("XDG_DOCUMENTS_DIR", "/docs", 1);
    for (const TCase& c : cases) {
        EXPECT_EQ(PlainHighScoreFileName(c.Name), c.Used) << c.Name;
        EXPECT_EQ(HighScoreFilePath(c.Name), "/docs/" + c.Used) << c.Name;
    }
    unsetenv("XDG_DOCUMENTS_DIR");
}

TEST(HighScoreFile, WhatIsNotARegularFileIsAbsentAndNeverWrittenOver) {
    const auto dir = std::filesystem::temp_directory_path() / ("velmora-hs-odd-" + std::to_string(getpid()));
    // Clears anything left under the same process ID, because mkfifo and create_symlink fail when
    // the name is already taken.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    THighScore table;
    table.AddEntry({"Ann", 75, hsEasy});
    // A valid table, so if the link below were followed the load would show one easy entry instead
    // of none.
    const std::vector<uint8_t> image = Saved(table);

    // A FIFO: loading neither blocks nor reads; saving leaves it a FIFO.
    const std::string fifo = (dir / "fifo.dat").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer. The load runs on its own thread so
    // that the test can give up after ten seconds instead of hanging.
    auto load = std::async(std::launch::async, [&] {
        THighScore t;
        t.LoadFromFile(fifo);
        return t.Count(hsEasy);
    });
    const bool returned = load.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // The future from std::async waits for its thread when destroyed, so the failing ASSERT below
    // would hang too. Opening the FIFO for reading and writing supplies the missing writer, and
    // closing it again lets the reader see the end.
    if (!returned) ::close(::open(fifo.c_str(), O_RDWR)); // lets a blocked open go on
    ASSERT_TRUE(returned) << "LoadFromFile blocked on a FIFO";
    EXPECT_EQ(load.get(), 0);
    // The save is skipped without an exception, so a caller gets no sign that nothing was written.
    // symlink_status looks at the name itself and does not follow links.
    EXPECT_NO_THROW(table.SaveToFile(fifo));
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));

    // A link to a valid table elsewhere: not followed when loading; the save
    // replaces the link and the file it pointed to keeps its bytes.
    const std::string victim = (dir / "victim").string();
    {
        // The enclosing block closes the stream, so the bytes are on disk before the link is used.
        std::ofstream out(victim, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    const std::string link = (dir / "link.dat").string();
    std::filesystem::create_symlink(victim, link);
    THighScore viaLink;
    viaLink.LoadFromFile(link);
    EXPECT_EQ(viaLink.Count(hsEasy), 0);
    // A table with other content, so the bytes at the link and those in its old target can be told
    // apart afterwards.
    THighScore other;
    other.AddEntry({"Bob", 70, hsHard});
    other.SaveToFile(link);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(link)));
    EXPECT_EQ(ReadFileBytes(link), Saved(other));
    EXPECT_EQ(ReadFileBytes(victim), image);

    // A folder at the name: nothing read, and the save does not replace it.
    const std::string folder = (dir / "folder.dat").string();
    std::filesystem::create_directory(folder);
    THighScore fromFolder;
    EXPECT_NO_THROW(fromFolder.LoadFromFile(folder));
    // As with the FIFO, the save gives way silently: no exception, and the folder stays.
    EXPECT_NO_THROW(table.SaveToFile(folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    std::filesystem::remove_all(dir);
}

} // namespace
