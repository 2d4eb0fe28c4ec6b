// The package stream: header, preview block, compressed tagged body.
// The body's sections go by one table (kSections): each tag with its
// reader and its writer, in the order they are written.
#include "package/uExecData.h"

#include <algorithm>
#include <cstring>

#include "framework/uQXFunc.h"
#include "package/Banners.h"
#include "package/PackageCodecs.h"
#include "package/PackageIO.h"
#include "package/PackageSource.h"
#include "pieces/PieceCountRange.h"
#include "pieces/uSprCreator2.h"

using namespace PackageIO;

namespace {

// LoadFromStream puts this together from bytes 0 and 1, low byte first, so a package with a header
// starts with the bytes AD DE.
constexpr uint16_t kMagic = 0xDEAD;
// Menu trees deeper or larger than this are not something the authoring
// tool makes; the limits keep a crafted tree from exhausting the stack, or
// from building a menu bar that takes minutes to show.
constexpr int kMaxMenuDepth = 200;
// This counts the entries of one whole tree, while kMaxMenuDepth bounds a single branch. The top
// list has depth 0 and each entry reads a child list one level down, so entries can stand at
// depths 0 to 199; one at depth 200 fails when its child list is opened.
constexpr int32_t kMaxMenuEntries = 10000;

// A fixed block whose stored size is not its length is a corrupt section.
void FixedBlock(TStream& s, int32_t size, int32_t length, uint8_t* block) {
    // The callers pass arrays of exactly length bytes. Reading the stored size instead could run
    // past the array or leave part of it unset.
    if (size != length) throw EReadError();
    s.ReadBuffer(block, length);
}

// size bytes at the position into their own stream; the position moves past them.
void SubStream(TStream& s, int32_t size, TMemoryStream& sub) {
    // A negative size is refused here, so callers such as ReadAction and ReadSoundFormats can hand
    // over the stored size unchecked.
    if (size < 0) throw EReadError();
    Bytes(s, size, sub);
    // The loaders that get this stream must start at its first byte, wherever the copy left the
    // position.
    sub.SetPosition(0);
}

// Reads a list depth first: an entry's own fields, then its whole child list, then the next
// sibling. total is one counter passed by reference through the recursion, so it holds the number
// of entries announced so far on all levels together.
void ReadMenuTree(TStream& s, TMenuList& list, bool withScripts, int depth, int32_t& total) {
    if (depth > kMaxMenuDepth) throw EReadError();
    int32_t count = I32(s);
    // A leaf still stores a child count of 0, so this is the normal end of a branch.
    if (count <= 0) return;
    // The smallest entry takes 30 bytes: ID 4, ParentID 4, Kind 1, two string lengths 8, Visible
    // 1, script ID 4, Reserved 4 and the child count 4. The form with scripts adds a 4-byte script
    // length, which makes 34. The check comes before the loop so that a false count is met before
    // entries are built.
    CheckFits(s, count, withScripts ? 34 : 30);
    // Written as a subtraction because total + count could overflow. total never passes the limit,
    // so the difference is never negative: with 9990 entries so far, a list of 10 is accepted and
    // one of 11 is refused.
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
            // The length is stored even for an empty script, so it must be read before the test.
            // With n of 0 or less the entry keeps the script object it was created with.
            int32_t n = I32(s);
            if (n > 0) {
                TMemoryStream block;
                Bytes(s, n, block);
                entry->Script->LoadFromStream(block);
            }
        }
        entry->Reserved = I32(s);
        // The children come after Reserved, the last field of their parent, and the entry joins
        // the list only once its whole branch has been read.
        ReadMenuTree(s, entry->Children, withScripts, depth + 1, total);
        list.push_back(std::move(entry));
    }
}

// Mirrors ReadMenuTree with withScripts set: the script's length is written for each entry, and a
// leaf writes a child count of 0. A field added here must be added at the same place in the
// reader, and the minimum entry sizes there must grow with it.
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

// Size fields in the package are 32 bits wide, hence the narrowing from the container's size type.
int32_t Len(const std::string& text) {
    return static_cast<int32_t>(text.size());
}
int32_t Len(const TMemoryStream& m) {
    return static_cast<int32_t>(m.Size());
}

} // namespace

// Each tag's reader and writer, side by side. A reader is given the
// section's size (already read past) and its tag; a writer writes every
// section of its tag the project holds: none, one or a list.
// A friend of the project: the sections are its fields.
struct TProjectSections {
    using P = TJigsawProject2;

    // Pictures and sounds are records of one form: ID, name, bytes.
    template <class List> static void ReadRecord(List& list, TStream& s, int32_t size) {
        // The list holds smart pointers, so element_type is the record class itself. That lets one
        // template build both pictures and sounds.
        auto r = std::make_unique<typename List::value_type::element_type>();
        r->ID = U32(s);
        r->Name = Str(s);
        // For these records the section's size is the length of the data alone; ID, name and
        // extension are not counted. A 1000-byte picture named "a.jpg" has size 1000 but takes 4 +
        // 9 + 1000 + 4 = 1017 bytes after the size field.
        Bytes(s, size, r->Data);
        r->Extension = Ext(s);
        list.push_back(std::move(r));
    }
    template <class List> static void WriteRecords(const List& list, TStream& s, uint16_t tag) {
        for (const auto& r : list) {
            W16(s, tag);
            W32(s, Len(r->Data));
            WU32(s, r->ID);
            WStr(s, r->Name);
            WRaw(s, r->Data);
            // The reader's Ext call takes up these four bytes. The value is 0 whatever Extension
            // was loaded, as in the other writers that end in a literal 0.
            W32(s, 0);
        }
    }

