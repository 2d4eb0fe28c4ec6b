// The package stream: header, preview block, compressed tagged body.
// Each section's reader (ReadSection) and writer (WriteBody) go by the
// TSectionTag table.
#include "package/uExecData.h"

#include <algorithm>
#include <cstring>

#include "framework/uQXFunc.h"
#include "package/PackageCodecs.h"
#include "package/PackageIO.h"
#include "package/uBanners.h"
#include "package/uPackageContainer.h"
#include "pieces/PieceCountRange.h"
#include "pieces/uSprCreator2.h"

using namespace PackageIO;

namespace {

constexpr uint16_t kMagic = 0xDEAD;
// Menu trees deeper or larger than this are not something the authoring
// tool makes; the limits keep a crafted tree from exhausting the stack, or
// from building a menu bar that takes minutes to show.
constexpr int kMaxMenuDepth = 200;
constexpr int32_t kMaxMenuEntries = 10000;

// A fixed block whose stored size is not its length is a corrupt section.
void FixedBlock(TStream& s, int32_t size, int32_t length, uint8_t* block) {
    if (size != length) throw EReadError();
    s.ReadBuffer(block, length);
}

// size bytes at the position into their own stream; the position moves past them.
void SubStream(TStream& s, int32_t size, TMemoryStream& sub) {
    if (size < 0) throw EReadError();
    Bytes(s, size, sub);
    sub.SetPosition(0);
}

void ReadMenuTree(TStream& s, TMenuList& list, bool withScripts, int depth, int32_t& total) {
    if (depth > kMaxMenuDepth) throw EReadError();
    int32_t count = I32(s);
    if (count <= 0) return;
    CheckFits(s, count, withScripts ? 34 : 30);
    if (count > kMaxMenuEntries - total) throw EStreamError("Project doesn't contain valid data.");
    total += count;
    for (int32_t i = 0; i < count; ++i) {
        auto entry = std::make_unique<TMenuEntry>();
        entry->ID = U32(s);
        entry->ParentID = U32(s);
        entry->Kind = U8(s);
        entry->Name = Str(s);
        entry->Caption = Str(s);
        entry->Visible = U8(s) != 0;
        entry->Script->ID = I32(s);
        if (withScripts) {
            int32_t n = I32(s);
            if (n > 0) {
                TMemoryStream block;
                Bytes(s, n, block);
                entry->Script->LoadFromStream(block);
            }
        }
        entry->Reserved = I32(s);
        ReadMenuTree(s, entry->Children, withScripts, depth + 1, total);
        list.push_back(std::move(entry));
    }
}

void WriteMenuTree(TStream& s, const TMenuList& list) {
    W32(s, static_cast<int32_t>(list.size()));
    for (const auto& e : list) {
        WU32(s, e->ID);
        WU32(s, e->ParentID);
        W8(s, e->Kind);
        WStr(s, e->Name);
        WStr(s, e->Caption);
        WBool(s, e->Visible);
        W32(s, e->Script->ID);
        TMemoryStream script;
        e->Script->SaveToStream(script);
        WBlock(s, script);
        W32(s, e->Reserved);
        WriteMenuTree(s, e->Children);
    }
}

// A section whose size is the payload length: tag, size, payload.
void WriteSection(TStream& s, uint16_t tag, const TMemoryStream& payload) {
    W16(s, tag);
    W32(s, static_cast<int32_t>(payload.Size()));
    WRaw(s, payload);
}

int32_t Len(const std::string& text) {
    return static_cast<int32_t>(text.size());
}
int32_t Len(const TMemoryStream& m) {
    return static_cast<int32_t>(m.Size());
}

} // namespace

