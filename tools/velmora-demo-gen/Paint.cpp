/*
 * Draws soft-edged shapes and lettering into a 32-bit bitmap and computes repeatable noise from
 * integer hashes. The shape and text routines work out how much of a pixel is covered, multiply
 * that by the caller's alpha and hand the result to Plot, which blends it over what is already
 * there, so later calls paint on top of earlier ones. Fbm and Ridged sum octaves of Noise, which
 * blends Hash2 values at the four surrounding lattice points. Apart from the constant glyph table
 * nothing is kept between calls: the same arguments and the same starting pixels give the same
 * picture.
 */
#include "Paint.h"

#include <algorithm>

namespace {

// Clamps before rounding, because a float outside 0..255 would not convert safely to a byte.
// Rounding to nearest lets a byte that went through FromColor come back unchanged.
uint8_t Channel(float v) {
    return uint8_t(std::lrint(Clamp01(v) * 255.f));
}

// 5 x 7 glyphs, one byte per row, bit 4 the leftmost pixel.
struct TGlyph {
    char Ch;
    uint8_t Rows[7];
};

const TGlyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}}, {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}}, {'\'', {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
};

// Lower-case letters share the upper-case glyphs. A character without a glyph, such as a space,
// gives null, which DrawText treats as a blank cell.
const TGlyph* FindGlyph(char c) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const auto& g : kGlyphs)
        if (g.Ch == c) return &g;
    return nullptr;
}

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

} // namespace

TColor32 ToColor(TRgb c, uint8_t alpha) {
    return Color32(Channel(c.R), Channel(c.G), Channel(c.B), alpha);
}

// Drops the alpha; a caller that needs it must read it from the pixel, as Plot does.
TRgb FromColor(TColor32 c) {
    return {RedComponent(c) / 255.f, GreenComponent(c) / 255.f, BlueComponent(c) / 255.f};
}

// The arithmetic is unsigned, so overflow wraps in a defined way and negative coordinates are
// valid input.
float Hash2(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // Keeps the top 24 bits, which a float holds exactly, so the result can't round up to 1.
    return float(h >> 8) / float(1u << 24);
}

float Noise(float x, float y, uint32_t seed, int period) {
    // Floor, not a plain cast, keeps the cells even across zero: x = -0.25 gives cell -1 and
    // fraction 0.75, where a cast would give cell 0 and a negative fraction.
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    // The smoothstep curve has zero slope at 0 and 1, so neighbouring cells join without visible
    // creases along the lattice.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto at = [&](int cx, int cy) {
        if (period > 0) {
            // The second modulo is for negative cells, as % keeps the sign: with period 4, cell -1
            // becomes (-1 + 4) % 4 = 3.
            cx = ((cx % period) + period) % period;
            cy = ((cy % period) + period) % period;
        }
        return Hash2(cx, cy, seed);
    };
    float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    return Lerp(Lerp(a, b, tx), Lerp(c, d, tx), ty);
}

// Each octave has half the amplitude and twice the frequency of the one before, and its own seed
// so that the layers don't repeat one another. Dividing by the summed amplitudes (0.875 for three
// octaves) keeps the range of Noise. At least one octave is required, as the divisor would
// otherwise be zero.
float Fbm(float x, float y, int octaves, uint32_t seed, int period) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * Noise(x, y, seed + uint32_t(i) * 1013u, period);
        norm += amp;
        x *= 2;
        y *= 2;
        // The period has to double along with the coordinates, or the finer octaves would repeat
        // at a different distance from the first.
        if (period > 0) period *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

float Ridged(float x, float y, int octaves, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // Folds the noise about its middle: 0.5 becomes the crest at 1, while 0 and 1 become 0.
        // Squaring then narrows the crest, so noise of 0.25 folds to 0.5 and counts as 0.25.
        float n = 1 - std::fabs(Noise(x, y, seed + uint32_t(i) * 7919u) * 2 - 1);
        sum += amp * n * n;
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}

void Plot(TBitmap32& b, int x, int y, TRgb c, float a) {
    if (x < 0 || y < 0 || x >= b.Width() || y >= b.Height() || a <= 0) return;
    a = Clamp01(a);
    TColor32 old = b.Pixel(x, y);
    TRgb o = FromColor(old);
    // Only the colour is blended; the pixel keeps its old alpha, so drawing never changes the
    // transparency of a bitmap.
    b.SetPixel(x, y, ToColor(Mix(o, c, a), AlphaComponent(old)));
}

void FillCircle(TBitmap32& b, float cx, float cy, float r, TRgb c, float alpha) {
    int x0 = int(std::floor(cx - r - 1)), x1 = int(std::ceil(cx + r + 1));
    int y0 = int(std::floor(cy - r - 1)), y1 = int(std::ceil(cy + r + 1));
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, b.Width() - 1);
    y1 = std::min(y1, b.Height() - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // Coverage falls from 1 to 0 over one pixel centred on the radius: with r = 10, a
            // pixel centre at distance 10.2 gets 0.3.
            float cover = Clamp01(r - d + 0.5f);
            if (cover > 0) Plot(b, x, y, c, cover * alpha);
        }
}

