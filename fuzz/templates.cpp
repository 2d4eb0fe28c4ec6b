// Template libraries come from packages: read one, then apply every image of
// its first templates to a bitmap, in normal and solid-edge mode.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "pieces/uQXJigsawCreator.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    TQXJigsawPieceCollection library;
    try {
        library.LoadFromStream(stream);
    } catch (const EStreamError&) {
        return 0;
    } catch (const EPieceTemplateError&) {
        return 0;
    }
    library.ShadeLevel = size ? data[size - 1] % 8 : 0;
    TBitmap32 target;
    const int n = std::min(library.TemplateCount(), 16);
    for (int i = 0; i < n; ++i) {
        const TQXPieceTemplate& t = library.Template(i);
        target.SetSize(t.Width + 3, t.Height / 2 + 3); // narrower rows and too few of them
        for (int edge = 0; edge < 4; ++edge) {
            library.SolidEdges = edge & 1;
            target.Clear(0xFF808080u);
            try {
                library.DrawEdgeTemplate(t, edge - 1, 1 - edge, edge, target);
            } catch (const EPieceTemplateError&) {
            }
        }
    }
    return 0;
}