void TJigsawProject2::LoadFromStream(TStream& stream) {
    TMemoryStream work;
    // Header and preview block, or the older headerless form.
    stream.ReadBuffer(StreamHeader, 8);
    uint16_t magic = static_cast<uint16_t>(StreamHeader[0] | (StreamHeader[1] << 8));
    if (magic == kMagic) {
        uint32_t previewLength;
        std::memcpy(&previewLength, StreamHeader + 4, 4);
        CheckFits(stream, previewLength);
        TMemoryStream preview;
        Bytes(stream, previewLength, preview);
        for (;;) {
            uint16_t tag = U16(preview);
            int32_t size = I32(preview);
            if (tag == tagPreviewEnd) break;
            if (tag == tagPreview) {
                PreviewColumns = I32(preview);
                PreviewRows = I32(preview);
                Block(preview, PreviewImageData);
                Ext(preview);
                PreviewImage.Delete();
                if (PreviewImageData.Size() > 0) DecodeBmpFile(PreviewImageData, PreviewImage);
            } else {
                Skip(preview, size);
            }
        }
    } else {
        stream.SetPosition(0);
    }
    // The body, to the end of the stream.
    int64_t rest = stream.Size() - stream.Position();
    if (rest > 0) Bytes(stream, rest, work);
    // Loading replaces everything the stream carries.
    SoundGroups.clear();
    Clear();
    ClearPictures();
    StoredGame.Columns = StoredGame.Rows = StoredGame.Extension = 0;
    StoredGame.Data.Clear();
    for (TActionItem* action : {&StartAction, &ExitAction, &WinAction}) {
        action->ClearScripts();
        action->Caption.clear();
        action->SetID(0);
    }
    SoundFormats.Clear();
    Splash.Data().Clear();
    LegacySkinData.Clear();
    Icon.Clear();
    AboutImage.Clear();
    SkinData.Clear();
    // The sections, to the end tag.
    IndexesLoaded = false;
    TMemoryStream body;
    StreamFunc().DecompressStream(work, body);
    work.Clear();
    WallpaperCount = PuzzleCount = 0;
    SkippedSections = false;
    body.SetPosition(0);
    uint8_t header[4] = {};
    int64_t got = body.Read(header, 4);
    Header.assign(reinterpret_cast<const char*>(header + 1),
                  got > 1 ? std::min<size_t>(header[0], got - 1) : 0);
    if (got < 4 || header[0] != 3 || Header != "PZZ")
        throw std::runtime_error("Stream data contains invalid project format.");
    for (;;) {
        uint16_t tag = U16(body);
        int32_t size = I32(body);
        body.Seek(-4, TSeekOrigin::soCurrent);
        if (tag != tagEnd && ReadSection(tag, body)) continue;
        Skip(body, int64_t(size) + 4);
        if (tag == tagEnd) break;
        SkippedSections = true;
    }
    for (const auto& p : Pictures) {
        if (IsWallpaperID(p->ID)) ++WallpaperCount;
        if (IsPuzzlePictureID(p->ID)) ++PuzzleCount;
    }
    if (!IndexesLoaded && (WallpaperCount > 0 || !Skins.empty())) {
        StartSkinIndex = 0;
        for (size_t i = 0; i < Pictures.size(); ++i)
            if (IsWallpaperID(Pictures[i]->ID)) {
                WallpaperIndex = static_cast<int32_t>(i);
                break;
            }
    }
    AfterLoad();
}