void FillTriangle(TBitmap32& b, float x0, float y0, float x1, float y1, float x2, float y2, TRgb c,
                  float alpha) {
    // Twice the signed area. A near-zero value means the points lie on one line and nothing is
    // drawn; a negative one swaps two corners, because the edge distances below are positive
    // inside for one winding only.
    float area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (std::fabs(area) < 1e-6f) return;
    if (area < 0) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int l = std::max(0, int(std::floor(std::min({x0, x1, x2}))) - 1);
    int r = std::min(b.Width() - 1, int(std::ceil(std::max({x0, x1, x2}))) + 1);
    int t = std::max(0, int(std::floor(std::min({y0, y1, y2}))) - 1);
    int bt = std::min(b.Height() - 1, int(std::ceil(std::max({y0, y1, y2}))) + 1);
    // Signed distances to the three edges give a one-pixel soft rim.
    auto edge = [](float ax, float ay, float bx, float by, float px, float py) {
        float ex = bx - ax, ey = by - ay;
        float len = std::hypot(ex, ey);
        return ((px - ax) * ey - (py - ay) * ex) / -len;
    };
    for (int y = t; y <= bt; ++y)
        for (int x = l; x <= r; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            float d = std::min(
                {edge(x0, y0, x1, y1, px, py), edge(x1, y1, x2, y2, px, py), edge(x2, y2, x0, y0, px, py)});
            float cover = Clamp01(d + 0.5f);
            if (cover > 0) Plot(b, x, y, c, cover * alpha);
        }
}

// Shrinks the rectangle by rad, measures the distance to that core and subtracts rad again. The
// hypot term acts outside the core and the min term inside it. For a 20 x 10 rectangle with radius
// 2, the centre gives qx = -8 and qy = -3, so the result is -3 - 2 = -5, the distance to the
// nearest side.
float RoundRectDistance(float x, float y, float l, float t, float r, float b, float rad) {
    float cx = (l + r) / 2, cy = (t + b) / 2;
    float hx = (r - l) / 2 - rad, hy = (b - t) / 2 - rad;
    float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.f) - rad;
}

void FillRoundRect(TBitmap32& b, float l, float t, float r, float bt, float rad, TRgb c, float alpha) {
    int x0 = std::max(0, int(l) - 1), x1 = std::min(b.Width() - 1, int(r) + 1);
    int y0 = std::max(0, int(t) - 1), y1 = std::min(b.Height() - 1, int(bt) + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // Straight sides on whole coordinates stay crisp: the pixel centres next to them are
            // at -0.5 and 0.5, giving coverage 1 and 0.
            float cover = Clamp01(0.5f - RoundRectDistance(x + 0.5f, y + 0.5f, l, t, r, bt, rad));
            if (cover > 0) Plot(b, x, y, c, cover * alpha);
        }
}

// Right and bottom are exclusive, and a rectangle with r <= l or bt <= t draws nothing.
void FillRect(TBitmap32& b, int l, int t, int r, int bt, TRgb c, float alpha) {
    for (int y = std::max(t, 0); y < std::min(bt, b.Height()); ++y)
        for (int x = std::max(l, 0); x < std::min(r, b.Width()); ++x)
            Plot(b, x, y, c, alpha);
}

void DrawLine(TBitmap32& b, float x0, float y0, float x1, float y1, float width, TRgb c, float alpha) {
    float h = width / 2;
    int l = std::max(0, int(std::floor(std::min(x0, x1) - h - 1)));
    int r = std::min(b.Width() - 1, int(std::ceil(std::max(x0, x1) + h + 1)));
    int t = std::max(0, int(std::floor(std::min(y0, y1) - h - 1)));
    int bt = std::min(b.Height() - 1, int(std::ceil(std::max(y0, y1) + h + 1)));
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = t; y <= bt; ++y)
        for (int x = l; x <= r; ++x) {
            float px = x + 0.5f - x0, py = y + 0.5f - y0;
            // Position of the nearest point along the segment; clamping it to 0..1 gives round
            // ends. A segment of zero length uses k = 0 and comes out as a dot of diameter width.
            float k = len2 > 0 ? Clamp01((px * dx + py * dy) / len2) : 0;
            float d = std::hypot(px - k * dx, py - k * dy);
            float cover = Clamp01(h - d + 0.5f);
            if (cover > 0) Plot(b, x, y, c, cover * alpha);
        }
}

