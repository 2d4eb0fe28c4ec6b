// The demo games: the packages load, carry what the demos promise, and come
// out the same byte for byte on every run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>

#include "DemoArt.h"
#include "DemoAudio.h"
#include "DemoPackages.h"
#include "DemoPages.h"
#include "package/Banners.h"
#include "package/PackageSource.h"
#include "package/uExecData.h"
#include "pieces/TemplateGenerator.h"
#include "pieces/uQXJigsawCreator.h"
#include "platform/BmpCodec.h"
#include "platform/DataPaths.h"
#include "platform/JpegCodec.h"

namespace fs = std::filesystem;

namespace {

// Built byte by byte so the result does not depend on the host's byte order or on p being aligned.
// Each byte is widened to uint32_t before its shift, because a promoted int shifted by 24 could
// run into the sign bit. The bytes 24 08 00 00 (hex) give 0x24 + 0x08 * 256 = 2084. Four readable
// bytes are required at p.
uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The same for lengths stored high byte first, as MIDI chunks hold them: 00 00 00 06 gives 6,
// where LE32 would give 0x06000000.
uint32_t BE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::vector<uint8_t> Bytes(const TMemoryStream& m) {
    return m.Bytes();
}

// Every command number in a menu tree, by menu kind.
void Commands(const TMenuList& list, std::map<int, std::set<int32_t>>& out) {
    // Entries with no script or an ID of 0 or less, such as separators with -1, add nothing, yet
    // their children are still visited. The sets count a command once however many entries carry
    // it, so the sizes tested later are numbers of distinct commands. A child is filed under its
    // own Kind, not its parent's.
    for (const auto& e : list) {
        if (e->Script && e->Script->ID > 0) out[e->Kind].insert(e->Script->ID);
        Commands(e->Children, out);
    }
}

// CTest runs each case in a process of its own, several at once. The build
// writes the template library and the demo packages once (cmake/demo.cmake)
// and the cases read them; a case run where the build has not written them
// makes them itself, once per process.
class DemoGen : public ::testing::Test {
protected:
    // The path is worked out on the first call and kept for the life of the process. The process
    // id in the name keeps cases that run at the same time out of each other's files.
    static const fs::path& Dir() {
        static const fs::path dir = [] {
            fs::path d =
                fs::path(::testing::TempDir()) / ("velmora-demo-gen-test-" + std::to_string(getpid()));
            // Process ids come round again, so a folder left by an earlier run may already have
            // this name. Clearing it keeps stale packages from being read as new ones.
            fs::remove_all(d);
            fs::create_directories(d);
            return d;
        }();
        return dir;
    }
    // Gives the path of the template library the packages are cut with: the build's file where it
    // exists, otherwise one generated with default options into Dir(). Being a function-local
    // static, the choice is made once, so all callers in a process work with the same library.
    static const std::string& Library() {
        static const std::string file = [] {
#ifdef VELMORA_BUILT_TEMPLATES
            if (fs::is_regular_file(VELMORA_BUILT_TEMPLATES)) return std::string(VELMORA_BUILT_TEMPLATES);
#endif
            TQXJigsawPieceCollection library;
            GenerateTemplateLibrary(library, TTemplateGeneratorOptions{});
            TMemoryStream stream;
            library.SaveToStream(stream);
            std::string name = (Dir() / "all.qxjc").string();
            WriteFileAtomically(name, stream.Memory(), size_t(stream.Size()));
            return name;
        }();
        return file;
    }
    // Rendered on first use only, so a case that reads its packages from the build does not pay
    // for drawing the pictures.
    static const TDemoMedia& Media() {
        static const TDemoMedia media = RenderDemoMedia();
        return media;
    }
    // Takes the package from the build if there is one for this kind, and otherwise builds it
    // here. Both ways must give the same bytes for the comparisons in the later cases to hold.
    static std::vector<uint8_t> BuiltOrNewPackage(TDemoKind kind) {
#ifdef VELMORA_BUILT_DEMOS
        for (const auto& demo : DemoGames()) {
            const fs::path built = fs::path(VELMORA_BUILT_DEMOS) / demo.PackageFile;
            // The last condition compares the path text: a built package is used only while
            // Library() is also the build's file. If the library had to be generated here, the
            // package is built here too, so the two come from the same source.
            if (demo.Kind == kind && fs::is_regular_file(built) && Library() == VELMORA_BUILT_TEMPLATES)
                return ReadFileBytes(built.string());
        }
#endif
        return BuildDemoPackage(kind, Media(), Library());
    }
    // Keeps each package after its first use. A std::map does not move its elements when others
    // are added, so a returned reference stays good while further kinds are loaded.
    static const std::vector<uint8_t>& Package(TDemoKind kind) {
        static std::map<TDemoKind, std::vector<uint8_t>> packages;
        auto it = packages.find(kind);
        if (it == packages.end()) it = packages.emplace(kind, BuiltOrNewPackage(kind)).first;
        return it->second;
    }
    // Parses a new project on each call from the shared bytes, so what a case does to its project
    // cannot reach another one.
    static std::unique_ptr<TJigsawProject2> Load(TDemoKind kind) {
        auto p = std::make_unique<TJigsawProject2>();
        p->LoadFromBytes(Package(kind));
        return p;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        // The error_code form does not throw, so a folder that cannot be removed does not turn a
        // finished run into a failure. If no case has asked for Dir() before, this call creates it
        // and removes it at once.
        fs::remove_all(Dir(), ec);
    }
};

TEST_F(DemoGen, EveryPackageCarriesWhatItsDemoPromises) {
    // Width and height in the order of kDemoPictureIDs: entry i belongs to picture i. The pictures
    // differ in size, so a swapped pair would show.
    const int sizes[3][2] = {{1024, 768}, {800, 600}, {640, 480}};
    for (const auto& demo : DemoGames()) {
        SCOPED_TRACE(demo.PackageFile);
        auto p = Load(demo.Kind);
        ASSERT_EQ(p->PuzzlePictureCount(), 3);
        EXPECT_GT(p->PieceTemplates.Size(), 4) << "the edge templates the pictures are cut with";
        for (int i = 0; i < 3; ++i) {
            const TPictureRecord* pic = p->FindPicture(kDemoPictureIDs[i]);
            ASSERT_NE(pic, nullptr);
            TBitmap32 b = DecodeJpeg(Bytes(pic->Data));
            EXPECT_EQ(b.Width(), sizes[i][0]);
            EXPECT_EQ(b.Height(), sizes[i][1]);
        }
        const TPictureRecord* wall = p->FindPicture(kDemoWallpaperID);
        ASSERT_NE(wall, nullptr);
        EXPECT_EQ(DecodeJpeg(Bytes(wall->Data)).Width(), 256);
        EXPECT_EQ(p->FindWallpaperSetting(kDemoWallpaperID)->Mode, 2);
        // the game shows the wallpaper the index designates
        ASSERT_GE(p->WallpaperIndex, 0);
        // The sign is tested first because the cast to size_t would turn -1 into a huge number and
        // the failure message would hide the real value.
        ASSERT_LT(size_t(p->WallpaperIndex), p->Pictures.size());
        EXPECT_EQ(p->Pictures[size_t(p->WallpaperIndex)]->ID, kDemoWallpaperID);

        // every sound event the game plays has a sound of the right format
        for (int group : {0, 3, 5, 6, 7, 8, 9}) {
            SCOPED_TRACE(group);
            const TSoundGroup* g = nullptr;
            // Looks through the whole list without stopping, so if two groups had the same number
            // the last one would be used. The sound lookup below works the same way.
            for (const auto& sg : p->SoundGroups)
                if (sg->Group == group) g = sg.get();
            ASSERT_NE(g, nullptr);
            ASSERT_EQ(g->SoundIDs.size(), 1u);
            const TSoundRecord* sound = nullptr;
            for (const auto& s : p->Sounds)
                if (s->ID == g->SoundIDs[0]) sound = s.get();
            ASSERT_NE(sound, nullptr);
            const uint8_t format = p->SoundFormats.FormatOf(int32_t(sound->ID));
            const uint8_t* d = sound->Data.Memory();
            // A WAV header takes 44 bytes, so this asks for something beyond the header and also
            // keeps the memcmp calls below inside the data.
            ASSERT_GT(sound->Data.Size(), 44);
            if (group == 0) {
                EXPECT_EQ(format, sfMIDI);
                EXPECT_EQ(std::memcmp(d, "MThd", 4), 0);
            } else {
                EXPECT_EQ(format, sfWAV);
                EXPECT_EQ(std::memcmp(d + 8, "WAVE", 4), 0);
            }
        }

        std::map<int, std::set<int32_t>> commands;
        Commands(p->Menus, commands);
        EXPECT_GE(commands[0].size(), 22u) << "main menu commands";
        EXPECT_GE(commands[1].size(), 7u) << "popup menu commands";
        // the picture items name real pictures
        std::set<int32_t> played;
        // A std::function rather than auto, since the lambda has to call itself by name to get
        // down into submenus.
        std::function<void(const TMenuList&)> walk = [&](const TMenuList& list) {
            for (const auto& e : list) {
                if (e->Script->ID == 14) played.insert(e->Script->Parameter().Items(0).AsInteger());
                walk(e->Children);
            }
        };
        walk(p->Menus);
        // Command 14 has the picture's ID as its first parameter. Comparing whole sets catches a
        // missing picture as well as an item for a picture that does not exist, while the same
        // picture listed in two menus counts once.
        EXPECT_EQ(played, (std::set<int32_t>{101, 102, 103}));
        EXPECT_FALSE(p->Splash.Empty());
        EXPECT_FALSE(p->AboutImage.Size() == 0);
        EXPECT_EQ(DecodeJpeg(Bytes(p->AboutImage)).Width(), 440);
        // the theme bitmaps of the drawn forms (what the theme collection
        // makes of them is checked in DemoThemeTest)
        EXPECT_EQ(p->SkinData.Bytes(), BuildThemeData(DemoSkinPalettes()[0]));
    }

    // and each plays its own way
    auto window = Load(TDemoKind::dkWindow);
    EXPECT_EQ(window->WindowMode, 15);
    EXPECT_EQ(window->PlayOrder, 1); // straight into the first picture, then the next
    EXPECT_FALSE(window->CountDown);
    EXPECT_EQ(window->Banners->Count(), 3);
    EXPECT_EQ(window->BannerContainers->Count(), 0); // all banners in the strip
    for (int32_t i = 0; i < window->Banners->Count(); ++i) {
        TBanner* b = window->Banners->Items(i);
        TBitmap32 picture;
        EXPECT_TRUE(b->DecodePicture(picture));
        EXPECT_EQ(b->Width(), 468);
        EXPECT_EQ(b->Height(), 60);
        EXPECT_GT(b->EventID(), 0);
    }

    auto full = Load(TDemoKind::dkFullScreen);
    EXPECT_EQ(full->WindowMode, 49);
    EXPECT_EQ(full->PlayOrder, 2);
    EXPECT_TRUE(full->CountDown);
    EXPECT_GT(full->TimeLimit, 0);

    auto skin = Load(TDemoKind::dkSkin);
    EXPECT_EQ(skin->WindowMode, 19);
    EXPECT_EQ(skin->PlayOrder, 1); // a picture is ready behind the welcome page
    EXPECT_TRUE(skin->Skins.size() >= 2u);
}

TEST_F(DemoGen, SkinWindowIsShapedAndItsButtonsAreComplete) {
    auto p = Load(TDemoKind::dkSkin);
    // Gathers the commands of the buttons of all skins. The check after the loop is therefore on
    // the skins taken together, and a command found on just one of them is enough.
    std::set<int32_t> kinds;
    for (const auto& skin : p->Skins) {
        SCOPED_TRACE(skin->ID);
        EXPECT_EQ(skin->Mode, 19);
        TBitmap32 b = DecodeBmp(Bytes(skin->Bitmap));
        ASSERT_EQ(b.Width(), kSkinWidth);
        ASSERT_EQ(b.Height(), kSkinHeight);
        // Pure black marks what is cut away from the window. The mask drops the top byte, so the
        // alpha value has no say in it.
        auto black = [&](int x, int y) { return (b.Pixel(x, y) & 0xFFFFFF) == 0; };
        // rounded corners lie outside the window; the frame itself has no black
        EXPECT_TRUE(black(0, 0) && black(b.Width() - 1, 0) && black(0, b.Height() - 1));
        int blackInside = 0;
        // The top and bottom 40 rows are left out because the rounded corners lie there. In the
        // rows between, a single black pixel would be a hole in the window. The pixels are counted
        // and tested once, so a bad picture gives one failure instead of thousands.
        for (int y = 40; y < b.Height() - 40; ++y)
            for (int x = 0; x < b.Width(); ++x)
                blackInside += black(x, y);
        EXPECT_EQ(blackInside, 0);
        // the play area fits inside the picture
        EXPECT_GT(skin->AreaWidth, 600);
        EXPECT_GT(skin->AreaHeight, 400);
        EXPECT_LE(skin->AreaLeft + skin->AreaWidth, b.Width());
        EXPECT_LE(skin->AreaTop + skin->AreaHeight, b.Height());

        ASSERT_GE(skin->ButtonIDs.size(), 8u);
        for (uint32_t id : skin->ButtonIDs) {
            const TSkinButtonDef* def = nullptr;
            for (const auto& d : p->SkinButtonDefs)
                if (d->ID == id) def = d.get();
            ASSERT_NE(def, nullptr);
            // Four bytes a pixel, so a 48 x 48 button needs 9216 bytes. The first factor is
            // widened so the product is worked out in 64 bits. All three images must have exactly
            // this size, since they are drawn over the same rectangle.
            const int64_t bytes = int64_t(def->Width) * def->Height * 4;
            EXPECT_GT(bytes, 0);
            EXPECT_EQ(def->NormalImage.Size(), bytes);
            EXPECT_EQ(def->HotImage.Size(), bytes);
            EXPECT_EQ(def->DownImage.Size(), bytes);
            // If the hot or pressed image equalled the normal one, the button would give no sign
            // that the mouse is on it or holds it down.
            EXPECT_NE(Bytes(def->NormalImage), Bytes(def->HotImage));
            EXPECT_NE(Bytes(def->NormalImage), Bytes(def->DownImage));
            EXPECT_LE(def->Left + def->Width, b.Width());
            EXPECT_LE(def->Top + def->Height, b.Height());
            // a button stands on the window, not over the cut-away corners
            EXPECT_FALSE(black(def->Left + def->Width / 2, def->Top + def->Height / 2));
            // Exactly one script must refer to the button: with none a click would have nothing to
            // run, and with two it would be unclear which one counts.
            int scripts = 0;
            for (const auto& s : p->ButtonScripts)
                if (s->ButtonID == id) ++scripts;
            EXPECT_EQ(scripts, 1);
            kinds.insert(def->Command);
        }
        int clocks = 0;
        for (const auto& a : p->TextAreaDefs)
            if (a->SkinID == skin->ID) {
                ++clocks;
                EXPECT_LE(a->Left + a->Width, b.Width());
                EXPECT_GT(a->Font.Size, 8);
            }
        EXPECT_EQ(clocks, 1);
        int containers = 0;
        for (int32_t i = 0; i < p->BannerContainers->Count(); ++i)
            if (p->BannerContainers->Items(i)->SkinID == skin->ID) {
                ++containers;
                EXPECT_GT(p->BannerContainers->Items(i)->Count(), 0);
            }
        EXPECT_EQ(containers, 1);
    }
    for (int32_t command : {3, 5, 6, 8, 9, 10, 15, 23, 24})
        EXPECT_TRUE(kinds.count(command)) << command;
}

TEST_F(DemoGen, PicturesHaveDetailEverywhere) {
    // a jigsaw needs something to go by in every part of the picture: no
    // block of an 8 x 6 grid may be nearly flat
    for (const auto& pic : Media().Pictures) {
        SCOPED_TRACE(pic.Name);
        TBitmap32 b = DecodeJpeg(pic.Jpeg);
        // With the sizes the demos use the division leaves no rest: 1024 x 768 gives blocks of 128
        // x 128, and 640 x 480 gives 80 x 80. A size that did not divide evenly would leave a
        // strip at the right or bottom untested.
        const int bw = b.Width() / 8, bh = b.Height() / 6;
        for (int by = 0; by < 6; ++by)
            for (int bx = 0; bx < 8; ++bx) {
                double sum = 0, sum2 = 0;
                int n = 0;
                for (int y = by * bh; y < (by + 1) * bh; ++y)
                    for (int x = bx * bw; x < (bx + 1) * bw; ++x) {
                        TColor32 c = b.Pixel(x, y);
                        double l = 0.3 * RedComponent(c) + 0.59 * GreenComponent(c) + 0.11 * BlueComponent(c);
                        sum += l;
                        sum2 += l * l;
                        ++n;
                    }
                // Standard deviation from the running sums: the mean of the squares less the
                // square of the mean. A block half at 100 and half at 120 has 12200 - 12100 = 100,
                // so 10, and passes the limit of 6. On a flat block rounding can push the
                // difference just below zero, and max keeps sqrt from returning NaN.
                double sd = std::sqrt(std::max(0.0, sum2 / n - (sum / n) * (sum / n)));
                EXPECT_GT(sd, 6.0) << "block " << bx << "," << by;
            }
    }
}

// Reads the header at fixed offsets, which works because the files must have the plain 44-byte
// layout: the RIFF head, a 16-byte fmt chunk, then data. An extra chunk before the samples would
// move them and fail the "data" test.
TEST(DemoSounds, WavFilesAreWellFormedAndAudible) {
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Wav;
        double MinSeconds, MaxSeconds;
    };
    const TCase cases[] = {{"pick", WavPickUp(), 0.03, 0.3},   {"turn", WavTurn(), 0.1, 0.6},
                           {"snap", WavSnap(), 0.05, 0.4},     {"solution", WavSolution(), 0.3, 1.5},
                           {"time up", WavTimeUp(), 0.8, 3.0}, {"fanfare", WavFanfare(), 1.0, 4.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto& w = c.Wav;
        ASSERT_GE(w.size(), 44u);
        EXPECT_EQ(std::memcmp(w.data(), "RIFF", 4), 0);
        // The RIFF length counts what follows the first 8 bytes, that is, the tag and the length
        // field themselves are not included.
        EXPECT_EQ(LE32(&w[4]), w.size() - 8);
        EXPECT_EQ(std::memcmp(&w[12], "fmt ", 4), 0);
        EXPECT_EQ(w[20] | w[21] << 8, 1); // PCM
        EXPECT_EQ(w[22] | w[23] << 8, 1); // mono
        EXPECT_EQ(LE32(&w[24]), uint32_t(kWavRate));
        EXPECT_EQ(w[34] | w[35] << 8, 16); // bits
        EXPECT_EQ(std::memcmp(&w[36], "data", 4), 0);
        const uint32_t data = LE32(&w[40]);
        // The samples must reach exactly to the end of the file. The loop and the last-sample test
        // below depend on it, since they take everything from byte 44 on as sound.
        ASSERT_EQ(data, w.size() - 44);
        // Two bytes a sample and one channel, so half the data length is the number of samples.
        const double seconds = data / 2.0 / kWavRate;
        EXPECT_GE(seconds, c.MinSeconds);
        EXPECT_LE(seconds, c.MaxSeconds);
        int peak = 0;
        // The cast to int16_t brings back the sign: bytes 00 80 (hex) become -32768. Going to int
        // before abs lets that value turn into 32768, which then fails the clipping limit below
        // instead of overflowing.
        for (size_t i = 44; i + 1 < w.size(); i += 2)
            peak = std::max(peak, std::abs(int(int16_t(w[i] | w[i + 1] << 8))));
        EXPECT_GT(peak, 12000); // clearly audible
        EXPECT_LT(peak, 32767); // and never clipped
        // no click at the end
        EXPECT_LT(std::abs(int(int16_t(w[w.size() - 2] | w[w.size() - 1] << 8))), 200);
    }
}

// Walks the file event by event as a player would. Every event must be skipped by its exact
// length; one wrong step and the next byte is read as a delta or a status it is not, so the strict
// assertions stop the walk at the first thing out of place.
TEST(DemoSounds, MidiTuneIsAWellFormedLoopWithChords) {
    const std::vector<uint8_t> m = MidiTune();
    ASSERT_GE(m.size(), 14u);
    ASSERT_EQ(std::memcmp(m.data(), "MThd", 4), 0);
    ASSERT_EQ(BE32(&m[4]), 6u);
    const int format = m[8] << 8 | m[9], tracks = m[10] << 8 | m[11], division = m[12] << 8 | m[13];
    EXPECT_EQ(format, 1);
    EXPECT_GE(tracks, 4);
    size_t at = 14;
    // 500000 microseconds a quarter note is what MIDI assumes when a file sets no tempo.
    uint32_t tempo = 500000, lastTick = 0;
    std::set<int> channels;
    int maxChord = 0;
    for (int t = 0; t < tracks; ++t) {
        SCOPED_TRACE(t);
        ASSERT_LE(at + 8, m.size());
        ASSERT_EQ(std::memcmp(&m[at], "MTrk", 4), 0);
        // The chunk length does not include the 8 bytes of tag and length, so they are added here
        // and stepped over below.
        const size_t end = at + 8 + BE32(&m[at + 4]);
        ASSERT_LE(end, m.size());
        at += 8;
        uint32_t tick = 0;
        std::map<int, int> sounding; // channel * 128 + note -> count
        std::map<uint32_t, int> onsAt;
        bool ended = false;
        while (at < end) {
            uint32_t delta = 0;
            uint8_t byte;
            do {
                ASSERT_LT(at, end);
                byte = m[at++];
                // A delta time comes in groups of 7 bits, high group first, and a set top bit says
                // another byte follows. 83 60 (hex) gives 3 * 128 + 96 = 480 ticks.
                delta = delta << 7 | (byte & 0x7F);
            } while (byte & 0x80);
            tick += delta;
            ASSERT_LT(at, end);
            const uint8_t status = m[at++];
            ASSERT_TRUE(status & 0x80) << "running status is not used";
            if (status == 0xFF) {
                const uint8_t type = m[at++];
                const uint8_t len = m[at++];
                // The tempo event holds three bytes, high byte first: 07 A1 20 (hex) is 500000. A
                // later tempo event replaces an earlier one, so the length worked out at the end
                // uses the last one found.
                if (type == 0x51) tempo = uint32_t(m[at]) << 16 | uint32_t(m[at + 1]) << 8 | m[at + 2];
                if (type == 0x2F) ended = true;
                at += len;
                continue;
            }
            const int kind = status & 0xF0, channel = status & 0x0F;
            // A program change has one data byte, while the three kinds let through below have
            // two.
            if (kind == 0xC0) {
                at += 1;
                continue;
            }
            ASSERT_TRUE(kind == 0x80 || kind == 0x90 || kind == 0xB0);
            const int note = m[at], velocity = m[at + 1];
            at += 2;
            // A note-on with velocity 0 is neither counted nor taken as a release here. A tune
            // that ended its notes that way would be reported as never releasing them; the release
            // has to be a real 0x80 event.
            if (kind == 0x90 && velocity > 0) {
                ++sounding[channel * 128 + note];
                channels.insert(channel);
                // Counts the notes that start on the same tick of channel 3 within this track, so
                // a chord of three gives 3 and a run of single notes stays at 1.
                if (channel == 3) maxChord = std::max(maxChord, ++onsAt[tick]);
            } else if (kind == 0x80) {
                // Looking up a note that never sounded creates an entry with 0, so a stray
                // note-off fails here and the count cannot go negative.
                ASSERT_GT(sounding[channel * 128 + note], 0) << "note-off without note-on";
                --sounding[channel * 128 + note];
            }
        }
        EXPECT_TRUE(ended);
        for (const auto& [key, count] : sounding)
            EXPECT_EQ(count, 0) << "note " << key << " is never released";
        // Tracks run side by side, each from tick 0, so the tune is as long as its longest track
        // and not as long as their sum.
        lastTick = std::max(lastTick, tick);
    }
    EXPECT_EQ(at, m.size());
    // Channels are numbered from 0 here, so 9 is MIDI's channel 10, the one kept for percussion.
    EXPECT_TRUE(channels.count(9)) << "drums";
    EXPECT_GE(channels.size(), 4u);
    EXPECT_GE(maxChord, 3) << "the strings play chords";
    // Ticks over ticks per quarter gives quarters, and the tempo turns those into microseconds.
    // With a division of 480, 48000 ticks are 100 quarters, which at 500000 take 50 seconds.
    const double seconds = double(lastTick) / division * tempo / 1e6;
    EXPECT_GT(seconds, 30);
    EXPECT_LT(seconds, 180);
}

// The pages the packages name are among those written, and each carries the
// placeholders and actions the player acts on.
TEST_F(DemoGen, PagesThePackagesNameAreWrittenAndCarryTheirActions) {
    auto window = Load(TDemoKind::dkWindow);
    EXPECT_EQ(window->HtmlEntry, 1);
    EXPECT_EQ(window->HtmlEntryPage, kDemoEntryPage);
    EXPECT_GT(window->HtmlWidth, 0);
    EXPECT_GT(window->HtmlHeight, 0);
    // the scores menu item opens the list page
    std::string scoresParameter;
    std::function<void(const TMenuList&)> walk = [&](const TMenuList& list) {
        for (const auto& e : list) {
            // Command 13 opens a page, and its one text parameter holds the file name and two
            // numbers separated by commas. Items with another number of parameters are passed
            // over.
            if (e->Script->ID == 13 && e->Script->Parameter().Count() == 1)
                scoresParameter = e->Script->Parameter().Items(0).AsText();
            walk(e->Children);
        }
    };
    walk(window->Menus);
    EXPECT_EQ(scoresParameter, std::string(kDemoScoresPage) + ",460,500");

    auto skin = Load(TDemoKind::dkSkin);
    ASSERT_EQ(skin->StartAction.ScriptCount(), 1);
    const TScriptItem& start = skin->StartAction.Scripts(0);
    EXPECT_EQ(start.ID, 13);
    ASSERT_EQ(start.Parameter().Count(), 1);
    EXPECT_EQ(start.Parameter().Items(0).Kind, spkText);
    EXPECT_EQ(start.Parameter().Items(0).AsText(), std::string(kDemoWelcomePage) + ",560,460");
    auto fullScreen = Load(TDemoKind::dkFullScreen);
    EXPECT_EQ(fullScreen->StartAction.ScriptCount(), 0);
    EXPECT_EQ(fullScreen->HtmlEntry, 0);

    // Each string is searched for literally, so the quotes, spaces and order of attributes in the
    // generated pages matter. Where a page has numbered placeholders the list names low and high
    // ones, such as HIGHSCORE_NAME_0 and HIGHSCORE_TIME_9.
    struct {
        const char* Page;
        std::vector<std::string> Needs;
    } const cases[] = {
        {kDemoEntryPage,
         {"<form name=\"ACT_NEW_HIGHSCORE_ENTRY\"", "type=\"text\" name=\"HIGHSCORE_ENTRY_NAME\"",
          "type=\"submit\"", "CURRENT_TIME", "CURRENT_BITMAP_NAME"}},
        {kDemoScoresPage, {"HIGHSCORE_NAME_0", "HIGHSCORE_TIME_9", "href=\"ACT_CLOSE\""}},
        {kDemoWelcomePage,
         {"href=\"ACT_NEW_GAME\">Start the game", "href=\"ACT_ABOUT_DLG\"",
          "href=\"ACT_EXIT_APP_NO_CONFIRM\"", "HIGHSCORE_NAME_0", "<summary", "href=\"ACT_PLAY_0\">",
          "href=\"ACT_PLAY_2\">", "Balloons over the Hills</a>"}},
    };
    // the names of the puzzle pictures as the package holds them, in play order
    std::vector<std::string> names;
    // The names are read from the package rather than from the media, so the pages are tested with
    // what the player itself will find there.
    for (uint32_t id : kDemoPictureIDs)
        names.push_back(window->FindPicture(id)->Name);
    const fs::path folder = Dir() / "pages";
    WriteDemoPages(folder.string(), names);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Page);
        const std::vector<uint8_t> bytes = ReadFileBytes((folder / c.Page).string());
        const std::string html(bytes.begin(), bytes.end());
        for (const auto& need : c.Needs)
            EXPECT_NE(html.find(need), std::string::npos) << need;
        EXPECT_NE(html.find("<title>"), std::string::npos) << "the window's caption";
        // Any "http" in the page fails, even in plain text, so an address cannot be mentioned
        // either.
        EXPECT_EQ(html.find("http"), std::string::npos) << "pages load only local files";
    }
    EXPECT_EQ(AllDemoPages(names).size(), 3u);
}

