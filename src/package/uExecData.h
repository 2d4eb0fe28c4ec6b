// The project: the in-memory form of one game package. It keeps everything
// the package stream carries, also the records the player never interprets,
// so that a package read and written again loses nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "package/uQXJigsawProject.h"
#include "package/uScriptAction.h"
#include "package/usound_id_fmt.h"
#include "package/usplashscreen.h"
#include "platform/Bitmap32.h"
#include "platform/GuiServices.h"
#include "platform/Streams.h"

// The section tags of the package stream. A section is the u16 tag, an i32
// size and the fields of its tag; the numbers are the file format.
enum TSectionTag : uint16_t {
    tagEnd = 7850,
    tagPicture = 7856,
    tagSound = 7857,
    tagSoundGroup = 7858,
    tagStoredGame = 7859,
    tagPieceStyle = 7860, // piece scale, sprite flag and colour
    tagLegacyMenus = 7861,
    tagPlayOrder = 7862,
    tagTimeLimit = 7863,
    tagPreview = 7864,
    tagPreviewEnd = 7865,
    tagPieceCount = 7866, // the project's piece range; stored game on save
    tagPieceRange = 7867,
    tagPictureLayout = 7868,
    tagWindowMode = 7870,
    tagSkinButton = 7871,
    tagPlayArea = 7873,
    tagAboutImage = 7874,
    tagWallpaperMode = 7875,
    tagSkin = 7876,
    tagTitle = 7877,
    tagIcon = 7878,
    tagSoundAndPosition = 7879, // sound on, window position
    tagWallpaperSetting = 7880,
    tagActionGroup = 7881,
    tagMenus = 7882, // menu entries with their script IDs only
    tagTextArea = 7883,
    tagStartIndexes = 7884, // wallpaper and start skin
    tagPieceShapes = 7885,
    tagUseStoredShapes = 7886,
    tagRotation = 7887,
    tagBanner = 7888,
    tagBannerContainer = 7889,
    tagMenuScripts = 7890, // menu entries with their script blocks
    tagSoundFormats = 7891,
    tagSplash = 7892,
    tagButtonScript = 7893,
    tagStartAction = 7894,
    tagExitAction = 7895,
    tagWinAction = 7896,
    tagHtmlEntry = 7897,
    tagFlags = 8080,
    tagTemplates = 8081,
    tagGuide = 8084,
    tagHighScoreFile = 8085,
    tagSkinData = 8086,
};

class TQXJigsawPieceCollection;
class TBanners;
class TBannerContainerManager;
class TExtJigsawImages;

class EExecDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TSoundRecord {
    uint32_t ID = 0;
    std::string Name;
    TMemoryStream Data; // WAV, MIDI, WMA or MP3 file
    int32_t Extension = 0;
};

struct TSoundGroup {
    int32_t Group = 0; // 0..9, one per sound event
    std::vector<uint32_t> SoundIDs;
    int32_t Extension = 0;
};

struct TPieceRange {
    uint32_t PictureID = 0;
    int32_t Min = 0;
    int32_t Max = 50;
    uint8_t StoreLayout = 0; // non-zero: a picture layout is built for it at save time
    int32_t Extension = 0;
};

// Columns x Rows piece records of 40 bytes (the saved-game piece record).
struct TStoredGame {
    int32_t Columns = 0;
    int32_t Rows = 0;
    TMemoryStream Data;
    int32_t Extension = 0;
};

struct TPictureLayout {
    uint32_t PictureID = 0;
    int32_t Columns = 0;
    int32_t Rows = 0;
    TMemoryStream Data;
    int32_t Extension = 0;
};

struct TLegacyMenu {
    std::string Caption;
    std::string Hint;
    uint8_t Kind = 0;
    int32_t Extension = 0;
};

struct TMenuEntry;
using TMenuList = std::vector<std::unique_ptr<TMenuEntry>>;

struct TMenuEntry {
    uint32_t ID = 0;
    uint32_t ParentID = 0; // 0 at top level
    uint8_t Kind = 0;      // which menu the entry belongs to; 0 the main menu
    std::string Name;
    std::string Caption; // "-" is a separator; empty shows Name
    bool Visible = true;
    std::unique_ptr<TScriptItem> Script = std::make_unique<TScriptItem>(); // ID -1: no action
    TMenuList Children;
    int32_t Reserved = 0;
};