    static void ReadPicture(P& p, TStream& s, int32_t size, uint16_t) { ReadRecord(p.Pictures, s, size); }
    static void WritePictures(P& p, TStream& s, uint16_t tag) { WriteRecords(p.Pictures, s, tag); }

    static void ReadSound(P& p, TStream& s, int32_t size, uint16_t) { ReadRecord(p.Sounds, s, size); }
    static void WriteSounds(P& p, TStream& s, uint16_t tag) { WriteRecords(p.Sounds, s, tag); }

    static void ReadSoundGroup(P& p, TStream& s, int32_t size, uint16_t) {
        auto g = std::make_unique<TSoundGroup>();
        g->Group = I32(s);
        // The size covers the IDs only, not the group number or the extension: 12 means three IDs.
        // Zero or a negative size gives an empty group.
        int32_t k = size > 0 ? size / 4 : 0;
        CheckFits(s, k, 4);
        for (int32_t i = 0; i < k; ++i)
            g->SoundIDs.push_back(U32(s));
        g->Extension = Ext(s);
        p.SoundGroups.push_back(std::move(g));
    }
    static void WriteSoundGroups(P& p, TStream& s, uint16_t tag) {
        for (const auto& g : p.SoundGroups) {
            W16(s, tag);
            W32(s, static_cast<int32_t>(g->SoundIDs.size() * 4));
            W32(s, g->Group);
            for (uint32_t id : g->SoundIDs)
                WU32(s, id);
            W32(s, 0);
        }
    }

    static void ReadStoredGame(P& p, TStream& s, int32_t size, uint16_t) {
        p.StoredGame.Columns = I32(s);
        p.StoredGame.Rows = I32(s);
        // The size also counts Columns, Rows and the extension, 12 bytes in all, so 112 means 100
        // bytes of data. The subtraction is done in 64 bits because a very negative size would
        // overflow in 32.
        Bytes(s, int64_t(size) - 12, p.StoredGame.Data);
        p.StoredGame.Extension = Ext(s);
    }
    static void WriteStoredGame(P& p, TStream& s, uint16_t tag) {
        // Saving can change the project here. StoredGameOnSave is a lasting setting that travels
        // in the piece count section, while FRegenerateStoredGame asks for one regeneration and is
        // cleared by the next line.
        if (p.StoredGameOnSave || p.FRegenerateStoredGame) p.GenerateStoredGame();
        p.FRegenerateStoredGame = false;
        // Without a grid there is no stored game and no section. LoadFromStream sets both numbers
        // to 0 first, so a package without the section loads back to this same state.
        if (p.StoredGame.Columns < 1 || p.StoredGame.Rows < 1) return;
        W16(s, tag);
        W32(s, 12 + Len(p.StoredGame.Data));
        W32(s, p.StoredGame.Columns);
        W32(s, p.StoredGame.Rows);
        WRaw(s, p.StoredGame.Data);
        W32(s, 0);
    }

    static void ReadPictureLayout(P& p, TStream& s, int32_t size, uint16_t) {
        auto l = std::make_unique<TPictureLayout>();
        l->PictureID = U32(s);
        l->Columns = I32(s);
        l->Rows = I32(s);
        // Here the 16 bytes besides the data are PictureID, Columns, Rows and the extension.
        Bytes(s, int64_t(size) - 16, l->Data);
        l->Extension = Ext(s);
        p.PictureLayouts.push_back(std::move(l));
    }
    static void WritePictureLayouts(P& p, TStream& s, uint16_t tag) {
        // Layouts are generated only when the project holds none, so loaded ones are written back
        // rather than replaced. Code that makes them out of date must empty the list to get new
        // ones.
        if (p.PictureLayouts.empty()) p.GeneratePictureLayouts();
        for (const auto& l : p.PictureLayouts) {
            W16(s, tag);
            W32(s, 16 + Len(l->Data));
            WU32(s, l->PictureID);
            W32(s, l->Columns);
            W32(s, l->Rows);
            WRaw(s, l->Data);
            W32(s, 0);
        }
    }

    static void ReadPieceStyle(P& p, TStream& s, int32_t size, uint16_t) {
        uint8_t block[12];
        // Bytes 0 to 2 are separate values and the colour sits at offset 4. Byte 3 and bytes 8 to
        // 11 carry nothing that is read.
        FixedBlock(s, size, 12, block);
        p.PieceScale = block[0];
        p.SpareByte = block[1];
        p.SpriteFlag = block[2];
        p.SpriteColor = static_cast<uint32_t>(BlockI32(block + 4));
    }
    static void WritePieceStyle(P& p, TStream& s, uint16_t tag) {
        // The block starts zeroed so that the bytes without a field are written as 0 and not as
        // leftover stack contents. The other fixed blocks rely on the same thing.
        uint8_t block[12] = {};
        block[0] = p.PieceScale;
        block[1] = p.SpareByte;
        block[2] = p.SpriteFlag;
        PutI32(block + 4, static_cast<int32_t>(p.SpriteColor));
        W16(s, tag);
        W32(s, 12);
        s.WriteBuffer(block, 12);
    }

    static void ReadPieceCount(P& p, TStream& s, int32_t size, uint16_t) {
        uint8_t block[16];
        // The two limits take bytes 0 to 7 and the flag byte 8; the last seven bytes are ignored.
        FixedBlock(s, size, 16, block);
        p.NumPiecesMin = BlockI32(block);
        p.NumPiecesMax = BlockI32(block + 4);
        p.StoredGameOnSave = block[8] != 0;
    }
    static void WritePieceCount(P& p, TStream& s, uint16_t tag) {
        uint8_t block[16] = {};
        PutI32(block, p.NumPiecesMin);
        PutI32(block + 4, p.NumPiecesMax);
        block[8] = p.StoredGameOnSave ? 1 : 0;
        W16(s, tag);
        W32(s, 16);
        s.WriteBuffer(block, 16);
    }

