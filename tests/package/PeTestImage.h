// Small PE images with icon resources, and icon files, for the tests of the
// icon replacement.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace petest {

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// A resource directory at `at` with the given (id, offset) entries.
inline void Dir(std::vector<uint8_t>& s, size_t at,
                const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    Put16(s, at + 14, uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        Put32(s, at + 16 + 8 * i, entries[i].first);
        Put32(s, at + 20 + 8 * i, entries[i].second);
    }
}
inline void Leaf(std::vector<uint8_t>& s, size_t at, uint32_t rva, uint32_t size) {
    Put32(s, at, rva);
    Put32(s, at + 4, size);
}

constexpr uint32_t kSub = 0x80000000;
constexpr uint32_t kRsrcVA = 0x2000, kRsrcRaw = 0x400;
constexpr uint32_t kIcon1 = 40, kIcon2 = 24;

// The resource section of a small player: icons 1 (40 bytes of 0x11) and 2
// (24 bytes of 0x22), and a group-icon branch whose leaf also has ID 1 and
// 40 bytes, listed first, that the icon walk must not follow.
inline std::vector<uint8_t> ResourceSection() {
    std::vector<uint8_t> s(0x400, 0);
    Dir(s, 0x00, {{14, kSub | 0x100}, {3, kSub | 0x30}});
    Dir(s, 0x30, {{1, kSub | 0x60}, {2, kSub | 0x80}});
    Dir(s, 0x60, {{1033, 0xA0}});
    Dir(s, 0x80, {{1033, 0xB0}});
    Leaf(s, 0xA0, kRsrcVA + 0x200, kIcon1);
    Leaf(s, 0xB0, kRsrcVA + 0x300, kIcon2);
    Dir(s, 0x100, {{1, kSub | 0x120}});
    Dir(s, 0x120, {{1033, 0xC0}});
    Leaf(s, 0xC0, kRsrcVA + 0x380, kIcon1);
    std::fill(s.begin() + 0x200, s.begin() + 0x200 + kIcon1, 0x11);
    std::fill(s.begin() + 0x300, s.begin() + 0x300 + kIcon2, 0x22);
    std::fill(s.begin() + 0x380, s.begin() + 0x380 + kIcon1, 0x33);
    return s;
}

// DOS header, PE headers with two sections (.text, .rsrc) and the sections.
inline std::vector<uint8_t> BuildPE(const std::vector<uint8_t>& rsrc, uint32_t resourceRVA = kRsrcVA) {
    std::vector<uint8_t> b(kRsrcRaw, 0);
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 60, 64);
    std::memcpy(&b[64], "PE\0\0", 4);
    Put16(b, 68, 0x14C);
    Put16(b, 70, 2); // sections
    Put16(b, 84, 224);
    Put16(b, 88, 0x10B);
    Put32(b, 88 + 112, resourceRVA);
    Put32(b, 88 + 116, uint32_t(rsrc.size()));
    const size_t sh = 88 + 224;
    std::memcpy(&b[sh], ".text", 5);
    Put32(b, sh + 12, 0x1000);
    Put32(b, sh + 16, 0x200);
    Put32(b, sh + 20, 0x200);
    std::memcpy(&b[sh + 40], ".rsrc", 5);
    Put32(b, sh + 40 + 12, kRsrcVA);
    Put32(b, sh + 40 + 16, uint32_t(rsrc.size()));
    Put32(b, sh + 40 + 20, kRsrcRaw);
    b.resize(kRsrcRaw + rsrc.size());
    std::copy(rsrc.begin(), rsrc.end(), b.begin() + kRsrcRaw);
    return b;
}

// An icon file with one image per (size, fill byte).
inline std::vector<uint8_t> IconFile(std::vector<std::pair<uint32_t, uint8_t>> images, uint16_t reserved = 0,
                                     uint16_t type = 1) {
    std::vector<uint8_t> f;
    Put16(f, 0, reserved);
    Put16(f, 2, type);
    Put16(f, 4, uint16_t(images.size()));
    size_t data = 6 + 16 * images.size();
    for (size_t i = 0; i < images.size(); ++i) {
        Put32(f, 6 + 16 * i + 8, images[i].first);
        Put32(f, 6 + 16 * i + 12, uint32_t(data));
        data += images[i].first;
    }
    for (const auto& [size, fill] : images)
        f.insert(f.end(), size, fill);
    return f;
}

} // namespace petest
