/*
 * Checks how temporary sound files are created and, above all, how they are got rid of. A created
 * file is owner-only, gets an unused name and enters FileList; from there it is deleted by
 * Cleanup, by freeing the object or at process exit. With a settings store the list survives a run
 * and the next object works it off, and a separate sweep removes old files by the form of their
 * names. The tests use a private folder through TMPDIR.
 */
#include "sound/uQXTemporaryFile.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SoundTestSupport.h"
#include "fakes/FakeServices.h"
#include "framework/uQXFunc.h"

namespace {

using soundtest::Exists;
using soundtest::TScopedTempDir;

// The folder removes just the plain files left in it. A test that makes subfolders has to remove
// them itself, or the folder stays behind.
class TemporaryFiles : public testing::Test {
protected:
    TFakeServices Fake;
    TScopedTempDir Temp;
};

TEST_F(TemporaryFiles, NamesAreZeroUnderscoreANumberAndTheExtensionInTheTemporaryFolder) {
    TQXTemporaryFiles files;
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
    const std::string a = files.CreateTempFile(".mp3", bytes.data(), 5);
    const std::string b = files.CreateTempFile("mp3", bytes.data(), 5);
    const std::regex form(Temp.Path() + "/0_([0-9]+)\\.mp3");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(a, m, form)) << a;
    EXPECT_LT(std::stoi(m[1]), 65535);
    ASSERT_TRUE(std::regex_match(b, form)) << b;
    EXPECT_NE(a, b);
    EXPECT_EQ(ReadFileBytes(a), bytes);
    EXPECT_EQ(files.FileList, (std::vector<std::string>{a, b}));
    for (const std::string& name : {a, b}) {
        struct stat st {};
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "only the owner may read a sound's file";
    }
}

TEST_F(TemporaryFiles, ANameThatIsTakenIsNeverOpened) {
    TQXTemporaryFiles files;
    // The names the generator will give next, all taken: a file, a link to
    // someone else's file, and a link to nowhere.
    StandardFunc().SetSeed(4242);
    // Draws the next three numbers the way CreateTempFile does. The seed is set again below, so it
    // meets these same names first.
    std::vector<std::string> taken;
    for (int i = 0; i < 3; ++i)
        taken.push_back(Temp.Path() + "/0_" + std::to_string(StandardFunc().Random(65535)) + ".wav");
    const std::string victim = Temp.Write("victim", {9, 9});
    Temp.Write(taken[0].substr(Temp.Path().size() + 1), {7});
    ASSERT_EQ(symlink(victim.c_str(), taken[1].c_str()), 0);
    // A check that follows links would take this name for free, and opening it for writing would
    // create the target. That is why the missing target is checked at the end too.
    ASSERT_EQ(symlink((Temp.Path() + "/nowhere").c_str(), taken[2].c_str()), 0);

    StandardFunc().SetSeed(4242);
    const std::vector<uint8_t> bytes = {1, 2, 3};
    const std::string name = files.CreateTempFile(".wav", bytes.data(), 3);
    EXPECT_EQ(std::find(taken.begin(), taken.end(), name), taken.end()) << name;
    EXPECT_EQ(ReadFileBytes(name), bytes);
    EXPECT_EQ(ReadFileBytes(victim), (std::vector<uint8_t>{9, 9}));
    EXPECT_EQ(ReadFileBytes(taken[0]), (std::vector<uint8_t>{7}));
    EXPECT_FALSE(Exists(Temp.Path() + "/nowhere"));
}

