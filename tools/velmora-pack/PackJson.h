// A small JSON value for velmora-pack: objects keep their keys in insertion
// order (inspect prints fields in stored order), strings are UTF-8, and the
// reader accepts standard JSON (the manifests of `create`).
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "platform/Streams.h"
#include "platform/Windows1252.h"

// Holds one JSON value of any kind as a tree that owns its children, so copying a value copies
// everything below it. FKind tells which of the other fields counts. Values are built with Set and
// Push or read by Parse, which descends through ParseValue and ParseString; these share one
// position in the text and leave it just behind what they read. Dump goes the other way, with
// DumpTo appending to one string. Errors in the text and reads of the wrong kind throw
// std::runtime_error.
class TJson {
public:
    enum class TKind { Null, Bool, Int, Float, String, Array, Object };

    TJson() = default;
    // A boolean is kept in FInt as 0 or 1, which is why AsInt can read it too.
    TJson(bool v) : FKind(TKind::Bool), FInt(v) {}
    TJson(int v) : FKind(TKind::Int), FInt(v) {}
    TJson(int64_t v) : FKind(TKind::Int), FInt(v) {}
    TJson(uint32_t v) : FKind(TKind::Int), FInt(v) {}
    TJson(uint16_t v) : FKind(TKind::Int), FInt(v) {}
    TJson(uint8_t v) : FKind(TKind::Int), FInt(v) {}
    TJson(double v) : FKind(TKind::Float), FFloat(v) {}
    // Needed beside the std::string constructor: without it a string literal would turn into a
    // bool, a conversion the language prefers to building a std::string.
    TJson(const char* v) : FKind(TKind::String), FString(v) {}
    TJson(std::string v) : FKind(TKind::String), FString(std::move(v)) {}

    // For an object that may stay empty. A default value becomes an object only at its first Set
    // and would print as null until then.
    static TJson Object() {
        TJson j;
        j.FKind = TKind::Object;
        return j;
    }
    // The same for lists: without it a list that gets no items would print as null.
    static TJson Array() {
        TJson j;
        j.FKind = TKind::Array;
        return j;
    }

    TKind Kind() const { return FKind; }
    bool IsNull() const { return FKind == TKind::Null; }
    bool IsObject() const { return FKind == TKind::Object; }
    bool IsArray() const { return FKind == TKind::Array; }
    bool IsString() const { return FKind == TKind::String; }
    bool IsNumber() const { return FKind == TKind::Int || FKind == TKind::Float; }

    // Object: sets a key (replacing an earlier value of the same key).
    TJson& Set(const std::string& key, TJson value) {
        // Makes an object of a null value, so building can start from a default TJson.
        FKind = TKind::Object;
        for (auto& [k, v] : FMembers)
            if (k == key) {
                // The replaced key keeps its earlier place in the order and does not move to the
                // end.
                v = std::move(value);
                return *this;
            }
        // The search above goes through all members, so building an object takes time that grows
        // with the square of its size.
        FMembers.emplace_back(key, std::move(value));
        return *this;
    }
    // Array: appends.
    TJson& Push(TJson value) {
        // Like Set, turns a null value into the kind it needs.
        FKind = TKind::Array;
        FItems.push_back(std::move(value));
        return *this;
    }

    // Returns null when the key is missing. A key whose value is JSON null gives a pointer to that
    // value, so the two can be told apart. The pointer lasts only until the next Set that adds a
    // member, which may move them all.
    const TJson* Find(const std::string& key) const {
        for (const auto& [k, v] : FMembers)
            if (k == key) return &v;
        return nullptr;
    }
    const std::vector<std::pair<std::string, TJson>>& Members() const { return FMembers; }
    const std::vector<TJson>& Items() const { return FItems; }
    // Texts, numbers and null have no members and give 0; the length of a text is not counted.
    size_t Size() const { return FKind == TKind::Array ? FItems.size() : FMembers.size(); }

