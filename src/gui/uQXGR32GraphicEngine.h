// The graphic engine over a paint box: the buffer is the paint box's, and
// every flush asks the paint box to show exactly the area that changed.
#pragma once

#include <memory>

#include "gui/uQXGraphicEngine.h"

// Overrides the geometry, drawing and flushing of the base engine so that they act on one owned
// paint box. Attach comes first and Detach last; in between, drawing goes through GetBuffer, and
// Flush passes the changed area on.
class TQXGR32GraphicEngine : public TQXCustomGraphicEngine {
public:
    TQXGR32GraphicEngine();
    ~TQXGR32GraphicEngine() override;

    int Width() override;
    int Height() override;
    int Left() override;
    int Top() override;
    TAlign Align() override;
    void SetAlign(TAlign Value) override;
    void SetPopupMenu(IPopupMenu* Menu) override;
    int ClientHeight() override;
    int ClientWidth() override;
    void SetClientHeight(int Value) override;
    void SetClientWidth(int Value) override;
    void Flush(TBitmap32& Bitmap) override;
    void Attach(IPaintBoxParent& Parent) override;
    void Detach() override;
    void SetSize(int Width, int Height) override;
    void SetPosition(int Left, int Top) override;
    void SetColor(TColor Color) override;
    void DrawSkinFrame(const TRect& Rect, const std::string& SkinName) override;
    void DrawSkinImage(const TRect& Rect, const std::string& SkinName, int Index) override;
    void TextOut(int X, int Y, TColor Color, const std::string& Text) override;
    void DrawBitmap(const TRect& DestRect, const TRect& SrcRect, const TBitmap32& Bitmap) override;
    void DrawFrame(const TRect& Rect, TColor Color, uint8_t Alpha) override;

    // Still owned by the engine; nullptr before Attach and after Detach, so do not keep it.
    IPaintBox* PaintBox() const { return FPaintBox.get(); }

protected:
    // Falls back to the base class's buffer while no paint box exists.
    TBitmap32& GetBuffer() override;

private:
    // Set only by Attach and reset by Detach; the other methods test it before use.
    std::unique_ptr<IPaintBox> FPaintBox;
};
