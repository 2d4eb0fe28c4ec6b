// What the writer derives from the pictures: thumbnail, template subset,
// stored games, picture layouts and piece shapes.
#include "package/uExecData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "package/PackageCodecs.h"
#include "package/PackageIO.h"
#include "pieces/PieceCountRange.h"
#include "pieces/uQXJigsawCreator.h"
#include "pieces/uSprCreator2.h"
#include "platform/DataPaths.h"
#include "platform/ImageCodec.h"

using namespace PackageIO;

namespace {

// A picture that does not decode names itself: the package may hold many.
TBitmap32 DecodePicture(const TPictureRecord& picture) {
    try {
        // Decoding is done anew on each call and nothing is cached, so callers that need both the
        // size and the pixels keep the returned bitmap.
        return DecodeImage(picture.Data.Memory(), static_cast<size_t>(picture.Data.Size()),
                           kMaxPicturePixels);
    } catch (const EImageError& e) {
        // The type stays EImageError, so handlers for image failures still match. Other exceptions
        // pass through without the picture's name.
        throw EImageError("picture " + std::to_string(picture.ID) + " \"" + picture.Name + "\": " + e.what());
    }
}

// A picture with no bytes (a package can carry one) is left out of
// everything the writer derives from the pictures.
bool IsEmptyPicture(const TPictureRecord& picture) {
    return picture.Data.Size() == 0;
}

// Writes one 40-byte piece record: four edge bytes at 0..3, eight 32-bit fields at 4..35, then
// three single bytes at 36..38. Byte 39 stays zero from the initialiser.
void PutRecord(TStream& s, const TPiece& p) {
    uint8_t r[40] = {};
    r[0] = p.LeftShape;
    r[1] = p.TopShape;
    r[2] = p.RightShape;
    r[3] = p.BottomShape;
    PutI32(r + 4, p.X);
    PutI32(r + 8, p.Y);
    PutI32(r + 12, p.HomeX);
    PutI32(r + 16, p.HomeY);
    PutI32(r + 20, p.StartX);
    PutI32(r + 24, p.StartY);
    PutI32(r + 28, p.Width);
    PutI32(r + 32, p.Height);
    r[36] = p.Rotation;
    r[37] = p.StartRotation;
    r[38] = p.Joined ? 1 : 0;
    s.WriteBuffer(r, 40);
}

} // namespace

// A picture without a range of its own takes the project's PieceScale. With both ends at 2 or more
// the factor is computed from the decoded picture, so such a call costs a full decode.
float TJigsawProject2::PieceScaleOf(uint32_t pictureID) const {
    const TPieceRange* range = FindPieceRange(pictureID);
    if (!range) return PieceScale;
    if (range->Min >= 2 && range->Max >= 2) {
        const TPictureRecord* picture = FindPicture(pictureID);
        if (!picture || IsEmptyPicture(*picture)) return PieceScale;
        TBitmap32 bitmap = DecodePicture(*picture);
        // The bitmap's own size also serves as the area here, so the factor does not depend on
        // window mode or skin. BuildPreview passes the current play area instead.
        return ScaleForPieceCount(range->Min, range->Max, bitmap.Width(), bitmap.Height(), bitmap.Width(),
                                  bitmap.Height())
            .Scale;
    }
    if (range->Min == 0 && range->Max == 50) return 4.0f;
    // Ranges with both ends at 2 or more have already returned, so this catches a Min above 100
    // only when Max is below 2, such as 200 and 0.
    if (range->Min > 100) return 2.0f;
    return PieceScale;
}

int TJigsawProject2::LevelOf(uint32_t pictureID) const {
    // The project-wide range counts only while no picture has a range. Once one exists, a picture
    // without its own gets level 0.
    if (PieceRanges.empty()) return LevelOfProjectRange({NumPiecesMin, NumPiecesMax});
    const TPieceRange* range = FindPieceRange(pictureID);
    return range ? LevelOfPictureRange({range->Min, range->Max}) : 0;
}

