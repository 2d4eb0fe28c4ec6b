// velmora-pack create MANIFEST -o OUT: builds a package from a readable
// manifest (JSON; see docs/package-manifest.md). File names in the manifest
// are relative to the manifest's folder.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <zlib.h>

#include "PackCommands.h"
#include "PackJson.h"
#include "package/uBanners.h"
#include "package/uExecData.h"
#include "package/uPackageContainer.h"
#include "platform/BmpCodec.h"
#include "platform/DataPaths.h"
#include "platform/ImageCodec.h"
#include "platform/JpegCodec.h"

namespace fs = std::filesystem;

namespace {

// ---- PNG, read only: pictures may come as PNG and are stored as JPEG ----

uint32_t BE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

TBitmap32 DecodePng(const std::vector<uint8_t>& file, const std::string& name) {
    auto fail = [&](const std::string& what) -> TBitmap32 {
        throw std::runtime_error(name + ": PNG: " + what);
    };
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() < 8 || std::memcmp(file.data(), sig, 8) != 0) return fail("not a PNG file");
    size_t at = 8;
    uint32_t width = 0, height = 0;
    uint8_t depth = 0, colour = 0, interlace = 0;
    std::vector<uint8_t> idat, palette, trns;
    while (at + 12 <= file.size()) {
        uint32_t len = BE32(&file[at]);
        if (len > file.size() - at - 12) return fail("file is truncated");
        std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const uint8_t* d = &file[at + 8];
        if (type == "IHDR" && len >= 13) {
            width = BE32(d);
            height = BE32(d + 4);
            depth = d[8];
            colour = d[9];
            interlace = d[12];
        } else if (type == "PLTE") {
            palette.assign(d, d + len);
        } else if (type == "tRNS") {
            trns.assign(d, d + len);
        } else if (type == "IDAT") {
            idat.insert(idat.end(), d, d + len);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + len;
    }
    if (width == 0 || height == 0 ||
        TBitmap32::SizeWouldOverflow(int(std::min<uint32_t>(width, 1u << 30)),
                                     int(std::min<uint32_t>(height, 1u << 30))))
        return fail("bad picture size");
    if (interlace != 0) return fail("interlaced files are not supported; save it without interlacing");
    int channels = colour == 0   ? 1
                   : colour == 2 ? 3
                   : colour == 3 ? 1
                   : colour == 4 ? 2
                   : colour == 6 ? 4
                                 : 0;
    if (channels == 0 ||
        (depth != 8 && depth != 16 && !(colour == 3 && depth <= 8) && !(colour == 0 && depth < 8)))
        return fail("unsupported colour type or bit depth");
    size_t bitsPerPixel = size_t(channels) * depth;
    size_t stride = (size_t(width) * bitsPerPixel + 7) / 8;
    size_t bpp = std::max<size_t>(1, bitsPerPixel / 8);
    std::vector<uint8_t> raw((stride + 1) * height);
    uLongf rawLen = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &rawLen, idat.data(), static_cast<uLong>(idat.size())) != Z_OK ||
        rawLen != raw.size())
        return fail("damaged image data");
    std::vector<uint8_t> prev(stride, 0), cur(stride);
    TBitmap32 out(static_cast<int>(width), static_cast<int>(height));
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* line = &raw[y * (stride + 1)];
        uint8_t filter = line[0];
        for (size_t i = 0; i < stride; ++i) {
            uint8_t x = line[1 + i];
            int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                x = uint8_t(x + a);
                break;
            case 2:
                x = uint8_t(x + b);
                break;
            case 3:
                x = uint8_t(x + ((a + b) >> 1));
                break;
            case 4: {
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                x = uint8_t(x + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
                break;
            }
            default:
                return fail("damaged image data");
            }
            cur[i] = x;
        }
        for (uint32_t px = 0; px < width; ++px) {
            auto sample = [&](int ch) -> uint8_t {
                if (depth == 16) return cur[(size_t(px) * channels + ch) * 2];
                if (depth == 8) return cur[size_t(px) * channels + ch];
                size_t bit = size_t(px) * depth;
                uint8_t v = uint8_t((cur[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1));
                return colour == 3 ? v : uint8_t(v * 255 / ((1 << depth) - 1));
            };
            uint8_t r, g, b, alpha = 255;
            if (colour == 3) {
                uint8_t index = sample(0);
                if (size_t(index) * 3 + 2 >= palette.size()) return fail("palette index out of range");
                r = palette[index * 3];
                g = palette[index * 3 + 1];
                b = palette[index * 3 + 2];
                if (index < trns.size()) alpha = trns[index];
            } else if (colour == 0 || colour == 4) {
                r = g = b = sample(0);
                if (colour == 4) alpha = sample(1);
            } else {
                r = sample(0);
                g = sample(1);
                b = sample(2);
                if (colour == 6) alpha = sample(3);
            }
            out.SetPixel(int(px), int(y), Color32(r, g, b, alpha));
        }
        std::swap(prev, cur);
    }
    return out;
}

