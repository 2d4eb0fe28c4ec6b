// The counted readers and the zlib reader on arbitrary bytes. The input is a
// list of operations: a byte picks one, and what follows is its data. A read
// takes exactly what its count says or fails with the stream read error; an
// inflated body compresses and inflates back to itself.
#include "framework/uQXStreamFunc.h"

#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckInflate(const TMemoryStream& packed) {
    const auto& f = StreamFunc();
    TMemoryStream body;
    f.DecompressStream(packed, body);
    Check(body.Position() == 0);
    // In place gives the same bytes.
    TMemoryStream same(packed.Bytes());
    f.DecompressStream(same, same);
    Check(same.Bytes() == body.Bytes());
    if (body.Size() == 0) return;
    TMemoryStream again, back;
    f.CompressStream(body, again);
    f.DecompressStream(again, back);
    // Compressed better than the input was, a body can pass the inflation
    // limit of its new size; then it is refused as any bomb.
    if (uint64_t(body.Size()) > InflateLimit(uint64_t(again.Size()))) {
        Check(back.Size() == 0);
        return;
    }
    Check(back.Bytes() == body.Bytes());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& f = StreamFunc();
    TMemoryStream in(std::vector<uint8_t>(data, data + size));
    try {
        while (in.Remaining() > 0) {
            const uint8_t op = f.ReadByte(in);
            const int64_t start = in.Position();
            switch (op % 4) {
            case 0: {
                std::string text = "old";
                f.ReadString(in, text);
                const int64_t n = int64_t(text.size());
                Check(in.Position() == start + 4 + n);
                if (n > 0) Check(std::memcmp(text.data(), data + start + 4, size_t(n)) == 0);
                break;
            }
            case 1: {
                const int32_t count = f.ReadInteger(in);
                std::string text = "old";
                f.ReadChars(in, count, text);
                Check(int64_t(text.size()) == (count > 0 ? count : 0));
                Check(in.Position() == start + 4 + int64_t(text.size()));
                break;
            }
            case 2: {
                TMemoryStream block(std::vector<uint8_t>{1, 2, 3});
                f.ReadStream(block, in);
                Check(block.Position() == 0);
                Check(in.Position() == start + 4 + block.Size());
                if (block.Size() > 0)
                    Check(std::memcmp(block.Memory(), data + start + 4, size_t(block.Size())) == 0);
                break;
            }
            default: {
                // The rest of the input is one zlib body.
                CheckInflate(TMemoryStream(std::vector<uint8_t>(data + start, data + size)));
                return 0;
            }
            }
        }
    } catch (const EReadError&) {
    }
    return 0;
}
