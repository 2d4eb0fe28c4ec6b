// velmora-pack cut: a preview of how a picture is cut at a level: every
// piece at its home place with small gaps between them, with its shadow, on
// a neutral background.
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "PackCommands.h"
#include "Pictures.h"
#include "pieces/TemplateGenerator.h"
#include "pieces/uSprCreator2.h"
#include "platform/Streams.h"

namespace {

// The whole text must be a number inside the range, both ends included. strtol leaves end at the
// first character it could not use, so "3x" fails on *end. An empty text would pass that test with
// n = 0, hence the separate check. A number too large for long is clamped by strtol and then fails
// the range test.
int ParseInt(const std::string& option, const std::string& v, int lo, int hi) {
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || n < lo || n > hi)
        throw std::runtime_error(option + " needs a whole number from " + std::to_string(lo) + " to " +
                                 std::to_string(hi));
    return int(n);
}

// Reads the options, cuts the picture through a piece collection, then draws the decoded piece
// images onto one canvas. Failures leave as exceptions; the return value is 0 once the preview is
// written.
int RunCut(const std::vector<std::string>& args) {
    std::string picture, output, templates;
    int level = -1, shade = 0;
    bool rotation = false, solid = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool takesValue = a == "--level" || a == "--shade" || a == "-o" || a == "--templates";
        // Tested before the branches below, so that their args[++i] stays inside the list.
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
    // Level 0 is valid, so -1 stands for a missing --level.
    if (picture.empty() || output.empty() || level < 0)
        throw std::runtime_error("cut: PICTURE, --level N and -o OUT are required");
    // Checked before the picture is read and cut, so that a refused output name costs no work.
    CheckPictureExtension(output);
    std::vector<uint8_t> pictureBytes;
    try {
        pictureBytes = ReadFileBytes(picture);
    } catch (const std::exception&) {
        // Replaces the reader's own message with one that names the picture.
        throw std::runtime_error(picture + ": cannot read the file");
    }

    TQXJigsawPieceCollection coll;
    if (templates.empty())
        GenerateTemplateLibrary(coll, TTemplateGeneratorOptions{});
    else
        coll.LoadFromFile(templates);
    coll.SolidEdges = solid;
    coll.EdgeColor = 0x00303030;
    coll.ShadeLevel = uint8_t(shade);
    // Messages go to stderr, apart from the summary line printed on stdout at the end.
    coll.OnTemplateError = [](const std::string& text) {
        std::fprintf(stderr, "velmora-pack: template error %s\n", text.c_str());
    };
    coll.SourcePicture = DecodePicture(pictureBytes, picture);
    coll.SetDifficulty(level);
    coll.FitPicture();
    coll.ShadeLevel = uint8_t(shade);

    TSpriteBuildOptions options;
    // The command's option switches turning on, while this field switches it off.
    options.RotationOff = !rotation;
    options.PlayArea = coll.BoardPicture.BoundsRect();
    options.Variant = TSpriteVariant::svBlendOnTransparent;
    // The shade is 0 to 7, so the grey runs from 30 to 65 and fits a byte.
    options.ShadowGrey = uint8_t(30 + 5 * shade);
    TPieces pieces = BuildPieceSprites(coll, options);

    const int cols = coll.Columns(), rows = coll.Rows();
    const int gap = 8, margin = 24;
    // Gaps lie only between pieces: 5 columns add 4 * 8 = 32 pixels, and the two margins add 48.
    TBitmap32 canvas(coll.PictureWidth() + (cols - 1) * gap + 2 * margin,
                     coll.PictureHeight() + (rows - 1) * gap + 2 * margin);
    canvas.Clear(Color32(0x70, 0x76, 0x7C));
    // Piece points into pieces, which must stay alive and unchanged until drawing is done.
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
            // Goes from the centre back to the top left corner of the image in its chosen
            // rotation: a centre at x 170 and an image 40 wide give X = 150.
            placed.push_back({&p, cx - p.ImageWidth(rot) / 2, cy - p.ImageHeight(rot) / 2, rot});
        }
    TBitmap32 image;
    image.DrawMode = TDrawMode::dmBlend;
    // All shadows are drawn in the first pass and all pieces in the second, so that no shadow
    // falls on top of a neighbouring piece.
    for (int pass = 0; pass < 2; ++pass)
        for (const TPlaced& pl : placed) {
            const TPiece& p = *pl.Piece;
            // The one bitmap serves every piece, so it takes the size of this image before the
            // runs are decoded into it. The decoder is given the same size as its limit, at 4
            // bytes a pixel.
            image.SetSize(p.ImageWidth(pl.Rotation), p.ImageHeight(pl.Rotation));
            int32_t out = 0;
            const auto& coded = p.Images[size_t(pl.Rotation)];
            TRLE::DecodeRuns(coded.data(), image.Bits(), out, int32_t(coded.size()),
                             size_t(image.Width()) * size_t(image.Height()) * 4);
            if (pass == 0) {
                TBitmap32 shadow(image.Width(), image.Height());
                shadow.DrawMode = TDrawMode::dmBlend;
                const size_t pixels = size_t(image.Width()) * size_t(image.Height());
                // A stored shadow is used only if it has exactly one entry per pixel; otherwise
                // one is made from the decoded image.
                if (p.Shadows[size_t(pl.Rotation)].size() == pixels)
                    for (size_t i = 0; i < pixels; ++i)
                        shadow.Bits()[i] = p.ShadowPixel(pl.Rotation, i);
                else
                    MakeShadow(image.Bits(), shadow.Bits(), image.Width(), image.Height(),
                               options.ShadowGrey);
                shadow.DrawTo(canvas, pl.X + 4, pl.Y + 4);
            } else {
                image.DrawTo(canvas, pl.X, pl.Y);
            }
        }
    WritePicture(output, canvas);
    std::printf("%d x %d pieces (%d), cell %d x %d, board picture %d x %d\n", cols, rows, cols * rows,
                coll.GridSizes[size_t(coll.GridIndex)].Width, coll.GridSizes[size_t(coll.GridIndex)].Height,
                coll.PictureWidth(), coll.PictureHeight());
    return 0;
}

// Initialising this constant makes the registering call; nothing else in this file calls RunCut.
const bool registered = RegisterPackCommand(
    {"cut", "cut PICTURE --level N [--rotation] [--solid-edges] [--shade L] [--templates FILE] -o OUT.png",
     "writes a preview (.png, .bmp or .jpg) of a picture (JPEG, PNG, WebP, BMP or GIF) cut at a level: "
     "pieces at "
     "home with gaps, shadows",
     &RunCut});

} // namespace
