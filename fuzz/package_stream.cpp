// The package reader on arbitrary bytes: header, preview block, compressed
// body and every section. Input that starts like an inflated body ("\3PZZ")
// is compressed first, so mutations reach the section readers directly
// instead of breaking the zlib stream. A package that loads is written
// again, which runs the writer on whatever the reader accepted.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include "framework/uQXStreamFunc.h"
#include "package/uExecData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (size >= 4 && std::memcmp(data, "\3PZZ", 4) == 0) {
        TMemoryStream body(bytes), compressed;
        StreamFunc().CompressStream(body, compressed);
        bytes = compressed.Bytes();
    }
    TJigsawProject2 project;
    // No template library: the writer keeps the package's own templates.
    project.TemplateLibraryFile = "/nonexistent/all.qxjc";
    try {
        project.LoadFromBytes(bytes);
    } catch (const std::exception&) {
        return 0;
    }
    try {
        TJigsawProject2 copy;
        copy.TemplateLibraryFile = project.TemplateLibraryFile;
        copy.LoadFromBytes(project.SaveToBytes());
    } catch (const std::exception&) {
    }
    return 0;
}