    static void ReadPieceRange(P& p, TStream& s, int32_t, uint16_t) {
        auto r = std::make_unique<TPieceRange>();
        r->PictureID = U32(s);
        r->Min = I32(s);
        r->Max = I32(s);
        r->StoreLayout = U8(s);
        r->Extension = Ext(s);
        p.PieceRanges.push_back(std::move(r));
    }
    static void WritePieceRanges(P& p, TStream& s, uint16_t tag) {
        for (const auto& r : p.PieceRanges) {
            W16(s, tag);
            // 17 is four 4-byte values, the last being the extension, plus the single StoreLayout
            // byte.
            W32(s, 17);
            WU32(s, r->PictureID);
            W32(s, r->Min);
            W32(s, r->Max);
            W8(s, r->StoreLayout);
            W32(s, 0);
        }
    }

    static void ReadPlayOrder(P& p, TStream& s, int32_t size, uint16_t) {
        uint8_t block[8];
        FixedBlock(s, size, 8, block);
        p.PlayOrder = block[0];
    }
    static void WritePlayOrder(P& p, TStream& s, uint16_t tag) {
        uint8_t block[8] = {};
        block[0] = p.PlayOrder;
        W16(s, tag);
        W32(s, 8);
        s.WriteBuffer(block, 8);
    }

    static void ReadTimeLimit(P& p, TStream& s, int32_t size, uint16_t) {
        uint8_t block[12];
        FixedBlock(s, size, 12, block);
        p.CountDown = block[0] != 0;
        // The limit sits at offset 4, past three unused bytes that follow the one-byte flag. Bytes
        // 8 to 11 are not read.
        p.TimeLimit = BlockI32(block + 4);
    }
    static void WriteTimeLimit(P& p, TStream& s, uint16_t tag) {
        uint8_t block[12] = {};
        block[0] = p.CountDown ? 1 : 0;
        PutI32(block + 4, p.TimeLimit);
        W16(s, tag);
        W32(s, 12);
        s.WriteBuffer(block, 12);
    }

    static void ReadWindowMode(P& p, TStream& s, int32_t size, uint16_t) {
        // A section with size 0 has no fields after it. Reading on would take the next section's
        // tag for the window mode.
        if (size < 1) return;
        p.WindowMode = U16(s);
        Block(s, p.LegacySkinData);
        p.LegacySkinReserved = Ext(s);
    }
    static void WriteWindowMode(P& p, TStream& s, uint16_t tag) {
        W16(s, tag);
        // 10 is the 2-byte mode, the 4-byte length in front of the skin data and the 4-byte zero
        // at the end.
        W32(s, 10 + Len(p.LegacySkinData));
        W16(s, p.WindowMode);
        WBlock(s, p.LegacySkinData);
        W32(s, 0);
    }

