/*
 * Encodes and decodes scalars, counted strings and blocks on streams, and packs or unpacks zlib
 * data in memory. Multi-byte values are taken apart and put together by shifts, lowest byte first,
 * so the host's byte order does not matter. Strings and blocks carry a length written by
 * WriteInteger and read by ReadInteger, which the readers compare with what the stream still holds
 * before they allocate. DecompressStream relies on InflateBuffer, which runs the same inflation
 * twice: once to count, once to fill.
 */
#include "framework/uQXStreamFunc.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>
#include <zlib.h>

namespace {

// One whole-stream inflation. With out == nullptr it only counts, and gives
// up as soon as the count passes limit; with out it fills exactly outSize
// bytes. Returns the inflated length, or -1 for data that is not one
// complete zlib stream or inflates beyond limit.
int64_t RunInflate(const uint8_t* in, uint64_t inSize, uint8_t* out, uint64_t outSize, uint64_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return -1;
    std::vector<uint8_t> scratch(out ? 0 : 256 * 1024);
    // zlib counts its buffers in uInt, so larger input or output is handed over in steps of at
    // most this size.
    constexpr uint64_t kStep = std::numeric_limits<uInt>::max();
    uint64_t inLeft = inSize, total = 0;
    int64_t result = -1;
    for (;;) {
        if (z.avail_in == 0 && inLeft > 0) {
            const uInt take = static_cast<uInt>(std::min(inLeft, kStep));
            z.next_in = const_cast<Bytef*>(in);
            z.avail_in = take;
            in += take;
            inLeft -= take;
        }
        if (out) {
            z.next_out = out + total;
            // Output continues where the last step ended, and the space offered never goes past
            // outSize.
            z.avail_out = static_cast<uInt>(std::min(outSize - total, kStep));
        } else {
            z.next_out = scratch.data();
            z.avail_out = static_cast<uInt>(scratch.size());
        }
        const uInt inBefore = z.avail_in, outBefore = z.avail_out;
        const int rc = inflate(&z, Z_NO_FLUSH);
        total += outBefore - z.avail_out;
        if (rc == Z_STREAM_END) {
            result = static_cast<int64_t>(total);
            break;
        }
        // Z_BUF_ERROR only says that this call could make no progress with the buffers it had. It
        // is not fatal, and the progress test below decides whether to go on.
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        if (total > limit) break;
        // No progress: the input ended before the stream did (or, when
        // filling, the stream is longer than it was counted).
        if (z.avail_in == inBefore && z.avail_out == outBefore && inLeft == 0) break;
    }
    // Each way out of the loop is a break, so zlib's internal state is released here on success
    // and failure alike.
    inflateEnd(&z);
    return result;
}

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
    // Low byte first: 0x1234 is written as 34 12.
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    stream.WriteBuffer(b, 2);
}

void TQXStreamFunc::WriteInteger(int32_t value, TStream& stream) const {
    // Shifting the unsigned form keeps the bit pattern of negative numbers: -2 is written as FE FF
    // FF FF.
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
    // Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more would
    // not fit a signed int after shifting by 24.
    return static_cast<int32_t>(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                                (uint32_t(b[3]) << 24));
}

void TQXStreamFunc::ReadString(TStream& stream, std::string& text) const {
    const int32_t n = ReadInteger(stream);
    text.clear();
    if (n <= 0) return;
    // Tested before the resize, so a damaged count cannot cause an allocation of up to 2 GiB. The
    // text is already empty when this throws.
    if (n > stream.Remaining()) throw EReadError();
    text.resize(static_cast<size_t>(n));
    stream.ReadBuffer(text.data(), n);
}

void TQXStreamFunc::ReadChars(TStream& stream, int32_t count, std::string& text) const {
    text.clear();
    if (count <= 0) return;
    // Here the count comes from the caller, not from the stream, but it gets the same test before
    // memory is taken.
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
    // Thrown before the destination is touched, so it keeps its old content in this case.
    if (n > source.Remaining()) throw EReadError();
    destination.SetSize(n);
    destination.SetPosition(0);
    constexpr int32_t kStep = 10000;
    std::vector<uint8_t> buffer(kStep);
    // Copies through a small buffer: a block of 25000 bytes moves as 10000, 10000 and 5000.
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
        // The worst-case size, so one compress2 call has room enough. The variable goes in as the
        // capacity and comes back as the packed length, which is what gets copied.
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

uint64_t InflateLimit(uint64_t compressedSize) {
    constexpr uint64_t kRatio = 1000, kFloor = uint64_t(1) << 20, kCeiling = uint64_t(256) << 20;
    // Tested before multiplying, so the product cannot overflow. A 500-byte stream gets the floor
    // of 1048576, 10000 bytes get 10000000, and from 268435 bytes on the ceiling applies.
    if (compressedSize >= kCeiling / kRatio) return kCeiling;
    return std::max(kFloor, compressedSize * kRatio);
}

bool InflateBuffer(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    out.clear();
    // Counted first, so that a bomb is refused before anything is allocated
    // and a good stream is held once, at its exact size.
    const int64_t n = RunInflate(data, size, nullptr, 0, InflateLimit(size));
    // Zero is a valid stream with no content and succeeds with out empty; -1 is a failure.
    if (n <= 0) return n == 0;
    out.resize(static_cast<size_t>(n));
    // The second pass must reproduce the counted length exactly, otherwise the partly filled
    // buffer is dropped.
    if (RunInflate(data, size, out.data(), out.size(), out.size()) != n) {
        out.clear();
        return false;
    }
    return true;
}

void TQXStreamFunc::DecompressStream(const TMemoryStream& source, TMemoryStream& destination) const {
    try {
        std::vector<uint8_t> bytes;
        const bool ok = InflateBuffer(source.Memory(), static_cast<size_t>(source.Size()), bytes);
        // Cleared only after the inflation has finished reading, so source and destination may be
        // the same stream.
        destination.Clear();
        if (ok) destination.Assign(std::move(bytes));
    } catch (...) {
        destination.Clear();
    }
}

void TQXStreamFunc::WriteString(const std::string& text, TStream& stream) const {
    // The length field is a signed 32-bit number and readers take a negative one as empty, so a
    // longer text is refused before anything is written.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw EWriteError();
    WriteInteger(static_cast<int32_t>(text.size()), stream);
    stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TQXStreamFunc::WriteBlock(const TMemoryStream& block, TStream& stream) const {
    // The same bound as in WriteString, again tested before the count goes out.
    if (block.Size() > std::numeric_limits<int32_t>::max()) throw EWriteError();
    WriteInteger(static_cast<int32_t>(block.Size()), stream);
    stream.WriteBuffer(block.Memory(), block.Size());
}

const TQXStreamFunc& StreamFunc() {
    static const TQXStreamFunc instance;
    return instance;
}
