/*
 * Paints the demo skins and the matching window theme entirely from code, coloured by a palette.
 * PaintSkin fixes the layout, paints the window picture in layers from back to front, cleans up
 * its cut-out colour and only then renders the buttons, because PaintButton copies the finished
 * background under each one. BuildThemeData paints a set of window parts with transparent edges
 * and serialises them into one byte block. Both work on local bitmaps and share no changing state,
 * so palettes can be handled in any order.
 */
#include "DemoSkin.h"

#include <algorithm>
#include <cmath>

#include "Paint.h"
#include "framework/uQXStreamFunc.h"
#include "package/uScriptAction.h"
#include "platform/BmpCodec.h"
#include "platform/Streams.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// The frame is painted and later trimmed with the same kRadius, so both passes agree on which
// pixels lie outside. kBarTop sets the tray, the button row and the lower end of the play area
// together.
constexpr int kRadius = 30, kTitleHeight = 64, kBarTop = 662, kButton = 44;

// Commands of the bottom bar, left to right, and the close button.
struct TButtonPlan {
    const char* Name;
    // Stored with the button and also used to choose its glyph. DrawGlyph switches on plain
    // numbers, so a command added here needs a case with its value there, or its button shows no
    // symbol.
    int32_t Command;
};
// The number of entries sets the width of the row, which PaintSkin centres, so adding or removing
// one moves all the others.
const TButtonPlan kBar[] = {{"new", cmdNewGame},     {"difficulty", cmdDifficulty},
                            {"preview", cmdPreview}, {"solve-one", cmdSolveOnePiece},
                            {"guide", cmdGuide},     {"sound", cmdSound},
                            {"pause", cmdPause},     {"high-scores", cmdHighScores},
                            {"skin", cmdSelectSkin}, {"about", cmdAbout}};

