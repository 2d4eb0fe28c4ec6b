#include "gui/uQXGraphicEngine.h"

TQXCustomGraphicEngine::TQXCustomGraphicEngine() = default;
TQXCustomGraphicEngine::~TQXCustomGraphicEngine() = default;

void TQXCustomGraphicEngine::SetPopupMenu(IPopupMenu* Menu) {
    FPopupMenu = Menu;
}

void TQXCustomGraphicEngine::SetSize(int Width, int Height) {
    FWorkBitmap.SetSize(Width, Height);
    FWorkBitmap.Clear(0);
}

bool TQXCustomGraphicEngine::CanPaint(int) {
    return true;
}

void TQXCustomGraphicEngine::DrawSkinFrame(const TRect&, const std::string&) {}
void TQXCustomGraphicEngine::DrawSkinImage(const TRect&, const std::string&, int) {}

void TQXCustomGraphicEngine::TextOut(int X, int Y, TColor Color, const std::string& Text) {
    if (!FTextRenderer || Text.empty()) return;
    TFontSpec font = FFont;
    font.Color = ColorToRGB(Color);
    FTextRenderer->TextOut(FWorkBitmap, X, Y, Text, font);
}

void TQXCustomGraphicEngine::DrawBitmap(const TRect&, const TRect&, const TBitmap32&) {}
void TQXCustomGraphicEngine::DrawFrame(const TRect&, TColor, uint8_t) {}

void TQXCustomGraphicEngine::BeginUpdate() {
    ++FUpdateCount;
}

void TQXCustomGraphicEngine::EndUpdate() {
    // An unbalanced EndUpdate must not leave the count below 0, or nothing
    // would ever be shown again.
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount == 0) Flush(Buffer());
}

int TQXCustomGraphicEngine::TextWidth(const std::string& Text) {
    if (!FTextRenderer || Text.empty()) return 0;
    return FTextRenderer->TextExtent(Text, FFont).Width;
}

void TQXCustomGraphicEngine::Changed(const TRect& Area) {
    const TRect clipped = IntersectRect(Area, Buffer().BoundsRect());
    if (clipped.IsEmpty()) return;
    FChangedArea = UnionRect(FChangedArea, clipped);
    if (FUpdateCount == 0) Flush(Buffer());
}

TRect TQXCustomGraphicEngine::TakeChangedArea() {
    const TRect area = FChangedArea;
    FChangedArea = TRect{};
    return area;
}
