// velmora-pack create MANIFEST -o OUT: builds a package from a readable
// manifest (JSON; see docs/package-manifest.md). File names in the manifest
// are relative to the manifest's folder.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "Manifest.h"
#include "PackCommands.h"
#include "Pictures.h"
#include "Sounds.h"
#include "Text1252.h"
#include "package/Banners.h"
#include "package/uExecData.h"
#include "platform/BmpCodec.h"
#include "platform/DataPaths.h"
#include "platform/JpegCodec.h"

namespace fs = std::filesystem;

namespace {

// State handed through the whole build. ReadInput adds to Inputs, while FillScript and Build add
// to Pages; RunCreate reads both once Build is done, Inputs to guard the output file and Pages for
// the count in the summary. Manifest is a reference, so the manifest must outlive the context.
struct TContext {
    const TManifest& Manifest;
    // Folder of the manifest as an absolute path; relative file names are joined to it.
    fs::path Base;
    // Carries the --keep-size choice to the steps that fit puzzle pictures, wallpapers and the
    // splash picture.
    TPictureFit Fit;
    std::vector<fs::path> Inputs; // everything read, so the output never replaces one
    std::set<std::string> Pages;  // HTML pages the package refers to
};

// The bytes of a file the manifest names at the given place.
std::vector<uint8_t> ReadInput(TContext& ctx, const TManifestValue& file) {
    const std::string name = file.String();
    if (name.empty()) file.Fail("a file name is needed");
    const fs::path path = fs::path(name).is_absolute() ? fs::path(name) : ctx.Base / name;
    // Recorded before the read is tried. AddSounds takes the path back as the last entry, so one
    // call must push exactly one path.
    ctx.Inputs.push_back(path);
    try {
        return ReadFileBytes(path.string());
    } catch (const std::exception&) {
        // Nothing is returned after this, so the function relies on Fail leaving by an exception.
        // The message names the file as the manifest spells it, not the joined path.
        file.Fail(name + ": cannot read the file");
    }
}

// Runs a picture step; its failure gets the manifest line of the file.
template <class F> auto AtFile(const TManifestValue& file, F&& step) {
    // Hands back whatever the step returns, so callers can wrap a conversion inside a larger
    // expression. Exceptions that do not derive from std::exception pass through unchanged.
    try {
        return step();
    } catch (const std::exception& e) {
        file.Fail(e.what());
    }
}

// Replaces the whole content of the stream. An empty vector leaves the stream empty, and the write
// is skipped because data() may then be null.
void Put(TMemoryStream& m, const std::vector<uint8_t>& bytes) {
    m.Clear();
    if (!bytes.empty()) m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Rewinds after the write, so that whoever reads the stream next starts at the first byte and
    // not at the end.
    m.SetPosition(0);
}

// The file name as the default name of what it holds.
std::string NameOf(const TManifestValue& file) {
    // Read with Text, as the explicit "name" keys are, while opening and comparing files uses
    // String.
    return file.Text();
}

// The command words a manifest may use, built once on the first call. Command searches it, and
// also lists its keys to suggest a near match for a misspelt word.
const std::map<std::string, int32_t>& CommandNames() {
    static const std::map<std::string, int32_t> names = {{"none", -1},
                                                         {"open-saved-game", cmdOpenGame},
                                                         {"save-game", cmdSaveGame},
                                                         {"exit", cmdExit},
                                                         {"help", cmdHelp},
                                                         {"about", cmdAbout},
                                                         {"preview", cmdPreview},
                                                         {"auto-solve", cmdSolveAllAsked},
                                                         {"sound", cmdSound},
                                                         {"select-skin", cmdSelectSkin},
                                                         {"solve-one", cmdSolveOnePiece},
                                                         {"open-hidden", cmdOpenDocument},
                                                         {"high-scores", cmdHighScores},
                                                         {"html-page", cmdShowPage},
                                                         {"play-picture", cmdPlayPicture},
                                                         {"new-game", cmdNewGame},
                                                         {"exit-now", cmdExitNow},
                                                         {"open", cmdOpenDocumentShown},
                                                         {"play-again", cmdPlayAgain},
                                                         {"auto-solve-now", cmdSolveAll},
                                                         {"clock", cmdStopClock},
                                                         {"save-picture", cmdSavePicture},
                                                         {"write-executable", cmdMakeGameExecutable},
                                                         {"difficulty", cmdDifficulty},
                                                         {"pause", cmdPause},
                                                         {"mark-all", cmdMarkAll},
                                                         {"unmark-all", cmdUnmarkAll},
                                                         {"guide", cmdGuide},
                                                         {"edges-only", cmdEdgesOnly}};
    return names;
}
// The command number whose first text parameter FillScript takes as a page name.
constexpr int32_t kHtmlPage = 13;

// Turns the "command" key into a number. A missing key gives the caller's fallback, which differs
// by place: 0 for scripts and skin buttons, -1 for menu entries without children, and 0 or 11 for
// banners.
int32_t Command(const TManifestObject& obj, int32_t fallback) {
    if (!obj.Has("command")) return fallback;
    const TManifestValue v = obj.Value("command");
    // A plain number from -1 upwards is taken as it stands, without a look at the name table, so
    // commands that have no name can still be given.
    if (v.IsNumber()) return int32_t(v.Int(-1, INT32_MAX));
    auto it = CommandNames().find(v.String());
    if (it == CommandNames().end()) {
        std::vector<std::string> known;
        for (const auto& [name, number] : CommandNames())
            known.push_back(name);
        // The result may be empty when nothing is close enough; the hint is then left out of the
        // message.
        const std::string nearest = NearestKey(v.String(), known);
        v.Fail("unknown command \"" + v.String() + "\"" +
               (nearest.empty() ? "" : " (the nearest known command is \"" + nearest + "\")"));
    }
    // Reached only with a found entry, because Fail above does not return; otherwise this would
    // dereference the end iterator.
    return it->second;
}

// Shared by script objects, menu entries and skin buttons, so that FillScript finds the same keys
// accepted in all three. A key added to FillScript belongs here too.
#define SCRIPT_KEYS "command", "text", "number", "parameters"

// A script: "command", then "text" (one text parameter), "number" (one
// integer parameter) or "parameters" (a list of texts and numbers).
void FillScript(TContext& ctx, const TManifestObject& obj, TScriptItem& script, int32_t fallbackCommand) {
    // Parameters are appended in a fixed order, whatever the order in the manifest: "text", then
    // "number", then the list. With "text": "a", "number": 5 and "parameters": [7] the script gets
    // a, 5, 7.
    script.ID = Command(obj, fallbackCommand);
    if (obj.Has("text")) script.AddText(obj.Text("text"));
    if (obj.Has("number")) script.Parameter().AddInteger(int32_t(obj.Int("number", 0, INT32_MIN, INT32_MAX)));
    for (const auto& p : obj.List("parameters")) {
        if (p.IsNumber())
            script.Parameter().AddInteger(int32_t(p.Int(INT32_MIN, INT32_MAX)));
        else
            script.AddText(p.Text());
    }
    // The check comes after all parameters are in, so the page name is found whether it was given
    // by "text" or as the first of "parameters". A first parameter that is a number is not a page.
    if (script.ID == kHtmlPage && script.Parameter().Count() > 0 &&
        script.Parameter().Items(0).Kind == spkText) {
        const std::string page = script.Parameter().Items(0).AsText();
        // The name ends at the first comma: "rules.htm,400,300" gives "rules.htm". Without a
        // comma, find returns npos and substr takes the whole text. Pages is a set, so a page used
        // by several scripts counts once.
        ctx.Pages.insert(page.substr(0, page.find(',')));
    }
}

// An action: a list of scripts, or an object with "caption" and "scripts".
void FillAction(TContext& ctx, const TManifestValue& value, TActionItem& action) {
    // Both manifest forms end up in this one list, so the loop below need not know which was used.
    // The plain list form leaves the action's caption untouched.
    std::vector<TManifestValue> scripts;
    if (value.IsObject()) {
        const TManifestObject obj = value.Object({"caption", "scripts"});
        action.Caption = obj.Text("caption");
        scripts = obj.List("scripts");
    } else {
        scripts = value.List();
    }
    // A script that gives no "command" gets 0.
    for (const auto& s : scripts)
        FillScript(ctx, s.Object({SCRIPT_KEYS}), action.AddScript(), 0);
}

void AddMenus(TContext& ctx, TJigsawProject2& p, const std::vector<TManifestValue>& list, TMenuList& into,
              uint32_t parent) {
    // Works through one menu level and calls itself for the children. At the top level parent is
    // 0; below it is the ID of the entry that holds the list.
    for (const auto& item : list) {
        const TManifestObject m =
            item.Object({"caption", "name", "menu", "visible", "children", SCRIPT_KEYS});
        const std::string caption = m.Text("caption");
        // The presence of the key decides, not the length of the list: an entry with an empty
        // "children" list is still treated as a submenu.
        const bool hasChildren = m.Has("children");
        // Read afresh for each entry. Children do not inherit "popup" from the entry above them,
        // so a popup submenu must repeat it.
        const std::string kind = m.String("menu", "main");
        if (kind != "main" && kind != "popup") m.Fail("menu", "\"main\" or \"popup\" was expected");
        // The caption doubles as the name when none is given. The command passed here is just the
        // default, 0 for a submenu and -1 for a leaf; a "command" in the manifest is applied by
        // FillScript below.
        TMenuEntry& e = p.NewMenuEntry(m.Text("name", caption), caption, into, kind == "popup" ? 1 : 0,
                                       hasChildren ? 0 : -1, parent, m.Bool("visible", true));
        FillScript(ctx, m, *e.Script, hasChildren ? 0 : -1);
        // The children go into this entry's own list, and its ID becomes their parent, so the
        // entry must exist before they are added.
        if (hasChildren) AddMenus(ctx, p, m.List("children"), e.Children, e.ID);
    }
}

// The menus of a manifest that gives none: a complete game.
void StandardMenus(TJigsawProject2& p) {
    struct TItem {
        const char* Caption;
        int32_t Command; // 0: separator
    };
    // Adds one top-level menu with its items; the captions serve as names too. An item with
    // command 0 becomes "-" with command -1, so the 0 in the table marks a separator and is never
    // stored as an item's command.
    const auto menu = [&](const char* caption, std::initializer_list<TItem> items) {
        TMenuEntry& sub = p.NewMenuEntry(caption, caption, p.Menus, 0, 0, 0, true);
        for (const TItem& i : items)
            p.NewMenuEntry(i.Command ? i.Caption : "-", i.Command ? i.Caption : "-", sub.Children, 0,
                           i.Command ? i.Command : -1, sub.ID, true);
    };
    menu("&Game", {{"&New game", cmdNewGame},
                   {"&Open saved game...", cmdOpenGame},
                   {"&Save game...", cmdSaveGame},
                   {"-", 0},
                   {"&Difficulty...", cmdDifficulty},
                   {"-", 0},
                   {"E&xit", cmdExit}});
    menu("&Play", {{"Solve &one piece", cmdSolveOnePiece},
                   {"&Auto-solve...", cmdSolveAllAsked},
                   {"-", 0},
                   {"Show or hide the &preview", cmdPreview},
                   {"Show or hide the &guide", cmdGuide},
                   {"&Edge pieces only", cmdEdgesOnly},
                   {"-", 0},
                   {"P&ause", cmdPause}});
    menu("&Help", {{"&Help", cmdHelp}, {"&About", cmdAbout}});
}

// Gives the index into the project's SoundGroups, which must therefore hold at least ten entries.
// A number from 0 to 9 means the same group as the name listed with it: 6 and "win" are equal.
int SoundGroupOf(const TManifestValue& event) {
    static const std::map<std::string, int> names = {
        {"music", 0}, {"open-puzzle", 1}, {"new-puzzle", 2}, {"solution", 3}, {"quit", 4},
        {"lose", 5},  {"win", 6},         {"join", 7},       {"rotate", 8},   {"pick", 9}};
    if (event.IsNumber()) return int(event.Int(0, 9));
    auto it = names.find(event.String());
    if (it == names.end()) {
        std::vector<std::string> known;
        for (const auto& [name, group] : names)
            known.push_back(name);
        const std::string nearest = NearestKey(event.String(), known);
        event.Fail("unknown sound event \"" + event.String() + "\"" +
                   (nearest.empty() ? "" : " (the nearest known event is \"" + nearest + "\")"));
    }
    return it->second;
}

// 32-bit pixels, top row first, as skin buttons store them.
std::vector<uint8_t> Pixels(const TBitmap32& b) {
    // Each factor is widened to size_t before multiplying, so large pictures do not overflow int.
    // A 100 by 40 picture gives 100 * 40 * 4 = 16000 bytes.
    std::vector<uint8_t> out(size_t(b.Width()) * size_t(b.Height()) * 4);
    // One copy for the whole picture, which relies on the rows lying one after another without
    // padding. An empty picture skips it, since the pointers may then be null.
    if (!out.empty()) std::memcpy(out.data(), b.Bits(), out.size());
    return out;
}

// Reading and decoding both report a failure at the manifest entry of the file. Skin buttons use
// this because they need raw pixels; other pictures are mostly stored in an encoded form.
TBitmap32 ReadPicture(TContext& ctx, const TManifestValue& file) {
    const std::vector<uint8_t> bytes = ReadInput(ctx, file);
    return AtFile(file, [&] { return DecodePicture(bytes, file.String()); });
}

// Adds the puzzle pictures first and the wallpapers after them. Both kinds share the project's
// Pictures list, so wallpaper positions in it depend on how many puzzle pictures came before.
void AddPictures(TContext& ctx, TJigsawProject2& p, const TManifestObject& root) {
    for (const auto& item : root.List("pictures")) {
        const TManifestObject pic = item.Object({"file", "name", "id", "min", "max", "storeLayout"});
        const TManifestValue file = pic.Value("file");
        const std::vector<uint8_t> bytes = ReadInput(ctx, file);
        // 0 stands for "no ID given" and is handed on to AddPicture; an ID in the manifest must
        // lie between 1 and 65535, so it can't be mistaken for that.
        const uint32_t id = uint32_t(pic.Int("id", 0, 1, 0xFFFF));
        if (id != 0 && p.FindPicture(id)) pic.Fail("id", "picture " + std::to_string(id) + " is given twice");
        TPictureRecord& r = p.AddPicture(pkPuzzle, id);
        r.Name = pic.Text("name", NameOf(file));
        // Decoding, fitting and encoding happen inside AtFile, so that a picture refused for its
        // size is reported at its own manifest entry.
        Put(r.Data, AtFile(file, [&] { return PlayedPictureAsJpeg(bytes, file.String(), ctx.Fit); }));
        // Dereferenced without a test: it counts on AddPicture having made a range for a puzzle
        // picture. The lookup uses r.ID and not id, which may be 0.
        TPieceRange& range = *p.FindPieceRange(r.ID);
        range.Min = int32_t(pic.Int("min", range.Min, 0, 65535));
        range.Max = int32_t(pic.Int("max", range.Max, 0, 65535));
        // Compared after both values are settled. A "min" given alone therefore also fails when it
        // is above the maximum the range already had.
        if (range.Min > range.Max) pic.Fail("max", "\"max\" is below \"min\"");
        range.StoreLayout = pic.Bool("storeLayout", false) ? 1 : 0;
    }

    // Must be read before the loop, which uses it for each wallpaper that has no "mode" of its
    // own.
    p.DefaultWallpaperMode = int32_t(root.Int("wallpaperMode", 0, 0, 3));
    std::vector<std::string> wallpaperFiles;
    std::vector<int32_t> wallpaperIndexes; // in Pictures
    for (const auto& item : root.List("wallpapers")) {
        const TManifestObject w = item.Object({"file", "name", "mode"});
        const TManifestValue file = w.Value("file");
        const std::vector<uint8_t> bytes = ReadInput(ctx, file);
        TPictureRecord& r = p.AddPicture(pkWallpaper, 0);
        r.Name = w.Text("name", NameOf(file));
        Put(r.Data, AtFile(file, [&] { return WallpaperPicture(bytes, file.String(), ctx.Fit); }));
        p.FindWallpaperSetting(r.ID)->Mode = int32_t(w.Int("mode", p.DefaultWallpaperMode, 0, 3));
        wallpaperFiles.push_back(file.String());
        // The new picture is the last in Pictures. With three puzzle pictures in an otherwise
        // empty list, the first two wallpapers get the indexes 3 and 4.
        wallpaperIndexes.push_back(int32_t(p.Pictures.size() - 1));
    }
    // The wallpaper shown, by file name or index; the first by default.
    size_t chosen = 0;
    if (root.Has("wallpaper")) {
        const TManifestValue w = root.Value("wallpaper");
        if (wallpaperFiles.empty()) w.Fail("there are no \"wallpapers\" to choose from");
        if (w.IsNumber()) {
            // Counts among the wallpapers, starting at 0, and not among all pictures.
            chosen = size_t(w.Int(0, int64_t(wallpaperFiles.size()) - 1));
        } else {
            // The text must equal the wallpaper's "file" exactly as the manifest spells it; two
            // spellings of one path do not match. If a file is listed twice, the first one is
            // chosen.
            auto it = std::find(wallpaperFiles.begin(), wallpaperFiles.end(), w.String());
            if (it == wallpaperFiles.end()) w.Fail("no wallpaper has the file \"" + w.String() + "\"");
            chosen = size_t(it - wallpaperFiles.begin());
        }
    }
    // Translates the choice into an index in Pictures: with the wallpapers at 3 and 4, choosing 1
    // stores 4. Without wallpapers the project's own value stays.
    if (!wallpaperIndexes.empty()) p.WallpaperIndex = wallpaperIndexes[chosen];
}

// Reads each sound, packs it, registers its format under its ID and enters the ID in the groups of
// the events that play it.
void AddSounds(TContext& ctx, TJigsawProject2& p, const TManifestObject& root) {
    // IDs 1.. in manifest order; their formats from the extensions.
    uint32_t nextSound = 1;
    for (const auto& item : root.List("sounds")) {
        const TManifestObject s = item.Object({"file", "name", "id", "events"});
        const TManifestValue file = s.Value("file");
        auto record = std::make_unique<TSoundRecord>();
        // The running number is only the default. A given ID must be at least 1 and must not have
        // been used by an earlier sound.
        record->ID = uint32_t(s.Int("id", nextSound, 1, INT32_MAX));
        for (const auto& other : p.Sounds)
            if (other->ID == record->ID)
                s.Fail("id", "sound " + std::to_string(record->ID) + " is given twice");
        // Keeps the next default above the highest ID so far. Sounds with no ID, ID 10 and no ID
        // get 1, 10 and 11; a later, lower ID does not bring the count down.
        nextSound = std::max(nextSound, record->ID + 1);
        record->Name = s.Text("name", NameOf(file));
        const std::vector<uint8_t> bytes = ReadInput(ctx, file);
        // The path ReadInput has just pushed. This has to stay behind that call with no other read
        // in between, or the sound would be paired with another file's path.
        const fs::path path = ctx.Inputs.back();
        const TPackedSound packed =
            AtFile(file, [&] { return PackSound(file.String(), path.string(), bytes); });
        Put(record->Data, packed.Bytes);
        p.SoundFormats.Add(static_cast<int32_t>(record->ID), packed.Format);
        // A sound may serve several events, and an event may have several sounds; a group keeps
        // them in manifest order.
        for (const auto& e : s.List("events"))
            p.SoundGroups[size_t(SoundGroupOf(e))]->SoundIDs.push_back(record->ID);
        // Comes last because the move leaves record null, and the lines above still use it.
        p.Sounds.push_back(std::move(record));
    }
}

// Where the project's own value is the default, as for the piece numbers and the piece scale,
// leaving out the key keeps it. The other settings are overwritten with the fixed defaults given
// here.
void ReadPlay(TJigsawProject2& p, const TManifestObject& root) {
    const TManifestObject g = root.Object(
        "play", {"order", "piecesMin", "piecesMax", "pieceScale", "storedGame", "countDown", "timeLimit",
                 "noRotation", "solidEdges", "edgeColor", "shadeLevel", "previewScale", "highScores",
                 "dragMode", "guide", "preview", "soundOn", "useStoredShapes"});
    // The key is in the accepted list above just so that this explanation can be given for it;
    // using it always stops the build.
    if (g.Has("edgeColor"))
        g.Fail("edgeColor", "a package cannot store an edge colour: solid edges are drawn in the system's "
                            "workspace colour; remove the key");
    const std::string order = g.String("order", "choose");
    if (order == "choose")
        p.PlayOrder = 0;
    else if (order == "sequential")
        p.PlayOrder = 1;
    else if (order == "random")
        p.PlayOrder = 2;
    else
        g.Fail("order", "\"choose\", \"sequential\" or \"random\" was expected");
    p.PieceScale = uint8_t(g.Int("pieceScale", p.PieceScale, 1, 255));
    p.NumPiecesMin = int32_t(g.Int("piecesMin", p.NumPiecesMin, -1, 65535));
    p.NumPiecesMax = int32_t(g.Int("piecesMax", p.NumPiecesMax, -1, 65535));
    p.StoredGameOnSave = g.Bool("storedGame", false);
    p.CountDown = g.Bool("countDown", false);
    p.TimeLimit = int32_t(g.Int("timeLimit", 0, 0, INT32_MAX));
    p.NoRotation = g.Bool("noRotation", false);
    p.SolidEdges = g.Bool("solidEdges", false);
    p.SoundOn = g.Bool("soundOn", true);
    p.UseStoredShapes = g.Bool("useStoredShapes", true) ? 1 : 0;
    p.ShadeLevel = uint8_t(g.Int("shadeLevel", 0, 0, 7));
    p.PreviewScale = uint8_t(g.Int("previewScale", 3, 1, 7));
    // Built from zero. High scores and drag mode are stored as "off" bits, so their tests are
    // inverted, while guide and preview are stored as "visible" bits. With none of the four keys
    // given, only pfPreviewVisible is set.
    p.Flags = 0;
    if (!g.Bool("highScores", true)) p.Flags |= pfHighScoresOff;
    if (!g.Bool("dragMode", true)) p.Flags |= pfDragModeOff;
    if (g.Bool("guide", false)) p.Flags |= pfGuideVisible;
    if (g.Bool("preview", true)) p.Flags |= pfPreviewVisible;
}

void ReadWindow(TContext& ctx, TJigsawProject2& p, const TManifestObject& root) {
    const TManifestObject w =
        root.Object("window", {"mode", "playArea", "position", "startSkin", "icon", "about", "splash"});
    p.WindowMode = uint16_t(w.Int("mode", 15, 0, 65535));
    p.Position = uint8_t(w.Int("position", 4, 0, 255));
    w.Rect("playArea", p.PlayArea.Left, p.PlayArea.Top, p.PlayArea.Width, p.PlayArea.Height);
    // The icon is stored byte for byte; its format is not looked at here.
    if (w.Has("icon")) Put(p.Icon, ReadInput(ctx, w.Value("icon")));
    if (w.Has("about")) {
        const TManifestValue file = w.Value("about");
        const std::vector<uint8_t> bytes = ReadInput(ctx, file);
        Put(p.AboutImage, AtFile(file, [&] {
                // the About dialog shows BMP and JPEG files
                const TPictureFormat f = SniffPicture(bytes);
                // The format is judged from the bytes, not the file extension. BMP and JPEG go in
                // unchanged, which avoids a second lossy encoding; other formats are decoded and
                // stored as JPEG.
                return f == TPictureFormat::Bmp || f == TPictureFormat::Jpeg
                           ? bytes
                           : EncodeJpeg(DecodePicture(bytes, file.String()), 90);
            }));
    }
    if (w.Has("splash")) {
        const TManifestValue file = w.Value("splash");
        const std::vector<uint8_t> bytes = ReadInput(ctx, file);
        // Goes through the same step as the puzzle pictures, so the --keep-size choice applies to
        // it as well.
        p.Splash.AssignJpeg(AtFile(file, [&] { return PlayedPictureAsJpeg(bytes, file.String(), ctx.Fit); }));
    }
    p.StartSkinIndex = int32_t(w.Int("startSkin", 0, 0, INT32_MAX));
}

void AddSkins(TContext& ctx, TJigsawProject2& p, const TManifestObject& root) {
    // Skin buttons (by name), then skins that show them.
    std::map<std::string, uint32_t> buttonIDs;
    for (const auto& item : root.List("skinButtons")) {
        const TManifestObject b = item.Object({"name", "left", "top", "normal", "hot", "down", SCRIPT_KEYS});
        auto def = std::make_unique<TSkinButtonDef>();
        def->ID = p.NewSkinButtonID();
        const TManifestValue normalFile = b.Value("normal");
        const TBitmap32 normal = ReadPicture(ctx, normalFile);
        // Supplies the pixels for "hot" or "down". A missing key reuses the normal picture, so a
        // button with one picture looks the same in all states. Sizes must match, because the
        // definition has one width and height for all three images.
        const auto image = [&](const char* key) {
            if (!b.Has(key)) return Pixels(normal);
            const TManifestValue file = b.Value(key);
            const TBitmap32 other = ReadPicture(ctx, file);
            if (other.Width() != normal.Width() || other.Height() != normal.Height())
                file.Fail(file.String() + ": not the size of \"" + normalFile.String() + "\"");
            return Pixels(other);
        };
        Put(def->NormalImage, Pixels(normal));
        Put(def->HotImage, image("hot"));
        Put(def->DownImage, image("down"));
        def->Width = normal.Width();
        def->Height = normal.Height();
        def->Left = int32_t(b.Int("left", 0, INT32_MIN, INT32_MAX));
        def->Top = int32_t(b.Int("top", 0, INT32_MIN, INT32_MAX));
        // The command is kept twice, here and in the button's script. Both are read from the same
        // key with the same fallback of 0, and must stay that way to agree.
        def->Command = Command(b, 0);
        auto script = p.NewButtonScript();
        // Ties the script to its button; the two are stored in separate lists.
        script->ButtonID = def->ID;
        FillScript(ctx, b, *script->Script, 0);
        // An unnamed button is named after the number of names so far: if the first and third
        // buttons have no name and the second is "ok", they become "0", "ok" and "2". Skins can
        // refer to them by these numbers as texts.
        buttonIDs[b.String("name", std::to_string(buttonIDs.size()))] = def->ID;
        p.ButtonScripts.push_back(std::move(script));
        p.SkinButtonDefs.push_back(std::move(def));
    }
    for (const auto& item : root.List("skins")) {
        const TManifestObject k = item.Object({"bitmap", "mode", "area", "buttons"});
        auto skin = p.NewSkin();
        skin->Mode = uint16_t(k.Int("mode", 19, 0, 65535));
        const TManifestValue file = k.Value("bitmap");
        const std::vector<uint8_t> bytes = ReadInput(ctx, file);
        // A skin is stored as BMP (its black pixels shape the window).
        Put(skin->Bitmap, AtFile(file, [&] {
                // A BMP is stored untouched, and anything else is decoded and written as a 24-bit
                // BMP. No lossy encoding is added at this point, which could turn pure black into
                // nearly black.
                return SniffPicture(bytes) == TPictureFormat::Bmp
                           ? bytes
                           : EncodeBmp(DecodePicture(bytes, file.String()), TBmpBitDepth::bd24);
            }));
        k.Rect("area", skin->AreaLeft, skin->AreaTop, skin->AreaWidth, skin->AreaHeight);
        for (const auto& name : k.List("buttons")) {
            // The same button may be named by several skins, since a skin holds only IDs. The IDs
            // keep the order of the manifest's list.
            auto it = buttonIDs.find(name.String());
            if (it == buttonIDs.end()) name.Fail("no skin button is named \"" + name.String() + "\"");
            skin->ButtonIDs.push_back(it->second);
        }
        p.Skins.push_back(std::move(skin));
    }
}

// Turns a position in the manifest's "skins" into the ID stored in the package; without a "skin"
// key it is the first skin. AddSkins must have run before. The list is tested for emptiness first,
// because the range would otherwise be 0 to -1.
uint32_t SkinID(const TJigsawProject2& p, const TManifestObject& obj) {
    if (p.Skins.empty()) obj.Fail("skin", "there are no \"skins\"");
    return p.Skins[size_t(obj.Int("skin", 0, 0, int64_t(p.Skins.size()) - 1))]->ID;
}

void AddTextAreas(TJigsawProject2& p, const TManifestObject& root) {
    uint32_t nextArea = 1;
    for (const auto& item : root.List("textAreas")) {
        const TManifestObject a = item.Object({"skin", "rect", "font", "transparent", "backColor"});
        auto area = std::make_unique<TTextAreaDef>();
        // Text areas are numbered from 1 in manifest order; the manifest cannot choose these IDs.
        area->ID = nextArea++;
        area->SkinID = SkinID(p, a);
        a.Rect("rect", area->Left, area->Top, area->Width, area->Height);
        if (a.Has("font")) {
            const TManifestObject font =
                a.Object("font", {"name", "size", "bold", "italic", "underline", "strikeOut", "color"});
            area->Font.Name = font.Text("name", area->Font.Name);
            area->Font.Size = int32_t(font.Int("size", area->Font.Size, 1, 1000));
            // Height in pixels at 96 dots per inch, negative as the platform stores it.
            area->Font.Height = -((area->Font.Size * 96 + 36) / 72);
            // Each style is its own bit, so they combine freely; a font with none of these keys
            // gets 0.
            area->Font.Style = uint8_t((font.Bool("bold", false) ? fsBold : 0) |
                                       (font.Bool("italic", false) ? fsItalic : 0) |
                                       (font.Bool("underline", false) ? fsUnderline : 0) |
                                       (font.Bool("strikeOut", false) ? fsStrikeOut : 0));
            area->Font.Color = font.Colour("color", 0);
        }
        area->Transparent = a.Bool("transparent", true);
        area->BackColor = a.Colour("backColor", 0);
        p.TextAreaDefs.push_back(std::move(area));
    }
}

// Adds the banners before the containers, because a container refers to its banners by position.
void AddBanners(TContext& ctx, TJigsawProject2& p, const TManifestObject& root) {
    for (const auto& item : root.List("banners")) {
        const TManifestObject b = item.Object({"file", "name", "url", "interval", "left", "top", "command"});
        TBanner& banner = p.Banners->Add();
        const TManifestValue file = b.Value("file");
        std::vector<uint8_t> bytes = ReadInput(ctx, file);
        // The game shows JPEG and BMP banners.
        const TPictureFormat format = SniffPicture(bytes);
        if (format != TPictureFormat::Jpeg && format != TPictureFormat::Bmp)
            bytes = AtFile(file, [&] { return EncodeJpeg(DecodePicture(bytes, file.String()), 90); });
        // Whatever is not a BMP is a JPEG by now, either from the start or through the conversion
        // above. A PNG file, for example, is encoded and marked tdJPG.
        banner.TypeData = format == TPictureFormat::Bmp ? tdBMP : tdJPG;
        Put(banner.Data(), bytes);
        banner.Name = b.Text("name", NameOf(file));
        banner.URL = b.Text("url");
        banner.Interval = int32_t(b.Int("interval", 5000, 0, INT32_MAX));
        banner.Left = int32_t(b.Int("left", 0, INT32_MIN, INT32_MAX));
        banner.Top = int32_t(b.Int("top", 0, INT32_MIN, INT32_MAX));
        // Needs the URL set first: a banner with a URL gets command 11 by default and one without
        // gets 0. A "command" in the manifest wins over both.
        banner.SetEventID(Command(b, banner.URL.empty() ? 0 : 11));
        // Runs once the data and its type are in place. Data that cannot be measured is reported
        // at the banner's file; the returned 0 is not used.
        AtFile(file, [&] {
            banner.RecomputeSize();
            return 0;
        });
    }
    for (const auto& item : root.List("bannerContainers")) {
        const TManifestObject c = item.Object({"name", "skin", "left", "top", "banners"});
        TBannerContainer& container = p.BannerContainers->Add();
        container.Name = c.Text("name");
        container.SkinID = SkinID(p, c);
        container.Left = int32_t(c.Int("left", 0, INT32_MIN, INT32_MAX));
        container.Top = int32_t(c.Int("top", 0, INT32_MIN, INT32_MAX));
        // Each number is a position in the list of banners, starting at 0. With two banners 0 and
        // 1 are accepted, and with none any number fails. A banner may be put in more than one
        // container.
        for (const auto& index : c.List("banners"))
            container.Add(p.Banners->Items(int32_t(index.Int(0, p.Banners->Count() - 1))));
    }
}

// Fills the project from the manifest, section by section. The order matters: text areas and
// banner containers look up skins that AddSkins has stored. Template and shape data are not made
// here; RunCreate does that afterwards.
void Build(TContext& ctx, TJigsawProject2& p) {
    const TManifestObject root(ctx.Manifest, "",
                               {"title",       "templates",  "pictures",  "wallpaperMode", "wallpapers",
                                "wallpaper",   "sounds",     "play",      "window",        "menus",
                                "skinButtons", "skins",      "textAreas", "banners",       "bannerContainers",
                                "startAction", "exitAction", "winAction", "actionGroups",  "html"});
    p.Title = root.Text("title", p.Title);
    AddPictures(ctx, p, root);
    // Tested after AddPictures, since wallpapers alone do not make a package.
    if (p.PuzzleCount == 0) root.Fail("the manifest names no puzzle picture (\"pictures\")");
    AddSounds(ctx, p, root);
    ReadPlay(p, root);
    ReadWindow(ctx, p, root);

    // Drops whatever menus the project starts with, so that they do not mix with those added
    // below. An empty "menus" list gives a game without menus; the standard ones are used only
    // when the key is absent.
    p.Menus.clear();
    if (root.Has("menus"))
        AddMenus(ctx, p, root.List("menus"), p.Menus, 0);
    else
        StandardMenus(p);

    AddSkins(ctx, p, root);
    AddTextAreas(p, root);
    AddBanners(ctx, p, root);

    // Pairs each key with the action it fills. The pointers lead into the project itself, and an
    // action whose key is absent stays as it was.
    const std::pair<const char*, TActionItem*> actions[] = {
        {"startAction", &p.StartAction}, {"exitAction", &p.ExitAction}, {"winAction", &p.WinAction}};
    for (const auto& [key, action] : actions)
        if (root.Has(key)) FillAction(ctx, root.Value(key), *action);
    for (const auto& item : root.List("actionGroups")) {
        const TManifestObject g = item.Object({"caption", "actions"});
        auto group = std::make_unique<TActionGroup>();
        group->Caption = g.Text("caption");
        for (const auto& a : g.List("actions"))
            FillAction(ctx, a, group->AddAction());
        p.ActionGroups.push_back(std::move(group));
    }

    const TManifestObject html = root.Object("html", {"entry", "showList", "entryPage", "width", "height"});
    p.HtmlEntry = html.Bool("entry", false) ? 1 : 0;
    p.HtmlShowList = html.Bool("showList", false) ? 1 : 0;
    p.HtmlEntryPage = html.Text("entryPage");
    p.HtmlWidth = int32_t(html.Int("width", 0, 0, INT32_MAX));
    p.HtmlHeight = int32_t(html.Int("height", 0, 0, INT32_MAX));
    // The entry page is counted with the pages found in scripts, and once only if a script opens
    // it too. Here the whole name is taken, without a cut at a comma.
    if (!p.HtmlEntryPage.empty()) ctx.Pages.insert(p.HtmlEntryPage);

    // A relative library name is taken from the manifest's folder, like the other file names in
    // it. If the key is missing, the project's setting is left alone and RunCreate looks further.
    std::string library = root.String("templates");
    if (!library.empty())
        p.TemplateLibraryFile =
            (fs::path(library).is_absolute() ? fs::path(library) : ctx.Base / library).string();
}

const char* const kCreateUsage = "create MANIFEST -o OUT [--templates all.qxjc] [--keep-size] [--quiet]";

// Reads the arguments, builds the project, settles the template library, checks the output name
// and writes the package last. Problems are thrown as exceptions; 0 is returned on success.
int RunCreate(const std::vector<std::string>& args) {
    std::string manifestFile, output, templates;
    TPictureFit fit;
    bool quiet = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // An option that lacks its value fails this test and ends in the usage error, as it starts
        // with "-". A second file name does too, because manifestFile is no longer empty.
        if (args[i] == "-o" && i + 1 < args.size())
            output = args[++i];
        else if (args[i] == "--templates" && i + 1 < args.size())
            templates = args[++i];
        else if (args[i] == "--keep-size")
            fit.KeepSize = true;
        else if (args[i] == "--quiet")
            quiet = true;
        else if (manifestFile.empty() && !args[i].empty() && args[i][0] != '-')
            manifestFile = args[i];
        else
            throw std::runtime_error(std::string("usage: velmora-pack ") + kCreateUsage);
    }
    if (manifestFile.empty() || output.empty())
        throw std::runtime_error(std::string("usage: velmora-pack ") + kCreateUsage);
    const TManifest manifest(manifestFile);
    // Inputs starts with the manifest, so the output can't replace that either. The path is made
    // absolute first because a bare "game.json" has no parent folder of its own.
    TContext ctx{manifest, fs::absolute(manifestFile).parent_path(), fit, {manifestFile}, {}};

