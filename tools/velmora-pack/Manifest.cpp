/*
 * Reads a JSON manifest into a tree, with a map from JSON pointers to line numbers, and hands out
 * checked values from it. TManifest::Parse fills both in one pass while nlohmann's parser reports
 * keys and values to a callback. TManifestObject and TManifestValue then refer into that tree and
 * carry the JSON pointer of their place, so the TManifest must outlive them and stay where it is.
 * A getter usually goes from Find to Value to a typed read, and a failed check ends in
 * ManifestError, which looks up the line and throws.
 */
#include "Manifest.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <stdexcept>

#include "Text1252.h"
#include "platform/Streams.h"

namespace {

// Walks the text for nlohmann's parser and remembers how far it has read,
// which is where the parser stands when it reports a key or a value.
struct TCountingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* P;
    // Points at one variable in Parse that all copies of the iterator share, because the parser
    // works on copies of what it is given.
    const char** Furthest;

    reference operator*() const { return *P; }
    TCountingIterator& operator++() {
        // The maximum keeps the shared mark from moving back when an older copy is advanced.
        ++P;
        *Furthest = std::max(*Furthest, P);
        return *this;
    }
    TCountingIterator operator++(int) {
        TCountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TCountingIterator& o) const { return P == o.P; }
    bool operator!=(const TCountingIterator& o) const { return P != o.P; }
};

// "/pictures/1/name" as "pictures[1].name".
std::string Place(const std::string& pointer) {
    std::vector<std::string> tokens;
    for (size_t at = 0; at < pointer.size();) {
        const size_t end = std::min(pointer.find('/', at + 1), pointer.size());
        std::string token = pointer.substr(at + 1, end - at - 1);
        // Undoes the escapes of Child. Stepping on by one after each replacement keeps a fresh "~"
        // from being read as the start of another escape: "~01" becomes "~1" and not "/".
        for (size_t i = 0; (i = token.find('~', i)) != std::string::npos; ++i)
            token.replace(i, 2, token.compare(i, 2, "~1") == 0 ? "/" : "~");
        tokens.push_back(token);
        at = end;
    }
    std::string out;
    for (const auto& token : tokens) {
        // A pointer does not tell a list index from a key made of digits, so both are shown in
        // brackets.
        const bool index = !token.empty() && std::all_of(token.begin(), token.end(), ::isdigit);
        if (index)
            out += "[" + token + "]";
        else
            out += (out.empty() ? "" : ".") + token;
    }
    return out;
}

// Escapes "~" and "/" so that a key holding them stays one token: "a/b" below "/x" gives
// "/x/a~1b". Parse and the getters both build their pointers here, which is why a later lookup
// finds the noted line.
std::string Child(const std::string& pointer, const std::string& token) {
    std::string escaped;
    for (char c : token)
        escaped += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return pointer + "/" + escaped;
}

const char* KindName(const TJson& v) {
    return v.is_object()    ? "an object"
           : v.is_array()   ? "a list"
           : v.is_string()  ? "a text"
           : v.is_boolean() ? "true or false"
           : v.is_number()  ? "a number"
                            : "null";
}

} // namespace

TManifest::TManifest(const std::string& fileName) : FFileName(fileName) {
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadFileBytes(fileName);
    } catch (const std::exception&) {
        throw std::runtime_error(fileName + ": cannot read the manifest");
    }
    Parse(std::string(bytes.begin(), bytes.end()));
}

TManifest::TManifest(const std::string& fileName, const std::string& text) : FFileName(fileName) {
    Parse(text);
}

