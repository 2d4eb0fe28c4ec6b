// Encodings shared by every reader and writer of the game's formats:
// little-endian scalars, counted strings and blocks, and whole-buffer zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Streams.h"

class TQXStreamFunc {
public:
    void WriteByte(uint8_t value, TStream& stream) const;
    void WriteWord(uint16_t value, TStream& stream) const;
    void WriteInteger(int32_t value, TStream& stream) const;
    uint8_t ReadByte(TStream& stream) const;
    uint16_t ReadWord(TStream& stream) const;
    int32_t ReadInteger(TStream& stream) const;
    // Counted string: i32 n then n bytes; n <= 0 gives "" and reads nothing more.
    void ReadString(TStream& stream, std::string& text) const;
    // Clears text, then appends count single bytes.
    void ReadChars(TStream& stream, int32_t count, std::string& text) const;
    // Counted block from source into destination (size n, position 0).
    void ReadStream(TMemoryStream& destination, TStream& source) const;
    // Whole-buffer zlib; failures (a body beyond InflateLimit among them)
    // leave an empty destination, nothing escapes.
    void CompressStream(const TMemoryStream& source, TMemoryStream& destination) const;
    void DecompressStream(const TMemoryStream& source, TMemoryStream& destination) const;

    // Writers used by every format (i32 count then bytes; "" writes 0).
    void WriteString(const std::string& text, TStream& stream) const;
    void WriteBlock(const TMemoryStream& block, TStream& stream) const;
    void WriteUInt32(uint32_t value, TStream& stream) const {
        WriteInteger(static_cast<int32_t>(value), stream);
    }
    uint32_t ReadUInt32(TStream& stream) const { return static_cast<uint32_t>(ReadInteger(stream)); }
};

// The most a zlib stream of compressedSize bytes may inflate to: 1000 times
// its size (real data stays far below; a bomb of zeros reaches it), at least
// 1 MiB and never above 256 MiB. Nothing the game stores comes near it.
uint64_t InflateLimit(uint64_t compressedSize);
// Inflates one whole zlib stream into out; false, with out empty, for data
// that is not a complete stream or would inflate beyond InflateLimit(size).
bool InflateBuffer(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

// The process-wide instance.
const TQXStreamFunc& StreamFunc();
