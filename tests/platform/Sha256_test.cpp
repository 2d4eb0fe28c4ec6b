/*
 * Checks SHA-256 over memory, over a stream of pieces and over a file. Known digests pin down the
 * one-call form, the incremental hasher must agree with them however the input is cut, and the
 * file form must agree with the one-call form on the same bytes.
 */
#include "platform/Sha256.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Streams.h"

namespace {

TEST(Sha256, KnownDigests) {
    const struct {
        std::string Input;
        const char* Hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the padding needs a second block
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input.substr(0, 10));
        EXPECT_EQ(DigestHex(Sha256(c.Input.data(), c.Input.size())), c.Hex);
        // fed in uneven pieces, the same digest
        TSha256 h;
        // The step uses the old n before n changes, so no byte is skipped. Pieces run 1, 4, 13,
        // 40, 24, 73 and so on, at most 97 bytes, so they start and end off block boundaries.
        // Empty input goes straight to Finish.
        for (size_t at = 0, n = 1; at < c.Input.size(); at += n, n = n * 3 % 97 + 1)
            h.Update(c.Input.data() + at, std::min(n, c.Input.size() - at));
        EXPECT_EQ(DigestHex(h.Finish()), c.Hex);
    }
}

TEST(Sha256, OfFileMatchesOfBytesAndMissingFileThrows) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("velmora-sha256-" + std::to_string(getpid()) + ".bin"))
            .string();
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    WriteFileAtomically(path, bytes.data(), bytes.size());
    EXPECT_EQ(Sha256OfFile(path), Sha256(bytes.data(), bytes.size()));
    std::filesystem::remove(path);
    // The same path that worked above is now gone, so only the missing file can cause the throw.
    EXPECT_THROW(Sha256OfFile(path), EFOpenError);
}

} // namespace
