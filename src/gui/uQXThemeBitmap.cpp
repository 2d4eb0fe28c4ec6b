/*
 * Reads skin pictures with their names and margins from a stream, cuts them into pieces and finds
 * them again by name. LoadFromStream fills an item completely before it calls Split; an item added
 * another way is cut when FindByName first meets it. The pieces belong to their item, and a new
 * Split or load frees them, so a reference from Piece must not be kept beyond that. Margins or
 * sizes changed after a cut take effect at the next Split.
 */
#include "gui/uQXThemeBitmap.h"

#include <algorithm>
#include <cctype>

#include "framework/uQXStreamFunc.h"
#include "platform/BmpCodec.h"

EListError::EListError(int Index)
    : std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")") {}

namespace {

bool SameText(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts keep negative char values away from tolower, which is undefined for them.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::unique_ptr<TBitmap32> NewPiece() {
    auto piece = std::make_unique<TBitmap32>();
    piece->DrawMode = TDrawMode::dmBlend;
    return piece;
}

// An exact copy of (x1, y1, x2, y2) of source, right and bottom exclusive.
// The rectangle is first cut to the source: skin data may name margins far
// beyond its bitmap, and the piece must not grow with them (what lay outside
// would only be transparent). A rectangle turned inside out gives an empty
// piece.
void Cut(TBitmap32& piece, const TBitmap32& source, int x1, int y1, int x2, int y2) {
    const int sx1 = std::max(x1, 0), sx2 = std::min(x2, source.Width());
    const int sy1 = std::max(y1, 0), sy2 = std::min(y2, source.Height());
    piece.SetSize(std::max(0, sx2 - sx1), std::max(0, sy2 - sy1));
    // An inside-out width can still leave rows to walk, and std::copy would then get an end before
    // its start. With x1 = 60 and x2 = 40 the piece gets width 0 and the work ends here.
    if (piece.Empty()) return;
    for (int y = sy1; y < sy2; ++y)
        std::copy(source.ScanLine(y) + sx1, source.ScanLine(y) + sx2, piece.ScanLine(y - sy1));
}

void KeyOut(TBitmap32& bitmap, TColor color) {
    // Alpha is masked out on both sides, so a pixel matches by colour alone; a match becomes 0,
    // fully transparent.
    const TColor32 rgb = Color32FromColor(color) & 0x00FFFFFFu;
    TColor32* p = bitmap.Bits();
    const size_t n = size_t(bitmap.Width()) * size_t(bitmap.Height());
    for (size_t i = 0; i < n; ++i)
        if ((p[i] & 0x00FFFFFFu) == rgb) p[i] = 0;
}

} // namespace

// ---------------------------------------------------------------- item

void TQXThemeBitmapItem::SetSource(const std::string& Value) {
    FSource = Value;
    // Without a collection there is no base folder, so the name is just stored.
    if (TQXBitmapOwnedCollection* owner = Collection()) LoadSourceFile(owner->BaseFolder + Value);
}

void TQXThemeBitmapItem::LoadSourceFile(const std::string& Path) {
    LoadBitmapFile(Path, *this);
}

TBitmap32& TQXThemeBitmapItem::Piece(int Index) {
    if (Index < 0 || Index >= PieceCount()) throw EListError(Index);
    return *Pieces[size_t(Index)];
}

void TQXThemeBitmapItem::Split() {
    Pieces.clear();
    const int states = SplitCount <= 0 ? 1 : SplitCount;
    const int W = Width, H = Height, B = Border;
    switch (SplitType) {
    case stHorizontal3: {
        // All pieces are made before any is cut, so a zero margin leaves an empty piece at its
        // index and the others keep theirs. With Width 30, Left 8 and Right 6 the columns are 0 to
        // 8, 8 to 24 and 24 to 30.
        for (int i = 0; i < 3 * states; ++i)
            Pieces.push_back(NewPiece());
        const int top = Top, bottom = Height - Bottom;
        if (Left > 0) Cut(*Pieces[0], Bitmap, 0, top, Left, bottom);
        if (Left > 0 || Right > 0) Cut(*Pieces[1], Bitmap, Left, top, Width - Right, bottom);
        if (Right > 0) Cut(*Pieces[2], Bitmap, Width - Right, top, Width, bottom);
        break;
    }
    case stVertical3: {
        for (int i = 0; i < 3 * states; ++i)
            Pieces.push_back(NewPiece());
        // The pieces are Width - Left wide, taken from column Left.
        const int x1 = Left, x2 = Width;
        if (Top > 0) Cut(*Pieces[0], Bitmap, x1, 0, x2, Top);
        if (Top > 0 || Bottom > 0) Cut(*Pieces[1], Bitmap, x1, Top, x2, Height - Bottom);
        if (Bottom > 0) Cut(*Pieces[2], Bitmap, x1, Height - Bottom, x2, Height);
        break;
    }
    case stSingle: {
        // This piece does not come from NewPiece, so its draw mode is not forced to dmBlend.
        auto piece = std::make_unique<TBitmap32>();
        piece->Assign(Bitmap);
        Pieces.push_back(std::move(piece));
        break;
    }
    case stNine: {
        TBitmap32 work;
        for (int i = 0; i < states; ++i) {
            // The states lie side by side, each W wide: with W = 32, state 1 is columns 32 to 64
            // and its pieces start at index 13. Keying out the colour in this copy leaves Bitmap
            // unchanged for a later Split.
            Cut(work, Bitmap, i * W, 0, (i + 1) * W, H);
            if (TransparentColor != clNone) KeyOut(work, TransparentColor);
            // The order is the slot order of DrawSkinFrame, so the side strips appear three times
            // each. With W = 32, H = 24 and B = 6, piece 1 is (6, 0) to (26, 6) and the centre,
            // piece 12, is (6, 6) to (26, 18).
            const int rects[13][4] = {
                {0, 0, B, B},         {B, 0, W - B, B}, {W - B, 0, W, B},     {0, B, B, H - B},
                {0, B, B, H - B},     {0, B, B, H - B}, {W - B, B, W, H - B}, {W - B, B, W, H - B},
                {W - B, B, W, H - B}, {0, H - B, B, H}, {B, H - B, W - B, H}, {W - B, H - B, W, H},
                {B, B, W - B, H - B},
            };
            for (const auto& r : rects) {
                Pieces.push_back(NewPiece());
                Cut(*Pieces.back(), work, r[0], r[1], r[2], r[3]);
            }
        }
        break;
    }
    case stGrid13:
    case stGrid25: {
        const int count = SplitType == stGrid13 ? 13 : 25;
        for (int i = 0; i < count; ++i)
            Pieces.push_back(NewPiece());
        // A cell size of 0 gives no cells rather than a division by zero.
        const int rows = H > 0 ? Bitmap.Height() / H : 0;
        const int cols = W > 0 ? Bitmap.Width() / W : 0;
        int next = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // A bitmap of 100 x 60 with cells of 20 x 20 has 15 cells: stGrid13 throws at the
                // fourteenth, while stGrid25 leaves its last ten pieces empty. A partial cell at
                // the right or bottom edge is not counted.
                if (next >= count) throw EListError(next);
                Cut(*Pieces[size_t(next)], Bitmap, c * W, r * H, (c + 1) * W, (r + 1) * H);
                ++next;
            }
        break;
    }
    default:
        // An unknown type leaves no pieces, so FindByName passes the item over.
        break;
    }
}