void TManifest::Parse(const std::string& text) {
    std::vector<size_t> lineStarts = {0};
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') lineStarts.push_back(i + 1);
    const auto lineAt = [&](size_t offset) {
        return int(std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin());
    };
    const char* furthest = text.data();
    // The line of what the parser has just read: its last character that is
    // not white space (a number is read one character beyond its end).
    const auto lineNow = [&] {
        size_t at = size_t(furthest - text.data());
        while (at > 0 && std::isspace(static_cast<unsigned char>(text[at - 1])))
            --at;
        return lineAt(at > 0 ? at - 1 : 0);
    };

    // One object or list that is still open. Index is the number of the next list item, Key the
    // key read last, and Keys all keys so far, to find repeats.
    struct TFrame {
        std::string Pointer;
        bool Array = false;
        size_t Index = 0;
        std::string Key = {};
        std::set<std::string> Keys = {};
    };
    std::vector<TFrame> frames;
    // A value starts: its pointer, its line noted when it is a list item.
    const auto valuePointer = [&]() -> std::string {
        if (frames.empty()) return "";
        TFrame& top = frames.back();
        // The line of an object member was already noted at its key. A list item has no key, so
        // its line is taken here and Index moves on; a second call for the same item would shift
        // the numbers of those after it.
        if (!top.Array) return Child(top.Pointer, top.Key);
        std::string p = Child(top.Pointer, std::to_string(top.Index++));
        FLines[p] = lineNow();
        return p;
    };
    using event = TJson::parse_event_t;
    const TJson::parser_callback_t callback = [&](int, event e, TJson& parsed) {
        switch (e) {
        case event::object_start:
        case event::array_start: {
            std::string p = valuePointer();
            // Only the root has an empty pointer. Its line is noted here because it has neither a
            // key nor a list index, and the climb in ManifestError ends on it.
            if (p.empty()) FLines[p] = lineNow();
            frames.push_back(TFrame{p, e == event::array_start});
            break;
        }
        case event::object_end:
        case event::array_end:
            frames.pop_back();
            break;
        case event::key: {
            // Objects and lists opened since have been popped by now, so the last frame is the
            // object this key belongs to.
            TFrame& top = frames.back();
            top.Key = parsed.get<std::string>();
            const std::string p = Child(top.Pointer, top.Key);
            FLines[p] = lineNow();
            // Must be caught while parsing, as the finished tree holds a key only once. The
            // exception is not a parse_error, so it passes the catch below with its own message.
            if (!top.Keys.insert(top.Key).second)
                ManifestError(*this, p, "the key \"" + top.Key + "\" is given twice");
            break;
        }
        case event::value:
            valuePointer();
            break;
        }
        // True tells nlohmann to keep the value in the tree.
        return true;
    };
    try {
        FRoot = TJson::parse(TCountingIterator{text.data(), &furthest},
                             TCountingIterator{text.data() + text.size(), &furthest}, callback);
    } catch (const TJson::parse_error& e) {
        // nlohmann's message after its own "... at line L, column C: "
        std::string what = e.what();
        // If the message has no such prefix, both searches come back empty and it is used whole.
        const size_t colon = what.find(": ", what.find("column"));
        if (colon != std::string::npos) what = what.substr(colon + 2);
        const size_t at = e.byte > 0 ? size_t(e.byte - 1) : 0;
        const int line = lineAt(at);
        const size_t column = at - lineStarts[size_t(line - 1)] + 1;
        throw std::runtime_error(FFileName + ":" + std::to_string(line) + ":" + std::to_string(column) +
                                 ": not valid JSON: " + what);
    }
    if (!FRoot.is_object()) throw std::runtime_error(FFileName + ": the manifest is one JSON object {...}");
}

int TManifest::LineOf(const std::string& pointer) const {
    auto it = FLines.find(pointer);
    return it == FLines.end() ? 0 : it->second;
}

void ManifestError(const TManifest& manifest, const std::string& pointer, const std::string& message) {
    // The nearest place with a known line: a missing key reports its object.
    std::string at = pointer;
    int line = manifest.LineOf(at);
    while (line == 0 && !at.empty()) {
        at = at.substr(0, at.rfind('/'));
        line = manifest.LineOf(at);
    }
    // Built from the full pointer and not from where the climb stopped, so the message still names
    // a missing key although the line is that of its object.
    const std::string place = Place(pointer);
    throw std::runtime_error(manifest.FileName() + (line > 0 ? ":" + std::to_string(line) : "") + ": " +
                             (place.empty() ? "" : place + ": ") + message);
}

