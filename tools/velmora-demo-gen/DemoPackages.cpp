/*
 * Renders pictures, sounds and skins into one media object and assembles game packages from it.
 * RenderDemoMedia feeds BuildDemoPackage, which fills a project, saves it to bytes and has
 * WithSkinData splice the theme in; WriteDemoGames writes the result as a package file and, if a
 * player is given, as an executable too. The photo look goes a similar but shorter way, without
 * banners, skins or theme. While a package is built a fixed random seed is in force, so it has to
 * be set before the project is created and last until the bytes are saved. Menu, skin and button
 * identifiers come from plain counters and not from the generator.
 */
#include "DemoPackages.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "DemoArt.h"
#include "DemoAudio.h"
#include "DemoPages.h"
#include "framework/uQXFunc.h"
#include "framework/uQXStreamFunc.h"
#include "package/Banners.h"
#include "package/ExeOutput.h"
#include "package/uExecData.h"
#include "platform/BmpCodec.h"
#include "platform/JpegCodec.h"

namespace {

constexpr int kPictureQuality = 90;

// Piece shapes and the identifiers the package writer draws come from the
// process's random generator; a fixed seed makes every build write the same
// package. The caller's setting is put back afterwards.
class TFixedSeed {
public:
    // Sets the variable first and then calls Randomize, so that the generator starts again from
    // the fixed value.
    TFixedSeed() {
        // The text is copied before setenv, which may invalidate the pointer that getenv returned.
        if (const char* old = std::getenv("VELMORA_SEED")) FOld = old;
        setenv("VELMORA_SEED", "20261220", 1);
        StandardFunc().Randomize();
    }
    // Puts back the variable, or removes it if there was none before. The generator itself is not
    // reseeded here.
    ~TFixedSeed() {
        if (FOld)
            setenv("VELMORA_SEED", FOld->c_str(), 1);
        else
            unsetenv("VELMORA_SEED");
    }
    // A copy would restore the variable a second time, possibly while another seed is in force.
    TFixedSeed(const TFixedSeed&) = delete;
    TFixedSeed& operator=(const TFixedSeed&) = delete;

private:
    std::optional<std::string> FOld;
};

// Replaces whatever the stream held and rewinds it, so that the next reader starts at the first
// byte. Empty input leaves an empty stream.
void Put(TMemoryStream& m, const std::vector<uint8_t>& bytes) {
    m.Clear();
    if (!bytes.empty()) m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    m.SetPosition(0);
}

// Bare pixels, four bytes each, row after row with no header; the size has to be stored
// separately, as AddSkins does for its buttons.
std::vector<uint8_t> Pixels(const TBitmap32& b) {
    std::vector<uint8_t> out(size_t(b.Width()) * size_t(b.Height()) * 4);
    if (!out.empty()) std::memcpy(out.data(), b.Bits(), out.size());
    return out;
}

// Platform colour 0x00BBGGRR from 0xRRGGBB.
TProjectColor PlatformColor(uint32_t rgb) {
    // Red and blue change places and green stays: 0x9CE8FF becomes 0xFFE89C.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// Menu entries with identifiers of our own (1, 2, ...), so that they never
// depend on the random generator.
class TMenuBuilder {
public:
    // Keeps a reference to the list, which must outlive the builder. Use one builder for a whole
    // project, since a second one would start again at identifier 1.
    explicit TMenuBuilder(TMenuList& root) : FRoot(root) {}

    // Top-level entries have parent 0, which no entry can own because numbering starts at 1. A
    // command of -1 marks an entry that opens a submenu or separates.
    TMenuEntry& Sub(const std::string& caption) { return Add(FRoot, 0, caption, -1, 0); }
    TMenuEntry& Sub(TMenuEntry& parent, const std::string& caption) {
        return Add(parent.Children, parent.ID, caption, -1, 0);
    }
    TMenuEntry& Item(TMenuEntry& parent, const std::string& caption, int32_t command) {
        return Add(parent.Children, parent.ID, caption, command, 0);
    }
    void Separator(TMenuEntry& parent) { Add(parent.Children, parent.ID, "-", -1, 0); }
    // Popup entries go into the same root list as the main menus and are told apart by kind 1
    // alone.
    TMenuEntry& Popup(const std::string& caption, int32_t command) {
        return Add(FRoot, 0, caption, command, 1);
    }
    void PopupSeparator() { Add(FRoot, 0, "-", -1, 1); }

private:
    // The returned reference stays valid while the list grows, because the list holds pointers to
    // separately allocated entries. That lets callers keep a submenu and go on adding to it.
    TMenuEntry& Add(TMenuList& list, uint32_t parent, const std::string& caption, int32_t command,
                    uint8_t kind) {
        auto e = std::make_unique<TMenuEntry>();
        // Incremented before use, so the first entry gets 1.
        e->ID = ++FNext;
        e->ParentID = parent;
        e->Kind = kind;
        e->Name = caption;
        e->Caption = caption;
        e->Script->ID = command;
        list.push_back(std::move(e));
        return *list.back();
    }
    TMenuList& FRoot;
    uint32_t FNext = 0;
};

void AddPopupMenu(TMenuBuilder& m) {
    m.Popup("&Mark all pieces", 25);
    m.Popup("&Unmark all pieces", 26);
    m.PopupSeparator();
    m.Popup("Solve &one piece", 10);
    m.Popup("Show or hide the &preview", 6);
    m.Popup("Show or hide the &guide", 27);
    m.Popup("&Edge pieces only", 28);
    m.PopupSeparator();
    m.Popup("&Pause", 24);
}

// The three flags fit the menus to the kind of game: skins adds the skin chooser, fullScreen swaps
// the exit command, and scoresPage opens the scores as a page instead of through the built-in
// command.
void AddMainMenus(TJigsawProject2& p, TMenuBuilder& m, const TDemoMedia& media, bool skins, bool fullScreen,
                  bool scoresPage) {
    TMenuEntry& game = m.Sub("&Game");
    m.Item(game, "&New game", cmdNewGame);
    m.Item(game, "&Difficulty...", cmdDifficulty);
    m.Separator(game);
    m.Item(game, "&Open saved game...", cmdOpenGame);
    m.Item(game, "&Save game...", cmdSaveGame);
    m.Item(game, "Save &picture...", cmdSavePicture);
    m.Separator(game);
    if (scoresPage) {
        // The command alone does not say which page to show, so the page name and two numbers
        // travel with it as a single comma-separated text.
        TMenuEntry& scores = m.Item(game, "High &scores", cmdShowPage);
        scores.Script->Parameter().AddText(std::string(kDemoScoresPage) + ",460,500");
    } else {
        m.Item(game, "High &scores", cmdHighScores);
    }
    m.Item(game, "Make a game &executable...", cmdMakeGameExecutable);
    m.Separator(game);
    m.Item(game, fullScreen ? "E&xit now" : "E&xit", fullScreen ? cmdExitNow : cmdExit);

    TMenuEntry& play = m.Sub("&Play");
    m.Item(play, "Show or hide the &preview", cmdPreview);
    m.Item(play, "Show or hide the &guide", cmdGuide);
    m.Item(play, "&Edge pieces only", cmdEdgesOnly);
    m.Separator(play);
    m.Item(play, "&Mark all pieces", cmdMarkAll);
    m.Item(play, "&Unmark all pieces", cmdUnmarkAll);
    m.Separator(play);
    m.Item(play, "Solve &one piece", cmdSolveOnePiece);
    m.Item(play, "&Auto-solve...", cmdSolveAllAsked);
    m.Item(play, "Solve it &now", cmdSolveAll);
    m.Separator(play);
    m.Item(play, "P&ause", cmdPause);
    m.Item(play, "Stop the &clock", cmdStopClock);

    TMenuEntry& pictures = m.Sub("P&ictures");
    // The entries follow the media's pictures and carry their identifiers, so the same media
    // object must also have filled the project's pictures.
    for (const auto& pic : media.Pictures) {
        TMenuEntry& e = m.Item(pictures, pic.Name, cmdPlayPicture);
        e.Script->Parameter().AddInteger(int32_t(pic.ID));
    }

    TMenuEntry& options = m.Sub("&Options");
    m.Item(options, "&Sound", cmdSound);
    if (skins) m.Item(options, "Select s&kin...", cmdSelectSkin);

    TMenuEntry& help = m.Sub("&Help");
    m.Item(help, "&Help", cmdHelp);
    m.Item(help, "&About", cmdAbout);
    (void)p;
}

// What every package of ours plays with: the piece size and bevel, the
// preview's size, sound on, the window centred.
void PlaySettings(TJigsawProject2& p) {
    p.PieceScale = 4;
    p.ShadeLevel = 2;
    p.PreviewScale = 3;
    p.SoundOn = true;
    // every game cuts new shapes; the writer still stores the edge templates
    p.UseStoredShapes = 0;
    p.Position = 4;
}

// Shared by the demo games and the photo look. It relies on AddPicture having created the piece
// range and the wallpaper setting that are looked up right after it, as neither result is tested
// for null.
void AddPicturesAndSounds(TJigsawProject2& p, const TDemoMedia& media, bool easy) {
    for (const auto& pic : media.Pictures) {
        TPictureRecord& r = p.AddPicture(pkPuzzle, pic.ID);
        r.Name = pic.Name;
        Put(r.Data, pic.Jpeg);
        // A reference into the project, so the limits set below take effect without being stored
        // back.
        TPieceRange& range = *p.FindPieceRange(pic.ID);
        // against the clock every picture has the smaller range
        range.Min = easy ? 25 : pic.Min;
        range.Max = easy ? 50 : pic.Max;
    }
    p.DefaultWallpaperMode = 2;
    // Added after the puzzle pictures, which lets the index below be taken from the end of the
    // list.
    TPictureRecord& w = p.AddPicture(pkWallpaper, kDemoWallpaperID);
    w.Name = media.WallpaperName;
    Put(w.Data, media.Wallpaper);
    p.FindWallpaperSetting(kDemoWallpaperID)->Mode = 2;
    // A position in the list, not an identifier. With three puzzle pictures and nothing else
    // before it, the wallpaper is at 3. Adding another picture ahead of this line would make it
    // point elsewhere.
    p.WallpaperIndex = int32_t(p.Pictures.size()) - 1; // the background behind the board

    for (const auto& s : media.Sounds) {
        auto record = std::make_unique<TSoundRecord>();
        record->ID = s.ID;
        record->Name = s.Name;
        Put(record->Data, s.Data);
        // The format is kept apart from the record and is found again by the sound's identifier.
        p.SoundFormats.Add(int32_t(s.ID), s.Format);
        // One sound may serve several groups. The numbers index the project's groups directly, so
        // they must lie within that list.
        for (int g : s.Groups)
            p.SoundGroups[size_t(g)]->SoundIDs.push_back(s.ID);
        // The record is handed over last because the move leaves the local pointer empty.
        p.Sounds.push_back(std::move(record));
    }
}

// A photo puzzle's commands: making and finding puzzles, undo, the view of a
// board larger than the window, the arranging aids and the trays. The keys shown beside them are the shell's
// standard ones for these commands.
void AddPhotoMenus(TMenuBuilder& m) {
    TMenuEntry& puzzle = m.Sub("&Puzzle");
    m.Item(puzzle, "&New puzzle from picture...", cmdNewPhotoPuzzle);
    m.Item(puzzle, "&Puzzles...", cmdPhotoLibrary);
    m.Separator(puzzle);
    m.Item(puzzle, "&Settings...", cmdSettings);
    m.Separator(puzzle);
    m.Item(puzzle, "E&xit", cmdExit);

    TMenuEntry& edit = m.Sub("&Edit");
    m.Item(edit, "&Undo", cmdUndo);
    m.Item(edit, "&Redo", cmdRedo);

    TMenuEntry& view = m.Sub("&View");
    m.Item(view, "Zoom &in", cmdZoomIn);
    m.Item(view, "Zoom &out", cmdZoomOut);
    m.Item(view, "&Fit all", cmdZoomFit);
    m.Item(view, "&Close-up / overview", cmdZoomToggle);
    m.Separator(view);
    m.Item(view, "&Preview", cmdPreview);
    m.Item(view, "&Guide", cmdGuide);
    m.Item(view, "&Edges only", cmdEdgesOnly);
    m.Separator(view);
    m.Item(view, "&Mark all", cmdMarkAll);
    m.Item(view, "&Unmark all", cmdUnmarkAll);

    TMenuEntry& arrange = m.Sub("&Arrange");
    m.Item(arrange, "&Edge pieces to the border", cmdEdgesToBorder);
    m.Item(arrange, "&Gather the marked pieces", cmdGatherMarked);
    m.Item(arrange, "&Scatter the loose pieces", cmdScatterLoose);

    // the marked pieces to trays 1-9 (keys 1-9) or to a new one
    TMenuEntry& trays = m.Sub("&Trays");
    m.Item(trays, "&New tray (with the marked pieces)", cmdNewTray);
    m.Separator(trays);
    // Nine entries share one command and differ in the number passed with it; the ampersand before
    // the digit makes that digit the entry's mnemonic.
    for (int32_t n = 1; n <= 9; ++n)
        m.Item(trays, "Send the marked pieces to tray &" + std::to_string(n), cmdSendToTray)
            .Script->Parameter()
            .AddInteger(n);
    // the keyboard's way to take pieces out of a tray
    m.Separator(trays);
    // A submenu inside the trays menu, so its entries take this entry's identifier as their parent
    // and not that of the trays menu.
    TMenuEntry& remove = m.Sub(trays, "&Remove a tray (its pieces back on the board)");
    for (int32_t n = 1; n <= 9; ++n)
        // no mnemonic: the digits are the send keys, which a menu does not take from the window
        m.Item(remove, "Tray " + std::to_string(n), cmdRemoveTray).Script->Parameter().AddInteger(n);

    TMenuEntry& help = m.Sub("&Help");
    m.Item(help, "&Help", cmdHelp);
    m.Item(help, "&About", cmdAbout);
}

// The position is meant for the banner alone: the window games pass 0, 0 and the skin game passes
// the slot on its title bar.
void AddBanner(TJigsawProject2& p, const TDemoBanner& b, int32_t left, int32_t top) {
    TBanner& banner = p.Banners->Add();
    banner.TypeData = tdJPG;
    Put(banner.Data(), b.Jpeg);
    banner.Name = b.Name;
    banner.Interval = b.Interval;
    banner.Left = left;
    banner.Top = top;
    banner.SetEventID(b.Command);
    // Comes last, once the type and the picture data are in place.
    banner.RecomputeSize();
}

void AddSkins(TJigsawProject2& p, const TDemoMedia& media) {
    // The counters run on across the skins, so a button of the second skin never repeats an
    // identifier of the first.
    uint32_t nextButton = 1, nextScript = 1, nextArea = 1, nextSkin = 1;
    for (size_t k = 0; k < media.Skins.size(); ++k) {
        const TSkinArt& art = media.Skins[k];
        auto skin = std::make_unique<TSkin>();
        skin->ID = nextSkin++;
        skin->Mode = 19;
        // The window is stored as a 24-bit bitmap file, whereas the button faces below are raw
        // 32-bit pixels whose size is kept in the definition.
        Put(skin->Bitmap, EncodeBmp(art.Window, TBmpBitDepth::bd24));
        skin->AreaLeft = art.AreaLeft;
        skin->AreaTop = art.AreaTop;
        skin->AreaWidth = art.AreaWidth;
        skin->AreaHeight = art.AreaHeight;
        for (const auto& b : art.Buttons) {
            auto def = std::make_unique<TSkinButtonDef>();
            def->ID = nextButton++;
            def->Left = b.Left;
            def->Top = b.Top;
            // Width and height come from the normal face and are the only size stored, so the hot
            // and down faces must be equally large.
            def->Width = b.Normal.Width();
            def->Height = b.Normal.Height();
            Put(def->NormalImage, Pixels(b.Normal));
            Put(def->HotImage, Pixels(b.Hot));
            Put(def->DownImage, Pixels(b.Down));
            def->Command = b.Command;
            // The command is stored twice, in the definition and in a script record that refers to
            // the button by its identifier.
            auto script = std::make_unique<TButtonScript>();
            script->ID = nextScript++;
            script->ButtonID = def->ID;
            script->Script->ID = b.Command;
            // Must come before the definition is moved into the project two lines down, after
            // which def is null.
            skin->ButtonIDs.push_back(def->ID);
            p.ButtonScripts.push_back(std::move(script));
            p.SkinButtonDefs.push_back(std::move(def));
        }
        // the clock, right of the "TIME" label of the panel
        auto area = std::make_unique<TTextAreaDef>();
        area->ID = nextArea++;
        area->SkinID = skin->ID;
        // The shift of 44 leaves room for the label. Taking 48 off the width then leaves 4 pixels
        // free on the right, and the top and height below leave 2 above and 2 beneath.
        area->Left = art.ClockLeft + 44;
        area->Top = art.ClockTop + 2;
        area->Width = art.ClockWidth - 48;
        area->Height = art.ClockHeight - 4;
        area->Font.Name = "DejaVu Sans Mono";
        area->Font.Size = 16;
        // Points to pixels at 96 dpi, rounded to nearest: 16 points give 1572 / 72, hence 21. The
        // minus sign follows the Windows font convention, where a negative height means the
        // characters and not the whole line cell.
        area->Font.Height = -((16 * 96 + 36) / 72);
        area->Font.Style = fsBold;
        // The first skin has its own clock colour and any further skin shares the other one.
        area->Font.Color = PlatformColor(k == 0 ? 0x9CE8FF : 0xB8FFD8);
        area->Transparent = true;
        area->BackColor = PlatformColor(0x0A1626);
        p.TextAreaDefs.push_back(std::move(area));
        // a small rotating banner on the title bar
        TBannerContainer& container = p.BannerContainers->Add();
        container.Name = "Title bar " + std::to_string(k + 1);
        container.SkinID = skin->ID;
        container.Left = art.BannerLeft;
        container.Top = art.BannerTop;
        // The skin is moved last, because the text area and the container above still read its
        // identifier.
        p.Skins.push_back(std::move(skin));
    }
    // Uses the first skin's slot, so media with skin banners must hold at least one skin.
    for (const auto& b : media.SkinBanners)
        AddBanner(p, b, media.Skins[0].BannerLeft, media.Skins[0].BannerTop);
    // Runs after both lists are complete, so that each container receives every banner of the
    // project, whichever skin it belongs to.
    for (int32_t c = 0; c < p.BannerContainers->Count(); ++c)
        for (int32_t i = 0; i < p.Banners->Count(); ++i)
            p.BannerContainers->Items(c)->Add(p.Banners->Items(i));
}

// The package writer leaves the skin-data section (the theme bitmaps of the
// drawn forms) out; it goes into the compressed body just before the end
// record, where the reader takes it: tag 8086, the count n, n bytes.
std::vector<uint8_t> WithSkinData(const std::vector<uint8_t>& package, const std::vector<uint8_t>& theme) {
    constexpr uint16_t kEndTag = 7850, kSkinDataTag = 8086;
    // The fixed part is eight bytes, with the length of the preview in the last four of them.
    if (package.size() < 8) throw std::runtime_error("package too short");
    uint32_t previewLength;
    std::memcpy(&previewLength, &package[4], 4);
    // The compressed body follows the preview directly: a preview of 1000 bytes puts it at offset
    // 1008. The sum is done in size_t so that a large length does not wrap at 32 bits.
    const size_t bodyStart = 8 + size_t(previewLength);
    if (bodyStart > package.size()) throw std::runtime_error("package preview runs past its end");
    TMemoryStream compressed(
        std::vector<uint8_t>(package.begin() + std::ptrdiff_t(bodyStart), package.end()));
    TMemoryStream body;
    StreamFunc().DecompressStream(compressed, body);
    std::vector<uint8_t> bytes = body.TakeBytes();
    // Tag 7850 low byte first, then a count of zero: AA 1E 00 00 00 00 in hex.
    const uint8_t end[6] = {uint8_t(kEndTag & 0xFF), uint8_t(kEndTag >> 8), 0, 0, 0, 0};
    // Proves that the last six bytes are the end record before anything is inserted in front of
    // them; otherwise the new section could land in the middle of another record.
    if (bytes.size() < 6 || std::memcmp(&bytes[bytes.size() - 6], end, 6) != 0)
        throw std::runtime_error("package body does not close with its end record");
    std::vector<uint8_t> record = {uint8_t(kSkinDataTag & 0xFF), uint8_t(kSkinDataTag >> 8)};
    // For a theme of 300 bytes the record begins 96 1F 2C 01 00 00 in hex, followed by the data.
    // An empty theme still gets a record, with count 0.
    const uint32_t n = uint32_t(theme.size());
    for (int i = 0; i < 4; ++i)
        record.push_back(uint8_t(n >> (8 * i)));
    record.insert(record.end(), theme.begin(), theme.end());
    bytes.insert(bytes.end() - 6, record.begin(), record.end());
    TMemoryStream plain(std::move(bytes)), packed;
    StreamFunc().CompressStream(plain, packed);
    // An empty result is treated as a failure, since the body holds at least the end record and
    // the new section.
    if (packed.Size() == 0) throw std::runtime_error("cannot compress the package body");
    // The fixed part and the preview are copied unchanged, so the stored preview length still
    // holds; the compressed body runs to the end of the package.
    std::vector<uint8_t> out(package.begin(), package.begin() + std::ptrdiff_t(bodyStart));
    out.insert(out.end(), packed.Bytes().begin(), packed.Bytes().end());
    return out;
}

} // namespace

// Keeps the order of the media, so a position in this list matches one in the media's pictures.
std::vector<std::string> PictureNames(const TDemoMedia& media) {
    std::vector<std::string> names;
    for (const auto& pic : media.Pictures)
        names.push_back(pic.Name);
    return names;
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<TDemoGame>& DemoGames() {
    static const std::vector<TDemoGame> games = {
        {TDemoKind::dkWindow, "velmora-demo", "demo.jsp"},
        {TDemoKind::dkSkin, "velmora-demo-skin", "demo-skin.jsp"},
        {TDemoKind::dkFullScreen, "velmora-demo-fullscreen", "demo-fullscreen.jsp"},
    };
    return games;
}

// Renders everything once so that the three games can share it. The order matters in one place:
// the thumbnails of the About picture are made from the finished puzzle pictures.
TDemoMedia RenderDemoMedia() {
    TDemoMedia m;
    m.Pictures.push_back({kDemoPictureIDs[0], "Alpine Lake at Sunset", 51, 100,
                          EncodeJpeg(PaintMountainLake(1024, 768), kPictureQuality)});
    m.Pictures.push_back(
        {kDemoPictureIDs[1], "Jewel Spiral", 51, 100, EncodeJpeg(PaintFractal(800, 600), kPictureQuality)});
    m.Pictures.push_back({kDemoPictureIDs[2], "Balloons over the Hills", 25, 50,
                          EncodeJpeg(PaintBalloons(640, 480), kPictureQuality)});
    m.Wallpaper = EncodeJpeg(PaintWallpaper(256), kPictureQuality);
    m.Banners.push_back(
        {"Welcome", cmdAbout, 6000,
         EncodeJpeg(PaintBanner(468, 60, "VELMORA JIGSAW", "THREE PICTURES TO PIECE TOGETHER", 0.58f), 88)});
    m.Banners.push_back(
        {"Scores", cmdHighScores, 5000,
         EncodeJpeg(PaintBanner(468, 60, "BEAT YOUR BEST TIME", "CLICK TO SEE THE HIGH SCORES", 0.08f), 88)});
    m.Banners.push_back(
        {"Guide", cmdGuide, 5000,
         EncodeJpeg(PaintBanner(468, 60, "NEED A HINT?", "CLICK TO SHOW THE GUIDE PICTURE", 0.33f), 88)});
    m.SkinBanners.push_back(
        {"Scores", cmdHighScores, 5000, EncodeJpeg(PaintBanner(200, 36, "HIGH SCORES", "", 0.08f), 88)});
    m.SkinBanners.push_back(
        {"Pieces", cmdMarkAll, 5000, EncodeJpeg(PaintBanner(200, 36, "MARK ALL", "", 0.33f), 88)});
    m.Splash = EncodeJpeg(PaintTitleCard(480, 200, {"CUTTING THE PIECES..."}), 88);
    // Decoded from the JPEG data instead of painted again, so they show the pictures just as the
    // packages hold them.
    std::vector<TBitmap32> thumbnails;
    for (const auto& pic : m.Pictures)
        thumbnails.push_back(DecodeJpeg(pic.Jpeg));
    m.About =
        EncodeJpeg(PaintTitleCard(440, 300, {"A DEMO GAME", "PICTURES, MUSIC AND SOUNDS", "ALL MADE BY CODE"},
                                  thumbnails),
                   90);
    m.Icon = EncodeIcon(PaintEmblem());

    // The fields are identifier, name, format, groups and data. AddPicturesAndSounds uses the
    // groups as indexes, so they decide where a sound is attached, while the name is just stored.
    m.Sounds.push_back({1, "Velmora Meadow", sfMIDI, {0}, MidiTune()});
    m.Sounds.push_back({2, "Pick up", sfWAV, {9}, WavPickUp()});
    m.Sounds.push_back({3, "Turn", sfWAV, {8}, WavTurn()});
    m.Sounds.push_back({4, "Snap", sfWAV, {7}, WavSnap()});
    m.Sounds.push_back({5, "Solution", sfWAV, {3}, WavSolution()});
    m.Sounds.push_back({6, "Time up", sfWAV, {5}, WavTimeUp()});
    m.Sounds.push_back({7, "Fanfare", sfWAV, {6}, WavFanfare()});

    // The theme takes the first palette, the one the first skin is painted with; the list of
    // palettes must not be empty.
    m.Theme = BuildThemeData(DemoSkinPalettes()[0]);
    for (const auto& palette : DemoSkinPalettes())
        m.Skins.push_back(PaintSkin(palette));
    return m;
}

// Writes the media as separate files. Pictures, banners and skins are numbered from 1 by position,
// but sounds by their identifier. Files of the same name are replaced, and others left in the
// folder stay there.
void WriteDemoMedia(const TDemoMedia& m, const std::string& folder) {
    std::filesystem::create_directories(folder);
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteFileAtomically((std::filesystem::path(folder) / name).string(), bytes.data(), bytes.size());
    };
    for (size_t i = 0; i < m.Pictures.size(); ++i)
        write("picture" + std::to_string(i + 1) + ".jpg", m.Pictures[i].Jpeg);
    write("wallpaper.jpg", m.Wallpaper);
    for (size_t i = 0; i < m.Banners.size(); ++i)
        write("banner" + std::to_string(i + 1) + ".jpg", m.Banners[i].Jpeg);
    for (size_t i = 0; i < m.SkinBanners.size(); ++i)
        write("skin-banner" + std::to_string(i + 1) + ".jpg", m.SkinBanners[i].Jpeg);
    write("splash.jpg", m.Splash);
    write("about.jpg", m.About);
    write("icon.ico", m.Icon);
    for (const auto& s : m.Sounds)
        write("sound" + std::to_string(s.ID) + (s.Format == sfMIDI ? ".mid" : ".wav"), s.Data);
    for (size_t k = 0; k < m.Skins.size(); ++k) {
        const std::string prefix = "skin" + std::to_string(k + 1);
        write(prefix + ".bmp", EncodeBmp(m.Skins[k].Window, TBmpBitDepth::bd24));
        // the window as it shows: buttons and the first banner in place
        TBitmap32 shown = m.Skins[k].Window;
        // The faces are copied pixel by pixel without blending, onto a copy of the window, so the
        // plain window image stays as it was.
        for (const auto& b : m.Skins[k].Buttons)
            for (int y = 0; y < b.Normal.Height(); ++y)
                for (int x = 0; x < b.Normal.Width(); ++x)
                    shown.SetPixel(b.Left + x, b.Top + y, b.Normal.Pixel(x, y));
        // Without skin banners the slot simply keeps the window's own pixels.
        if (!m.SkinBanners.empty()) {
            TBitmap32 banner = DecodeJpeg(m.SkinBanners[0].Jpeg);
            for (int y = 0; y < banner.Height(); ++y)
                for (int x = 0; x < banner.Width(); ++x)
                    shown.SetPixel(m.Skins[k].BannerLeft + x, m.Skins[k].BannerTop + y, banner.Pixel(x, y));
        }
        write(prefix + "-shown.bmp", EncodeBmp(shown, TBmpBitDepth::bd24));
        for (const auto& b : m.Skins[k].Buttons) {
            write(prefix + "-" + b.Name + ".bmp", EncodeBmp(b.Normal, TBmpBitDepth::bd24));
            write(prefix + "-" + b.Name + "-hot.bmp", EncodeBmp(b.Hot, TBmpBitDepth::bd24));
            write(prefix + "-" + b.Name + "-down.bmp", EncodeBmp(b.Down, TBmpBitDepth::bd24));
        }
    }
}

// Fills in what the kinds have in common, then lets the switch set title, window mode, menus and
// extras. The same arguments are meant to give the same bytes, so nothing here should depend on
// the clock or on other outside state.
std::vector<uint8_t> BuildDemoPackage(TDemoKind kind, const TDemoMedia& media,
                                      const std::string& templateLibrary) {
    // Declared before the project so that it is in force when the project is created, and
    // destroyed after it, once the bytes have been saved.
    TFixedSeed seed;
    TJigsawProject2 p;
    p.TemplateLibraryFile = templateLibrary;
    // The full-screen game is the one with a countdown, so it gets the smaller piece range of 25
    // to 50.
    AddPicturesAndSounds(p, media, kind == TDemoKind::dkFullScreen);
    p.Splash.AssignJpeg(media.Splash);
    Put(p.AboutImage, media.About);
    Put(p.Icon, media.Icon);

    PlaySettings(p);
    p.Flags = pfPreviewVisible;

    // Removes entries the project may start with; the builder's identifiers begin at 1 and could
    // otherwise collide with theirs.
    p.Menus.clear();
    TMenuBuilder menus(p.Menus);
    switch (kind) {
    case TDemoKind::dkWindow:
        p.Title = "Velmora Jigsaw - Demo";
        p.PlayOrder = 1;
        p.WindowMode = 15;
        p.PlayArea = {0, 0, 1024, 700, 0};
        // The scores page is asked for here because this is the kind that also sets an entry page
        // for new best times.
        AddMainMenus(p, menus, media, false, false, true);
        for (const auto& b : media.Banners)
            AddBanner(p, b, 0, 0);
        // the name of a new best time is typed into a page of ours
        p.HtmlEntry = 1;
        p.HtmlEntryPage = kDemoEntryPage;
        p.HtmlWidth = 460;
        p.HtmlHeight = 380;
        break;
    case TDemoKind::dkSkin: {
        p.Title = "Velmora Jigsaw - Skin Demo";
        // the first picture is cut behind the welcome page, whose links
        // start it or pick another
        p.PlayOrder = 1;
        p.WindowMode = 19;
        AddMainMenus(p, menus, media, true, false, false);
        // Adds the title-bar banners as well. The larger media banners are left out of this kind,
        // since every banner in the project ends up in the skins' containers.
        AddSkins(p, media);
        p.StartSkinIndex = 0;
        // a welcome page at start-up, waiting for the player
        TScriptItem& welcome = p.StartAction.AddScript();
        welcome.ID = cmdShowPage;
        welcome.AddText(std::string(kDemoWelcomePage) + ",560,460");
        break;
    }
    case TDemoKind::dkFullScreen:
        p.Title = "Velmora Jigsaw - Full Screen Demo";
        p.PlayOrder = 2;
        p.WindowMode = 49;
        p.CountDown = true;
        p.TimeLimit = 15 * 60;
        p.PlayArea = {0, 0, 1024, 700, 0};
        AddMainMenus(p, menus, media, false, true, false);
        for (const auto& b : media.Banners)
            AddBanner(p, b, 0, 0);
        break;
    }
    // Uses the same builder as the main menus, so the numbering carries on from them.
    AddPopupMenu(menus);
    // The theme is put into the finished bytes, so any change to the project has to be made before
    // this call.
    return WithSkinData(p.SaveToBytes(), media.Theme);
}

// With an empty player name just the packages and their pages are written, and the executable
// folder is not touched.
void WriteDemoGames(const std::string& templateLibrary, const std::string& packageFolder,
                    const std::string& player, const std::string& executableFolder) {
    namespace fs = std::filesystem;
    // Both input files are checked before the slow rendering and before the first write, so a
    // wrong path leaves no half-made set behind.
    if (!fs::is_regular_file(templateLibrary))
        throw std::runtime_error("no template library \"" + templateLibrary + "\"");
    if (!player.empty() && !fs::is_regular_file(player))
        throw std::runtime_error("no player \"" + player + "\"");
    // the player looks for the pages beside the package it opens, or beside
    // the game executable that carries it
    const TDemoMedia media = RenderDemoMedia();
    WriteDemoPages(packageFolder, PictureNames(media));
    if (!player.empty()) WriteDemoPages(executableFolder, PictureNames(media));
    for (const auto& demo : DemoGames()) {
        // The same bytes serve for the package file and for the executable, so the two cannot
        // differ in content.
        std::vector<uint8_t> package = BuildDemoPackage(demo.Kind, media, templateLibrary);
        WriteFileAtomically((fs::path(packageFolder) / demo.PackageFile).string(), package.data(),
                            package.size());
        if (!player.empty())
            AssembleExecutable(player, (fs::path(executableFolder) / demo.Executable).string(), package, {});
    }
}

// Fills just what the photo look needs; banners, skins, splash, About picture and theme stay
// empty. Sound identifiers are numbered afresh from 1, but the group numbers match those of the
// demo media, because they decide the use.
TDemoMedia RenderPhotoLookMedia() {
    TDemoMedia m;
    m.Pictures.push_back({kPhotoLookPictureID, "Photo puzzle", 12, 24,
                          EncodeJpeg(PaintTitleCard(480, 360, {"PHOTO PUZZLES", "ANY PICTURE OF YOUR OWN"}),
                                     kPictureQuality)});
    // a neutral grey that lets every photo's colours stand as they are
    m.Wallpaper = EncodeJpeg(PaintWallpaper(256, 0x303336, 0x393C40), kPictureQuality);
    m.WallpaperName = "Felt";
    m.Icon = EncodeIcon(PaintEmblem());
    m.Sounds.push_back({1, "Pick up", sfWAV, {9}, WavPickUp()});
    m.Sounds.push_back({2, "Turn", sfWAV, {8}, WavTurn()});
    m.Sounds.push_back({3, "Snap", sfWAV, {7}, WavSnap()});
    m.Sounds.push_back({4, "Fanfare", sfWAV, {6}, WavFanfare()});
    return m;
}

// Follows the same steps as BuildDemoPackage but returns the saved bytes directly, with no theme
// section and no popup menu.
std::vector<uint8_t> BuildPhotoLookPackage(const TDemoMedia& media, const std::string& templateLibrary) {
    // Must stand before the project for the same reason as in BuildDemoPackage.
    TFixedSeed seed;
    TJigsawProject2 p;
    p.TemplateLibraryFile = templateLibrary;
    AddPicturesAndSounds(p, media, false);
    Put(p.Icon, media.Icon);
    PlaySettings(p);
    p.Title = "Velmora Jigsaw";
    p.WindowMode = 15;
    p.PlayOrder = 0; // the one picture, without asking
    p.CountDown = false;
    p.Flags = pfHighScoresOff; // the preview hidden too
    p.Menus.clear();
    TMenuBuilder menus(p.Menus);
    AddPhotoMenus(menus);
    return p.SaveToBytes();
}

void WritePhotoLook(const std::string& templateLibrary, const std::string& file) {
    namespace fs = std::filesystem;
    if (!fs::is_regular_file(templateLibrary))
        throw std::runtime_error("no template library \"" + templateLibrary + "\"");
    const fs::path path(file);
    // A bare file name has no parent folder, and an empty path must not be handed to
    // create_directories.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    const std::vector<uint8_t> package = BuildPhotoLookPackage(RenderPhotoLookMedia(), templateLibrary);
    WriteFileAtomically(file, package.data(), package.size());
}
