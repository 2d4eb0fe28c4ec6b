/*
 * Converts piece records between three forms: the 40 stored bytes, TJigsawPieceRecord and the live
 * TPiece. Bytes become records through DecodePieceRecords and reach a piece through ApplyRecord;
 * RecordFromPiece and EncodePieceRecords go the other way. The read offsets and the write order
 * describe the same layout, so a change to one needs the same change to the other.
 */
#include "package/uJigsawDataType.h"

namespace {

// Joins the bytes lowest first on any machine: 2C 01 00 00 gives 300. Each byte is made unsigned
// before its shift, so a top byte of 80 or more cannot overflow a signed int.
int32_t I32At(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

void PutI32(std::vector<uint8_t>& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(u >> (8 * i)));
}

} // namespace

// Nothing is checked here: the caller must have 40 readable bytes at p.
TJigsawPieceRecord ReadPieceRecord(const uint8_t* p) {
    TJigsawPieceRecord r;
    r.LeftShape = p[0];
    r.TopShape = p[1];
    r.RightShape = p[2];
    r.BottomShape = p[3];
    r.X = I32At(p + 4);
    r.Y = I32At(p + 8);
    r.HomeX = I32At(p + 12);
    r.HomeY = I32At(p + 16);
    r.StartX = I32At(p + 20);
    r.StartY = I32At(p + 24);
    r.Width = I32At(p + 28);
    r.Height = I32At(p + 32);
    r.Rotation = p[36];
    r.StartRotation = p[37];
    r.Joined = p[38];
    return r;
}

void WritePieceRecord(const TJigsawPieceRecord& r, std::vector<uint8_t>& out) {
    out.insert(out.end(), {r.LeftShape, r.TopShape, r.RightShape, r.BottomShape});
    // Eight numbers of 4 bytes fill offsets 4 to 35, between the four shape bytes and the four
    // closing bytes.
    for (int32_t v : {r.X, r.Y, r.HomeX, r.HomeY, r.StartX, r.StartY, r.Width, r.Height})
        PutI32(out, v);
    out.insert(out.end(), {r.Rotation, r.StartRotation, r.Joined, uint8_t(0)});
}

TJigsawArrayData DecodePieceRecords(const uint8_t* data, size_t size, int64_t count) {
    // Dividing the size avoids the overflow that multiplying count could cause. A block of 100
    // bytes holds two whole records: a count of 3 throws, and a count of 2 leaves the last 20
    // bytes unread.
    if (count < 0 || uint64_t(count) > size / kJigsawRecordSize) throw EJigsawFileError();
    TJigsawArrayData records;
    records.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        records.push_back(ReadPieceRecord(data + i * kJigsawRecordSize));
    return records;
}

std::vector<uint8_t> EncodePieceRecords(const TJigsawArrayData& records) {
    std::vector<uint8_t> out;
    out.reserve(records.size() * kJigsawRecordSize);
    for (const auto& r : records)
        WritePieceRecord(r, out);
    return out;
}

TJigsawPieceRecord RecordFromPiece(const TPiece& p) {
    TJigsawPieceRecord r;
    r.LeftShape = p.LeftShape;
    r.TopShape = p.TopShape;
    r.RightShape = p.RightShape;
    r.BottomShape = p.BottomShape;
    r.X = p.X;
    r.Y = p.Y;
    r.HomeX = p.HomeX;
    r.HomeY = p.HomeY;
    r.StartX = p.StartX;
    r.StartY = p.StartY;
    r.Width = p.Width;
    r.Height = p.Height;
    r.Rotation = p.Rotation;
    r.StartRotation = p.StartRotation;
    r.Joined = p.Joined ? 1 : 0;
    return r;
}

void ApplyRecord(const TJigsawPieceRecord& r, TPiece& p) {
    p.LeftShape = r.LeftShape;
    p.TopShape = r.TopShape;
    p.RightShape = r.RightShape;
    p.BottomShape = r.BottomShape;
    p.X = r.X;
    p.Y = r.Y;
    p.HomeX = r.HomeX;
    p.HomeY = r.HomeY;
    p.StartX = r.StartX;
    p.StartY = r.StartY;
    p.Width = r.Width;
    p.Height = r.Height;
    p.Rotation = r.Rotation;
    p.StartRotation = r.StartRotation;
    // Any nonzero byte means joined; RecordFromPiece turns it back into 1.
    p.Joined = r.Joined != 0;
}
