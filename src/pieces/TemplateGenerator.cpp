#include "pieces/TemplateGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "platform/WorkerPool.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr double kMinHeadRadius = 3.5, kMinNeckHalfWidth = 2.0; // pixels
// Largest knob, in cell sides beyond the straight cut.
constexpr double kMaxProtrusion = 0.40;
// Pixels at each end of an edge that stay straight: more than the outline
// and the widest bevel.
constexpr double kStraightEnd = 7.0;
constexpr int kSub = 4; // coverage samples per pixel side
// Steps per pixel of the baseline table: every sample and gradient point
// of the rasteriser lies on one.
constexpr int kBaselineSteps = 2 * kSub;

// Uniform doubles from a standard engine, the same on every library.
class TShapeRandom {
public:
    explicit TShapeRandom(uint64_t seed) : FEngine(seed) {}
    double Uniform(double lo, double hi) { return lo + (hi - lo) * double(FEngine() >> 11) * 0x1.0p-53; }
    // Around a middle value: mid +- spread x scale.
    double Around(double mid, double spread, double scale) {
        return Uniform(mid - spread * scale, mid + spread * scale);
    }
    int Below(int n) { return std::min(n - 1, int(Uniform(0, n))); }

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
        FBaselines.assign(size_t(length * kBaselineSteps) + 1, std::numeric_limits<double>::quiet_NaN());
        FOriginV = Baseline(FCentre);
        FBaseFillet = 0.05 * length;
        FHeadFillet = 0.035 * length;
        // The blends' gradients are weighted means of their sides': the
        // head and neck have slope 1, the straight cut at most the length of
        // (1, baseline slope). Both differences together give at most
        // sqrt(2) that, here with room for rounding.
        double waves = 0, waveSlope = 0;
        for (int i = 0; i < 3; ++i) {
            waves += std::abs(FWave[i]);
            waveSlope += std::abs(FWave[i]) * (i + 1) * kPi / length;
        }
        FWaveSum = waves;
        const double baselineSlope = waveSlope + waves * 1.5 / kStraightEnd;
        FSteepest = std::sqrt(2 * (1 + baselineSlope * baselineSlope)) * (1 + 1e-6) + 1e-6;
        FInvRadius = 1 / std::min(FRadiusAcross, FRadiusAlong);
        FInvRadiusAcross = 1 / FRadiusAcross;
        FInvRadiusAlong = 1 / FRadiusAlong;
        const double neckDy = FHeadHeight + 0.5 * FRadiusAlong;
        FInvNeckLength2 = 1 / (FSkew * FSkew + neckDy * neckDy);
    }

    // The ends are exactly straight, so the outline and bevel rings of the
    // templates meeting at a corner line up with each other. The rasteriser
    // samples at eighths of a pixel only, so those come from a table.
    double Baseline(double u) const {
        const double k = u * kBaselineSteps;
        if (k < 0 || k >= double(FBaselines.size()) || double(int64_t(k)) != k) return BaselineAt(u);
        double& b = FBaselines[size_t(int64_t(k))];
        if (std::isnan(b)) b = BaselineAt(u);
        return b;
    }

    // Signed distance in pixels, to first order: the field over its gradient.
    double Distance(double u, double v) const {
        const double e = 0.5;
        const double base = Baseline(u);
        const double gu = (Lower(u + e, v, Baseline(u + e)) - Lower(u - e, v, Baseline(u - e))) / (2 * e);
        const double gv = (Lower(u, v + e, base) - Lower(u, v - e, base)) / (2 * e);
        return Lower(u, v, base) / std::max(std::hypot(gu, gv), 1e-6);
    }
    // The same from the field's values that it is made of: at (u, v), at
    // u +- 1/2 and at v +- 1/2 (the caller may have them already).
    static double Distance(double at, double uPlus, double uMinus, double vPlus, double vMinus) {
        const double e = 0.5;
        const double gu = (uPlus - uMinus) / (2 * e);
        const double gv = (vPlus - vMinus) / (2 * e);
        return at / std::max(std::hypot(gu, gv), 1e-6);
    }

    // Most the field changes over a pixel, or a central difference gives.
    double Steepest() const { return FSteepest; }

    // Whether |Distance(u, v)| < gap. Most points are decided by the field
    // alone: no central difference of it is steeper than FSteepest.
    bool Within(double u, double v, double gap) const {
        if (SurelyBeyond(u, v, gap * FSteepest)) return false;
        if (std::abs(Lower(u, v)) >= gap * FSteepest) return false;
        return std::abs(Distance(u, v)) < gap;
    }

    // Whether |Lower(u, v)| > limit, told without the baseline's sines (most
    // points that knobs are tested at are far from the cut). Every baseline
    // lies within the waves' sum of the middle; where the point is clear of
    // the knob even for the highest half it could have, it is clear for its
    // own (ClearOfKnob only grows stricter with the half), and the field
    // there is the half itself.
    bool SurelyBeyond(double u, double v, double limit) const {
        constexpr double slack = 1e-6; // far above the rounding of the baseline
        const double middle = FSign * (FMid - v);
        const double lowest = middle - FWaveSum - slack, highest = middle + FWaveSum + slack;
        if (lowest < limit && highest > -limit) return false;
        const double qx = u - FCentre, qy = v - FOriginV;
        return ClearOfKnob(highest, qx * FAx + qy * FAy, qx * FBx + qy * FBy);
    }

    // Negative inside the lower (right) piece.
    double Lower(double u, double v) const { return Lower(u, v, Baseline(u)); }
    // The same with the baseline at u given.
    double Lower(double u, double v, double baseline) const {
        const double owner = Owner(u, v, baseline);
        return FSign > 0 ? owner : -owner;
    }

