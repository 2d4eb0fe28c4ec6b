/*
 * Keeps a cut's knob templates in a file beside the puzzle's save, and takes them back only when
 * they are those the same inputs would make. PhotoCutTemplates tries the file through
 * ReadPhotoCutCache; on a miss it generates the templates and writes PhotoCutCacheBytes over the
 * file. Writer and reader share PhotoCutCacheKey, so another picture, grid, size, seed or
 * generator version makes an old file a miss, not an error. The reader goes from cheap checks to
 * dear ones: header, key, checksum, parsing, then the shape of each template.
 */
#include "game/PhotoCutCache.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "pieces/TemplateGenerator.h"
#include "platform/Streams.h"

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[4] = {'V', 'J', 'C', 'T'};
constexpr size_t kKeyAt = 8, kSumAt = 40, kLibraryAt = 72;

// Written by shifts, lowest byte first, so that the key does not depend on the machine's byte
// order: 0x0102 becomes 02 01 and six zeros.
void PutU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Whether the library is what the generator makes for options: its one grid
// size, n horizontal templates then n vertical ones of the cell's side,
// across at most the 8-bit extent, with codes covering their rows.
bool FitsTheCut(const TQXJigsawPieceCollection& library, const TTemplateGeneratorOptions& options) {
    // The test for exactly one grid size also guards the GridSizes[0] below.
    if (library.GridSizes != options.GridSizes || options.GridSizes.size() != 1) return false;
    const TGridSize cell = options.GridSizes[0];
    const int n = TemplatesPerOrientation(options, cell);
    if (n <= 0 || library.TemplateCount() != 2 * n) return false;
    for (int i = 0; i < library.TemplateCount(); ++i) {
        const TQXPieceTemplate& t = library.Template(i);
        const bool vertical = i >= n;
        // along is the side that must equal the cell's, across the one the knob shape leaves free.
        // For cells of 157 x 120 a horizontal template must be 157 wide and a vertical one 120
        // high.
        const int along = vertical ? t.Height : t.Width, across = vertical ? t.Width : t.Height;
        if (t.Vertical != vertical || t.GridIndex != 0 || along != (vertical ? cell.Height : cell.Width) ||
            across < 2 || across > 254 || across % 2 != 0)
            return false;
        for (int k = 0; k < 2; ++k) {
            const std::vector<uint8_t>& code = t.ImageData[size_t(k)];
            if (code.empty() || t.ImageSize[size_t(k)] != int32_t(code.size()) ||
                !TemplateCodesCoverRows(code, t.Width, t.Height))
                return false;
        }
    }
    return true;
}

} // namespace

TSha256Digest PhotoCutCacheKey(const TPhotoCutInputs& inputs) {
    // Each number goes in as eight bytes and the picture hash at its fixed length, so two
    // different sets of inputs cannot run together into the same text.
    std::vector<uint8_t> text = {'c', 'u', 't', kPhotoCutCacheVersion};
    PutU64(text, kKnobGeneratorVersion);
    text.insert(text.end(), inputs.PictureHash.begin(), inputs.PictureHash.end());
    for (const int64_t v :
         {int64_t(inputs.Grid.Columns), int64_t(inputs.Grid.Rows), int64_t(inputs.Size.Width),
          int64_t(inputs.Size.Height), int64_t(inputs.Size.CellWidth), int64_t(inputs.Size.CellHeight)})
        PutU64(text, uint64_t(v));
    PutU64(text, inputs.Seed);
    PutU64(text, kPhotoTemplatesPerOrientation);
    return Sha256(text.data(), text.size());
}

