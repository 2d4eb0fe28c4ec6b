/*
 * Shows drawing through a paint box that Attach creates and Detach destroys. The drawing methods
 * write into the paint box's buffer and report the touched rectangle with Changed; Flush later
 * takes the collected area and invalidates that part of the box. Until a box is attached, sizes
 * and positions read as 0 and drawing calls do nothing.
 */
#include "gui/uQXGR32GraphicEngine.h"

#include "gui/uQXSkinEngine.h"

TQXGR32GraphicEngine::TQXGR32GraphicEngine() = default;
TQXGR32GraphicEngine::~TQXGR32GraphicEngine() = default;

int TQXGR32GraphicEngine::Width() {
    return FPaintBox ? FPaintBox->Width() : 0;
}
int TQXGR32GraphicEngine::Height() {
    return FPaintBox ? FPaintBox->Height() : 0;
}
int TQXGR32GraphicEngine::Left() {
    return FPaintBox ? FPaintBox->Left() : 0;
}
int TQXGR32GraphicEngine::Top() {
    return FPaintBox ? FPaintBox->Top() : 0;
}
TAlign TQXGR32GraphicEngine::Align() {
    return FPaintBox ? FPaintBox->Align() : TAlign::alNone;
}

void TQXGR32GraphicEngine::SetAlign(TAlign Value) {
    if (FPaintBox) FPaintBox->SetAlign(Value);
}

// The base class is told even without a paint box, so that a menu chosen early reaches the box
// through FPopupMenu in Attach.
void TQXGR32GraphicEngine::SetPopupMenu(IPopupMenu* Menu) {
    TQXCustomGraphicEngine::SetPopupMenu(Menu);
    if (FPaintBox) FPaintBox->SetPopupMenu(Menu);
}

int TQXGR32GraphicEngine::ClientHeight() {
    return FPaintBox ? FPaintBox->ClientHeight() : 0;
}
int TQXGR32GraphicEngine::ClientWidth() {
    return FPaintBox ? FPaintBox->ClientWidth() : 0;
}

void TQXGR32GraphicEngine::SetClientHeight(int Value) {
    if (FPaintBox) FPaintBox->SetClientHeight(Value);
}

void TQXGR32GraphicEngine::SetClientWidth(int Value) {
    if (FPaintBox) FPaintBox->SetClientWidth(Value);
}

// The bitmap argument is not needed, because the pixels are already in the paint box's buffer. The
// area is taken before the test, so it does not linger when there is no box to show it.
void TQXGR32GraphicEngine::Flush(TBitmap32&) {
    const TRect area = TakeChangedArea();
    if (FPaintBox && !area.IsEmpty()) FPaintBox->Invalidate(area);
}

// A second call changes nothing until Detach has run. When the parent returns no paint box, the
// engine simply stays unattached.
void TQXGR32GraphicEngine::Attach(IPaintBoxParent& Parent) {
    if (FPaintBox) return;
    FPaintBox = Parent.CreatePaintBox();
    if (!FPaintBox) return;
    FPaintBox->Buffer().Resampler = TResamplerKind::rkLinear;
    // A menu chosen before the paint box existed still applies to it.
    FPaintBox->SetPopupMenu(FPopupMenu);
    SetControl(FPaintBox.get());
}

void TQXGR32GraphicEngine::Detach() {
    // The control is a plain pointer to the paint box, so it has to be cleared before the box is
    // destroyed.
    SetControl(nullptr);
    FPaintBox.reset();
    // Changes still waiting belong to the old box and are thrown away.
    TakeChangedArea();
}

void TQXGR32GraphicEngine::SetSize(int Width, int Height) {
    // The parameters hide the methods of the same name, hence this->. An unchanged size returns
    // here and keeps the picture; any other size clears the buffer, so everything must be drawn
    // again.
    if (Width == this->Width() && Height == this->Height()) return;
    TQXCustomGraphicEngine::SetSize(Width, Height);
    if (!FPaintBox) return;
    FPaintBox->SetSize(Width, Height);
    TBitmap32& buffer = FPaintBox->Buffer();
    buffer.DrawMode = TDrawMode::dmBlend;
    buffer.Clear(Color32FromColor(clAppWorkSpace));
    Changed(buffer.BoundsRect());
}