private:
    double BaselineAt(double u) const {
        const double end = std::min(u, FLength - u);
        const double ramp = std::clamp((end - kStraightEnd) / kStraightEnd, 0.0, 1.0);
        if (ramp == 0) return FMid;
        double w = 0;
        for (int i = 0; i < 3; ++i)
            w += FWave[i] * std::sin((i + 1) * kPi * u / FLength);
        return FMid + w * ramp * ramp * (3 - 2 * ramp);
    }

    // Negative inside the piece that owns the tab.
    double Owner(double u, double v, double baseline) const {
        const double half = FSign * (baseline - v);
        const double qx = u - FCentre, qy = v - FOriginV;
        const double along = qx * FAx + qy * FAy;
        const double acrossAxis = qx * FBx + qy * FBy;
        if (ClearOfKnob(half, along, acrossAxis)) return half;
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

    // Whether the point is clear of both fillets, where both blends give the
    // straight cut exactly: most points are. Squared lengths and reciprocals
    // tell so without roots or divisions; the margin is far above their
    // rounding, so the blends would agree.
    bool ClearOfKnob(double half, double along, double acrossAxis) const {
        constexpr double margin = 1e-4;
        const double headClear = 1 + (half + FHeadFillet + margin) * FInvRadius;
        const double ex = (acrossAxis - FSkew) * FInvRadiusAcross,
                     ey = (along - FHeadHeight) * FInvRadiusAlong;
        if (headClear > 0 && ex * ex + ey * ey < headClear * headClear) return false;
        const double neckClear = half + FBaseFillet + FNeck + margin;
        if (neckClear <= 0) return true;
        const double ay = -0.5 * FRadiusAlong, dx = FSkew, dy = FHeadHeight - ay;
        const double t = std::clamp((acrossAxis * dx + (along - ay) * dy) * FInvNeckLength2, 0.0, 1.0);
        const double nx = acrossAxis - t * dx, ny = along - ay - t * dy;
        return nx * nx + ny * ny >= neckClear * neckClear;
    }

    double FLength, FMid;
    double FSign = 1;
    double FAx = 0, FAy = -1, FBx = 1, FBy = 0;
    double FCentre = 0, FOriginV = 0;
    double FRadiusAlong = 0, FRadiusAcross = 0, FHeadHeight = 0, FNeck = 0, FSkew = 0;
    double FWave[3] = {0, 0, 0};
    double FWaveSum = 0;
    double FBaseFillet = 0, FHeadFillet = 0;
    double FSteepest = 2;
    double FInvRadius = 1, FInvRadiusAcross = 1, FInvRadiusAlong = 1, FInvNeckLength2 = 1;
    mutable std::vector<double> FBaselines; // at every kBaselineSteps-th of a pixel, as needed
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
    // aspect within 3%, with more pieces at each level than at the one
    // below wherever the ranges allow; no cell is more oblong than about 3:2.
    return {{64, 60}, {64, 96},  {120, 80},  {93, 106},  {40, 48},   {143, 94},  {117, 125}, {202, 156},
            {67, 62}, {100, 75}, {124, 149}, {39, 54},   {190, 152}, {120, 120}, {159, 159}, {32, 40},
            {86, 96}, {48, 70},  {48, 48},   {122, 160}, {160, 134}, {142, 126}};
}

