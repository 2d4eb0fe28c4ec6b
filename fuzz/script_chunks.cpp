// Script, action and action-group chunk lists on arbitrary bytes: a bad
// stream ends in the script errors or the stream read error, and whatever
// loads saves and loads again to the same bytes.
#include "package/uScriptAction.h"

#include <cstdlib>

namespace {

template <class T> void RoundTrip(const T& loaded) {
    TMemoryStream first;
    loaded.SaveToStream(first);
    first.SetPosition(0);
    T again;
    again.LoadFromStream(first);
    TMemoryStream second;
    again.SaveToStream(second);
    if (first.Bytes() != second.Bytes()) std::abort();
}

template <class T> void Try(const uint8_t* data, size_t size) {
    TMemoryStream s(std::vector<uint8_t>(data, data + size));
    T object;
    try {
        object.LoadFromStream(s);
    } catch (const EScriptParamErr&) {
        return;
    } catch (const EScriptItemErr&) {
        return;
    } catch (const EActionItemErr&) {
        return;
    } catch (const EStreamError&) {
        return;
    }
    RoundTrip(object);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    switch (data[0] & 3) {
    case 0:
        Try<TScriptParameter>(data + 1, size - 1);
        break;
    case 1:
        Try<TScriptItem>(data + 1, size - 1);
        break;
    case 2:
        Try<TActionItem>(data + 1, size - 1);
        break;
    default:
        Try<TActionGroup>(data + 1, size - 1);
        break;
    }
    return 0;
}
