// velmora-pack inspect FILE [--json]: recognises a package, a game
// executable, a saved game, a high-score file and a template library by
// their content and prints everything in it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <typeinfo>

#include "Json.h"
#include "PackCommands.h"
#include "examine_data.h"
#include "framework/uQXStreamFunc.h"
#include "package/Banners.h"
#include "package/ExeOutput.h"
#include "package/PackageSource.h"
#include "package/uExecData.h"
#include "package/uExtImgs.h"
#include "pieces/uQXJigsawCreator.h"

namespace {

// An object built member by member, in stored order.
class TJsonObject {
public:
    // Returns the object itself so that calls can be chained. Setting a key a second time replaces
    // its value.
    TJsonObject& Set(const std::string& key, TJson value) {
        FValue[key] = std::move(value);
        return *this;
    }
    // Lets a finished chain stand wherever a TJson is expected, as in push_back or a return. It
    // copies the value, so the builder itself stays usable.
    operator TJson() const { return FValue; }

private:
    // Starts as an object, so that a builder with no members gives {} and not null.
    TJson FValue = TJson::object();
};

// Copies the bytes instead of casting the pointer, because the records and prefixes read here need
// not be aligned for an int32_t. The value takes the byte order of the machine. The caller makes
// sure that 4 bytes can be read.
int32_t I32At(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Starting from an explicit array makes an empty list come out as [] and not as null; the other
// list builders here do the same.
TJson IDs(const std::vector<uint32_t>& ids) {
    TJson a = TJson::array();
    for (uint32_t id : ids)
        a.push_back(id);
    return a;
}

// Writes a script as its ID and its parameters in order. Menus, actions, banners and skin buttons
// all pass their scripts through here, so a change of this form shows up in each of them.
TJson ScriptJson(const TScriptItem& script) {
    TJson params = TJson::array();
    for (int32_t i = 0; i < script.Parameter().Count(); ++i) {
        const TScriptParameterEntry& e = script.Parameter().Items(i);
        TJson data;
        // An integer is decoded only if it is exactly 4 bytes long. One of another length falls
        // through to the stream form together with the unknown kinds, and Kind and Size beside it
        // still tell what was stored.
        if (e.Kind == spkInteger && e.Size() == 4)
            data = TJson(static_cast<int64_t>(e.AsInteger()));
        else if (e.Kind == spkText)
            data = Text(e.AsText());
        else
            data = StreamJson(e.Data);
        params.push_back(
            TJsonObject().Set("Kind", e.Kind).Set("Size", e.Size()).Set("Data", std::move(data)));
    }
    return TJsonObject().Set("ID", script.ID).Set("Parameter", std::move(params));
}

// Used for the actions inside groups as well as for the start, exit and win actions of a project.
TJson ActionJson(const TActionItem& action) {
    TJson scripts = TJson::array();
    for (int32_t i = 0; i < action.ScriptCount(); ++i)
        scripts.push_back(ScriptJson(action.Scripts(i)));
    return TJsonObject()
        .Set("ID", action.ID())
        .Set("Caption", Text(action.Caption))
        .Set("Scripts", std::move(scripts));
}

// Calls itself for Children, which is a list of the same type. An entry without children gives an
// empty array, and that ends the recursion. Every entry must have its Script set, because it is
// dereferenced here.
TJson MenusJson(const TMenuList& list) {
    TJson a = TJson::array();
    for (const auto& e : list)
        a.push_back(TJsonObject()
                        .Set("ID", e->ID)
                        .Set("ParentID", e->ParentID)
                        .Set("Kind", e->Kind)
                        .Set("Name", Text(e->Name))
                        .Set("Caption", Text(e->Caption))
                        .Set("Visible", e->Visible)
                        .Set("Script", ScriptJson(*e->Script))
                        .Set("Children", MenusJson(e->Children))
                        .Set("Reserved", e->Reserved));
    return a;
}

// 40-byte piece records.
TJson RecordsJson(const TMemoryStream& data) {
    TJson a = TJson::array();
    const uint8_t* p = data.Memory();
    // Only whole records are read: 100 bytes give the records at 0 and 40, and the last 20 bytes
    // are left out. An empty stream gives an empty array.
    for (int64_t i = 0; i + 40 <= data.Size(); i += 40) {
        // A record holds four shape bytes, then eight 32-bit numbers at offsets 4 to 32, then
        // single bytes at 36, 37 and 38. Byte 39 is not shown. The offsets must keep step with the
        // loop's stride of 40.
        const uint8_t* r = p + i;
        a.push_back(TJsonObject()
                        .Set("LeftShape", r[0])
                        .Set("TopShape", r[1])
                        .Set("RightShape", r[2])
                        .Set("BottomShape", r[3])
                        .Set("X", I32At(r + 4))
                        .Set("Y", I32At(r + 8))
                        .Set("HomeX", I32At(r + 12))
                        .Set("HomeY", I32At(r + 16))
                        .Set("StartX", I32At(r + 20))
                        .Set("StartY", I32At(r + 24))
                        .Set("Width", I32At(r + 28))
                        .Set("Height", I32At(r + 32))
                        .Set("Rotation", r[36])
                        .Set("StartRotation", r[37])
                        .Set("Joined", r[38]));
    }
    return a;
}

// Gives binary fields one common form. The text printer later recognises that form by its size and
// crc32 members and puts it on a single line.
TJson PlainStream(const TMemoryStream& m) {
    return StreamJson(m);
}

// TypeData is cast to a plain byte so that it is written as a number. The picture data is shown in
// stream form, while the script is written out in full.
TJson BannerJson(const TBanner& b) {
    return TJsonObject()
        .Set("ID", b.ID)
        .Set("Name", Text(b.Name))
        .Set("Data", StreamJson(b.Data()))
        .Set("TypeData", static_cast<uint8_t>(b.TypeData))
        .Set("Width", b.Width())
        .Set("Height", b.Height())
        .Set("Left", b.Left)
        .Set("Top", b.Top)
        .Set("Interval", b.Interval)
        .Set("URL", Text(b.URL))
        .Set("EventID", b.EventID())
        .Set("Script", ScriptJson(b.Script()));
}

TJson BannersJson(const TBanners& banners) {
    TJson a = TJson::array();
    for (int32_t i = 0; i < banners.Count(); ++i)
        a.push_back(BannerJson(*banners.Items(i)));
    return a;
}

TJson BannerContainersJson(const TBannerContainerManager& containers) {
    TJson a = TJson::array();
    for (int32_t i = 0; i < containers.Count(); ++i) {
        const TBannerContainer& c = *containers.Items(i);
        // Only the IDs of the banners are listed; BannersJson writes the banners themselves, and
        // the IDs link the two lists.
        TJson items = TJson::array();
        for (int32_t k = 0; k < c.Count(); ++k)
            items.push_back(c.Items(k)->ID);
        a.push_back(TJsonObject()
                        .Set("ID", c.ID)
                        .Set("Name", Text(c.Name))
                        .Set("SkinID", c.SkinID)
                        .Set("Left", c.Left)
                        .Set("Top", c.Top)
                        .Set("Width", c.Width())
                        .Set("Height", c.Height())
                        .Set("Items", std::move(items)));
    }
    return a;
}

} // namespace

// Turns a loaded project into one JSON object without changing it. It stands outside the unnamed
// namespace and can therefore be called from other files. The key names matter beyond the JSON:
// HiddenFields, Meanings and Spelled look fields up by these exact words, so a renamed key loses
// its note, its spelled-out value or its hiding in the text form unless those tables are changed
// too.
TJson ProjectJson(const TJigsawProject2& p) {
    TJsonObject j;
    j.Set("Header", Text(p.Header));
    j.Set("Flags", p.Flags);
    j.Set("PieceTemplates", PlainStream(p.PieceTemplates));
    // Lists are built in a local array first and then moved into the object, which avoids copying
    // a large tree. The array must not be used after the move.
    TJson pictures = TJson::array();
    for (const auto& pic : p.Pictures)
        pictures.push_back(TJsonObject()
                               .Set("ID", pic->ID)
                               .Set("Name", Text(pic->Name))
                               .Set("Data", PlainStream(pic->Data))
                               .Set("Extension", pic->Extension));
    j.Set("Pictures", std::move(pictures));
    j.Set("EdgeColor", p.EdgeColor);
    j.Set("GuideOpacity", p.GuideOpacity);
    j.Set("GuideStyle", p.GuideStyle);
    j.Set("GuideColor", p.GuideColor);
    j.Set("HighScoreFileName", Text(p.HighScoreFileName));
    j.Set("SkinData", PlainStream(p.SkinData));
    j.Set("ShadeLevel", p.ShadeLevel);
    j.Set("PreviewScale", p.PreviewScale);

    j.Set("PieceScale", p.PieceScale);
    j.Set("SpareByte", p.SpareByte);
    j.Set("SpriteFlag", p.SpriteFlag);
    j.Set("SpriteColor", p.SpriteColor);
    j.Set("NumPiecesMin", p.NumPiecesMin);
    j.Set("NumPiecesMax", p.NumPiecesMax);
    j.Set("StoredGameOnSave", p.StoredGameOnSave);
    j.Set("PlayOrder", p.PlayOrder);
    j.Set("CountDown", p.CountDown);
    j.Set("TimeLimit", p.TimeLimit);
    j.Set("WindowMode", p.WindowMode);
    j.Set("PlayArea", TJsonObject()
                          .Set("Left", p.PlayArea.Left)
                          .Set("Top", p.PlayArea.Top)
                          .Set("Width", p.PlayArea.Width)
                          .Set("Height", p.PlayArea.Height)
                          .Set("Extension", p.PlayArea.Extension));
    j.Set("DefaultWallpaperMode", p.DefaultWallpaperMode);
    j.Set("Title", Text(p.Title));
    j.Set("Icon", PlainStream(p.Icon));
    j.Set("SoundOn", p.SoundOn);
    j.Set("Position", p.Position);
    j.Set("UseStoredShapes", p.UseStoredShapes);
    j.Set("NoRotation", p.NoRotation);
    j.Set("SpareFlag", p.SpareFlag);
    j.Set("SolidEdges", p.SolidEdges);
    j.Set("WallpaperIndex", p.WallpaperIndex);
    j.Set("StartSkinIndex", p.StartSkinIndex);
    j.Set("HtmlEntry", p.HtmlEntry);
    j.Set("HtmlShowList", p.HtmlShowList);
    j.Set("HtmlEntryPage", Text(p.HtmlEntryPage));
    j.Set("HtmlWidth", p.HtmlWidth);
    j.Set("HtmlHeight", p.HtmlHeight);

    TJson sounds = TJson::array();
    for (const auto& s : p.Sounds)
        sounds.push_back(TJsonObject()
                             .Set("ID", s->ID)
                             .Set("Name", Text(s->Name))
                             .Set("Data", PlainStream(s->Data))
                             .Set("Extension", s->Extension));
    j.Set("Sounds", std::move(sounds));
    TJson groups = TJson::array();
    for (const auto& g : p.SoundGroups)
        groups.push_back(TJsonObject()
                             .Set("Group", g->Group)
                             .Set("SoundIDs", IDs(g->SoundIDs))
                             .Set("Extension", g->Extension));
    j.Set("SoundGroups", std::move(groups));
    TJson formats = TJson::array();
    for (int32_t i = 0; i < p.SoundFormats.Count(); ++i)
        formats.push_back(TJsonObject()
                              .Set("SoundID", p.SoundFormats.Items(i)->SoundID)
                              .Set("Format", p.SoundFormats.Items(i)->Format));
    j.Set("SoundFormats", std::move(formats));
    j.Set("Splash", TJsonObject().Set("Data", PlainStream(p.Splash.Data())).Set("Empty", p.Splash.Empty()));
    // The stored game appears twice: Data gives the stream as a whole, and Records decodes the
    // same bytes piece by piece. PictureLayouts below does the same for each of its entries.
    j.Set("StoredGame", TJsonObject()
                            .Set("Columns", p.StoredGame.Columns)
                            .Set("Rows", p.StoredGame.Rows)
                            .Set("Data", PlainStream(p.StoredGame.Data))
                            .Set("Extension", p.StoredGame.Extension)
                            .Set("Records", RecordsJson(p.StoredGame.Data)));
    TJson legacy = TJson::array();
    for (const auto& m : p.LegacyMenus)
        legacy.push_back(TJsonObject()
                             .Set("Caption", Text(m->Caption))
                             .Set("Hint", Text(m->Hint))
                             .Set("Kind", m->Kind)
                             .Set("Extension", m->Extension));
    j.Set("LegacyMenus", std::move(legacy));
    j.Set("Menus", MenusJson(p.Menus));
    TJson ranges = TJson::array();
    for (const auto& r : p.PieceRanges)
        ranges.push_back(TJsonObject()
                             .Set("PictureID", r->PictureID)
                             .Set("Min", r->Min)
                             .Set("Max", r->Max)
                             .Set("StoreLayout", r->StoreLayout)
                             .Set("Extension", r->Extension));
    j.Set("PieceRanges", std::move(ranges));
    TJson layouts = TJson::array();
    for (const auto& l : p.PictureLayouts)
        layouts.push_back(TJsonObject()
                              .Set("PictureID", l->PictureID)
                              .Set("Columns", l->Columns)
                              .Set("Rows", l->Rows)
                              .Set("Data", PlainStream(l->Data))
                              .Set("Extension", l->Extension)
                              .Set("Records", RecordsJson(l->Data)));
    j.Set("PictureLayouts", std::move(layouts));
    j.Set("PreviewColumns", p.PreviewColumns);
    j.Set("PreviewRows", p.PreviewRows);
    j.Set("PreviewImage", PlainStream(p.PreviewImageData));
    j.Set("LegacySkinData", PlainStream(p.LegacySkinData));
    TJson buttons = TJson::array();
    for (const auto& b : p.SkinButtonDefs)
        buttons.push_back(TJsonObject()
                              .Set("ID", b->ID)
                              .Set("Left", b->Left)
                              .Set("Top", b->Top)
                              .Set("NormalImage", PlainStream(b->NormalImage))
                              .Set("HotImage", PlainStream(b->HotImage))
                              .Set("DownImage", PlainStream(b->DownImage))
                              .Set("ExtraImage", PlainStream(b->ExtraImage))
                              .Set("Width", b->Width)
                              .Set("Height", b->Height)
                              .Set("Command", b->Command)
                              .Set("Reserved", b->Reserved));
    j.Set("SkinButtonDefs", std::move(buttons));
    TJson skins = TJson::array();
    for (const auto& k : p.Skins)
        skins.push_back(TJsonObject()
                            .Set("ID", k->ID)
                            .Set("Mode", k->Mode)
                            .Set("Bitmap", PlainStream(k->Bitmap))
                            .Set("Reserved", k->Reserved)
                            .Set("ButtonIDs", IDs(k->ButtonIDs))
                            .Set("AreaLeft", k->AreaLeft)
                            .Set("AreaTop", k->AreaTop)
                            .Set("AreaWidth", k->AreaWidth)
                            .Set("AreaHeight", k->AreaHeight)
                            .Set("AreaExtension", k->AreaExtension)
                            .Set("Tail", k->Tail));
    j.Set("Skins", std::move(skins));
    j.Set("AboutImage", PlainStream(p.AboutImage));
    TJson walls = TJson::array();
    for (const auto& w : p.WallpaperSettings)
        walls.push_back(TJsonObject()
                            .Set("PictureID", w->PictureID)
                            .Set("Mode", w->Mode)
                            .Set("Reserved", w->Reserved)
                            .Set("Extension", w->Extension));
    j.Set("WallpaperSettings", std::move(walls));
    // Three levels are nested here: the groups, their actions, and the scripts that ActionJson
    // adds to each action.
    TJson actionGroups = TJson::array();
    for (const auto& g : p.ActionGroups) {
        TJson actions = TJson::array();
        for (int32_t i = 0; i < g->ActionCount(); ++i)
            actions.push_back(ActionJson(g->Actions(i)));
        actionGroups.push_back(
            TJsonObject().Set("Caption", Text(g->Caption)).Set("Actions", std::move(actions)));
    }
    j.Set("ActionGroups", std::move(actionGroups));
    TJson shapes = TJson::array();
    for (const auto& s : p.PieceShapes)
        shapes.push_back(TJsonObject().Set("PictureID", s->PictureID).Set("Shapes", IDs(s->Shapes)));
    j.Set("PieceShapes", std::move(shapes));
    // Banners and BannerContainers are held through pointers, and both must be set before this is
    // called.
    j.Set("Banners", BannersJson(*p.Banners));
    j.Set("BannerContainers", BannerContainersJson(*p.BannerContainers));
    TJson areas = TJson::array();
    for (const auto& a : p.TextAreaDefs)
        areas.push_back(TJsonObject()
                            .Set("ID", a->ID)
                            .Set("SkinID", a->SkinID)
                            .Set("Data", PlainStream(a->Data))
                            .Set("Font", TJsonObject()
                                             .Set("Name", Text(a->Font.Name))
                                             .Set("Height", a->Font.Height)
                                             .Set("Size", a->Font.Size)
                                             .Set("Style", a->Font.Style)
                                             .Set("Color", a->Font.Color))
                            .Set("Transparent", a->Transparent)
                            .Set("Width", a->Width)
                            .Set("Height", a->Height)
                            .Set("Left", a->Left)
                            .Set("Top", a->Top)
                            .Set("BackColor", a->BackColor)
                            .Set("Spare", a->Spare));
    j.Set("TextAreaDefs", std::move(areas));
    TJson buttonScripts = TJson::array();
    for (const auto& b : p.ButtonScripts)
        buttonScripts.push_back(TJsonObject()
                                    .Set("ID", b->ID)
                                    .Set("ButtonID", b->ButtonID)
                                    .Set("Script", ScriptJson(*b->Script))
                                    .Set("Reserved", b->Reserved));
    j.Set("ButtonScripts", std::move(buttonScripts));
    j.Set("StartAction", ActionJson(p.StartAction));
    j.Set("ExitAction", ActionJson(p.ExitAction));
    j.Set("WinAction", ActionJson(p.WinAction));

    // These counters are copied as they stand and not worked out here. A caller that changes the
    // picture list must count again first, as ExecutableView does.
    j.Set("WallpaperCount", p.WallpaperCount);
    j.Set("PuzzleCount", p.PuzzleCount);
    j.Set("IndexesLoaded", p.IndexesLoaded);
    j.Set("SkippedSections", p.SkippedSections);
    // The return goes through the builder's conversion to TJson.
    return j;
}

namespace {

// The JSON class name of an exception: its own class, "Exception" for the
// general one.
std::string ExceptionClassName(const std::exception& e) {
    // On a reference to a polymorphic class, typeid gives the class of the object actually thrown,
    // not std::exception.
    const std::type_info& type = typeid(e);
    // Compares exact types, so a class derived from std::runtime_error keeps its own name and only
    // the two base classes become "Exception".
    if (type == typeid(std::runtime_error) || type == typeid(std::exception)) return "Exception";
    int status = 0;
    // The demangler returns a buffer from malloc, so the pointer frees it with std::free and not
    // with delete.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    // If demangling fails, the raw type name is used, so there is still a name to report.
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Tests the two header bytes of a zlib stream: the low four bits of the first must be 8, for
// deflate, and both bytes read as one big-endian number must divide by 31. For 78 9C that is 30876
// = 31 * 996. Other data can pass by chance, so the callers check something more.
bool StartsWithZlib(const uint8_t* p, size_t n) {
    return n >= 2 && (p[0] & 0x0F) == 8 && ((p[0] << 8) | p[1]) % 31 == 0;
}

// Accepts both package forms. The marked form is known by its first two bytes and a length of at
// least 8. The older one has to be decompressed in full before its start can be compared, which
// makes this a costly test for a large file.
bool IsPackage(const std::vector<uint8_t>& b) {
    if (b.size() >= 8 && b[0] == 0xAD && b[1] == 0xDE) return true;
    // The older form: the whole file is the compressed body.
    if (!StartsWithZlib(b.data(), b.size())) return false;
    // The zlib header alone proves little, so the body is unpacked and its signature compared as
    // well.
    TMemoryStream in(b), out;
    StreamFunc().DecompressStream(in, out);
    // The signature is the byte 3 followed by the letters PZZ. The escape ends before P because P
    // is no hex digit. The size test keeps memcmp from reading past a short result.
    return out.Size() >= 4 && std::memcmp(out.Memory(), "\x03PZZ", 4) == 0;
}

// The first 4 bytes must hold the length of everything after them: a file of 1004 bytes has to
// start with 1000. Both sides are compared as signed 64-bit numbers, so a negative prefix simply
// does not match. The size test comes first, since it makes the prefix and the two zlib bytes
// readable.
bool IsTemplateLibrary(const std::vector<uint8_t>& b) {
    return b.size() >= 6 && int64_t(I32At(b.data())) == int64_t(b.size()) - 4 &&
           StartsWithZlib(b.data() + 4, b.size() - 4);
}

// An executable is recognised by its last 4 bytes, which must be one of two trailer marks, and not
// by how it begins. A file shorter than 16 bytes is turned away before its tail is read.
bool IsExecutable(const std::vector<uint8_t>& b) {
    if (b.size() < 16) return false;
    uint32_t tail;
    std::memcpy(&tail, b.data() + b.size() - 4, 4);
    return tail == PackageMagic || tail == ExtraImagesMagic;
}

// Loads the bytes into a fresh project and shows it. A loading error is not caught here; it goes
// up to RunInspect, which reports it.
TJson PackageView(const std::vector<uint8_t>& bytes) {
    TJigsawProject2 project;
    project.LoadFromBytes(bytes);
    return ProjectJson(project);
}

// Loads the library into an empty piece collection, with no picture set and nothing cut, and shows
// its cell sizes and templates.
TJson TemplateLibraryView(const std::vector<uint8_t>& bytes) {
    TQXJigsawPieceCollection library;
    TMemoryStream s(bytes);
    library.LoadFromStream(s);
    TJson sizes = TJson::array();
    // A cell size becomes a plain list of two numbers, which IsLeaf lets the text form print on
    // one line.
    for (const auto& g : library.GridSizes)
        sizes.push_back(TJson::array({g.Width, g.Height}));
    TJson templates = TJson::array();
    for (int i = 0; i < library.TemplateCount(); ++i) {
        // Each template has two images, so ImageSize and ImageData are lists of two, in the same
        // order.
        const TQXPieceTemplate& t = library.Template(i);
        templates.push_back(
            TJsonObject()
                .Set("Width", t.Width)
                .Set("Height", t.Height)
                .Set("Vertical", t.Vertical)
                .Set("GridIndex", t.GridIndex)
                .Set("ImageSize", TJson::array({t.ImageSize[0], t.ImageSize[1]}))
                .Set("ImageData", TJson::array({StreamJson(t.ImageData[0]), StreamJson(t.ImageData[1])})));
    }
    return TJsonObject().Set("GridSizes", std::move(sizes)).Set("Templates", std::move(templates));
}

// Shows the executable in steps: whether a package is found in it, what LocatePackage returns, the
// extra images, the file with its package stripped, and last the project with the extra images
// merged in. It takes the file name and not the bytes, because the functions it calls work from
// the name.
TJson ExecutableView(const std::string& fileName) {
    TJsonObject j;
    // These two buffers serve only this first search. Everything shown further down comes from the
    // buffers that LocatePackage returns.
    TMemoryStream package, extra;
    bool found = FindEmbeddedPackage(fileName, package, extra);
    j.Set("FindEmbeddedPackage", found);
    // The second argument is left empty, so only the file name is given to the search.
    TPackageSource source = LocatePackage(fileName, {});
    const char* kind = source.Kind == TPackageKind::Embedded          ? "Embedded"
                       : source.Kind == TPackageKind::CommandLineFile ? "CommandLineFile"
                                                                      : "None";
    j.Set("LocatePackage", TJsonObject()
                               .Set("Kind", kind)
                               .Set("PackageBuffer", StreamJson(*source.PackageBuffer))
                               .Set("ExtraBuffer", StreamJson(*source.ExtraBuffer)));
    // Read before the test for a missing package, so the list of extra images is part of the
    // result even without a project.
    TExtJigsawImages images;
    images.LoadFromStream(*source.ExtraBuffer);
    TJson list = TJson::array();
    for (int32_t i = 0; i < images.Count(); ++i) {
        const TExtJigsawImage& image = images.Items(i);
        list.push_back(TJsonObject()
                           .Set("ImageID", image.ImageID)
                           .Set("ImgType", image.ImgType)
                           .Set("ImgFormat", image.ImgFormat)
                           .Set("Stream", StreamJson(image.Stream())));
    }
    j.Set("ExtraImages", std::move(list));
    j.Set("BarePlayer", StreamJson(StripPackage(fileName)));
    // A player without a package (an empty extra-images block, a trailer
    // that points nowhere) has nothing to show as a project.
    if (source.Kind == TPackageKind::None) return j;
    TJigsawProject2 project;
    // Loading must start at the first byte, wherever the steps above left the position.
    source.PackageBuffer->SetPosition(0);
    project.LoadFromStream(*source.PackageBuffer);
    // Comes after loading, because the images are merged into the pictures that the package
    // brought along.
    project.Assign(images);
    // The merge changes the picture list: count again.
    project.PuzzleCount = project.PuzzlePictureCount();
    // Has to be cleared first, since the loop adds to it: with 3 wallpapers already counted and
    // still in the list, the result would otherwise be 6.
    project.WallpaperCount = 0;
    for (const auto& pic : project.Pictures)
        if (IsWallpaperID(pic->ID)) ++project.WallpaperCount;
    j.Set("Project", ProjectJson(project));
    return j;
}

// The text form is for people: working and reserved fields are left out,
// coded values spelled out, and a field's meaning follows it after "#".
// --json shows every field as it is.
const std::set<std::string>& HiddenFields() {
    // Built on the first call and kept, so the returned reference stays valid. Names are matched
    // at every depth: "Extension" hides that field in pictures and sounds alike, along with
    // anything nested under it.
    static const std::set<std::string> hidden = {"Extension", "Reserved", "Spare",         "SpareByte",
                                                 "SpareFlag", "Tail",     "AreaExtension", "IndexesLoaded"};
    return hidden;
}

const std::map<std::string, std::string>& Meanings() {
    // Notes are looked up by the bare field name, not by its path, so a field of the same name
    // elsewhere in the tree gets the same note. A field that is not listed is printed without one.
    static const std::map<std::string, std::string> meanings = {
        {"Header", "format signature"},
        {"PieceTemplates", "edge templates the pieces are cut along"},
        {"Pictures", "puzzle pictures (IDs 1 to 65535) and wallpapers"},
        {"GuideOpacity", "opacity of the guide picture"},
        {"GuideStyle", "how the guide picture is drawn"},
        {"GuideColor", "colour of the guide"},
        {"HighScoreFileName", "file of the high-score table"},
        {"SkinData", "skin settings"},
        {"ShadeLevel", "bevel shading, 0 strongest to 7 faintest"},
        {"PreviewScale", "size of the preview window in tenths of the picture"},
        {"PieceScale", "piece size factor"},
        {"SpriteFlag", "piece sprite option"},
        {"SpriteColor", "piece sprite colour"},
        {"NumPiecesMin", "fewest pieces, package-wide (-1: by PieceScale)"},
        {"NumPiecesMax", "most pieces, package-wide (-1: by PieceScale)"},
        {"StoredGameOnSave", "a game cut and dealt is stored when the package is written"},
        {"CountDown", "the clock counts down from TimeLimit"},
        {"TimeLimit", "seconds"},
        {"PlayArea", "playing area of the ordinary window"},
        {"DefaultWallpaperMode", "0 top-left, 1 centred, 2 tiled, 3 stretched"},
        {"Title", "window title"},
        {"Icon", "window icon"},
        {"SoundOn", "sound effects on at start"},
        {"Position", "where the window opens (4: centred)"},
        {"UseStoredShapes", "pieces keep the shapes stored in the package"},
        {"NoRotation", "pieces are never turned"},
        {"SolidEdges", "flat piece outlines instead of bevels"},
        {"WallpaperIndex", "index in Pictures of the wallpaper shown"},
        {"StartSkinIndex", "index in Skins of the skin used at start"},
        {"HtmlEntry", "a new high score's name is asked for on HtmlEntryPage"},
        {"HtmlShowList", "the high-score page follows it"},
        {"Sounds", "sound files"},
        {"SoundGroups", "sound events and the sounds they play"},
        {"SoundFormats", "format of each sound"},
        {"Splash", "picture shown while the pieces are cut"},
        {"StoredGame", "a game stored in the package, cut and dealt"},
        {"LegacyMenus", "menus of an older format"},
        {"Menus", "the menu tree"},
        {"PieceRanges", "piece-count range of each picture"},
        {"PictureLayouts", "games stored for single pictures"},
        {"PreviewColumns", "grid of the first picture, for the thumbnail"},
        {"PreviewImage", "thumbnail of the first picture"},
        {"LegacySkinData", "skin of an older format"},
        {"SkinButtonDefs", "skin buttons"},
        {"Skins", "window skins"},
        {"AboutImage", "picture of the About box"},
        {"WallpaperSettings", "display mode of each wallpaper"},
        {"ActionGroups", "named groups of actions"},
        {"PieceShapes", "edge shapes of the pieces of every picture"},
        {"Banners", "rotating banner pictures"},
        {"BannerContainers", "places of banners on skins"},
        {"TextAreaDefs", "text areas of skins (the clock)"},
        {"ButtonScripts", "what each skin button runs"},
        {"StartAction", "run when the game starts"},
        {"ExitAction", "run when the game ends"},
        {"WinAction", "run when a puzzle is solved"},
        {"WallpaperCount", "counted when loaded"},
        {"PuzzleCount", "counted when loaded"},
        {"SkippedSections", "the package holds sections this version does not know"},
        {"FindEmbeddedPackage", "the file carries a package"},
        {"LocatePackage", "what the player finds when it starts"},
        {"ExtraImages", "pictures that replace the puzzle pictures"},
        {"BarePlayer", "the player without its package"},
        {"Project", "the package"},
        {"GridSizes", "cell sizes [width, height]"},
        {"Templates", "edge templates"},
    };
    return meanings;
}

// Coded values spelled out; "" for a value shown as it is.
std::string Spelled(const std::string& key, const TJson& v) {
    // Handled before the integer test, so the stored value does not matter for this key and is not
    // shown in the text form.
    if (key == "EdgeColor") return "not stored (solid edges use the system's workspace colour)";
    // Only whole numbers can be codes. JSON booleans do not count as integers, so they are shown
    // as they are.
    if (!v.is_number_integer()) return "";
    const int64_t n = v.get<int64_t>();
    // Keeps the number in front of the words: PlayOrder 2 becomes "2 (random)". A code that is not
    // listed gives "", which makes Scalar print the bare number.
    const auto pick = [&](std::initializer_list<std::pair<int64_t, const char*>> names) -> std::string {
        for (const auto& [value, name] : names)
            if (value == n) return std::to_string(n) + " (" + name + ")";
        return "";
    };
    // The bits do not all point the same way: the two Off bits mean "off" when set, while the two
    // Visible bits mean "shown" when set. With none of them set the line says high scores on, drag
    // mode on, guide hidden and preview hidden.
    if (key == "Flags") {
        return std::to_string(n) + " (high scores " + (n & pfHighScoresOff ? "off" : "on") + ", drag mode " +
               (n & pfDragModeOff ? "off" : "on") + ", guide " + (n & pfGuideVisible ? "shown" : "hidden") +
               ", preview " + (n & pfPreviewVisible ? "shown" : "hidden") + ")";
    }
    if (key == "PlayOrder") return pick({{0, "the player chooses"}, {1, "sequential"}, {2, "random"}});
    if (key == "WindowMode")
        return pick({{15, "window with menu and status bar"},
                     {20, "window with menu and status bar"},
                     {21, "window with menu and status bar"},
                     {19, "skinned window"},
                     {49, "full screen"},
                     {50, "full screen"}});
    // Matches the key Format only, so the ImgFormat of an extra image stays a plain number.
    if (key == "Format") return pick({{0, "none"}, {1, "WAV"}, {2, "MIDI"}, {3, "WMA"}, {4, "MP3"}});
    if (key == "Group")
        return pick({{0, "music"},
                     {1, "open puzzle"},
                     {2, "new puzzle"},
                     {3, "solution"},
                     {4, "quit"},
                     {5, "lose"},
                     {6, "win"},
                     {7, "join"},
                     {8, "rotate"},
                     {9, "pick"}});
    return "";
}

// Asks for exactly these two members, so that a larger object which happens to contain both is
// still printed field by field.
bool IsStream(const TJson& v) {
    return v.is_object() && v.size() == 2 && v.contains("size") && v.contains("crc32");
}

// Tries the spelled-out code first, then the stream form, and falls back to plain JSON. Items of a
// list are passed with an empty key, which matches no code, so they are never spelled out. The
// crc32 member must be a string and size a number, or the conversion throws.
std::string Scalar(const std::string& key, const TJson& v) {
    const std::string spelled = Spelled(key, v);
    if (!spelled.empty()) return spelled;
    if (IsStream(v))
        return std::to_string(v["size"].get<int64_t>()) + " bytes, crc32 " + v["crc32"].get<std::string>();
    return DumpJson(v, 0);
}

// Decides whether a value fits on one line. A list counts as a leaf if none of its items is an
// object or a list: [12, 30] does, and so does an empty list. A list of streams does not, so each
// stream gets a line of its own.
bool IsLeaf(const TJson& v) {
    if (v.is_object()) return IsStream(v);
    if (v.is_array())
        return std::none_of(v.begin(), v.end(), [](const TJson& i) { return i.is_structured(); });
    return true;
}

// One "key: value  # meaning" line per field, nested fields indented.
void PrintText(const TJson& value, const std::string& indent, std::string& out) {
    // The label is what gets printed, and the key is what the tables are searched for. They differ
    // for list items, which are labelled by index and carry an empty key, so they have no note.
    const auto line = [&](const std::string& label, const std::string& key, const TJson& v) {
        auto meaning = Meanings().find(key);
        const std::string note = meaning == Meanings().end() ? "" : "  # " + meaning->second;
        // A value with a spelled-out text also stays on one line, whatever its type, and is not
        // opened up.
        if (IsLeaf(v) || !Spelled(key, v).empty()) {
            out += indent + label + " " + Scalar(key, v) + note + "\n";
        } else {
            out += indent + label + (v.is_array() && v.empty() ? " []" : "") + note + "\n";
            PrintText(v, indent + "  ", out);
        }
    };
    if (value.is_object()) {
        // Hidden fields are dropped here and nowhere else; the JSON tree still holds them.
        for (const auto& [k, v] : value.items())
            if (!HiddenFields().count(k)) line(k + ":", k, v);
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i) {
            const TJson& v = value[i];
            // Simple items follow their index directly, while structured ones get a heading with
            // their fields below it.
            if (IsLeaf(v))
                out += indent + "[" + std::to_string(i) + "] " + Scalar("", v) + "\n";
            else
                line("[" + std::to_string(i) + "]", "", v);
        }
    } else {
        // Reached only when the whole value is a single scalar, because nested leaves are already
        // printed by the line helper.
        out += indent + Scalar("", value) + "\n";
    }
}

// Recognises the file by its content, builds a JSON tree for it and prints that tree as JSON or as
// text. It returns 0 when something was shown and 1 when reading or decoding failed. Saved games
// and high-score files take a shorter way and bring their own output.
int RunInspect(const std::vector<std::string>& args) {
    std::string fileName;
    bool json = false;
    // The option and the file name may come in either order. A second name or an unknown option
    // gives the usage message, which is thrown to the caller and does not go through report.
    for (const auto& a : args) {
        if (a == "--json")
            json = true;
        else if (fileName.empty() && (a.empty() || a[0] != '-'))
            fileName = a;
        else
            throw std::runtime_error("usage: velmora-pack inspect FILE [--json]");
    }
    if (fileName.empty()) throw std::runtime_error("usage: velmora-pack inspect FILE [--json]");
    // With --json the error goes to stdout as JSON, so a program reading the output gets JSON
    // there in this case too. Otherwise it goes to stderr with the file name. The 1 it returns
    // becomes the result of the command.
    auto report = [&](const std::exception& e) {
        if (json) {
            std::printf("%s\n", DumpJson(ErrorJson(ExceptionClassName(e), e.what())).c_str());
        } else {
            std::fprintf(stderr, "velmora-pack: %s: %s (%s)\n", fileName.c_str(), e.what(),
                         ExceptionClassName(e).c_str());
        }
        return 1;
    };
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadFileBytes(fileName);
    } catch (const std::exception& e) {
        return report(e);
    }
    TJson result;
    try {
        TDataFileKind data = DetectDataFile(bytes);
        // The order matters. Tests on a few bytes at the end or the start come first, and the
        // package test that may have to decompress the whole file comes last. An executable is
        // tried before the rest because it is known by its tail, whatever its first bytes look
        // like.
        if (IsExecutable(bytes)) {
            result = ExecutableView(fileName);
        } else if (bytes.size() >= 2 && bytes[0] == 0xAD && bytes[1] == 0xDE) {
            // Here the two marker bytes are enough, without the length that IsPackage asks for. A
            // marked file that is too short therefore reaches the loader instead of being called
            // unknown.
            result = PackageView(bytes);
        } else if (data != TDataFileKind::Unknown) {
            // Saved games and high-score files print themselves.
            bool saved = data == TDataFileKind::SavedGame;
            // The four functions return finished text, so nothing is put in result and the branch
            // returns by itself.
            std::string text = json ? (saved ? SavedGameJson(bytes) : HighScoreJson(bytes))
                                    : (saved ? SavedGameText(bytes) : HighScoreText(bytes));
            std::fputs(text.c_str(), stdout);
            // Adds a line end only where the text lacks one, and prints nothing more for an empty
            // text.
            if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
            return 0;
        } else if (IsTemplateLibrary(bytes))
            result = TemplateLibraryView(bytes);
        else if (IsPackage(bytes))
            result = PackageView(bytes);
        else
            throw std::runtime_error(
                "not a package, game executable, saved game, high-score file or template library");
    } catch (const std::exception& e) {
        return report(e);
    }
    if (json) {
        std::printf("%s\n", DumpJson(result).c_str());
    } else {
        // The text is collected completely before it is written, so an error while building it
        // leaves no half-printed listing on stdout.
        std::string out;
        PrintText(result, "", out);
        std::fputs(out.c_str(), stdout);
    }
    return 0;
}

// As with the cut command, initialising the constant does the registering, and RunInspect is
// reached through the pointer given here.
const bool registered = RegisterPackCommand(
    {"inspect", "inspect FILE [--json]",
     "shows everything in a package, game executable, saved game, high-score file or template library",
     &RunInspect});

} // namespace
