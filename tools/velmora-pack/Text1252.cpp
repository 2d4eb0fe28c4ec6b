/*
 * Text is converted between UTF-8 and Windows-1252 one code point at a time. Going to UTF-8 has no
 * failure result; the other way stops at the first malformed sequence or character without a
 * Windows-1252 byte and describes it for an error message.
 */
#include "Text1252.h"

#include <cstdio>

#include "platform/Windows1252.h"

namespace {

// The next code point of UTF-8 text; false for bytes that are not UTF-8.
bool NextCodePoint(const std::string& text, size_t& at, uint32_t& cp) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(at);
    // The lead byte's high bits give the sequence length; a continuation byte in this place gives
    // 0 and is refused.
    const int n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || at + size_t(n) > text.size()) return false;
    // The mask drops the length bits. For E2 82 AC, n is 3 and the mask 0x0F, so cp goes 0x2,
    // 0x82, 0x20AC.
    cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
        if ((byte(at + size_t(k)) & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (byte(at + size_t(k)) & 0x3F);
    }
    // The position moves only on success, so the caller can cut out the whole character between
    // its old and new positions.
    at += size_t(n);
    return true;
}

} // namespace

void AppendUtf8(std::string& out, uint32_t cp) {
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

std::string Windows1252ToUtf8(const std::string& text) {
    std::string out;
    for (unsigned char b : text)
        AppendUtf8(out, UnicodeOfWindows1252(b));
    return out;
}

bool Utf8ToWindows1252(const std::string& text, std::string& out, std::string& bad) {
    // On failure out still holds the part converted before the bad character.
    out.clear();
    for (size_t at = 0; at < text.size();) {
        const size_t start = at;
        uint32_t cp = 0;
        if (!NextCodePoint(text, at, cp)) {
            bad = "bytes that are not UTF-8";
            return false;
        }
        const int byte = Windows1252OfUnicode(cp);
        if (byte < 0) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
            bad = "\"" + text.substr(start, at - start) + "\" (" + code + ")";
            return false;
        }
        out += char(byte);
    }
    return true;
}