// Compares without regard to case but returns the candidate as it was declared. On equal distances
// the earlier one in the list wins, because only a smaller distance replaces it.
std::string NearestKey(const std::string& key, const std::vector<std::string>& known) {
    const auto lower = [](std::string s) {
        for (char& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string k = lower(key);
    std::string best;
    // One more than the largest distance accepted. Keys of up to 8 letters may be 2 edits off; one
    // of 12 letters may be 12 / 3 = 4 off, so the start value is 5.
    size_t bestDistance = std::max<size_t>(2, k.size() / 3) + 1;
    for (const std::string& candidate : known) {
        const std::string c = lower(candidate);
        // Levenshtein distance, one row at a time
        std::vector<size_t> row(c.size() + 1);
        for (size_t j = 0; j <= c.size(); ++j)
            row[j] = j;
        for (size_t i = 1; i <= k.size(); ++i) {
            // The single row is overwritten from left to right. Here diagonal keeps the previous
            // row's value at j - 1, and above saves the one at j before it is lost. "nmae" against
            // "name" ends at 2, which is still near enough.
            size_t diagonal = row[0];
            row[0] = i;
            for (size_t j = 1; j <= c.size(); ++j) {
                const size_t above = row[j];
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (k[i - 1] == c[j - 1] ? 0 : 1)});
                diagonal = above;
            }
        }
        if (row[c.size()] < bestDistance) {
            bestDistance = row[c.size()];
            best = candidate;
        }
    }
    return best;
}

// ---- objects ----

TManifestObject::TManifestObject(const TManifest& manifest, const std::string& pointer,
                                 std::initializer_list<const char*> keys)
    : FManifest(&manifest), FPointer(pointer), FKeys(keys.begin(), keys.end()) {
    // Stands in for an absent or null object so that getters simply return their fallbacks. It is
    // static because FValue goes on pointing at it after the constructor ends.
    static const TJson empty = TJson::object();
    const TJson& root = manifest.Root();
    const nlohmann::json_pointer<std::string> at(pointer);
    FValue = root.contains(at) ? &root.at(at) : &empty;
    if (FValue->is_null()) FValue = &empty;
    if (!FValue->is_object()) Fail("an object {...} was expected, not " + std::string(KindName(*FValue)));
    for (const auto& [key, value] : FValue->items()) {
        if (std::find(FKeys.begin(), FKeys.end(), key) != FKeys.end()) continue;
        const std::string nearest = NearestKey(key, FKeys);
        ManifestError(manifest, Child(pointer, key),
                      "unknown key \"" + key + "\"" +
                          (nearest.empty() ? "" : " (the nearest known key is \"" + nearest + "\")"));
    }
}

const TJson* TManifestObject::Find(const char* key) const {
    // Asking for a key that the constructor was not given is a mistake in the program and not in
    // the manifest, hence logic_error and no line number. Unnoticed, such a key would be refused
    // wherever a manifest used it.
    if (std::find(FKeys.begin(), FKeys.end(), key) == FKeys.end())
        throw std::logic_error(std::string("manifest key not declared: ") + key);
    auto it = FValue->find(key);
    // Null counts as absent, so Has, Value and the fallbacks all treat the two alike.
    return it == FValue->end() || it->is_null() ? nullptr : &*it;
}

bool TManifestObject::Has(const char* key) const {
    return Find(key) != nullptr;
}

TManifestValue TManifestObject::Value(const char* key) const {
    const TJson* v = Find(key);
    if (!v) Fail(key, "this key is needed");
    return TManifestValue(*FManifest, Child(FPointer, key), *v);
}

std::string TManifestObject::String(const char* key, const std::string& fallback) const {
    return Has(key) ? Value(key).String() : fallback;
}

std::string TManifestObject::Text(const char* key, const std::string& fallback) const {
    return Has(key) ? Value(key).Text() : fallback;
}

int64_t TManifestObject::Int(const char* key, int64_t fallback, int64_t lo, int64_t hi) const {
    return Has(key) ? Value(key).Int(lo, hi) : fallback;
}

bool TManifestObject::Bool(const char* key, bool fallback) const {
    // Strict: a number or a text such as "true" is an error and is not converted.
    const TJson* v = Find(key);
    if (!v) return fallback;
    if (!v->is_boolean()) Fail(key, "true or false was expected");
    return v->get<bool>();
}

