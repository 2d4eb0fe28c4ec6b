// Fakes of the window-system services of the drawn surface: a paint box that
// records what it is asked to show, its parent, a popup menu, and a text
// renderer that draws each character as a small box.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/GuiServices.h"

class TFakePaintBox : public IPaintBox {
public:
    TControlEvents& Events() override { return FEvents; }
    void SetCursor(int Cursor) override { FCursor = Cursor; }
    int Cursor() const override { return FCursor; }
    void SetFocus() override { ++FocusCalls; }

    TBitmap32& Buffer() override { return FBuffer; }
    void Invalidate(const TRect& Area) override { Invalidations.push_back(Area); }

    int Left() const override { return FLeft; }
    int Top() const override { return FTop; }
    int Width() const override { return FBuffer.Width(); }
    int Height() const override { return FBuffer.Height(); }
    int ClientWidth() const override { return FBuffer.Width(); }
    int ClientHeight() const override { return FBuffer.Height(); }
    void SetPosition(int Left, int Top) override {
        FLeft = Left;
        FTop = Top;
    }
    void SetSize(int Width, int Height) override { FBuffer.SetSize(Width, Height); }
    void SetClientWidth(int Value) override { SetSize(Value, Height()); }
    void SetClientHeight(int Value) override { SetSize(Width(), Value); }
    TAlign Align() const override { return FAlign; }
    void SetAlign(TAlign Value) override { FAlign = Value; }
    void SetBrushColor(TColor Color) override { BrushColor = Color; }
    void SetPopupMenu(IPopupMenu* Menu) override { PopupMenu = Menu; }

    std::vector<TRect> Invalidations;
    TColor BrushColor = clNone;
    IPopupMenu* PopupMenu = nullptr;
    int FocusCalls = 0;

private:
    TControlEvents FEvents;
    TBitmap32 FBuffer;
    int FCursor = 0;
    int FLeft = 0, FTop = 0;
    TAlign FAlign = TAlign::alNone;
};

class TFakePaintBoxParent : public IPaintBoxParent {
public:
    std::unique_ptr<IPaintBox> CreatePaintBox() override {
        auto box = std::make_unique<TFakePaintBox>();
        Last = box.get();
        ++Created;
        return box;
    }
    TFakePaintBox* Last = nullptr; // owned by whoever called CreatePaintBox
    int Created = 0;
};

class TFakePopupMenu : public IPopupMenu {
public:
    void Popup(int X, int Y) override { Shown.push_back(TPoint{X, Y}); }
    std::vector<TPoint> Shown;
};

// Every character is a CellWidth x CellHeight cell; a character other than a
// space is drawn as a filled box inset by one pixel, in the font colour.
class TFakeTextRenderer : public ITextRenderer {
public:
    static constexpr int CellWidth = 6;
    static constexpr int CellHeight = 11;

    struct TCall {
        std::string Text;
        int X = 0, Y = 0;
        TFontSpec Font;
    };

    void TextOut(TBitmap32& target, int x, int y, const std::string& text, const TFontSpec& font) override {
        Calls.push_back(TCall{text, x, y, font});
        const TColor32 c = Color32FromColor(font.Color);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == ' ') continue;
            const int cx = x + int(i) * CellWidth;
            target.FillRect(cx + 1, y + 1, cx + CellWidth - 1, y + CellHeight - 1, c);
        }
    }
    TTextExtent TextExtent(const std::string& text, const TFontSpec&) override {
        return TTextExtent{int(text.size()) * CellWidth, text.empty() ? 0 : CellHeight};
    }

    std::vector<TCall> Calls;
};