bool TJigsawProject2::ReadSection(uint16_t tag, TStream& s) {
    uint8_t block[20];
    int32_t size = I32(s);
    switch (tag) {
    case tagPicture: {
        auto p = std::make_unique<TPictureRecord>();
        p->ID = U32(s);
        p->Name = Str(s);
        Bytes(s, size, p->Data);
        p->Extension = Ext(s);
        Pictures.push_back(std::move(p));
        return true;
    }
    case tagSound: {
        auto p = std::make_unique<TSoundRecord>();
        p->ID = U32(s);
        p->Name = Str(s);
        Bytes(s, size, p->Data);
        p->Extension = Ext(s);
        Sounds.push_back(std::move(p));
        return true;
    }
    case tagSoundGroup: {
        auto g = std::make_unique<TSoundGroup>();
        g->Group = I32(s);
        int32_t k = size > 0 ? size / 4 : 0;
        CheckFits(s, k, 4);
        for (int32_t i = 0; i < k; ++i)
            g->SoundIDs.push_back(U32(s));
        g->Extension = Ext(s);
        SoundGroups.push_back(std::move(g));
        return true;
    }
    case tagStoredGame:
        StoredGame.Columns = I32(s);
        StoredGame.Rows = I32(s);
        Bytes(s, int64_t(size) - 12, StoredGame.Data);
        StoredGame.Extension = Ext(s);
        return true;
    case tagPictureLayout: {
        auto l = std::make_unique<TPictureLayout>();
        l->PictureID = U32(s);
        l->Columns = I32(s);
        l->Rows = I32(s);
        Bytes(s, int64_t(size) - 16, l->Data);
        l->Extension = Ext(s);
        PictureLayouts.push_back(std::move(l));
        return true;
    }
    case tagPieceStyle:
        FixedBlock(s, size, 12, block);
        PieceScale = block[0];
        SpareByte = block[1];
        SpriteFlag = block[2];
        SpriteColor = static_cast<uint32_t>(BlockI32(block + 4));
        return true;
    case tagLegacyMenus: {
        LegacyMenus.clear();
        int64_t end = s.Position() + std::max<int32_t>(size, 0);
        while (s.Position() < end) {
            auto m = std::make_unique<TLegacyMenu>();
            m->Caption = Str(s);
            m->Hint = Str(s);
            m->Kind = U8(s);
            m->Extension = Ext(s);
            LegacyMenus.push_back(std::move(m));
        }
        return true;
    }
    case tagPlayOrder:
        FixedBlock(s, size, 8, block);
        PlayOrder = block[0];
        return true;
    case tagTimeLimit:
        FixedBlock(s, size, 12, block);
        CountDown = block[0] != 0;
        TimeLimit = BlockI32(block + 4);
        return true;
    case tagPieceCount:
        FixedBlock(s, size, 16, block);
        NumPiecesMin = BlockI32(block);
        NumPiecesMax = BlockI32(block + 4);
        StoredGameOnSave = block[8] != 0;
        return true;
    case tagPieceRange: {
        auto r = std::make_unique<TPieceRange>();
        r->PictureID = U32(s);
        r->Min = I32(s);
        r->Max = I32(s);
        r->StoreLayout = U8(s);
        r->Extension = Ext(s);
        PieceRanges.push_back(std::move(r));
        return true;
    }
    case tagWindowMode:
        if (size < 1) return true;
        WindowMode = U16(s);
        Block(s, LegacySkinData);
        LegacySkinReserved = Ext(s);
        return true;
    case tagSkinButton: {
        auto b = std::make_unique<TSkinButtonDef>();
        b->ID = U32(s);
        b->Left = I32(s);
        b->Top = I32(s);
        Block(s, b->NormalImage);
        Block(s, b->HotImage);
        Block(s, b->DownImage);
        Block(s, b->ExtraImage);
        b->Width = I32(s);
        b->Height = I32(s);
        b->Command = I32(s);
        b->Reserved = I32(s);
        SkinButtonDefs.push_back(std::move(b));
        return true;
    }
    case tagPlayArea:
        FixedBlock(s, size, 20, block);
        PlayArea.Left = BlockI32(block);
        PlayArea.Top = BlockI32(block + 4);
        PlayArea.Width = BlockI32(block + 8);
        PlayArea.Height = BlockI32(block + 12);
        PlayArea.Extension = BlockI32(block + 16);
        return true;
    case tagAboutImage:
        Block(s, AboutImage);
        Ext(s);
        return true;
    case tagWallpaperMode:
        FixedBlock(s, size, 8, block);
        DefaultWallpaperMode = BlockI32(block);
        WallpaperReserved = BlockI32(block + 4);
        return true;
    case tagSkin: {
        auto k = std::make_unique<TSkin>();
        k->ID = U32(s);
        k->Mode = U16(s);
        Block(s, k->Bitmap);
        k->Reserved = I32(s);
        int32_t count = I32(s);
        if (count > 0) {
            CheckFits(s, count, 4);
            for (int32_t i = 0; i < count; ++i)
                k->ButtonIDs.push_back(U32(s));
        }
        k->AreaLeft = I32(s);
        k->AreaTop = I32(s);
        k->AreaWidth = I32(s);
        k->AreaHeight = I32(s);
        k->AreaExtension = I32(s);
        k->Tail = I32(s);
        Skins.push_back(std::move(k));
        return true;
    }
    case tagTitle:
        Title = Str(s);
        Ext(s);
        return true;
    case tagIcon:
        Block(s, Icon);
        Ext(s);
        return true;
    case tagSoundAndPosition:
        SoundOn = U8(s) != 0;
        Position = U8(s);
        Ext(s);
        return true;
    case tagWallpaperSetting: {
        FixedBlock(s, size, 16, block);
        auto w = std::make_unique<TWallpaperSetting>();
        w->PictureID = static_cast<uint32_t>(BlockI32(block));
        w->Mode = BlockI32(block + 4);
        w->Reserved = BlockI32(block + 8);
        w->Extension = BlockI32(block + 12);
        WallpaperSettings.push_back(std::move(w));
        return true;
    }
    case tagActionGroup: {
        TMemoryStream sub;
        Block(s, sub);
        auto g = std::make_unique<TActionGroup>();
        g->LoadFromStream(sub);
        ActionGroups.push_back(std::move(g));
        return true;
    }
    case tagMenus:
    case tagMenuScripts: {
        if (size <= 0) return true;
        Menus.clear();
        int32_t total = 0;
        ReadMenuTree(s, Menus, tag == tagMenuScripts, 0, total);
        return true;
    }
    case tagTextArea: {
        auto a = std::make_unique<TTextAreaDef>();
        a->ID = U32(s);
        a->SkinID = U32(s);
        a->Left = I32(s);
        a->Top = I32(s);
        a->Width = I32(s);
        a->Height = I32(s);
        a->Transparent = U8(s) != 0;
        a->Spare = U8(s);
        a->BackColor = U32(s);
        a->Font.Color = U32(s);
        a->Font.Name = Str(s);
        a->Font.Height = I32(s);
        a->Font.Size = I32(s);
        a->Font.Style = U8(s);
        Block(s, a->Data);
        TextAreaDefs.push_back(std::move(a));
        return true;
    }
    case tagStartIndexes:
        WallpaperIndex = I32(s);
        StartSkinIndex = I32(s);
        IndexesLoaded = true;
        return true;
    case tagPieceShapes: {
        auto l = std::make_unique<TPieceShapeList>();
        l->PictureID = U32(s);
        int32_t k = I32(s);
        if (k > 0) {
            CheckFits(s, k, 4);
            l->Shapes.resize(static_cast<size_t>(k));
            s.ReadBuffer(l->Shapes.data(), int64_t(k) * 4);
        }
        PieceShapes.push_back(std::move(l));
        return true;
    }
    case tagUseStoredShapes:
        UseStoredShapes = U8(s);
        return true;
    case tagRotation:
        NoRotation = U8(s) != 0;
        SpareFlag = U8(s);
        SolidEdges = U8(s) != 0;
        return true;
    case tagBanner:
        Banners->Add().LoadFromRecord(s);
        return true;
    case tagBannerContainer:
        BannerContainers->Add().LoadFromRecord(s);
        return true;
    case tagSoundFormats: {
        TMemoryStream sub;
        SubStream(s, size, sub);
        SoundFormats.LoadFromStream(sub);
        return true;
    }
    case tagSplash: {
        TMemoryStream sub;
        SubStream(s, size, sub);
        Splash.LoadFromStream(sub);
        return true;
    }
    case tagButtonScript: {
        auto b = std::make_unique<TButtonScript>();
        b->ID = U32(s);
        b->ButtonID = U32(s);
        int32_t n = I32(s);
        if (n > 0) {
            TMemoryStream sub;
            Bytes(s, n, sub);
            b->Script->LoadFromStream(sub);
        }
        b->Reserved = I32(s);
        ButtonScripts.push_back(std::move(b));
        return true;
    }
    case tagStartAction:
    case tagExitAction:
    case tagWinAction: {
        if (size == 0) return true;
        TActionItem& action = tag == tagStartAction  ? StartAction
                              : tag == tagExitAction ? ExitAction
                                                     : WinAction;
        TMemoryStream sub;
        SubStream(s, size, sub);
        action.LoadFromStream(sub);
        return true;
    }
    case tagHtmlEntry:
        HtmlEntry = U8(s);
        HtmlShowList = U8(s);
        HtmlEntryPage = Str(s);
        HtmlWidth = I32(s);
        HtmlHeight = I32(s);
        return true;
    case tagFlags: {
        if (size <= 0) return true;
        auto word = static_cast<uint32_t>(I32(s));
        Flags &= static_cast<uint8_t>(~(pfHighScoresOff | pfDragModeOff | pfGuideVisible | pfPreviewVisible));
        if (word & 0x01) Flags |= pfHighScoresOff;
        if (word & 0x02) Flags |= pfDragModeOff;
        if (word & 0x04) Flags |= pfGuideVisible;
        ShadeLevel = static_cast<uint8_t>((word >> 3) & 7);
        if (word & 0x40) Flags |= pfPreviewVisible;
        PreviewScale = static_cast<uint8_t>((word >> 7) & 7);
        if (PreviewScale == 0) PreviewScale = 3;
        return true;
    }
    case tagTemplates:
        PieceTemplates.Clear();
        if (size > 0) {
            CheckFits(s, size);
            W32(PieceTemplates, size);
            PieceTemplates.SetSize(int64_t(size) + 4);
            s.ReadBuffer(PieceTemplates.Memory() + 4, size);
            PieceTemplates.SetPosition(0);
        }
        return true;
    case tagGuide:
        if (size != 6) {
            Skip(s, size);
            return true;
        }
        GuideStyle = U8(s);
        GuideOpacity = U8(s);
        GuideColor = U32(s);
        return true;
    case tagHighScoreFile: {
        if (size < 0) throw EReadError();
        int64_t end = s.Position() + size;
        uint8_t n = U8(s);
        std::string text;
        StreamFunc().ReadChars(s, n, text);
        HighScoreFileName = text;
        s.SetPosition(end);
        return true;
    }
    case tagSkinData:
        s.Seek(-4, TSeekOrigin::soCurrent);
        CheckFits(s, int64_t(4) + std::max<int32_t>(size, 0));
        StreamFunc().ReadStream(SkinData, s);
        return true;
    default:
        s.Seek(-4, TSeekOrigin::soCurrent);
        return false;
    }
}

