#include "pieces/uQXJigsawCreator.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "framework/uQXFunc.h"
#include "framework/uQXStreamFunc.h"

namespace {

// Bounds-checked little-endian reader over the inflated payload.
class TPayloadReader {
public:
    explicit TPayloadReader(const std::vector<uint8_t>& bytes) : FBytes(bytes) {}
    uint8_t Byte() {
        Need(1);
        return FBytes[FPos++];
    }
    uint16_t Word() {
        Need(2);
        uint16_t v = uint16_t(FBytes[FPos] | (FBytes[FPos + 1] << 8));
        FPos += 2;
        return v;
    }
    std::vector<uint8_t> Bytes(size_t n) {
        Need(n);
        std::vector<uint8_t> out(FBytes.begin() + std::ptrdiff_t(FPos),
                                 FBytes.begin() + std::ptrdiff_t(FPos + n));
        FPos += n;
        return out;
    }

private:
    void Need(size_t n) const {
        if (n > FBytes.size() - FPos) throw EReadError();
    }
    const std::vector<uint8_t>& FBytes;
    size_t FPos = 0;
};

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& block) {
    std::vector<uint8_t> out;
    if (!InflateBuffer(block.data(), block.size(), out))
        throw EPieceTemplateError("Piece template data is not a valid zlib stream.");
    return out;
}