// The glyph of a command, white on the button, centred at (cx, cy).
void DrawGlyph(TBitmap32& b, int32_t command, float cx, float cy, TRgb c) {
    // Coordinates are offsets from the centre in pixels, with y growing downwards. PaintButton
    // calls this twice, first in black and then in the light colour one pixel higher, so a glyph
    // should draw the same shape whatever colour it is given.
    switch (command) {
    case 15: // new game: a plus
        DrawLine(b, cx - 9, cy, cx + 9, cy, 4, c);
        DrawLine(b, cx, cy - 9, cx, cy + 9, 4, c);
        break;
    case 23: // difficulty: rising bars
        // The bars share a bottom at cy + 9 and each starts 5.5 higher than the one before: the
        // tops are cy + 2.5, cy - 3 and cy - 8.5 before truncation to whole pixels.
        for (int i = 0; i < 3; ++i)
            FillRect(b, int(cx - 10 + i * 7), int(cy + 8 - (i + 1) * 5.5f), int(cx - 5 + i * 7), int(cy + 9),
                     c);
        break;
    case 6: { // preview: an eye
        // Each lid is half an ellipse, 11 wide and 6 high from the centre, drawn as 40 short
        // lines. The angle runs from 0 to pi for both; only the sign of the sine separates the
        // upper lid from the lower.
        for (int i = 0; i < 40; ++i) {
            float a0 = kPi * i / 40, a1 = kPi * (i + 1) / 40;
            DrawLine(b, cx - 11 * std::cos(a0), cy - 6 * std::sin(a0), cx - 11 * std::cos(a1),
                     cy - 6 * std::sin(a1), 2, c);
            DrawLine(b, cx - 11 * std::cos(a0), cy + 6 * std::sin(a0), cx - 11 * std::cos(a1),
                     cy + 6 * std::sin(a1), 2, c);
        }
        FillCircle(b, cx, cy, 3.5f, c);
        break;
    }
    case 10: // solve one piece: a jigsaw piece
        FillRoundRect(b, cx - 8, cy - 6, cx + 6, cy + 9, 1.5f, c);
        FillCircle(b, cx - 1, cy - 8, 3.6f, c);
        FillCircle(b, cx + 8, cy + 1.5f, 3.6f, c);
        break;
    case 27: // guide: a framed picture
        // Each pass draws one horizontal and one vertical side: d = -10 gives the top at cy - 8
        // and the left at cx - 11, and d = 10 gives the opposite two.
        for (float d : {-10.f, 10.f}) {
            DrawLine(b, cx - 11, cy + d * 0.8f, cx + 11, cy + d * 0.8f, 2, c);
            DrawLine(b, cx + d * 1.1f, cy - 8, cx + d * 1.1f, cy + 8, 2, c);
        }
        FillTriangle(b, cx - 8, cy + 6, cx, cy - 4, cx + 5, cy + 6, c);
        FillCircle(b, cx + 5, cy - 3, 2, c);
        break;
    case 8: // sound: a speaker and waves
        FillRect(b, int(cx - 10), int(cy - 4), int(cx - 5), int(cy + 4), c);
        FillTriangle(b, cx - 6, cy - 4, cx + 1, cy - 10, cx + 1, cy + 10, c);
        FillTriangle(b, cx - 6, cy - 4, cx + 1, cy + 10, cx - 6, cy + 4, c);
        for (float r : {5.f, 9.5f})
            for (int i = 0; i < 12; ++i) {
                // Each wave is an arc from -0.8 to 0.8 radians in 12 steps, centred just right of
                // the speaker, so it opens to the right.
                float a0 = -0.8f + 1.6f * i / 12, a1 = -0.8f + 1.6f * (i + 1) / 12;
                DrawLine(b, cx + 2 + r * std::cos(a0), cy + r * std::sin(a0), cx + 2 + r * std::cos(a1),
                         cy + r * std::sin(a1), 1.8f, c);
            }
        break;
    case 24: // pause
        FillRoundRect(b, cx - 8, cy - 9, cx - 2, cy + 9, 1, c);
        FillRoundRect(b, cx + 2, cy - 9, cx + 8, cy + 9, 1, c);
        break;
    case 12: { // high scores: a star
        std::vector<float> star;
        for (int i = 0; i < 10; ++i) {
            // Ten corners, 36 degrees apart, alternate between radius 11 and 4.8, which gives five
            // points. Starting at -pi / 2 puts the first one straight up. The list holds x and y
            // in turn, 20 numbers in all.
            float r = i % 2 ? 4.8f : 11.f, a = -kPi / 2 + i * kPi / 5;
            star.push_back(cx + r * std::cos(a));
            star.push_back(cy + 1 + r * std::sin(a));
        }
        FillPolygon(b, star, c);
        break;
    }
    case 9: // skin: a painter's palette
        // The hole and the paint dots have fixed colours, so both the shadow pass and the light
        // pass draw them; the second pass covers the first.
        FillCircle(b, cx, cy, 11, c);
        FillCircle(b, cx + 4, cy + 5, 3, Hex(0x303848));
        FillCircle(b, cx - 5, cy - 3, 2.4f, Hex(0xE84A3A));
        FillCircle(b, cx + 1, cy - 6, 2.4f, Hex(0x3A9AE8));
        FillCircle(b, cx + 6, cy - 2, 2.4f, Hex(0xF0C83A));
        FillCircle(b, cx - 5, cy + 4, 2.4f, Hex(0x4AC85A));
        break;
    case 5: // about
        DrawText(b, int(cx - 7), int(cy - 10), "?", 3, c);
        break;
    case 3: // close
        DrawLine(b, cx - 7, cy - 7, cx + 7, cy + 7, 3.5f, c);
        DrawLine(b, cx + 7, cy - 7, cx - 7, cy + 7, 3.5f, c);
        break;
    default:
        break;
    }
}

