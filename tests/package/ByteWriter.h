// Builds little-endian byte strings for expected stream images.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class TBytes {
public:
    TBytes& U8(uint8_t v) {
        FData.push_back(v);
        return *this;
    }
    // Low byte first: U16(0x1234) appends 34 12, and U32 sends its low half before its high half.
    TBytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    TBytes& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    TBytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    // The count is in bytes with no terminator, so an empty string gives four zero bytes.
    TBytes& Str(const std::string& s) { // counted string
        I32(static_cast<int32_t>(s.size()));
        return Chars(s);
    }
    TBytes& Chars(const std::string& s) {
        FData.insert(FData.end(), s.begin(), s.end());
        return *this;
    }
    TBytes& Raw(std::initializer_list<uint8_t> b) {
        for (uint8_t v : b)
            FData.push_back(v);
        return *this;
    }
    TBytes& Bytes(const std::vector<uint8_t>& b) {
        FData.insert(FData.end(), b.begin(), b.end());
        return *this;
    }
    size_t Size() const { return FData.size(); }
    // On a temporary TBytes the reference is valid only to the end of the full expression; callers
    // that keep the result copy it with auto.
    const std::vector<uint8_t>& Data() const { return FData; }

private:
    std::vector<uint8_t> FData;
};
