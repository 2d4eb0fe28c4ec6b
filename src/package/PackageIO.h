// Small checked helpers shared by the package readers and writers: explicit
// little-endian fields, forward skips that refuse to move backwards (a
// negative size would otherwise loop a reader for ever), and counts checked
// against the bytes left before anything is allocated.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "framework/uQXStreamFunc.h"
#include "platform/Streams.h"

namespace PackageIO {

inline uint8_t U8(TStream& s) {
    return StreamFunc().ReadByte(s);
}
inline uint16_t U16(TStream& s) {
    return StreamFunc().ReadWord(s);
}
inline int32_t I32(TStream& s) {
    return StreamFunc().ReadInteger(s);
}
inline uint32_t U32(TStream& s) {
    return StreamFunc().ReadUInt32(s);
}

// An i32 inside a fixed block, read and written in place.
inline int32_t BlockI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void PutI32(uint8_t* p, int32_t v) {
    std::memcpy(p, &v, 4);
}

inline void W8(TStream& s, uint8_t v) {
    StreamFunc().WriteByte(v, s);
}
inline void W16(TStream& s, uint16_t v) {
    StreamFunc().WriteWord(v, s);
}
inline void W32(TStream& s, int32_t v) {
    StreamFunc().WriteInteger(v, s);
}
inline void WU32(TStream& s, uint32_t v) {
    StreamFunc().WriteUInt32(v, s);
}
inline void WBool(TStream& s, bool v) {
    W8(s, v ? 1 : 0);
}

// A count of items of itemSize bytes each that cannot fit in what is left
// of the stream is a truncated stream.
inline void CheckFits(TStream& s, int64_t count, int64_t itemSize = 1) {
    if (count < 0 || count > s.Remaining() / (itemSize > 0 ? itemSize : 1)) throw EReadError();
}

// Moves forward by n bytes (n < 0 is a corrupt size); past the end is
// allowed, the next read then fails.
inline void Skip(TStream& s, int64_t n) {
    if (n < 0) throw EReadError();
    if (n > 0) s.Seek(n, TSeekOrigin::soCurrent);
}

// Extension trailer: i32 E then E skipped bytes; returns E. A negative E
// skips nothing.
inline int32_t Ext(TStream& s) {
    int32_t e = I32(s);
    if (e > 0) Skip(s, e);
    return e;
}

inline std::string Str(TStream& s) {
    std::string text;
    StreamFunc().ReadString(s, text);
    return text;
}
inline void WStr(TStream& s, const std::string& text) {
    StreamFunc().WriteString(text, s);
}

// n raw bytes into dest (emptied first); n <= 0 leaves it empty.
inline void Bytes(TStream& s, int64_t n, TMemoryStream& dest) {
    dest.Clear();
    if (n <= 0) return;
    CheckFits(s, n);
    dest.SetSize(n);
    s.ReadBuffer(dest.Memory(), n);
    dest.SetPosition(0);
}
// Counted block: i32 n then n bytes.
inline void Block(TStream& s, TMemoryStream& dest) {
    Bytes(s, I32(s), dest);
}
inline void WBlock(TStream& s, const TMemoryStream& block) {
    W32(s, static_cast<int32_t>(block.Size()));
    if (block.Size() > 0) s.WriteBuffer(block.Memory(), block.Size());
}
inline void WRaw(TStream& s, const TMemoryStream& block) {
    if (block.Size() > 0) s.WriteBuffer(block.Memory(), block.Size());
}

} // namespace PackageIO