// A round glossy button drawn over a copy of the window picture under it.
TBitmap32 PaintButton(const TBitmap32& window, int left, int topY, int size, int32_t command, TRgb base,
                      TRgb glow, int state) {
    // Starting from the window's own pixels makes the corners outside the disc match the frame, so
    // the square can be laid over it without a seam. The square must lie inside the window, as the
    // copy does no bounds check of its own.
    TBitmap32 b(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            b.SetPixel(x, y, window.Pixel(left + x, topY + y));
    // The 3-pixel margin leaves room for the halo and the shadow. For size 44 the centre is 22 and
    // the radius 19; the shadow, lowered by 1.5 with radius 19.5, ends at 43.
    float c = size / 2.f, r = size / 2.f - 3;
    if (state == 1) FillCircle(b, c, c, r + 2.5f, glow, 0.45f); // hot: a halo
    FillCircle(b, c, c + 1.5f, r + 0.5f, Rgb(0, 0, 0), 0.35f);  // drop shadow
    // State 0 is normal, 1 is hot and 2 is pressed. The lower shade is derived from the upper one,
    // so the darkening or glow carries through the whole disc.
    TRgb top = state == 2 ? Scale(base, 0.7f) : state == 1 ? Mix(base, glow, 0.45f) : base;
    TRgb bottom = Scale(top, 0.45f);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
            // Gives a soft edge one pixel wide: with r = 19, a distance of 18.5 is fully covered,
            // 19 is half covered and 19.5 is left as background.
            float cover = Clamp01(r - d + 0.5f);
            if (cover <= 0) continue;
            float t = Clamp01((y - (c - r)) / (2 * r));
            // Pressed turns the gradient round, dark above and light below, so the button looks
            // pushed in. The highlight is left out and the glyph moves by one pixel for the same
            // effect.
            TRgb col = Mix(top, bottom, state == 2 ? 1 - t : t);
            // rim light
            col = Mix(col, Rgb(1, 1, 1), Smooth(r - 2.5f, r, d) * 0.35f);
            Plot(b, x, y, col, cover);
        }
    // glossy highlight on the upper half
    if (state != 2)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // An ellipse with its centre 0.45 r above the middle; for r = 19 it reaches 15.2
                // sideways and 8.55 up and down. The white fades from 0.3 at its centre to nothing
                // where e reaches 1.
                float u = (x + 0.5f - c) / (r * 0.8f), v = (y + 0.5f - (c - r * 0.45f)) / (r * 0.45f);
                float e = u * u + v * v;
                if (e < 1) Plot(b, x, y, Rgb(1, 1, 1), (1 - e) * 0.3f);
            }
    float shift = state == 2 ? 1 : 0;
    DrawGlyph(b, command, c + shift, c + 1 + shift, Rgb(0, 0, 0)); // soft glyph shadow
    DrawGlyph(b, command, c + shift, c + shift, state == 1 ? Rgb(1, 1, 0.92f) : Rgb(0.96f, 0.97f, 1));
    return b;
}

std::vector<uint8_t> Bmp32(const TBitmap32& b) {
    return EncodeBmp(b, TBmpBitDepth::bd32);
}

struct TTheme {
    uint8_t SplitType;
    std::string Name;
    // Written to the theme as seven 16-bit words in exactly this order, after the split type, the
    // bitmap and the name.
    uint16_t Left, Top, Right, Bottom, Width, Height, Border;
    TBitmap32 Bitmap;
};

// Clears each pixel to zero alpha, since the painters below skip pixels with no coverage and those
// must stay invisible.
TBitmap32 Transparent(int w, int h) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, 0);
    return b;
}

// Writes colour with coverage into a transparent bitmap (straight alpha).
void Cover(TBitmap32& b, int x, int y, TRgb c, float a) {
    // Points outside the bitmap are dropped. Inside, the pixel is replaced and not blended:
    // coverage becomes the alpha, 0.5 giving 128, and the colour keeps its full strength. A second
    // call on the same pixel therefore discards the first.
    if (x < 0 || y < 0 || x >= b.Width() || y >= b.Height()) return;
    b.SetPixel(x, y, ToColor(c, uint8_t(std::lrint(Clamp01(a) * 255))));
}

} // namespace

const std::vector<TSkinPalette>& DemoSkinPalettes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The values are matched to the palette's fields by position, not by name.
    static const std::vector<TSkinPalette> palettes = {
        {"Midnight", 0x2A3A5C, 0x121A2E, 0x2E8AD8, 0x14406E, 0xF4D27A, 0x0A1626},
        {"Emerald", 0x24504A, 0x0E241E, 0x2EB88A, 0x126048, 0xF8E2B0, 0x08201A},
    };
    return palettes;
}

