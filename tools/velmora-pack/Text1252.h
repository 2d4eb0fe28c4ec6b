// The game's 8-bit text is Windows-1252; the tool's own text (manifests,
// what it prints) is UTF-8. The tool's one UTF-8 encoder, both ways.
#pragma once

#include <cstdint>
#include <string>

void AppendUtf8(std::string& out, uint32_t codePoint);

std::string Windows1252ToUtf8(const std::string& text);

// UTF-8 as Windows-1252. A character Windows-1252 cannot hold (or bytes that
// are not UTF-8) stop the conversion: the result is false and bad receives
// the character as text, e.g. "\"→\" (U+2192)".
bool Utf8ToWindows1252(const std::string& text, std::string& out, std::string& bad);
