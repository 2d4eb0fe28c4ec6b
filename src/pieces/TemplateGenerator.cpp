#include "pieces/TemplateGenerator.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Largest knob the random draw can give, in cell sides: head centre height
// plus head radius along the axis.
constexpr double kMaxProtrusion = 0.205 + 0.155;
constexpr double kMaxHeadHeight = 0.205;
constexpr double kMinHeadRadius = 5.0, kMinNeckHalfWidth = 3.0; // pixels
// Pixels at each end of an edge that stay straight: more than the outline
// and the widest bevel.
constexpr double kStraightEnd = 7.0;

// Uniform doubles from a standard engine, the same on every library.
class TShapeRandom {
public:
    explicit TShapeRandom(uint64_t seed) : FEngine(seed) {}
    double Uniform(double lo, double hi) { return lo + (hi - lo) * double(FEngine() >> 11) * 0x1.0p-53; }

private:
    std::mt19937_64 FEngine;
};

struct TBevel {
    int Lines;
    int Base;
};

// The bevel of a grid size, as the border of the cut pieces has it.
TBevel BevelFor(TGridSize grid) {
    if (grid.Width > 100) return {4, 0};
    if (grid.Width >= 50) return {3, 50};
    return {2, 30};
}

double SmoothMin(double a, double b, double k) {
    if (k <= 0) return std::min(a, b);
    const double h = std::clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    // Exactly one side away from the blend, so straight parts stay exact.
    if (h == 1.0) return a;
    if (h == 0.0) return b;
    return b + (a - b) * h - k * h * (1 - h);
}

// The knob in template coordinates along (u) and across (v) the edge, v
// growing towards the lower (right) piece. Pixels are the unit.
class TKnobField {
public:
    TKnobField(const TKnobShape& s, double length, double across) : FLength(length), FMid(across / 2) {
        FSign = s.TabOnLowerSide ? 1 : -1;
        const double t = s.TiltDegrees * kPi / 180;
        FAx = std::sin(t);
        FAy = -FSign * std::cos(t);
        FBx = std::cos(t);
        FBy = FSign * std::sin(t);
        FCentre = s.Centre * length;
        // Small cells keep a head and neck wide enough to survive the
        // outline and bevel drawn around them.
        FRadiusAlong = std::max(s.HeadRadius * length, kMinHeadRadius);
        FRadiusAcross = FRadiusAlong * s.HeadAspect;
        FHeadHeight = s.HeadHeight * length;
        FNeck = std::max(s.NeckHalfWidth * length, kMinNeckHalfWidth);
        FSkew = s.Skew * length;
        for (int i = 0; i < 3; ++i)
            FWave[i] = s.Wave[i];
        FOriginV = Baseline(FCentre);
        FBaseFillet = 0.05 * length;
        FHeadFillet = 0.035 * length;
    }

    // The ends are exactly straight, so the outline and bevel rings of the
    // templates meeting at a corner line up with each other.
    double Baseline(double u) const {
        const double end = std::min(u, FLength - u);
        const double ramp = std::clamp((end - kStraightEnd) / kStraightEnd, 0.0, 1.0);
        if (ramp == 0) return FMid;
        double w = 0;
        for (int i = 0; i < 3; ++i)
            w += FWave[i] * std::sin((i + 1) * kPi * u / FLength);
        return FMid + w * ramp * ramp * (3 - 2 * ramp);
    }

