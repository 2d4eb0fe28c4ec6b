// The skin data of a package: the theme collection reader, the split of
// every item and the drawing of both frame forms from what was read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gui/uQXSkinEngine.h"
#include "platform/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TQXGamesSkin skin;
    // Source names must not reach real files while fuzzing.
    skin.Themes.Items().BaseFolder = "/nonexistent-velmora-fuzz/";
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    try {
        skin.Themes.LoadFromStream(stream);
    } catch (const EStreamError&) {
    } catch (const EImageError&) {
    } catch (const EListError&) {
    } catch (const EBitmapError&) {
    }
    TBitmap32 target(64, 48);
    for (int i = 0; i < skin.Themes.Count(); ++i) {
        const std::string name = skin.Themes.Item(i)->SkinName;
        for (const std::string& form : {name, "@" + name}) {
            try {
                skin.DrawSkinFrame(target, TRect{0, 0, 64, 48}, form);
                skin.DrawSkinImage(target, TRect{3, 3, 30, 20}, 0, name);
            } catch (const EListError&) {
            } catch (const EBitmapError&) {
            }
        }
    }
    return 0;
}
