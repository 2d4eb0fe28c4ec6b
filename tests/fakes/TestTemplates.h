#pragma once
// Packages the flow tests write: a small edge-template library that cuts
// their little pictures quickly, and the project around them.

#include <filesystem>
#include <string>

#include "package/uExecData.h"
#include "pieces/TemplateGenerator.h"
#include "pieces/uQXJigsawCreator.h"
#include "platform/Bitmap32.h"
#include "platform/JpegCodec.h"
#include "platform/Streams.h"

// Writes the library as folder/all.qxjc and returns its path.
inline std::string WriteSmallTemplateLibrary(const std::filesystem::path& folder) {
    TQXJigsawPieceCollection library;
    TTemplateGeneratorOptions options;
    options.GridSizes = {{48, 48}, {30, 30}};
    options.TemplatesPerOrientation = 2;
    GenerateTemplateLibrary(library, options);
    TMemoryStream bytes;
    library.SaveToStream(bytes);
    const std::string path = (folder / "all.qxjc").string();
    WriteFileAtomically(path, bytes.Memory(), size_t(bytes.Size()));
    return path;
}

// A picture with some detail; seed makes pictures differ.
inline TBitmap32 FlowTestPicture(int w, int h, int seed) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(
                x, y,
                Color32(uint8_t(x * 7 + seed * 60), uint8_t(y * 5 + seed * 30), uint8_t((x ^ y) + seed)));
    return b;
}

// A project of pictureCount puzzle pictures (IDs 1, 2, 3..., named
// "Picture n", 150 + 10 n by 100) cut along library, every one of the
// fewest pieces, in a window with menus and status bar.
inline void MakeFlowTestProject(TJigsawProject2& p, const std::string& library, int pictureCount,
                                const std::string& title) {
    p.Clear();
    p.TemplateLibraryFile = library;
    p.Title = title;
    p.WindowMode = 15;
    p.NumPiecesMin = 0;
    p.NumPiecesMax = 24;
    for (int i = 0; i < pictureCount; ++i) {
        TPictureRecord& r = p.AddPicture(pkPuzzle, uint32_t(i + 1));
        r.Name = "Picture " + std::to_string(i + 1);
        const std::vector<uint8_t> jpeg = EncodeJpeg(FlowTestPicture(150 + 10 * i, 100, i));
        r.Data.WriteBuffer(jpeg.data(), int64_t(jpeg.size()));
    }
    for (auto& range : p.PieceRanges) {
        range->Min = 0;
        range->Max = 24;
    }
}
