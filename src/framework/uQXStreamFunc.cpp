#include "framework/uQXStreamFunc.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>
#include <zlib.h>

namespace {

// Largest inflated body accepted; far beyond any real package, small enough
// that a hostile stream cannot exhaust memory.
constexpr uint64_t kMaxInflated = uint64_t(1) << 30;

// Replaces the whole content of a memory stream; position 0 after.
void AssignBytes(TMemoryStream& destination, const uint8_t* data, size_t size) {
    destination.Clear();
    destination.SetSize(static_cast<int64_t>(size));
    if (size) std::memcpy(destination.Memory(), data, size);
    destination.SetPosition(0);
}

} // namespace

void TQXStreamFunc::WriteByte(uint8_t value, TStream& stream) const {
    stream.WriteBuffer(&value, 1);
}

void TQXStreamFunc::WriteWord(uint16_t value, TStream& stream) const {
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    stream.WriteBuffer(b, 2);
}

void TQXStreamFunc::WriteInteger(int32_t value, TStream& stream) const {
    const uint32_t v = static_cast<uint32_t>(value);
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    stream.WriteBuffer(b, 4);
}

uint8_t TQXStreamFunc::ReadByte(TStream& stream) const {
    uint8_t b = 0;
    stream.ReadBuffer(&b, 1);
    return b;
}

uint16_t TQXStreamFunc::ReadWord(TStream& stream) const {
    uint8_t b[2];
    stream.ReadBuffer(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

int32_t TQXStreamFunc::ReadInteger(TStream& stream) const {
    uint8_t b[4];
    stream.ReadBuffer(b, 4);
    return static_cast<int32_t>(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                                (uint32_t(b[3]) << 24));
}

void TQXStreamFunc::ReadString(TStream& stream, std::string& text) const {
    const int32_t n = ReadInteger(stream);
    text.clear();
    if (n <= 0) return;
    if (n > stream.Remaining()) throw EReadError();
    text.resize(static_cast<size_t>(n));
    stream.ReadBuffer(text.data(), n);
}

void TQXStreamFunc::ReadChars(TStream& stream, int32_t count, std::string& text) const {
    text.clear();
    if (count <= 0) return;
    if (count > stream.Remaining()) throw EReadError();
    text.resize(static_cast<size_t>(count));
    stream.ReadBuffer(text.data(), count);
}

void TQXStreamFunc::ReadStream(TMemoryStream& destination, TStream& source) const {
    const int32_t n = ReadInteger(source);
    if (n <= 0) {
        destination.Clear();
        return;
    }
    if (n > source.Remaining()) throw EReadError();
    destination.SetSize(n);
    destination.SetPosition(0);
    constexpr int32_t kStep = 10000;
    std::vector<uint8_t> buffer(kStep);
    for (int32_t left = n; left > 0;) {
        const int32_t step = std::min(left, kStep);
        source.ReadBuffer(buffer.data(), step);
        destination.WriteBuffer(buffer.data(), step);
        left -= step;
    }
    destination.SetPosition(0);
}

void TQXStreamFunc::CompressStream(const TMemoryStream& source, TMemoryStream& destination) const {
    try {
        const uLong size = static_cast<uLong>(source.Size());
        uLongf packedSize = compressBound(size);
        std::vector<uint8_t> packed(packedSize);
        // A zero-length source still has a valid (empty) zlib stream.
        static const uint8_t kNothing = 0;
        const Bytef* data = size ? source.Memory() : &kNothing;
        if (compress2(packed.data(), &packedSize, data, size, Z_DEFAULT_COMPRESSION) != Z_OK) {
            destination.Clear();
            return;
        }
        AssignBytes(destination, packed.data(), packedSize);
    } catch (...) {
        destination.Clear();
    }
}

void TQXStreamFunc::DecompressStream(const TMemoryStream& source, TMemoryStream& destination) const {
    // Inflated into growing chunks first: the length is not stored, and
    // source and destination may be the same stream.
    std::vector<std::vector<uint8_t>> chunks;
    uint64_t total = 0;
    bool ok = false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        destination.Clear();
        return;
    }
    try {
        const uint8_t* in = source.Memory();
        uint64_t inLeft = static_cast<uint64_t>(source.Size());
        size_t chunkSize = 64 * 1024;
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            if (total >= kMaxInflated) break;
            std::vector<uint8_t> chunk(std::min<uint64_t>(chunkSize, kMaxInflated - total));
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            while (z.avail_out > 0) {
                if (z.avail_in == 0 && inLeft > 0) {
                    const uInt take =
                        static_cast<uInt>(std::min<uint64_t>(inLeft, std::numeric_limits<uInt>::max()));
                    z.next_in = const_cast<Bytef*>(in);
                    z.avail_in = take;
                    in += take;
                    inLeft -= take;
                }
                const uInt before = z.avail_out;
                const uInt inBefore = z.avail_in;
                rc = inflate(&z, Z_NO_FLUSH);
                if (rc == Z_STREAM_END) break;
                if (rc != Z_OK && rc != Z_BUF_ERROR) break;
                // No progress with no input left: the stream is truncated.
                if (z.avail_out == before && z.avail_in == inBefore && inLeft == 0) {
                    rc = Z_DATA_ERROR;
                    break;
                }
            }
            const size_t used = chunk.size() - z.avail_out;
            chunk.resize(used);
            total += used;
            chunks.push_back(std::move(chunk));
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
            chunkSize = std::min<size_t>(chunkSize * 2, 16 * 1024 * 1024);
        }
        ok = rc == Z_STREAM_END;
    } catch (...) {
        ok = false;
    }
    inflateEnd(&z);
    try {
        destination.Clear();
        if (!ok) return;
        destination.SetSize(static_cast<int64_t>(total));
        uint8_t* out = destination.Memory();
        for (const auto& chunk : chunks) {
            if (!chunk.empty()) std::memcpy(out, chunk.data(), chunk.size());
            out += chunk.size();
        }
        destination.SetPosition(0);
    } catch (...) {
        destination.Clear();
    }
}

void TQXStreamFunc::WriteString(const std::string& text, TStream& stream) const {
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw EWriteError();
    WriteInteger(static_cast<int32_t>(text.size()), stream);
    stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TQXStreamFunc::WriteBlock(const TMemoryStream& block, TStream& stream) const {
    if (block.Size() > std::numeric_limits<int32_t>::max()) throw EWriteError();
    WriteInteger(static_cast<int32_t>(block.Size()), stream);
    stream.WriteBuffer(block.Memory(), block.Size());
}

const TQXStreamFunc& StreamFunc() {
    static const TQXStreamFunc instance;
    return instance;
}