void TJigsawProject2::BuildPreview() {
    if (Pictures.empty()) return;
    const TPictureRecord* first = nullptr;
    for (const auto& p : Pictures)
        if (IsPuzzlePictureID(p->ID)) {
            first = p.get();
            break;
        }
    // With no puzzle picture the existing thumbnail and grid stay as they are, while a first
    // puzzle picture without bytes clears both.
    if (!first) return;
    if (IsEmptyPicture(*first)) {
        PreviewImage.SetSize(0, 0);
        PreviewColumns = PreviewRows = 0;
        return;
    }
    TBitmap32 picture = DecodePicture(*first);
    int w = picture.Width(), h = picture.Height();
    double scale = 1.0;
    int tw = w, th = h;
    // Shrinks in steps of 5 percent until both sides round to below 64. An 800 x 600 picture takes
    // 50 steps and ends at 62 x 46. A 64 x 64 picture is kept at full size, since only a side
    // above 64 starts the loop.
    if (w > 64 || h > 64) {
        do {
            scale *= 0.95;
            tw = static_cast<int>(std::nearbyint(w * scale));
            th = static_cast<int>(std::nearbyint(h * scale));
        } while (tw >= 64 || th >= 64);
    }
    picture.Resampler = TResamplerKind::rkLinear;
    PreviewImage.SetSize(0, 0);
    if (tw == w && th == h)
        PreviewImage = picture;
    else
        picture.ResampleTo(PreviewImage, tw, th);
    PreviewImage.ResetAlpha(255);
    PreviewColumns = PreviewRows = 0;
    if (const TPieceRange* range = FindPieceRange(first->ID)) {
        int32_t aw, ah;
        CurrentPlayArea(aw, ah);
        // The grid is worked out from the full picture size, not from the thumbnail's.
        TPieceCountScale grid = ScaleForPieceCount(range->Min, range->Max, w, h, aw, ah);
        PreviewColumns = grid.Columns;
        PreviewRows = grid.Rows;
    }
}

void TJigsawProject2::BuildTemplateBlock() {
    std::string file = TemplateLibraryFile.empty() ? FindDataFile("all.qxjc") : TemplateLibraryFile;
    std::error_code ec;
    // Without a library the package keeps the templates it has.
    if (!std::filesystem::is_regular_file(file, ec)) return;
    TQXJigsawPieceCollection library;
    library.LoadFromFile(file);
    std::vector<int> stored;
    for (const auto& p : Pictures) {
        // Skips IDs whose low 16 bits are zero, the form NewPictureID gives wallpapers: 0x00030000
        // is skipped, 0x00000003 is used.
        if ((p->ID & 0xFFFF) == 0 || IsEmptyPicture(*p)) continue;
        library.SourcePicture = DecodePicture(*p);
        // Every level is tried, not just the one LevelOf gives, so the block also serves a picture
        // whose piece range changes later.
        for (int level = 0; level <= 5; ++level) {
            library.SetDifficulty(level);
            library.FitPicture();
            int g = library.GridIndex;
            // A negative index means no grid to store. Several levels or pictures can land on the
            // same grid, which is listed once.
            if (g >= 0 && std::find(stored.begin(), stored.end(), g) == stored.end()) stored.push_back(g);
        }
    }
    TMemoryStream block;
    library.SaveToStream(block, stored);
    // Sizes are compared first, so memcmp runs only on blocks of equal, non-zero length.
    bool changed = block.Size() != PieceTemplates.Size() ||
                   (block.Size() > 0 && std::memcmp(block.Memory(), PieceTemplates.Memory(),
                                                    static_cast<size_t>(block.Size())) != 0);
    // With an identical block the template indexes still hold, so shapes, layouts and the stored
    // game can stay.
    if (!changed) return;
    PieceTemplates.Clear();
    WRaw(PieceTemplates, block);
    PieceTemplates.SetPosition(0);
    // Stored pieces name templates by their index in the package's block:
    // with a new block they are made again, so no record names a template
    // the package does not carry.
    if (!PieceShapes.empty()) {
        // The list must be emptied first: BuildPieceShapes returns at once when it already holds
        // one entry per puzzle picture.
        PieceShapes.clear();
        BuildPieceShapes();
    }
    PictureLayouts.clear();
    if (StoredGame.Columns > 0 || StoredGame.Rows > 0) {
        // The stored game is only emptied and flagged here, not made again on the spot.
        StoredGame.Columns = StoredGame.Rows = 0;
        StoredGame.Data.Clear();
        FRegenerateStoredGame = true;
    }
}

// Fills the collection from the package's template block and applies the project's edge and shade
// settings. False means there is nothing to cut with: a block under 4 bytes or one without grid
// sizes.
bool TJigsawProject2::LoadTemplates(TQXJigsawPieceCollection& collection) const {
    if (PieceTemplates.Size() < 4) return false;
    // Reading moves a stream's position, so a copy is read and PieceTemplates stays untouched in
    // this const method.
    TMemoryStream copy;
    WRaw(copy, PieceTemplates);
    copy.SetPosition(0);
    collection.LoadFromStream(copy);
    collection.SolidEdges = SolidEdges;
    collection.ShadeLevel = ShadeLevel;
    return !collection.GridSizes.empty();
}