// ---- manifest reading ----

struct TContext {
    fs::path Base;
    std::vector<fs::path> Inputs; // everything read, so the output never replaces one
};

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<uint8_t> ReadInput(TContext& ctx, const std::string& name) {
    fs::path path = fs::path(name).is_absolute() ? fs::path(name) : ctx.Base / name;
    ctx.Inputs.push_back(path);
    try {
        return ReadFileBytes(path.string());
    } catch (const std::exception&) {
        throw std::runtime_error("cannot read \"" + path.string() + "\"");
    }
}

bool IsPng(const std::vector<uint8_t>& b) {
    return b.size() >= 8 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N';
}

TBitmap32 DecodeAny(const std::vector<uint8_t>& bytes, const std::string& name) {
    if (IsPng(bytes)) return DecodePng(bytes, name);
    try {
        return DecodeImage(bytes);
    } catch (const std::exception& e) {
        throw std::runtime_error(name + ": " + e.what());
    }
}

// A puzzle picture is stored as JPEG: JPEG files as they are, others
// re-encoded.
std::vector<uint8_t> PictureAsJpeg(const std::vector<uint8_t>& bytes, const std::string& name) {
    if (SniffImageFormat(bytes.data(), bytes.size()) == TImageFormat::ifJpeg) {
        DecodeAny(bytes, name); // refuse a damaged file now rather than in the game
        return bytes;
    }
    return EncodeJpeg(DecodeAny(bytes, name));
}

// A skin picture is stored as BMP.
std::vector<uint8_t> PictureAsBmp(const std::vector<uint8_t>& bytes, const std::string& name) {
    if (SniffImageFormat(bytes.data(), bytes.size()) == TImageFormat::ifBmp) return bytes;
    return EncodeBmp(DecodeAny(bytes, name), TBmpBitDepth::bd24);
}

void Put(TMemoryStream& m, const std::vector<uint8_t>& bytes) {
    m.Clear();
    if (!bytes.empty()) m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    m.SetPosition(0);
}

const TJson* Opt(const TJson& obj, const char* key) {
    if (!obj.IsObject())
        throw std::runtime_error(std::string("an object was expected around \"") + key + "\"");
    return obj.Find(key);
}

template <class T> T Get(const TJson& obj, const char* key, T fallback) {
    const TJson* v = Opt(obj, key);
    if (!v || v->IsNull()) return fallback;
    try {
        if constexpr (std::is_same_v<T, bool>)
            return v->AsBool();
        else if constexpr (std::is_same_v<T, std::string>)
            return v->AsString();
        else
            return static_cast<T>(v->AsInt());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("\"") + key + "\": " + e.what());
    }
}

