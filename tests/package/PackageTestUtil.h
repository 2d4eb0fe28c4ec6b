// Builders for package tests: pictures, hand-made package streams and a
// small template library.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/uQXStreamFunc.h"
#include "pieces/uQXJigsawCreator.h"
#include "platform/Bitmap32.h"
#include "platform/JpegCodec.h"
#include "platform/Streams.h"

namespace pkgtest {

inline TBitmap32 Gradient(int w, int h) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y,
                       Color32(uint8_t(x * 255 / (w > 1 ? w - 1 : 1)), uint8_t(y * 255 / (h > 1 ? h - 1 : 1)),
                               uint8_t((x + y) & 0xFF)));
    return b;
}

inline std::vector<uint8_t> Jpeg(int w, int h) {
    return EncodeJpeg(Gradient(w, h));
}

inline void Put(TMemoryStream& m, const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    m.SetPosition(0);
}

// Little-endian byte strings.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& u8(uint8_t x) {
        v.push_back(x);
        return *this;
    }
    Bytes& u16(uint16_t x) { return u8(uint8_t(x)).u8(uint8_t(x >> 8)); }
    Bytes& i32(int32_t x) {
        auto u = static_cast<uint32_t>(x);
        return u16(uint16_t(u)).u16(uint16_t(u >> 16));
    }
    Bytes& str(const std::string& s) {
        i32(static_cast<int32_t>(s.size()));
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& b) {
        v.insert(v.end(), b.begin(), b.end());
        return *this;
    }
    Bytes& block(const std::vector<uint8_t>& b) { return i32(static_cast<int32_t>(b.size())).raw(b); }
};

// A package body written section by section, then framed as a package.
struct BodyBuilder {
    Bytes body;
    BodyBuilder() { body.u8(3).u8('P').u8('Z').u8('Z'); }
    BodyBuilder& Section(uint16_t tag, int32_t size, const Bytes& payload) {
        body.u16(tag).i32(size).raw(payload.v);
        return *this;
    }
    // A section whose size is its payload length.
    BodyBuilder& Plain(uint16_t tag, const Bytes& payload) {
        return Section(tag, static_cast<int32_t>(payload.v.size()), payload);
    }
    BodyBuilder& End() {
        body.u16(7850).i32(0);
        return *this;
    }
    std::vector<uint8_t> Compressed() const {
        TMemoryStream in(body.v), out;
        StreamFunc().CompressStream(in, out);
        return out.Bytes();
    }
    // Header, a preview block holding only its end record, the body.
    std::vector<uint8_t> Package() const {
        Bytes p;
        p.u16(0xDEAD).u16(0).i32(6).u16(7865).i32(0).raw(Compressed());
        return p.v;
    }
};

// Keep-run image rows: every pixel inside the piece.
inline std::vector<uint8_t> KeepImage(int width, int height) {
    std::vector<uint8_t> code;
    for (int r = 0; r < height; ++r)
        for (int left = width; left > 0; left -= 64) {
            code.push_back(uint8_t(left > 64 ? 64 : left));
            code.push_back(0);
        }
    return code;
}

// A library with the given grid sizes and perOrientation templates of each
// orientation per size (horizontal ones first); written to a file in the
// test's temporary folder.
inline std::string WriteTemplateLibrary(const std::vector<TGridSize>& sizes, const std::string& name,
                                        int perOrientation = 2) {
    TQXJigsawPieceCollection lib;
    lib.GridSizes = sizes;
    for (size_t g = 0; g < sizes.size(); ++g)
        for (int k = 0; k < 2 * perOrientation; ++k) {
            TQXPieceTemplate t;
            t.Vertical = k >= perOrientation;
            t.Width = t.Vertical ? 8 : sizes[g].Width;
            t.Height = t.Vertical ? sizes[g].Height : 8;
            for (int i = 0; i < 2; ++i) {
                t.ImageData[i] = KeepImage(t.Width, t.Height);
                t.ImageSize[i] = static_cast<int32_t>(t.ImageData[i].size());
            }
            t.GridIndex = static_cast<uint16_t>(g);
            lib.Templates.push_back(t);
        }
    std::string path = (std::filesystem::path(::testing::TempDir()) / name).string();
    // Test processes run side by side and write the same file: replace it
    // whole, so that no reader meets it half written.
    TMemoryStream bytes;
    lib.SaveToStream(bytes);
    WriteFileAtomically(path, bytes.Memory(), static_cast<size_t>(bytes.Size()));
    return path;
}

} // namespace pkgtest

namespace pkgtest {

// The inflated body of a package with the header and preview block.
inline std::vector<uint8_t> BodyOf(const std::vector<uint8_t>& package) {
    uint32_t previewLength;
    std::memcpy(&previewLength, package.data() + 4, 4);
    std::vector<uint8_t> z(package.begin() + 8 + previewLength, package.end());
    TMemoryStream in(z), out;
    StreamFunc().DecompressStream(in, out);
    return out.Bytes();
}

struct SectionRef {
    uint16_t Tag;
    int32_t Size;
    size_t Offset; // of the size field
};

inline int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The sections of a body in stored order, each with the offset of its size
// field; a section's extent follows from its tag's layout.
inline std::vector<SectionRef> Sections(const std::vector<uint8_t>& body) {
    std::vector<SectionRef> out;
    size_t at = 4;
    while (at + 6 <= body.size()) {
        uint16_t tag = uint16_t(body[at] | (body[at + 1] << 8));
        int32_t size = I32At(body, at + 2);
        size_t sizeAt = at + 2, p = at + 6;
        out.push_back({tag, size, sizeAt});
        if (tag == 7850) break;
        int64_t payload = size;
        switch (tag) {
        case 7856:
        case 7857:
            payload = int64_t(size) + 12 + I32At(body, p + 4);
            break;
        case 7858:
            payload = int64_t(size) + 8;
            break;
        case 7871:
            payload = int64_t(size) - 16;
            break;
        case 7888: {
            int32_t name = I32At(body, p + 4);
            int32_t url = I32At(body, p + 8 + size_t(name));
            payload = int64_t(size) + 8 + url;
            break;
        }
        }
        at = p + size_t(payload);
    }
    return out;
}

} // namespace pkgtest