void PutWord(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void WriteLibrary(TStream& stream, const std::vector<TGridSize>& sizes,
                  const std::vector<std::pair<const TQXPieceTemplate*, int>>& templates) {
    if (sizes.size() > 255) throw EPieceTemplateError("A template library holds at most 255 grid sizes.");
    if (templates.size() > 65535)
        throw EPieceTemplateError("A template library holds at most 65535 templates.");
    std::vector<uint8_t> payload;
    payload.push_back(uint8_t(sizes.size()));
    for (const auto& s : sizes) {
        payload.push_back(s.Width);
        payload.push_back(s.Height);
    }
    PutWord(payload, uint16_t(templates.size()));
    for (const auto& [t, grid] : templates) {
        if (t->Width > 255 || t->Height > 255 || grid > 127)
            throw EPieceTemplateError("A template does not fit the library format.");
        payload.push_back(uint8_t(t->Width));
        payload.push_back(uint8_t(t->Height));
        for (int k = 0; k < 2; ++k) {
            const size_t n = size_t(std::clamp<int32_t>(t->ImageSize[k], 0, int32_t(t->ImageData[k].size())));
            if (n > 65535) throw EPieceTemplateError("A template image is longer than 65535 bytes.");
            PutWord(payload, uint16_t(n));
            payload.insert(payload.end(), t->ImageData[k].begin(),
                           t->ImageData[k].begin() + std::ptrdiff_t(n));
        }
        payload.push_back(uint8_t((t->Vertical ? 0x80 : 0) | grid));
    }
    uLongf packedSize = compressBound(uLong(payload.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, payload.data(), uLong(payload.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK)
        throw EPieceTemplateError("Piece template data could not be compressed.");
    const uint32_t n = uint32_t(packedSize);
    const uint8_t len[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    stream.WriteBuffer(len, 4);
    stream.WriteBuffer(packed.data(), int64_t(packedSize));
}

inline uint16_t RoundQuotient16(long double a, long double b) {
    return uint16_t(std::lrintl(a / b));
}

} // namespace

void TQXJigsawPieceCollection::LoadFromStream(TStream& stream) {
    uint8_t len[4];
    stream.ReadBuffer(len, 4);
    const int32_t n =
        int32_t(uint32_t(len[0]) | uint32_t(len[1]) << 8 | uint32_t(len[2]) << 16 | uint32_t(len[3]) << 24);
    if (n < 0 || n > stream.Remaining()) throw EReadError();
    std::vector<uint8_t> block(static_cast<size_t>(n));
    stream.ReadBuffer(block.data(), n);
    const std::vector<uint8_t> payload = Inflate(block);

    TPayloadReader r(payload);
    std::vector<TGridSize> sizes(r.Byte());
    for (auto& s : sizes) {
        s.Width = r.Byte();
        s.Height = r.Byte();
    }
    std::vector<TQXPieceTemplate> templates(r.Word());
    for (auto& t : templates) {
        t.Width = r.Byte();
        t.Height = r.Byte();
        for (int k = 0; k < 2; ++k) {
            t.ImageData[k] = r.Bytes(r.Word());
            t.ImageSize[k] = int32_t(t.ImageData[k].size());
        }
        const uint8_t flags = r.Byte();
        t.Vertical = (flags & 0x80) != 0;
        t.GridIndex = flags & 0x7F;
    }
    GridSizes = std::move(sizes);
    Templates = std::move(templates);
}

void TQXJigsawPieceCollection::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

void TQXJigsawPieceCollection::SaveToStream(TStream& stream) const {
    std::vector<std::pair<const TQXPieceTemplate*, int>> list;
    for (const auto& t : Templates)
        list.emplace_back(&t, t.GridIndex);
    WriteLibrary(stream, GridSizes, list);
}

void TQXJigsawPieceCollection::SaveToStream(TStream& stream, const std::vector<int>& gridIndices) const {
    std::vector<TGridSize> sizes;
    std::vector<std::pair<const TQXPieceTemplate*, int>> list;
    for (size_t pos = 0; pos < gridIndices.size(); ++pos) {
        sizes.push_back(GridSizes.at(size_t(gridIndices[pos])));
        for (const auto& t : Templates)
            if (t.GridIndex == gridIndices[pos]) list.emplace_back(&t, int(pos));
    }
    WriteLibrary(stream, sizes, list);
}

uint16_t TQXJigsawPieceCollection::Columns() const {
    if (GridIndex < 0 || size_t(GridIndex) >= GridSizes.size()) return DefaultColumns;
    const int w = GridSizes[size_t(GridIndex)].Width;
    return w ? RoundQuotient16(BoardPicture.Width(), w) : 0;
}

uint16_t TQXJigsawPieceCollection::Rows() const {
    if (GridIndex < 0 || size_t(GridIndex) >= GridSizes.size()) return DefaultRows;
    const int h = GridSizes[size_t(GridIndex)].Height;
    return h ? RoundQuotient16(BoardPicture.Height(), h) : 0;
}

uint16_t TQXJigsawPieceCollection::PictureWidth() const {
    if (GridIndex < 0) return DefaultWidth;
    return uint16_t(BoardPicture.Width());
}

uint16_t TQXJigsawPieceCollection::PictureHeight() const {
    if (GridIndex < 0) return DefaultHeight;
    return uint16_t(BoardPicture.Height());
}

uint16_t TQXJigsawPieceCollection::GridSize(int i) const {
    const TGridSize& s = GridSizes.at(size_t(i));
    return uint16_t(s.Width | (s.Height << 8));
}

void TQXJigsawPieceCollection::SetDifficulty(int level) {
    Difficulty = uint8_t(level);
    const TPieceCountRange range = DifficultyRange(Difficulty);
    GridIndex = -1;
    // Every size in range would be selected in turn and the last one stays;
    // selecting only that one gives the same result with one resample.
    int last = -1;
    for (size_t i = 0; i < GridSizes.size(); ++i) {
        const int w = GridSizes[i].Width, h = GridSizes[i].Height;
        if (w == 0 || h == 0) continue;
        const int n = (SourcePicture.Width() / w) * (SourcePicture.Height() / h);
        if (n >= range.Min && n <= range.Max) last = int(i);
    }
    if (last >= 0) SelectGridSize(last);
}

void TQXJigsawPieceCollection::SelectGridSize(int index) {
    if (index < -1 || index >= int(GridSizes.size()))
        throw EPieceTemplateError("Grid size index out of range.");
    GridIndex = index;
    if (index == -1 || SourcePicture.Width() <= 0) return;
    const int w = GridSizes[size_t(index)].Width, h = GridSizes[size_t(index)].Height;
    if (w == 0 || h == 0) return;
    const int bw = int(std::lrintl((long double)SourcePicture.Width() / w)) * w;
    const int bh = int(std::lrintl((long double)SourcePicture.Height() / h)) * h;
    SourcePicture.ResampleTo(BoardPicture, bw, bh);
}

void WorkingPictureSize(int& width, int& height, int maxWidth, int maxHeight) {
    uint16_t W = uint16_t(width), H = uint16_t(height);
    while (W > maxWidth || H > maxHeight) {
        const uint16_t nw = uint16_t(std::lrintl(W * 0.975L));
        const uint16_t nh = uint16_t(std::lrintl(H * 0.975L));
        if (nw == W && nh == H) break; // a maximum below 20 pixels can never be reached
        W = nw;
        H = nh;
    }
    width = W;
    height = H;
}

void TQXJigsawPieceCollection::FitPicture() {
    int w = uint16_t(SourcePicture.Width()), h = uint16_t(SourcePicture.Height());
    WorkingPictureSize(w, h, MaxWidth, MaxHeight);
    uint16_t W = uint16_t(w), H = uint16_t(h);
    const TPieceCountRange range = FitRange(Difficulty);
    if (int(W) + int(H) == 0) return;

    uint16_t bestW = 0, bestH = 0;
    GridIndex = -1;
    if (GridSizes.empty()) throw EPieceTemplateError("The piece templates hold no grid size.");
    std::set<std::pair<uint16_t, uint16_t>> tried;
    for (;;) {
        if (!tried.insert({W, H}).second)
            throw EPieceTemplateError(
                "No grid size of the piece templates gives a piece count in range for this "
                "picture.");
        uint16_t bestDiff = 65535;
        float f = 1.0f;
        float step = -0.025f;
        const int64_t area = int64_t(W) * int64_t(H);
        while (f < 2.0f && bestDiff > 0) {
            const uint16_t sw = uint16_t(std::lrintl((long double)W * f));
            const uint16_t sh = uint16_t(std::lrintl((long double)H * f));
            for (size_t i = 0; i < GridSizes.size(); ++i) {
                const int w = GridSizes[i].Width, h = GridSizes[i].Height;
                if (w == 0 || h == 0) continue;
                const long cols = std::lrintl((long double)sw / w);
                const long rows = std::lrintl((long double)sh / h);
                const uint16_t n = uint16_t(cols * rows);
                if (n < range.Min || n > range.Max) continue;
                const int64_t d = std::llabs(int64_t(sw) * int64_t(sh) - area);
                if (d < bestDiff) {
                    GridIndex = int32_t(i);
                    bestW = uint16_t(cols * w);
                    bestH = uint16_t(rows * h);
                    bestDiff = uint16_t(std::llabs(int64_t(bestW) * int64_t(bestH) - area));
                }
            }
            f = f + step;
            if (step < 0 && std::lrintl((long double)f * 10) < 3) {
                step = 0.025f;
                f = 1.0f;
            }
        }
        if (GridIndex != -1) {
            if (bestDiff == 0 && bestW == SourcePicture.Width() && bestH == SourcePicture.Height()) {
                BoardPicture = SourcePicture;
            } else {
                if (SourcePicture.Resampler != TResamplerKind::rkLinear)
                    SourcePicture.Resampler = TResamplerKind::rkLinear;
                SourcePicture.ResampleTo(BoardPicture, bestW, bestH);
            }
            return;
        }
        if (W > 640 && H > 480) {
            W = 640;
            H = 480;
        } else {
            W = uint16_t(2 * W);
            H = uint16_t(2 * H);
        }
    }
}

void TQXJigsawPieceCollection::BuildPieces() {
    Pieces.clear();
    const int cols = Columns(), rows = Rows();
    if (cols == 0 || rows == 0) return;
    const auto hasTemplate = [&](bool vertical) {
        return std::any_of(Templates.begin(), Templates.end(), [&](const TQXPieceTemplate& t) {
            return t.Vertical == vertical && t.GridIndex == GridIndex;
        });
    };
    if (rows > 1 && !hasTemplate(false))
        throw EPieceTemplateError(
            "The piece templates hold no horizontal template for the selected grid size.");
    if (cols > 1 && !hasTemplate(true))
        throw EPieceTemplateError(
            "The piece templates hold no vertical template for the selected grid size.");
    const auto draw = [&](bool vertical) {
        for (;;) {
            const int t = StandardFunc().Random(TemplateCount());
            if (Templates[size_t(t)].Vertical == vertical && Templates[size_t(t)].GridIndex == GridIndex)
                return t;
        }
    };

    Pieces.resize(size_t(rows) * size_t(cols));
    const int cellW = PictureWidth() / cols;
    const int cellH = PictureHeight() / rows;
    for (int j = 0; j < rows; ++j) {
        for (int k = 0; k < cols; ++k) {
            const size_t i = size_t(j) * size_t(cols) + size_t(k);
            TQXPuzzlePieceItem& item = Pieces[i];
            if (j < rows - 1) {
                if (item.BottomTemplate == -1) {
                    item.BottomTemplate = draw(false);
                    Pieces[i + size_t(cols)].TopTemplate = item.BottomTemplate;
                }
            } else {
                item.BottomTemplate = -1;
            }
            if (k < cols - 1) {
                if (item.RightTemplate == -1) {
                    item.RightTemplate = draw(true);
                    Pieces[i + 1].LeftTemplate = item.RightTemplate;
                }
            } else {
                item.RightTemplate = -1;
            }
            const int x = k * cellW - (item.LeftTemplate >= 0 ? Template(item.LeftTemplate).Width / 2 : 0);
            const int y = j * cellH - (item.TopTemplate >= 0 ? Template(item.TopTemplate).Height / 2 : 0);
            CutPiece(BoardPicture, item.Bitmap, item.TopTemplate, item.RightTemplate, item.BottomTemplate,
                     item.LeftTemplate, x, y);
            item.X = x;
            item.Y = y;
        }
    }
}

namespace {

std::array<uint8_t, 256> MakeShadeTable(uint8_t level) {
    std::array<uint8_t, 256> table{};
    const long double factor = 1.0L - (long double)level * 0.1L;
    for (int d = 0; d < 256; ++d)
        table[size_t(d)] = uint8_t(std::lrintl(factor * (long double)d));
    return table;
}

} // namespace

std::array<uint8_t, 256> TQXJigsawPieceCollection::ShadeTable() const {
    // every template drawn asks for it: the usual levels are made once
    static const std::array<std::array<uint8_t, 256>, 8> levels = [] {
        std::array<std::array<uint8_t, 256>, 8> all{};
        for (uint8_t level = 0; level < 8; ++level)
            all[level] = MakeShadeTable(level);
        return all;
    }();
    return ShadeLevel < 8 ? levels[ShadeLevel] : MakeShadeTable(ShadeLevel);
}

TColor32 TQXJigsawPieceCollection::EdgeColor32() const {
    uint32_t c = EdgeColor;
    if (c & 0xFF000000u) c = ResolveSystemColor ? ResolveSystemColor(c) : 0x00ABABABu;
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

namespace {

// Black or white of alpha a blended over p (exact blend formula), then made
// opaque; the blended alpha is discarded.
inline TColor32 Darken(TColor32 p, unsigned a) {
    const unsigned k = 256 - a;
    const unsigned r = (((p >> 16) & 0xFF) * k + 128) >> 8;
    const unsigned g = (((p >> 8) & 0xFF) * k + 128) >> 8;
    const unsigned b = ((p & 0xFF) * k + 128) >> 8;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

inline TColor32 Lighten(TColor32 p, unsigned a) {
    const unsigned cr = (p >> 16) & 0xFF, cg = (p >> 8) & 0xFF, cb = p & 0xFF;
    const unsigned r = (256 * cr + 128 + (255 - cr) * a) >> 8;
    const unsigned g = (256 * cg + 128 + (255 - cg) * a) >> 8;
    const unsigned b = (256 * cb + 128 + (255 - cb) * a) >> 8;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

} // namespace

void TQXJigsawPieceCollection::DrawEdgeTemplate(const TQXPieceTemplate& tmpl, int x0, int y0, int edge,
                                                TBitmap32& target) const {
    const int img = edge <= 1 ? 0 : 1;
    if (tmpl.ImageSize[img] <= 0) return;
    const uint8_t* const data = tmpl.ImageData[img].data();
    const size_t size = std::min(size_t(tmpl.ImageSize[img]), tmpl.ImageData[img].size());
    const std::array<uint8_t, 256> shade = ShadeTable();
    const unsigned outline = OutlineAlpha();
    const TColor32 solid = SolidEdges ? EdgeColor32() : 0;
    const int tw = target.Width(), th = target.Height();
    const int width = tmpl.Width;
    size_t pos = 0;

    for (int r = 0; r < tmpl.Height; ++r) {
        const int y = y0 + r;
        if (y >= th) continue;
        TColor32* const line = y >= 0 ? target.ScanLine(y) : nullptr;
        // Pixel at cursor x, or null when it lies outside the target.
        const auto at = [&](int x) -> TColor32* {
            const int px = x0 + x;
            return (line && px >= 0 && px < tw) ? line + px : nullptr;
        };
        // Pixels x..x+n-1 clipped to the target.
        const auto fill = [&](int x, int n, TColor32 c) {
            if (!line) return;
            const int a = std::max(x0 + x, 0), b = std::min(x0 + x + n, tw);
            if (a < b) std::fill(line + a, line + b, c);
        };
        int x = 0;
        while (x < width) {
            if (pos >= size) {
                const std::string text = std::to_string(x0) + " " + std::to_string(y0) + " " +
                                         std::to_string(x) + " " + std::to_string(r) + " " +
                                         std::to_string(int64_t(y) * tw + x0 + x);
                if (OnTemplateError) OnTemplateError(text);
                throw EPieceTemplateError("Edge template image ends before its rows are covered (" + text +
                                          ").");
            }
            const unsigned b = data[pos++];
            if (b >= 193) {
                const int n = int(b) - 192;
                fill(x, n + 1, 0);
                x += n;
            } else if (b >= 65) {
                const bool dark = b >= 129;
                const size_t n = std::min<size_t>(b - (dark ? 128 : 64), size - pos);
                for (size_t i = 0; i < n; ++i, ++x) {
                    const unsigned a = shade[data[pos + i]];
                    if (SolidEdges) continue;
                    if (TColor32* p = at(x)) *p = dark ? Darken(*p, a) : Lighten(*p, a);
                }
                pos += n;
            } else {
                if (pos >= size) continue; // a lone count at the end; reported above unless the row is done
                const uint8_t kind = data[pos];
                const int n = int(b);
                if (kind == 0) {
                    ++pos;
                    x += n;
                } else if (kind == 208) {
                    ++pos;
                    if (SolidEdges) {
                        fill(x, n + 1, solid);
                    } else {
                        for (int i = 0; i < n; ++i)
                            if (TColor32* p = at(x + i)) *p = Darken(*p, outline);
                    }
                    x += n;
                } else if (kind == 209) {
                    ++pos;
                    const size_t m = std::min<size_t>(size_t(n), size - pos);
                    for (size_t i = 0; i < m; ++i, ++x)
                        if (TColor32* p = at(x))
                            *p = SolidEdges ? 0 : TColor32(shade[data[pos + i]] | 32) << 24;
                    pos += m;
                }
            }
        }
    }
}

void TQXJigsawPieceCollection::CutPiece(const TBitmap32& picture, TBitmap32& target, int top, int right,
                                        int bottom, int left, int x, int y) {
    const int cols = Columns(), rows = Rows();
    if (cols == 0 || rows == 0 || GridIndex < 0) throw EPieceTemplateError("No grid size is selected.");
    for (int t : {top, right, bottom, left})
        if (t < -1 || t >= TemplateCount()) throw EPieceTemplateError("Invalid edge template index.");
    const int cellW = PictureWidth() / cols;
    const int cellH = PictureHeight() / rows;
    const int w = GridSizes[size_t(GridIndex)].Width;
    const int lines = w > 100 ? 4 : w >= 50 ? 3 : 2;
    const int base = w > 100 ? 0 : w >= 50 ? 50 : 30;

    const int tH = top >= 0 ? Template(top).Height / 2 : 0;
    const int bH = bottom >= 0 ? Template(bottom).Height / 2 : 0;
    const int lW = left >= 0 ? Template(left).Width / 2 : 0;
    const int rW = right >= 0 ? Template(right).Width / 2 : 0;
    const int cL = lW, cR = lW + cellW, cT = tH, cB = tH + cellH;

    target.SetSize(cellW + lW + rW, cellH + tH + bH); // cleared to 0
    target.DrawMode = TDrawMode::dmBlend;
    target.CopyRect(0, 0, picture, MakeRect(x, y, x + target.Width(), y + target.Height()));

    try {
        target.CombineMode = TCombineMode::cmMerge;
        const TColor32 border = SolidEdges ? EdgeColor32() : Color32(1, 1, 1, 255);
        const auto alpha = [&](int i) { return uint8_t((lines - i + 1) * 28 + base); };
        const auto white = [&](int i) { return Color32(255, 255, 255, alpha(i)); };
        const auto black = [&](int i) { return Color32(0, 0, 0, alpha(i)); };
        const int n = SolidEdges ? 0 : lines;

        if (top >= 0) {
            DrawEdgeTemplate(Template(top), cL, 0, 0, target);
        } else {
            target.HorzLineT(cL, cT, cR, border);
            for (int i = 1; i <= n; ++i)
                target.HorzLineT(cL + i, cT + i, cR - i, white(i));
        }
        if (right >= 0) {
            DrawEdgeTemplate(Template(right), cR - rW, cT, 1, target);
        } else {
            target.VertLineT(cR - 1, cT, cB, border);
            for (int i = 1; i <= n; ++i)
                target.VertLineT(cR - 1 - i, cT + i, cB - i, black(i));
        }
        if (bottom >= 0) {
            DrawEdgeTemplate(Template(bottom), cL, cB - bH, 2, target);
        } else {
            target.HorzLineT(cL, cB - 1, cR, border);
            for (int i = 1; i <= n; ++i)
                target.HorzLineT(cL + i, cB - 1 - i, cR - i, black(i));
        }
        if (left >= 0) {
            DrawEdgeTemplate(Template(left), 0, cT, 3, target);
        } else {
            target.VertLineT(cL, cT, cB - 1, border);
            for (int i = 1; i <= n; ++i)
                target.VertLineT(cL + i, cT + i, cB - 1 - i, white(i));
        }
    } catch (const std::exception&) {
        if (OnTemplateError)
            OnTemplateError(std::to_string(top) + " " + std::to_string(right) + " " + std::to_string(bottom) +
                            " " + std::to_string(left));
        return;
    }

    const int tw = target.Width(), th = target.Height();
    if (top >= 0 && left >= 0) target.FillRect(0, 0, cL, cT, 0);
    if (top >= 0 && right >= 0) target.FillRect(cR, 0, tw, cT, 0);
    if (bottom >= 0 && left >= 0) target.FillRect(0, cB, cL, th, 0);
    if (bottom >= 0 && right >= 0) target.FillRect(cR, cB, tw, th, 0);
}
