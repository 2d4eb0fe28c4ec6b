// The project record: its collections, new IDs, lookups, what a load
// completes, and the ways in and out (bytes, files, extra images).
#include "package/uExecData.h"

#include <algorithm>
#include <functional>

#include "framework/uQXFunc.h"
#include "package/Banners.h"
#include "package/PackageIO.h"
#include "package/PackageSource.h"
#include "package/uExtImgs.h"
#include "pieces/PieceCountRange.h"
#include "pieces/uSprCreator2.h"

using namespace PackageIO;

namespace {

// Random identifiers: r uniform in 0 .. 2^31 - 2, drawn until accepted.
uint32_t DrawID(const std::function<bool(uint32_t)>& accepted) {
    // There is no limit on attempts, so the test must accept at least one value in the range or
    // the loop does not end.
    for (;;) {
        auto r = static_cast<uint32_t>(StandardFunc().Random(0x7FFFFFFF));
        if (accepted(r)) return r;
    }
}

// Walks the whole tree below the list. Entries still without an ID put 0 in the set, which does no
// harm because 0 is refused as a new ID anyway.
void CollectMenuIDs(const TMenuList& list, std::unordered_set<uint32_t>& ids) {
    for (const auto& e : list) {
        ids.insert(e->ID);
        CollectMenuIDs(e->Children, ids);
    }
}

// The new ID goes into the set at once, so a run of calls sharing one set stays free of duplicates
// without walking the tree again.
uint32_t NewMenuIDAmong(std::unordered_set<uint32_t>& used) {
    const uint32_t id = DrawID([&](uint32_t r) { return r != 0 && !used.count(r); });
    used.insert(id);
    return id;
}

} // namespace

TJigsawProject2::TJigsawProject2() {
    // Any standard exception during set-up reaches the caller as EExecDataError. The destructor
    // does not run in that case, but the members already built are released by their own
    // destructors.
    try {
        Banners = std::make_unique<TBanners>();
        BannerContainers = std::make_unique<TBannerContainerManager>();
        // The manager gets a plain pointer while the project keeps ownership, so the pool has to
        // outlive it.
        BannerContainers->SetBanners(Banners.get());
        CreateDefaults();
    } catch (const std::exception&) {
        throw EExecDataError("Error initializing object.");
    }
}

TJigsawProject2::~TJigsawProject2() {
    Clear();
    // The containers refer to the pool's banners: free them first.
    BannerContainers.reset();
    Banners.reset();
}

void TJigsawProject2::CreateDefaults() {
    // One group for each number 0..9, so a new project has a place for every sound event.
    for (int32_t g = 0; g < 10; ++g) {
        auto group = std::make_unique<TSoundGroup>();
        group->Group = g;
        SoundGroups.push_back(std::move(group));
    }
    // The reference stays valid while Menus grows, because the list holds pointers to entries on
    // the heap. Exit needs it for both its list and its parent ID.
    TMenuEntry& file = NewMenuEntry("&File", "&File", Menus, 0, 0, 0, true);
    NewMenuEntry("E&xit", "E&xit", file.Children, 0, cmdExit, file.ID, true);
    NewMenuEntry("&Help", "&Help", Menus, 0, 0, 0, true);
}

// Empties the collections named here. Pictures, the two picture counters and the plain settings
// are not touched.
void TJigsawProject2::Clear() {
    Sounds.clear();
    SoundGroups.clear();
    LegacyMenus.clear();
    Menus.clear();
    PieceRanges.clear();
    PictureLayouts.clear();
    Skins.clear();
    SkinButtonDefs.clear();
    ButtonScripts.clear();
    WallpaperSettings.clear();
    ActionGroups.clear();
    PieceShapes.clear();
    TextAreaDefs.clear();
    if (BannerContainers) BannerContainers->Clear();
    if (Banners) Banners->Clear();
}

// The ID itself tells the kind: puzzle pictures get 1..0xFFFF, wallpapers a non-zero value with
// the low 16 bits clear, such as 0x00050000. An unknown kind gives 0.
uint32_t TJigsawProject2::NewPictureID(int kind) {
    auto unused = [this](uint32_t r) { return FindPicture(r) == nullptr; };
    // About one draw in 32768 falls in the puzzle range, so many draws per ID are normal. The
    // cheap range tests come first, and the search through Pictures runs only for values that pass
    // them.
    if (kind == pkPuzzle) return DrawID([&](uint32_t r) { return r != 0 && r <= 0xFFFF && unused(r); });
    if (kind == pkWallpaper)
        return DrawID([&](uint32_t r) { return r != 0 && (r & 0xFFFF) == 0 && unused(r); });
    return 0;
}