// ---------------------------------------------------------------- collection

std::unique_ptr<TQXCustomBitmapItem> TQXThemeBitmapCollection::ItemClass() const {
    // The static casts in Item and Add rely on the collection holding items of this type.
    return std::make_unique<TQXThemeBitmapItem>();
}

TQXThemeBitmapItem* TQXThemeBitmapCollection::Item(int Index) const {
    return static_cast<TQXThemeBitmapItem*>(Items().Item(Index));
}

TQXThemeBitmapItem& TQXThemeBitmapCollection::Add() {
    return static_cast<TQXThemeBitmapItem&>(Items().Add());
}

TQXThemeBitmapItem* TQXThemeBitmapCollection::FindByName(const std::string& Name) {
    TQXThemeBitmapItem* found = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TQXThemeBitmapItem* item = Item(i);
        if (!SameText(item->SkinName, Name)) continue;
        if (item->PieceCount() == 0) item->Split();
        // The search goes on after a match, so a later item overrides an earlier one of the same
        // name.
        if (item->PieceCount() > 0) found = item;
    }
    return found;
}

void TQXThemeBitmapCollection::LoadFromStream(TStream& Stream) {
    const TQXStreamFunc& sf = StreamFunc();
    const int count = sf.ReadWord(Stream);
    Clear();
    for (int i = 0; i < count; ++i) {
        // The item joins the collection before its fields are read, so an exception further down
        // leaves it there half filled, after the items already loaded.
        TQXThemeBitmapItem& item = Add();
        item.SplitType = sf.ReadByte(Stream);
        TMemoryStream block;
        sf.ReadStream(block, Stream);
        // An item stored without a picture keeps an empty one.
        if (block.Size() > 0) {
            TBitmap32 picture = DecodeBmp(block.Memory(), size_t(block.Size()), kMaxPicturePixels);
            // The move below replaces the item's whole bitmap, so its drawing settings are first
            // carried over to the decoded picture.
            picture.DrawMode = item.Bitmap.DrawMode;
            picture.CombineMode = item.Bitmap.CombineMode;
            picture.MasterAlpha = item.Bitmap.MasterAlpha;
            picture.Resampler = item.Bitmap.Resampler;
            item.Bitmap = std::move(picture);
        }
        std::string text;
        sf.ReadString(Stream, text);
        // This may load a file into the item, so it comes after the stored picture and before
        // Split, which cuts what the item then holds.
        item.SetSource(text);
        sf.ReadString(Stream, item.SkinName);
        item.Left = sf.ReadWord(Stream);
        item.Top = sf.ReadWord(Stream);
        item.Right = sf.ReadWord(Stream);
        item.Bottom = sf.ReadWord(Stream);
        item.Width = sf.ReadWord(Stream);
        item.Height = sf.ReadWord(Stream);
        item.Border = sf.ReadWord(Stream);
        // SplitCount is not in the stream and keeps its default of 1, so a loaded stNine item gets
        // 13 pieces.
        item.Split();
    }
}
