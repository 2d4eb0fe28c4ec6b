/*
 * Computes landscape scenes, a fractal, a wallpaper tile, text banners and an icon from formulas,
 * hashes and noise with seeds fixed in the code or derived from arguments. The large scenes first
 * shade each pixel as floating-point colour in a TCanvas, then convert to a TBitmap32, because the
 * shape and text helpers draw on bitmaps. Layers go down from back to front, so the order of the
 * blocks inside a painter decides what hides what. PaintTitleCard builds on PaintBanner, and
 * EncodeIcon turns a finished bitmap into the bytes of an icon file. The painters share no mutable
 * state and can be called in any order.
 */
#include "DemoArt.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Paint.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// A float picture, composed row by row and turned into pixels at the end.
struct TCanvas {
    int W, H;
    // Row-major: pixel (x, y) sits at y * W + x. The products are formed in size_t so that large
    // pictures do not overflow int.
    std::vector<TRgb> Px;
    TCanvas(int w, int h) : W(w), H(h), Px(size_t(w) * size_t(h)) {}
    // No bounds check: the caller must keep x in 0..W-1 and y in 0..H-1. Use Sample where a
    // coordinate may stray outside.
    TRgb& At(int x, int y) { return Px[size_t(y) * size_t(W) + size_t(x)]; }
    // Nearest-pixel lookup without interpolation. Coordinates outside the canvas are clamped to
    // the border pixel, which lets the lake's ripples read past the left and right edges. The
    // canvas must not be empty, since the clamp needs W and H of at least 1.
    TRgb Sample(float x, float y) const {
        int ix = std::clamp(int(x), 0, W - 1), iy = std::clamp(int(y), 0, H - 1);
        return Px[size_t(iy) * size_t(W) + size_t(ix)];
    }
    TBitmap32 ToBitmap() const {
        TBitmap32 b(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                b.SetPixel(x, y, ToColor(Px[size_t(y) * size_t(W) + size_t(x)]));
        return b;
    }
};

// A pine: trunk and tiers of ragged triangles, lit from the sun's side.
void PaintPine(TBitmap32& b, float x, float ground, float height, uint32_t seed, TRgb dark, TRgb lit) {
    float trunkW = std::max(1.5f, height * 0.025f);
    FillRect(b, int(x - trunkW), int(ground - height * 0.25f), int(x + trunkW + 1), int(ground),
             Rgb(0.22f, 0.14f, 0.08f));
    // One tier for each 14 pixels of height but at least four: a height of 200 gives 14 tiers, a
    // height of 30 still gives 4.
    int tiers = std::max(4, int(height / 14));
    for (int i = 0; i < tiers; ++i) {
        float t = float(i) / float(tiers);
        // y grows downwards, so subtracting climbs the tree. The lowest tier starts at 12% of the
        // height; with 14 tiers the last has t = 13/14 and starts at about 86%.
        float baseY = ground - height * (0.12f + 0.8f * t);
        float topY = baseY - height * 0.22f;
        // The half width shrinks to between a quarter and a sixth of its base value near the top
        // for the usual tier counts, and the hash varies it by up to 15% either way so the outline
        // is not a perfect cone.
        float half = height * 0.26f * (1 - t * 0.85f) * (0.85f + 0.3f * Hash2(i, 3, seed));
        TRgb shade = Mix(dark, lit, 0.15f + 0.35f * Hash2(i, 5, seed));
        FillTriangle(b, x - half, baseY, x + half, baseY + half * 0.12f, x, topY, shade);
        // a lit flank towards the right, where the light comes from
        FillTriangle(b, x, baseY, x + half, baseY + half * 0.12f, x, topY, Mix(shade, lit, 0.35f), 0.7f);
        // ragged needles along the lower edge
        int tufts = int(half / 3) + 2;
        for (int k = 0; k < tufts; ++k) {
            // Each tuft gets its own slice of the tier's width and the hash only moves it within
            // that slice. The needles therefore look irregular but leave no wide gap.
            float px = x - half + (2 * half) * (k + Hash2(i, k, seed + 9)) / float(tufts);
            float py = baseY + half * 0.06f;
            FillTriangle(b, px - 2.5f, py - 3, px + 2.5f, py - 3, px, py + 2 + 3 * Hash2(k, i, seed),
                         Mix(shade, dark, 0.4f));
        }
    }
    FillTriangle(b, x - 2, ground - height * 0.92f, x + 2, ground - height * 0.92f, x, ground - height, dark);
}

// A cosine palette: each channel swings around a by at most b, with c as its frequency and d as
// its phase. With a and b both 0.5 the result stays within 0..1, and with c = 1 the colours repeat
// whenever t grows by 1.
TRgb Palette(float t, TRgb a, TRgb b, TRgb c, TRgb d) {
    return {a.R + b.R * std::cos(2 * kPi * (c.R * t + d.R)), a.G + b.G * std::cos(2 * kPi * (c.G * t + d.G)),
            a.B + b.B * std::cos(2 * kPi * (c.B * t + d.B))};
}

} // namespace

