// Draws the Velmora Jigsaw icon, a jigsaw piece in four colours, and writes
// it as velmora-jigsaw.svg and as PNG files of the sizes the desktop uses.
// The outline is given once here, in cubic curves on a 256 x 256 grid; the
// SVG carries the same curves and the PNGs are rasterised from them with
// 8 x 8 samples a pixel. Run it after changing the drawing:
//     cmake --build build --target velmora-icons && build/bin/velmora-icons share/icons
#include "platform/Bitmap32.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TPt {
    double X, Y;
};

// One edge of the piece from its start corner, as a list of cubic curves
// (each three points; the start is the end of the previous curve). A knob
// in edge units: along 0..1, outward 0..0.28.
const double KnobCurves[][6] = {
    {0.36, 0.00, 0.36, 0.00, 0.36, 0.00}, // straight run up to the neck
    {0.41, 0.00, 0.33, 0.13, 0.37, 0.20}, {0.41, 0.29, 0.59, 0.29, 0.63, 0.20},
    {0.67, 0.13, 0.59, 0.00, 0.64, 0.00}, {1.00, 0.00, 1.00, 0.00, 1.00, 0.00},
};

constexpr double BodyLeft = 28, BodyTop = 62, BodySide = 166;

// Edge from a to b; out = +1 bulges outward (a knob), -1 inward (a hole),
// 0 straight. Outward is to the left of the direction a->b in y-down space
// for a clockwise outline.
void AddEdge(std::vector<TPt>& ctrl, TPt a, TPt b, int out) {
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double nx = dy, ny = -dx; // left normal, length = edge length
    for (const auto& c : KnobCurves)
        for (int i = 0; i < 3; ++i) {
            const double u = c[2 * i], v = c[2 * i + 1] * out;
            ctrl.push_back({a.X + u * dx + v * nx, a.Y + u * dy + v * ny});
        }
}

// Control points of the outline: start point, then 3 per curve.
std::vector<TPt> Outline() {
    const TPt tl{BodyLeft, BodyTop}, tr{BodyLeft + BodySide, BodyTop},
        br{BodyLeft + BodySide, BodyTop + BodySide}, bl{BodyLeft, BodyTop + BodySide};
    std::vector<TPt> c{tl};
    AddEdge(c, tl, tr, 1);  // knob on top
    AddEdge(c, tr, br, 1);  // knob on the right
    AddEdge(c, br, bl, -1); // hole at the bottom
    AddEdge(c, bl, tl, -1); // hole on the left
    return c;
}

std::vector<TPt> Flatten(const std::vector<TPt>& c) {
    std::vector<TPt> poly{c[0]};
    for (size_t i = 1; i + 2 < c.size(); i += 3) {
        const TPt p0 = poly.back(), p1 = c[i], p2 = c[i + 1], p3 = c[i + 2];
        for (int s = 1; s <= 24; ++s) {
            const double t = s / 24.0, u = 1 - t;
            poly.push_back(
                {u * u * u * p0.X + 3 * u * u * t * p1.X + 3 * u * t * t * p2.X + t * t * t * p3.X,
                 u * u * u * p0.Y + 3 * u * u * t * p1.Y + 3 * u * t * t * p2.Y + t * t * t * p3.Y});
        }
    }
    return poly;
}

bool Inside(const std::vector<TPt>& poly, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const TPt &a = poly[i], &b = poly[j];
        if ((a.Y > y) != (b.Y > y) && x < (b.X - a.X) * (y - a.Y) / (b.Y - a.Y) + a.X) in = !in;
    }
    return in;
}

double DistanceToOutline(const std::vector<TPt>& poly, double x, double y) {
    double best = 1e9;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const TPt &a = poly[j], &b = poly[i];
        const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((x - a.X) * dx + (y - a.Y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(x - a.X - t * dx, y - a.Y - t * dy));
    }
    return best;
}

// The four quarters of the piece, split at the body's centre lines.
constexpr double CentreX = BodyLeft + BodySide / 2, CentreY = BodyTop + BodySide / 2;
const char* const QuarterHex[4] = {"#f0644a", "#f7b32b", "#7b5ea7", "#17a398"}; // tl tr bl br
const TColor32 Quarter[4] = {Color32(0xf0, 0x64, 0x4a), Color32(0xf7, 0xb3, 0x2b), Color32(0x7b, 0x5e, 0xa7),
                             Color32(0x17, 0xa3, 0x98)};
const TColor32 LineColor = Color32(0x2a, 0x22, 0x33);
constexpr double LineWidth = 8; // in 256-grid units

struct TSample {
    double R = 0, G = 0, B = 0, A = 0;
    void Add(TColor32 c, double w) {
        R += RedComponent(c) * w;
        G += GreenComponent(c) * w;
        B += BlueComponent(c) * w;
        A += w;
    }
};