    // Negative inside the lower (right) piece.
    double Lower(double u, double v) const {
        const double owner = Owner(u, v);
        return FSign > 0 ? owner : -owner;
    }

private:
    // Negative inside the piece that owns the tab.
    double Owner(double u, double v) const {
        const double half = FSign * (Baseline(u) - v);
        const double qx = u - FCentre, qy = v - FOriginV;
        const double along = qx * FAx + qy * FAy;
        const double acrossAxis = qx * FBx + qy * FBy;
        // Neck: a rounded segment from below the boundary into the head.
        const double ax = 0, ay = -0.5 * FRadiusAlong, bx = FSkew, by = FHeadHeight;
        const double dx = bx - ax, dy = by - ay;
        const double t =
            std::clamp(((acrossAxis - ax) * dx + (along - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        const double neck = std::hypot(acrossAxis - ax - t * dx, along - ay - t * dy) - FNeck;
        const double ex = (acrossAxis - FSkew) / FRadiusAcross, ey = (along - FHeadHeight) / FRadiusAlong;
        const double head = (std::hypot(ex, ey) - 1) * std::min(FRadiusAcross, FRadiusAlong);
        return SmoothMin(SmoothMin(half, neck, FBaseFillet), head, FHeadFillet);
    }

    double FLength, FMid;
    double FSign = 1;
    double FAx = 0, FAy = -1, FBx = 1, FBy = 0;
    double FCentre = 0, FOriginV = 0;
    double FRadiusAlong = 0, FRadiusAcross = 0, FHeadHeight = 0, FNeck = 0, FSkew = 0;
    double FWave[3] = {0, 0, 0};
    double FBaseFillet = 0, FHeadFillet = 0;
};

// What the edge code does to one pixel of a piece.
enum class TCell : uint8_t { Transparent, Edge, Outline, Light, Dark, Keep };

struct TPixelCode {
    TCell Kind = TCell::Keep;
    uint8_t D = 0; // intensity of edge, light and dark pixels
};

void Emit(std::vector<uint8_t>& out, const TPixelCode* px, int n, TCell next) {
    switch (px[0].Kind) {
    case TCell::Keep:
    case TCell::Outline:
        for (int left = n; left > 0;) {
            const int m = std::min(left, 64);
            out.push_back(uint8_t(m));
            out.push_back(px[0].Kind == TCell::Keep ? 0 : 208);
            left -= m;
        }
        break;
    case TCell::Edge:
    case TCell::Light:
    case TCell::Dark:
        for (int i = 0; i < n;) {
            const int m = std::min(n - i, 64);
            if (px[0].Kind == TCell::Edge) {
                out.push_back(uint8_t(m));
                out.push_back(209);
            } else {
                out.push_back(uint8_t((px[0].Kind == TCell::Light ? 64 : 128) + m));
            }
            for (int k = 0; k < m; ++k)
                out.push_back(px[i + k].D);
            i += m;
        }
        break;
    case TCell::Transparent: {
        // A transparent run of n clears n + 1 pixels. The extra one is fine
        // before an edge run, which replaces it; before anything else the
        // run stops one short and a keep run steps over the last pixel.
        int left = n;
        bool cleared = false;
        while (left > 63) {
            out.push_back(192 + 63);
            left -= 63;
            cleared = true; // the next pixel is cleared already
        }
        if (next == TCell::Edge) {
            out.push_back(uint8_t(192 + left));
        } else if (left >= 2) {
            out.push_back(uint8_t(192 + left - 1));
            out.push_back(1);
            out.push_back(0);
        } else if (cleared) {
            out.push_back(1);
            out.push_back(0);
        } else {
            out.push_back(1); // one faint edge pixel: a lone transparent pixel cannot be coded exactly
            out.push_back(209);
            out.push_back(0);
        }
        break;
    }
    }
}

std::vector<uint8_t> EncodeImage(const std::vector<TPixelCode>& px, int width, int height) {
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y) {
        const TPixelCode* row = px.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width;) {
            int end = x + 1;
            while (end < width && row[end].Kind == row[x].Kind)
                ++end;
            Emit(out, row + x, end - x, end < width ? row[end].Kind : TCell::Keep);
            x = end;
        }
    }
    return out;
}

} // namespace

std::vector<TGridSize> DefaultTemplateGridSizes() {
    // FitPicture keeps, at the picture's own size, the last size in list
    // order whose piece count is in range unless its board changes the
    // picture's area by more than the next scale step does; then a size fit
    // at a scale just above wins. The sizes and their order are searched so
    // that, for the common aspects (4:3, 3:2, 16:10, 16:9, 5:4, 1:1, landscape
    // and upright) at common sizes, every level's board keeps the picture's
    // aspect within 3%; no cell is more oblong than about 3:2.
    return {
            {47, 55}, {143, 93}, {37, 37}, {119, 127}, {120, 120}, {32, 40}, {120, 80},
            {135, 108}, {95, 108}, {217, 160}, {64, 96}, {67, 62}, {92, 86}, {128, 154},
            {48, 70}, {48, 48}, {190, 152}, {86, 96}, {162, 153}, {157, 157}, {158, 133},
            {143, 124}};
}