// Works in passes that depend on each other: sky and mountains, then birds and shore pines, then
// the mirrored lake, then meadow, flowers and framing pines. Whatever should appear in the
// reflection must be drawn before the lake pass.
TBitmap32 PaintMountainLake(int W, int H) {
    const float Yw = std::floor(H * 0.60f); // the waterline
    const float sunX = W * 0.64f, sunY = H * 0.255f;
    // Holds rows 0 to Yw inclusive, hence the extra row. The lake below is computed later from
    // this part.
    TCanvas above(W, int(Yw) + 1);

    struct TRange {
        float Base, Amp, Freq;
        TRgb Rock, Lit;
        float Haze;
        bool Snow, Forest;
    };
    // Ordered from far to near. The pixel loop searches from the last entry back, and the index
    // also feeds the noise seeds, so reordering the rows changes both overlap and shapes.
    const TRange ranges[] = {
        {0.22f, 0.26f, 1 / 340.f, Hex(0x7B6A9E), Hex(0xE8A0A8), 0.55f, true, false},
        {0.12f, 0.24f, 1 / 230.f, Hex(0x4E4A78), Hex(0xD88C8C), 0.32f, true, false},
        {0.05f, 0.13f, 1 / 150.f, Hex(0x2A3A40), Hex(0x6A7A50), 0.08f, false, true},
    };
    // Returns the y of the crest of range i at column x, so a smaller result means a higher
    // mountain. The offsets built from i move each range to another part of the noise.
    auto ridge = [&](int i, float x) {
        const TRange& r = ranges[i];
        return Yw - H * (r.Base + r.Amp * Ridged(x * r.Freq + float(i) * 17.3f, float(i) * 5.1f, 6,
                                                 101u + uint32_t(i)));
    };
    // Crests are computed once per column instead of once per pixel. Each range stores W + 1
    // columns because the slope below reads column x + 1, even at the right border.
    std::vector<float> ridges(size_t(3) * size_t(W + 1));
    for (int i = 0; i < 3; ++i)
        for (int x = 0; x <= W; ++x)
            ridges[size_t(i) * size_t(W + 1) + size_t(x)] = ridge(i, float(x));

    const TRgb skyTop = Hex(0x16245C), skyMid = Hex(0x7A4C86), skyLow = Hex(0xF59A5A),
               skyHorizon = Hex(0xFFD08A);
    for (int y = 0; y <= int(Yw); ++y) {
        float t = float(y) / Yw;
        // Three bands that meet without a step: each blend ends at t = 0.55 or 0.85 on exactly the
        // colour with which the next one begins.
        TRgb sky = t < 0.55f ? Mix(skyTop, skyMid, Smooth(0, 0.55f, t))
                             : (t < 0.85f ? Mix(skyMid, skyLow, Smooth(0.55f, 0.85f, t))
                                          : Mix(skyLow, skyHorizon, Smooth(0.85f, 1, t)));
        for (int x = 0; x < W; ++x) {
            TRgb c = sky;
            // sun and its glow
            float d = std::hypot(x - sunX, (y - sunY) * 1.1f);
            c = Add(c, Scale(Hex(0xFFB070), 0.55f * std::exp(-d / 140.f)));
            c = Mix(c, Hex(0xFFF4D0), Smooth(36, 30, d));
            // a faint veil of high cloud gives the sky its texture
            float veil = Fbm(x / 90.f + y / 300.f, y / 22.f, 5, 13);
            c = Mix(c, Mix(skyMid, Hex(0xFFB8A0), t), Smooth(0.35f, 0.8f, veil) * 0.35f);
            // stars, brighter and denser towards the top, some of them tinted
            float star = Hash2(x, y, 7);
            // The threshold keeps roughly three pixels in a thousand if the hash is evenly spread.
            // The factor 1 - 1.5t fades the stars out by two thirds of the way down, and Clamp01
            // catches its negative values below that.
            if (star > 0.997f) {
                float k = (1 - t * 1.5f) * (star - 0.997f) / 0.003f;
                TRgb tint = Hash2(y, x, 8) > 0.7f ? Hex(0xFFD8B0) : Hex(0xD8E4FF);
                c = Mix(c, tint, Clamp01(k));
                if (star > 0.99985f && x > 0 && y > 0) c = Mix(c, Rgb(1, 1, 1), 0.9f * (1 - t));
            }
            // long sunset clouds lit from below, in two decks
            for (int deck = 0; deck < 2; ++deck) {
                float sx = deck ? 150.f : 260.f, sy = deck ? 16.f : 38.f;
                float cn = Fbm(x / sx + deck * 7.f, y / sy, 6, 11u + uint32_t(deck) * 40u);
                // The second factor thins the clouds towards the horizon, where the sky should
                // stay open and bright; from t = 0.95 no cloud remains.
                float dens = Smooth(deck ? 0.56f : 0.5f, 0.78f, cn) * (1 - Smooth(0.55f, 0.95f, t));
                if (dens <= 0) continue;
                // The same noise field, read six pixels lower. Where the cloud is denser here than
                // below, the pixel lies near its underside and is lit: a difference of 0.05 raises
                // the blend from 0.5 to 0.8. Seed and offsets must match those of cn or the
                // comparison means nothing.
                float under = Fbm(x / sx + deck * 7.f, (y + 6) / sy, 4, 11u + uint32_t(deck) * 40u);
                TRgb lit = Mix(Hex(0xFF9E8A), Hex(0xFFD9A0), Smooth(0.5f, 1, t + 0.3f * (1 - under)));
                TRgb cloud = Mix(Hex(0x5A3E70), lit, Clamp01(0.3f + (cn - under) * 6 + 0.2f));
                c = Mix(c, cloud, dens * 0.9f);
            }
            // the nearest range that covers the pixel
            int i = 2;
            while (i >= 0 && float(y) < ridges[size_t(i) * size_t(W + 1) + size_t(x)])
                --i;
            if (i >= 0) {
                const TRange& r = ranges[i];
                const uint32_t seed = 201u + uint32_t(i) * 10;
                float ry = ridges[size_t(i) * size_t(W + 1) + size_t(x)];
                // Positive where the crest drops towards the right, so that flank faces the sun.
                // Its effect on the light decays with depth: a drop of 0.25 pixels adds 0.2 at the
                // crest and about 0.07 at 35 pixels below it.
                float slope = ridges[size_t(i) * size_t(W + 1) + size_t(x + 1)] - ry;
                float depth = float(y) - ry;
                // couloirs and buttresses: ridged noise stretched downhill,
                // lit where it rises towards the sun on the right
                const float sx = 1 / 38.f, sy = 1 / 70.f;
                // Two samples one pixel to either side give both a gradient for the lighting (f1 -
                // f0) and a local height (fc), which later also steers the snow.
                float f0 = Ridged((x - 1) * sx + i * 9, y * sy, 5, seed);
                float f1 = Ridged((x + 1) * sx + i * 9, y * sy, 5, seed);
                float fc = (f0 + f1) / 2;
                float grain = Fbm(x / 7.f, y / 5.f, 3, seed + 1);
                float topLight = slope * std::exp(-depth / 35.f);
                float light = Clamp01(0.5f + (f1 - f0) * 9 + topLight * 0.8f + (grain - 0.5f) * 0.5f);
                TRgb rock = Mix(Scale(r.Rock, 0.55f + 0.5f * fc), r.Lit, light * 0.6f);
                if (r.Forest) {
                    float trees = Noise(x / 3.2f, y / 5.5f, seed + 2) * 0.6f + grain * 0.4f;
                    rock = Mix(Hex(0x1C3326), Hex(0x56703A),
                               Clamp01(trees * 0.7f + (light - 0.5f) * 0.8f + 0.15f));
                    rock = Mix(rock, Hex(0xD08A60), 0.15f * light);
                }
                if (r.Snow) {
                    // snow on the upper slopes, thinning in the couloirs
                    float altitude = Yw - float(y);
                    // The snow line in pixels above the waterline, made uneven by up to 20 pixels
                    // of noise. For H = 480 it lies around 96 for the farthest range and around
                    // 125 for the middle one.
                    float line = H * (0.20f + 0.06f * i) + 40 * (Fbm(x / 60.f, float(i), 4, seed + 3) - 0.5f);
                    // Rock height shifts the effective altitude by up to 30 pixels, so buttresses
                    // carry snow lower down than hollows. The 40-pixel span between the two limits
                    // softens the border.
                    float snow = Smooth(line - 25, line + 15, altitude + (fc - 0.5f) * 60);
                    snow *= Smooth(0.25f, 0.55f, fc + grain * 0.3f);
                    TRgb snowC = Mix(Hex(0x7C78B0), Hex(0xFFE8E2), Clamp01(light * 1.3f - 0.1f));
                    rock = Mix(rock, snowC, snow);
                }
                float mist = Smooth(Yw - 70, Yw, float(y)) * 0.55f;
                // Mist fills only the part that haze has left clear, so the sum cannot pass 1. For
                // the forest range at the waterline this gives 0.08 + 0.55 * 0.92, about 0.59.
                c = Mix(rock, skyLow, Clamp01(r.Haze + mist * (1 - r.Haze)));
            }
            above.At(x, y) = c;
        }
    }
    TBitmap32 top = above.ToBitmap();
    // birds over the lake
    for (int i = 0; i < 9; ++i) {
        float bx = W * (0.25f + 0.3f * Hash2(i, 1, 77)), by = H * (0.16f + 0.14f * Hash2(i, 2, 77));
        float s = 4 + 4 * Hash2(i, 3, 77);
        DrawLine(top, bx - s, by - s * 0.4f, bx, by, 1.3f, Hex(0x2A1E38));
        DrawLine(top, bx, by, bx + s, by - s * 0.5f, 1.3f, Hex(0x2A1E38));
    }
    // the far shore: a band of small pines along the waterline
    for (float x = -4; x < W + 4;) {
        float h = 10 + 18 * Fbm(x / 70.f, 0, 3, 601) + 8 * Hash2(int(x), 1, 602);
        FillTriangle(top, x - h * 0.28f, Yw + 1, x + h * 0.28f, Yw + 1, x, Yw - h,
                     Mix(Hex(0x0E1E1A), Hex(0x2A3C30), Hash2(int(x), 2, 603)));
        x += 3 + 5 * Hash2(int(x), 3, 604);
    }
    // Reads the bitmap back into float colours after birds and pines were drawn on it. The lake
    // samples this copy rather than the earlier canvas, so they show up in the water too.
    TCanvas shore(W, int(Yw) + 1);
    for (int y = 0; y <= int(Yw); ++y)
        for (int x = 0; x < W; ++x)
            shore.At(x, y) = FromColor(top.Pixel(x, y));

    TCanvas pic(W, H);
    for (int y = 0; y <= int(Yw); ++y)
        for (int x = 0; x < W; ++x)
            pic.At(x, y) = shore.At(x, y);
    // the lake mirrors the scene, broken by ripples
    const TRgb deep = Hex(0x0C2238);
    for (int y = int(Yw) + 1; y < H; ++y) {
        float d = float(y) - Yw;
        float near = d / (H - Yw);
        for (int x = 0; x < W; ++x) {
            // Sideways shift of the reflection in pixels. Both terms grow with the distance d from
            // the shore, so the mirror image is nearly still at the waterline and breaks up
            // towards the viewer.
            float wave = std::sin(y * 0.42f + Noise(x / 40.f, y / 6.f, 701) * 6) * (1 + d * 0.03f) +
                         (Noise(x / 9.f, y / 1.8f, 702) - 0.5f) * d * 0.12f;
            // Reflects the row about the waterline. With H = 480 the waterline is 288, so row 338
            // has d = 50 and reads around row 236. Since the lake spans 40% of the height and the
            // land 60%, the mirrored rows stay within the canvas.
            TRgb c = shore.Sample(x + wave, Yw - d * 1.02f - 1 + wave * 0.3f);
            c = Mix(Scale(c, 0.78f), deep, 0.2f + near * 0.45f);
            float streak = Fbm(x / 80.f, y / 2.2f, 4, 703);
            c = Mix(c, Hex(0xFFC890), Smooth(0.6f, 0.75f, streak) * 0.35f * (1 - near));
            // the sun's glitter path
            float path = std::exp(-std::pow((x - sunX) / (30 + d * 0.9f), 2.f));
            float glint = Noise(x / 5.f, y * 1.3f, 704);
            c = Mix(c, Hex(0xFFE8B0), path * Smooth(0.55f, 0.8f, glint) * 0.8f);
            pic.At(x, y) = c;
        }
    }
    // the near meadow, falling away to the left and right
    std::vector<float> ground(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x) {
        float u = float(x) / W;
        // The y of the meadow's upper edge per column: 0.84 H in the middle and 0.76 H at the
        // sides, plus up to 7 pixels of noise. Flowers and framing pines read this array again to
        // find their footing.
        ground[size_t(x)] = H * (0.84f - 0.08f * std::pow(std::fabs(u - 0.5f) * 2, 2.f)) +
                            14 * (Fbm(x / 120.f, 3, 4, 801) - 0.5f);
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float g = ground[size_t(x)];
            if (y < g) continue;
            // 0 at the meadow's edge and just under 1 at the bottom row; the added 1 keeps the
            // divisor above zero when the edge lies right at the bottom.
            float t = Clamp01((y - g) / (H - g + 1));
            float patch = Fbm(x / 60.f, y / 25.f, 5, 802);
            float blades = Noise(x / 1.3f, y / 7.f, 803);
            TRgb c = Mix(Hex(0x2E5A1C), Hex(0x9AB848), Clamp01(patch * 1.1f - 0.1f));
            c = Mix(c, Hex(0x16300E), Clamp01(blades * 0.55f + t * 0.35f));
            c = Mix(c, Hex(0xF0A060), 0.12f * (1 - t)); // sunset light on the grass
            float edge = Smooth(3, 0, y - g);
            pic.At(x, y) = Mix(c, Hex(0x1A2A14), edge * 0.6f);
        }
    TBitmap32 out = pic.ToBitmap();
    // flowers, larger towards the viewer
    const uint32_t flowers[] = {0xFF4A5A, 0xFFD23A, 0xFFFFFF, 0xB070FF, 0xFF8A2A, 0xFF7AC8};
    // Walks a grid of 7 by 5 pixel cells with at most one flower each, shifted by hashes within
    // its cell. Going from top to bottom lets nearer flowers cover those behind them.
    for (int y = int(H * 0.74f); y < H; y += 5)
        for (int x = 0; x < W; x += 7) {
            float fx = x + 7 * Hash2(x, y, 901), fy = y + 5 * Hash2(y, x, 902);
            // The shift can push fx past the right border, so the column is clamped before the
            // lookup. The margin of four pixels keeps blossoms off the meadow's upper edge.
            if (fy < ground[size_t(std::clamp(int(fx), 0, W - 1))] + 4) continue;
            if (Hash2(x, y, 903) > 0.55f) continue;
            // The radius grows linearly from 0.8 pixels at 0.74 H to 4 pixels at the bottom, which
            // gives the meadow its perspective.
            float r = 0.8f + 3.2f * (fy - H * 0.74f) / (H * 0.26f);
            // The modulo keeps the index inside the table even if the hash returns exactly 1.
            TRgb col = Hex(flowers[int(Hash2(x, y, 904) * 6) % 6]);
            FillCircle(out, fx, fy, r, Scale(col, 0.55f));
            FillCircle(out, fx - r * 0.2f, fy - r * 0.25f, r * 0.8f, col);
            FillCircle(out, fx, fy, r * 0.3f, Hex(0xFFE060));
        }
    // tall pines framing the view
    const float pines[][2] = {{0.03f, 0.62f}, {0.09f, 0.48f}, {0.15f, 0.36f},
                              {0.86f, 0.40f}, {0.93f, 0.56f}, {0.985f, 0.66f}};
    int k = 0;
    for (const auto& p : pines) {
        float x = W * p[0];
        // Planting the foot eight pixels below the meadow's edge hides the trunk's end in the
        // grass. The running number gives each tree its own seed.
        PaintPine(out, x, ground[size_t(std::clamp(int(x), 0, W - 1))] + 8, H * p[1], 1000u + uint32_t(k++),
                  Hex(0x0C1E14), Hex(0x4E7A3A));
    }
    return out;
}

