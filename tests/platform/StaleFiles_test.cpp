// What interrupted saves left behind goes at the next start, and nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/Streams.h"

namespace fs = std::filesystem;

namespace {

// One call is made on a folder of lookalikes, and then each name is checked. To go, a file must
// carry the save's full name, a dot, six letters or digits, and enough age.
TEST(StaleFiles, OnlyOldTemporariesOfTheSaveGo) {
    const fs::path dir = fs::temp_directory_path() / ("velmora-stale-" + std::to_string(getpid()));
    // Clears what an earlier run with the same process id may have left.
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct TCase {
        std::string Name;
        int AgeSeconds;
        bool Removed;
    };
    const TCase cases[] = {
        {"JigsawHighScore.dat.Ab12Cd", 120, true},   {"JigsawHighScore.dat.zzzzzz", 61 * 60, true},
        {"JigsawHighScore.dat.Ab12Cd0", 120, false}, // seven letters: not mkstemp's
        {"JigsawHighScore.dat.Ab12C", 120, false},   {"JigsawHighScore.dat.Ab-2Cd", 120, false},
        {"JigsawHighScore.dat.backup", 20, false}, // too young: a save may be running
        {"JigsawHighScore.dat", 120, false},         {"Other.dat.Ab12Cd", 120, false},
        {"xJigsawHighScore.dat.Ab12Cd", 120, false},
    };
    const auto now = fs::file_time_type::clock::now();
    for (const TCase& c : cases) {
        std::ofstream(dir / c.Name) << "x";
        // Backdating follows the write, because writing sets the time to the present. The
        // temporary stream has closed by the end of its statement.
        fs::last_write_time(dir / c.Name, now - std::chrono::seconds(c.AgeSeconds));
    }
    // not regular files: left alone whatever their name
    fs::create_directory(dir / "JigsawHighScore.dat.Folder");
    // The target is an old regular file that stays, so a check that followed the link would take
    // the link for a stale save.
    fs::create_symlink(dir / "JigsawHighScore.dat", dir / "JigsawHighScore.dat.LinkAb");
    // Aged like the removable files, so that its kind and not its youth is what keeps it.
    fs::last_write_time(dir / "JigsawHighScore.dat.Folder", now - std::chrono::seconds(120));

    RemoveStaleAtomicSaves((dir / "JigsawHighScore.dat").string());
    for (const TCase& c : cases)
        EXPECT_EQ(!fs::exists(dir / c.Name), c.Removed) << c.Name;
    EXPECT_TRUE(fs::is_directory(dir / "JigsawHighScore.dat.Folder"));
    EXPECT_TRUE(fs::is_symlink(dir / "JigsawHighScore.dat.LinkAb"));
    fs::remove_all(dir);
}

} // namespace
