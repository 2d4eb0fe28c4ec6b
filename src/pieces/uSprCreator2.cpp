#include "pieces/uSprCreator2.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "framework/uQXFunc.h"

TPieceCountScale ScaleForPieceCount(int32_t Min, int32_t Max, int32_t Width, int32_t Height, int32_t MaxWidth,
                                    int32_t MaxHeight) {
    TPieceCountScale r;
    for (;;) {
        r.Scale = r.Scale + 0.25f;
        r.Cell = int32_t(std::lrint(double(r.Scale) * 15));
        r.Tab = int32_t(std::lrint(double(r.Scale) * 4));
        const int32_t t = Width > Height ? MaxHeight - r.Cell - r.Tab : MaxHeight - r.Cell - 2 * r.Tab;
        const float u = (Width > 0 && MaxWidth < Width) ? float((long double)MaxWidth / Width) : 1.0f;
        const float v = (Height > 0 && t < Height) ? float((long double)t / Height) : 1.0f;
        const float m = std::min(u, v);
        r.Columns = std::max<int32_t>(int32_t(std::lrintl((long double)Width * m)) / r.Cell, 1) + 2;
        r.Rows = std::max<int32_t>(int32_t(std::lrintl((long double)Height * m)) / r.Cell, 1) + 2;
        r.Count = r.Columns * r.Rows;
        if (r.Count <= Max || r.Count < Min) break;
        if (r.Columns == 3 && r.Rows == 3) break; // no grid is smaller: a Max below 9 can never be met
    }
    return r;
}

void RotatePixels(const TColor32* src, int w, int h, int quarterTurns, TColor32* dst) {
    switch (quarterTurns & 3) {
    case 0:
        std::copy(src, src + size_t(w) * size_t(h), dst);
        break;
    case 1: // (x, y) -> (h - 1 - y, x) in an h wide, w high image
        for (int x = 0; x < w; ++x) {
            TColor32* row = dst + size_t(x) * size_t(h);
            for (int c = 0; c < h; ++c)
                row[c] = src[size_t(h - 1 - c) * size_t(w) + size_t(x)];
        }
        break;
    case 2:
        std::reverse_copy(src, src + size_t(w) * size_t(h), dst);
        break;
    case 3: // (x, y) -> (y, w - 1 - x)
        for (int r = 0; r < w; ++r) {
            TColor32* row = dst + size_t(r) * size_t(h);
            const size_t x = size_t(w - 1 - r);
            for (int y = 0; y < h; ++y)
                row[y] = src[size_t(y) * size_t(w) + x];
        }
        break;
    }
}

void RotateBitmap(const TBitmap32& source, int quarterTurns, TBitmap32& dest) {
    const bool swap = quarterTurns & 1;
    dest.SetSize(swap ? source.Height() : source.Width(), swap ? source.Width() : source.Height());
    if (!source.Empty())
        RotatePixels(source.Bits(), source.Width(), source.Height(), quarterTurns, dest.Bits());
}

namespace {

const std::array<uint8_t, 6400>& BlurTable() {
    static const std::array<uint8_t, 6400> table = [] {
        std::array<uint8_t, 6400> t{};
        for (int s = 0; s < 6400; ++s)
            t[size_t(s)] = uint8_t(s / 25);
        return t;
    }();
    return table;
}

} // namespace

void MakeShadow(TColor32* source, TColor32* dest, int w, int h, uint8_t grey) {
    if (w <= 0 || h <= 0) return;
    const TColor32 rgb = (TColor32(grey) << 16) | (TColor32(grey) << 8) | grey;
    const size_t count = size_t(w) * size_t(h);
    for (size_t i = 0; i < count; ++i)
        source[i] = (source[i] & 0xFF000000u) | rgb;
    const auto& table = BlurTable();
    const auto alpha = [&](int x, int y) { return int(source[size_t(y) * size_t(w) + size_t(x)] >> 24); };

    // Sliding sums: col[x] holds the alphas of rows y-2..y+2 in column x, and
    // s the five columns x-2..x+2 of that.
    std::vector<int> col(size_t(w), 0);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y <= std::min(2, h - 1); ++y)
            col[size_t(x)] += alpha(x, y);
    for (int y = 0; y < h; ++y) {
        int s = 0;
        for (int x = 0; x <= std::min(2, w - 1); ++x)
            s += col[size_t(x)];
        TColor32* out = dest + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            out[x] = (TColor32(table[size_t(s)]) << 24) | rgb;
            if (x + 3 < w) s += col[size_t(x + 3)];
            if (x - 2 >= 0) s -= col[size_t(x - 2)];
        }
        if (y + 3 < h)
            for (int x = 0; x < w; ++x)
                col[size_t(x)] += alpha(x, y + 3);
        if (y - 2 >= 0)
            for (int x = 0; x < w; ++x)
                col[size_t(x)] -= alpha(x, y - 2);
    }
}

