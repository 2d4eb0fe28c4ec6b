/*
 * Picks a grid for a wanted piece count and turns a puzzle's cut bitmaps into pieces with coded
 * images per quarter turn, blurred shadows and a place in the play area. BuildPieceSprites first
 * fills the piece records one by one, then MakeSprites turns, codes and shadows each piece, on a
 * worker pool if one is given. MakePieceTurn later adds a turn or shadow that a lazy build left
 * out, starting from a turn the piece still holds. Both rely on RotatePixels, TRLE and MakeShadow,
 * and code an image before shadowing it, because MakeShadow overwrites its source.
 */
#include "pieces/uSprCreator2.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "framework/uQXFunc.h"
#include "platform/WorkerPool.h"

namespace {

// The play area comes from the package, so its sides may be anything: sums
// and products are taken in 64 bits and brought back into range.
int32_t ClampToInt32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// Tries scales 0.25, 0.5, 0.75 and so on. A larger scale means larger cells and so fewer of them,
// until the count fits or the grid has shrunk to 3 x 3.
TPieceCountScale ScaleForPieceCount(int32_t Min, int32_t Max, int32_t Width, int32_t Height, int32_t MaxWidth,
                                    int32_t MaxHeight) {
    TPieceCountScale r;
    for (;;) {
        r.Scale = r.Scale + 0.25f;
        // lrint rounds halves to even in the default rounding mode: scale 0.5 gives 7.5 and a Cell
        // of 8, scale 1.5 gives 22.5 and a Cell of 22. The smallest scale already gives a Cell of
        // 4, so the division by Cell below never meets zero.
        r.Cell = int32_t(std::lrint(double(r.Scale) * 15));
        r.Tab = int32_t(std::lrint(double(r.Scale) * 4));
        // The height left for the picture after one cell and one tab, or two tabs when the picture
        // is square or upright. At large scales this can go negative; the fitted length then does
        // too, and side() still returns 3.
        const int64_t t = Width > Height ? int64_t(MaxHeight) - r.Cell - r.Tab
                                         : int64_t(MaxHeight) - r.Cell - 2 * int64_t(r.Tab);
        const float u = (Width > 0 && MaxWidth < Width) ? float((long double)MaxWidth / Width) : 1.0f;
        const float v = (Height > 0 && t < Height) ? float((long double)t / Height) : 1.0f;
        // The smaller ratio serves both sides, so the picture keeps its proportions; neither ratio
        // exceeds 1, so a small picture is never enlarged.
        const float m = std::min(u, v);
        const auto side = [&](int32_t length) {
            const int64_t fitted = ClampToInt32(std::llrintl((long double)length * m));
            // Whole cells that fit, at least one, plus two more. A fitted length of 400 with a
            // Cell of 15 gives 26 + 2 = 28; a length below one cell gives 3.
            return ClampToInt32(std::max<int64_t>(fitted / r.Cell, 1) + 2);
        };
        r.Columns = side(Width);
        r.Rows = side(Height);
        r.Count = ClampToInt32(int64_t(r.Columns) * r.Rows);
        // While Min is not above Max the first test decides alone, so the count may end up below
        // Min when one step jumps over the wanted range.
        if (r.Count <= Max || r.Count < Min) break;
        if (r.Columns == 3 && r.Rows == 3) break; // no grid is smaller: a Max below 9 can never be met
    }
    return r;
}

void RotatePixels(const TColor32* src, int w, int h, int quarterTurns, TColor32* dst) {
    const size_t W = size_t(w), H = size_t(h);
    // Odd turns read columns; 16 x 16 tiles keep both sides in cache.
    constexpr int kTile = 16;
    // Masking wraps any turn count into 0 to 3, negative ones too: -1 becomes 3, one turn back.
    switch (quarterTurns & 3) {
    case 0:
        std::copy(src, src + W * H, dst);
        break;
    case 1: // (x, y) -> (h - 1 - y, x) in an h wide, w high image
        for (int y0 = 0; y0 < h; y0 += kTile)
            for (int x0 = 0; x0 < w; x0 += kTile)
                for (int x = x0; x < std::min(x0 + kTile, w); ++x) {
                    // Source column x becomes destination row x, which is H pixels long. In a 3 x
                    // 2 image the pixel at (0, 0) lands at the end of row 0, at (1, 0).
                    TColor32* row = dst + size_t(x) * H;
                    for (int y = y0; y < std::min(y0 + kTile, h); ++y)
                        row[H - 1 - size_t(y)] = src[size_t(y) * W + size_t(x)];
                }
        break;
    case 2:
        // A half turn sends pixel i to W * H - 1 - i, which is the whole buffer read backwards.
        std::reverse_copy(src, src + W * H, dst);
        break;
    case 3: // (x, y) -> (y, w - 1 - x)
        for (int y0 = 0; y0 < h; y0 += kTile)
            for (int x0 = 0; x0 < w; x0 += kTile)
                for (int x = x0; x < std::min(x0 + kTile, w); ++x) {
                    TColor32* row = dst + (W - 1 - size_t(x)) * H;
                    for (int y = y0; y < std::min(y0 + kTile, h); ++y)
                        row[y] = src[size_t(y) * W + size_t(x)];
                }
        break;
    }
}

// source and dest must be different bitmaps, since SetSize zeroes dest before the source pixels
// are read. An empty source leaves dest empty.
void RotateBitmap(const TBitmap32& source, int quarterTurns, TBitmap32& dest) {
    const bool swap = quarterTurns & 1;
    dest.SetSize(swap ? source.Height() : source.Width(), swap ? source.Width() : source.Height());
    if (!source.Empty())
        RotatePixels(source.Bits(), source.Width(), source.Height(), quarterTurns, dest.Bits());
}

namespace {

// Division by 25 as a lookup, rounding down. The largest sum is 25 * 255 = 6375, which gives 255
// and stays inside the table; a lone opaque pixel gives 255 / 25 = 10.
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

namespace {

// The shadow routine, writing each result through Put(out, x, alpha).
template <class TOut, class TPut>
void MakeShadowInto(TColor32* source, TOut* dest, int w, int h, uint8_t grey, TPut Put) {
    if (w <= 0 || h <= 0) return;
    const TColor32 rgb = (TColor32(grey) << 16) | (TColor32(grey) << 8) | grey;
    const size_t W = size_t(w), count = W * size_t(h);
    // Kept per thread and only ever grown, so pool workers never share it and repeated calls
    // seldom allocate. Old values past count do no harm, as the first count entries are rewritten
    // below.
    thread_local std::vector<uint8_t> alpha;
    if (alpha.size() < count) alpha.resize(count);
    uint8_t* __restrict const a = alpha.data();
    TColor32* __restrict const src = source;
    for (size_t i = 0; i < count; ++i) {
        a[i] = uint8_t(src[i] >> 24);
        src[i] = (src[i] & 0xFF000000u) | rgb;
    }
    const auto& table = BlurTable();

    // Sliding sums: col[x] holds the alphas of rows y-2..y+2 in column x, and
    // s the five columns x-2..x+2 of that.
    // Two zero columns on either side spare the edge tests.
    thread_local std::vector<uint16_t> colBuffer;
    // Two columns on the left and three on the right: the slide after the last pixel reads col[w +
    // 2], the final entry. The extra zeros also cover images narrower than three pixels. An entry
    // holds at most 5 * 255 = 1275, well within 16 bits.
    colBuffer.assign(W + 5, 0);
    uint16_t* const col = colBuffer.data() + 2;
    // The window of row 0 starts with rows 0 to 2 only, as rows -2 and -1 lie outside and count as
    // zero.
    for (int y = 0; y <= std::min(2, h - 1); ++y)
        for (size_t x = 0; x < W; ++x)
            col[x] = uint16_t(col[x] + a[size_t(y) * W + x]);
    for (int y = 0; y < h; ++y) {
        int s = col[0] + col[1] + col[2];
        TOut* out = dest + size_t(y) * W;
        for (int x = 0; x < w; ++x) {
            Put(out[x], table[size_t(s)], rgb);
            // Moves the window on only after pixel x is written: at x = 0 it adds column 3 and
            // drops column -2, which is zero.
            s += col[x + 3] - col[x - 2];
        }
        // Next row's window: add row y + 3, drop row y - 2 (restrict lets
        // the compiler vectorise; the byte rows could alias otherwise).
        uint16_t* __restrict c = col;
        // Either pointer may be null near the top or bottom edge. When both are, as at row 0 of a
        // three-row image, the next row covers the same rows and the sums stay as they are.
        const uint8_t* __restrict add = y + 3 < h ? a + size_t(y + 3) * W : nullptr;
        const uint8_t* __restrict sub = y - 2 >= 0 ? a + size_t(y - 2) * W : nullptr;
        if (add && sub)
            for (size_t x = 0; x < W; ++x)
                c[x] = uint16_t(c[x] + add[x] - sub[x]);
        else if (add)
            for (size_t x = 0; x < W; ++x)
                c[x] = uint16_t(c[x] + add[x]);
        else if (sub)
            for (size_t x = 0; x < W; ++x)
                c[x] = uint16_t(c[x] - sub[x]);
    }
}

} // namespace

void MakeShadow(TColor32* source, TColor32* dest, int w, int h, uint8_t grey) {
    MakeShadowInto(source, dest, w, h, grey,
                   [](TColor32& out, uint8_t alpha, TColor32 rgb) { out = (TColor32(alpha) << 24) | rgb; });
}

void MakeShadow(TColor32* source, uint8_t* alphas, int w, int h, uint8_t grey) {
    MakeShadowInto(source, alphas, w, h, grey, [](uint8_t& out, uint8_t alpha, TColor32) { out = alpha; });
}

void MakePieceTurn(TPiece& P, uint8_t Rotation, bool Shadow, uint8_t Grey) {
    const int r = Rotation & 3;
    // An empty vector marks a turn or shadow not made yet. A shadow already held is kept, even if
    // it was made with another grey.
    const bool needImage = P.Images[size_t(r)].empty();
    const bool needShadow = Shadow && P.Shadows[size_t(r)].empty();
    if (!needImage && !needShadow) return;
    // the held turn nearest to r, so a half turn is made only when it must
    int from = -1;
    for (int d : {0, 1, 3, 2})
        if (!P.Images[size_t((r + d) & 3)].empty()) {
            from = (r + d) & 3;
            break;
        }
    // Distance 0 is tried first, so a piece that lacks only the shadow decodes the very image it
    // holds. With r = 1 and only turn 0 held, the search finds it at distance 3.
    if (from < 0 || P.Width <= 0 || P.Height <= 0) return;
    const int w = P.ImageWidth(from), h = P.ImageHeight(from);
    const size_t pixels = size_t(w) * size_t(h);
    thread_local std::vector<TColor32> decoded, turned;
    if (decoded.size() < pixels) decoded.resize(pixels);
    if (turned.size() < pixels) turned.resize(pixels);
    // The buffer still holds an earlier piece, and the runs may write fewer pixels than the image
    // has; whatever they don't reach must be transparent.
    std::fill(decoded.begin(), decoded.begin() + std::ptrdiff_t(pixels), 0);
    int32_t written = 0;
    // Reading is limited to the smaller of the recorded size and the bytes really held, and
    // writing to the bytes of this image, so a mismatch between them cannot run past either
    // buffer.
    TRLE::DecodeRuns(P.Images[size_t(from)].data(), decoded.data(), written,
                     std::min<int32_t>(P.ImageSizes[size_t(from)], int32_t(P.Images[size_t(from)].size())),
                     pixels * 4);
    // The mask turns a negative difference into the equivalent clockwise turns: from 3 to 0 is -3,
    // which becomes 1.
    RotatePixels(decoded.data(), w, h, (r - from) & 3, turned.data());
    if (needImage) {
        // Must come before the shadow below, which replaces the colours in turned with grey.
        TRLE::EncodeRuns(turned.data(), pixels * 4, P.Images[size_t(r)]);
        P.ImageSizes[size_t(r)] = int32_t(P.Images[size_t(r)].size());
    }
    if (needShadow) {
        P.PixelCount = int32_t(pixels);
        P.Shadows[size_t(r)].resize(pixels);
        P.ShadowGreys[size_t(r)] = Grey;
        MakeShadow(turned.data(), P.Shadows[size_t(r)].data(), P.ImageWidth(r), P.ImageHeight(r), Grey);
    }
}

TPieceImageMaker PieceTurnMaker(uint8_t Grey) {
    return [Grey](TPiece& P, uint8_t Rotation, bool Shadow) { MakePieceTurn(P, Rotation, Shadow, Grey); };
}

int32_t DealPosition(int64_t Area, int32_t Size) {
    // The number of start positions that keep the piece inside: 800 long with a piece of 100 gives
    // 701. With one position or none the result is 0 and no random number is drawn.
    const int64_t room = Area - Size + 1;
    return room > 1 ? StandardFunc().Random(int32_t(std::min<int64_t>(room, INT32_MAX))) : 0;
}

namespace {

// Per thread: the cut piece of a saved record, its blended variant and a
// turned image.
struct TSpriteScratch {
    TBitmap32 Work, Variant;
    std::vector<TColor32> Turned;
};

// The sprites of piece index (row-major) from its cut bitmap: the images of
// its turns, its shadows and its extents. Touches nothing but the piece and
// the collection's item of index.
void MakeSprites(TQXJigsawPieceCollection& coll, const TSpriteBuildOptions& options, bool saved, size_t index,
                 TPiece& p) {
    thread_local TSpriteScratch scratch;
    TQXPuzzlePieceItem& item = coll.Pieces[index];
    const int top = item.TopTemplate, right = item.RightTemplate, bottom = item.BottomTemplate,
              left = item.LeftTemplate;
    // A saved puzzle's items carry only edges and places, so the piece is cut here, into this
    // thread's scratch bitmap. A new puzzle's items already have their bitmaps.
    if (saved) coll.CutPiece(coll.BoardPicture, scratch.Work, top, right, bottom, left, p.HomeX, p.HomeY);
    const TBitmap32* v = saved ? &scratch.Work : &item.Bitmap;
    if (options.Variant == TSpriteVariant::svBlendOnTransparent) {
        scratch.Variant.SetSize(v->Width(), v->Height());
        scratch.Variant.Clear(0);
        for (int y = 0; y < v->Height(); ++y)
            BlendLine(v->ScanLine(y), scratch.Variant.ScanLine(y), v->Width());
        v = &scratch.Variant;
    }
    const int w = v->Width(), h = v->Height();
    const size_t pixels = size_t(w) * size_t(h);
    std::vector<TColor32>& turned = scratch.Turned;
    if (turned.size() < pixels) turned.resize(pixels);
    p.Width = w;
    p.Height = h;
    p.PixelCount = w * h;
    const int lastRotation = options.RotationOff ? 0 : 3;
    for (int k = 0; k <= lastRotation; ++k) {
        if (options.LazyTurns && k != p.Rotation) continue;
        // The turn the piece lies in gets its shadow at once. A joined piece gets one for every
        // turn made, unless turns are lazy; LazyShadows rules out both.
        const bool shadow = !options.LazyShadows && (k == p.Rotation || (p.Joined && !options.LazyTurns));
        // The unturned image is coded in place unless the shadow routine,
        // which overwrites its source, needs it.
        const TColor32* image = v->Bits();
        if (k > 0 || shadow) {
            RotatePixels(v->Bits(), w, h, k, turned.data());
            image = turned.data();
        }
        // Coded before MakeShadow runs, since image may point at turned, whose colours the shadow
        // routine overwrites.
        TRLE::EncodeRuns(image, pixels * 4, p.Images[size_t(k)]);
        p.ImageSizes[size_t(k)] = int32_t(p.Images[size_t(k)].size());
        if (shadow) {
            p.Shadows[size_t(k)].resize(pixels);
            p.ShadowGreys[size_t(k)] = options.ShadowGrey;
            const int tw = (k & 1) ? h : w, th = (k & 1) ? w : h;
            MakeShadow(turned.data(), p.Shadows[size_t(k)].data(), tw, th, options.ShadowGrey);
        }
    }
    // A negative template index means that side has no template, and its extent is 0.
    p.TopExtent = top >= 0 ? uint8_t(coll.Template(top).Height) : 0;
    p.RightExtent = right >= 0 ? uint8_t(coll.Template(right).Width) : 0;
    p.BottomExtent = bottom >= 0 ? uint8_t(coll.Template(bottom).Height) : 0;
    p.LeftExtent = left >= 0 ? uint8_t(coll.Template(left).Width) : 0;
    // its sprites hold the piece now
    if (options.ReleaseCutBitmaps && !saved) item.Bitmap = TBitmap32{};
    if (options.OnPieceMade) options.OnPieceMade(index);
}

} // namespace

TPieces BuildPieceSprites(TQXJigsawPieceCollection& coll, const TSpriteBuildOptions& options,
                          const std::vector<TPiece>* saved) {
    const int cols = coll.Columns(), rows = coll.Rows();
    const size_t total = size_t(cols) * size_t(rows);
    if (saved) {
        // Checked before the collection is cleared, so a mismatch leaves its items as they were.
        // It also keeps the row-major reads of saved below in range.
        if (saved->size() != total)
            throw EPieceTemplateError("The saved game holds " + std::to_string(saved->size()) +
                                      " pieces, but its picture gives a grid of " + std::to_string(cols) +
                                      " x " + std::to_string(rows) + ".");
        coll.Pieces.clear();
    } else {
        coll.BuildPieces();
    }

    // First every piece's record, in order: the deal draws from the one
    // random sequence, and the saved path lays out the collection's items.
    TPieces pieces(static_cast<size_t>(rows), std::vector<TPiece>(static_cast<size_t>(cols)));
    const int playW = options.PlayArea.Right - options.PlayArea.Left;
    const int playH = options.PlayArea.Bottom - options.PlayArea.Top;
    size_t done = 0;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j, ++done) {
            TPiece& p = pieces[size_t(i)][size_t(j)];
            p.Col = j;
            p.Row = i;
            if (saved) {
                const TPiece& rec = (*saved)[done];
                // These values pick one of the four turns later on, so anything above 3 is refused
                // before sprites are made.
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
                p.Tray = rec.Tray;
                p.Visible = rec.Visible;
                TQXPuzzlePieceItem& item = coll.AddPiece();
                // Shapes are stored as template index plus one, so shape 0 becomes -1, no
                // template. The new-puzzle branch does the reverse.
                item.TopTemplate = p.TopShape - 1;
                item.RightTemplate = p.RightShape - 1;
                item.BottomTemplate = p.BottomShape - 1;
                item.LeftTemplate = p.LeftShape - 1;
                item.X = p.HomeX;
                item.Y = p.HomeY;
            } else {
                const TQXPuzzlePieceItem& item = coll.Piece(int(done));
                // Each new piece draws its rotation, then X, then Y. Changing this order, or the
                // order of the pieces, would deal differently from the same random sequence.
                const uint8_t r = options.RotationOff ? 0 : uint8_t(StandardFunc().Random(4));
                p.Rotation = r;
                p.StartRotation = r;
                p.Joined = false;
                const bool odd = r & 1;
                const int w = item.Bitmap.Width(), h = item.Bitmap.Height();
                // An odd turn lies with its sides swapped, so a 100 x 80 piece needs 80 across and
                // 100 down.
                p.X = DealPosition(playW, odd ? h : w);
                p.Y = DealPosition(playH, odd ? w : h);
                p.HomeX = item.X;
                p.HomeY = item.Y;
                p.StartX = p.X;
                p.StartY = p.Y;
                p.TopShape = uint8_t(item.TopTemplate + 1);
                p.RightShape = uint8_t(item.RightTemplate + 1);
                p.BottomShape = uint8_t(item.BottomTemplate + 1);
                p.LeftShape = uint8_t(item.LeftTemplate + 1);
            }
        }
    }