// An id of 0 asks for a new one. Any other value is used as given, without a check for duplicates,
// and lookups would then find the earlier picture.
TPictureRecord& TJigsawProject2::AddPicture(int kind, uint32_t id) {
    if (id == 0) id = NewPictureID(kind);
    auto picture = std::make_unique<TPictureRecord>();
    picture->ID = id;
    TPictureRecord& result = *picture;
    Pictures.push_back(std::move(picture));
    if (kind == pkPuzzle) {
        ++PuzzleCount;
        // The new range has the defaults 0..50. Its presence also changes LevelOf, which stops
        // using the project-wide range as soon as PieceRanges is not empty.
        auto range = std::make_unique<TPieceRange>();
        range->PictureID = id;
        PieceRanges.push_back(std::move(range));
    } else if (kind == pkWallpaper) {
        // Counter and setting grow together, because AfterLoad compares the two and appends
        // settings when they differ.
        ++WallpaperCount;
        auto setting = std::make_unique<TWallpaperSetting>();
        setting->PictureID = id;
        setting->Mode = DefaultWallpaperMode;
        setting->Reserved = WallpaperReserved;
        WallpaperSettings.push_back(std::move(setting));
    }
    return result;
}

// Checks only the skins already in the list, so a skin has to be added before the next ID is drawn
// to be taken into account.
uint32_t TJigsawProject2::NewSkinID() {
    return DrawID([this](uint32_t r) {
        return r != 0 && std::none_of(Skins.begin(), Skins.end(), [r](auto& s) { return s->ID == r; });
    });
}

// Skins, buttons and button scripts are each checked against their own list, so the same number
// may occur in more than one of them.
uint32_t TJigsawProject2::NewSkinButtonID() {
    return DrawID([this](uint32_t r) {
        return r != 0 && std::none_of(SkinButtonDefs.begin(), SkinButtonDefs.end(),
                                      [r](auto& b) { return b->ID == r; });
    });
}

uint32_t TJigsawProject2::NewButtonScriptID() {
    return DrawID([this](uint32_t r) {
        return r != 0 &&
               std::none_of(ButtonScripts.begin(), ButtonScripts.end(), [r](auto& b) { return b->ID == r; });
    });
}

// The generator is seeded once for the process: seeding it again for every
// ID gave the same draws each time (with a fixed seed, or within one clock
// tick), so a large tree took quadratic time or never finished.
uint32_t TJigsawProject2::NewMenuID() {
    // The set is rebuilt from the whole tree on each call. For many entries at once AssignMenuIDs
    // shares a single set instead.
    std::unordered_set<uint32_t> used;
    CollectMenuIDs(Menus, used);
    return NewMenuIDAmong(used);
}

// The caller owns the result and must put it into Skins itself.
std::unique_ptr<TSkin> TJigsawProject2::NewSkin() {
    auto skin = std::make_unique<TSkin>();
    skin->ID = NewSkinID();
    skin->Mode = 15;
    return skin;
}

std::unique_ptr<TButtonScript> TJigsawProject2::NewButtonScript() {
    auto script = std::make_unique<TButtonScript>();
    script->ID = NewButtonScriptID();
    return script;
}

// The entry goes at the end of the given list. The parent ID is stored as passed and not compared
// with the list's owner, so the caller has to keep the two in step.
TMenuEntry& TJigsawProject2::NewMenuEntry(const std::string& name, const std::string& caption,
                                          TMenuList& list, uint8_t kind, int32_t scriptID, uint32_t parentID,
                                          bool visible) {
    auto entry = std::make_unique<TMenuEntry>();
    // The ID is drawn before the entry joins the list, and is unique against what hangs below
    // Menus at that moment.
    entry->ID = NewMenuID();
    entry->ParentID = parentID;
    entry->Kind = kind;
    entry->Name = name;
    entry->Caption = caption;
    entry->Visible = visible;
    entry->Script->ID = scriptID;
    TMenuEntry& result = *entry;
    list.push_back(std::move(entry));
    return result;
}

// Returns the first match, or null when the picture has no range. The project keeps ownership of
// the object.
TPieceRange* TJigsawProject2::FindPieceRange(uint32_t pictureID) const {
    for (const auto& r : PieceRanges)
        if (r->PictureID == pictureID) return r.get();
    return nullptr;
}

// The pointer leads into the stored list, so it must not be kept across a call that clears
// PieceShapes, such as BuildTemplateBlock.
std::vector<uint32_t>* TJigsawProject2::FindPieceShapes(uint32_t pictureID) const {
    for (const auto& s : PieceShapes)
        if (s->PictureID == pictureID) return &s->Shapes;
    return nullptr;
}

TWallpaperSetting* TJigsawProject2::FindWallpaperSetting(uint32_t pictureID) const {
    for (const auto& w : WallpaperSettings)
        if (w->PictureID == pictureID) return w.get();
    return nullptr;
}

TPictureRecord* TJigsawProject2::FindPicture(uint32_t id) const {
    for (const auto& p : Pictures)
        if (p->ID == id) return p.get();
    return nullptr;
}

// Counts by ID rather than reading PuzzleCount, so the result follows the Pictures list itself.
int32_t TJigsawProject2::PuzzlePictureCount() const {
    return static_cast<int32_t>(
        std::count_if(Pictures.begin(), Pictures.end(), [](auto& p) { return IsPuzzlePictureID(p->ID); }));
}