void TJigsawProject2::SaveToStream(TStream& stream) {
    // Thumbnail and its grid; the templates the package will carry, which
    // the stored games generated below are cut with.
    BuildPreview();
    BuildTemplateBlock();
    // Header, preview length patched in after each record.
    int64_t headerPos = stream.Position();
    W16(stream, kMagic);
    W16(stream, 0);
    W32(stream, 0);
    auto addPreviewLength = [&](int32_t recordSize) {
        int64_t end = stream.Position();
        stream.SetPosition(headerPos + 4);
        int32_t length = I32(stream);
        stream.SetPosition(headerPos + 4);
        W32(stream, length + recordSize + 6);
        stream.SetPosition(end);
    };
    // the preview record, then the end of the preview block
    std::vector<uint8_t> bmp = EncodeBmpFile(PreviewImage);
    PreviewImageData.Clear();
    if (!bmp.empty()) PreviewImageData.WriteBuffer(bmp.data(), static_cast<int64_t>(bmp.size()));
    PreviewImageData.SetPosition(0);
    int32_t previewSize = Len(PreviewImageData) + 16;
    W16(stream, tagPreview);
    W32(stream, previewSize);
    W32(stream, PreviewColumns);
    W32(stream, PreviewRows);
    WBlock(stream, PreviewImageData);
    W32(stream, 0);
    addPreviewLength(previewSize);
    W16(stream, tagPreviewEnd);
    W32(stream, 0);
    addPreviewLength(0);
    // The body, compressed as a whole.
    TMemoryStream work;
    try {
        W8(work, 3);
        work.WriteBuffer("PZZ", 3);
    } catch (const std::exception&) {
        throw std::runtime_error("Error writing header.");
    }
    WriteBody(work);
    TMemoryStream compressed;
    StreamFunc().CompressStream(work, compressed);
    WRaw(stream, compressed);
}

