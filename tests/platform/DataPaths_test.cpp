/*
 * Checks which path a data file lookup returns for a list of folders, and which folders are
 * searched by default. The lookup cases share a scratch tree of three folders, rebuilt for each
 * test, and create files in it to decide which folder should match. The last case leaves the tree
 * alone and looks at where the test executable really lies.
 */
#include "platform/DataPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class DataPathsTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time apart; a tree left behind under
        // the same id is cleared first.
        Root = fs::temp_directory_path() / ("velmora-datapaths-" + std::to_string(::getpid()));
        fs::remove_all(Root);
        for (const char* d : {"beside", "installed", "empty"})
            fs::create_directories(Root / d);
    }
    void TearDown() override { fs::remove_all(Root); }
    void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
    std::string At(const char* folder) const { return (Root / folder).string(); }

    fs::path Root;
};

} // namespace

TEST_F(DataPathsTest, FirstFolderHoldingTheFileWins) {
    Touch(Root / "beside" / "all.qxjc");
    Touch(Root / "installed" / "all.qxjc");
    EXPECT_EQ(FindDataFileIn("all.qxjc", {At("beside"), At("installed")}),
              (Root / "beside" / "all.qxjc").string());
    EXPECT_EQ(FindDataFileIn("all.qxjc", {At("empty"), At("installed")}),
              (Root / "installed" / "all.qxjc").string());
}

TEST_F(DataPathsTest, AFolderOfThatNameIsNoFile) {
    fs::create_directories(Root / "beside" / "all.qxjc");
    Touch(Root / "installed" / "all.qxjc");
    EXPECT_EQ(FindDataFileIn("all.qxjc", {At("beside"), At("installed")}),
              (Root / "installed" / "all.qxjc").string());
}

TEST_F(DataPathsTest, MissingEverywhereNamesTheFirstPlace) {
    EXPECT_EQ(FindDataFileIn("all.qxjc", {At("empty"), At("installed")}),
              (Root / "empty" / "all.qxjc").string());
    // With no folder to name, the bare file name comes back.
    EXPECT_EQ(FindDataFileIn("all.qxjc", {}), "all.qxjc");
}

TEST(DataPaths, SearchesBesideTheExecutableFirstThenTheDataFolders) {
    const auto folders = DataFolders();
    // Fatal on failure, because folders[1] is read below.
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(folders.front(), RunningExecutableFolder());
    // Holds only while the test program is built under this name.
    EXPECT_TRUE(fs::is_regular_file(fs::path(folders.front()) / "velmora-tests-platform"));
    EXPECT_EQ(fs::path(folders.back()).filename(), "velmora-jigsaw");
    EXPECT_EQ(fs::path(folders[1]), (fs::path(folders.front()).parent_path() / "share" / "velmora-jigsaw"));
}