std::vector<uint8_t> PhotoCutCacheBytes(const TPhotoCutInputs& inputs,
                                        const TQXJigsawPieceCollection& templates) {
    TMemoryStream library;
    templates.SaveToStream(library);
    // The vector starts zeroed, which leaves bytes 6 and 7 at the 0 that the reader insists on.
    std::vector<uint8_t> out(kLibraryAt);
    std::memcpy(out.data(), kMagic, 4);
    out[4] = kPhotoCutCacheVersion;
    out[5] = uint8_t(kKnobGeneratorVersion);
    const TSha256Digest key = PhotoCutCacheKey(inputs);
    std::copy(key.begin(), key.end(), out.begin() + kKeyAt);
    const TSha256Digest sum = Sha256(library.Memory(), size_t(library.Size()));
    std::copy(sum.begin(), sum.end(), out.begin() + kSumAt);
    out.insert(out.end(), library.Bytes().begin(), library.Bytes().end());
    return out;
}

bool ReadPhotoCutCache(const std::vector<uint8_t>& bytes, const TPhotoCutInputs& inputs,
                       TQXJigsawPieceCollection& templates) {
    // The lower bound must come first: the header, key and checksum tests below read up to
    // kLibraryAt without asking again.
    if (bytes.size() < kLibraryAt || bytes.size() > kMaxPhotoCutCacheBytes) return false;
    if (std::memcmp(bytes.data(), kMagic, 4) != 0 || bytes[4] != kPhotoCutCacheVersion ||
        bytes[5] != uint8_t(kKnobGeneratorVersion) || bytes[6] != 0 || bytes[7] != 0)
        return false;
    const TSha256Digest key = PhotoCutCacheKey(inputs);
    if (!std::equal(key.begin(), key.end(), bytes.begin() + kKeyAt)) return false;
    const TSha256Digest sum = Sha256(bytes.data() + kLibraryAt, bytes.size() - kLibraryAt);
    if (!std::equal(sum.begin(), sum.end(), bytes.begin() + kSumAt)) return false;
    if (inputs.Size.CellWidth < 1 || inputs.Size.CellWidth > kMaxPhotoCellSide ||
        inputs.Size.CellHeight < 1 || inputs.Size.CellHeight > kMaxPhotoCellSide)
        return false;
    TQXJigsawPieceCollection library;
    try {
        TMemoryStream stream(std::vector<uint8_t>(bytes.begin() + kLibraryAt, bytes.end()));
        library.LoadFromStream(stream);
        // Bytes left over after a library that parsed mean the file is not what SaveToStream
        // wrote, even though its checksum matches.
        if (stream.Remaining() != 0) return false;
    } catch (const std::exception&) {
        return false; // a stream, template or allocation error: made again
    }
    if (!FitsTheCut(library, PhotoCutTemplateOptions(inputs.Size, inputs.Grid, inputs.Seed))) return false;
    // Moved over only after the last check, from a local library, so a load that fails halfway
    // cannot leave the caller with half a set.
    templates.GridSizes = std::move(library.GridSizes);
    templates.Templates = std::move(library.Templates);
    return true;
}

void PhotoCutTemplates(TQXJigsawPieceCollection& templates, const std::string& folder,
                       const TPhotoCutInputs& inputs) {
    const fs::path file = fs::path(folder) / kPhotoCutCacheName;
    if (!folder.empty()) {
        std::error_code ec;
        // The error code makes a missing file an ordinary miss, and asking the size first keeps an
        // oversized file out of memory.
        const uintmax_t size = fs::file_size(file, ec);
        if (!ec && size <= kMaxPhotoCutCacheBytes) {
            try {
                if (ReadPhotoCutCache(ReadFileBytes(file.string()), inputs, templates)) return;
            } catch (const EStreamError&) {
                // unreadable: made again, and written over
            }
        }
    }
    // Outside the try: a failure to generate reaches the caller, while a failure to write the
    // cache below is swallowed.
    GenerateTemplateLibrary(templates, PhotoCutTemplateOptions(inputs.Size, inputs.Grid, inputs.Seed));
    if (folder.empty()) return;
    try {
        const std::vector<uint8_t> bytes = PhotoCutCacheBytes(inputs, templates);
        WriteFileAtomically(file.string(), bytes.data(), bytes.size());
    } catch (const std::exception&) {
        // a full disk or a folder of another's: the next resume makes them again
    }
}