TBitmap32 PaintFractal(int W, int H) {
    // Julia set of c = -0.745 + 0.113i, zoomed so its spirals fill the
    // frame. Every point is shaded by the average direction its orbit takes
    // (a stripe average), escaped points also by their smooth escape count,
    // so neither the inside nor the outside is flat.
    const float cr = -0.7454f, ci = 0.1130f;
    // One scale for both axes keeps the shapes undistorted: the width always covers 2.2 units of
    // the plane, and the height follows from the aspect ratio.
    const float scale = 2.2f / W, ox = -1.12f, oy = -H * scale / 2 + 0.02f;
    const int maxIter = 120;
    auto shade = [&](float px, float py) {
        float zr = ox + px * scale, zi = oy + py * scale;
        // a gentle twist so the picture is not point-symmetric
        float ang = 0.45f * std::exp(-(zr * zr + zi * zi) * 1.5f);
        // The new real part waits in rr because the next line still needs the old zr.
        float rr = zr * std::cos(ang) - zi * std::sin(ang);
        zi = zr * std::sin(ang) + zi * std::cos(ang);
        zr = rr;
        float trap = 1e9f, stripe = 0, last = 0;
        int n = 0;
        for (; n < maxIter; ++n) {
            float r2 = zr * zr, i2 = zi * zi;
            // Tested before each step, so n counts the completed steps. The limit compares squared
            // lengths, which means the orbit leaves at a radius of 32.
            if (r2 + i2 > 1024) break;
            zi = 2 * zr * zi + ci;
            zr = r2 - i2 + cr;
            // The tiny addend avoids a division by zero when the orbit hits the origin.
            float m2 = zr * zr + zi * zi + 1e-12f;
            // Sine and cosine of twice the angle come straight from the coordinates. The
            // double-angle rule then gives the sine of four times the angle, without any call to
            // atan2 or sin in the inner loop.
            float s2 = 2 * zr * zi / m2, c2 = (zr * zr - zi * zi) / m2;
            last = 0.5f + 0.5f * (2 * s2 * c2); // sin 4 arg z
            stripe += last;
            // Remembers how close the orbit came to the circle of radius 0.7. Small values make
            // the glow outside and the rings inside.
            trap = std::min(trap, std::fabs(std::sqrt(m2) - 0.7f));
        }
        if (n < maxIter) {
            float mod = std::sqrt(zr * zr + zi * zi);
            float frac = Clamp01(1 - std::log2(std::log2(mod) / 10.f));
            float smooth = n + frac;
            // the stripe average, blended across the escape count's steps
            float now = stripe / float(std::max(n, 1));
            float before = n > 1 ? (stripe - last) / float(n - 1) : now;
            float avg = before + (now - before) * frac;
            // The square root slows the colour cycle for long orbits: a count of 25 gives 1.6 and
            // a count of 100 gives 3.2, so deep areas do not dissolve into noisy bands.
            float t = std::sqrt(smooth) * 0.32f;
            TRgb c = Palette(t, Rgb(0.5f, 0.5f, 0.5f), Rgb(0.5f, 0.5f, 0.5f), Rgb(1, 1, 0.5f),
                             Rgb(0.8f, 0.9f, 0.3f));
            float glow = std::exp(-trap * 5);
            c = Scale(c, 0.45f + 0.75f * avg);
            return Mix(c, Rgb(1, 0.95f, 0.85f), glow * 0.25f);
        }
        // inside: agate rings round the orbit's closest pass to a circle
        float avg = stripe / float(maxIter);
        TRgb c = Palette(avg * 1.2f + trap * 2.5f, Rgb(0.5f, 0.5f, 0.5f), Rgb(0.5f, 0.5f, 0.5f), Rgb(1, 1, 1),
                         Rgb(0.3f, 0.2f, 0.2f));
        float rings = 0.5f + 0.5f * std::cos(trap * 60);
        return Scale(c, 0.4f + 0.35f * rings + 0.35f * std::exp(-trap * 4));
    };
    // corner samples are shared between neighbours: two samples a pixel
    std::vector<TRgb> corners(size_t(W + 1) * size_t(H + 1));
    for (int y = 0; y <= H; ++y)
        for (int x = 0; x <= W; ++x)
            corners[size_t(y) * size_t(W + 1) + size_t(x)] = shade(float(x), float(y));
    TCanvas pic(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            auto at = [&](int dx, int dy) {
                return corners[size_t(y + dy) * size_t(W + 1) + size_t(x + dx)];
            };
            TRgb s = Add(Add(at(0, 0), at(1, 0)), Add(at(0, 1), at(1, 1)));
            TRgb mid = shade(x + 0.5f, y + 0.5f);
            // The centre counts for half and each of the four corners for an eighth, which smooths
            // the fine spirals at about a quarter of the cost of eight samples.
            pic.At(x, y) = Mix(Scale(s, 0.25f), mid, 0.5f);
        }
    // a soft vignette frames the picture
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float u = (x - W / 2.f) / W, v = (y - H / 2.f) / H;
            // u and v reach 0.5 at the borders, so the corners are darkened to about 0.825 and the
            // centre stays unchanged.
            pic.At(x, y) = Scale(pic.At(x, y), 1 - 0.35f * (u * u + v * v));
        }
    return pic.ToBitmap();
}

