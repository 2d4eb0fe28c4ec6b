// velmora-pack's manifest reader on arbitrary text: it parses or fails with
// a message, and every key and list item of what it parsed has a line.
#include "Manifest.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

void Walk(const TManifest& manifest, const TJson& value, const std::string& pointer) {
    if (!pointer.empty() && manifest.LineOf(pointer) <= 0) std::abort();
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            std::string escaped;
            for (char c : key)
                escaped += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
            Walk(manifest, item, pointer + "/" + escaped);
        }
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i)
            Walk(manifest, value[i], pointer + "/" + std::to_string(i));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const TManifest manifest("fuzz.json", std::string(reinterpret_cast<const char*>(data), size));
        Walk(manifest, manifest.Root(), "");
        // the object reader on the root, as create reads it
        const TManifestObject root(manifest, "", {"title", "pictures"});
        root.Text("title");
        for (const auto& p : root.List("pictures"))
            p.Object({"file", "name", "id"}).Int("id", 0, 1, 65535);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
