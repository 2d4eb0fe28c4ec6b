// velmora-pack cut: a preview of how a picture is cut at a level: every
// piece at its home place with small gaps between them, with its shadow, on
// a neutral background.
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "PackCommands.h"
#include "pieces/TemplateGenerator.h"
#include "pieces/uSprCreator2.h"
#include "platform/Streams.h"

namespace {

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Uncompressed 24- and 32-bit Windows bitmaps, as image tools write them.
TBitmap32 ReadBmp(const std::string& fileName) {
    const std::vector<uint8_t> b = ReadFileBytes(fileName);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        throw std::runtime_error(fileName + " is not a BMP file");
    const uint32_t offset = Get32(b, 10);
    const int32_t width = int32_t(Get32(b, 18));
    const int32_t rawHeight = int32_t(Get32(b, 22));
    const int bpp = b[28] | (b[29] << 8);
    const uint32_t compression = Get32(b, 30);
    if ((bpp != 24 && bpp != 32) || (compression != 0 && compression != 3))
        throw std::runtime_error(fileName + ": only uncompressed 24- and 32-bit BMP pictures are read");
    const int height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (width <= 0 || height <= 0 || TBitmap32::SizeWouldOverflow(width, height))
        throw std::runtime_error(fileName + ": bad picture size");
    const size_t stride = (size_t(width) * size_t(bpp / 8) + 3) & ~size_t(3);
    if (offset > b.size() || stride * size_t(height) > b.size() - offset)
        throw std::runtime_error(fileName + " is truncated");
    TBitmap32 bmp(width, height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = b.data() + offset + stride * size_t(rawHeight < 0 ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + size_t(x) * size_t(bpp / 8);
            bmp.SetPixel(x, y, Color32(p[2], p[1], p[0]));
        }
    }
    return bmp;
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void WriteBmp(const TBitmap32& bmp, const std::string& fileName) {
    const size_t stride = (size_t(bmp.Width()) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> b = {'B', 'M'};
    Put32(b, uint32_t(54 + stride * size_t(bmp.Height())));
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, uint32_t(bmp.Width()));
    Put32(b, uint32_t(bmp.Height()));
    b.push_back(1), b.push_back(0), b.push_back(24), b.push_back(0);
    for (int i = 0; i < 6; ++i)
        Put32(b, i == 1 ? uint32_t(stride * size_t(bmp.Height())) : 0);
    for (int y = bmp.Height() - 1; y >= 0; --y) {
        const size_t start = b.size();
        for (int x = 0; x < bmp.Width(); ++x) {
            const TColor32 c = bmp.Pixel(x, y);
            b.push_back(BlueComponent(c)), b.push_back(GreenComponent(c)), b.push_back(RedComponent(c));
        }
        b.resize(start + stride, 0);
    }
    WriteFileAtomically(fileName, b.data(), b.size());
}

int ParseInt(const std::string& option, const std::string& v, int lo, int hi) {
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || n < lo || n > hi)
        throw std::runtime_error(option + " needs a whole number from " + std::to_string(lo) + " to " +
                                 std::to_string(hi));
    return int(n);
}

int RunCut(const std::vector<std::string>& args) {
    std::string picture, output, templates;
    int level = -1, shade = 0;
    bool rotation = false, solid = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool takesValue = a == "--level" || a == "--shade" || a == "-o" || a == "--templates";
        if (takesValue && i + 1 >= args.size()) throw std::runtime_error(a + " needs a value");
        if (a == "--level")
            level = ParseInt(a, args[++i], 0, 5);
        else if (a == "--shade")
            shade = ParseInt(a, args[++i], 0, 7);
        else if (a == "-o")
            output = args[++i];
        else if (a == "--templates")
            templates = args[++i];
        else if (a == "--rotation")
            rotation = true;
        else if (a == "--solid-edges")
            solid = true;
        else if (!a.empty() && a[0] == '-')
            throw std::runtime_error("cut: unknown option \"" + a + "\"");
        else if (picture.empty())
            picture = a;
        else
            throw std::runtime_error("cut: only one picture");
    }
    if (picture.empty() || output.empty() || level < 0)
        throw std::runtime_error("cut: PICTURE, --level N and -o OUT are required");

