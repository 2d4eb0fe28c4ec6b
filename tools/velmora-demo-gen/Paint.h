// Small drawing kit for the demo art: float colours, hash noise that is the
// same on every machine, anti-aliased shapes blended onto a TBitmap32, and a
// 5 x 7 pixel font for banner and skin lettering.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"

struct TRgb {
    float R = 0, G = 0, B = 0;
};

inline TRgb Rgb(float r, float g, float b) {
    return {r, g, b};
}
inline TRgb Hex(uint32_t rgb) {
    return {float((rgb >> 16) & 255) / 255.f, float((rgb >> 8) & 255) / 255.f, float(rgb & 255) / 255.f};
}
inline TRgb Mix(TRgb a, TRgb b, float t) {
    return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}
inline TRgb Scale(TRgb a, float k) {
    return {a.R * k, a.G * k, a.B * k};
}
inline TRgb Add(TRgb a, TRgb b) {
    return {a.R + b.R, a.G + b.G, a.B + b.B};
}
inline float Clamp01(float v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
inline float Smooth(float e0, float e1, float x) {
    float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
// Opaque pixel; channels are clamped.
TColor32 ToColor(TRgb c, uint8_t alpha = 255);
TRgb FromColor(TColor32 c);

// Integer hash of a lattice point and a seed, uniform in [0, 1).
float Hash2(int x, int y, uint32_t seed);
// Value noise in [0, 1) with smooth interpolation; a period > 0 makes it
// tile every period lattice units.
float Noise(float x, float y, uint32_t seed, int period = 0);
// Sum of octaves of Noise, normalised to [0, 1).
float Fbm(float x, float y, int octaves, uint32_t seed, int period = 0);
// Ridged octaves: sharp crests, for mountain profiles.
float Ridged(float x, float y, int octaves, uint32_t seed);

// Blends colour c with coverage a (0..1) over the pixel; outside is ignored.
void Plot(TBitmap32& b, int x, int y, TRgb c, float a);
void FillCircle(TBitmap32& b, float cx, float cy, float r, TRgb c, float alpha = 1);
// Anti-aliased filled triangle.
void FillTriangle(TBitmap32& b, float x0, float y0, float x1, float y1, float x2, float y2, TRgb c,
                  float alpha = 1);
// Rounded rectangle [l, r) x [t, b) with radius rad.
void FillRoundRect(TBitmap32& b, float l, float t, float r, float bt, float rad, TRgb c, float alpha = 1);
// Signed distance to a rounded rectangle (negative inside).
float RoundRectDistance(float x, float y, float l, float t, float r, float b, float rad);
void FillRect(TBitmap32& b, int l, int t, int r, int bt, TRgb c, float alpha = 1);
// Thick anti-aliased line segment.
void DrawLine(TBitmap32& b, float x0, float y0, float x1, float y1, float width, TRgb c, float alpha = 1);

// A smaller copy: every target pixel is the mean of the source pixels under it.
TBitmap32 Downscale(const TBitmap32& source, int width, int height);

// Polygon of points x0, y0, x1, y1, ... (even-odd rule), anti-aliased.
void FillPolygon(TBitmap32& b, const std::vector<float>& xy, TRgb c, float alpha = 1);

// The pixel font: upper-case letters, digits and a few signs; other
// characters are blank. Each font pixel is scale x scale.
int TextWidth(const std::string& text, int scale);
void DrawText(TBitmap32& b, int x, int y, const std::string& text, int scale, TRgb c, float alpha = 1);
// Text with a soft dark shadow one font pixel down and right.
void DrawTextShadow(TBitmap32& b, int x, int y, const std::string& text, int scale, TRgb c);