TEST_F(DemoGen, GamesAreThePlayerWithThePackageAppendedAndTheSameOnEveryRun) {
    // Fills the cache before the seed is changed below. A package that has to be built here is
    // then built under the first seed, and the comparison is truly between two runs.
    for (const auto& demo : DemoGames())
        Package(demo.Kind);
    // a second run from fresh pictures, under another caller seed, must
    // write the same bytes
    const fs::path player = Dir() / "player";
    const std::vector<uint8_t> fake = {0x7F, 'E', 'L', 'F', 1, 2, 3, 4, 5, 6, 7, 8};
    WriteFileAtomically(player.string(), fake.data(), fake.size());
    setenv("VELMORA_SEED", "987654", 1);
    WriteDemoGames(Library(), (Dir() / "share").string(), player.string(), (Dir() / "bin").string());
    // WriteDemoGames must leave the caller's seed as it found it, whatever it uses while drawing.
    EXPECT_STREQ(std::getenv("VELMORA_SEED"), "987654");
    setenv("VELMORA_SEED", "12345", 1);
    for (const auto& demo : DemoGames()) {
        SCOPED_TRACE(demo.Executable);
        EXPECT_EQ(ReadFileBytes((Dir() / "share" / demo.PackageFile).string()), Package(demo.Kind));
        const fs::path game = Dir() / "bin" / demo.Executable;
        ASSERT_TRUE(fs::is_regular_file(game));
        EXPECT_NE(fs::status(game).permissions() & fs::perms::owner_exec, fs::perms::none);
        TMemoryStream package, extra;
        ASSERT_TRUE(FindEmbeddedPackage(game.string(), package, extra));
        EXPECT_EQ(package.Bytes(), Package(demo.Kind));
        const std::vector<uint8_t> image = ReadFileBytes(game.string());
        // The player's own bytes must come first and unchanged, since the system starts the file
        // by its beginning; the package may only follow them.
        EXPECT_TRUE(std::equal(fake.begin(), fake.end(), image.begin()));
    }
    // the pages lie beside the games and beside the packages, the same bytes
    for (const auto& page : AllDemoPages(PictureNames(Media())))
        for (const char* folder : {"bin", "share"}) {
            SCOPED_TRACE(page.FileName + " in " + folder);
            const std::vector<uint8_t> bytes = ReadFileBytes((Dir() / folder / page.FileName).string());
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), page.Html);
        }
    // A missing template library has to end in an exception rather than in demos written without
    // their piece shapes.
    EXPECT_THROW(WriteDemoGames((Dir() / "missing.qxjc").string(), (Dir() / "x").string(), "", ""),
                 std::runtime_error);
}