namespace {

// Pixels the knob reaches beyond the straight cut: the head's far side on
// the tilted axis, the waviness and the fillets' bulge.
double Protrusion(const TKnobShape& s, int length) {
    const double t = s.TiltDegrees * kPi / 180;
    const double radius = std::max(s.HeadRadius * length, kMinHeadRadius);
    const double centre = std::abs(s.HeadHeight * std::cos(t) - s.Skew * std::sin(t)) * length;
    return centre + radius * std::max(1.0, s.HeadAspect) + std::abs(s.Wave[0]) + std::abs(s.Wave[1]) +
           std::abs(s.Wave[2]) + 0.02 * length;
}

// Half the template's extent across its edge: the knob, the fringe and the
// bevel of the piece on its far side.
int HalfExtent(const TKnobShape& s, TGridSize grid, bool vertical) {
    const int length = vertical ? grid.Height : grid.Width;
    return std::min(int(std::ceil(Protrusion(s, length) + 1.5)) + BevelFor(grid).Lines + 3, 127);
}

// A point at a grid corner: x right, y down, the corner at the origin.
struct TCornerPoint {
    double X, Y;
};

// A knob on its edge with the outline of its head and neck (not of the
// straight cut), in pixels along and across the edge. The outline is traced
// only when asked for: most knobs drawn on small cells are refused from the
// outlines of the knobs before them alone.
struct TEdgeKnob {
    TEdgeKnob(const TKnobShape& s, TGridSize grid, bool vertical)
        : Length(vertical ? grid.Height : grid.Width), Half(HalfExtent(s, grid, vertical)),
          Vertical(vertical), Field(s, Length, 2 * Half), From(std::max(0.0, (s.Centre - 0.45) * Length)),
          To(std::min(double(Length), (s.Centre + 0.45) * Length)) {}