TSkinArt PaintSkin(const TSkinPalette& pal) {
    const int W = kSkinWidth, H = kSkinHeight;
    TSkinArt art;
    art.AreaLeft = 24;
    art.AreaTop = 72;
    art.AreaWidth = W - 48;
    // Ends the play area 8 pixels above the bar: 662 - 8 - 72 gives a height of 582, so the area
    // runs from row 72 to row 654.
    art.AreaHeight = kBarTop - 8 - art.AreaTop;
    art.ClockLeft = W - 292;
    art.ClockTop = 18;
    art.ClockWidth = 196;
    art.ClockHeight = 32;
    art.BannerLeft = 436;
    art.BannerTop = 16;

    TBitmap32 b(W, H);
    const TRgb top = Hex(pal.FrameTop), bottom = Hex(pal.FrameBottom), accent = Hex(pal.Accent);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Signed distance to the outline, measured from the pixel centre: negative inside,
            // positive outside. The colouring below uses it to find how far a pixel is from the
            // rim.
            float d = RoundRectDistance(x + 0.5f, y + 0.5f, 0, 0, float(W), float(H), float(kRadius));
            if (d > 0) {
                // Pure black marks what is cut out of the window. The edge is hard on purpose, as
                // a colour key has no half-transparent values.
                b.SetPixel(x, y, Color32(0, 0, 0));
                continue;
            }
            float t = float(y) / H;
            TRgb c = Mix(top, bottom, Smooth(0, 1, t));
            // brushed metal: long horizontal streaks and a faint grain
            float brush = Fbm(x / 260.f, y / 1.6f, 4, 31);
            // The noise is stretched along x and squeezed along y, which turns it into streaks. A
            // value of 0.5 leaves the colour as it is (0.9 + 0.2 * 0.5 = 1); other values darken
            // or lighten it.
            c = Scale(c, 0.9f + 0.2f * brush);
            // the title band has a glassy sheen
            if (y < kTitleHeight) {
                float sheen = Smooth(kTitleHeight, 0, float(y));
                c = Mix(c, Mix(top, Rgb(1, 1, 1), 0.25f), sheen * 0.5f);
                c = Mix(c, Rgb(1, 1, 1), Smooth(kTitleHeight * 0.5f, kTitleHeight * 0.45f, float(y)) * 0.06f);
            }
            // bevel: light along the top-left rim, shade along the bottom-right
            float rim = Smooth(-5, -1, d);
            // Weighs light against shade by position: the top-left corner gives 1.25, clamped to
            // 1, the centre 0.5, and the bottom-right -0.25, clamped to 0. The rim thus turns
            // gradually from white to black.
            float side = Clamp01(0.5f + (float(H) / 2 - y) / H + (float(W) / 2 - x) / (2.f * W));
            c = Mix(c, Rgb(1, 1, 1), rim * 0.35f * side);
            c = Mix(c, Rgb(0, 0, 0), rim * 0.5f * (1 - side));
            c = Mix(c, accent, Smooth(-1.5f, 0, d) * 0.6f);
            b.SetPixel(x, y, ToColor(c));
        }
    // the recessed play area: an inner shadow around a dark well
    const float al = float(art.AreaLeft), at = float(art.AreaTop);
    const float ar = al + art.AreaWidth, ab = at + art.AreaHeight;
    // The well's outline lies 3 pixels outside the play area and its groove reaches 5 further,
    // hence the margin of 8. The groove is mixed over the frame already there, so the frame has to
    // be painted first.
    for (int y = int(at) - 8; y < int(ab) + 8; ++y)
        for (int x = int(al) - 8; x < int(ar) + 8; ++x) {
            float d = RoundRectDistance(x + 0.5f, y + 0.5f, al - 3, at - 3, ar + 3, ab + 3, 8);
            if (d > 5) continue;
            TRgb c = FromColor(b.Pixel(x, y));
            if (d > 0) {
                c = Mix(c, Rgb(0, 0, 0), (1 - d / 5) * 0.45f); // groove shadow
                c = Mix(c, accent, Smooth(1.5f, 0, d) * 0.5f);
            } else {
                // The well is darkest at its rim and reaches its own shade 14 pixels further in,
                // which reads as a shadow cast by the frame.
                float inner = Clamp01(-d / 14);
                c = Mix(Hex(0x05080E), Mix(bottom, Hex(0x0A0E16), 0.6f), inner);
            }
            b.SetPixel(x, y, ToColor(c));
        }
    // the bottom button bar: a darker rounded tray
    FillRoundRect(b, 40, kBarTop - 2, W - 40, H - 10, 22, Rgb(0, 0, 0), 0.28f);
    FillRoundRect(b, 42, kBarTop, W - 42, H - 12, 20, Scale(bottom, 0.8f), 0.8f);
    // title: emblem pieces, then lettering
    for (int i = 0; i < 3; ++i) {
        TRgb pc = i == 1 ? Hex(pal.Title) : Mix(accent, Rgb(1, 1, 1), 0.2f * i);
        float px = 34 + i * 19.f, py = 22 + (i % 2) * 6.f;
        FillRoundRect(b, px + 1, py + 1, px + 16, py + 16, 2, Rgb(0, 0, 0), 0.4f);
        FillRoundRect(b, px, py, px + 15, py + 15, 2, pc);
        FillCircle(b, px + 15, py + 7.5f, 3.3f, pc);
        FillCircle(b, px + 7.5f, py, 3.3f, pc);
    }
    DrawTextShadow(b, 104, 22, "VELMORA JIGSAW", 3, Hex(pal.Title));
    // the skin's name, small, in the tray
    DrawText(b, 74, (kBarTop + H - 12) / 2 - 4, pal.Name, 1, Mix(Hex(pal.Title), top, 0.45f));
    // clock panel: dark glass with a lit edge
    const float cl = float(art.ClockLeft) - 10, ct = float(art.ClockTop) - 4;
    const float cr = float(art.ClockLeft + art.ClockWidth) + 10,
                cb = float(art.ClockTop + art.ClockHeight) + 4;
    // The accent shape is one pixel larger than the glass on each side. The glass painted next
    // covers its middle, so only a thin lit line remains.
    FillRoundRect(b, cl - 1, ct - 1, cr + 1, cb + 1, 11, accent, 0.7f);
    for (int y = int(ct); y < int(cb); ++y)
        for (int x = int(cl); x < int(cr); ++x) {
            float cover = Clamp01(0.5f - RoundRectDistance(x + 0.5f, y + 0.5f, cl, ct, cr, cb, 10));
            if (cover <= 0) continue;
            float t = (y - ct) / (cb - ct);
            TRgb c = Mix(Mix(Hex(pal.Glass), accent, 0.18f), Hex(pal.Glass), t);
            c = Mix(c, Rgb(1, 1, 1), t < 0.45f ? 0.08f : 0);
            Plot(b, x, y, c, cover);
        }
    DrawText(b, int(cl) + 10, int(ct) + 13, "TIME", 1, Mix(accent, Rgb(1, 1, 1), 0.4f));
    // the banner slot: a thin lit groove round the banner
    FillRoundRect(b, art.BannerLeft - 3.f, art.BannerTop - 3.f, art.BannerLeft + 203.f, art.BannerTop + 39.f,
                  4, Rgb(0, 0, 0), 0.45f);
    // The slot is sized for a banner of 200 x 36 pixels, with a rim of 2 lit pixels around it and
    // one dark one beyond.
    FillRoundRect(b, art.BannerLeft - 2.f, art.BannerTop - 2.f, art.BannerLeft + 202.f, art.BannerTop + 38.f,
                  3, accent, 0.5f);
    // screws in the corners of the tray
    for (float sx : {58.f, float(W) - 58}) {
        FillCircle(b, sx, (kBarTop + H - 12) / 2.f, 5, Scale(bottom, 0.6f));
        FillCircle(b, sx - 0.8f, (kBarTop + H - 12) / 2.f - 0.8f, 3.5f, Mix(top, Rgb(1, 1, 1), 0.3f));
    }
    // no pixel inside the shape may be pure black, or it would be cut out
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float d = RoundRectDistance(x + 0.5f, y + 0.5f, 0, 0, float(W), float(H), float(kRadius));
            // The mask ignores alpha and tests only the colour. This pass must follow all painting
            // on the window, because any later layer could bring back black inside or spill colour
            // into the cut corners, and it must precede the buttons, which copy these pixels.
            if (d <= 0 && (b.Pixel(x, y) & 0x00FFFFFFu) == 0) b.SetPixel(x, y, Color32(1, 1, 1));
            if (d > 0) b.SetPixel(x, y, Color32(0, 0, 0));
        }

    const TRgb base = Mix(accent, Hex(pal.AccentDark), 0.3f), glow = Mix(accent, Rgb(1, 1, 1), 0.5f);
    const int gap = 14, count = int(std::size(kBar));
    // Ten buttons of 44 with nine gaps of 14 take 566 pixels; half of what is left of the window
    // width becomes the left margin.
    const int rowWidth = count * kButton + (count - 1) * gap;
    int x = (W - rowWidth) / 2;
    const int y = kBarTop + (H - 12 - kBarTop - kButton) / 2;
    // Holds the window bitmap by reference and reads it on each call, so all buttons must be added
    // before the bitmap is moved into the result below.
    auto add = [&](const char* name, int32_t command, int left, int topY, TRgb tint) {
        TSkinButtonArt btn;
        btn.Name = name;
        btn.Command = command;
        btn.Left = left;
        btn.Top = topY;
        btn.Normal = PaintButton(b, left, topY, kButton, command, tint, glow, 0);
        btn.Hot = PaintButton(b, left, topY, kButton, command, tint, glow, 1);
        btn.Down = PaintButton(b, left, topY, kButton, command, tint, glow, 2);
        art.Buttons.push_back(std::move(btn));
    };
    for (const auto& plan : kBar) {
        add(plan.Name, plan.Command, x, y, base);
        x += kButton + gap;
    }
    // The close button sits apart from the row in the title band and has its own red tint, but
    // shares the glow of the others.
    add("close", cmdExit, W - 70, 12, Hex(0xC8384A));
    art.Window = std::move(b);
    return art;
}

