// The graphic engine: one back buffer that a single paint box shows, and the
// few drawing operations the game's drawn surface uses. Updates nest; only
// the outermost EndUpdate shows what was drawn, as one update of the changed
// area.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Bitmap32.h"
#include "platform/GuiServices.h"

class TQXCustomGraphicEngine {
public:
    TQXCustomGraphicEngine();
    virtual ~TQXCustomGraphicEngine();
    TQXCustomGraphicEngine(const TQXCustomGraphicEngine&) = delete;
    TQXCustomGraphicEngine& operator=(const TQXCustomGraphicEngine&) = delete;

    virtual int Width() = 0;
    virtual int Height() = 0;
    virtual int Left() = 0;
    virtual int Top() = 0;
    virtual TAlign Align() = 0;
    virtual void SetAlign(TAlign Value) = 0;
    virtual void SetPopupMenu(IPopupMenu* Menu);
    virtual int ClientHeight() = 0;
    virtual int ClientWidth() = 0;
    virtual void SetClientHeight(int Value) = 0;
    virtual void SetClientWidth(int Value) = 0;
    // Shows what changed of Bitmap (the buffer).
    virtual void Flush(TBitmap32& Bitmap) = 0;
    virtual void Attach(IPaintBoxParent& Parent) = 0;
    virtual void Detach() = 0;
    virtual void SetSize(int Width, int Height);
    virtual void SetPosition(int Left, int Top) = 0;
    virtual void SetColor(TColor Color) = 0;
    virtual bool CanPaint(int State);
    virtual void DrawSkinFrame(const TRect& Rect, const std::string& SkinName);
    virtual void DrawSkinImage(const TRect& Rect, const std::string& SkinName, int Index);
    virtual void TextOut(int X, int Y, TColor Color, const std::string& Text);
    virtual void DrawBitmap(const TRect& DestRect, const TRect& SrcRect, const TBitmap32& Bitmap);
    virtual void DrawFrame(const TRect& Rect, TColor Color, uint8_t Alpha);
    virtual void BeginUpdate();
    virtual void EndUpdate();
    virtual int TextWidth(const std::string& Text);

    // The back buffer; only meaningful while attached (an empty bitmap
    // otherwise). Whoever draws into it directly reports the area with
    // Changed, or it is not shown. While a part is painted (PaintPart) it is
    // the part's bitmap.
    TBitmap32& Buffer() { return FPart ? *FPart : GetBuffer(); }

    // Paints only Area of the back buffer, with every pixel there exactly as
    // a paint of everything would leave it: Paint (which draws everything
    // at its screen place, shifted by Origin) draws into a bitmap of Area's
    // size that stands in for the buffer; then that bitmap is copied into
    // the buffer and Area is shown. Drawing outside the area costs nothing
    // but the clip. False (nothing done) when Area lies outside the buffer.
    using TPartPainter = void (*)(void* Context, TPoint Origin);
    bool PaintPart(const TRect& Area, TPartPainter Paint, void* Context);
    bool PaintingPart() const { return FPart != nullptr; }
    // How far everything is drawn from its screen place: minus the part's
    // top-left while a part is painted, else (0, 0).
    TPoint PartShift() const { return FPartShift; }
    // A place given in the coordinates of a whole paint, moved by PartShift
    // (for controls that draw at their parent-relative place).
    TRect Shifted(const TRect& R) const {
        return TRect{R.Left + FPartShift.X, R.Top + FPartShift.Y, R.Right + FPartShift.X,
                     R.Bottom + FPartShift.Y};
    }
    // The window control showing the buffer, nullptr while detached.
    IClientArea* Control() const { return FControl; }
    IPopupMenu* PopupMenu() const { return FPopupMenu; }
    // The engine's work bitmap, of the size last set (cleared when made).
    TBitmap32& WorkBitmap();
    int UpdateCount() const { return FUpdateCount; }

    // Marks an area of the buffer as drawn; outside an update it is shown at
    // once.
    void Changed(const TRect& Area);
    // The area drawn since the last flush (buffer coordinates, clipped).
    TRect ChangedArea() const { return FChangedArea; }

    // The text renderer is not owned; without one, texts are neither drawn
    // nor measured.
    void SetTextRenderer(ITextRenderer* Renderer) { FTextRenderer = Renderer; }
    ITextRenderer* TextRenderer() const { return FTextRenderer; }
    // The font of the buffer and of WorkBitmap.
    TFontSpec& Font() { return FFont; }

protected:
    virtual TBitmap32& GetBuffer() { return FNoBuffer; }
    TRect TakeChangedArea();
    void SetControl(IClientArea* Control) { FControl = Control; }

    IClientArea* FControl = nullptr;
    IPopupMenu* FPopupMenu = nullptr;
    TBitmap32 FWorkBitmap;
    int FWorkWidth = 0, FWorkHeight = 0;
    int FUpdateCount = 0;
    ITextRenderer* FTextRenderer = nullptr;
    TFontSpec FFont;

private:
    TBitmap32 FNoBuffer;
    TRect FChangedArea;
    TBitmap32* FPart = nullptr; // set while a part is painted
    TPoint FPartShift;
    TBitmap32 FPartBuffer; // kept: a drag paints a part per mouse move
};

// The process-wide engine (a TQXGR32GraphicEngine).
TQXCustomGraphicEngine& GraphicEngine();