// The photo look: the package every photo puzzle plays in, as the build
// wrote it into the data folder.
TEST_F(DemoGen, PhotoLookIsAPlainWindowWithThePhotoMenusAndSounds) {
    std::vector<uint8_t> bytes;
#ifdef VELMORA_BUILT_PHOTO_LOOK
    // where the player looks for it from the build's bin folder
    ASSERT_TRUE(fs::is_regular_file(VELMORA_BUILT_PHOTO_LOOK));
    // Compares the files themselves, not the path text, so a relative path or a link to the same
    // file is accepted.
    EXPECT_TRUE(fs::equivalent(FindDataFile(kPhotoLookFile), VELMORA_BUILT_PHOTO_LOOK));
    bytes = ReadFileBytes(VELMORA_BUILT_PHOTO_LOOK);
#else
    bytes = BuildPhotoLookPackage(RenderPhotoLookMedia(), Library());
#endif
    TJigsawProject2 p;
    p.LoadFromBytes(bytes);
    EXPECT_EQ(p.WindowMode, 15);
    EXPECT_TRUE(p.Skins.empty());
    EXPECT_TRUE(p.SkinButtonDefs.empty());
    EXPECT_EQ(p.Banners->Count(), 0);
    EXPECT_EQ(p.HtmlEntry, 0);
    // The counts are added so one line covers the three actions: the sum is 0 when none of them
    // has a script.
    EXPECT_EQ(p.StartAction.ScriptCount() + p.ExitAction.ScriptCount() + p.WinAction.ScriptCount(), 0);
    EXPECT_FALSE(p.CountDown);
    EXPECT_NE(p.Flags & pfHighScoresOff, 0) << "no high-score entry";
    EXPECT_EQ(p.PuzzlePictureCount(), 1) << "one stand-in picture";
    EXPECT_EQ(p.PlayOrder, 0);

    // the menus, entry by entry: caption (access keys dropped) and command
    struct TEntry {
        std::string Caption;
        int32_t Command;
    };
    // Order matters, as the entries are compared by position. A command of -1 stands for an entry
    // that does nothing itself: a separator, or the last entry of Trays, which just opens a
    // submenu.
    const std::vector<std::pair<std::string, std::vector<TEntry>>> expected = {
        {"Puzzle",
         {{"New puzzle from picture...", 29},
          {"Puzzles...", 30},
          {"-", -1},
          {"Settings...", 40},
          {"-", -1},
          {"Exit", 3}}},
        {"Edit", {{"Undo", 35}, {"Redo", 36}}},
        {"View",
         {{"Zoom in", 31},
          {"Zoom out", 32},
          {"Fit all", 33},
          {"Close-up / overview", 34},
          {"-", -1},
          {"Preview", 6},
          {"Guide", 27},
          {"Edges only", 28},
          {"-", -1},
          {"Mark all", 25},
          {"Unmark all", 26}}},
        {"Arrange",
         {{"Edge pieces to the border", 37},
          {"Gather the marked pieces", 38},
          {"Scatter the loose pieces", 39}}},
        {"Trays",
         {{"New tray (with the marked pieces)", 42},
          {"-", -1},
          {"Send the marked pieces to tray 1", 41},
          {"Send the marked pieces to tray 2", 41},
          {"Send the marked pieces to tray 3", 41},
          {"Send the marked pieces to tray 4", 41},
          {"Send the marked pieces to tray 5", 41},
          {"Send the marked pieces to tray 6", 41},
          {"Send the marked pieces to tray 7", 41},
          {"Send the marked pieces to tray 8", 41},
          {"Send the marked pieces to tray 9", 41},
          {"-", -1},
          {"Remove a tray (its pieces back on the board)", -1}}},
        {"Help", {{"Help", 4}, {"About", 5}}},
    };
    auto plain = [](std::string caption) {
        // Removes every ampersand, so moving an access key to another letter does not break the
        // test, but changing the wording does.
        std::erase(caption, '&');
        return caption;
    };
    ASSERT_EQ(p.Menus.size(), expected.size()) << "no popup menu: the right button pans the board";
    for (size_t i = 0; i < expected.size(); ++i) {
        const TMenuEntry& menu = *p.Menus[i];
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(menu.Kind, 0);
        EXPECT_EQ(plain(menu.Caption), expected[i].first);
        ASSERT_EQ(menu.Children.size(), expected[i].second.size());
        for (size_t k = 0; k < menu.Children.size(); ++k) {
            EXPECT_EQ(plain(menu.Children[k]->Caption), expected[i].second[k].Caption);
            EXPECT_EQ(menu.Children[k]->Script->ID, expected[i].second[k].Command);
            EXPECT_TRUE(menu.Children[k]->Visible);
            // the tray's number is the parameter, 1 to 9 in order
            if (expected[i].second[k].Command == 41) {
                const TScriptParameter& n = menu.Children[k]->Script->Parameter();
                ASSERT_EQ(n.Count(), 1);
                // Two entries, the new tray item and a separator, come before tray 1. It stands at
                // k = 2 and must carry 1, and tray 9 at k = 10 must carry 9. An entry added above
                // them would need this offset changed.
                EXPECT_EQ(n.Items(0).AsInteger(), int32_t(k - 1));
            }
        }
    }
    // trays 1 to 9 removed by the keyboard too
    const TMenuEntry& remove = *p.Menus[4]->Children.back();
    ASSERT_EQ(remove.Children.size(), 9u);
    for (size_t k = 0; k < remove.Children.size(); ++k) {
        EXPECT_EQ(plain(remove.Children[k]->Caption), "Tray " + std::to_string(k + 1));
        EXPECT_EQ(remove.Children[k]->Script->ID, 43);
        EXPECT_EQ(remove.Children[k]->Script->Parameter().Items(0).AsInteger(), int32_t(k + 1));
    }

    // picked, turned, joined, won; no music
    for (int group = 0; group < 10; ++group) {
        SCOPED_TRACE(group);
        const TSoundGroup* g = nullptr;
        for (const auto& sg : p.SoundGroups)
            if (sg->Group == group) g = sg.get();
        const bool wanted = group >= 6;
        // A group that is absent and one that is present but empty count alike as silent. Groups 0
        // to 5 must be silent and 6 to 9 must not, and beyond the continue g is known to be set
        // and to hold a sound.
        ASSERT_EQ(g && !g->SoundIDs.empty(), wanted);
        if (!wanted) continue;
        const TSoundRecord* sound = nullptr;
        for (const auto& s : p.Sounds)
            if (s->ID == g->SoundIDs[0]) sound = s.get();
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(p.SoundFormats.FormatOf(int32_t(sound->ID)), sfWAV);
        ASSERT_GT(sound->Data.Size(), 44);
        EXPECT_EQ(std::memcmp(sound->Data.Memory() + 8, "WAVE", 4), 0);
    }

    // a calm felt behind the board: tiled, grey, hardly any contrast
    ASSERT_GE(p.WallpaperIndex, 0);
    ASSERT_LT(size_t(p.WallpaperIndex), p.Pictures.size());
    const TPictureRecord& wall = *p.Pictures[size_t(p.WallpaperIndex)];
    EXPECT_EQ(p.FindWallpaperSetting(wall.ID)->Mode, 2);
    const TBitmap32 felt = DecodeJpeg(Bytes(wall.Data));
    double sum = 0, sum2 = 0, chroma = 0;
    const int n = felt.Width() * felt.Height();
    for (int y = 0; y < felt.Height(); ++y)
        for (int x = 0; x < felt.Width(); ++x) {
            const TColor32 c = felt.Pixel(x, y);
            const int r = RedComponent(c), gr = GreenComponent(c), b = BlueComponent(c);
            const double l = 0.3 * r + 0.59 * gr + 0.11 * b;
            sum += l;
            sum2 += l * l;
            // The gap between the strongest and weakest colour of a pixel: 0 for pure grey, 6 for
            // (60, 64, 58). The average below may reach almost 16, which leaves room for a faint
            // tint and for JPEG rounding.
            chroma += std::max({r, gr, b}) - std::min({r, gr, b});
        }
    const double mean = sum / n, sd = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
    EXPECT_GT(mean, 30);
    EXPECT_LT(mean, 90);
    EXPECT_LT(sd, 6.0);
    EXPECT_LT(chroma / n, 16.0);

    // the same bytes from another run under another caller seed
    setenv("VELMORA_SEED", "987654", 1);
    // The folder "look" is not made here, so WritePhotoLook has to create it before it writes.
    const fs::path again = Dir() / "look" / kPhotoLookFile;
    WritePhotoLook(Library(), again.string());
    setenv("VELMORA_SEED", "12345", 1);
    EXPECT_EQ(ReadFileBytes(again.string()), bytes);
}

} // namespace