uint32_t TManifestObject::Colour(const char* key, uint32_t fallback) const {
    const TJson* v = Find(key);
    if (!v) return fallback;
    // A number is taken as it stands, with red already in the lowest byte; only the "#RRGGBB" form
    // has its bytes swapped below.
    if (v->is_number()) return static_cast<uint32_t>(Value(key).Int(0, 0xFFFFFFFF));
    const std::string s = Value(key).String();
    const bool hex = s.size() == 7 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), [](char c) {
                         return std::isxdigit(static_cast<unsigned char>(c));
                     });
    if (!hex) Fail(key, "a colour \"#RRGGBB\" was expected");
    const uint32_t rgb = static_cast<uint32_t>(std::stoul(s.substr(1), nullptr, 16));
    // Swaps red and blue and leaves green in place: "#FF8000" is read as 0xFF8000 and returned as
    // 0x0080FF.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

std::vector<TManifestValue> TManifestObject::List(const char* key) const {
    return Has(key) ? Value(key).List() : std::vector<TManifestValue>{};
}

TManifestObject TManifestObject::Object(const char* key, std::initializer_list<const char*> keys) const {
    // Called only for its check; an absent key is fine here and gives an empty object.
    Find(key); // declared
    return TManifestObject(*FManifest, Child(FPointer, key), keys);
}

void TManifestObject::Rect(const char* key, int32_t& left, int32_t& top, int32_t& width,
                           int32_t& height) const {
    // Absent: the four variables keep what the caller put in them, which serves as the default.
    if (!Has(key)) return;
    const auto items = Value(key).List();
    if (items.size() != 4) Fail(key, "[left, top, width, height] was expected");
    left = int32_t(items[0].Int(INT32_MIN, INT32_MAX));
    top = int32_t(items[1].Int(INT32_MIN, INT32_MAX));
    // Width and height may be zero but not negative, unlike left and top.
    width = int32_t(items[2].Int(0, INT32_MAX));
    height = int32_t(items[3].Int(0, INT32_MAX));
}

void TManifestObject::Fail(const char* key, const std::string& message) const {
    ManifestError(*FManifest, Child(FPointer, key), message);
}

void TManifestObject::Fail(const std::string& message) const {
    ManifestError(*FManifest, FPointer, message);
}

// ---- values ----

std::string TManifestValue::String() const {
    if (!FValue->is_string()) Fail("a text \"...\" was expected, not " + std::string(KindName(*FValue)));
    return FValue->get<std::string>();
}

std::string TManifestValue::Text() const {
    std::string out, bad;
    if (!Utf8ToWindows1252(String(), out, bad))
        Fail("the character " + bad + " cannot be stored: the game's texts are Windows-1252");
    return out;
}

int64_t TManifestValue::Int(int64_t lo, int64_t hi) const {
    // A number written with a decimal point is accepted when nothing follows it but zeros: 3.0
    // counts as 3, while 3.5 is refused.
    const bool whole =
        FValue->is_number_integer() ||
        (FValue->is_number_float() && FValue->get<double>() == double(int64_t(FValue->get<double>())));
    // Unsigned values are cut down to INT64_MAX before the conversion, since a larger one would
    // otherwise wrap to a negative number.
    const int64_t v = !whole ? 0
                      : FValue->is_number_unsigned()
                          ? int64_t(std::min<uint64_t>(FValue->get<uint64_t>(), INT64_MAX))
                      : FValue->is_number_integer() ? FValue->get<int64_t>()
                                                    : int64_t(FValue->get<double>());
    if (!whole || v < lo || v > hi)
        Fail("a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + " was expected");
    return v;
}

TManifestObject TManifestValue::Object(std::initializer_list<const char*> keys) const {
    return TManifestObject(*FManifest, FPointer, keys);
}

std::vector<TManifestValue> TManifestValue::List() const {
    if (!FValue->is_array()) Fail("a list [...] was expected, not " + std::string(KindName(*FValue)));
    std::vector<TManifestValue> out;
    // The pointer of each item has the form Parse noted for list items, so an error in one of them
    // reports its own line.
    for (size_t i = 0; i < FValue->size(); ++i)
        out.emplace_back(*FManifest, Child(FPointer, std::to_string(i)), (*FValue)[i]);
    return out;
}