TBitmap32 Render(const std::vector<TPt>& poly, int size) {
    TBitmap32 bmp(size, size);
    const int n = 8;
    const double scale = 256.0 / size;
    // thin lines stay visible at small sizes
    const double halfLine = std::max(LineWidth / 2, 0.7 * scale);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            TSample s;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    const double x = (px + (sx + 0.5) / n) * scale, y = (py + (sy + 0.5) / n) * scale;
                    const bool in = Inside(poly, x, y);
                    const double d = DistanceToOutline(poly, x, y);
                    if (d <= halfLine)
                        s.Add(LineColor, 1);
                    else if (in) {
                        TColor32 c = Quarter[(x >= CentreX) + 2 * (y >= CentreY)];
                        // a soft light from the top left, as on the game's bevelled pieces
                        const double light = std::clamp(1.0 + 0.18 * (1 - d / 28), 1.0, 1.18);
                        const bool nearTopLeft = (x + y) < (CentreX + CentreY);
                        const double k = nearTopLeft ? light : 2 - light;
                        c = Color32(uint8_t(std::min(255.0, RedComponent(c) * k)),
                                    uint8_t(std::min(255.0, GreenComponent(c) * k)),
                                    uint8_t(std::min(255.0, BlueComponent(c) * k)));
                        s.Add(c, 1);
                    }
                }
            const double a = s.A / (n * n);
            bmp.ScanLine(py)[px] =
                s.A == 0 ? 0
                         : Color32(uint8_t(std::lrint(s.R / s.A)), uint8_t(std::lrint(s.G / s.A)),
                                   uint8_t(std::lrint(s.B / s.A)), uint8_t(std::lrint(a * 255)));
        }
    return bmp;
}

void PutU32(std::string& out, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out.push_back(char(v >> (8 * i)));
}

void Chunk(std::string& png, const char* type, const std::string& data) {
    PutU32(png, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    PutU32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

void WritePng(const TBitmap32& bmp, const fs::path& file) {
    std::string raw;
    for (int y = 0; y < bmp.Height(); ++y) {
        raw.push_back(0); // no filter
        const TColor32* row = bmp.ScanLine(y);
        for (int x = 0; x < bmp.Width(); ++x) {
            const TColor32 c = row[x];
            raw += {char(RedComponent(c)), char(GreenComponent(c)), char(BlueComponent(c)),
                    char(AlphaComponent(c))};
        }
    }
    uLongf len = compressBound(uLong(raw.size()));
    std::string z(len, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), 9);
    z.resize(len);
    std::string ihdr;
    PutU32(ihdr, uint32_t(bmp.Width()));
    PutU32(ihdr, uint32_t(bmp.Height()));
    ihdr += {8, 6, 0, 0, 0}; // 8-bit RGBA, deflate, no filter method, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << png;
}

std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    std::string s = buf;
    if (s.size() > 2 && s.substr(s.size() - 2) == ".0") s.resize(s.size() - 2);
    return s;
}

void WriteSvg(const std::vector<TPt>& c, const fs::path& file) {
    std::string d = "M" + Num(c[0].X) + "," + Num(c[0].Y);
    for (size_t i = 1; i + 2 < c.size(); i += 3)
        d += " C" + Num(c[i].X) + "," + Num(c[i].Y) + " " + Num(c[i + 1].X) + "," + Num(c[i + 1].Y) + " " +
             Num(c[i + 2].X) + "," + Num(c[i + 2].Y);
    d += " Z";
    std::ofstream out(file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
        << "  <title>Velmora Jigsaw</title>\n"
        << "  <defs>\n    <path id=\"piece\" d=\"" << d << "\"/>\n"
        << "    <clipPath id=\"inside\"><use href=\"#piece\"/></clipPath>\n  </defs>\n"
        << "  <g clip-path=\"url(#inside)\">\n";
    const double half[2][2] = {{0, CentreX}, {CentreX, 256}}, halfY[2][2] = {{0, CentreY}, {CentreY, 256}};
    for (int q = 0; q < 4; ++q) {
        const auto& hx = half[q & 1];
        const auto& hy = halfY[q >> 1];
        out << "    <rect x=\"" << Num(hx[0]) << "\" y=\"" << Num(hy[0]) << "\" width=\""
            << Num(hx[1] - hx[0]) << "\" height=\"" << Num(hy[1] - hy[0]) << "\" fill=\"" << QuarterHex[q]
            << "\"/>\n";
    }
    out << "  </g>\n"
        << "  <use href=\"#piece\" fill=\"none\" stroke=\"#2a2233\" stroke-width=\"" << Num(LineWidth)
        << "\" stroke-linejoin=\"round\"/>\n</svg>\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-icons FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const std::vector<TPt> ctrl = Outline();
    const std::vector<TPt> poly = Flatten(ctrl);
    WriteSvg(ctrl, folder / "velmora-jigsaw.svg");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string s = std::to_string(size);
        WritePng(Render(poly, size), folder / "hicolor" / (s + "x" + s) / "apps" / "velmora-jigsaw.png");
    }
    return 0;
}
