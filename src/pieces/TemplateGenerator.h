// Our own library of edge templates: classic jigsaw knobs (a neck and a
// round head) drawn from a seed, rasterised into the two complementary edge
// code images of each template.
#pragma once

#include <cstdint>
#include <vector>

#include "pieces/uQXJigsawCreator.h"

class TWorkerPool;

// Bumped whenever the knobs a seed gives change: a photo puzzle's save names
// only its seed, and what is kept of a cut made earlier is known by it.
constexpr uint32_t kKnobGeneratorVersion = 1;

// The grid sizes of the library we ship: enough for every difficulty level
// on pictures from 320 x 240 up to the 1024 x 768 working size.
std::vector<TGridSize> DefaultTemplateGridSizes();

struct TTemplateGeneratorOptions {
    uint64_t Seed = 1;
    std::vector<TGridSize> GridSizes = DefaultTemplateGridSizes();
    int TemplatesPerOrientation = 6; // of each orientation per grid size
    // Cells at least this large both ways serve only the levels of few
    // pieces, which need fewer shapes; so the library has room for more
    // grid sizes within its 255 templates.
    int LargeCell = 140;
    int TemplatesPerOrientationLarge = 4;
    // Rasterised on its workers (the same library); none: on the caller's thread.
    TWorkerPool* Pool = nullptr;
};

// Templates of each orientation that a grid size gets.
int TemplatesPerOrientation(const TTemplateGeneratorOptions& options, TGridSize grid);

// Replaces the collection's grid sizes and templates with a generated
// library; the same options always give the same library.
void GenerateTemplateLibrary(TQXJigsawPieceCollection& library, const TTemplateGeneratorOptions& options);

// The shape of one knob, in units of the cell side along the edge unless
// noted.
struct TKnobShape {
    bool TabOnLowerSide = true; // the piece below (right of) the boundary owns the tab
    double Centre = 0.5;        // position of the neck along the edge
    double HeadRadius = 0.12;
    double HeadAspect = 1.0;  // radius across the axis / radius along it
    double HeadHeight = 0.17; // head centre above the boundary
    double NeckHalfWidth = 0.075;
    double Skew = 0.0;          // head offset along the edge
    double TiltDegrees = 0.0;   // lean of the knob's axis
    double Wave[3] = {0, 0, 0}; // pixels: slight waviness of the straight parts
};

// Rasterises a knob into a template for a grid size: Width or Height along
// the edge is the cell side, the other extent spans the knob and its bevel.
TQXPieceTemplate RasteriseTemplate(const TKnobShape& shape, TGridSize grid, uint16_t gridIndex,
                                   bool vertical);

// Whether an image's codes are as the generator writes them: every row ends
// exactly at width, the codes end with the last row, and no byte is stray.
bool TemplateCodesCoverRows(const std::vector<uint8_t>& code, int width, int height);
