// SHA-256 of bytes and of files: how a photo puzzle knows that the picture
// it refers to is still the one it was cut from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using TSha256Digest = std::array<uint8_t, 32>;

class TSha256 {
public:
    TSha256();
    void Update(const void* data, size_t size);
    TSha256Digest Finish(); // the object is spent afterwards

private:
    void Block(const uint8_t* p);
    std::array<uint32_t, 8> FState;
    std::array<uint8_t, 64> FBuffer{};
    size_t FBuffered = 0;
    uint64_t FLength = 0;
};

TSha256Digest Sha256(const void* data, size_t size);
// Reads the file in blocks; EFOpenError or EReadError as TFileStream gives.
TSha256Digest Sha256OfFile(const std::string& fileName);
// 64 lowercase hex digits.
std::string DigestHex(const TSha256Digest& digest);