TBitmap32 PaintBalloons(int W, int H) {
    TCanvas pic(W, H);
    const float horizon = H * 0.42f;
    // four hill ranges, far to near
    struct THill {
        float Top, Amp, Freq, Cell, Haze;
        uint32_t Seed;
    };
    // Must stay ordered from far to near, because later hills paint over earlier ones. The seeds
    // lie 11 apart on purpose of use: the loop below adds up to 10 to them, so no two hills share
    // a noise seed.
    const THill hills[] = {{0.40f, 0.05f, 0.010f, 18, 0.55f, 11},
                           {0.48f, 0.07f, 0.008f, 26, 0.35f, 22},
                           {0.60f, 0.08f, 0.006f, 40, 0.18f, 33},
                           {0.76f, 0.09f, 0.005f, 64, 0.0f, 44}};
    const uint32_t fieldColours[] = {0x5E9A32, 0x86B840, 0x3E7A2A, 0xE8C84A, 0xD08A32,
                                     0x9A7AD0, 0x7A5A34, 0xA8C860, 0xC8D070, 0x4A8A4A};
    auto profile = [&](const THill& h, float x) {
        return H * h.Top -
               H * h.Amp * (std::sin(x * h.Freq + h.Seed) * 0.6f + std::sin(x * h.Freq * 2.3f) * 0.3f) -
               18 * (Fbm(x / 90.f, float(h.Seed), 3, h.Seed) - 0.5f);
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float t = Clamp01(float(y) / horizon);
            TRgb c = Mix(Hex(0x3A78D8), Hex(0xD8ECFF), Smooth(0, 1, t));
            // wisps of high cirrus, then two decks of fair-weather clouds
            float wisp = Fbm(x / 70.f + y / 40.f, y / 9.f, 5, 3);
            c = Mix(c, Rgb(1, 1, 1), Smooth(0.5f, 0.85f, wisp) * 0.35f * (1 - t * 0.5f));
            for (int deck = 0; deck < 2; ++deck) {
                float sx = deck ? 70.f : 140.f, sy = deck ? 34.f : 60.f;
                float cn = Fbm(x / sx + deck * 5.f, y / sy, 6, 5u + uint32_t(deck) * 17u);
                float dens = Smooth(deck ? 0.54f : 0.47f, 0.7f, cn);
                if (dens <= 0) continue;
                float lit = Fbm((x - 8) / sx + deck * 5.f, (y - 8) / sy, 4, 5u + uint32_t(deck) * 17u);
                c = Mix(c, Mix(Hex(0x98A8CC), Hex(0xFFFFFF), Clamp01(0.5f + (lit - cn) * 5 + 0.3f)), dens);
            }
            // Every hill that covers the pixel replaces the colour found so far, so the last
            // match, the nearest hill, wins.
            for (const THill& h : hills) {
                float top = profile(h, float(x));
                if (float(y) < top) continue;
                // fields: a jittered grid of cells, rows of crops at each cell's angle
                float depth = (float(y) - top) / (H - top + 1);
                // Fields grow from 0.6 to 1.4 times the cell size as they come closer. Dividing v
                // by only 0.55 of that size flattens them, as seen at a low angle: 64 pixels wide
                // is about 35 high.
                float cs = h.Cell * (0.6f + 0.8f * depth);
                float u = x / cs + 0.3f * Noise(x / 50.f, y / 50.f, h.Seed + 1);
                float v = (y - top) / (cs * 0.55f);
                // Floor rather than a plain cast, so that negative coordinates fall into the cell
                // below instead of being rounded towards zero.
                int cu = int(std::floor(u)), cv = int(std::floor(v));
                float best = 1e9f, second = 1e9f;
                int bu = 0, bv = 0;
                // Each cell owns one hashed point. The nearest of the nine around the pixel
                // decides its field, and bu and bv keep that cell's number so the whole field
                // shares one colour and one row angle.
                for (int dv = -1; dv <= 1; ++dv)
                    for (int du = -1; du <= 1; ++du) {
                        float px = cu + du + Hash2(cu + du, cv + dv, h.Seed + 2);
                        float py = cv + dv + Hash2(cu + du, cv + dv, h.Seed + 3);
                        float d = (px - u) * (px - u) + (py - v) * (py - v);
                        if (d < best) {
                            second = best;
                            best = d;
                            bu = cu + du;
                            bv = cv + dv;
                        } else if (d < second) {
                            second = d;
                        }
                    }
                float id = Hash2(bu, bv, h.Seed + 4);
                TRgb field = Hex(fieldColours[int(id * 10) % 10]);
                float angle = Hash2(bu, bv, h.Seed + 5) * kPi;
                float rows = std::sin((u * std::cos(angle) + v * std::sin(angle)) * 18);
                field = Scale(field, 0.88f + 0.12f * rows);
                field = Scale(field, 0.85f + 0.3f * Fbm(x / 12.f, y / 12.f, 3, h.Seed + 6));
                // Both distances are stored squared, hence the roots. Their difference is zero on
                // the border between two fields, so a hedge grows there and has gone at 0.10.
                float hedge = Smooth(0.10f, 0.03f, std::sqrt(second) - std::sqrt(best));
                float bush = Noise(x / 2.5f, y / 2.5f, h.Seed + 7);
                field = Mix(field, Mix(Hex(0x1E4018), Hex(0x3A6A28), bush), hedge * 0.9f);
                // round trees dotted about, lit from the upper left
                {
                    const float cell = 4 + 6 * depth * (h.Cell / 64.f);
                    int tx = int(std::floor(x / cell)), ty = int(std::floor(y / cell));
                    // About one tree cell in ten is planted in open fields, and up to four in ten
                    // along a full hedge.
                    if (Hash2(tx, ty, h.Seed + 8) > 0.9f - hedge * 0.3f) {
                        float px = (tx + 0.25f + 0.5f * Hash2(tx, ty, h.Seed + 9)) * cell;
                        float py = (ty + 0.25f + 0.5f * Hash2(tx, ty, h.Seed + 10)) * cell;
                        float r = cell * 0.32f, d = std::hypot(x + 0.5f - px, y + 0.5f - py);
                        if (d < r) {
                            float lit = Clamp01(0.6f - ((x - px) + (y - py)) / (2 * r));
                            TRgb tree = Mix(Hex(0x16300F), Hex(0x4E8A2A), lit);
                            field = Mix(field, tree, Clamp01((r - d) * 1.5f));
                        } else if (d < r * 1.6f && y > py) {
                            field = Scale(field, 0.8f); // its shadow
                        }
                    }
                }
                // light falls from the upper left; each crest is brighter
                float crest = Smooth(14, 0, float(y) - top);
                field = Mix(Scale(field, 0.92f - 0.1f * depth), Hex(0xFFF0C0), crest * 0.25f);
                c = Mix(field, Hex(0xB8D0F0), h.Haze);
            }
            pic.At(x, y) = c;
        }
    TBitmap32 out = pic.ToBitmap();
    // the balloons: far ones small and pale, near ones large
    struct TBalloon {
        float X, Y, R;
        uint32_t A, B, C;
        float Haze;
    };
    const TBalloon balloons[] = {
        {0.12f, 0.16f, 14, 0xE84A3A, 0xFFD23A, 0x3A8AE8, 0.4f},
        {0.80f, 0.12f, 18, 0x7A3AD8, 0xFFFFFF, 0x3AC8A8, 0.35f},
        {0.58f, 0.30f, 26, 0xFF8A2A, 0x2A5AD8, 0xFFE04A, 0.2f},
        {0.30f, 0.36f, 46, 0xD82A5A, 0xFFF0A0, 0x2AA84A, 0.05f},
        {0.82f, 0.48f, 58, 0x2A9AD8, 0xFFD23A, 0xE83A3A, 0.0f},
        {0.44f, 0.10f, 10, 0x3AD85A, 0xFF5AAA, 0xFFFFFF, 0.5f},
    };
    for (const auto& bl : balloons) {
        // Radii are given for a picture 640 pixels wide and scale with the width, while the
        // centres are fractions of the width and height.
        float cx = W * bl.X, cy = H * bl.Y, R = bl.R * W / 640.f;
        const TRgb cols[3] = {Hex(bl.A), Hex(bl.B), Hex(bl.C)};
        int x0 = std::max(0, int(cx - R - 2)), x1 = std::min(W - 1, int(cx + R + 2));
        int y0 = std::max(0, int(cy - R - 2)), y1 = std::min(H - 1, int(cy + R * 1.35f + 2));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float u = (x + 0.5f - cx) / R, v = (y + 0.5f - cy) / R;
                // Half width of the envelope at height v, in units of R: a circle down to v =
                // 0.35, then a straight taper. The circle gives about 0.937 there, the constant
                // the taper starts from, so the outline has no kink in width; it ends near 0.22 at
                // v = 1.25.
                float w = v < 0.35f ? std::sqrt(std::max(0.f, 1 - v * v))
                                    : std::max(0.f, 0.937f - (v - 0.35f) * 0.8f);
                if (v < -1 || v > 1.25f) continue;
                // Turns the distance to the outline into pixels and adds a half, which gives an
                // edge about one pixel wide whatever the balloon's size.
                float cover = Clamp01((w - std::fabs(u)) * R + 0.5f) * Clamp01((v + 1) * R + 0.5f);
                if (cover <= 0) continue;
                // The arcsine converts the position across the balloon into an angle around it, so
                // the coloured strips look narrower towards the sides. The clamps protect against
                // a zero width and values just beyond 1.
                float a = std::asin(std::clamp(u / std::max(w, 1e-3f), -1.f, 1.f));
                // Nine strips cover the visible half. The middle, a = 0, gives 4.5 and so strip 4,
                // which takes colour 1, the balloon's B.
                int gore = int(std::floor((a / kPi + 0.5f) * 9));
                TRgb c = cols[((gore % 3) + 3) % 3];
                float nz = std::sqrt(std::max(0.f, 1 - u * u / std::max(w * w, 1e-3f)));
                float light = 0.45f + 0.55f * Clamp01(nz * 0.7f - u * 0.35f - v * 0.25f + 0.2f);
                c = Scale(c, light);
                c = Mix(c, Rgb(1, 1, 1),
                        0.5f * std::pow(Clamp01(1 - std::hypot(u + 0.35f, v + 0.45f) * 2.2f), 2.f));
                c = Mix(c, Hex(0xC8DCF8), bl.Haze);
                Plot(out, x, y, c, cover);
            }
        // ropes and basket
        float by = cy + R * 1.25f, bh = R * 0.22f, bw = R * 0.2f;
        TRgb rope = Mix(Hex(0x3A2A1A), Hex(0xC8DCF8), bl.Haze);
        DrawLine(out, cx - R * 0.37f, cy + R * 1.22f, cx - bw * 0.8f, by + R * 0.12f, std::max(1.f, R / 40),
                 rope);
        DrawLine(out, cx + R * 0.37f, cy + R * 1.22f, cx + bw * 0.8f, by + R * 0.12f, std::max(1.f, R / 40),
                 rope);
        FillRoundRect(out, cx - bw, by + R * 0.12f, cx + bw, by + R * 0.12f + bh, R * 0.04f,
                      Mix(Hex(0x8A5A2A), Hex(0xC8DCF8), bl.Haze));
    }
    return out;
}