    // The pixel centres within 2 of the field and 3/4 pixel of the cut, away
    // from the straight cut, column by column. The field changes by at most
    // Steepest() a pixel, so a value far beyond 2 steps over the pixels
    // next to it in the column; each column's baselines, and the values
    // halfway between its pixels, are taken once for the distances.
    void TraceOutline() {
        if (Traced) return;
        Traced = true;
        const double e = 0.5, slope = Field.Steepest();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        std::vector<double> between(size_t(2 * Half) + 1); // the field at v = k
        for (double u = From + 0.5; u < To; u += 1) {
            const double base = Field.Baseline(u);
            double basePlus = nan, baseMinus = nan;
            std::fill(between.begin(), between.end(), nan);
            const auto at = [&](int k) {
                double& f = between[size_t(k)];
                if (std::isnan(f)) f = Field.Lower(u, double(k), base);
                return f;
            };
            int skip = 0;
            for (double v = 0.5; v < 2 * Half; v += 1) {
                if (skip > 0) {
                    --skip;
                    continue;
                }
                if (std::abs(v - Half) < 2) continue; // the cut itself
                const double f = Field.Lower(u, v, base);
                if (std::abs(f) > 2) {
                    skip = int(std::max(0.0, (std::abs(f) - 2) / slope - 1e-6));
                    continue;
                }
                if (std::isnan(basePlus)) {
                    basePlus = Field.Baseline(u + e);
                    baseMinus = Field.Baseline(u - e);
                }
                const int k = int(v); // v - 1/2
                const double d = TKnobField::Distance(f, Field.Lower(u + e, v, basePlus),
                                                      Field.Lower(u - e, v, baseMinus), at(k + 1), at(k));
                if (std::abs(d) >= 0.75) continue;
                Outline.push_back({u, v - Half});
            }
        }
    }
    // A point of the outline with the edge starting (or ending) at the corner.
    TCornerPoint At(TCornerPoint p, bool atEnd) const {
        const double along = atEnd ? p.X - Length : p.X;
        return Vertical ? TCornerPoint{p.Y, along} : TCornerPoint{along, p.Y};
    }
    // Whether a corner point is nearer than gap to the edge, placed so.
    bool Within(TCornerPoint p, bool atEnd, double gap) const {
        const double along = (Vertical ? p.Y : p.X) + (atEnd ? Length : 0),
                     across = (Vertical ? p.X : p.Y) + Half;
        return Field.Within(along, across, gap);
    }

    int Length, Half;
    bool Vertical;
    TKnobField Field;
    double From, To; // the stretch of the edge the outline is traced on
    bool Traced = false;
    std::vector<TCornerPoint> Outline; // X along, Y across from the cut
};

// Whether the traced outline of a keeps at least gap pixels from b's cut at
// every corner where a horizontal and a vertical knob of one grid size can
// meet. Two knobs keep apart when each outline keeps clear of the other.
bool OutlineClear(const TEdgeKnob& a, const TEdgeKnob& b, double gap) {
    for (int corner = 0; corner < 4; ++corner) {
        const bool aEnd = corner & 1, bEnd = corner & 2;
        for (const TCornerPoint& p : a.Outline)
            if (b.Within(a.At(p, aEnd), bEnd, gap)) return false;
    }
    return true;
}

double KnobGap(TGridSize grid) {
    return BevelFor(grid).Lines + 2;
}

// A knob drawn from the ranges of a hand-cut puzzle; scale below 1 narrows
// every range towards the middle shape. maxReach (in lengths of the edge)
// keeps it clear of the knob on the cell's opposite edge.
TKnobShape DrawKnob(TShapeRandom& rnd, bool tabOnLowerSide, double scale, double maxReach) {
    TKnobShape s;
    s.TabOnLowerSide = tabOnLowerSide;
    s.Centre = rnd.Around(0.5, 0.08, scale);
    s.HeadRadius = rnd.Around(0.135, 0.032, scale);
    s.HeadAspect = rnd.Around(1.0, 0.16, scale);
    s.HeadHeight = s.HeadRadius + rnd.Around(0.06, 0.03, scale);
    s.NeckHalfWidth = s.HeadRadius * rnd.Around(0.56, 0.14, scale);
    s.Skew = rnd.Around(0, 0.07, scale);
    s.TiltDegrees = rnd.Around(0, 16, scale);
    for (double& w : s.Wave)
        w = rnd.Around(0, 1.0, scale);
    // Keep the knob within its template and clear of the pieces beyond;
    // across an oblong cell the whole knob shrinks, keeping its shape.
    const double reach = s.HeadHeight + s.HeadRadius * std::max(1.0, s.HeadAspect);
    if (reach > kMaxProtrusion) s.HeadHeight -= reach - kMaxProtrusion;
    const double fit = maxReach / std::min(reach, kMaxProtrusion);
    if (fit < 1) {
        s.HeadHeight *= fit;
        s.HeadRadius *= fit;
        s.NeckHalfWidth *= fit;
    }
    return s;
}

} // namespace