std::string Text8(const TJson& obj, const char* key, const std::string& fallback = "") {
    const TJson* v = Opt(obj, key);
    if (!v || v->IsNull()) return fallback;
    try {
        return Utf8ToCp1252(v->AsString());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("\"") + key + "\": " + e.what());
    }
}

// "#RRGGBB" or a number in the platform form 0x00BBGGRR.
uint32_t Colour(const TJson& obj, const char* key, uint32_t fallback) {
    const TJson* v = Opt(obj, key);
    if (!v || v->IsNull()) return fallback;
    if (v->IsNumber()) return static_cast<uint32_t>(v->AsInt());
    const std::string& s = v->AsString();
    if (s.size() != 7 || s[0] != '#')
        throw std::runtime_error(std::string("\"") + key + "\": \"#RRGGBB\" expected");
    uint32_t rgb = static_cast<uint32_t>(std::stoul(s.substr(1), nullptr, 16));
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

const std::map<std::string, int32_t>& CommandNames() {
    static const std::map<std::string, int32_t> names = {
        {"none", -1},        {"open-saved-game", 1}, {"save-game", 2},         {"exit", 3},
        {"help", 4},         {"about", 5},           {"preview", 6},           {"auto-solve", 7},
        {"sound", 8},        {"select-skin", 9},     {"solve-one", 10},        {"open-hidden", 11},
        {"high-scores", 12}, {"html-page", 13},      {"play-picture", 14},     {"new-game", 15},
        {"exit-now", 16},    {"open", 17},           {"play-again", 18},       {"auto-solve-now", 19},
        {"clock", 20},       {"save-picture", 21},   {"write-executable", 22}, {"difficulty", 23},
        {"pause", 24},       {"mark-all", 25},       {"unmark-all", 26},       {"guide", 27},
        {"edges-only", 28}};
    return names;
}

int32_t Command(const TJson& obj, int32_t fallback) {
    const TJson* v = Opt(obj, "command");
    if (!v || v->IsNull()) return fallback;
    if (v->IsNumber()) return static_cast<int32_t>(v->AsInt());
    auto it = CommandNames().find(v->AsString());
    if (it == CommandNames().end()) throw std::runtime_error("unknown command \"" + v->AsString() + "\"");
    return it->second;
}

// A script: "command", then "text" (one text parameter), "number" (one
// integer parameter) or "parameters" (a list of strings and numbers).
void FillScript(const TJson& obj, TScriptItem& script, int32_t fallbackCommand) {
    script.ID = Command(obj, fallbackCommand);
    if (const TJson* t = Opt(obj, "text")) script.AddText(Utf8ToCp1252(t->AsString()));
    if (const TJson* n = Opt(obj, "number")) script.Parameter().AddInteger(static_cast<int32_t>(n->AsInt()));
    if (const TJson* list = Opt(obj, "parameters")) {
        if (!list->IsArray()) throw std::runtime_error("\"parameters\" must be a list");
        for (const auto& p : list->Items()) {
            if (p.IsNumber())
                script.Parameter().AddInteger(static_cast<int32_t>(p.AsInt()));
            else
                script.AddText(Utf8ToCp1252(p.AsString()));
        }
    }
}

void FillAction(const TJson* value, TActionItem& action) {
    if (!value) return;
    const TJson* scripts = value;
    if (value->IsObject()) {
        action.Caption = Text8(*value, "caption");
        scripts = Opt(*value, "scripts");
        if (!scripts) return;
    }
    if (!scripts->IsArray()) throw std::runtime_error("an action is a list of scripts");
    for (const auto& s : scripts->Items())
        FillScript(s, action.AddScript(), 0);
}

const TJson& List(const TJson& root, const char* key) {
    static const TJson empty = TJson::Array();
    const TJson* v = Opt(root, key);
    if (!v || v->IsNull()) return empty;
    if (!v->IsArray()) throw std::runtime_error(std::string("\"") + key + "\" must be a list");
    return *v;
}

void AddMenus(TJigsawProject2& p, const TJson& list, TMenuList& into, uint32_t parent) {
    for (const auto& m : list.Items()) {
        std::string caption = Text8(m, "caption");
        bool hasChildren = Opt(m, "children") != nullptr;
        std::string kind = Get<std::string>(m, "menu", "main");
        if (kind != "main" && kind != "popup") throw std::runtime_error("\"menu\" is \"main\" or \"popup\"");
        TMenuEntry& e = p.NewMenuEntry(Text8(m, "name", caption), caption, into, kind == "popup" ? 1 : 0,
                                       hasChildren ? 0 : -1, parent, Get<bool>(m, "visible", true));
        FillScript(m, *e.Script, hasChildren ? 0 : -1);
        if (hasChildren) AddMenus(p, List(m, "children"), e.Children, e.ID);
    }
}

uint8_t SoundFormatOf(const std::string& file) {
    std::string ext = Lower(fs::path(file).extension().string());
    if (ext == ".wav") return sfWAV;
    if (ext == ".mid" || ext == ".midi") return sfMIDI;
    if (ext == ".wma") return sfWMA;
    if (ext == ".mp3") return sfMP3;
    throw std::runtime_error("\"" + file + "\": sounds are .wav, .mid, .wma or .mp3 files");
}

int SoundGroupOf(const TJson& event) {
    static const std::map<std::string, int> names = {
        {"music", 0}, {"open-puzzle", 1}, {"new-puzzle", 2}, {"solution", 3}, {"quit", 4},
        {"lose", 5},  {"win", 6},         {"join", 7},       {"rotate", 8},   {"pick", 9}};
    if (event.IsNumber()) {
        int64_t g = event.AsInt();
        if (g < 0 || g > 9) throw std::runtime_error("sound groups are 0 to 9");
        return int(g);
    }
    auto it = names.find(event.AsString());
    if (it == names.end()) throw std::runtime_error("unknown sound event \"" + event.AsString() + "\"");
    return it->second;
}

// 32-bit pixels, top row first, as skin buttons store them.
std::vector<uint8_t> Pixels(const TBitmap32& b) {
    std::vector<uint8_t> out(size_t(b.Width()) * size_t(b.Height()) * 4);
    if (!out.empty()) std::memcpy(out.data(), b.Bits(), out.size());
    return out;
}

void Build(TJigsawProject2& p, const TJson& root, TContext& ctx) {
    p.Title = Text8(root, "title", p.Title);

    // Pictures and wallpapers.
    for (const auto& pic : List(root, "pictures").Items()) {
        std::string file = Get<std::string>(pic, "file", "");
        if (file.empty()) throw std::runtime_error("a picture needs \"file\"");
        TPictureRecord& r = p.AddPicture(pkPuzzle, Get<uint32_t>(pic, "id", 0));
        if (!IsPuzzlePictureID(r.ID) || r.ID == 0)
            throw std::runtime_error("puzzle picture IDs are 1 to 65535");
        r.Name = Text8(pic, "name", Utf8ToCp1252(file));
        Put(r.Data, PictureAsJpeg(ReadInput(ctx, file), file));
        TPieceRange& range = *p.FindPieceRange(r.ID);
        range.Min = Get<int32_t>(pic, "min", range.Min);
        range.Max = Get<int32_t>(pic, "max", range.Max);
        range.StoreLayout = Get<bool>(pic, "storeLayout", false) ? 1 : 0;
    }
    p.DefaultWallpaperMode = Get<int32_t>(root, "wallpaperMode", 0);
    for (const auto& w : List(root, "wallpapers").Items()) {
        std::string file = Get<std::string>(w, "file", "");
        if (file.empty()) throw std::runtime_error("a wallpaper needs \"file\"");
        TPictureRecord& r = p.AddPicture(pkWallpaper, 0);
        r.Name = Text8(w, "name", Utf8ToCp1252(file));
        std::vector<uint8_t> bytes = ReadInput(ctx, file);
        // The game shows BMP, JPEG and GIF wallpapers; anything else is made a JPEG.
        if (SniffImageFormat(bytes.data(), bytes.size()) == TImageFormat::ifUnknown)
            bytes = EncodeJpeg(DecodeAny(bytes, file));
        Put(r.Data, bytes);
        p.FindWallpaperSetting(r.ID)->Mode = Get<int32_t>(w, "mode", p.DefaultWallpaperMode);
    }

    // Sounds: IDs 1.. in manifest order; their formats from the extensions.
    uint32_t nextSound = 1;
    for (const auto& s : List(root, "sounds").Items()) {
        std::string file = Get<std::string>(s, "file", "");
        if (file.empty()) throw std::runtime_error("a sound needs \"file\"");
        auto record = std::make_unique<TSoundRecord>();
        record->ID = Get<uint32_t>(s, "id", nextSound);
        nextSound = std::max(nextSound, record->ID + 1);
        record->Name = Text8(s, "name", Utf8ToCp1252(file));
        Put(record->Data, ReadInput(ctx, file));
        p.SoundFormats.Add(static_cast<int32_t>(record->ID), SoundFormatOf(file));
        for (const auto& e : List(s, "events").Items())
            p.SoundGroups[size_t(SoundGroupOf(e))]->SoundIDs.push_back(record->ID);
        p.Sounds.push_back(std::move(record));
    }

    // Play settings.
    if (const TJson* play = Opt(root, "play")) {
        const TJson& g = *play;
        std::string order = Get<std::string>(g, "order", "choose");
        if (order == "choose")
            p.PlayOrder = 0;
        else if (order == "sequential")
            p.PlayOrder = 1;
        else if (order == "random")
            p.PlayOrder = 2;
        else
            throw std::runtime_error("\"order\" is \"choose\", \"sequential\" or \"random\"");
        p.PieceScale = Get<uint8_t>(g, "pieceScale", p.PieceScale);
        p.NumPiecesMin = Get<int32_t>(g, "piecesMin", p.NumPiecesMin);
        p.NumPiecesMax = Get<int32_t>(g, "piecesMax", p.NumPiecesMax);
        p.StoredGameOnSave = Get<bool>(g, "storedGame", false);
        p.CountDown = Get<bool>(g, "countDown", false);
        p.TimeLimit = Get<int32_t>(g, "timeLimit", 0);
        p.NoRotation = Get<bool>(g, "noRotation", false);
        p.SolidEdges = Get<bool>(g, "solidEdges", false);
        p.SoundOn = Get<bool>(g, "soundOn", true);
        p.UseStoredShapes = Get<bool>(g, "useStoredShapes", true) ? 1 : 0;
        int shade = Get<int>(g, "shadeLevel", 0), scale = Get<int>(g, "previewScale", 3);
        if (shade < 0 || shade > 7 || scale < 1 || scale > 7)
            throw std::runtime_error("\"shadeLevel\" is 0 to 7 and \"previewScale\" 1 to 7");
        p.ShadeLevel = uint8_t(shade);
        p.PreviewScale = uint8_t(scale);
        p.Flags = 0;
        if (!Get<bool>(g, "highScores", true)) p.Flags |= pfHighScoresOff;
        if (!Get<bool>(g, "dragMode", true)) p.Flags |= pfDragModeOff;
        if (Get<bool>(g, "guide", false)) p.Flags |= pfGuideVisible;
        if (Get<bool>(g, "preview", true)) p.Flags |= pfPreviewVisible;
        p.EdgeColor = Colour(g, "edgeColor", p.EdgeColor);
    }

    // Window.
    if (const TJson* window = Opt(root, "window")) {
        const TJson& w = *window;
        p.WindowMode = Get<uint16_t>(w, "mode", 15);
        p.Position = Get<uint8_t>(w, "position", 4);
        if (const TJson* area = Opt(w, "playArea")) {
            if (!area->IsArray() || area->Size() != 4)
                throw std::runtime_error("\"playArea\" is [left, top, width, height]");
            p.PlayArea = {int32_t(area->Items()[0].AsInt()), int32_t(area->Items()[1].AsInt()),
                          int32_t(area->Items()[2].AsInt()), int32_t(area->Items()[3].AsInt()), 0};
        }
        if (const TJson* icon = Opt(w, "icon")) Put(p.Icon, ReadInput(ctx, icon->AsString()));
        if (const TJson* about = Opt(w, "about")) Put(p.AboutImage, ReadInput(ctx, about->AsString()));
        if (const TJson* splash = Opt(w, "splash"))
            p.Splash.AssignJpeg(PictureAsJpeg(ReadInput(ctx, splash->AsString()), splash->AsString()));
        p.StartSkinIndex = Get<int32_t>(w, "startSkin", 0);
    }

    // Menus replace the default ones when given.
    if (Opt(root, "menus")) {
        p.Menus.clear();
        AddMenus(p, List(root, "menus"), p.Menus, 0);
    }

    // Skin buttons (by name), then skins that show them.
    std::map<std::string, uint32_t> buttonIDs;
    for (const auto& b : List(root, "skinButtons").Items()) {
        auto def = std::make_unique<TSkinButtonDef>();
        def->ID = p.NewSkinButtonID();
        std::string normal = Get<std::string>(b, "normal", "");
        if (normal.empty()) throw std::runtime_error("a skin button needs a \"normal\" picture");
        TBitmap32 n = DecodeAny(ReadInput(ctx, normal), normal);
        auto image = [&](const char* key) {
            std::string file = Get<std::string>(b, key, "");
            if (file.empty()) return Pixels(n);
            TBitmap32 other = DecodeAny(ReadInput(ctx, file), file);
            if (other.Width() != n.Width() || other.Height() != n.Height())
                throw std::runtime_error("\"" + file + "\" is not the size of \"" + normal + "\"");
            return Pixels(other);
        };
        Put(def->NormalImage, Pixels(n));
        Put(def->HotImage, image("hot"));
        Put(def->DownImage, image("down"));
        def->Width = n.Width();
        def->Height = n.Height();
        def->Left = Get<int32_t>(b, "left", 0);
        def->Top = Get<int32_t>(b, "top", 0);
        def->Command = Command(b, 0);
        auto script = p.NewButtonScript();
        script->ButtonID = def->ID;
        FillScript(b, *script->Script, 0);
        buttonIDs[Get<std::string>(b, "name", std::to_string(buttonIDs.size()))] = def->ID;
        p.ButtonScripts.push_back(std::move(script));
        p.SkinButtonDefs.push_back(std::move(def));
    }
    for (const auto& k : List(root, "skins").Items()) {
        auto skin = p.NewSkin();
        skin->Mode = Get<uint16_t>(k, "mode", 19);
        std::string file = Get<std::string>(k, "bitmap", "");
        if (file.empty()) throw std::runtime_error("a skin needs \"bitmap\"");
        Put(skin->Bitmap, PictureAsBmp(ReadInput(ctx, file), file));
        if (const TJson* area = Opt(k, "area")) {
            if (!area->IsArray() || area->Size() != 4)
                throw std::runtime_error("\"area\" is [left, top, width, height]");
            skin->AreaLeft = int32_t(area->Items()[0].AsInt());
            skin->AreaTop = int32_t(area->Items()[1].AsInt());
            skin->AreaWidth = int32_t(area->Items()[2].AsInt());
            skin->AreaHeight = int32_t(area->Items()[3].AsInt());
        }
        for (const auto& name : List(k, "buttons").Items()) {
            auto it = buttonIDs.find(name.AsString());
            if (it == buttonIDs.end())
                throw std::runtime_error("no skin button named \"" + name.AsString() + "\"");
            skin->ButtonIDs.push_back(it->second);
        }
        p.Skins.push_back(std::move(skin));
    }
    auto skinID = [&](const TJson& obj) -> uint32_t {
        int index = Get<int>(obj, "skin", 0);
        if (index < 0 || index >= int(p.Skins.size())) throw std::runtime_error("\"skin\" names no skin");
        return p.Skins[size_t(index)]->ID;
    };
    uint32_t nextArea = 1;
    for (const auto& a : List(root, "textAreas").Items()) {
        auto area = std::make_unique<TTextAreaDef>();
        area->ID = nextArea++;
        area->SkinID = skinID(a);
        if (const TJson* rect = Opt(a, "rect")) {
            if (!rect->IsArray() || rect->Size() != 4)
                throw std::runtime_error("\"rect\" is [left, top, width, height]");
            area->Left = int32_t(rect->Items()[0].AsInt());
            area->Top = int32_t(rect->Items()[1].AsInt());
            area->Width = int32_t(rect->Items()[2].AsInt());
            area->Height = int32_t(rect->Items()[3].AsInt());
        }
        if (const TJson* font = Opt(a, "font")) {
            area->Font.Name = Text8(*font, "name", area->Font.Name);
            area->Font.Size = Get<int32_t>(*font, "size", area->Font.Size);
            // Height in pixels at 96 dots per inch, negative as the platform stores it.
            area->Font.Height = -((area->Font.Size * 96 + 36) / 72);
            area->Font.Style = uint8_t((Get<bool>(*font, "bold", false) ? fsBold : 0) |
                                       (Get<bool>(*font, "italic", false) ? fsItalic : 0) |
                                       (Get<bool>(*font, "underline", false) ? fsUnderline : 0) |
                                       (Get<bool>(*font, "strikeOut", false) ? fsStrikeOut : 0));
            area->Font.Color = Colour(*font, "color", 0);
        }
        area->Transparent = Get<bool>(a, "transparent", true);
        area->BackColor = Colour(a, "backColor", 0);
        p.TextAreaDefs.push_back(std::move(area));
    }

    // Banners, then the containers that place them on skins.
    for (const auto& b : List(root, "banners").Items()) {
        TBanner& banner = p.Banners->Add();
        std::string file = Get<std::string>(b, "file", "");
        if (file.empty()) throw std::runtime_error("a banner needs \"file\"");
        std::vector<uint8_t> bytes = ReadInput(ctx, file);
        TImageFormat format = SniffImageFormat(bytes.data(), bytes.size());
        if (format != TImageFormat::ifJpeg && format != TImageFormat::ifBmp) {
            bytes = EncodeJpeg(DecodeAny(bytes, file));
            format = TImageFormat::ifJpeg;
        }
        banner.TypeData = format == TImageFormat::ifBmp ? tdBMP : tdJPG;
        Put(banner.Data(), bytes);
        banner.Name = Text8(b, "name", Utf8ToCp1252(file));
        banner.URL = Text8(b, "url");
        banner.Interval = Get<int32_t>(b, "interval", 5000);
        banner.Left = Get<int32_t>(b, "left", 0);
        banner.Top = Get<int32_t>(b, "top", 0);
        banner.SetEventID(Command(b, banner.URL.empty() ? 0 : 11));
        banner.RecomputeSize();
    }
    for (const auto& c : List(root, "bannerContainers").Items()) {
        TBannerContainer& container = p.BannerContainers->Add();
        container.Name = Text8(c, "name");
        container.SkinID = skinID(c);
        container.Left = Get<int32_t>(c, "left", 0);
        container.Top = Get<int32_t>(c, "top", 0);
        for (const auto& index : List(c, "banners").Items()) {
            TBanner* banner = p.Banners->Items(static_cast<int32_t>(index.AsInt()));
            if (!banner) throw std::runtime_error("a banner container names no banner");
            container.Add(banner);
        }
    }

    FillAction(Opt(root, "startAction"), p.StartAction);
    FillAction(Opt(root, "exitAction"), p.ExitAction);
    FillAction(Opt(root, "winAction"), p.WinAction);
    for (const auto& g : List(root, "actionGroups").Items()) {
        auto group = std::make_unique<TActionGroup>();
        group->Caption = Text8(g, "caption");
        for (const auto& a : List(g, "actions").Items())
            FillAction(&a, group->AddAction());
        p.ActionGroups.push_back(std::move(group));
    }

    if (const TJson* html = Opt(root, "html")) {
        p.HtmlEntry = Get<bool>(*html, "entry", false) ? 1 : 0;
        p.HtmlShowList = Get<bool>(*html, "showList", false) ? 1 : 0;
        p.HtmlEntryPage = Text8(*html, "entryPage");
        p.HtmlWidth = Get<int32_t>(*html, "width", 0);
        p.HtmlHeight = Get<int32_t>(*html, "height", 0);
    }
    if (p.PuzzleCount == 0) throw std::runtime_error("the manifest names no puzzle picture");
}

int RunCreate(const std::vector<std::string>& args) {
    std::string manifest, output, templates;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size())
            output = args[++i];
        else if (args[i] == "--templates" && i + 1 < args.size())
            templates = args[++i];
        else if (manifest.empty() && !args[i].empty() && args[i][0] != '-')
            manifest = args[i];
        else
            throw std::runtime_error("usage: velmora-pack create MANIFEST -o OUT [--templates all.qxjc]");
    }
    if (manifest.empty() || output.empty())
        throw std::runtime_error("usage: velmora-pack create MANIFEST -o OUT [--templates all.qxjc]");
    std::vector<uint8_t> text = ReadFileBytes(manifest);
    TJson root;
    try {
        root = TJson::Parse(std::string(text.begin(), text.end()));
    } catch (const std::exception& e) {
        throw std::runtime_error(manifest + ": " + e.what());
    }
    if (!root.IsObject()) throw std::runtime_error(manifest + ": the manifest is one JSON object");
    TContext ctx;
    ctx.Base = fs::absolute(manifest).parent_path();
    ctx.Inputs.push_back(manifest);

    TJigsawProject2 project;
    try {
        Build(project, root, ctx);
    } catch (const std::exception& e) {
        throw std::runtime_error(manifest + ": " + e.what());
    }
    std::string library = Get<std::string>(root, "templates", "");
    if (!templates.empty())
        project.TemplateLibraryFile = templates;
    else if (!library.empty())
        project.TemplateLibraryFile =
            (fs::path(library).is_absolute() ? fs::path(library) : ctx.Base / library).string();
    std::string libraryFile = project.TemplateLibraryFile.empty()
                                  ? FindDataFile("all.qxjc")
                                  : project.TemplateLibraryFile;
    std::error_code ec;
    if (!fs::is_regular_file(libraryFile, ec))
        throw std::runtime_error("no template library \"" + libraryFile + "\" (give one with --templates)");
    project.TemplateLibraryFile = libraryFile;

    for (const auto& in : ctx.Inputs)
        if (fs::exists(output, ec) && fs::equivalent(in, output, ec))
            throw std::runtime_error("the output would overwrite the input \"" + in.string() + "\"");
    project.BuildTemplateBlock();
    project.BuildPieceShapes();
    std::vector<uint8_t> bytes = project.SaveToBytes();
    WriteFileAtomically(output, bytes.data(), bytes.size());
    return 0;
}

const bool registered =
    RegisterPackCommand({"create", "create MANIFEST -o OUT [--templates all.qxjc]",
                         "builds a package from a manifest (see docs/package-manifest.md)", &RunCreate});

} // namespace
