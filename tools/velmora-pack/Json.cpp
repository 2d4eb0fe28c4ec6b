/*
 * Turns JSON values into text by its own layout rules and builds the small values that describe
 * texts, byte streams and errors. DumpJson starts with an empty string and the recursive Dump
 * appends to it, sending strings and keys through Quote and leaving null, booleans and integers to
 * nlohmann's own dump. The StreamJson overloads for a stream and a vector both end in the one that
 * takes a pointer and a size.
 */
#include "Json.h"

#include <cstdio>
#include <zlib.h>

#include "Text1252.h"

namespace {

// Bytes from 0x80 up are copied unchanged, so UTF-8 text stays readable. The loop variable is
// unsigned because a signed char would put those bytes below 0x20 and escape them.
void Quote(std::string& out, const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    out += '"';
}

void Dump(const TJson& v, int indent, int level, std::string& out) {
    const auto newline = [&](int l) {
        if (indent <= 0) return;
        out += '\n';
        out.append(size_t(indent * l), ' ');
    };
    if (v.is_string()) {
        Quote(out, v.get_ref<const std::string&>());
    } else if (v.is_number_float()) {
        char text[32];
        // Nine significant digits: 0.1 prints as 0.1 and 2.0 as plain 2, which a reader takes for
        // an integer.
        std::snprintf(text, sizeof text, "%.9g", v.get<double>());
        out += text;
    } else if (v.is_array()) {
        if (v.empty()) {
            out += "[]";
            return;
        }
        bool flat = true;
        // One text, list or object among the items is enough to give every item its own line.
        for (const auto& item : v)
            flat = flat && !item.is_structured() && !item.is_string();
        out += '[';
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += flat ? ", " : ",";
            first = false;
            if (!flat) newline(level + 1);
            Dump(item, indent, level + 1, out);
        }
        if (!flat) newline(level);
        out += ']';
    } else if (v.is_object()) {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (const auto& [key, item] : v.items()) {
            if (!first) out += ',';
            first = false;
            newline(level + 1);
            Quote(out, key);
            out += indent > 0 ? ": " : ":";
            Dump(item, indent, level + 1, out);
        }
        newline(level);
        out += '}';
    } else {
        out += v.dump(); // null, booleans, integers
    }
}

} // namespace

std::string DumpJson(const TJson& value, int indent) {
    std::string out;
    Dump(value, indent, 0, out);
    return out;
}

TJson Text(const std::string& windows1252) {
    return Windows1252ToUtf8(windows1252);
}

TJson StreamJson(const uint8_t* data, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    if (size) crc = crc32(crc, data, static_cast<uInt>(size));
    // Eight hex digits and the terminator; the mask below keeps to 32 bits where uLong is wider.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(crc & 0xFFFFFFFFul));
    return TJson{{"size", static_cast<int64_t>(size)}, {"crc32", std::string(hex)}};
}

TJson StreamJson(const TMemoryStream& m) {
    return StreamJson(m.Memory(), static_cast<size_t>(m.Size()));
}

TJson StreamJson(const std::vector<uint8_t>& v) {
    return StreamJson(v.data(), v.size());
}

TJson ErrorJson(const std::string& exceptionClass, const std::string& message) {
    return TJson{{"error", exceptionClass}, {"message", message}};
}