TEST_F(TemporaryFiles, AFileThatCannotBeCreatedRaisesAndOneThatCannotBeWrittenIsReported) {
    TQXTemporaryFiles files;
    setenv("TMPDIR", (Temp.Path() + "/missing").c_str(), 1);
    EXPECT_THROW(files.CreateTempFile(".wav", "x", 1), EFOpenError);
    setenv("TMPDIR", Temp.Path().c_str(), 1);

    // A file size limit makes the write fail part-way.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process; ignored, the write past the limit returns an error
    // instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowers the soft limit alone, so that the old one can be put back. With 16 of 100 bytes
    // allowed the file is made but cannot be filled.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::vector<uint8_t> bytes(100, 1);
    const std::string name = files.CreateTempFile(".wav", bytes.data(), 100);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(name, "");
    ASSERT_EQ(Fake.MessageBoxes.Shown.size(), 1u);
    EXPECT_EQ(Fake.MessageBoxes.Shown[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(Fake.MessageBoxes.Shown[0].Text, "Error creating temporary file");
    EXPECT_EQ(Fake.MessageBoxes.Shown[0].Buttons, TMsgDlgButtons::mbOK);
    EXPECT_TRUE(files.FileList.empty());
    EXPECT_TRUE(Temp.Files().empty()) << "the half-written file is not left behind";
}

TEST_F(TemporaryFiles, CleanupDeletesWhatItCanAndKeepsWhatItCannot) {
    auto files = std::make_unique<TQXTemporaryFiles>();
    const std::string a = files->CreateTempFile(".wav", "a", 1);
    const std::string b = files->CreateTempFile(".wav", "b", 1);
    const std::string c = files->CreateTempFile(".wav", "c", 1);
    // A file that is gone already counts as deleted and leaves the list.
    unlink(b.c_str()); // deleted by someone else
    // a "file" that cannot be deleted as a file: a folder
    const std::string stuck = Temp.Path() + "/stuck";
    ASSERT_EQ(mkdir(stuck.c_str(), 0700), 0);
    // Put first, so that a failure there would show if it kept Cleanup from the files after it.
    files->FileList.insert(files->FileList.begin(), stuck);
    const std::string emptyFolder = Temp.Path() + "/empty";
    const std::string fullFolder = Temp.Path() + "/full";
    ASSERT_EQ(mkdir(emptyFolder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(fullFolder.c_str(), 0700), 0);
    Temp.Write("full/x", {1});
    // Of a filled, a missing and an empty folder just the filled one stays listed.
    files->FolderList = {fullFolder, Temp.Path() + "/gone", emptyFolder};

    files->Cleanup();
    EXPECT_EQ(files->FileList, (std::vector<std::string>{stuck}));
    EXPECT_EQ(files->FolderList, (std::vector<std::string>{fullFolder}));
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(c));
    EXPECT_FALSE(Exists(emptyFolder));
    EXPECT_TRUE(Exists(fullFolder));

    const std::string d = files->CreateTempFile(".mid", "d", 1);
    files.reset(); // freeing cleans up too
    EXPECT_FALSE(Exists(d));
    unlink((Temp.Path() + "/full/x").c_str());
    rmdir(fullFolder.c_str());
    rmdir(stuck.c_str());
}

TEST_F(TemporaryFiles, AStoreKeepsTheFolderAndTheListsStillToDelete) {
    TQXSettingsStore store;
    const std::string left = Temp.Write("left over.wav", {1});
    const std::string folder = Temp.Path() + "/sounds";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    store.Entries.push_back({"deletelist", "ignored", false}); // not persisted: never read
    // Names are matched without regard to case: written as DELETELIST, read as deletelist. The
    // space in the first path makes the text need quotes.
    store.SetValue("DELETELIST", CommaText({left, Temp.Path() + "/never.wav"}));
    store.SetValue("TemporaryFolder", folder);

    TQXTemporaryFiles files(&store); // the last run's leftovers go now
    EXPECT_FALSE(Exists(left));
    EXPECT_TRUE(files.FileList.empty());
    EXPECT_EQ(store.GetValue("deletelist", "?"), "");

    const std::string made = files.CreateTempFile("wav", "x", 1);
    EXPECT_EQ(made.rfind(folder + "/0_", 0), 0u) << made;
    // The list is stored as soon as a file is made, so a run that dies later still leaves it to
    // the next one.
    EXPECT_EQ(ParseCommaText(store.GetValue("DeleteList", "")), (std::vector<std::string>{made}));
    EXPECT_EQ(store.GetValue("nothing", "default"), "default");
    files.Cleanup();
    rmdir(folder.c_str());
}

TEST(CommaText, QuotesWhatNeedsItAndReadsItBack) {
    const std::vector<std::string> items = {"plain", "with space", "a,b", "say \"hi\"", ""};
    const std::string text = CommaText(items);
    EXPECT_EQ(text, "plain,\"with space\",\"a,b\",\"say \"\"hi\"\"\",\"\"");
    EXPECT_EQ(ParseCommaText(text), items);
    // Outside quotes a space separates items just as a comma does, and a comma with a space after
    // it makes no empty item.
    EXPECT_EQ(ParseCommaText("a b, c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(ParseCommaText("").empty());
}

TEST_F(TemporaryFiles, FilesStillListedAreDeletedAtExit) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Never freed: only the exit can clean up after it.
        static TQXTemporaryFiles* files = new TQXTemporaryFiles;
        const std::string name = files->CreateTempFile(".wav", "x", 1);
        const bool ok = write(pipeEnds[1], name.data(), name.size()) == static_cast<ssize_t>(name.size());
        // Leaves by std::exit, which runs exit handlers but does not destroy the fixture. The
        // child's copy of Temp therefore deletes nothing, and the file can go only through the
        // exit cleanup.
        std::exit(ok ? 0 : 1);
    }
    // With this end left open, read would wait forever if the child died without writing.
    close(pipeEnds[1]);
    char buffer[4096];
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    close(pipeEnds[0]);
    int status = 0;
    // The file is deleted while the child exits, so its end must be awaited before the file is
    // looked for.
    waitpid(child, &status, 0);
    ASSERT_GT(n, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(Exists(std::string(buffer, static_cast<size_t>(n))));
}

TEST_F(TemporaryFiles, SoundFilesOfKilledRunsGoAtTheNextStart) {
    namespace fs = std::filesystem;
    struct TCase {
        std::string Name;
        int AgeSeconds;
        bool Removed;
    };
    // The name must match as a whole: 0_65534.mid goes, while six digits, a foreign extension or
    // extra text before or after keep the file. 0_124.wav has the right form but is 10 seconds
    // old, and so young a file may belong to a running program.
    const TCase cases[] = {
        {"0_123.wav", 120, true}, {"0_65534.mid", 3600, true},  {"0_7.mp3", 120, true},
        {"0_8.wma", 120, true},   {"0_9.", 120, true},          {"0_123.wav.x", 120, false},
        {"0_124.wav", 10, false}, {"0_123456.wav", 120, false}, {"1_123.wav", 120, false},
        {"0_12.txt", 120, false}, {"x0_1.wav", 120, false},     {"0_.wav", 120, false},
        {"0_1x.wav", 120, false},
    };
    const fs::path dir = Temp.Path();
    const auto now = fs::file_time_type::clock::now();
    for (const TCase& c : cases) {
        std::ofstream(dir / c.Name) << "x";
        fs::last_write_time(dir / c.Name, now - std::chrono::seconds(c.AgeSeconds));
    }
    RemoveStaleTemporaryFiles(SystemTemporaryFolder());
    for (const TCase& c : cases)
        EXPECT_EQ(!fs::exists(dir / c.Name), c.Removed) << c.Name;
}

} // namespace
