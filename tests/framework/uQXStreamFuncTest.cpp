/*
 * Checks the binary stream helpers by writing to and reading from TMemoryStream objects, then
 * comparing bytes, sizes and positions. Strings and blocks share one layout, a four-byte
 * little-endian count followed by the data, and Counted builds it with a count that may disagree
 * with the data. Truncated scalars and counts past the end must throw EReadError, whereas damaged
 * zlib input must leave an empty output without an exception. Outputs often start with old bytes,
 * to show that they are replaced.
 */
#include "framework/uQXStreamFunc.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>
#include <zlib.h>

namespace {

TMemoryStream StreamOf(std::vector<uint8_t> bytes) {
    return TMemoryStream(std::move(bytes));
}

// Records the size of every Read call made on it.
class TLoggingStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    // Notes the requested count before reading, so a read that comes up short is logged as well.
    int64_t Read(void* buffer, int64_t count) override {
        Reads.push_back(count);
        return TMemoryStream::Read(buffer, count);
    }
    std::vector<int64_t> Reads;
};

// The count n and the payload length are independent, so a test can claim more bytes than follow.
// The bytes run 1, 8, 15 and repeat after 256, which does not divide 10000, so a misplaced copy
// step shows up in a comparison.
std::vector<uint8_t> Counted(int32_t n, size_t payload) {
    TMemoryStream s;
    StreamFunc().WriteInteger(n, s);
    for (size_t i = 0; i < payload; ++i)
        StreamFunc().WriteByte(static_cast<uint8_t>(i * 7 + 1), s);
    return s.Bytes();
}

TEST(StreamFunc, ScalarsAreLittleEndian) {
    TMemoryStream s;
    StreamFunc().WriteByte(0xAB, s);
    StreamFunc().WriteWord(0x1234, s);
    StreamFunc().WriteInteger(-2, s);
    StreamFunc().WriteInteger(0x01020304, s);
    StreamFunc().WriteUInt32(0xDEADBEEF, s);
    EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02,
                                               0x01, 0xEF, 0xBE, 0xAD, 0xDE}));
    s.SetPosition(0);
    EXPECT_EQ(StreamFunc().ReadByte(s), 0xAB);
    EXPECT_EQ(StreamFunc().ReadWord(s), 0x1234);
    EXPECT_EQ(StreamFunc().ReadInteger(s), -2);
    EXPECT_EQ(StreamFunc().ReadInteger(s), 0x01020304);
    EXPECT_EQ(StreamFunc().ReadUInt32(s), 0xDEADBEEFu);
}

TEST(StreamFunc, ReadWordIsUnsignedAndShortReadsFail) {
    auto s = StreamOf({0xFF, 0xFF, 0x01, 0x02, 0x03});
    EXPECT_EQ(StreamFunc().ReadWord(s), 65535);
    // Three bytes are left where four are needed.
    EXPECT_THROW(StreamFunc().ReadInteger(s), EReadError);
    auto empty = StreamOf({});
    EXPECT_THROW(StreamFunc().ReadByte(empty), EReadError);
    EXPECT_THROW(StreamFunc().ReadWord(empty), EReadError);
}

TEST(StreamFunc, ReadStringCounts) {
    struct Case {
        int32_t n;
        size_t payload;
        size_t expectLength;
        int64_t expectPosition;
    } cases[] = {{0, 3, 0, 4}, {-5, 3, 0, 4}, {3, 5, 3, 7}, {5, 5, 5, 9}};
    // With count 3 and five payload bytes the position ends at 4 + 3 = 7 and the surplus stays
    // unread; a negative count behaves like zero.
    for (const Case& c : cases) {
        auto s = StreamOf(Counted(c.n, c.payload));
        std::string text = "old";
        StreamFunc().ReadString(s, text);
        EXPECT_EQ(text.size(), c.expectLength) << c.n;
        EXPECT_EQ(s.Position(), c.expectPosition) << c.n;
    }
}

TEST(StreamFunc, ReadStringKeepsBytesAndRejectsCountsPastTheEnd) {
    auto s = StreamOf({2, 0, 0, 0, 0xE9, 0x00});
    std::string text;
    StreamFunc().ReadString(s, text);
    // The explicit length keeps the zero byte, which would otherwise end the expected text after
    // one byte.
    EXPECT_EQ(text, std::string("\xE9\0", 2));

    auto huge = StreamOf(Counted(0x7FFFFFFF, 10));
    EXPECT_THROW(StreamFunc().ReadString(huge, text), EReadError);
    auto shortBy1 = StreamOf(Counted(11, 10));
    EXPECT_THROW(StreamFunc().ReadString(shortBy1, text), EReadError);
}