struct TSkin {
    uint32_t ID = 0;
    uint16_t Mode = 15;   // 19: a skinned window
    TMemoryStream Bitmap; // BMP file: background and, by its black pixels, the window shape
    int32_t Reserved = 0;
    std::vector<uint32_t> ButtonIDs;
    int32_t AreaLeft = 0, AreaTop = 0, AreaWidth = 0, AreaHeight = 0;
    int32_t AreaExtension = 0;
    int32_t Tail = 0;
};

// Pixel blocks are Width x Height 32-bit pixels, top row first.
struct TSkinButtonDef {
    uint32_t ID = 0;
    int32_t Left = 0, Top = 0;
    TMemoryStream NormalImage, HotImage, DownImage, ExtraImage;
    int32_t Width = 0, Height = 0;
    int32_t Command = 0;
    int32_t Reserved = 0;
};

// Font style bits: fsBold 1, fsItalic 2, fsUnderline 4, fsStrikeOut 8, shared with the
// drawn surface (one definition, so both headers can meet in one unit).

struct TFontDef {
    std::string Name = "Tahoma";
    int32_t Height = -11;
    int32_t Size = 8;
    uint8_t Style = 0;
    TProjectColor Color = 0;
};

struct TTextAreaDef {
    uint32_t ID = 0;
    uint32_t SkinID = 0;
    TMemoryStream Data;
    TFontDef Font;
    bool Transparent = false;
    int32_t Width = 0, Height = 0, Left = 0, Top = 0;
    TProjectColor BackColor = 0;
    uint8_t Spare = 0;
};

struct TWallpaperSetting {
    uint32_t PictureID = 0;
    int32_t Mode = 0; // 0 top-left on grey, 1 centred, 2 tiled, 3 stretched
    int32_t Reserved = 0;
    int32_t Extension = 0;
};

// One u32 per piece in row order: its four edge codes as the bytes left,
// top, right, bottom.
struct TPieceShapeList {
    uint32_t PictureID = 0;
    std::vector<uint32_t> Shapes;
};

struct TButtonScript {
    uint32_t ID = 0;
    uint32_t ButtonID = 0;
    std::unique_ptr<TScriptItem> Script = std::make_unique<TScriptItem>();
    int32_t Reserved = 0;
};

struct TPlayArea {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    int32_t Extension = 0;
};

// Picture kinds of NewPictureID and AddPicture.
constexpr int pkPuzzle = 0, pkWallpaper = 1;

class TJigsawProject2 : public TQXCustomJigsawProject {
public:
    TJigsawProject2();
    ~TJigsawProject2() override;

    // Play settings.
    uint8_t PieceScale = 4;
    uint8_t SpareByte = 7;
    uint8_t SpriteFlag = 0;
    TProjectColor SpriteColor = 0;
    int32_t NumPiecesMin = 0, NumPiecesMax = 0;
    bool StoredGameOnSave = false;
    uint8_t PlayOrder = 0; // 0 the user chooses, 1 in sequence, 2 at random
    bool CountDown = false;
    int32_t TimeLimit = 0;
    uint16_t WindowMode = 0;
    TPlayArea PlayArea;
    int32_t DefaultWallpaperMode = 0;
    // The ext field of the default-wallpaper section, also the Reserved value
    // new wallpaper settings get.
    int32_t WallpaperReserved = 0;
    std::string Title = "Velmora Jigsaw";
    TMemoryStream Icon; // an icon file; empty: none
    bool SoundOn = true;
    uint8_t Position = 4;
    uint8_t UseStoredShapes = 1;
    bool NoRotation = false;
    uint8_t SpareFlag = 0;
    bool SolidEdges = false;
    int32_t WallpaperIndex = 0, StartSkinIndex = 0;
    uint8_t HtmlEntry = 0;
    uint8_t HtmlShowList = 0;
    std::string HtmlEntryPage;
    int32_t HtmlWidth = 0, HtmlHeight = 0;

