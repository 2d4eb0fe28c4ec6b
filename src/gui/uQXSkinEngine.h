// The games skin: draws framed boxes and single skin pieces into a bitmap,
// cut from the theme bitmaps the package carries.
#pragma once

#include <array>
#include <string>

#include "gui/uQXThemeBitmap.h"

class TQXCustomGamesSkin {
public:
    TQXCustomGamesSkin();
    virtual ~TQXCustomGamesSkin();
    TQXCustomGamesSkin(const TQXCustomGamesSkin&) = delete;
    TQXCustomGamesSkin& operator=(const TQXCustomGamesSkin&) = delete;

    // A framed box. "@name": the 13 pieces of one nine-slice item; any other
    // name: the three-slice items name_top, name_left, name_right,
    // name_bottom and piece 0 of name_background. Missing items draw
    // nothing; a piece index beyond an item's pieces is an EListError.
    virtual void DrawSkinFrame(TBitmap32& Target, const TRect& Rect, const std::string& Name);
    // Piece Index of Name stretched over Rect (nearest neighbour).
    virtual void DrawSkinImage(TBitmap32& Target, const TRect& Rect, int Index, const std::string& Name);

    // The piece, or EmptyBitmap when no item carries the name.
    TBitmap32& GetPiece(const std::string& Name, int Index);

    TQXThemeBitmapCollection Themes;
    // Point into the pieces during one drawing call.
    std::array<TBitmap32*, 13> Slots{};
};

class TQXGamesSkin : public TQXCustomGamesSkin {};

// The process-wide skin.
TQXGamesSkin& GamesSkin();

// A row of first, middle and last pieces at height Y from X0 to X1: the
// middle repeated between the caps, the rest filled with its left part.
void DrawSkinRow(TBitmap32& Target, const TBitmap32& First, const TBitmap32& Middle, const TBitmap32& Last,
                 int Y, int X0, int X1);
// The same turned a quarter: a column at X from Y0 to Y1.
void DrawSkinColumn(TBitmap32& Target, const TBitmap32& First, const TBitmap32& Middle, const TBitmap32& Last,
                    int X, int Y0, int Y1);