TBitmap32 PaintWallpaper(int size, uint32_t dark, uint32_t light) {
    // a calm felt: fine grain, a faint cloudiness and a woven texture, all
    // periodic so the tiles meet without a seam
    TBitmap32 b(size, size);
    const int period = 4;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float u = float(x) * period / size, v = float(y) * period / size;
            float cloud = Fbm(u, v, 3, 1234, period);
            // Both coordinates and period are multiplied by 16. The period has to change along
            // with the frequency, or the grain would no longer meet at the tile's edges.
            float grain = Fbm(u * 16, v * 16, 2, 4321, period * 16);
            TRgb c = Mix(Hex(dark), Hex(light), Smooth(0.3f, 0.7f, cloud));
            // The weave repeats every four pixels, so it joins across tiles only when size is a
            // multiple of four.
            bool warp = ((x / 2 + y / 2) & 1) != 0;
            c = Scale(c, (warp ? 1.03f : 0.97f) * (0.94f + 0.12f * grain));
            b.SetPixel(x, y, ToColor(c));
        }
    return b;
}

// With line2 empty the caption is centred vertically; otherwise the two lines sit above and below
// the middle. Colours repeat when hue grows by 1, but the hue also seeds the cloudiness and must
// not be negative, because it is converted to an unsigned number.
TBitmap32 PaintBanner(int W, int H, const std::string& caption, const std::string& line2, float hue) {
    TBitmap32 b(W, H);
    TRgb a =
        Palette(hue, Rgb(0.35f, 0.3f, 0.45f), Rgb(0.3f, 0.25f, 0.3f), Rgb(1, 1, 1), Rgb(0, 0.33f, 0.67f));
    TRgb c2 = Palette(hue + 0.25f, Rgb(0.2f, 0.2f, 0.3f), Rgb(0.2f, 0.2f, 0.25f), Rgb(1, 1, 1),
                      Rgb(0, 0.33f, 0.67f));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float t = float(x) / W;
            TRgb c = Mix(a, c2, t);
            c = Scale(c, 0.75f + 0.35f * Fbm(x / 30.f, y / 30.f, 4, uint32_t(hue * 1000) + 3));
            c = Add(c, Scale(Rgb(1, 1, 1), 0.18f * Smooth(H * 0.5f, 0, float(y)))); // glossy top
            b.SetPixel(x, y, ToColor(c));
        }
    // Low banners have no room for the emblem, and an empty caption, as passed by PaintTitleCard,
    // leaves a plain background.
    const bool emblem = H >= 56 && !caption.empty();
    // a row of little jigsaw pieces as the emblem
    for (int i = 0; emblem && i < 3; ++i) {
        float px = 14 + i * 17.f, py = H / 2.f - 8 + (i % 2) * 4;
        TRgb pc = Palette(hue + i * 0.2f, Rgb(0.7f, 0.6f, 0.5f), Rgb(0.3f, 0.35f, 0.4f), Rgb(1, 1, 1),
                          Rgb(0, 0.33f, 0.67f));
        FillRoundRect(b, px, py, px + 14, py + 14, 2, Scale(pc, 0.6f));
        FillRoundRect(b, px, py, px + 13, py + 13, 2, pc);
        FillCircle(b, px + 13, py + 6.5f, 3, pc);
        FillCircle(b, px + 6.5f, py, 3, pc);
    }
    int scale = H >= 56 ? 3 : 2;
    // The last piece with its knob ends at x = 64, so text starting at 70 clears it. Without the
    // emblem the caption is centred, and a second line starts at the same x.
    int textX = emblem ? 70 : (W - TextWidth(caption, scale)) / 2;
    int y1 = line2.empty() ? (H - 7 * scale) / 2 : H / 2 - 7 * scale - 1;
    DrawTextShadow(b, textX, y1, caption, scale, Rgb(1, 0.97f, 0.88f));
    if (!line2.empty()) DrawTextShadow(b, textX, H / 2 + 4, line2, 2, Rgb(0.85f, 0.95f, 1));
    // a thin light frame
    for (int x = 0; x < W; ++x) {
        Plot(b, x, 0, Rgb(1, 1, 1), 0.35f);
        Plot(b, x, H - 1, Rgb(0, 0, 0), 0.35f);
    }
    return b;
}