    TJigsawProject2 project;
    Build(ctx, project);
    // The command line wins over the manifest, and the manifest over the standard all.qxjc. A name
    // from the command line is used as given, so it is relative to the working folder and not to
    // the manifest.
    if (!templates.empty()) project.TemplateLibraryFile = templates;
    const std::string libraryFile =
        project.TemplateLibraryFile.empty() ? FindDataFile("all.qxjc") : project.TemplateLibraryFile;
    std::error_code ec;
    // With the error code the test returns false instead of throwing, so a missing file, a folder
    // and an unreadable path all lead to the message below.
    if (!fs::is_regular_file(libraryFile, ec))
        throw std::runtime_error("no template library \"" + libraryFile + "\" (give one with --templates)");
    project.TemplateLibraryFile = libraryFile;

    // Compares files and not spellings, so a different path to the same file, such as a link, is
    // noticed. An output that does not exist yet can't match, hence the test for existence first.
    for (const auto& in : ctx.Inputs)
        if (fs::exists(output, ec) && fs::equivalent(in, output, ec))
            throw std::runtime_error(output + ": the output would overwrite the input \"" + in.string() +
                                     "\"");
    std::vector<uint8_t> bytes;
    try {
        // Failures from here to SaveToBytes concern the project as a whole and have no single
        // manifest entry, so the message is given the manifest's name instead.
        project.BuildTemplateBlock();
        project.BuildPieceShapes();
        bytes = project.SaveToBytes();
    } catch (const std::exception& e) {
        throw std::runtime_error(manifestFile + ": " + e.what());
    }
    // The package is complete in memory by now. Any failure before this point leaves an existing
    // output file as it was.
    WriteFileAtomically(output, bytes.data(), bytes.size());
    if (!quiet)
        std::printf("%s: %s\n", output.c_str(),
                    PackageSummary(project, bytes.size(), ctx.Pages.size()).c_str());
    return 0;
}

// Initialised at program start, which is what makes the command known; no call from elsewhere is
// needed. The value itself is not used here, so the line may look idle, but removing it removes
// the command.
const bool registered =
    RegisterPackCommand({"create", kCreateUsage,
                         "builds a package from a manifest (see docs/package-manifest.md); pictures larger "
                         "than the game uses are "
                         "scaled down, or refused with --keep-size",
                         &RunCreate});

} // namespace
