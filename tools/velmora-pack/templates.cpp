// velmora-pack templates: writes our library of edge templates (all.qxjc).
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "PackCommands.h"
#include "pieces/TemplateGenerator.h"
#include "platform/Streams.h"

namespace {

int RunTemplates(const std::vector<std::string>& args) {
    TTemplateGeneratorOptions options;
    std::string output;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Testing for the value here lets both branches below advance i without a bounds check.
        if ((a == "--seed" || a == "-o") && i + 1 >= args.size())
            throw std::runtime_error(a + " needs a value");
        if (a == "--seed") {
            const std::string& v = args[++i];
            char* end = nullptr;
            options.Seed = std::strtoull(v.c_str(), &end, 10);
            // strtoull returns 0 for empty text and accepts a minus sign by wrapping the value
            // round, so both are refused explicitly. A non-zero *end catches trailing characters,
            // as in "12x".
            if (v.empty() || *end || v[0] == '-')
                throw std::runtime_error("--seed needs a whole number, not \"" + v + "\"");
        } else if (a == "-o") {
            output = args[++i];
        } else {
            throw std::runtime_error("templates: unknown argument \"" + a + "\"");
        }
    }
    if (output.empty()) throw std::runtime_error("templates: -o FILE is required");

    TQXJigsawPieceCollection library;
    GenerateTemplateLibrary(library, options);
    // The library is generated and serialised in memory first, so an error in either step leaves
    // the output file untouched.
    TMemoryStream stream;
    library.SaveToStream(stream);
    WriteFileAtomically(output, stream.Memory(), size_t(stream.Size()));
    return 0;
}

// Registered during static initialisation, before main looks at the arguments.
const bool registered = RegisterPackCommand(
    {"templates", "templates [--seed N] -o FILE",
     "writes a library of edge templates (classic knobs, the same for the same seed)", &RunTemplates});

} // namespace