TBitmap32 PaintTitleCard(int W, int H, const std::vector<std::string>& lines,
                         const std::vector<TBitmap32>& thumbnails) {
    TBitmap32 b = PaintBanner(W, H, "", "", 0.62f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float u = (x - W / 2.f) / W, v = (y - H / 2.f) / H;
            TRgb c = FromColor(b.Pixel(x, y));
            b.SetPixel(x, y, ToColor(Scale(c, 1.1f - (u * u + v * v) * 1.2f)));
        }
    const std::string title = "VELMORA JIGSAW";
    const int s = std::max(2, W / 120);
    const int thumbH = thumbnails.empty() ? 0 : 84;
    // Total height of title, lines and thumbnail strip, needed to centre them. It must match the
    // steps by which y advances below: for W = 640, three lines and thumbnails it is 35 + 14 + 54
    // + 100 = 203.
    const int block = 7 * s + 14 + int(lines.size()) * 18 + (thumbH ? thumbH + 16 : 0);
    int y = (H - block) / 2;
    DrawTextShadow(b, (W - TextWidth(title, s)) / 2, y, title, s, Rgb(1, 0.92f, 0.7f));
    y += 7 * s + 14;
    for (const auto& line : lines) {
        DrawTextShadow(b, (W - TextWidth(line, 2)) / 2, y, line, 2, Rgb(0.85f, 0.93f, 1));
        y += 18;
    }
    if (!thumbnails.empty()) {
        y += 16;
        const int n = int(thumbnails.size()), gap = 14;
        int widths = 0;
        std::vector<TBitmap32> small;
        for (const auto& t : thumbnails) {
            // Keeps the aspect ratio at a fixed height: 640 by 480 becomes 112 by 84. A thumbnail
            // of zero height would divide by zero. All are scaled before any is placed, since
            // centring needs the total width.
            small.push_back(Downscale(t, t.Width() * thumbH / t.Height(), thumbH));
            widths += small.back().Width();
        }
        // There is no wrapping: if the strip is wider than the card, x starts out negative.
        int x = (W - widths - gap * (n - 1)) / 2;
        for (const auto& t : small) {
            FillRoundRect(b, x + 3.f, y + 4.f, x + t.Width() + 5.f, y + thumbH + 6.f, 3, Rgb(0, 0, 0), 0.45f);
            FillRect(b, x - 2, y - 2, x + t.Width() + 2, y + thumbH + 2, Rgb(1, 0.97f, 0.9f));
            for (int ty = 0; ty < t.Height(); ++ty)
                for (int tx = 0; tx < t.Width(); ++tx)
                    b.SetPixel(x + tx, y + ty, t.Pixel(tx, ty));
            x += t.Width() + gap;
        }
    }
    return b;
}