TPieces BuildPieceSprites(TQXJigsawPieceCollection& coll, const TSpriteBuildOptions& options,
                          const std::vector<TPiece>* saved) {
    const int cols = coll.Columns(), rows = coll.Rows();
    const size_t total = size_t(cols) * size_t(rows);
    if (saved) {
        if (saved->size() != total)
            throw EPieceTemplateError("The saved game holds " + std::to_string(saved->size()) +
                                      " pieces, but its picture gives a grid of " + std::to_string(cols) +
                                      " x " + std::to_string(rows) + ".");
        coll.Pieces.clear();
    } else {
        coll.BuildPieces();
    }

    TPieces pieces(static_cast<size_t>(rows), std::vector<TPiece>(static_cast<size_t>(cols)));
    TBitmap32 work, variant;
    std::vector<TColor32> turned;
    const int lastRotation = options.RotationOff ? 0 : 3;
    const int playW = options.PlayArea.Right - options.PlayArea.Left;
    const int playH = options.PlayArea.Bottom - options.PlayArea.Top;
    int32_t done = 0;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            TPiece& p = pieces[size_t(i)][size_t(j)];
            p.Col = j;
            p.Row = i;
            int top, right, bottom, left;
            if (saved) {
                const TPiece& rec = (*saved)[size_t(done)];
                if (rec.Rotation > 3 || rec.StartRotation > 3)
                    throw EPieceTemplateError("A saved piece has an invalid rotation.");
                p.LeftShape = rec.LeftShape;
                p.TopShape = rec.TopShape;
                p.RightShape = rec.RightShape;
                p.BottomShape = rec.BottomShape;
                p.X = rec.X;
                p.Y = rec.Y;
                p.HomeX = rec.HomeX;
                p.HomeY = rec.HomeY;
                p.StartX = rec.StartX;
                p.StartY = rec.StartY;
                p.Width = rec.Width;
                p.Height = rec.Height;
                p.Rotation = rec.Rotation;
                p.StartRotation = rec.StartRotation;
                p.Joined = rec.Joined;
                top = p.TopShape - 1;
                right = p.RightShape - 1;
                bottom = p.BottomShape - 1;
                left = p.LeftShape - 1;
                TQXPuzzlePieceItem& item = coll.AddPiece();
                item.TopTemplate = top;
                item.RightTemplate = right;
                item.BottomTemplate = bottom;
                item.LeftTemplate = left;
                item.X = p.HomeX;
                item.Y = p.HomeY;
                coll.CutPiece(coll.BoardPicture, work, top, right, bottom, left, p.HomeX, p.HomeY);
            } else {
                const TQXPuzzlePieceItem& item = coll.Piece(done);
                const uint8_t r = options.RotationOff ? 0 : uint8_t(StandardFunc().Random(4));
                p.Rotation = r;
                p.StartRotation = r;
                p.Joined = false;
                p.X = StandardFunc().Random(playW - item.Bitmap.Width() / 2);
                p.Y = StandardFunc().Random(playH - item.Bitmap.Height() / 2);
                p.HomeX = item.X;
                p.HomeY = item.Y;
                p.StartX = p.X;
                p.StartY = p.Y;
                work = item.Bitmap;
                top = item.TopTemplate;
                right = item.RightTemplate;
                bottom = item.BottomTemplate;
                left = item.LeftTemplate;
                p.TopShape = uint8_t(top + 1);
                p.RightShape = uint8_t(right + 1);
                p.BottomShape = uint8_t(bottom + 1);
                p.LeftShape = uint8_t(left + 1);
            }

            const TBitmap32* v = &work;
            if (options.Variant == TSpriteVariant::svBlendOnTransparent) {
                variant.SetSize(work.Width(), work.Height());
                variant.Clear(0);
                for (int y = 0; y < work.Height(); ++y)
                    BlendLine(work.ScanLine(y), variant.ScanLine(y), work.Width());
                v = &variant;
            }
            const int w = v->Width(), h = v->Height();
            turned.resize(size_t(w) * size_t(h));
            for (int k = 0; k <= lastRotation; ++k) {
                if (k == 0) {
                    p.Width = w;
                    p.Height = h;
                }
                RotatePixels(v->Bits(), w, h, k, turned.data());
                TRLE::EncodeRuns(turned.data(), turned.size() * 4, p.Images[size_t(k)]);
                p.ImageSizes[size_t(k)] = int32_t(p.Images[size_t(k)].size());
                if (p.Joined || k == p.Rotation) {
                    p.PixelCount = w * h;
                    p.Shadows[size_t(k)].resize(turned.size());
                    const int tw = (k & 1) ? h : w, th = (k & 1) ? w : h;
                    MakeShadow(turned.data(), p.Shadows[size_t(k)].data(), tw, th, options.ShadowGrey);
                }
            }
            p.TopExtent = top >= 0 ? uint8_t(coll.Template(top).Height) : 0;
            p.RightExtent = right >= 0 ? uint8_t(coll.Template(right).Width) : 0;
            p.BottomExtent = bottom >= 0 ? uint8_t(coll.Template(bottom).Height) : 0;
            p.LeftExtent = left >= 0 ? uint8_t(coll.Template(left).Width) : 0;

            ++done;
            if (options.OnProgress) options.OnProgress(done, int32_t(total));
        }
    }
    return pieces;
}

TJigsawSpriteCreator::TJigsawSpriteCreator(const TBitmap32& picture) : FPicture(picture) {
    StandardFunc().Randomize();
}

TJigsawSpriteCreator::TJigsawSpriteCreator(const TBitmap32& savedPicture, uint16_t difficulty,
                                           std::vector<TPiece> savedRecords)
    : Difficulty(difficulty), FFromSavedGame(true), FSavedPicture(savedPicture),
      FSavedRecords(std::move(savedRecords)) {
    StandardFunc().Randomize();
}

void TJigsawSpriteCreator::Generate() {
    if (FFromSavedGame) FPicture = FSavedPicture;
    FTemplates.SourcePicture = FPicture;
    FTemplates.SetDifficulty(Difficulty);
    FTemplates.FitPicture();
    PieceCount = int32_t(Rows()) * int32_t(Columns());
    DoneCount = 0;
    TSpriteBuildOptions options;
    options.RotationOff = RotationOff;
    options.PlayArea = PlayArea;
    options.ShadowGrey = 30;
    options.OnProgress = [this](int32_t done, int32_t total) {
        DoneCount = done;
        if (OnProgress) OnProgress(*this, done, total);
    };
    FPieces = BuildPieceSprites(FTemplates, options, FFromSavedGame ? &FSavedRecords : nullptr);
}
