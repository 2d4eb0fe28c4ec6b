/*
 * Checks the run-length coding of 32-bit pixel words and the starting state of a piece record.
 * Zero words are coded as a count followed by 0, other words as a count followed by the words
 * themselves, so the decoder tells the runs apart by the word after the count. The tests go from
 * fixed images through a byte tail and random round trips to missing buffers and damaged input.
 * Sizes passed to the codec are in bytes, though the runs count words.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "pieces/uQXJigsawTypes.h"
#include "pieces/uRLE.h"

namespace {

// Copies with memcpy because the bytes need not be aligned for words; a remainder under four bytes
// is dropped.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> w(bytes.size() / 4);
    std::memcpy(w.data(), bytes.data(), w.size() * 4);
    return w;
}

std::vector<uint32_t> EncodeWords(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> out;
    TRLE::EncodeRuns(words.data(), words.size() * 4, out);
    return Words(out);
}

} // namespace

TEST(RleTest, RunFormatOfKnownImages) {
    const uint32_t A = 0xFF102030, B = 0x80000001, C = 7;
    struct Case {
        std::vector<uint32_t> source, coded;
    } cases[] = {
        {{0, 0, 0, A, B, 0, C}, {3, 0, 2, A, B, 1, 0, 1, C}},
        {{0, 0, 0, 0, 0}, {5, 0}}, // all transparent: n, 0
        {{A, B, C}, {3, A, B, C}}, // no zero: one literal run
        {{0, A, 0, B, 0, C}, {1, 0, 1, A, 1, 0, 1, B, 1, 0, 1, C}},
        {{A, 0, 0}, {1, A, 2, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeWords(c.source), c.coded);
        std::vector<uint32_t> back(c.source.size() + 4, 0xDEADBEEF);
        // Starts at a value no decode can give, which proves that the decoder sets it.
        int32_t out = -1;
        TRLE::DecodeRuns(c.coded.data(), back.data(), out, int32_t(c.coded.size() * 4));
        EXPECT_EQ(out, int32_t(c.source.size() * 4));
        back.resize(c.source.size());
        EXPECT_EQ(back, c.source);
    }
}

TEST(RleTest, TailBytesFollowTheRunsUnchanged) {
    const std::vector<uint8_t> source = {0, 0, 0, 0, 1, 2, 3, 4, 9, 8};
    TRLE codec;
    codec.SetSource(source.data(), int32_t(source.size()));
    codec.Encode();
    // Two whole words code as 1, 0, 1 and the literal, 16 bytes in all; the two bytes left over
    // are too few for a word and follow as they are.
    ASSERT_EQ(codec.CodedSize(), 16 + 2);
    EXPECT_EQ(codec.SourceSize(), 10);
    EXPECT_EQ(codec.Coded()[16], 9);
    EXPECT_EQ(codec.Coded()[17], 8);

    TRLE decoder;
    // The plain size has to be given, as it sizes the buffer the decoder allocates for itself.
    decoder.SetCoded(codec.Coded(), 10, codec.CodedSize());
    ASSERT_TRUE(decoder.OwnsPlain());
    decoder.Decode();
    ASSERT_EQ(decoder.PlainSize(), 10);
    EXPECT_EQ(std::vector<uint8_t>(decoder.Plain(), decoder.Plain() + 10), source);
}

TEST(RleTest, RoundTripOfRandomPieceLikeImages) {
    // A fixed seed gives the same images on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<uint32_t> src(rng() % 600);
        for (size_t i = 0; i < src.size();) {
            size_t run = 1 + rng() % 40;
            bool zero = rng() % 2;
            // Setting the lowest bit keeps a literal word from being zero, which would turn it
            // into part of a zero run.
            for (; run-- && i < src.size(); ++i)
                src[i] = zero ? 0 : (rng() | 1);
        }
        TRLE codec;
        codec.SetSource(src.data(), int32_t(src.size() * 4));
        codec.Encode();
        std::vector<uint32_t> back(src.size());
        int32_t out = 0;
        TRLE::DecodeRuns(codec.Coded(), back.data(), out, codec.CodedSize());
        EXPECT_EQ(out, int32_t(src.size() * 4));
        EXPECT_EQ(back, src);
    }
}

// A null pointer or a zero size is ignored, so the first source is still the one encoded.
TEST(RleTest, MissingOrEmptyBuffersLeaveTheCodecAsItWas) {
    const std::vector<uint32_t> src = {0, 5};
    TRLE codec;
    codec.SetSource(src.data(), 8);
    codec.SetSource(nullptr, 8);
    codec.SetSource(src.data(), 0);
    codec.Encode();
    EXPECT_EQ(Words(std::vector<uint8_t>(codec.Coded(), codec.Coded() + codec.CodedSize())),
              (std::vector<uint32_t>{1, 0, 1, 5}));
    codec.SetCoded(nullptr, 8, 16);
    EXPECT_FALSE(codec.OwnsPlain());

    int32_t out = 123;
    uint32_t word = 0;
    TRLE::DecodeRuns(nullptr, &word, out, 8);
    TRLE::DecodeRuns(src.data(), nullptr, out, 8);
    EXPECT_EQ(out, 123);
}

TEST(RleTest, DecoderNeverReadsOrWritesPastItsBuffers) {
    // A literal run claiming more words than are coded, then a zero run
    // larger than the target.
    const std::vector<uint32_t> truncated = {5, 0xA, 0xB};
    std::vector<uint32_t> target(8, 0xEE);
    int32_t out = 0;
    // The count says 5 but the 12 coded bytes hold only two more words, so decoding stops after 8
    // bytes and target[2] keeps its filler.
    TRLE::DecodeRuns(truncated.data(), target.data(), out, 12, target.size() * 4);
    EXPECT_EQ(out, 8);
    EXPECT_EQ(target[0], 0xAu);
    EXPECT_EQ(target[1], 0xBu);
    EXPECT_EQ(target[2], 0xEEu);

    const std::vector<uint32_t> big = {1000, 0, 1, 9};
    // The limit of 12 bytes cuts the run of 1000 zeros to three words; target[3] must survive.
    TRLE::DecodeRuns(big.data(), target.data(), out, 16, 3 * 4);
    EXPECT_EQ(out, 12);
    EXPECT_EQ(target[2], 0u);
    EXPECT_EQ(target[3], 0xEEu);

    TRLE codec; // an owned decode buffer bounds Decode
    codec.SetCoded(big.data(), 8, 16);
    codec.Decode();
    EXPECT_EQ(codec.PlainSize(), 8);
}

TEST(PieceRecordTest, NewPieceHasTheInitialValues) {
    TPiece p;
    EXPECT_EQ(p.TargetX, -1);
    EXPECT_EQ(p.TargetY, -1);
    EXPECT_TRUE(p.Visible);
    EXPECT_FALSE(p.Joined || p.Marked || p.Selected || p.Rotating || p.AutoMoving);
    for (int r = 0; r < 4; ++r) {
        EXPECT_TRUE(p.Images[size_t(r)].empty());
        EXPECT_EQ(p.ImageSizes[size_t(r)], 0);
        EXPECT_TRUE(p.Shadows[size_t(r)].empty());
    }
    p.Width = 30;
    p.Height = 50;
    // Odd rotation indices swap the sides, so a 30 by 50 piece is 50 wide at index 1 and 30 wide
    // again at index 2.
    EXPECT_EQ(p.ImageWidth(1), 50);
    EXPECT_EQ(p.ImageHeight(3), 30);
    EXPECT_EQ(p.ImageWidth(2), 30);
}
