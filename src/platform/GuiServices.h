// What the drawn surface needs from the window system, without naming it:
// the paint box that shows the back buffer and reports mouse and key input,
// a popup menu, and a text renderer that draws into a TBitmap32. The shell
// implements these with Qt; tests use the fakes in tests/fakes/FakeGui.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Bitmap32.h"

// ---------------------------------------------------------------------------
// Platform colour values: 0x00BBGGRR, or a system colour (high byte 0x80)
// that is resolved to its current value before use.

using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor SystemColor(int index) {
    return TColor(0x80000000u | uint32_t(index));
}
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clBtnText = SystemColor(18);

// The values the game shows for the system colours it names (a light
// desktop appearance).
constexpr TColor ColorToRGB(TColor color) {
    if ((uint32_t(color) & 0xFF000000u) != 0x80000000u) return color;
    switch (uint32_t(color) & 0xFF) {
    case 5:
        return 0xFFFFFF; // window
    case 8:
        return 0x000000; // window text
    case 12:
        return 0xABABAB; // application workspace
    case 15:
        return 0xF0F0F0; // button face
    case 18:
        return 0x000000; // button text
    default:
        return 0x000000;
    }
}

// A colour value as an opaque pixel.
constexpr TColor32 Color32FromColor(TColor color) {
    const uint32_t v = uint32_t(ColorToRGB(color));
    return Color32(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 255);
}

// A pixel's red, green and blue as a colour value.
constexpr TColor ColorFromColor32(TColor32 c) {
    return TColor(uint32_t(RedComponent(c)) | (uint32_t(GreenComponent(c)) << 8) |
                  (uint32_t(BlueComponent(c)) << 16));
}

// ---------------------------------------------------------------------------
// Fonts and text.

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

struct TFontSpec {
    std::string Name = "Sans Serif";
    int Size = 8; // points, at 96 pixels per inch
    TFontStyles Style = 0;
    TColor Color = clWindowText;
    friend bool operator==(const TFontSpec&, const TFontSpec&) = default;
};

struct TTextExtent {
    int Width = 0;
    int Height = 0;
};

// Renders 8-bit text (shown as Windows-1252) without anti-aliasing: every
// pixel of a glyph becomes the font colour, fully opaque; other pixels stay.
class ITextRenderer {
public:
    virtual ~ITextRenderer() = default;
    // Draws text with its top-left at (x, y), clipped to target.
    virtual void TextOut(TBitmap32& target, int x, int y, const std::string& text, const TFontSpec& font) = 0;
    virtual TTextExtent TextExtent(const std::string& text, const TFontSpec& font) = 0;
};

// ---------------------------------------------------------------------------
// Input as the window system reports it to the paint box.

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
constexpr TShiftState ssDouble = 64;

// Virtual-key codes used by the game.
constexpr uint16_t VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
                   VK_PAUSE = 19, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35,
                   VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45,
                   VK_DELETE = 46, VK_F1 = 112;
// Letter keys are their capital's code.
constexpr uint16_t VK_A = 'A', VK_D = 'D';

// The event slots of a control. Whoever takes the control over reads the
// current handler, keeps it, and installs its own; an empty slot is not
// called.
struct TControlEvents {
    std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseDown;
    std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseUp;
    std::function<void(TShiftState Shift, int X, int Y)> OnMouseMove;
    std::function<void(char& Key)> OnKeyPress;
    std::function<void(uint16_t& Key, TShiftState Shift)> OnKeyDown;
    std::function<void(uint16_t& Key, TShiftState Shift)> OnKeyUp;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    // The wheel turned at (X, Y): Delta in 1/120 notches, positive away from
    // the user.
    std::function<void(TShiftState Shift, int X, int Y, int Delta)> OnMouseWheel;
    // A pinch at (X, Y): the size things are to be shown at grows by Factor.
    std::function<void(int X, int Y, double Factor)> OnZoomGesture;
    // The user moved a scroll bar of the control to Position.
    std::function<void(bool Vertical, int Position)> OnScroll;
    // The control took a new size (its buffer already has it).
    std::function<void()> OnResize;
};

// A control whose input an application can take over.
class IClientArea {
public:
    virtual ~IClientArea() = default;
    virtual TControlEvents& Events() = 0;
    virtual void SetCursor(int Cursor) = 0; // platform cursor number, 0 the default
    virtual int Cursor() const = 0;
    virtual void SetFocus() = 0; // keyboard focus
};

// The menu shown on a right-click of the paint box.
class IPopupMenu {
public:
    virtual ~IPopupMenu() = default;
    // Screen coordinates.
    virtual void Popup(int X, int Y) = 0;
};

// How a control is laid out in its parent.
enum class TAlign : uint8_t { alNone = 0, alTop = 1, alBottom = 2, alLeft = 3, alRight = 4, alClient = 5 };

// What a scroll bar shows: Page of the range Min..Max + Page, from Position.
struct TScrollBarState {
    int Min = 0, Max = 0, Page = 0, Position = 0;
    friend bool operator==(const TScrollBarState&, const TScrollBarState&) = default;
};

// The window control that owns the back buffer and shows it. It repaints
// only the areas it is told about; it keeps the buffer at its own size.
class IPaintBox : public IClientArea {
public:
    virtual TBitmap32& Buffer() = 0;
    virtual void Invalidate(const TRect& Area) = 0; // show this part of the buffer

    virtual int Left() const = 0;
    virtual int Top() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    virtual void SetPosition(int Left, int Top) = 0;
    // Resizes the control and its buffer (new buffer pixels are cleared).
    virtual void SetSize(int Width, int Height) = 0;
    virtual void SetClientWidth(int Value) = 0;
    virtual void SetClientHeight(int Value) = 0;
    virtual TAlign Align() const = 0;
    virtual void SetAlign(TAlign Value) = 0;

    virtual void SetBrushColor(TColor Color) = 0;
    virtual void SetPopupMenu(IPopupMenu* Menu) = 0; // not owned; nullptr for none
    // Scroll bars beside the control (right and below), for a surface larger
    // than it; hidden, the control has its room back. A control without
    // them ignores this.
    virtual void SetScrollBars(bool Shown, const TScrollBarState& Horizontal,
                               const TScrollBarState& Vertical) {
        (void)Shown, (void)Horizontal, (void)Vertical;
    }
};

// A window that can parent a paint box. The paint box it makes belongs to
// whoever called CreatePaintBox, not to the window.
class IPaintBoxParent {
public:
    virtual ~IPaintBoxParent() = default;
    virtual std::unique_ptr<IPaintBox> CreatePaintBox() = 0;
};