TQXPieceTemplate RasteriseTemplate(const TKnobShape& shape, TGridSize grid, uint16_t gridIndex,
                                   bool vertical) {
    const int length = vertical ? grid.Height : grid.Width;
    const TBevel bevel = BevelFor(grid);
    const double protrusion =
        std::max(kMaxProtrusion * length, kMaxHeadHeight * length + kMinHeadRadius * 1.1);
    int half = int(std::ceil(protrusion + 1.5)) + bevel.Lines + 3;
    half = std::min(half, 127);
    const int across = 2 * half;

    TQXPieceTemplate t;
    t.Vertical = vertical;
    t.GridIndex = gridIndex;
    t.Width = uint16_t(vertical ? across : length);
    t.Height = uint16_t(vertical ? length : across);
    const int w = t.Width, h = t.Height;

    const TKnobField field(shape, length, across);
    // Field of the lower (right) piece at a point of the template.
    const auto lower = [&](double x, double y) { return vertical ? field.Lower(y, x) : field.Lower(x, y); };
    const double lightX = -std::sqrt(0.5), lightY = -std::sqrt(0.5); // towards the light, top left

    std::vector<double> value(size_t(w) * size_t(h)), gx(value.size()), gy(value.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double px = x + 0.5, py = y + 0.5, e = 0.5;
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            value[i] = lower(px, py);
            gx[i] = (lower(px + e, py) - lower(px - e, py)) / (2 * e);
            gy[i] = (lower(px, py + e) - lower(px, py - e)) / (2 * e);
        }

    for (int k = 0; k < 2; ++k) {
        // Image 0 shapes the piece below a horizontal boundary and the one
        // left of a vertical boundary.
        const bool pieceIsLower = vertical ? k == 1 : k == 0;
        const double sign = pieceIsLower ? 1 : -1;
        std::vector<TPixelCode> px(value.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                const double nx = sign * gx[i], ny = sign * gy[i];
                const double g = std::max(std::hypot(nx, ny), 1e-6);
                const double s = -sign * value[i] / g; // distance into the piece
                TPixelCode& c = px[i];
                if (s <= -0.5) {
                    c.Kind = TCell::Transparent;
                } else if (s < 0.5) {
                    const double cover = s + 0.5;
                    if (cover < 0.08) {
                        c.Kind = TCell::Transparent;
                    } else {
                        c.Kind = TCell::Edge;
                        c.D = uint8_t(std::lround(cover * 200));
                    }
                } else if (s < 1.5 + bevel.Lines) {
                    // Ring 0 is the outline, ring i bevel line i. The rings are
                    // mitred at the ends like the border bevel; a horizontal
                    // ring stops one pixel shorter than a vertical one, so
                    // the vertical template (or the border line) alone draws
                    // the corner pixel of each ring.
                    const int line = s < 1.5 ? 0 : int(s - 1.5) + 1;
                    const int along = vertical ? y : x;
                    const int start = line + (vertical ? 0 : 1);
                    if (along < start || along > length - 1 - start) continue;
                    if (line == 0) {
                        c.Kind = TCell::Outline;
                        continue;
                    }
                    const double facing = (nx * lightX + ny * lightY) / g;
                    const double strength = (bevel.Lines - line + 1) * 28 + bevel.Base;
                    const long d = std::lround(std::min(255.0, strength * std::abs(facing) / std::sqrt(0.5)));
                    if (d == 0) continue;
                    c.Kind = facing > 0 ? TCell::Light : TCell::Dark;
                    c.D = uint8_t(d);
                }
            }
        t.ImageData[size_t(k)] = EncodeImage(px, w, h);
        t.ImageSize[size_t(k)] = int32_t(t.ImageData[size_t(k)].size());
    }
    return t;
}

int TemplatesPerOrientation(const TTemplateGeneratorOptions& options, TGridSize grid) {
    if (std::min(grid.Width, grid.Height) >= options.LargeCell)
        return std::min(options.TemplatesPerOrientation, options.TemplatesPerOrientationLarge);
    return options.TemplatesPerOrientation;
}

void GenerateTemplateLibrary(TQXJigsawPieceCollection& library, const TTemplateGeneratorOptions& options) {
    TShapeRandom rnd(options.Seed);
    std::vector<TQXPieceTemplate> templates;
    for (size_t g = 0; g < options.GridSizes.size(); ++g) {
        for (int vertical = 0; vertical < 2; ++vertical) {
            for (int i = 0; i < TemplatesPerOrientation(options, options.GridSizes[g]); ++i) {
                TKnobShape s;
                s.TabOnLowerSide = (i % 2) == 0;
                s.Centre = rnd.Uniform(0.44, 0.56);
                s.HeadRadius = rnd.Uniform(0.125, 0.155);
                s.HeadAspect = rnd.Uniform(0.92, 1.1);
                s.HeadHeight = rnd.Uniform(0.17, 0.205);
                s.NeckHalfWidth = s.HeadRadius * rnd.Uniform(0.5, 0.62);
                s.Skew = rnd.Uniform(-0.03, 0.03);
                s.TiltDegrees = rnd.Uniform(-7, 7);
                for (double& w : s.Wave)
                    w = rnd.Uniform(-0.5, 0.5);
                templates.push_back(RasteriseTemplate(s, options.GridSizes[g], uint16_t(g), vertical != 0));
            }
        }
    }
    library.GridSizes = options.GridSizes;
    library.Templates = std::move(templates);
}
