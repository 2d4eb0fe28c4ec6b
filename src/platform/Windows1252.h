// The game's 8-bit text is Windows-1252: kept as bytes, shown and typed as
// Unicode. One table for the whole program. The five bytes the code page
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 code
// points of the same value, so text read and written again is byte-identical.
#pragma once

#include <cstdint>
#include <string>

// The code point a byte stands for.
char16_t UnicodeOfWindows1252(uint8_t byte);

// The byte that stands for a code point; -1 when Windows-1252 has none.
int Windows1252OfUnicode(char32_t codePoint);

// The text as UTF-8 (how this system names files).
std::string Utf8OfWindows1252(const std::string& text);