    const auto piece = [&](size_t index) -> TPiece& {
        // With 6 columns, index 8 is row 1, column 2. The grid has its full size before any sprite
        // is made, so references handed to the workers stay valid.
        return pieces[index / size_t(cols)][index % size_t(cols)];
    };
    const auto goOn = [&](size_t finished) {
        return !options.OnBuildProgress || options.OnBuildProgress(int32_t(finished), int32_t(total));
    };
    if (options.Pool && !coll.OnTemplateError) {
        size_t reported = 0;
        const bool complete = options.Pool->ParallelFor(
            total, [&](size_t index) { MakeSprites(coll, options, saved != nullptr, index, piece(index)); },
            [&](size_t finished) {
                // The same count can be reported again while the caller waits, so OnProgress hears
                // only changes. goOn is asked every time, which lets a cancel through even when no
                // piece has finished.
                if (finished != reported && options.OnProgress)
                    options.OnProgress(int32_t(finished), int32_t(total));
                reported = finished;
                return goOn(finished);
            });
        // The pieces made so far are dropped with the throw, while coll keeps the items laid out
        // for this build.
        if (!complete) throw ESpriteBuildCancelled();
    } else {
        for (size_t index = 0; index < total; ++index) {
            MakeSprites(coll, options, saved != nullptr, index, piece(index));
            if (options.OnProgress) options.OnProgress(int32_t(index + 1), int32_t(total));
            if (!goOn(index + 1)) throw ESpriteBuildCancelled();
        }
    }
    return pieces;
}