void TQXGR32GraphicEngine::SetPosition(int Left, int Top) {
    if (FPaintBox) FPaintBox->SetPosition(Left, Top);
}

void TQXGR32GraphicEngine::SetColor(TColor Color) {
    if (!FPaintBox) return;
    FPaintBox->SetBrushColor(Color);
    TBitmap32& buffer = FPaintBox->Buffer();
    buffer.Clear(Color32FromColor(clBtnFace));
    Changed(buffer.BoundsRect());
}

void TQXGR32GraphicEngine::DrawSkinFrame(const TRect& Rect, const std::string& SkinName) {
    if (!FPaintBox) return;
    GamesSkin().DrawSkinFrame(Buffer(), Rect, SkinName);
    Changed(Rect);
}

void TQXGR32GraphicEngine::DrawSkinImage(const TRect& Rect, const std::string& SkinName, int Index) {
    if (!FPaintBox) return;
    GamesSkin().DrawSkinImage(Buffer(), Rect, Index, SkinName);
    Changed(Rect);
}

void TQXGR32GraphicEngine::TextOut(int X, int Y, TColor Color, const std::string& Text) {
    if (!FPaintBox || !FTextRenderer || Text.empty()) return;
    // The colour is set on a copy, so FFont keeps its own.
    TFontSpec font = FFont;
    font.Color = ColorToRGB(Color);
    FTextRenderer->TextOut(Buffer(), X, Y, Text, font);
    // Measured with the font that was drawn: text at 10,7 with an extent of 40 by 13 marks 10,7 to
    // 50,20.
    const TTextExtent extent = FTextRenderer->TextExtent(Text, font);
    Changed(TRect{X, Y, X + extent.Width, Y + extent.Height});
}

void TQXGR32GraphicEngine::DrawBitmap(const TRect& DestRect, const TRect& SrcRect, const TBitmap32& Bitmap) {
    if (!FPaintBox) return;
    Bitmap.DrawTo(Buffer(), DestRect, SrcRect);
    Changed(DestRect);
}

void TQXGR32GraphicEngine::DrawFrame(const TRect& Rect, TColor Color, uint8_t Alpha) {
    if (!FPaintBox) return;
    TBitmap32& buffer = Buffer();
    const TColor32 c = Color32FromColor(Color);
    const int l = Rect.Left, t = Rect.Top, r = Rect.Right, b = Rect.Bottom;
    if (r <= l || b <= t) return;
    if (Alpha == 255) {
        // one fill: the buffer then knows the whole rectangle is one colour
        buffer.FillRect(l, t, r, b, c);
        Changed(Rect);
        return;
    }
    // The frame line is always opaque; only the inside shows through.
    buffer.FillRect(l, t, r, t + 1, c);
    // The side lines leave out the rows already drawn. For 0,0,10,6 the lines are rows 0 and 5 and
    // columns 0 and 9, and the inside is 1,1 to 9,5.
    buffer.FillRect(l, b - 1, r, b, c);
    buffer.FillRect(l, t + 1, l + 1, b - 1, c);
    buffer.FillRect(r - 1, t + 1, r, b - 1, c);
    // Only the alpha byte is replaced: 0xFF204060 with Alpha 128 becomes 0x80204060.
    const TColor32 translucent = (c & 0x00FFFFFFu) | (TColor32(Alpha) << 24);
    const TCombineMode mode = buffer.CombineMode;
    buffer.CombineMode = TCombineMode::cmBlend;
    buffer.FillRectT(l + 1, t + 1, r - 1, b - 1, translucent);
    // The buffer is shared with the other drawing methods, so its combine mode must be put back.
    buffer.CombineMode = mode;
    Changed(Rect);
}

TBitmap32& TQXGR32GraphicEngine::GetBuffer() {
    return FPaintBox ? FPaintBox->Buffer() : TQXCustomGraphicEngine::GetBuffer();
}

// Created at the first call and shared by all callers until the program ends.
TQXCustomGraphicEngine& GraphicEngine() {
    static TQXGR32GraphicEngine engine;
    return engine;
}