    // Collections and sub-objects.
    std::vector<std::unique_ptr<TSoundRecord>> Sounds;
    std::vector<std::unique_ptr<TSoundGroup>> SoundGroups;
    TSoundIDFormatAssoc SoundFormats;
    TSplash Splash;
    TStoredGame StoredGame;
    std::vector<std::unique_ptr<TLegacyMenu>> LegacyMenus;
    TMenuList Menus;
    std::vector<std::unique_ptr<TPieceRange>> PieceRanges;
    std::vector<std::unique_ptr<TPictureLayout>> PictureLayouts;
    int32_t PreviewColumns = 0, PreviewRows = 0;
    TBitmap32 PreviewImage;
    TMemoryStream PreviewImageData; // the thumbnail's bitmap file as read or last written
    TMemoryStream LegacySkinData;
    int32_t LegacySkinReserved = 0; // ext value of the legacy skin section
    std::vector<std::unique_ptr<TSkinButtonDef>> SkinButtonDefs;
    std::vector<std::unique_ptr<TSkin>> Skins;
    TMemoryStream AboutImage;
    std::vector<std::unique_ptr<TWallpaperSetting>> WallpaperSettings;
    std::vector<std::unique_ptr<TActionGroup>> ActionGroups;
    std::vector<std::unique_ptr<TPieceShapeList>> PieceShapes;
    std::unique_ptr<TBanners> Banners;
    std::unique_ptr<TBannerContainerManager> BannerContainers;
    std::vector<std::unique_ptr<TTextAreaDef>> TextAreaDefs;
    std::vector<std::unique_ptr<TButtonScript>> ButtonScripts;
    TActionItem StartAction, ExitAction, WinAction;

    // Working fields.
    uint8_t StreamHeader[8] = {};
    int32_t WallpaperCount = 0;
    int32_t PuzzleCount = 0;
    bool IndexesLoaded = false;
    bool SkippedSections = false;
    int32_t CurrentSkin = 0;
    // The template library the writer takes the package's templates from;
    // empty: "all.qxjc" beside the running executable or in the data folder.
    std::string TemplateLibraryFile;

    // Frees the elements of every collection (the sound groups too).
    void Clear();

    uint32_t NewPictureID(int kind);
    TPictureRecord& AddPicture(int kind, uint32_t id);
    std::unique_ptr<TSkin> NewSkin();
    std::unique_ptr<TButtonScript> NewButtonScript();
    TMenuEntry& NewMenuEntry(const std::string& name, const std::string& caption, TMenuList& list,
                             uint8_t kind, int32_t scriptID, uint32_t parentID, bool visible);
    uint32_t NewMenuID();
    uint32_t NewSkinID();
    uint32_t NewSkinButtonID();
    uint32_t NewButtonScriptID();

    TPieceRange* FindPieceRange(uint32_t pictureID) const;
    std::vector<uint32_t>* FindPieceShapes(uint32_t pictureID) const;
    TWallpaperSetting* FindWallpaperSetting(uint32_t pictureID) const;
    TPictureRecord* FindPicture(uint32_t id) const;
    int32_t PuzzlePictureCount() const;
    // The piece size factor a picture is cut with.
    float PieceScaleOf(uint32_t pictureID) const;
    // Play area of the current layout (0 x 0 when it has none).
    void CurrentPlayArea(int32_t& width, int32_t& height) const;

    // The level 0..5 a picture's pieces are cut at, by its piece range (or
    // the project-wide range when there are no per-picture ranges).
    int LevelOf(uint32_t pictureID) const;
    void BuildPieceShapes();
    void AfterLoad();
    // The templates the package will carry: the grid sizes the library
    // "all.qxjc" gives the puzzle pictures at every level. Saving does it.
    void BuildTemplateBlock();

    void LoadFromStream(TStream& stream);
    void LoadFromFile(const std::string& fileName);
    void SaveToStream(TStream& stream);
    // The whole package as bytes (what the clipboard form carries).
    std::vector<uint8_t> SaveToBytes();
    void LoadFromBytes(const std::vector<uint8_t>& bytes);

    // Copies a whole project by saving it and loading the bytes.
    void Assign(TJigsawProject2& source);
    void AssignTo(TJigsawProject2& destination);
    // The collection's pictures replace this project's puzzle pictures.
    void Assign(const TExtJigsawImages& source);

private:
    friend struct TProjectSections; // the body's section readers and writers
    void CreateDefaults();
    void ParseBody();
    bool ReadSection(uint16_t tag, TStream& s);
    void WriteBody(TStream& s);
    void BuildPreview();
    void GenerateStoredGame();
    void GeneratePictureLayouts();
    // Entries without an ID get one unused in the whole tree (used holds
    // every ID the tree has, and receives the new ones).
    void AssignMenuIDs(TMenuList& list, uint32_t parentID, std::unordered_set<uint32_t>& used);
    bool LoadTemplates(TQXJigsawPieceCollection& collection) const;
    bool GenerateLayout(const TPictureRecord& picture, int32_t& columns, int32_t& rows,
                        TMemoryStream& records);

    bool FRegenerateStoredGame = false;
};