void TJigsawProject2::WriteBody(TStream& s) {
    for (const auto& p : Pictures) {
        W16(s, tagPicture);
        W32(s, Len(p->Data));
        WU32(s, p->ID);
        WStr(s, p->Name);
        WRaw(s, p->Data);
        W32(s, 0);
    }
    for (const auto& p : Sounds) {
        W16(s, tagSound);
        W32(s, Len(p->Data));
        WU32(s, p->ID);
        WStr(s, p->Name);
        WRaw(s, p->Data);
        W32(s, 0);
    }
    for (const auto& g : SoundGroups) {
        W16(s, tagSoundGroup);
        W32(s, static_cast<int32_t>(g->SoundIDs.size() * 4));
        W32(s, g->Group);
        for (uint32_t id : g->SoundIDs)
            WU32(s, id);
        W32(s, 0);
    }
    if (StoredGameOnSave || FRegenerateStoredGame) GenerateStoredGame();
    FRegenerateStoredGame = false;
    if (StoredGame.Columns >= 1 && StoredGame.Rows >= 1) {
        W16(s, tagStoredGame);
        W32(s, 12 + Len(StoredGame.Data));
        W32(s, StoredGame.Columns);
        W32(s, StoredGame.Rows);
        WRaw(s, StoredGame.Data);
        W32(s, 0);
    }
    if (PictureLayouts.empty()) GeneratePictureLayouts();
    for (const auto& l : PictureLayouts) {
        W16(s, tagPictureLayout);
        W32(s, 16 + Len(l->Data));
        WU32(s, l->PictureID);
        W32(s, l->Columns);
        W32(s, l->Rows);
        WRaw(s, l->Data);
        W32(s, 0);
    }
    uint8_t block[20] = {};
    block[0] = PieceScale;
    block[1] = SpareByte;
    block[2] = SpriteFlag;
    PutI32(block + 4, static_cast<int32_t>(SpriteColor));
    W16(s, tagPieceStyle);
    W32(s, 12);
    s.WriteBuffer(block, 12);

    std::memset(block, 0, sizeof block);
    PutI32(block, NumPiecesMin);
    PutI32(block + 4, NumPiecesMax);
    block[8] = StoredGameOnSave ? 1 : 0;
    W16(s, tagPieceCount);
    W32(s, 16);
    s.WriteBuffer(block, 16);

    for (const auto& r : PieceRanges) {
        W16(s, tagPieceRange);
        W32(s, 17);
        WU32(s, r->PictureID);
        W32(s, r->Min);
        W32(s, r->Max);
        W8(s, r->StoreLayout);
        W32(s, 0);
    }
    std::memset(block, 0, sizeof block);
    block[0] = PlayOrder;
    W16(s, tagPlayOrder);
    W32(s, 8);
    s.WriteBuffer(block, 8);

    std::memset(block, 0, sizeof block);
    block[0] = CountDown ? 1 : 0;
    PutI32(block + 4, TimeLimit);
    W16(s, tagTimeLimit);
    W32(s, 12);
    s.WriteBuffer(block, 12);

    W16(s, tagWindowMode);
    W32(s, 10 + Len(LegacySkinData));
    W16(s, WindowMode);
    WBlock(s, LegacySkinData);
    W32(s, 0);

    for (const auto& b : SkinButtonDefs) {
        W16(s, tagSkinButton);
        W32(s, 60 + Len(b->NormalImage) + Len(b->HotImage) + Len(b->DownImage) + Len(b->ExtraImage));
        WU32(s, b->ID);
        W32(s, b->Left);
        W32(s, b->Top);
        WBlock(s, b->NormalImage);
        WBlock(s, b->HotImage);
        WBlock(s, b->DownImage);
        WBlock(s, b->ExtraImage);
        W32(s, b->Width);
        W32(s, b->Height);
        W32(s, b->Command);
        W32(s, b->Reserved);
    }
    if (PlayArea.Width != 0 && PlayArea.Height != 0) {
        W16(s, tagPlayArea);
        W32(s, 20);
        W32(s, PlayArea.Left);
        W32(s, PlayArea.Top);
        W32(s, PlayArea.Width);
        W32(s, PlayArea.Height);
        W32(s, PlayArea.Extension);
    }
    W16(s, tagAboutImage);
    W32(s, 8 + Len(AboutImage));
    WBlock(s, AboutImage);
    W32(s, 0);

    W16(s, tagWallpaperMode);
    W32(s, 8);
    W32(s, DefaultWallpaperMode);
    W32(s, WallpaperReserved);

    for (const auto& k : Skins) {
        W16(s, tagSkin);
        W32(s, 42 + Len(k->Bitmap) + 4 * static_cast<int32_t>(k->ButtonIDs.size()));
        WU32(s, k->ID);
        W16(s, k->Mode);
        WBlock(s, k->Bitmap);
        W32(s, k->Reserved);
        W32(s, static_cast<int32_t>(k->ButtonIDs.size()));
        for (uint32_t id : k->ButtonIDs)
            WU32(s, id);
        W32(s, k->AreaLeft);
        W32(s, k->AreaTop);
        W32(s, k->AreaWidth);
        W32(s, k->AreaHeight);
        W32(s, k->AreaExtension);
        W32(s, k->Tail);
    }
    W16(s, tagTitle);
    W32(s, 8 + Len(Title));
    WStr(s, Title);
    W32(s, 0);

    W16(s, tagIcon);
    W32(s, 8 + Len(Icon));
    WBlock(s, Icon);
    W32(s, 0);

    W16(s, tagSoundAndPosition);
    W32(s, 6);
    WBool(s, SoundOn);
    W8(s, Position);
    W32(s, 0);

    for (const auto& w : WallpaperSettings) {
        W16(s, tagWallpaperSetting);
        W32(s, 16);
        WU32(s, w->PictureID);
        W32(s, w->Mode);
        W32(s, w->Reserved);
        W32(s, w->Extension);
    }
    for (const auto& g : ActionGroups) {
        TMemoryStream list;
        g->SaveToStream(list);
        W16(s, tagActionGroup);
        W32(s, 4 + Len(list));
        WBlock(s, list);
    }
    {
        TMemoryStream tree;
        WriteMenuTree(tree, Menus);
        WriteSection(s, tagMenuScripts, tree);
    }
    W16(s, tagStartIndexes);
    W32(s, 8);
    W32(s, WallpaperIndex);
    W32(s, StartSkinIndex);

    for (const auto& l : PieceShapes) {
        W16(s, tagPieceShapes);
        W32(s, 8 + 4 * static_cast<int32_t>(l->Shapes.size()));
        WU32(s, l->PictureID);
        W32(s, static_cast<int32_t>(l->Shapes.size()));
        for (uint32_t v : l->Shapes)
            WU32(s, v);
    }
    W16(s, tagUseStoredShapes);
    W32(s, 1);
    W8(s, UseStoredShapes);

    for (const auto& a : TextAreaDefs) {
        W16(s, tagTextArea);
        W32(s, 51 + Len(a->Font.Name) + Len(a->Data));
        WU32(s, a->ID);
        WU32(s, a->SkinID);
        W32(s, a->Left);
        W32(s, a->Top);
        W32(s, a->Width);
        W32(s, a->Height);
        WBool(s, a->Transparent);
        W8(s, a->Spare);
        WU32(s, a->BackColor);
        WU32(s, a->Font.Color);
        WStr(s, a->Font.Name);
        W32(s, a->Font.Height);
        W32(s, a->Font.Size);
        W8(s, a->Font.Style);
        WBlock(s, a->Data);
    }
    W16(s, tagRotation);
    W32(s, 3);
    WBool(s, NoRotation);
    W8(s, SpareFlag);
    WBool(s, SolidEdges);

    for (int32_t i = 0; i < Banners->Count(); ++i)
        Banners->Items(i)->SaveToRecord(s);
    for (int32_t i = 0; i < BannerContainers->Count(); ++i)
        BannerContainers->Items(i)->SaveToRecord(s);
    {
        TMemoryStream list;
        SoundFormats.SaveToStream(list);
        WriteSection(s, tagSoundFormats, list);
    }
    {
        TMemoryStream list;
        Splash.SaveToStream(list);
        WriteSection(s, tagSplash, list);
    }
    for (const auto& b : ButtonScripts) {
        TMemoryStream list;
        b->Script->SaveToStream(list);
        W16(s, tagButtonScript);
        W32(s, 16 + Len(list));
        WU32(s, b->ID);
        WU32(s, b->ButtonID);
        WBlock(s, list);
        W32(s, b->Reserved);
    }
    const std::pair<uint16_t, const TActionItem*> actions[] = {
        {tagStartAction, &StartAction}, {tagExitAction, &ExitAction}, {tagWinAction, &WinAction}};
    for (const auto& [tag, action] : actions) {
        TMemoryStream list;
        action->SaveToStream(list);
        WriteSection(s, tag, list);
    }
    W16(s, tagHtmlEntry);
    W32(s, 14 + Len(HtmlEntryPage));
    W8(s, HtmlEntry);
    W8(s, HtmlShowList);
    WStr(s, HtmlEntryPage);
    W32(s, HtmlWidth);
    W32(s, HtmlHeight);

    uint32_t word = 0;
    if (Flags & pfHighScoresOff) word |= 0x01;
    if (Flags & pfDragModeOff) word |= 0x02;
    if (Flags & pfGuideVisible) word |= 0x04;
    word |= uint32_t(ShadeLevel & 7) << 3;
    if (Flags & pfPreviewVisible) word |= 0x40;
    word |= uint32_t(PreviewScale & 7) << 7;
    W16(s, tagFlags);
    W32(s, 4);
    WU32(s, word);

    // PieceTemplates already holds the block's length and bytes.
    W16(s, tagTemplates);
    if (PieceTemplates.Size() >= 4) {
        WRaw(s, PieceTemplates);
    } else {
        W32(s, 0);
    }
    W16(s, tagEnd);
    W32(s, 0);
}