// Three window modes use the project's own area and mode 19 that of the current skin. Any other
// mode, or a skin index outside the list, leaves 0 x 0.
void TJigsawProject2::CurrentPlayArea(int32_t& width, int32_t& height) const {
    width = height = 0;
    if (WindowMode == 15 || WindowMode == 20 || WindowMode == 49) {
        width = PlayArea.Width;
        height = PlayArea.Height;
    } else if (WindowMode == 19) {
        if (CurrentSkin >= 0 && CurrentSkin < static_cast<int32_t>(Skins.size())) {
            width = Skins[static_cast<size_t>(CurrentSkin)]->AreaWidth;
            height = Skins[static_cast<size_t>(CurrentSkin)]->AreaHeight;
        }
    }
}

void TJigsawProject2::AssignMenuIDs(TMenuList& list, uint32_t parentID, std::unordered_set<uint32_t>& used) {
    for (auto& entry : list) {
        if (entry->ID != 0) continue;
        entry->ID = NewMenuIDAmong(used);
        entry->ParentID = parentID;
        // The entry's own ID is set before going down, so its children can record it as their
        // parent.
        AssignMenuIDs(entry->Children, entry->ID, used);
    }
}

// Each step tests what the loaded package lacks and fills in just that. The stream has to be read
// completely first, since the steps compare whole collections.
void TJigsawProject2::AfterLoad() {
    // An older package's single skin becomes the first skin.
    if (LegacySkinData.Size() > 0 && Skins.empty()) {
        auto skin = NewSkin();
        WRaw(skin->Bitmap, LegacySkinData);
        skin->Bitmap.SetPosition(0);
        // The skin takes over the project's window mode and play area. In mode 19 CurrentPlayArea
        // then reads the same area from the skin.
        skin->Mode = WindowMode;
        skin->Reserved = LegacySkinReserved;
        skin->AreaLeft = PlayArea.Left;
        skin->AreaTop = PlayArea.Top;
        skin->AreaWidth = PlayArea.Width;
        skin->AreaHeight = PlayArea.Height;
        skin->AreaExtension = PlayArea.Extension;
        // Such a package does not say which skin a button belongs to, so the one skin gets all of
        // them.
        for (const auto& b : SkinButtonDefs)
            skin->ButtonIDs.push_back(b->ID);
        Skins.insert(Skins.begin(), std::move(skin));
    }
    // Wallpaper settings; lookups take the first match, so appending a
    // setting for every wallpaper keeps the ones already there in force.
    if (WallpaperCount != static_cast<int32_t>(WallpaperSettings.size())) {
        for (const auto& p : Pictures) {
            if (!IsWallpaperID(p->ID)) continue;
            auto setting = std::make_unique<TWallpaperSetting>();
            setting->PictureID = p->ID;
            setting->Mode = DefaultWallpaperMode;
            setting->Reserved = WallpaperReserved;
            WallpaperSettings.push_back(std::move(setting));
        }
    }
    // Does nothing when the package brought a shape list for every puzzle picture or has no usable
    // templates.
    BuildPieceShapes();
    // One button script per skin button when the package has none.
    if (!SkinButtonDefs.empty() && ButtonScripts.empty()) {
        for (const auto& b : SkinButtonDefs) {
            // Each script joins the list before the next is made, so NewButtonScriptID sees the
            // IDs just given out.
            auto script = NewButtonScript();
            script->ButtonID = b->ID;
            script->Script->ID = b->Command;
            ButtonScripts.push_back(std::move(script));
        }
    }
    // menu entries stored without an ID get a free one
    std::unordered_set<uint32_t> menuIDs;
    // All existing IDs are gathered before any is assigned, so a new one cannot clash with an
    // entry further down the tree.
    CollectMenuIDs(Menus, menuIDs);
    AssignMenuIDs(Menus, 0, menuIDs);
    // Sound formats from the ID scheme of the authoring tool.
    if (SoundFormats.Count() == 0) {
        for (const auto& s : Sounds) {
            // IDs up to 0xFF count as WAV and those with only bits 8..15 set as MIDI: 0x0041 is
            // WAV, 0x4100 is MIDI. An ID such as 0x4141 gets no format.
            if (s->ID <= 0xFF)
                SoundFormats.Add(static_cast<int32_t>(s->ID), sfWAV);
            else if ((s->ID & ~0xFF00u) == 0)
                SoundFormats.Add(static_cast<int32_t>(s->ID), sfMIDI);
        }
    }
}

std::vector<uint8_t> TJigsawProject2::SaveToBytes() {
    TMemoryStream stream;
    SaveToStream(stream);
    return stream.TakeBytes();
}

void TJigsawProject2::LoadFromBytes(const std::vector<uint8_t>& bytes) {
    TMemoryStream stream(bytes);
    LoadFromStream(stream);
}

// The source is not const because saving can rebuild its template block and what depends on it.
// Assigning a project to itself returns early and spares the round trip.
void TJigsawProject2::Assign(TJigsawProject2& source) {
    if (&source == this) return;
    LoadFromBytes(source.SaveToBytes());
}

void TJigsawProject2::AssignTo(TJigsawProject2& destination) {
    destination.Assign(*this);
}

void TJigsawProject2::Assign(const TExtJigsawImages& source) {
    source.AssignTo(*this);
}

void TJigsawProject2::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    LoadFromStream(file);
}