TBitmap32 PaintEmblem() {
    TBitmap32 b(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            b.SetPixel(x, y, 0);
    // a piece with two knobs, drawn opaque, then its edge softened into alpha
    TBitmap32 shape(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            shape.SetPixel(x, y, Color32(0, 0, 0));
    FillRoundRect(shape, 4, 8, 24, 28, 3, Rgb(1, 1, 1));
    FillCircle(shape, 14, 7, 5, Rgb(1, 1, 1));
    FillCircle(shape, 25, 18, 5, Rgb(1, 1, 1));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            float cover = RedComponent(shape.Pixel(x, y)) / 255.f;
            if (cover <= 0) continue;
            float t = (x + y) / 64.f;
            TRgb c = Mix(Hex(0xFFD24A), Hex(0xE8602A), t);
            b.SetPixel(x, y, ToColor(c, uint8_t(std::lrint(cover * 255))));
        }
    return b;
}

// Returns a complete icon file with one 32-bit image. For 32 by 32 pixels that is 22 bytes of
// directory, 40 of header, 4096 of colour and 128 of mask, 4286 in all.
std::vector<uint8_t> EncodeIcon(const TBitmap32& image) {
    const int w = image.Width(), h = image.Height();
    // Mask rows hold one bit per pixel and are padded to whole groups of 32 bits: a width of 32
    // takes 4 bytes, a width of 33 takes 8.
    const uint32_t maskRow = uint32_t(((w + 31) / 32) * 4);
    const uint32_t dib = 40 + uint32_t(w * h * 4) + maskRow * uint32_t(h);
    std::vector<uint8_t> o;
    // Writes the low byte first, as the format demands, whatever the byte order of the machine.
    // u32 builds on it and sends the low half first.
    auto u16 = [&](uint32_t v) {
        o.push_back(uint8_t(v));
        o.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u16(0);
    u16(1); // icon
    u16(1); // one image
    // The size fields are single bytes. A side of 256 wraps to 0, which the icon format reads as
    // 256; larger images cannot be described here.
    o.push_back(uint8_t(w));
    o.push_back(uint8_t(h));
    o.push_back(0); // no palette
    o.push_back(0);
    u16(1);  // planes
    u16(32); // bits
    u32(dib);
    u32(22); // the image follows the directory
    // the image: a bitmap header of double height, colour rows, then the mask
    u32(40);
    u32(uint32_t(w));
    u32(uint32_t(h * 2));
    u16(1);
    u16(32);
    u32(0);
    u32(uint32_t(w * h * 4));
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    // Rows run from bottom to top, as usual for bitmaps with a positive height. The mask below has
    // to use the same order.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x)
            u32(image.Pixel(x, y));
    for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskRow, 0);
        // Sets the mask bit for fully transparent pixels, with the leftmost pixel in the highest
        // bit: x = 10 goes to byte 1 as 0x20.
        for (int x = 0; x < w; ++x)
            if (AlphaComponent(image.Pixel(x, y)) == 0) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        o.insert(o.end(), row.begin(), row.end());
    }
    return o;
}