    // The images carry their own lengths, so the reader finds Width and the fields after it by
    // reading in order. Changing the order of any field here means changing WriteSkinButtons in
    // step.
    static void ReadSkinButton(P& p, TStream& s, int32_t, uint16_t) {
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
        p.SkinButtonDefs.push_back(std::move(b));
    }
    static void WriteSkinButtons(P& p, TStream& s, uint16_t tag) {
        for (const auto& b : p.SkinButtonDefs) {
            W16(s, tag);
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
    }

    static void ReadPlayArea(P& p, TStream& s, int32_t size, uint16_t) {
        uint8_t block[20];
        FixedBlock(s, size, 20, block);
        p.PlayArea.Left = BlockI32(block);
        p.PlayArea.Top = BlockI32(block + 4);
        p.PlayArea.Width = BlockI32(block + 8);
        p.PlayArea.Height = BlockI32(block + 12);
        p.PlayArea.Extension = BlockI32(block + 16);
    }
    static void WritePlayArea(P& p, TStream& s, uint16_t tag) {
        // An area without width or height counts as not set, and the section is left out.
        if (p.PlayArea.Width == 0 || p.PlayArea.Height == 0) return;
        W16(s, tag);
        W32(s, 20);
        W32(s, p.PlayArea.Left);
        W32(s, p.PlayArea.Top);
        W32(s, p.PlayArea.Width);
        W32(s, p.PlayArea.Height);
        W32(s, p.PlayArea.Extension);
    }

    static void ReadAboutImage(P& p, TStream& s, int32_t, uint16_t) {
        Block(s, p.AboutImage);
        // The value is dropped, but it has to be read: the next section's tag starts right after
        // it. ReadTitle, ReadIcon and ReadSoundAndPosition do the same.
        Ext(s);
    }
    static void WriteAboutImage(P& p, TStream& s, uint16_t tag) {
        W16(s, tag);
        // 8 is the image's length field plus the closing zero. An empty image still gives a
        // section, with size 8.
        W32(s, 8 + Len(p.AboutImage));
        WBlock(s, p.AboutImage);
        W32(s, 0);
    }

    static void ReadWallpaperMode(P& p, TStream& s, int32_t size, uint16_t) {
        uint8_t block[8];
        FixedBlock(s, size, 8, block);
        p.DefaultWallpaperMode = BlockI32(block);
        p.WallpaperReserved = BlockI32(block + 4);
    }
    static void WriteWallpaperMode(P& p, TStream& s, uint16_t tag) {
        W16(s, tag);
        W32(s, 8);
        W32(s, p.DefaultWallpaperMode);
        W32(s, p.WallpaperReserved);
    }

    static void ReadSkin(P& p, TStream& s, int32_t, uint16_t) {
        auto k = std::make_unique<TSkin>();
        k->ID = U32(s);
        k->Mode = U16(s);
        Block(s, k->Bitmap);
        k->Reserved = I32(s);
        int32_t count = I32(s);
        if (count > 0) {
            // The count comes from the stream, so it is checked against the 4 bytes each ID needs
            // before the list grows.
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
        p.Skins.push_back(std::move(k));
    }
    static void WriteSkins(P& p, TStream& s, uint16_t tag) {
        for (const auto& k : p.Skins) {
            W16(s, tag);
            // 42 is ID 4, Mode 2, bitmap length 4, Reserved 4, button count 4, the five area
            // values 20 and Tail 4. A skin with a 100-byte bitmap and three buttons has size 42 +
            // 100 + 12 = 154.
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
    }

    static void ReadTitle(P& p, TStream& s, int32_t, uint16_t) {
        p.Title = Str(s);
        Ext(s);
    }
    static void WriteTitle(P& p, TStream& s, uint16_t tag) {
        W16(s, tag);
        W32(s, 8 + Len(p.Title));
        WStr(s, p.Title);
        W32(s, 0);
    }

    static void ReadIcon(P& p, TStream& s, int32_t, uint16_t) {
        Block(s, p.Icon);
        Ext(s);
    }
    static void WriteIcon(P& p, TStream& s, uint16_t tag) {
        W16(s, tag);
        W32(s, 8 + Len(p.Icon));
        WBlock(s, p.Icon);
        W32(s, 0);
    }

    static void ReadSoundAndPosition(P& p, TStream& s, int32_t, uint16_t) {
        p.SoundOn = U8(s) != 0;
        p.Position = U8(s);
        Ext(s);
    }
    static void WriteSoundAndPosition(P& p, TStream& s, uint16_t tag) {
        W16(s, tag);
        // One byte for the sound switch, one for the position and four for the closing zero.
        W32(s, 6);
        WBool(s, p.SoundOn);
        W8(s, p.Position);
        W32(s, 0);
    }

    static void ReadWallpaperSetting(P& p, TStream& s, int32_t size, uint16_t) {
        uint8_t block[16];
        // All four values are 4 bytes wide and fill the block, so it has no unused bytes.
        FixedBlock(s, size, 16, block);
        auto w = std::make_unique<TWallpaperSetting>();
        w->PictureID = static_cast<uint32_t>(BlockI32(block));
        w->Mode = BlockI32(block + 4);
        w->Reserved = BlockI32(block + 8);
        w->Extension = BlockI32(block + 12);
        p.WallpaperSettings.push_back(std::move(w));
    }
    static void WriteWallpaperSettings(P& p, TStream& s, uint16_t tag) {
        for (const auto& w : p.WallpaperSettings) {
            W16(s, tag);
            W32(s, 16);
            WU32(s, w->PictureID);
            W32(s, w->Mode);
            W32(s, w->Reserved);
            W32(s, w->Extension);
        }
    }

    static void ReadActionGroup(P& p, TStream& s, int32_t, uint16_t) {
        TMemoryStream sub;
        // The list is copied into its own stream, so its loader works on that copy and the body's
        // position does not depend on how much the loader reads.
        Block(s, sub);
        auto g = std::make_unique<TActionGroup>();
        g->LoadFromStream(sub);
        p.ActionGroups.push_back(std::move(g));
    }
    static void WriteActionGroups(P& p, TStream& s, uint16_t tag) {
        for (const auto& g : p.ActionGroups) {
            TMemoryStream list;
            g->SaveToStream(list);
            W16(s, tag);
            // The list goes out as a block with its own length, and that length field adds 4 to
            // the size. WriteSection differs: there the section's size itself is the payload
            // length.
            W32(s, 4 + Len(list));
            WBlock(s, list);
        }
    }

    // Both menu tags are read; only the one with script blocks is written.
    static void ReadMenus(P& p, TStream& s, int32_t size, uint16_t tag) {
        if (size <= 0) return;
        // A later menu section replaces an earlier one instead of adding to it, so if a body holds
        // both menu tags the one that comes last counts. An empty tree is still written as a
        // 4-byte count, so reading it back clears the menus.
        p.Menus.clear();
        int32_t total = 0;
        // The tag alone tells the two forms apart; nothing inside the tree does. Passing the wrong
        // flag would shift each field after the first script ID.
        ReadMenuTree(s, p.Menus, tag == tagMenuScripts, 0, total);
    }
    static void WriteMenus(P& p, TStream& s, uint16_t tag) {
        TMemoryStream tree;
        WriteMenuTree(tree, p.Menus);
        WriteSection(s, tag, tree);
    }

    static void ReadStartIndexes(P& p, TStream& s, int32_t, uint16_t) {
        p.WallpaperIndex = I32(s);
        p.StartSkinIndex = I32(s);
        // Tells LoadFromStream that both indexes came from the package, so it does not work out
        // defaults over them.
        p.IndexesLoaded = true;
    }
    static void WriteStartIndexes(P& p, TStream& s, uint16_t tag) {
        W16(s, tag);
        W32(s, 8);
        W32(s, p.WallpaperIndex);
        W32(s, p.StartSkinIndex);
    }

    static void ReadPieceShapes(P& p, TStream& s, int32_t, uint16_t) {
        auto l = std::make_unique<TPieceShapeList>();
        l->PictureID = U32(s);
        int32_t k = I32(s);
        if (k > 0) {
            // Must come before the resize, or a false count could ask for gigabytes of memory.
            CheckFits(s, k, 4);
            l->Shapes.resize(static_cast<size_t>(k));
            // The shapes are read in one go straight into the vector. The byte count is worked out
            // in 64 bits because k * 4 overflows 32 bits from k = 536870912 on.
            s.ReadBuffer(l->Shapes.data(), int64_t(k) * 4);
        }
        p.PieceShapes.push_back(std::move(l));
    }
    static void WritePieceShapes(P& p, TStream& s, uint16_t tag) {
        for (const auto& l : p.PieceShapes) {
            W16(s, tag);
            // 8 is PictureID and the count. A list of two shapes gives 16.
            W32(s, 8 + 4 * static_cast<int32_t>(l->Shapes.size()));
            WU32(s, l->PictureID);
            W32(s, static_cast<int32_t>(l->Shapes.size()));
            for (uint32_t v : l->Shapes)
                WU32(s, v);
        }
    }

    static void ReadUseStoredShapes(P& p, TStream& s, int32_t, uint16_t) { p.UseStoredShapes = U8(s); }
    static void WriteUseStoredShapes(P& p, TStream& s, uint16_t tag) {
        W16(s, tag);
        W32(s, 1);
        W8(s, p.UseStoredShapes);
    }

    static void ReadTextArea(P& p, TStream& s, int32_t, uint16_t) {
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
        p.TextAreaDefs.push_back(std::move(a));
    }
    static void WriteTextAreas(P& p, TStream& s, uint16_t tag) {
        for (const auto& a : p.TextAreaDefs) {
            W16(s, tag);
            // 51 is ID and SkinID 8, the rectangle 16, Transparent and Spare 2, the two colours 8,
            // the name's length 4, the font's Height and Size 8, its Style 1 and the data's length
            // 4.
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
    }

    static void ReadRotation(P& p, TStream& s, int32_t, uint16_t) {
        p.NoRotation = U8(s) != 0;
        p.SpareFlag = U8(s);
        p.SolidEdges = U8(s) != 0;
    }
    static void WriteRotation(P& p, TStream& s, uint16_t tag) {
        W16(s, tag);
        W32(s, 3);
        WBool(s, p.NoRotation);
        W8(s, p.SpareFlag);
        WBool(s, p.SolidEdges);
    }

    // A banner's record writes its own tag and size.
    static void ReadBanner(P& p, TStream& s, int32_t, uint16_t) { p.Banners->Add().LoadFromRecord(s); }
    static void WriteBanners(P& p, TStream& s, uint16_t) {
        for (int32_t i = 0; i < p.Banners->Count(); ++i)
            p.Banners->Items(i)->SaveToRecord(s);
    }

    // LoadFromRecord starts after the tag and size, which have been read by then, whereas
    // SaveToRecord on the way out writes them itself.
    static void ReadBannerContainer(P& p, TStream& s, int32_t, uint16_t) {
        p.BannerContainers->Add().LoadFromRecord(s);
    }
    static void WriteBannerContainers(P& p, TStream& s, uint16_t) {
        for (int32_t i = 0; i < p.BannerContainers->Count(); ++i)
            p.BannerContainers->Items(i)->SaveToRecord(s);
    }

    static void ReadSoundFormats(P& p, TStream& s, int32_t size, uint16_t) {
        TMemoryStream sub;
        // The section's size is the whole payload length here, with no inner length field, so it
        // alone decides where the body continues.
        SubStream(s, size, sub);
        p.SoundFormats.LoadFromStream(sub);
    }
    static void WriteSoundFormats(P& p, TStream& s, uint16_t tag) {
        TMemoryStream list;
        p.SoundFormats.SaveToStream(list);
        WriteSection(s, tag, list);
    }

    static void ReadSplash(P& p, TStream& s, int32_t size, uint16_t) {
        TMemoryStream sub;
        SubStream(s, size, sub);
        p.Splash.LoadFromStream(sub);
    }
    static void WriteSplash(P& p, TStream& s, uint16_t tag) {
        TMemoryStream list;
        p.Splash.SaveToStream(list);
        WriteSection(s, tag, list);
    }

    static void ReadButtonScript(P& p, TStream& s, int32_t, uint16_t) {
        auto b = std::make_unique<TButtonScript>();
        b->ID = U32(s);
        b->ButtonID = U32(s);
        // The length is present even when the script is empty. For 0 or less the button keeps the
        // script it was created with, and Reserved follows directly.
        int32_t n = I32(s);
        if (n > 0) {
            TMemoryStream sub;
            Bytes(s, n, sub);
            b->Script->LoadFromStream(sub);
        }
        b->Reserved = I32(s);
        p.ButtonScripts.push_back(std::move(b));
    }
    static void WriteButtonScripts(P& p, TStream& s, uint16_t tag) {
        for (const auto& b : p.ButtonScripts) {
            TMemoryStream list;
            b->Script->SaveToStream(list);
            W16(s, tag);
            // 16 is ID, ButtonID, the script's length field and Reserved.
            W32(s, 16 + Len(list));
            WU32(s, b->ID);
            WU32(s, b->ButtonID);
            WBlock(s, list);
            W32(s, b->Reserved);
        }
    }

    // The start, exit and win actions share one form; the tag says which.
    static TActionItem& ActionOf(P& p, uint16_t tag) {
        // Any tag other than the start and exit ones gives the win action, so this may be called
        // only for the three action tags, as the table does.
        return tag == tagStartAction ? p.StartAction : tag == tagExitAction ? p.ExitAction : p.WinAction;
    }
    static void ReadAction(P& p, TStream& s, int32_t size, uint16_t tag) {
        // An empty section leaves the action as LoadFromStream reset it. A negative size goes on
        // to SubStream, which throws.
        if (size == 0) return;
        TMemoryStream sub;
        SubStream(s, size, sub);
        ActionOf(p, tag).LoadFromStream(sub);
    }
    static void WriteAction(P& p, TStream& s, uint16_t tag) {
        TMemoryStream list;
        ActionOf(p, tag).SaveToStream(list);
        WriteSection(s, tag, list);
    }

    static void ReadHtmlEntry(P& p, TStream& s, int32_t, uint16_t) {
        p.HtmlEntry = U8(s);
        p.HtmlShowList = U8(s);
        p.HtmlEntryPage = Str(s);
        p.HtmlWidth = I32(s);
        p.HtmlHeight = I32(s);
    }
    static void WriteHtmlEntry(P& p, TStream& s, uint16_t tag) {
        W16(s, tag);
        // 14 is the two single bytes, the page name's length field, and the width and height.
        W32(s, 14 + Len(p.HtmlEntryPage));
        W8(s, p.HtmlEntry);
        W8(s, p.HtmlShowList);
        WStr(s, p.HtmlEntryPage);
        W32(s, p.HtmlWidth);
        W32(s, p.HtmlHeight);
    }

    static void ReadFlags(P& p, TStream& s, int32_t size, uint16_t) {
        if (size <= 0) return;
        auto word = static_cast<uint32_t>(I32(s));
        // Only the four bits carried by this section are cleared; the other bits of Flags keep
        // their values.
        p.Flags &=
            static_cast<uint8_t>(~(pfHighScoresOff | pfDragModeOff | pfGuideVisible | pfPreviewVisible));
        if (word & 0x01) p.Flags |= pfHighScoresOff;
        if (word & 0x02) p.Flags |= pfDragModeOff;
        if (word & 0x04) p.Flags |= pfGuideVisible;
        // From the lowest bit the word holds high scores off, drag mode off and guide visible,
        // then three bits of shade level, one bit for preview visible and three bits of preview
        // scale. 0x1D5 thus means high scores off, guide visible, shade level 2, preview visible
        // and scale 3.
        p.ShadeLevel = static_cast<uint8_t>((word >> 3) & 7);
        if (word & 0x40) p.Flags |= pfPreviewVisible;
        p.PreviewScale = static_cast<uint8_t>((word >> 7) & 7);
        // A scale of 0 stands for no choice and becomes 3, so after a load the value lies between
        // 1 and 7.
        if (p.PreviewScale == 0) p.PreviewScale = 3;
    }
    static void WriteFlags(P& p, TStream& s, uint16_t tag) {
        uint32_t word = 0;
        if (p.Flags & pfHighScoresOff) word |= 0x01;
        if (p.Flags & pfDragModeOff) word |= 0x02;
        if (p.Flags & pfGuideVisible) word |= 0x04;
        // The mask keeps the level inside its three bits. Without it a level of 9 would set bit 6,
        // the preview flag; with it, 9 is stored as 1. The scale is masked for the same reason.
        word |= uint32_t(p.ShadeLevel & 7) << 3;
        if (p.Flags & pfPreviewVisible) word |= 0x40;
        word |= uint32_t(p.PreviewScale & 7) << 7;
        W16(s, tag);
        W32(s, 4);
        WU32(s, word);
    }

    static void ReadTemplates(P& p, TStream& s, int32_t size, uint16_t) {
        // Cleared before the size test, so an empty section leaves the project without templates
        // instead of keeping the previous ones.
        p.PieceTemplates.Clear();
        if (size <= 0) return;
        CheckFits(s, size);
        // The size is put in front of the bytes, so the stream looks just like the section after
        // its tag. A section of 100 bytes gives a stream of 104, which WriteTemplates can send out
        // unchanged.
        W32(p.PieceTemplates, size);
        // The stream must have its full length before Memory() is asked for, as the read below
        // writes directly into that memory and growing may move it.
        p.PieceTemplates.SetSize(int64_t(size) + 4);
        s.ReadBuffer(p.PieceTemplates.Memory() + 4, size);
        p.PieceTemplates.SetPosition(0);
    }
    // PieceTemplates already holds the block's length and bytes.
    static void WriteTemplates(P& p, TStream& s, uint16_t tag) {
        W16(s, tag);
        // The first four bytes serve as the section's size field. A shorter stream has no such
        // field, so a size of 0 is written in its place.
        if (p.PieceTemplates.Size() >= 4) {
            WRaw(s, p.PieceTemplates);
        } else {
            W32(s, 0);
        }
    }

    // Read, never written.
    static void ReadLegacyMenus(P& p, TStream& s, int32_t size, uint16_t) {
        p.LegacyMenus.clear();
        // No count of menus is stored, so the records run until the section's bytes are used up. A
        // negative size is taken as 0 and gives an empty list.
        int64_t end = s.Position() + std::max<int32_t>(size, 0);
        while (s.Position() < end) {
            auto m = std::make_unique<TLegacyMenu>();
            m->Caption = Str(s);
            m->Hint = Str(s);
            m->Kind = U8(s);
            m->Extension = Ext(s);
            p.LegacyMenus.push_back(std::move(m));
        }
    }

    static void ReadGuide(P& p, TStream& s, int32_t size, uint16_t) {
        // The fields take 1 + 1 + 4 = 6 bytes. A section of another size is passed over and the
        // guide settings stay as they are.
        if (size != 6) {
            Skip(s, size);
            return;
        }
        p.GuideStyle = U8(s);
        p.GuideOpacity = U8(s);
        p.GuideColor = U32(s);
    }

    static void ReadHighScoreFile(P& p, TStream& s, int32_t size, uint16_t) {
        if (size < 0) throw EReadError();
        // The name is a length byte followed by its characters, inside a field that may be longer.
        // With size 20 and a name of 8 characters, 9 bytes are read and the jump to end passes the
        // other 11.
        int64_t end = s.Position() + size;
        uint8_t n = U8(s);
        std::string text;
        StreamFunc().ReadChars(s, n, text);
        p.HighScoreFileName = text;
        s.SetPosition(end);
    }

    static void ReadSkinData(P& p, TStream& s, int32_t size, uint16_t) {
        // ReadSection has already read the size. Stepping back lets ReadStream start at that
        // field, and the check on the next line counts its 4 bytes as well.
        s.Seek(-4, TSeekOrigin::soCurrent);
        CheckFits(s, int64_t(4) + std::max<int32_t>(size, 0));
        StreamFunc().ReadStream(p.SkinData, s);
    }
};

namespace {

// One row ties a tag to its code. Read is entered just after the size field and must leave the
// stream at the start of the next tag; Write produces complete sections, tag and size included.
// The tag is passed along so that several rows can share one function, as the menus and actions
// do.
struct TSectionEntry {
    uint16_t Tag;
    void (*Read)(TJigsawProject2&, TStream&, int32_t size, uint16_t tag);
    void (*Write)(TJigsawProject2&, TStream&, uint16_t tag); // null: read only
};

// The body's tags in the order they are written; the read-only ones last.
using S = TProjectSections;
// The order matters for writing only; reading follows whatever order the body has. A tag should
// have a single row, since the lookup stops at the first match. Moving a row changes the order of
// sections in saved packages.
constexpr TSectionEntry kSections[] = {
    {tagPicture, S::ReadPicture, S::WritePictures},
    {tagSound, S::ReadSound, S::WriteSounds},
    {tagSoundGroup, S::ReadSoundGroup, S::WriteSoundGroups},
    {tagStoredGame, S::ReadStoredGame, S::WriteStoredGame},
    {tagPictureLayout, S::ReadPictureLayout, S::WritePictureLayouts},
    {tagPieceStyle, S::ReadPieceStyle, S::WritePieceStyle},
    {tagPieceCount, S::ReadPieceCount, S::WritePieceCount},
    {tagPieceRange, S::ReadPieceRange, S::WritePieceRanges},
    {tagPlayOrder, S::ReadPlayOrder, S::WritePlayOrder},
    {tagTimeLimit, S::ReadTimeLimit, S::WriteTimeLimit},
    {tagWindowMode, S::ReadWindowMode, S::WriteWindowMode},
    {tagSkinButton, S::ReadSkinButton, S::WriteSkinButtons},
    {tagPlayArea, S::ReadPlayArea, S::WritePlayArea},
    {tagAboutImage, S::ReadAboutImage, S::WriteAboutImage},
    {tagWallpaperMode, S::ReadWallpaperMode, S::WriteWallpaperMode},
    {tagSkin, S::ReadSkin, S::WriteSkins},
    {tagTitle, S::ReadTitle, S::WriteTitle},
    {tagIcon, S::ReadIcon, S::WriteIcon},
    {tagSoundAndPosition, S::ReadSoundAndPosition, S::WriteSoundAndPosition},
    {tagWallpaperSetting, S::ReadWallpaperSetting, S::WriteWallpaperSettings},
    {tagActionGroup, S::ReadActionGroup, S::WriteActionGroups},
    {tagMenuScripts, S::ReadMenus, S::WriteMenus},
    {tagStartIndexes, S::ReadStartIndexes, S::WriteStartIndexes},
    {tagPieceShapes, S::ReadPieceShapes, S::WritePieceShapes},
    {tagUseStoredShapes, S::ReadUseStoredShapes, S::WriteUseStoredShapes},
    {tagTextArea, S::ReadTextArea, S::WriteTextAreas},
    {tagRotation, S::ReadRotation, S::WriteRotation},
    {tagBanner, S::ReadBanner, S::WriteBanners},
    {tagBannerContainer, S::ReadBannerContainer, S::WriteBannerContainers},
    {tagSoundFormats, S::ReadSoundFormats, S::WriteSoundFormats},
    {tagSplash, S::ReadSplash, S::WriteSplash},
    {tagButtonScript, S::ReadButtonScript, S::WriteButtonScripts},
    {tagStartAction, S::ReadAction, S::WriteAction},
    {tagExitAction, S::ReadAction, S::WriteAction},
    {tagWinAction, S::ReadAction, S::WriteAction},
    {tagHtmlEntry, S::ReadHtmlEntry, S::WriteHtmlEntry},
    {tagFlags, S::ReadFlags, S::WriteFlags},
    {tagTemplates, S::ReadTemplates, S::WriteTemplates},
    {tagMenus, S::ReadMenus, nullptr},
    {tagLegacyMenus, S::ReadLegacyMenus, nullptr},
    {tagGuide, S::ReadGuide, nullptr},
    {tagHighScoreFile, S::ReadHighScoreFile, nullptr},
    {tagSkinData, S::ReadSkinData, nullptr},
};

} // namespace

// Reads the section at the position (its size comes next) when the tag is
// known; an unknown tag is left unread.
bool TJigsawProject2::ReadSection(uint16_t tag, TStream& s) {
    for (const TSectionEntry& e : kSections)
        if (e.Tag == tag) {
            // The size is read as an argument, so before the reader is entered. Nothing here moves
            // the stream to the section's end afterwards: a reader that takes too few or too many
            // bytes puts all later sections out of step.
            e.Read(*this, s, I32(s), tag);
            return true;
        }
    // The stream still stands before the size field, and the loop in LoadFromStream counts on that
    // when it skips the section.
    return false;
}

void TJigsawProject2::WriteBody(TStream& s) {
    for (const TSectionEntry& e : kSections)
        if (e.Write) e.Write(*this, s, e.Tag);
    // The end tag gets a size too, because the loading loop reads one after each tag, this one
    // included.
    W16(s, tagEnd);
    W32(s, 0);
}

// Expects the package to start at position 0 and to run to the end of the stream. The compressed
// body is copied out before the old sections are cleared, so a failure up to that point leaves
// them in place; one after it leaves the project emptied or partly filled, as nothing is rolled
// back.
void TJigsawProject2::LoadFromStream(TStream& stream) {
    TMemoryStream work;
    // Header and preview block, or the older headerless form.
    stream.ReadBuffer(StreamHeader, 8);
    uint16_t magic = static_cast<uint16_t>(StreamHeader[0] | (StreamHeader[1] << 8));
    if (magic == kMagic) {
        uint32_t previewLength;
        // The preview block's length is in bytes 4 to 7 of the header. Bytes 2 and 3 are written
        // as 0 and not looked at.
        std::memcpy(&previewLength, StreamHeader + 4, 4);
        CheckFits(stream, previewLength);
        TMemoryStream preview;
        Bytes(stream, previewLength, preview);
        for (;;) {
            uint16_t tag = U16(preview);
            // Read before the end test, since the end record has a size field as well.
            int32_t size = I32(preview);
            if (tag == tagPreviewEnd) break;
            if (tag == tagPreview) {
                PreviewColumns = I32(preview);
                PreviewRows = I32(preview);
                Block(preview, PreviewImageData);
                Ext(preview);
                // The old picture goes first, so a package with an empty preview does not keep
                // showing the one loaded before it.
                PreviewImage.Delete();
                if (PreviewImageData.Size() > 0) DecodeBmpFile(PreviewImageData, PreviewImage);
            } else {
                Skip(preview, size);
            }
        }
    } else {
        // Without the magic the eight bytes just read already belong to the compressed body, so
        // they have to be read again as part of it.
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
    // A package may lack these sections or hold them empty, and ReadAction then changes nothing.
    // Without the reset the scripts of the previous project would live on in the new one.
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
    // The body starts with a length byte and that many characters. The length is cut to what was
    // really read, so a body of four bytes whose first is 200 gives three characters, and one of a
    // single byte gives an empty text.
    Header.assign(reinterpret_cast<const char*>(header + 1),
                  got > 1 ? std::min<size_t>(header[0], got - 1) : 0);
    // Valid bodies start with the byte 3 and the letters PZZ, exactly as SaveToStream writes them.
    // The check comes before any section is read.
    if (got < 4 || header[0] != 3 || Header != "PZZ")
        throw std::runtime_error("Stream data contains invalid project format.");
    for (;;) {
        uint16_t tag = U16(body);
        int32_t size = I32(body);
        // The size was read only in case the section must be skipped. Going back over it puts the
        // stream where ReadSection expects it.
        body.Seek(-4, TSeekOrigin::soCurrent);
        if (tag != tagEnd && ReadSection(tag, body)) continue;
        // The 4 covers the size field that was stepped back over, so an unknown section of size 10
        // is passed with 14 bytes. The sum is made in 64 bits because a size near the 32-bit limit
        // would overflow. The end tag comes through here too, before the loop stops.
        Skip(body, int64_t(size) + 4);
        if (tag == tagEnd) break;
        // Remembers that this package held sections which are not in the project, and which a
        // later save will therefore not write.
        SkippedSections = true;
    }
    for (const auto& p : Pictures) {
        if (IsWallpaperID(p->ID)) ++WallpaperCount;
        if (IsPuzzlePictureID(p->ID)) ++PuzzleCount;
    }
    // Without a start index section the first wallpaper is chosen. The index counts all pictures,
    // not just wallpapers: with two puzzle pictures followed by a wallpaper it becomes 2.
    if (!IndexesLoaded && (WallpaperCount > 0 || !Skins.empty())) {
        StartSkinIndex = 0;
        for (size_t i = 0; i < Pictures.size(); ++i)
            if (IsWallpaperID(Pictures[i]->ID)) {
                WallpaperIndex = static_cast<int32_t>(i);
                break;
            }
    }
    // Runs last, when all sections and the counts and indexes worked out from them are in place.
    AfterLoad();
}

// The stream must allow reading and seeking as well as writing, because the preview length is read
// back and patched. Saving also refreshes parts of the project itself: the preview, the templates
// and, where needed, the stored game and the picture layouts.
void TJigsawProject2::SaveToStream(TStream& stream) {
    // Thumbnail and its grid; the templates the package will carry, which
    // the stored games generated below are cut with.
    BuildPreview();
    BuildTemplateBlock();
    // Header, preview length patched in after each record.
    int64_t headerPos = stream.Position();
    W16(stream, kMagic);
    W16(stream, 0);
    // The length must start at 0, as each record is added to the value found here.
    W32(stream, 0);
    auto addPreviewLength = [&](int32_t recordSize) {
        int64_t end = stream.Position();
        stream.SetPosition(headerPos + 4);
        int32_t length = I32(stream);
        stream.SetPosition(headerPos + 4);
        // The 6 is the record's tag and size field, which recordSize leaves out. A 1000-byte
        // bitmap makes a record of 1016, so the length becomes 1022, and the end record with size
        // 0 brings it to 1028.
        W32(stream, length + recordSize + 6);
        stream.SetPosition(end);
    };
    // the preview record, then the end of the preview block
    std::vector<uint8_t> bmp = EncodeBmpFile(PreviewImage);
    PreviewImageData.Clear();
    // If no bitmap could be made, the block stays empty and the record is still written; loading
    // it gives an empty preview.
    if (!bmp.empty()) PreviewImageData.WriteBuffer(bmp.data(), static_cast<int64_t>(bmp.size()));
    PreviewImageData.SetPosition(0);
    // 16 is the columns, the rows, the bitmap's length field and the closing zero.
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
        // The length byte in front of the three letters, which LoadFromStream checks together with
        // them.
        W8(work, 3);
        work.WriteBuffer("PZZ", 3);
    } catch (const std::exception&) {
        throw std::runtime_error("Error writing header.");
    }
    WriteBody(work);
    TMemoryStream compressed;
    StreamFunc().CompressStream(work, compressed);
    // No length is stored for the compressed body. The loader takes everything up to the end of
    // the stream, so nothing may be written after it.
    WRaw(stream, compressed);
}
