/*
 * Pins down the results of the small helper functions: random draws, text conversion, 32-bit block
 * moves, the documents folder and clock text. Random tests create their own TQXStandardFunc
 * objects, because the generator's state belongs to the object and a draw changes what follows.
 * The other helpers go through the shared StandardFunc() object or, for clock text, a free
 * function. Where the environment decides the result, TEnv objects set the variables first, so
 * their scopes and their order relative to the calls matter.
 */
#include "framework/uQXFunc.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "fakes/FakeServices.h"
#include "fakes/ScopedEnv.h"

namespace {

using TEnv = TScopedEnv;

// Takes the generator by reference, so the draws advance the caller's object and a second call
// continues the sequence.
std::vector<int32_t> Draws(TQXStandardFunc& f, int32_t n, int count) {
    std::vector<int32_t> v;
    for (int i = 0; i < count; ++i)
        v.push_back(f.Random(n));
    return v;
}

TEST(StandardFunc, RandomStaysInRangeAndIsUniform) {
    TQXStandardFunc f;
    f.SetSeed(7);
    for (int32_t n : {1, 2, 3, 1000, 0x7FFFFFFF}) {
        for (int i = 0; i < 2000; ++i) {
            const int32_t r = f.Random(n);
            ASSERT_GE(r, 0);
            ASSERT_LT(r, n);
        }
    }
    EXPECT_EQ(f.Random(0), 0);
    EXPECT_EQ(f.Random(-3), 0);

    int counts[6] = {};
    for (int i = 0; i < 60000; ++i)
        ++counts[f.Random(6)];
    // 60000 draws over six values give 10000 per value on average with a standard deviation near
    // 91, so a margin of 600 is wide while a skewed generator still fails.
    for (int c : counts) {
        EXPECT_GT(c, 9400);
        EXPECT_LT(c, 10600);
    }
}

TEST(StandardFunc, SeedFixesTheSequence) {
    TQXStandardFunc a, b;
    a.SetSeed(99);
    b.SetSeed(99);
    EXPECT_EQ(Draws(a, 1000, 50), Draws(b, 1000, 50));
    b.SetSeed(100);
    EXPECT_NE(Draws(a, 1000, 50), Draws(b, 1000, 50));
}

TEST(StandardFunc, RandomizeUsesVelmoraSeedOrTheClock) {
    TFakeServices fake;
    TQXStandardFunc f;
    {
        TEnv env("VELMORA_SEED", "424242");
        f.Randomize();
        const auto first = Draws(f, 65535, 20);
        f.Randomize();
        EXPECT_EQ(Draws(f, 65535, 20), first);
        // A new object that was neither seeded nor randomized also starts from the variable.
        TQXStandardFunc g;
        EXPECT_EQ(Draws(g, 65535, 20), first);
    }
    for (const char* value : {static_cast<const char*>(nullptr), "", "12x", "-1"}) {
        TEnv env("VELMORA_SEED", value);
        const uint64_t seedsBefore = fake.Clock.NextSeed;
        f.Randomize();
        const auto first = Draws(f, 65535, 20);
        f.Randomize();
        EXPECT_NE(Draws(f, 65535, 20), first);
        // Both Randomize calls fell back to the clock and took one seed apiece, hence plus 2; the
        // draws in between took none.
        EXPECT_EQ(fake.Clock.NextSeed, seedsBefore + 2) << (value ? value : "unset");
    }
}

TEST(StandardFunc, NumbersAndLowerCase) {
    const TQXStandardFunc& f = StandardFunc();
    EXPECT_EQ(f.IntToStr(0), "0");
    EXPECT_EQ(f.IntToStr(-42), "-42");
    EXPECT_EQ(f.IntToStr(4294967296LL), "4294967296");
    EXPECT_EQ(f.IntToStr(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(f.LowerCase("Project ABC-xyz 09"), "project abc-xyz 09");
    // 8-bit text is kept as bytes: only ASCII letters change
    EXPECT_EQ(f.LowerCase("\xC0\xC9Z"), "\xC0\xC9z");
}

TEST(StandardFunc, MoveLongwordOverlapsBothWays) {
    std::vector<uint32_t> v = {1, 2, 3, 4, 5, 6};
    // The source comes first and the count is in elements. Copying upwards one by one would give 1
    // 2 1 2 1 2, since elements 2 and 3 are overwritten before they are read.
    StandardFunc().MoveLongword(v.data(), v.data() + 2, 4);
    EXPECT_EQ(v, (std::vector<uint32_t>{1, 2, 1, 2, 3, 4}));
    StandardFunc().MoveLongword(v.data() + 1, v.data(), 5);
    EXPECT_EQ(v, (std::vector<uint32_t>{2, 1, 2, 3, 4, 4}));
    StandardFunc().MoveLongword(v.data() + 1, v.data(), 0);
    EXPECT_EQ(v[0], 2u);
}

TEST(StandardFunc, FreeAndNil) {
    auto p = std::make_unique<int>(5);
    StandardFunc().FreeAndNil(p);
    EXPECT_EQ(p, nullptr);
}

TEST(StandardFunc, DocumentsFolder) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(testing::TempDir()) / "velmora-docs";
    fs::create_directories(root / "config");
    const std::string home = (root / "home").string();
    TEnv h("HOME", home.c_str());
    TEnv c("XDG_CONFIG_HOME", (root / "config").string().c_str());
    {
        TEnv d("XDG_DOCUMENTS_DIR", "/srv/docs");
        EXPECT_EQ(StandardFunc().DocumentsFolder(), "/srv/docs/");
    }
    TEnv d("XDG_DOCUMENTS_DIR", nullptr);
    fs::remove(root / "config" / "user-dirs.dirs");
    EXPECT_EQ(StandardFunc().DocumentsFolder(), home + "/");

    struct Case {
        const char* file;
        std::string expected;
    } cases[] = {
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         home + "/Dokumente/"},
        {"XDG_DOCUMENTS_DIR=\"/data/papers/\"\n", "/data/papers/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home + "/"},
        {"XDG_DOCUMENTS_DIR=\"relative/path\"\n", home + "/"},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", home + "/"},
    };
    for (const Case& k : cases) {
        // The temporary stream is closed at the end of this statement, so the text is written out
        // before DocumentsFolder reads it.
        std::ofstream(root / "config" / "user-dirs.dirs") << k.file;
        EXPECT_EQ(StandardFunc().DocumentsFolder(), k.expected) << k.file;
    }
    fs::remove_all(root);
}

TEST(StandardFunc, ClockText) {
    // Hours are neither wrapped at a day nor cut to two digits: 3725 is 1 h, 2 min, 5 s, and
    // 360000 is 100 h.
    struct Case {
        int32_t seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"},    {59, "00:00:59"},     {61, "00:01:01"},
                 {3725, "01:02:05"}, {359999, "99:59:59"}, {360000, "100:00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(ClockText(c.seconds), c.text) << c.seconds;
}

} // namespace