TJigsawSpriteCreator::TJigsawSpriteCreator(const TBitmap32& picture) : FPicture(picture) {
    StandardFunc().Randomize();
}

// The saved picture reaches FPicture only in Generate, so Picture() is empty until then.
TJigsawSpriteCreator::TJigsawSpriteCreator(const TBitmap32& savedPicture, uint16_t difficulty,
                                           std::vector<TPiece> savedRecords)
    : Difficulty(difficulty), FFromSavedGame(true), FSavedPicture(savedPicture),
      FSavedRecords(std::move(savedRecords)) {
    StandardFunc().Randomize();
}

void TJigsawSpriteCreator::Generate() {
    if (FFromSavedGame) FPicture = FSavedPicture;
    FTemplates.SourcePicture = FPicture;
    // The grid depends on the picture and the difficulty, so both are set before FitPicture, and
    // Rows() and Columns() are read only afterwards.
    FTemplates.SetDifficulty(Difficulty);
    FTemplates.FitPicture();
    PieceCount = int32_t(Rows()) * int32_t(Columns());
    DoneCount = 0;
    TSpriteBuildOptions options;
    options.RotationOff = RotationOff;
    options.PlayArea = PlayArea;
    options.ShadowGrey = 30;
    // DoneCount is updated first, so a handler that reads it from the sender sees the same number
    // as its done argument.
    options.OnProgress = [this](int32_t done, int32_t total) {
        DoneCount = done;
        if (OnProgress) OnProgress(*this, done, total);
    };
    // No pool is set, so everything runs on the calling thread. FPieces is assigned only once the
    // build returns; if it throws, the earlier pieces remain.
    FPieces = BuildPieceSprites(FTemplates, options, FFromSavedGame ? &FSavedRecords : nullptr);
}