    TQXJigsawPieceCollection coll;
    if (templates.empty())
        GenerateTemplateLibrary(coll, TTemplateGeneratorOptions{});
    else
        coll.LoadFromFile(templates);
    coll.SolidEdges = solid;
    coll.EdgeColor = 0x00303030;
    coll.ShadeLevel = uint8_t(shade);
    coll.OnTemplateError = [](const std::string& text) {
        std::fprintf(stderr, "velmora-pack: template error %s\n", text.c_str());
    };
    coll.SourcePicture = ReadBmp(picture);
    coll.SetDifficulty(level);
    coll.FitPicture();
    coll.ShadeLevel = uint8_t(shade);

    TSpriteBuildOptions options;
    options.RotationOff = !rotation;
    options.PlayArea = coll.BoardPicture.BoundsRect();
    options.Variant = TSpriteVariant::svBlendOnTransparent;
    options.ShadowGrey = uint8_t(30 + 5 * shade);
    TPieces pieces = BuildPieceSprites(coll, options);

    const int cols = coll.Columns(), rows = coll.Rows();
    const int gap = 8, margin = 24;
    TBitmap32 canvas(coll.PictureWidth() + (cols - 1) * gap + 2 * margin,
                     coll.PictureHeight() + (rows - 1) * gap + 2 * margin);
    canvas.Clear(Color32(0x70, 0x76, 0x7C));
    struct TPlaced {
        const TPiece* Piece;
        int X, Y, Rotation;
    };
    std::vector<TPlaced> placed;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const TPiece& p = pieces[size_t(r)][size_t(c)];
            const int rot = rotation ? p.Rotation : 0;
            // Turned pieces keep their centre at home.
            const int cx = margin + p.HomeX + c * gap + p.Width / 2,
                      cy = margin + p.HomeY + r * gap + p.Height / 2;
            placed.push_back({&p, cx - p.ImageWidth(rot) / 2, cy - p.ImageHeight(rot) / 2, rot});
        }
    TBitmap32 image;
    image.DrawMode = TDrawMode::dmBlend;
    for (int pass = 0; pass < 2; ++pass)
        for (const TPlaced& pl : placed) {
            const TPiece& p = *pl.Piece;
            image.SetSize(p.ImageWidth(pl.Rotation), p.ImageHeight(pl.Rotation));
            int32_t out = 0;
            const auto& coded = p.Images[size_t(pl.Rotation)];
            TRLE::DecodeRuns(coded.data(), image.Bits(), out, int32_t(coded.size()),
                             size_t(image.Width()) * size_t(image.Height()) * 4);
            if (pass == 0) {
                TBitmap32 shadow(image.Width(), image.Height());
                shadow.DrawMode = TDrawMode::dmBlend;
                if (p.Shadows[size_t(pl.Rotation)].size() == size_t(image.Width()) * size_t(image.Height()))
                    std::memcpy(shadow.Bits(), p.Shadows[size_t(pl.Rotation)].data(),
                                p.Shadows[size_t(pl.Rotation)].size() * 4);
                else
                    MakeShadow(image.Bits(), shadow.Bits(), image.Width(), image.Height(),
                               options.ShadowGrey);
                shadow.DrawTo(canvas, pl.X + 4, pl.Y + 4);
            } else {
                image.DrawTo(canvas, pl.X, pl.Y);
            }
        }
    WriteBmp(canvas, output);
    std::printf("%d x %d pieces (%d), cell %d x %d, board picture %d x %d\n", cols, rows, cols * rows,
                coll.GridSizes[size_t(coll.GridIndex)].Width, coll.GridSizes[size_t(coll.GridIndex)].Height,
                coll.PictureWidth(), coll.PictureHeight());
    return 0;
}

const bool registered = RegisterPackCommand(
    {"cut", "cut PICTURE --level N [--rotation] [--solid-edges] [--shade L] [--templates FILE] -o OUT.bmp",
     "writes a preview of the cut puzzle (BMP picture: pieces at home with gaps, shadows)", &RunCut});

} // namespace
