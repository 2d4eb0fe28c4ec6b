// Theme bitmaps: skin pictures with a name and slicing margins, cut into
// the pieces that framed boxes and buttons are drawn from.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/uQXBitmap.h"

// An index outside a list.
class EListError : public std::out_of_range {
public:
    explicit EListError(int Index);
};

// How an item is cut into pieces.
enum : uint8_t {
    stHorizontal3 = 0, // left cap, middle, right cap of a band of rows
    stVertical3 = 1,   // top cap, middle, bottom cap of a strip of columns
    stSingle = 2,      // the whole bitmap
    stNine = 3,        // 13 pieces of a nine-slice, per state
    stGrid13 = 4,      // cells of Width x Height into 13 pieces
    stGrid25 = 5,      // the same into 25 pieces
};

class TQXThemeBitmapItem : public TQXCustomBitmapItem {
public:
    const char* ClassName() const override { return "TQXThemeBitmapItem"; }

    // Stores Source; inside a collection, loads the file BaseFolder + Value.
    void SetSource(const std::string& Value);
    const std::string& Source() const { return FSource; }
    // Nothing unless Path names an existing file (see LoadBitmapFile).
    void LoadSourceFile(const std::string& Path);
    // Cuts Bitmap into Pieces by SplitType (the old pieces are freed).
    void Split();

    int PieceCount() const { return int(Pieces.size()); }
    // EListError outside 0..PieceCount-1.
    TBitmap32& Piece(int Index);

    uint8_t SplitType = stHorizontal3;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0, Width = 0, Height = 0;
    std::string SkinName;
    int32_t SplitCount = 1;
    int32_t Border = 0;
    std::vector<std::unique_ptr<TBitmap32>> Pieces;

private:
    std::string FSource;
};

class TQXThemeBitmapCollection : public TQXCustomBitmapCollection {
public:
    const char* ClassName() const override { return "TQXThemeBitmapCollection"; }
    std::unique_ptr<TQXCustomBitmapItem> ItemClass() const override;

    int Count() const { return Items().Count(); }
    // nullptr outside the range.
    TQXThemeBitmapItem* Item(int Index) const;
    TQXThemeBitmapItem& Add();

    // The last item named Name (ignoring case) that has, or after splitting
    // gets, at least one piece; nullptr when there is none.
    TQXThemeBitmapItem* FindByName(const std::string& Name);

    // The skin data: u16 count, then per item SplitType u8, a counted
    // Windows bitmap file, Source and SkinName counted strings, Left, Top,
    // Right, Bottom, Width, Height and Border as u16. Replaces every item and
    // splits the new ones.
    void LoadFromStream(TStream& Stream);

    // Stands in for a piece that does not exist; always empty.
    TBitmap32 EmptyBitmap;
};
