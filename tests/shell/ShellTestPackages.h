#pragma once
// Packages the shell tests write: a small edge-template library that cuts
// their little pictures quickly.

#include <filesystem>
#include <string>

#include "pieces/TemplateGenerator.h"
#include "pieces/uQXJigsawCreator.h"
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
