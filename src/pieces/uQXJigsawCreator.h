// Edge templates, the grid choice and the cutting of pieces.
//
// A template is a small run-length-coded image lying across one boundary
// between two neighbouring grid cells. Its two images say, for the piece on
// each side, which pixels lie outside the piece, which form the outline and
// which are darkened or lightened to give the piece its bevel.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pieces/PieceCountRange.h"
#include "platform/Bitmap32.h"
#include "platform/Streams.h"

// Bad template data or a template library that cannot give a puzzle.
class EPieceTemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TGridSize {
    uint8_t Width = 0;  // cell width in pixels
    uint8_t Height = 0; // cell height in pixels
    friend bool operator==(const TGridSize&, const TGridSize&) = default;
};

// One edge template.
//
// Geometry: a horizontal template (Vertical false) is as wide as its cell and
// lies Height div 2 rows above the boundary and the rest below; a vertical
// one is as high as its cell and lies Width div 2 columns left of the
// boundary. Image 0 shapes the piece below a horizontal boundary (its top
// edge) and the piece left of a vertical one (its right edge); image 1 the
// piece above (bottom edge) and the piece right (left edge).
//
// Edge code, row by row, a cursor x from 0 per row until it reaches Width;
// S(d) is the shade alpha of intensity d:
//   193..255          transparent run, n = b-192: x..x+n become 0; x += n
//   129..192, n x d   dark run, n = b-128: black of alpha S(d) blended, opaque
//   65..128,  n x d   light run, n = b-64: white of alpha S(d) blended, opaque
//   0..64, 0          keep run, n = b: x += n
//   0..64, 208        outline run: black of the outline alpha blended, opaque
//   0..64, 209, n x d edge run: pixels become black of alpha S(d) | 32
//   0..64, other      b alone is consumed; nothing happens
struct TQXPieceTemplate {
    std::array<std::vector<uint8_t>, 2> ImageData;
    std::array<int32_t, 2> ImageSize{}; // 0: absent
    bool Vertical = false;
    uint16_t Width = 0;  // extent across a vertical template, along a horizontal one
    uint16_t Height = 0; // extent along a vertical template, across a horizontal one
    uint16_t GridIndex = 0;
};

// One piece of the laid-out grid.
struct TQXPuzzlePieceItem {
    int32_t X = 0, Y = 0; // top-left of Bitmap within the board picture
    TBitmap32 Bitmap;
    int32_t TopTemplate = -1; // -1: puzzle border
    int32_t BottomTemplate = -1;
    int32_t RightTemplate = -1;
    int32_t LeftTemplate = -1;
};

class TQXJigsawPieceCollection {
public:
    TQXJigsawPieceCollection() = default;
    TQXJigsawPieceCollection(const TQXJigsawPieceCollection&) = delete;
    TQXJigsawPieceCollection& operator=(const TQXJigsawPieceCollection&) = delete;

    // Reads a template library (i32 length, zlib block) at the stream's
    // position and replaces the grid sizes and templates held. On any error
    // the collection keeps what it held.
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const std::string& fileName);
    // Writes the library in the same layout: every grid size, or only the
    // listed ones (in that order, templates renumbered to their position in
    // the list).
    void SaveToStream(TStream& stream) const;
    void SaveToStream(TStream& stream, const std::vector<int>& gridIndices) const;

    uint16_t Columns() const;
    uint16_t Rows() const;
    uint16_t PictureWidth() const;
    uint16_t PictureHeight() const;
    // Cell width in the low byte, cell height in the high byte.
    uint16_t GridSize(int i) const;

    int TemplateCount() const { return static_cast<int>(Templates.size()); }
    TQXPieceTemplate& Template(int i) { return Templates.at(size_t(i)); }
    const TQXPieceTemplate& Template(int i) const { return Templates.at(size_t(i)); }
    int PieceCount() const { return static_cast<int>(Pieces.size()); }
    TQXPuzzlePieceItem& Piece(int i) { return Pieces.at(size_t(i)); }
    TQXPuzzlePieceItem& AddPiece() { return Pieces.emplace_back(); }

    void SetDifficulty(int level);
    void SelectGridSize(int index);
    // Chooses the grid size and the board picture for the difficulty.
    // EPieceTemplateError when no grid size can ever give a piece count in
    // range (instead of searching forever).
    void FitPicture();
    // Lays out and cuts every piece with random templates on the inner edges.
    // EPieceTemplateError when the grid size lacks templates of an
    // orientation the grid needs.
    void BuildPieces();
    // Cuts one piece of picture into target; -1 marks a border edge; x, y is
    // the piece's top-left within picture. A failing edge template is
    // reported through OnTemplateError and the piece keeps what was drawn.
    void CutPiece(const TBitmap32& picture, TBitmap32& target, int top, int right, int bottom, int left,
                  int x, int y);
    // Applies image 0 (edge 0 top, 1 right) or 1 (2 bottom, 3 left) of tmpl
    // with its top-left at x, y. EPieceTemplateError when the codes end
    // before the template's rows are covered.
    void DrawEdgeTemplate(const TQXPieceTemplate& tmpl, int x, int y, int edge, TBitmap32& target) const;

    // Shade alpha per intensity and the outline alpha for ShadeLevel.
    std::array<uint8_t, 256> ShadeTable() const;
    uint8_t OutlineAlpha() const { return uint8_t(176 - 17 * ShadeLevel); }
    // EdgeColor as an opaque pixel.
    TColor32 EdgeColor32() const;

    uint16_t DefaultColumns = 0, DefaultRows = 0, DefaultWidth = 0, DefaultHeight = 0;
    TBitmap32 SourcePicture;
    TBitmap32 BoardPicture;
    uint8_t Difficulty = 0;
    std::vector<TGridSize> GridSizes;
    std::vector<TQXPieceTemplate> Templates;
    int32_t GridIndex = -1;
    uint16_t MaxWidth = 1024, MaxHeight = 768;
    std::vector<TQXPuzzlePieceItem> Pieces;
    bool SolidEdges = false;
    uint32_t EdgeColor = 0; // platform colour 0x00BBGGRR, or a system colour (high byte set)
    uint8_t ShadeLevel = 0; // 0..7

    // Text of a failed template application, then of the piece it failed in;
    // the shell shows them as message boxes.
    std::function<void(const std::string&)> OnTemplateError;
    // Resolves a system colour to 0x00BBGGRR; unset: the default workspace grey.
    std::function<uint32_t(uint32_t)> ResolveSystemColor;
};

// The size FitPicture works a picture at: both sides shrunk by 0.975 steps
// until it fits into maxWidth x maxHeight (1024 x 768 in the game).
void WorkingPictureSize(int& width, int& height, int maxWidth = 1024, int maxHeight = 768);