    int64_t AsInt() const {
        if (FKind == TKind::Int || FKind == TKind::Bool) return FInt;
        // Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
        if (FKind == TKind::Float) return static_cast<int64_t>(FFloat);
        throw std::runtime_error("a number was expected");
    }
    // Everything but a float goes through AsInt, so booleans give 0 or 1 and the other kinds
    // throw.
    double AsFloat() const { return FKind == TKind::Float ? FFloat : static_cast<double>(AsInt()); }
    bool AsBool() const {
        // Integers are accepted as well, with 0 as false; a float is refused.
        if (FKind == TKind::Bool || FKind == TKind::Int) return FInt != 0;
        throw std::runtime_error("true or false was expected");
    }
    const std::string& AsString() const {
        if (FKind != TKind::String) throw std::runtime_error("a string was expected");
        return FString;
    }

    std::string Dump(int indent = 2) const {
        std::string out;
        DumpTo(out, indent, 0);
        return out;
    }

    static TJson Parse(const std::string& text) {
        size_t at = 0;
        TJson value = ParseValue(text, at, 0);
        SkipSpace(text, at);
        if (at != text.size()) Fail(text, at, "text after the end of the document");
        return value;
    }

private:
    // Throws on every call, and the parsing functions count on that: after calling it they go on
    // as if the test had passed. Lines and columns are counted from the start of the text only
    // now, so reading without errors costs nothing extra. Columns count bytes, so an accented
    // letter in UTF-8 takes two.
    static void Fail(const std::string& text, size_t at, const std::string& what) {
        size_t line = 1, column = 1;
        for (size_t i = 0; i < at && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw std::runtime_error("JSON line " + std::to_string(line) + " column " + std::to_string(column) +
                                 ": " + what);
    }
    static void SkipSpace(const std::string& t, size_t& at) {
        while (at < t.size() && (t[at] == ' ' || t[at] == '\t' || t[at] == '\n' || t[at] == '\r'))
            ++at;
    }
    // Writes one to four bytes by the size of the character: U+00E9 becomes 0xC3 0xA9, from 0xC0 |
    // 3 and 0x80 | 0x29.
    static void AppendUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    // Expects the position on the opening quote and leaves it behind the closing one. It serves
    // both keys and values.
    static std::string ParseString(const std::string& t, size_t& at) {
        std::string out;
        ++at; // opening quote
        for (;;) {
            if (at >= t.size()) Fail(t, at, "unterminated string");
            char c = t[at++];
            if (c == '"') return out;
            // JSON wants these escaped, so a line break inside quotes is an error here. The
            // position has already moved on, hence at - 1.
            if (static_cast<unsigned char>(c) < 0x20) Fail(t, at - 1, "control character in a string");
            if (c != '\\') {
                // Other bytes are copied singly, so UTF-8 sequences pass through unchanged.
                out += c;
                continue;
            }
            if (at >= t.size()) Fail(t, at, "unterminated string");
            char e = t[at++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                // Reads exactly four hex digits of either case and moves behind them; an error
                // points at the digit that is wrong.
                auto hex4 = [&]() {
                    if (at + 4 > t.size()) Fail(t, at, "bad \\u escape");
                    uint32_t v = 0;
                    for (int i = 0; i < 4; ++i) {
                        char h = t[at++];
                        v <<= 4;
                        if (h >= '0' && h <= '9')
                            v |= uint32_t(h - '0');
                        else if (h >= 'a' && h <= 'f')
                            v |= uint32_t(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F')
                            v |= uint32_t(h - 'A' + 10);
                        else
                            Fail(t, at - 1, "bad \\u escape");
                    }
                    return v;
                };
                uint32_t cp = hex4();
                if (cp >= 0xD800 && cp < 0xDC00 && at + 1 < t.size() && t[at] == '\\' && t[at + 1] == 'u') {
                    at += 2;
                    uint32_t low = hex4();
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, cp);
                break;
            }
            default:
                Fail(t, at - 1, "bad escape");
            }
        }
    }
    static TJson ParseValue(const std::string& t, size_t& at, int depth) {
        // Each level of nesting is a recursive call, so the limit bounds the use of the stack. The
        // outermost value has depth 0.
        if (depth > 100) Fail(t, at, "nested too deeply");
        SkipSpace(t, at);
        if (at >= t.size()) Fail(t, at, "value expected");
        char c = t[at];
        if (c == '{') {
            TJson obj = Object();
            ++at;
            SkipSpace(t, at);
            // The empty object is dealt with before the loop, because the loop insists on a key.
            // For the same reason a comma before the closing brace is an error.
            if (at < t.size() && t[at] == '}') {
                ++at;
                return obj;
            }
            for (;;) {
                SkipSpace(t, at);
                if (at >= t.size() || t[at] != '"') Fail(t, at, "key expected");
                std::string key = ParseString(t, at);
                SkipSpace(t, at);
                if (at >= t.size() || t[at] != ':') Fail(t, at, "':' expected");
                ++at;
                // A key given twice is no error: Set lets the later value replace the earlier one.
                obj.Set(key, ParseValue(t, at, depth + 1));
                SkipSpace(t, at);
                if (at < t.size() && t[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < t.size() && t[at] == '}') {
                    ++at;
                    return obj;
                }
                Fail(t, at, "',' or '}' expected");
            }
        }
        if (c == '[') {
            TJson arr = Array();
            ++at;
            SkipSpace(t, at);
            // As with objects, the empty list is handled first. In "[1,]" the loop asks for
            // another value after the comma and reports "value expected" at the bracket.
            if (at < t.size() && t[at] == ']') {
                ++at;
                return arr;
            }
            for (;;) {
                arr.Push(ParseValue(t, at, depth + 1));
                SkipSpace(t, at);
                if (at < t.size() && t[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < t.size() && t[at] == ']') {
                    ++at;
                    return arr;
                }
                Fail(t, at, "',' or ']' expected");
            }
        }
        if (c == '"') return TJson(ParseString(t, at));
        // Only the first letters are compared. For "trueish" this returns true, and the caller
        // then fails on the "ish" that is left.
        if (t.compare(at, 4, "true") == 0) {
            at += 4;
            return TJson(true);
        }
        if (t.compare(at, 5, "false") == 0) {
            at += 5;
            return TJson(false);
        }
        if (t.compare(at, 4, "null") == 0) {
            at += 4;
            return TJson();
        }
        size_t start = at;
        if (at < t.size() && (t[at] == '-' || t[at] == '+')) ++at;
        bool isFloat = false;
        // Collects the characters a number can have and leaves checking them to the conversion
        // below. A sign is taken only straight after an exponent letter, so 1e-5 is read whole
        // while "1-2" stops after the 1.
        while (at < t.size() &&
               ((t[at] >= '0' && t[at] <= '9') || t[at] == '.' || t[at] == 'e' || t[at] == 'E' ||
                ((t[at] == '-' || t[at] == '+') && (t[at - 1] == 'e' || t[at - 1] == 'E')))) {
            // The spelling decides the kind and not the value: 1000 is kept as an integer, 1e3 and
            // 1000.0 as floats.
            if (t[at] == '.' || t[at] == 'e' || t[at] == 'E') isFloat = true;
            ++at;
        }
        std::string number = t.substr(start, at - start);
        // Also reached for any character that starts no JSON value, since nothing was collected
        // then.
        if (number.empty() || number == "-" || number == "+") Fail(t, start, "value expected");
        try {
            if (isFloat) return TJson(std::stod(number));
            // An integer beyond 64 bits makes stoll throw and is reported as a bad number; it is
            // not turned into a float.
            return TJson(static_cast<int64_t>(std::stoll(number, nullptr, 10)));
        } catch (const std::exception&) {
            Fail(t, start, "bad number");
        }
        // Not reached: the lines above return or throw.
        return TJson();
    }

    // Expects UTF-8 and writes bytes from 0x80 up as they are. The loop variable is unsigned so
    // that those bytes do not fall under the test for control characters.
    static void Quote(std::string& out, const std::string& s) {
        out += '"';
        for (unsigned char c : s) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
            }
        }
        out += '"';
    }
    // Appends at the current end of the text without indenting first; the caller has already
    // written the line break and the key. The level is that of this value, so its members go one
    // deeper and its closing bracket comes back to it. With indent 0 no line breaks are written at
    // all.
    void DumpTo(std::string& out, int indent, int level) const {
        auto newline = [&](int l) {
            if (indent <= 0) return;
            out += '\n';
            out.append(size_t(indent * l), ' ');
        };
        switch (FKind) {
        case TKind::Null:
            out += "null";
            break;
        case TKind::Bool:
            out += FInt ? "true" : "false";
            break;
        case TKind::Int:
            out += std::to_string(FInt);
            break;
        case TKind::Float: {
            char buf[32];
            // Keeps nine significant digits, so a longer fraction is rounded. A whole float such
            // as 2.0 prints as 2 and would be read back as an integer.
            std::snprintf(buf, sizeof buf, "%.9g", FFloat);
            out += buf;
            break;
        }
        case TKind::String:
            Quote(out, FString);
            break;
        case TKind::Array: {
            if (FItems.empty()) {
                out += "[]";
                break;
            }
            // Arrays of plain numbers stay on one line.
            bool flat = true;
            // Texts count as not flat too, so a list of names gets one line for each.
            for (const auto& i : FItems)
                if (i.FKind == TKind::Array || i.FKind == TKind::Object || i.FKind == TKind::String)
                    flat = false;
            out += '[';
            for (size_t i = 0; i < FItems.size(); ++i) {
                if (i) out += flat ? ", " : ",";
                if (!flat) newline(level + 1);
                FItems[i].DumpTo(out, indent, level + 1);
            }
            if (!flat) newline(level);
            out += ']';
            break;
        }
        case TKind::Object: {
            if (FMembers.empty()) {
                out += "{}";
                break;
            }
            out += '{';
            for (size_t i = 0; i < FMembers.size(); ++i) {
                if (i) out += ',';
                newline(level + 1);
                Quote(out, FMembers[i].first);
                out += indent > 0 ? ": " : ":";
                FMembers[i].second.DumpTo(out, indent, level + 1);
            }
            newline(level);
            out += '}';
            break;
        }
        }
    }

    TKind FKind = TKind::Null;
    // Holds both integers and booleans.
    int64_t FInt = 0;
    double FFloat = 0;
    std::string FString;
    std::vector<TJson> FItems;
    // A list of pairs and not a map, to keep the order of insertion; the price is a search from
    // the start for each key.
    std::vector<std::pair<std::string, TJson>> FMembers;
};

// Windows-1252 bytes as UTF-8 (how the game's 8-bit text is shown).
inline std::string Cp1252ToUtf8(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        const uint32_t cp = UnicodeOfWindows1252(c);
        // Three bytes are enough, as Windows-1252 has no character beyond U+FFFF. Its byte 0x80,
        // the euro sign U+20AC, becomes 0xE2 0x82 0xAC.
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// UTF-8 text as Windows-1252 bytes; a character it cannot hold is an error.
inline std::string Utf8ToCp1252(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp;
        int n;
        // The first byte gives the length of the sequence and the upper bits of the character.
        // From 0xC3 0xA9 come 3 and 0x29, so cp = (3 << 6) | 0x29 = 0xE9, which is stored as the
        // single byte 0xE9.
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else {
            // Reached when a sequence starts with a byte from 0x80 to 0xBF, which can only
            // continue one, or from 0xF8 up.
            throw std::runtime_error("text is not UTF-8");
        }
        // Checked before the loop reads the following bytes, so a sequence cut off at the end of
        // the text is an error.
        if (i + size_t(n) > text.size()) throw std::runtime_error("text is not UTF-8");
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
        i += size_t(n);
        const int byte = Windows1252OfUnicode(cp);
        if (byte < 0) throw std::runtime_error("text holds a character Windows-1252 cannot store");
        out += char(byte);
    }
    return out;
}

// 8-bit game text as a JSON string.
inline TJson Text(const std::string& cp1252) {
    return TJson(Cp1252ToUtf8(cp1252));
}

// A byte stream as {"size": n, "crc32": "xxxxxxxx"} (zlib's CRC-32).
inline TJson StreamJson(const uint8_t* data, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // Skipped for an empty stream, whose data pointer may be null; the checksum then stays at
    // zlib's start value and prints as 00000000.
    if (size) crc = crc32(crc, data, static_cast<uInt>(size));
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(crc & 0xFFFFFFFFul));
    // The size is cast because no constructor takes size_t, and the compiler could not choose
    // among the other number types.
    return TJson::Object().Set("size", static_cast<int64_t>(size)).Set("crc32", std::string(hex));
}
inline TJson StreamJson(const TMemoryStream& m) {
    return StreamJson(m.Memory(), static_cast<size_t>(m.Size()));
}
inline TJson StreamJson(const std::vector<uint8_t>& v) {
    return StreamJson(v.data(), v.size());
}

// The error object inspect prints for a file that does not load.
inline TJson ErrorJson(const std::string& exceptionClass, const std::string& message) {
    return TJson::Object().Set("error", exceptionClass).Set("message", message);
}
