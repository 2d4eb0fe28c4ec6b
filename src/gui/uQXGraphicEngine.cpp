#include "gui/uQXGraphicEngine.h"

TQXCustomGraphicEngine::TQXCustomGraphicEngine() = default;
TQXCustomGraphicEngine::~TQXCustomGraphicEngine() = default;

void TQXCustomGraphicEngine::SetPopupMenu(IPopupMenu* Menu) {
    FPopupMenu = Menu;
}

void TQXCustomGraphicEngine::SetSize(int Width, int Height) {
    // made when first asked for: the player draws its texts into the buffer
    FWorkWidth = Width;
    FWorkHeight = Height;
    TBitmap32 none; // the pixels go, the modes stay
    none.DrawMode = FWorkBitmap.DrawMode;
    none.CombineMode = FWorkBitmap.CombineMode;
    none.MasterAlpha = FWorkBitmap.MasterAlpha;
    none.Resampler = FWorkBitmap.Resampler;
    FWorkBitmap = std::move(none);
}

TBitmap32& TQXCustomGraphicEngine::WorkBitmap() {
    if (FWorkBitmap.Width() != FWorkWidth || FWorkBitmap.Height() != FWorkHeight) {
        FWorkBitmap.SetSize(FWorkWidth, FWorkHeight);
        FWorkBitmap.Clear(0);
    }
    return FWorkBitmap;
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
    FTextRenderer->TextOut(WorkBitmap(), X, Y, Text, font);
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
    // a part is shown as a whole once it is copied into the buffer
    if (FPart) return;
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

bool TQXCustomGraphicEngine::PaintPart(const TRect& Area, TPartPainter Paint, void* Context) {
    if (FPart) return false;
    TBitmap32& buffer = GetBuffer();
    const TRect area = IntersectRect(Area, buffer.BoundsRect());
    if (area.IsEmpty()) return false;
    // Reused between calls: a new size only when the part grows. The part
    // starts as the buffer's pixels there, as a full paint finds them.
    TBitmap32& part = FPartBuffer;
    if (part.Width() != area.Width() || part.Height() != area.Height())
        part.SetSize(area.Width(), area.Height());
    part.CopyRect(0, 0, buffer, area);
    part.DrawMode = buffer.DrawMode;
    part.CombineMode = buffer.CombineMode;
    part.MasterAlpha = buffer.MasterAlpha;
    part.Resampler = buffer.Resampler;
    BeginUpdate();
    FPart = &part;
    FPartShift = TPoint{-area.Left, -area.Top};
    try {
        Paint(Context, FPartShift);
    } catch (...) {
        FPart = nullptr;
        FPartShift = TPoint{};
        EndUpdate();
        throw;
    }
    FPart = nullptr;
    FPartShift = TPoint{};
    buffer.CopyRect(area.Left, area.Top, part, part.BoundsRect());
    Changed(area);
    EndUpdate();
    return true;
}
