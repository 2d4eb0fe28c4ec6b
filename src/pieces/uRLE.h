// Run-length codec for piece images: long runs of transparent (zero) words
// broken by runs of picture pixels.
//
// A coded image is a sequence of runs of 32-bit little-endian words:
//   zero run    : n, 0             -> n zero words
//   literal run : n, w1 .. wn      -> those n words (none of them 0)
// The word after the count tells the kinds apart. A source whose length is
// not a multiple of 4 keeps its last (length mod 4) bytes after the runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TRLE {
public:
    TRLE() = default;
    TRLE(const TRLE&) = delete;
    TRLE& operator=(const TRLE&) = delete;

    // Remembers the caller's buffer (not owned) and copies it as the input to
    // encode; an owned decode buffer is freed. Empty or missing is ignored.
    void SetSource(const void* data, int32_t size);
    // Codes the input; Coded() then points at the output, valid until the
    // next Encode or the codec's destruction.
    void Encode();
    // Remembers the caller's coded bytes, copies them as the input to decode
    // and allocates an owned decode buffer of decodedSize bytes as Plain().
    // Empty or missing is ignored.
    void SetCoded(const void* coded, int32_t decodedSize, int32_t codedSize);
    // Decodes the input into Plain(); PlainSize() is then the bytes written.
    void Decode();

    const uint8_t* Coded() const { return FCoded; }
    int32_t CodedSize() const { return FCodedSize; }
    int32_t SourceSize() const { return FSourceSize; }
    uint8_t* Plain() const { return FPlain; }
    int32_t PlainSize() const { return FPlainSize; }
    bool OwnsPlain() const { return FOwnsPlain; }

    // Codes size bytes of source, replacing out.
    static void EncodeRuns(const void* source, size_t size, std::vector<uint8_t>& out);
    // Decodes codedSize bytes of source into target; outSize receives the
    // bytes written. The target must hold the decoded size. Runs that would
    // read past codedSize are cut short. A missing source or target does
    // nothing.
    static void DecodeRuns(const void* source, void* target, int32_t& outSize, int32_t codedSize);
    // The same, writing at most targetSize bytes.
    static void DecodeRuns(const void* source, void* target, int32_t& outSize, int32_t codedSize,
                           size_t targetSize);

private:
    std::vector<uint8_t> FOutput;
    std::vector<uint8_t> FInput;
    std::vector<uint8_t> FOwnedPlain;
    const uint8_t* FCoded = nullptr;
    int32_t FSourceSize = 0;
    int32_t FCodedSize = 0;
    uint8_t* FPlain = nullptr;
    int32_t FPlainSize = 0;
    bool FOwnsPlain = false;
};