// Cuts the picture and writes its pieces row by row through PutRecord, so an 8 x 6 grid gives 48
// records or 1920 bytes. On false the three outputs are left as they were.
bool TJigsawProject2::GenerateLayout(const TPictureRecord& picture, int32_t& columns, int32_t& rows,
                                     TMemoryStream& records) {
    if (IsEmptyPicture(picture)) return false;
    TJigsawSpriteCreator creator(DecodePicture(picture));
    if (!LoadTemplates(creator.Templates())) return false;
    int32_t aw, ah;
    CurrentPlayArea(aw, ah);
    creator.PlayArea = TRect{0, 0, aw, ah};
    creator.RotationOff = NoRotation;
    creator.Difficulty = static_cast<uint16_t>(LevelOf(picture.ID));
    creator.Generate();
    columns = creator.Columns();
    rows = creator.Rows();
    records.Clear();
    for (const auto& row : creator.Pieces())
        for (const TPiece& piece : row)
            PutRecord(records, piece);
    records.SetPosition(0);
    return true;
}

void TJigsawProject2::GenerateStoredGame() {
    const TPictureRecord* picture = nullptr;
    // A sole picture is taken without looking at its ID; among several, the first with a puzzle ID
    // is used.
    if (Pictures.size() == 1) {
        picture = Pictures[0].get();
    } else {
        for (const auto& p : Pictures)
            if (IsPuzzlePictureID(p->ID)) {
                picture = p.get();
                break;
            }
    }
    if (!picture) return;
    int32_t columns = 0, rows = 0;
    if (!GenerateLayout(*picture, columns, rows, StoredGame.Data)) return;
    StoredGame.Columns = columns;
    StoredGame.Rows = rows;
    StoredGame.Extension = 0;
}

// Appends to PictureLayouts without emptying it, so a second run over a filled list would add
// duplicates.
void TJigsawProject2::GeneratePictureLayouts() {
    for (const auto& range : PieceRanges) {
        if (!range->StoreLayout) continue;
        const TPictureRecord* picture = FindPicture(range->PictureID);
        if (!picture || IsEmptyPicture(*picture)) continue;
        auto layout = std::make_unique<TPictureLayout>();
        layout->PictureID = range->PictureID;
        // Empty pictures were skipped above, so false here means the templates cannot be loaded.
        // That would hold for the remaining pictures too, hence the return.
        if (!GenerateLayout(*picture, layout->Columns, layout->Rows, layout->Data)) return;
        PictureLayouts.push_back(std::move(layout));
    }
}

void TJigsawProject2::BuildPieceShapes() {
    int32_t n = PuzzlePictureCount();
    // Matching counts are taken as complete, which keeps shapes that came with the package.
    if (n == 0 || static_cast<int32_t>(PieceShapes.size()) == n) return;
    TQXJigsawPieceCollection collection;
    // The shapes are cut from the package's own templates; without them
    // there is nothing to cut with.
    if (!LoadTemplates(collection)) return;
    PieceShapes.clear();
    for (const auto& p : Pictures) {
        if (!IsPuzzlePictureID(p->ID)) continue;
        auto list = std::make_unique<TPieceShapeList>();
        list->PictureID = p->ID;
        if (IsEmptyPicture(*p)) {
            // An empty list keeps one list per picture.
            PieceShapes.push_back(std::move(list));
            continue;
        }
        collection.SourcePicture = DecodePicture(*p);
        // Picture and level must be set before FitPicture chooses the grid, and BuildPieces then
        // cuts with that choice.
        collection.SetDifficulty(LevelOf(p->ID));
        collection.FitPicture();
        collection.BuildPieces();
        for (int i = 0; i < collection.PieceCount(); ++i) {
            const TQXPuzzlePieceItem& item = collection.Piece(i);
            // Adding 1 maps a template index of -1 to 0 and keeps real indexes above it. Left -1,
            // top 2, right 0 and bottom 5 become the bytes 0, 3, 1, 6, packed as 0x06010300.
            uint32_t left = uint8_t(item.LeftTemplate + 1), top = uint8_t(item.TopTemplate + 1);
            uint32_t right = uint8_t(item.RightTemplate + 1), bottom = uint8_t(item.BottomTemplate + 1);
            list->Shapes.push_back(left | (top << 8) | (right << 16) | (bottom << 24));
        }
        PieceShapes.push_back(std::move(list));
    }
}