TQXPieceTemplate RasteriseTemplate(const TKnobShape& shape, TGridSize grid, uint16_t gridIndex,
                                   bool vertical) {
    const int length = vertical ? grid.Height : grid.Width;
    const TBevel bevel = BevelFor(grid);
    const int half = HalfExtent(shape, grid, vertical);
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
    const int rings = bevel.Lines + 1;                               // the outline and the bevel lines

    // The field at every pixel centre with its gradient, and kSub x kSub
    // samples of it in the pixels near the cut.
    const size_t count = size_t(w) * size_t(h);
    std::vector<double> value(count), gx(count, 0.0), gy(count, 1.0), gLength(count, 1.0);
    std::vector<int32_t> near(count, -1); // index of the pixel's samples
    // The gradient's points on the pixel sides, each shared by two pixels.
    const double unset = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> leftSides(size_t(w + 1) * size_t(h), unset),
        topSides(size_t(w) * size_t(h + 1), unset);
    const auto onLeftSide = [&](int x, int y) {
        double& f = leftSides[size_t(y) * size_t(w + 1) + size_t(x)];
        if (std::isnan(f)) f = lower(x, y + 0.5);
        return f;
    };
    const auto onTopSide = [&](int x, int y) {
        double& f = topSides[size_t(y) * size_t(w) + size_t(x)];
        if (std::isnan(f)) f = lower(x + 0.5, y);
        return f;
    };
    std::vector<std::array<double, kSub * kSub>> samples;
    const double far = rings + 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0, skip = 0; x < w; ++x) {
            const double cx = x + 0.5, cy = y + 0.5, e = 0.5;
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (skip > 0) {
                // Beyond a far pixel, no nearer than the field's slope allows:
                // only the side of the cut matters here, which is the same.
                --skip;
                value[i] = value[i - 1];
                continue;
            }
            value[i] = lower(cx, cy);
            // The field is hardly steeper than a distance: a pixel this far
            // from the cut lies wholly outside or beyond every ring.
            if (std::abs(value[i]) >= far) {
                skip = int(std::max(0.0, (std::abs(value[i]) - far - 1e-6) / field.Steepest()));
                continue;
            }
            gx[i] = (onLeftSide(x + 1, y) - onLeftSide(x, y)) / (2 * e);
            gy[i] = (onTopSide(x, y + 1) - onTopSide(x, y)) / (2 * e);
            const double g = gLength[i] = std::max(std::hypot(gx[i], gy[i]), 1e-6);
            if (std::abs(value[i] / g) >= rings + 1.0) continue;
            near[i] = int32_t(samples.size());
            auto& sample = samples.emplace_back();
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx)
                    sample[size_t(sy * kSub + sx)] = lower(x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub) / g;
        }

    for (int k = 0; k < 2; ++k) {
        // Image 0 shapes the piece below a horizontal boundary and the one
        // left of a vertical boundary.
        const bool pieceIsLower = vertical ? k == 1 : k == 0;
        const double sign = pieceIsLower ? 1 : -1;
        std::vector<TPixelCode> px(count);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                const double nx = -sign * gx[i], ny = -sign * gy[i]; // into the piece
                const double g = gLength[i];                         // the same for either sign
                const double depth = -sign * value[i] / g;           // at the centre, into the piece
                TPixelCode& c = px[i];
                if (depth <= -1.0) {
                    c.Kind = TCell::Transparent;
                    continue;
                }
                if (depth >= rings + 1.0) continue; // inside, beyond the bevel
                // Coverage of the pixel by the outside, the outline and each
                // bevel line, from kSub x kSub samples of the depth.
                int outside = 0;
                int ring[8] = {0};
                for (const double sample : samples[size_t(near[i])]) {
                    const double d = -sign * sample;
                    if (d < 0)
                        ++outside;
                    else if (d < rings)
                        ++ring[int(d)];
                }
                constexpr int all = kSub * kSub;
                if (outside == all) {
                    c.Kind = TCell::Transparent;
                } else if (outside > 0) {
                    // The fringe: a pixel the cut passes through.
                    const double cover = double(all - outside) / all;
                    if (cover < 0.08) {
                        c.Kind = TCell::Transparent;
                    } else {
                        c.Kind = TCell::Edge;
                        c.D = uint8_t(std::lround(cover * 200));
                    }
                } else {
                    // Ring 0 is the outline, ring i bevel line i. The rings
                    // are mitred at the ends like the border bevel; a
                    // horizontal ring stops one pixel shorter than a vertical
                    // one, so the vertical template (or the border line)
                    // alone draws the corner pixel of each ring.
                    const int along = vertical ? y : x;
                    for (int r = 0; r < rings; ++r) {
                        const int start = r + (vertical ? 0 : 1);
                        if (along < start || along > length - 1 - start) ring[r] = 0;
                    }
                    if (ring[0] == all) {
                        c.Kind = TCell::Outline;
                        continue;
                    }
                    const double facing = (nx * lightX + ny * lightY) / g;
                    double bevelShade = 0;
                    for (int r = 1; r < rings; ++r)
                        bevelShade += ring[r] * ((bevel.Lines - r + 1) * 28 + bevel.Base);
                    bevelShade = std::min(255.0 * all, bevelShade * std::abs(facing) / std::sqrt(0.5));
                    // One code per pixel: the outline's darkening and the
                    // bevel's light or shade, weighed by their coverage.
                    const double shade = (ring[0] * 176.0 + (facing > 0 ? -bevelShade : bevelShade)) / all;
                    const long d = std::lround(std::min(255.0, std::abs(shade)));
                    if (d == 0) continue;
                    c.Kind = shade > 0 ? TCell::Dark : TCell::Light;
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
    // The shapes are drawn in order (each must keep clear of those before
    // it), then rasterised, which is most of the time, each on its own.
    struct TPending {
        TKnobShape Shape;
        TGridSize Grid;
        uint16_t GridIndex;
        bool Vertical;
    };
    std::vector<TPending> pending;
    for (size_t g = 0; g < options.GridSizes.size(); ++g) {
        const TGridSize grid = options.GridSizes[g];
        const int n = TemplatesPerOrientation(options, grid);
        // A knob reaches at most 0.4 of the cell's side across its edge.
        const double maxReach[2] = {kMaxProtrusion * std::min(1.0, double(grid.Height) / grid.Width),
                                    kMaxProtrusion * std::min(1.0, double(grid.Width) / grid.Height)};
        // Tabs and holes half and half, in a random order per orientation.
        std::vector<char> tabs[2];
        for (auto& list : tabs) {
            for (int i = 0; i < n; ++i)
                list.push_back(i < n / 2 || (i == n / 2 && n % 2 && rnd.Below(2)));
            for (int i = n - 1; i > 0; --i)
                std::swap(list[size_t(i)], list[size_t(rnd.Below(i + 1))]);
        }
        // Every knob must keep clear of every knob of the other orientation,
        // since any two may meet at a corner; a knob that does not is drawn
        // again from narrower ranges.
        std::vector<TEdgeKnob> knobs[2];
        const auto drawAttempt = [&](int vertical, int i, int attempt) {
            // Narrower ranges first, then smaller knobs, which small cells need.
            TKnobShape s = DrawKnob(rnd, tabs[vertical][size_t(i)], std::max(0.0, 1.0 - attempt / 200.0),
                                    maxReach[vertical]);
            if (attempt > 200) {
                const double smaller = std::max(0.6, 1.0 - (attempt - 200) / 250.0);
                s.HeadHeight -= s.HeadRadius * (1 - smaller);
                s.HeadRadius *= smaller;
                s.NeckHalfWidth *= smaller;
            }
            return s;
        };
        for (int i = 0; i < n; ++i)
            for (int vertical = 0; vertical < 2; ++vertical) {
                const std::vector<TEdgeKnob>& others = knobs[1 - vertical];
                // The knob the last attempt ran into is tried first: the
                // next attempt mostly runs into it too (on small cells most
                // attempts fail). Which is tried first does not change the
                // answer.
                // The earlier outlines are tested against the new knob first,
                // which needs no outline of its own; the last attempt is
                // taken whatever it meets.
                size_t lastConflict = SIZE_MAX;
                const double gap = KnobGap(grid);
                for (int attempt = 0;; ++attempt) {
                    const TKnobShape s = drawAttempt(vertical, i, attempt);
                    TEdgeKnob knob(s, grid, vertical != 0);
                    const auto firstConflict = [&](const auto& clearOf) {
                        if (lastConflict < others.size() && !clearOf(lastConflict)) return lastConflict;
                        for (size_t o = 0; o < others.size(); ++o)
                            if (o != lastConflict && !clearOf(o)) return o;
                        return SIZE_MAX;
                    };
                    bool clear = attempt >= 300;
                    if (!clear) {
                        size_t conflict =
                            firstConflict([&](size_t o) { return OutlineClear(others[o], knob, gap); });
                        if (conflict == SIZE_MAX) {
                            knob.TraceOutline();
                            conflict =
                                firstConflict([&](size_t o) { return OutlineClear(knob, others[o], gap); });
                        }
                        clear = conflict == SIZE_MAX;
                        if (!clear) lastConflict = conflict;
                    }
                    if (clear) {
                        knob.TraceOutline();
                        knobs[vertical].push_back(std::move(knob));
                        pending.push_back({s, grid, uint16_t(g), vertical != 0});
                        break;
                    }
                }
            }
    }
    std::vector<TQXPieceTemplate> templates(pending.size());
    const auto rasterise = [&](size_t i) {
        const TPending& p = pending[i];
        templates[i] = RasteriseTemplate(p.Shape, p.Grid, p.GridIndex, p.Vertical);
    };
    if (options.Pool)
        options.Pool->ParallelFor(pending.size(), rasterise);
    else
        for (size_t i = 0; i < pending.size(); ++i)
            rasterise(i);
    // Collection order: per grid size the horizontal templates, then the vertical ones.
    std::stable_sort(
        templates.begin(), templates.end(), [](const TQXPieceTemplate& a, const TQXPieceTemplate& b) {
            return a.GridIndex != b.GridIndex ? a.GridIndex < b.GridIndex : a.Vertical < b.Vertical;
        });
    library.GridSizes = options.GridSizes;
    library.Templates = std::move(templates);
}

bool TemplateCodesCoverRows(const std::vector<uint8_t>& code, int width, int height) {
    size_t pos = 0;
    for (int r = 0; r < height; ++r) {
        int x = 0;
        while (x < width) {
            if (pos >= code.size()) return false;
            const int b = code[pos++];
            if (b >= 193) {
                x += b - 192;
            } else if (b >= 65) {
                const int n = b - (b >= 129 ? 128 : 64);
                pos += size_t(n);
                x += n;
            } else {
                if (pos >= code.size()) return false;
                const int kind = code[pos++];
                if (kind == 209)
                    pos += size_t(b);
                else if (kind != 0 && kind != 208)
                    return false;
                x += b;
            }
        }
        if (x != width || pos > code.size()) return false;
    }
    return pos == code.size();
}