// Every character takes six font pixels, five for the glyph and one gap, and the gap after the
// last is dropped: two characters at scale 2 measure 2 * 12 - 2 = 22. Characters without a glyph
// count too, matching the advance in DrawText.
int TextWidth(const std::string& text, int scale) {
    return text.empty() ? 0 : int(text.size()) * 6 * scale - scale;
}

void DrawText(TBitmap32& b, int x, int y, const std::string& text, int scale, TRgb c, float alpha) {
    // The glyph grid is sampled bilinearly and cut at one half, which rounds
    // the corners and smooths the diagonals of the enlarged letters.
    for (char ch : text) {
        if (const TGlyph* g = FindGlyph(ch)) {
            // Cells outside the 5 x 7 grid read as unlit, so the sampling below may step past the
            // glyph's border.
            auto on = [&](int col, int row) {
                return col >= 0 && col < 5 && row >= 0 && row < 7 && (g->Rows[row] & (0x10 >> col)) ? 1.f
                                                                                                    : 0.f;
            };
            // The loops reach one font pixel beyond the glyph on each side, since the smoothed
            // edge spills outside the lit cells.
            for (int py = -scale; py < 8 * scale; ++py)
                for (int px = -scale; px < 6 * scale; ++px) {
                    // The final 0.5 puts the sample points at the cell centres. At scale 1, u and
                    // v are then whole numbers and the glyph is copied without smoothing.
                    float u = (px + 0.5f) / scale - 0.5f, v = (py + 0.5f) / scale - 0.5f;
                    int cu = int(std::floor(u)), cv = int(std::floor(v));
                    float fu = u - cu, fv = v - cv;
                    float top = on(cu, cv) * (1 - fu) + on(cu + 1, cv) * fu;
                    float bottom = on(cu, cv + 1) * (1 - fu) + on(cu + 1, cv + 1) * fu;
                    float value = top * (1 - fv) + bottom * fv;
                    float cover = Smooth(0.3f, 0.62f, value);
                    if (cover > 0) Plot(b, x + px, y + py, c, cover * alpha);
                }
        }
        // Stands outside the glyph test, so unknown characters leave a gap instead of closing up
        // the text.
        x += 6 * scale;
    }
}

TBitmap32 Downscale(const TBitmap32& src, int width, int height) {
    TBitmap32 out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer bounds make the source boxes meet without gaps or overlap when shrinking: 10
            // pixels to 4 gives 0-2, 2-5, 5-7 and 7-10. The max keeps each box at least one pixel
            // wide, so n is never zero below, even when enlarging.
            const int x0 = x * src.Width() / width, x1 = std::max(x0 + 1, (x + 1) * src.Width() / width);
            const int y0 = y * src.Height() / height, y1 = std::max(y0 + 1, (y + 1) * src.Height() / height);
            uint32_t r = 0, g = 0, b = 0, n = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    TColor32 c = src.Pixel(sx, sy);
                    r += RedComponent(c);
                    g += GreenComponent(c);
                    b += BlueComponent(c);
                    ++n;
                }
            out.SetPixel(x, y, Color32(uint8_t(r / n), uint8_t(g / n), uint8_t(b / n)));
        }
    return out;
}

// Coordinates are read in pairs and the last point joins back to the first. Fewer than three
// points draw nothing, and an unpaired last value is ignored.
void FillPolygon(TBitmap32& b, const std::vector<float>& xy, TRgb c, float alpha) {
    const size_t n = xy.size() / 2;
    if (n < 3) return;
    float l = xy[0], r = xy[0], t = xy[1], bt = xy[1];
    for (size_t i = 0; i < n; ++i) {
        l = std::min(l, xy[2 * i]);
        r = std::max(r, xy[2 * i]);
        t = std::min(t, xy[2 * i + 1]);
        bt = std::max(bt, xy[2 * i + 1]);
    }
    auto inside = [&](float px, float py) {
        bool in = false;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
            // Toggles for each edge crossed to the right of the sample. The first test passes only
            // when the ends lie on different sides of py, which also rules out a division by zero
            // on horizontal edges.
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
    // four by four samples a pixel
    for (int y = std::max(0, int(t) - 1); y <= std::min(b.Height() - 1, int(bt) + 1); ++y)
        for (int x = std::max(0, int(l) - 1); x <= std::min(b.Width() - 1, int(r) + 1); ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4);
            if (hits) Plot(b, x, y, c, alpha * float(hits) / 16);
        }
}

void DrawTextShadow(TBitmap32& b, int x, int y, const std::string& text, int scale, TRgb c) {
    // Half a font pixel, rounded down but at least one bitmap pixel: scale 5 gives 2. The shadow
    // goes first so that the letters cover it.
    int off = std::max(1, scale / 2);
    DrawText(b, x + off, y + off, text, scale, Rgb(0.02f, 0.02f, 0.05f), 0.55f);
    DrawText(b, x, y, text, scale, c);
}
