// velmora-pack inspect FILE [--json]: recognises a package, a game
// executable, a saved game, a high-score file and a template library by
// their content and prints everything in it.
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "PackCommands.h"
#include "PackJson.h"
#include "framework/uQXStreamFunc.h"
#include "examine_data.h"
#include "package/uBanners.h"
#include "package/uExeOutput.h"
#include "package/uExecData.h"
#include "package/uExtImgs.h"
#include "package/uPackageContainer.h"
#include "pieces/uQXJigsawCreator.h"

namespace {

int32_t I32At(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

TJson IDs(const std::vector<uint32_t>& ids) {
    TJson a = TJson::Array();
    for (uint32_t id : ids)
        a.Push(id);
    return a;
}

TJson ScriptJson(const TScriptItem& script) {
    TJson params = TJson::Array();
    for (int32_t i = 0; i < script.Parameter().Count(); ++i) {
        const TScriptParameterEntry& e = script.Parameter().Items(i);
        TJson data;
        if (e.Kind == spkInteger && e.Size() == 4)
            data = TJson(static_cast<int64_t>(e.AsInteger()));
        else if (e.Kind == spkText)
            data = Text(e.AsText());
        else
            data = StreamJson(e.Data);
        params.Push(TJson::Object().Set("Kind", e.Kind).Set("Size", e.Size()).Set("Data", std::move(data)));
    }
    return TJson::Object().Set("ID", script.ID).Set("Parameter", std::move(params));
}

TJson ActionJson(const TActionItem& action) {
    TJson scripts = TJson::Array();
    for (int32_t i = 0; i < action.ScriptCount(); ++i)
        scripts.Push(ScriptJson(action.Scripts(i)));
    return TJson::Object()
        .Set("ID", action.ID())
        .Set("Caption", Text(action.Caption))
        .Set("Scripts", std::move(scripts));
}

TJson MenusJson(const TMenuList& list) {
    TJson a = TJson::Array();
    for (const auto& e : list)
        a.Push(TJson::Object()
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
    TJson a = TJson::Array();
    const uint8_t* p = data.Memory();
    for (int64_t i = 0; i + 40 <= data.Size(); i += 40) {
        const uint8_t* r = p + i;
        a.Push(TJson::Object()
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

TJson PlainStream(const TMemoryStream& m) {
    return StreamJson(m);
}

TJson BannerJson(const TBanner& b) {
    return TJson::Object()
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
    TJson a = TJson::Array();
    for (int32_t i = 0; i < banners.Count(); ++i)
        a.Push(BannerJson(*banners.Items(i)));
    return a;
}

TJson BannerContainersJson(const TBannerContainerManager& containers) {
    TJson a = TJson::Array();
    for (int32_t i = 0; i < containers.Count(); ++i) {
        const TBannerContainer& c = *containers.Items(i);
        TJson items = TJson::Array();
        for (int32_t k = 0; k < c.Count(); ++k)
            items.Push(c.Items(k)->ID);
        a.Push(TJson::Object()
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

TJson ProjectJson(const TJigsawProject2& p) {
    TJson j = TJson::Object();
    j.Set("Header", Text(p.Header));
    j.Set("Flags", p.Flags);
    j.Set("PieceTemplates", PlainStream(p.PieceTemplates));
    TJson pictures = TJson::Array();
    for (const auto& pic : p.Pictures)
        pictures.Push(TJson::Object()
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
    j.Set("PlayArea", TJson::Object()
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

    TJson sounds = TJson::Array();
    for (const auto& s : p.Sounds)
        sounds.Push(TJson::Object()
                        .Set("ID", s->ID)
                        .Set("Name", Text(s->Name))
                        .Set("Data", PlainStream(s->Data))
                        .Set("Extension", s->Extension));
    j.Set("Sounds", std::move(sounds));
    TJson groups = TJson::Array();
    for (const auto& g : p.SoundGroups)
        groups.Push(TJson::Object()
                        .Set("Group", g->Group)
                        .Set("SoundIDs", IDs(g->SoundIDs))
                        .Set("Extension", g->Extension));
    j.Set("SoundGroups", std::move(groups));
    TJson formats = TJson::Array();
    for (int32_t i = 0; i < p.SoundFormats.Count(); ++i)
        formats.Push(TJson::Object()
                         .Set("SoundID", p.SoundFormats.Items(i)->SoundID)
                         .Set("Format", p.SoundFormats.Items(i)->Format));
    j.Set("SoundFormats", std::move(formats));
    j.Set("Splash", TJson::Object().Set("Data", PlainStream(p.Splash.Data())).Set("Empty", p.Splash.Empty()));
    j.Set("StoredGame", TJson::Object()
                            .Set("Columns", p.StoredGame.Columns)
                            .Set("Rows", p.StoredGame.Rows)
                            .Set("Data", PlainStream(p.StoredGame.Data))
                            .Set("Extension", p.StoredGame.Extension)
                            .Set("Records", RecordsJson(p.StoredGame.Data)));
    TJson legacy = TJson::Array();
    for (const auto& m : p.LegacyMenus)
        legacy.Push(TJson::Object()
                        .Set("Caption", Text(m->Caption))
                        .Set("Hint", Text(m->Hint))
                        .Set("Kind", m->Kind)
                        .Set("Extension", m->Extension));
    j.Set("LegacyMenus", std::move(legacy));
    j.Set("Menus", MenusJson(p.Menus));
    TJson ranges = TJson::Array();
    for (const auto& r : p.PieceRanges)
        ranges.Push(TJson::Object()
                        .Set("PictureID", r->PictureID)
                        .Set("Min", r->Min)
                        .Set("Max", r->Max)
                        .Set("StoreLayout", r->StoreLayout)
                        .Set("Extension", r->Extension));
    j.Set("PieceRanges", std::move(ranges));
    TJson layouts = TJson::Array();
    for (const auto& l : p.PictureLayouts)
        layouts.Push(TJson::Object()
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
    TJson buttons = TJson::Array();
    for (const auto& b : p.SkinButtonDefs)
        buttons.Push(TJson::Object()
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
    TJson skins = TJson::Array();
    for (const auto& k : p.Skins)
        skins.Push(TJson::Object()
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
    TJson walls = TJson::Array();
    for (const auto& w : p.WallpaperSettings)
        walls.Push(TJson::Object()
                       .Set("PictureID", w->PictureID)
                       .Set("Mode", w->Mode)
                       .Set("Reserved", w->Reserved)
                       .Set("Extension", w->Extension));
    j.Set("WallpaperSettings", std::move(walls));
    TJson actionGroups = TJson::Array();
    for (const auto& g : p.ActionGroups) {
        TJson actions = TJson::Array();
        for (int32_t i = 0; i < g->ActionCount(); ++i)
            actions.Push(ActionJson(g->Actions(i)));
        actionGroups.Push(
            TJson::Object().Set("Caption", Text(g->Caption)).Set("Actions", std::move(actions)));
    }
    j.Set("ActionGroups", std::move(actionGroups));
    TJson shapes = TJson::Array();
    for (const auto& s : p.PieceShapes)
        shapes.Push(TJson::Object().Set("PictureID", s->PictureID).Set("Shapes", IDs(s->Shapes)));
    j.Set("PieceShapes", std::move(shapes));
    j.Set("Banners", BannersJson(*p.Banners));
    j.Set("BannerContainers", BannerContainersJson(*p.BannerContainers));
    TJson areas = TJson::Array();
    for (const auto& a : p.TextAreaDefs)
        areas.Push(TJson::Object()
                       .Set("ID", a->ID)
                       .Set("SkinID", a->SkinID)
                       .Set("Data", PlainStream(a->Data))
                       .Set("Font", TJson::Object()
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
    TJson buttonScripts = TJson::Array();
    for (const auto& b : p.ButtonScripts)
        buttonScripts.Push(TJson::Object()
                               .Set("ID", b->ID)
                               .Set("ButtonID", b->ButtonID)
                               .Set("Script", ScriptJson(*b->Script))
                               .Set("Reserved", b->Reserved));
    j.Set("ButtonScripts", std::move(buttonScripts));
    j.Set("StartAction", ActionJson(p.StartAction));
    j.Set("ExitAction", ActionJson(p.ExitAction));
    j.Set("WinAction", ActionJson(p.WinAction));

    j.Set("WallpaperCount", p.WallpaperCount);
    j.Set("PuzzleCount", p.PuzzleCount);
    j.Set("IndexesLoaded", p.IndexesLoaded);
    j.Set("SkippedSections", p.SkippedSections);
    return j;
}

namespace {

// The JSON class name of an exception: its own class, "Exception" for the
// general one.
std::string ExceptionClassName(const std::exception& e) {
    const std::type_info& type = typeid(e);
    if (type == typeid(std::runtime_error) || type == typeid(std::exception)) return "Exception";
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

bool StartsWithZlib(const uint8_t* p, size_t n) {
    return n >= 2 && (p[0] & 0x0F) == 8 && ((p[0] << 8) | p[1]) % 31 == 0;
}

bool IsPackage(const std::vector<uint8_t>& b) {
    if (b.size() >= 8 && b[0] == 0xAD && b[1] == 0xDE) return true;
    // The older form: the whole file is the compressed body.
    if (!StartsWithZlib(b.data(), b.size())) return false;
    TMemoryStream in(b), out;
    StreamFunc().DecompressStream(in, out);
    return out.Size() >= 4 && std::memcmp(out.Memory(), "\x03PZZ", 4) == 0;
}

bool IsTemplateLibrary(const std::vector<uint8_t>& b) {
    return b.size() >= 6 && int64_t(I32At(b.data())) == int64_t(b.size()) - 4 &&
           StartsWithZlib(b.data() + 4, b.size() - 4);
}

bool IsExecutable(const std::vector<uint8_t>& b) {
    if (b.size() < 16) return false;
    uint32_t tail;
    std::memcpy(&tail, b.data() + b.size() - 4, 4);
    return tail == PackageMagic || tail == ExtraImagesMagic;
}

TJson PackageView(const std::vector<uint8_t>& bytes) {
    TJigsawProject2 project;
    project.LoadFromBytes(bytes);
    return ProjectJson(project);
}

TJson TemplateLibraryView(const std::vector<uint8_t>& bytes) {
    TQXJigsawPieceCollection library;
    TMemoryStream s(bytes);
    library.LoadFromStream(s);
    TJson sizes = TJson::Array();
    for (const auto& g : library.GridSizes)
        sizes.Push(TJson::Array().Push(g.Width).Push(g.Height));
    TJson templates = TJson::Array();
    for (int i = 0; i < library.TemplateCount(); ++i) {
        const TQXPieceTemplate& t = library.Template(i);
        templates.Push(
            TJson::Object()
                .Set("Width", t.Width)
                .Set("Height", t.Height)
                .Set("Vertical", t.Vertical)
                .Set("GridIndex", t.GridIndex)
                .Set("ImageSize", TJson::Array().Push(t.ImageSize[0]).Push(t.ImageSize[1]))
                .Set("ImageData",
                     TJson::Array().Push(StreamJson(t.ImageData[0])).Push(StreamJson(t.ImageData[1]))));
    }
    return TJson::Object().Set("GridSizes", std::move(sizes)).Set("Templates", std::move(templates));
}

TJson ExecutableView(const std::string& fileName) {
    TJson j = TJson::Object();
    TMemoryStream package, extra;
    bool found = FindEmbeddedPackage(fileName, package, extra);
    j.Set("FindEmbeddedPackage", found);
    TPackageSource source = LocatePackage(fileName, {});
    const char* kind = source.Kind == TPackageKind::Embedded          ? "Embedded"
                       : source.Kind == TPackageKind::CommandLineFile ? "CommandLineFile"
                                                                      : "None";
    j.Set("LocatePackage", TJson::Object()
                               .Set("Kind", kind)
                               .Set("PackageBuffer", StreamJson(*source.PackageBuffer))
                               .Set("ExtraBuffer", StreamJson(*source.ExtraBuffer)));
    TExtJigsawImages images;
    images.LoadFromStream(*source.ExtraBuffer);
    TJson list = TJson::Array();
    for (int32_t i = 0; i < images.Count(); ++i) {
        const TExtJigsawImage& image = images.Items(i);
        list.Push(TJson::Object()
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
    source.PackageBuffer->SetPosition(0);
    project.LoadFromStream(*source.PackageBuffer);
    project.Assign(images);
    // The merge changes the picture list: count again.
    project.PuzzleCount = project.PuzzlePictureCount();
    project.WallpaperCount = 0;
    for (const auto& pic : project.Pictures)
        if (IsWallpaperID(pic->ID)) ++project.WallpaperCount;
    j.Set("Project", ProjectJson(project));
    return j;
}

// Plain-text form: one "key: value" line per field, nested fields indented.
void PrintText(const TJson& value, const std::string& indent, std::string& out) {
    auto scalar = [](const TJson& v) {
        if (v.IsObject() && v.Size() == 2 && v.Find("size") && v.Find("crc32"))
            return std::to_string(v.Find("size")->AsInt()) + " bytes, crc32 " + v.Find("crc32")->AsString();
        return v.Dump(0);
    };
    auto isLeaf = [&](const TJson& v) {
        if (v.IsObject()) return v.Size() == 2 && v.Find("size") && v.Find("crc32");
        if (v.IsArray()) {
            for (const auto& i : v.Items())
                if (i.IsObject() || i.IsArray()) return false;
            return true;
        }
        return true;
    };
    if (value.IsObject()) {
        for (const auto& [k, v] : value.Members()) {
            if (isLeaf(v)) {
                out += indent + k + ": " + scalar(v) + "\n";
            } else {
                out += indent + k + ":" + (v.IsArray() && v.Size() == 0 ? " []" : "") + "\n";
                PrintText(v, indent + "  ", out);
            }
        }
    } else if (value.IsArray()) {
        for (size_t i = 0; i < value.Items().size(); ++i) {
            const TJson& v = value.Items()[i];
            if (isLeaf(v)) {
                out += indent + "[" + std::to_string(i) + "] " + scalar(v) + "\n";
            } else {
                out += indent + "[" + std::to_string(i) + "]\n";
                PrintText(v, indent + "  ", out);
            }
        }
    } else {
        out += indent + scalar(value) + "\n";
    }
}

int RunInspect(const std::vector<std::string>& args) {
    std::string fileName;
    bool json = false;
    for (const auto& a : args) {
        if (a == "--json")
            json = true;
        else if (fileName.empty() && (a.empty() || a[0] != '-'))
            fileName = a;
        else
            throw std::runtime_error("usage: velmora-pack inspect FILE [--json]");
    }
    if (fileName.empty()) throw std::runtime_error("usage: velmora-pack inspect FILE [--json]");
    auto report = [&](const std::exception& e) {
        if (json) {
            std::printf("%s\n", ErrorJson(ExceptionClassName(e), e.what()).Dump().c_str());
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
        if (IsExecutable(bytes)) {
            result = ExecutableView(fileName);
        } else if (bytes.size() >= 2 && bytes[0] == 0xAD && bytes[1] == 0xDE) {
            result = PackageView(bytes);
        } else if (data != TDataFileKind::Unknown) {
            // Saved games and high-score files print themselves.
            bool saved = data == TDataFileKind::SavedGame;
            std::string text = json ? (saved ? SavedGameJson(bytes) : HighScoreJson(bytes))
                                    : (saved ? SavedGameText(bytes) : HighScoreText(bytes));
            std::fputs(text.c_str(), stdout);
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
        std::printf("%s\n", result.Dump().c_str());
    } else {
        std::string out;
        PrintText(result, "", out);
        std::fputs(out.c_str(), stdout);
    }
    return 0;
}

const bool registered = RegisterPackCommand(
    {"inspect", "inspect FILE [--json]",
     "shows everything in a package, game executable, saved game, high-score file or template library",
     &RunInspect});

} // namespace