std::vector<uint8_t> BuildThemeData(const TSkinPalette& pal) {
    const TRgb top = Hex(pal.FrameTop), bottom = Hex(pal.FrameBottom), accent = Hex(pal.Accent);
    std::vector<TTheme> items;

    // window_top: a title bar with rounded upper corners, caps 40 wide
    {
        TBitmap32 b = Transparent(96, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 96; ++x) {
                // The shape is 60 high while only 30 rows are painted, so its lower corners fall
                // outside and only the upper ones come out rounded.
                float d = RoundRectDistance(x + 0.5f, y + 0.5f, 0, 0, 96, 60, 10);
                float cover = Clamp01(0.5f - d);
                if (cover <= 0) continue;
                TRgb c = Mix(Mix(top, Rgb(1, 1, 1), 0.2f), top, float(y) / 30);
                if (y == 1) c = Mix(c, Rgb(1, 1, 1), 0.35f);
                if (y >= 28) c = accent;
                c = Mix(c, accent, Smooth(-1.5f, 0, d) * 0.7f);
                Cover(b, x, y, c, cover);
            }
        items.push_back({0, "window_top", 40, 0, 40, 0, 96, 30, 0, b});
    }
    // window_bottom: the lower rim
    {
        TBitmap32 b = Transparent(48, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 48; ++x) {
                // Starting the shape at -20 keeps its upper corners out of the picture, so only
                // the lower ones are rounded.
                float d = RoundRectDistance(x + 0.5f, y + 0.5f, 0, -20, 48, 8, 8);
                float cover = Clamp01(0.5f - d);
                if (cover <= 0) continue;
                TRgb c = Mix(bottom, Rgb(0, 0, 0), float(y) / 16);
                c = Mix(c, accent, Smooth(-1.5f, 0, d) * 0.7f);
                Cover(b, x, y, c, cover);
            }
        items.push_back({0, "window_bottom", 8, 0, 8, 0, 48, 8, 0, b});
    }
    // window_left and window_right: 6-pixel side rims
    for (int side = 0; side < 2; ++side) {
        TBitmap32 b = Transparent(6, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 6; ++x) {
                // Counts from the outer edge on both sides, so one formula paints mirrored rims:
                // the accent sits at x = 0 on the left and at x = 5 on the right.
                int fromEdge = side == 0 ? x : 5 - x;
                TRgb c = Mix(accent, Mix(top, bottom, 0.5f), Smooth(0, 2.5f, float(fromEdge)));
                Cover(b, x, y, c, 1);
            }
        items.push_back({1, side == 0 ? "window_left" : "window_right", 0, 2, 0, 2, 6, 48, 0, b});
    }
    // window_background: the panel behind a form's controls
    {
        TBitmap32 b(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                b.SetPixel(x, y, ToColor(Mix(Mix(top, bottom, 0.4f), bottom, float(y) / 64)));
        items.push_back({2, "window_background", 0, 0, 0, 0, 0, 64, 0, b});
    }
    // window_buttons: 5 x 5 cells of 20 x 20; cell 0 is the close button
    {
        TBitmap32 b = Transparent(100, 100);
        for (int cell = 0; cell < 25; ++cell) {
            // Cells run left to right, then down: cell 7 is column 2 of row 1 and starts at (40,
            // 20). Odd cells get the brighter red.
            int ox = (cell % 5) * 20, oy = (cell / 5) * 20;
            bool hot = cell % 2 == 1;
            TRgb fill = hot ? Hex(0xF0586A) : Hex(0xC8384A);
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) {
                    float d = std::hypot(x + 0.5f - 10, y + 0.5f - 10);
                    float cover = Clamp01(8.5f - d + 0.5f);
                    if (cover <= 0) continue;
                    TRgb c = Mix(Mix(fill, Rgb(1, 1, 1), 0.25f), Scale(fill, 0.6f), float(y) / 20);
                    Cover(b, ox + x, oy + y, c, cover);
                }
            // The cross is drawn on a copy of the cell, so its coordinates are local and its
            // strokes cannot reach a neighbouring cell. It ends about 6 pixels from the centre,
            // well within the opaque part of the disc.
            TBitmap32 glyph(20, 20);
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    glyph.SetPixel(x, y, b.Pixel(ox + x, oy + y));
            DrawLine(glyph, 6.5f, 6.5f, 13.5f, 13.5f, 2.2f, Rgb(1, 1, 1));
            DrawLine(glyph, 13.5f, 6.5f, 6.5f, 13.5f, 2.2f, Rgb(1, 1, 1));
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    b.SetPixel(ox + x, oy + y, glyph.Pixel(x, y));
        }
        items.push_back({5, "window_buttons", 0, 0, 0, 0, 20, 20, 0, b});
    }
    // button: a nine-slice push button with a 6-pixel border
    {
        TBitmap32 b = Transparent(48, 24);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 48; ++x) {
                float d = RoundRectDistance(x + 0.5f, y + 0.5f, 0, 0, 48, 24, 6);
                float cover = Clamp01(0.5f - d);
                if (cover <= 0) continue;
                TRgb c = Mix(Mix(accent, Rgb(1, 1, 1), 0.3f), Hex(pal.AccentDark), float(y) / 24);
                c = Mix(c, Rgb(1, 1, 1), Smooth(-1.5f, 0, d) * 0.3f);
                Cover(b, x, y, c, cover);
            }
        // The border of 6 equals the corner radius, which keeps the rounded corners whole inside
        // the corner slices.
        items.push_back({3, "button", 0, 0, 0, 0, 48, 24, 6, b});
    }

    TMemoryStream s;
    const TQXStreamFunc& f = StreamFunc();
    // The layout is a count, then for each part its split type, bitmap block, two strings and
    // seven words. The fields carry no tags, so changing their order or width here shifts whatever
    // a reader takes next.
    f.WriteWord(uint16_t(items.size()), s);
    for (const auto& item : items) {
        f.WriteByte(item.SplitType, s);
        std::vector<uint8_t> bmp = Bmp32(item.Bitmap);
        TMemoryStream block;
        block.WriteBuffer(bmp.data(), int64_t(bmp.size()));
        f.WriteBlock(block, s);
        f.WriteString("", s);
        f.WriteString(item.Name, s);
        for (uint16_t v :
             {item.Left, item.Top, item.Right, item.Bottom, item.Width, item.Height, item.Border})
            f.WriteWord(v, s);
    }
    std::vector<uint8_t> out(size_t(s.Size()));
    // Writing leaves the position at the end of the stream; without going back to 0 there would be
    // nothing left to read into the result.
    s.SetPosition(0);
    if (!out.empty()) s.ReadBuffer(out.data(), int64_t(out.size()));
    return out;
}