TEST(StreamFunc, ReadCharsClearsThenAppends) {
    auto s = StreamOf({'a', 'b', 'c', 'd'});
    std::string text = "old";
    StreamFunc().ReadChars(s, 3, text);
    EXPECT_EQ(text, "abc");
    StreamFunc().ReadChars(s, 0, text);
    EXPECT_EQ(text, "");
    EXPECT_THROW(StreamFunc().ReadChars(s, 2, text), EReadError);
}

TEST(StreamFunc, WritersRoundTrip) {
    TMemoryStream s;
    StreamFunc().WriteString("", s);
    StreamFunc().WriteString("Velmora", s);
    TMemoryStream block(std::vector<uint8_t>{1, 2, 3});
    block.SetPosition(3); // a block is written whole whatever its position
    StreamFunc().WriteBlock(block, s);
    s.SetPosition(0);
    std::string a, b;
    StreamFunc().ReadString(s, a);
    StreamFunc().ReadString(s, b);
    EXPECT_EQ(a, "");
    EXPECT_EQ(b, "Velmora");
    TMemoryStream back;
    StreamFunc().ReadStream(back, s);
    EXPECT_EQ(back.Bytes(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(s.Remaining(), 0);
}

TEST(StreamFunc, ReadStreamCopiesInTenThousandByteSteps) {
    TLoggingStream source(Counted(25000, 25000));
    TMemoryStream dest;
    StreamFunc().ReadStream(dest, source);
    // Four bytes of count, then 25000 in steps; the last request is cut to 5000 so that data after
    // the block would stay unread.
    EXPECT_EQ(source.Reads, (std::vector<int64_t>{4, 10000, 10000, 5000}));
    EXPECT_EQ(dest.Size(), 25000);
    EXPECT_EQ(dest.Position(), 0);
    const auto expected = Counted(25000, 25000);
    EXPECT_TRUE(std::equal(dest.Bytes().begin(), dest.Bytes().end(), expected.begin() + 4));
}

TEST(StreamFunc, ReadStreamEmptyAndTruncatedCounts) {
    for (int32_t n : {0, -1}) {
        auto source = StreamOf(Counted(n, 8));
        TMemoryStream dest(std::vector<uint8_t>{9, 9});
        StreamFunc().ReadStream(dest, source);
        EXPECT_EQ(dest.Size(), 0);
        EXPECT_EQ(source.Position(), 4);
    }
    auto source = StreamOf(Counted(0x7FFFFFF0, 8));
    TMemoryStream dest;
    EXPECT_THROW(StreamFunc().ReadStream(dest, source), EReadError);
}

TEST(StreamFunc, CompressWholeContentWhateverThePosition) {
    std::vector<uint8_t> data(50000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>((i * i) >> 3);
    TMemoryStream source(data);
    source.Seek(0, TSeekOrigin::soEnd);
    TMemoryStream packed(std::vector<uint8_t>{1, 2, 3, 4, 5});
    packed.SetPosition(5);
    StreamFunc().CompressStream(source, packed);
    ASSERT_GT(packed.Size(), 2);
    EXPECT_EQ(packed.Position(), 0);
    // zlib header of the default level
    EXPECT_EQ(packed.Bytes()[0], 0x78);
    EXPECT_EQ(packed.Bytes()[1], 0x9C);

    // compressBound gives the worst-case size. n goes in as the capacity and comes back as the
    // real length, so the buffer has to be cut before the comparison.
    std::vector<uint8_t> viaZlib(compressBound(data.size()));
    uLongf n = viaZlib.size();
    ASSERT_EQ(compress2(viaZlib.data(), &n, data.data(), data.size(), Z_DEFAULT_COMPRESSION), Z_OK);
    viaZlib.resize(n);
    EXPECT_EQ(packed.Bytes(), viaZlib);

    TMemoryStream unpacked(std::vector<uint8_t>{7});
    StreamFunc().DecompressStream(packed, unpacked);
    EXPECT_EQ(unpacked.Bytes(), data);
    EXPECT_EQ(unpacked.Position(), 0);
}

TEST(StreamFunc, CompressEmptyGivesAStreamOfNothing) {
    TMemoryStream empty, packed, unpacked;
    StreamFunc().CompressStream(empty, packed);
    // Even empty input produces a zlib header, an empty final block and a checksum.
    EXPECT_GT(packed.Size(), 0);
    StreamFunc().DecompressStream(packed, unpacked);
    EXPECT_EQ(unpacked.Size(), 0);
}

TEST(StreamFunc, BadZlibInflatesToNothing) {
    std::vector<uint8_t> data(4000, 'x');
    TMemoryStream source(data), packed;
    StreamFunc().CompressStream(source, packed);
    // Removes the four-byte checksum and the last byte of the deflated data.
    std::vector<uint8_t> truncated(packed.Bytes().begin(), packed.Bytes().end() - 5);
    std::vector<uint8_t> badChecksum = packed.Bytes();
    // All 4000 bytes inflate before this mismatch is found, so output already produced must be
    // dropped.
    badChecksum.back() ^= 1;
    const std::vector<std::vector<uint8_t>> inputs = {
        {}, {'P', 'Z', 'Z', 0, 1, 2, 3}, {0x78, 0x9C}, truncated, badChecksum};
    for (const auto& input : inputs) {
        TMemoryStream in(input), out(std::vector<uint8_t>{1, 2, 3});
        EXPECT_NO_THROW(StreamFunc().DecompressStream(in, out));
        EXPECT_EQ(out.Size(), 0) << input.size();
        EXPECT_EQ(out.Position(), 0);
    }
}

TEST(StreamFunc, DecompressInPlace) {
    TMemoryStream s(std::vector<uint8_t>(1000, 'q'));
    // Source and destination are one object, so the input must be taken in before the output
    // replaces it.
    StreamFunc().CompressStream(s, s);
    EXPECT_LT(s.Size(), 1000);
    StreamFunc().DecompressStream(s, s);
    EXPECT_EQ(s.Bytes(), std::vector<uint8_t>(1000, 'q'));
}

// n zero bytes as one zlib stream, deflated a megabyte at a time.
std::vector<uint8_t> DeflatedZeros(size_t n, int level) {
    constexpr size_t kMB = 1 << 20;
    std::vector<uint8_t> zeros(kMB), out(kMB), packed;
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, level), Z_OK);
    // There is no loop condition, so n = 0 still makes one pass and closes the stream with
    // Z_FINISH.
    for (size_t left = n;;) {
        const size_t step = std::min(left, kMB);
        left -= step;
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(step);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        // A full output buffer may mean that more is pending, so deflate runs again on the same
        // input; the last step also repeats until Z_STREAM_END, without which the end of the
        // stream could be cut off.
        do {
            z.next_out = out.data();
            z.avail_out = kMB;
            rc = deflate(&z, flush);
            packed.insert(packed.end(), out.data(), out.data() + (kMB - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (left == 0) break;
    }
    deflateEnd(&z);
    return packed;
}

// Real package bodies can be a few hundred MB; the inflation limit must not
// refuse them.
TEST(StreamFunc, DecompressesLargeBodies) {
    constexpr size_t kSize = size_t(256) << 20;
    // The size equals the 256 MB cap of InflateLimit, so a body that just reaches the cap must
    // still inflate.
    TMemoryStream source(DeflatedZeros(kSize, 1)), dest;
    StreamFunc().DecompressStream(source, dest);
    ASSERT_EQ(dest.Size(), static_cast<int64_t>(kSize));
    EXPECT_EQ(dest.Bytes()[kSize - 1], 0);
}

TEST(StreamFunc, InflationStopsAtItsLimit) {
    constexpr uint64_t kMB = 1 << 20;
    // The limit is 1000 times the compressed size, at least 1 MB and at most 256 MB. 1000 bytes
    // would give 1000000, below 1048576, so the lower bound applies; 268435 bytes already get the
    // full cap of 268435456 although the product is 268435000.
    struct Limit {
        uint64_t Compressed, Inflated;
    } limits[] = {{0, kMB},
                  {1000, kMB},
                  {2000, 2000000},
                  {268434, 268434000},
                  {268435, 256 * kMB},
                  {uint64_t(1) << 40, 256 * kMB}};
    for (const auto& l : limits)
        EXPECT_EQ(InflateLimit(l.Compressed), l.Inflated) << l.Compressed;

    // Zeros at the best level come near zlib's own ratio of about 1030:1.
    struct Case {
        size_t Size;
        bool Inflates;
    } cases[] = {{kMB, true}, {10 * kMB, false}};
    // 10 MB of zeros pack to about 10200 bytes, which allows some 10.2 million bytes, less than
    // the 10485760 needed; 1 MB is covered by the lower bound.
    for (const auto& c : cases) {
        const std::vector<uint8_t> packed = DeflatedZeros(c.Size, 9);
        TMemoryStream source(packed), dest(std::vector<uint8_t>{1});
        StreamFunc().DecompressStream(source, dest);
        EXPECT_EQ(dest.Size(), c.Inflates ? int64_t(c.Size) : 0) << c.Size << " from " << packed.size();
        std::vector<uint8_t> out{1};
        EXPECT_EQ(InflateBuffer(packed.data(), packed.size(), out), c.Inflates) << c.Size;
        EXPECT_EQ(out.size(), c.Inflates ? c.Size : 0);
    }
}

} // namespace
