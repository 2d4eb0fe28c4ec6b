/*
 * Builds player executables as byte images and replaces icons inside Windows ones. A package and
 * its trailer go behind the bare player, and an optional block of extra pictures goes last.
 * Stripping reads that layout backwards from the end of the image, so it must agree with the
 * assembling code and the block writer on each trailer field. The icon part finds the resource
 * section, walks its tree to collect icon leaves and overwrites one leaf in place; its steps share
 * one stream and rely on the position the previous step left.
 */
#include "package/ExeOutput.h"

#include <cstring>
#include <sys/stat.h>

#include "framework/uQXStreamFunc.h"
#include "platform/BmpCodec.h"
#include "platform/JpegCodec.h"

namespace {

// Little-endian: bytes 78 56 34 12 give 0x12345678. The caller must make sure that four bytes
// exist at that position.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

mode_t ExecutableMode() {
    // umask can be read only by setting it, so the old mask is put back at once. A mask of 022
    // gives mode 0755.
    const mode_t mask = umask(0);
    umask(mask);
    return 0777 & ~mask;
}

// Entries deeper than data leaves (depth 7) are not part of any icon branch.
constexpr int kMaxDepth = 8;

} // namespace

// ---- container ----

namespace {

// The extension from the last dot of the file name, in lower case.
std::string LowerExtension(const std::string& fileName) {
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a directory: "/games.v2/player" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = fileName.substr(dot);
    for (char& ch : ext)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return ext;
}

} // namespace

std::vector<uint8_t> BuildExtraImagesBlock(const std::vector<TExtraPicture>& pictures,
                                           const std::function<uint32_t()>& newPictureID) {
    const auto& f = StreamFunc();
    TMemoryStream block;
    f.WriteWord(ExtraImageTags::Start, block);
    for (const TExtraPicture& picture : pictures) {
        f.WriteWord(ExtraImageTags::Image, block);
        f.WriteInteger(static_cast<int32_t>(picture.Data.size()), block);
        // Called once for each picture, in list order, so the IDs follow the order of the
        // pictures.
        f.WriteUInt32(newPictureID(), block);
        f.WriteByte(0, block); // itPicture
        f.WriteByte(picture.Format, block);
        if (!picture.Data.empty()) block.WriteBuffer(picture.Data.data(), int64_t(picture.Data.size()));
    }
    f.WriteWord(ExtraImageTags::End, block);
    f.WriteInteger(0, block);
    // The size is taken before this field is written, so it covers neither itself nor the magic
    // after it. Without pictures it is 2 + 2 + 4 = 8, in a block of 16 bytes.
    f.WriteInteger(static_cast<int32_t>(block.Size()), block);
    f.WriteUInt32(ExtraImagesMagic, block);
    return block.TakeBytes();
}

std::vector<uint8_t> BuildExtraImagesBlock(const std::vector<std::string>& fileNames,
                                           const std::function<uint32_t()>& newPictureID,
                                           const TOtherPictureDecoder& decodeOther) {
    std::vector<TExtraPicture> pictures;
    for (const std::string& name : fileNames) {
        // The extension alone picks the decoder. A file that neither our codecs nor decodeOther
        // takes is skipped without an error, so the block may hold fewer pictures than there are
        // names.
        const std::string ext = LowerExtension(name);
        // The picture is saved again by our codecs, not copied: what goes
        // into the game is a file they are known to read.
        if (ext == ".bmp") {
            const std::vector<uint8_t> file = ReadFileBytes(name);
            pictures.push_back(
                {EncodeBmp(DecodeBmp(file.data(), file.size(), kMaxPicturePixels), TBmpBitDepth::bd24), 0});
        } else if (ext == ".jpg" || ext == ".jpeg") {
            const std::vector<uint8_t> file = ReadFileBytes(name);
            pictures.push_back({EncodeJpeg(DecodeJpeg(file.data(), file.size(), kMaxPicturePixels)), 1});
        } else if (std::optional<TBitmap32> picture = decodeOther ? decodeOther(name, ext) : std::nullopt) {
            // kept without loss, as the file was
            pictures.push_back({EncodeBmp(*picture, TBmpBitDepth::bd24), 0});
        }
    }
    return BuildExtraImagesBlock(pictures, newPictureID);
}

// Returns the image unchanged unless a complete package trailer is found. Example: a 1000-byte
// player, a 200-byte package, the 12-byte trailer and a 16-byte block make 1228 bytes. The block's
// length 8 is read at 1220, so trailerEnd is 1228 - 8 - 8 = 1212; the offset at 1204 is 1000, and
// the first 1000 bytes remain.
std::vector<uint8_t> StripPackageBytes(const std::vector<uint8_t>& image) {
    const size_t size = image.size();
    if (size < 4) return image;
    size_t trailerEnd = size;
    if (U32At(image, size - 4) == ExtraImagesMagic) {
        if (size < 8) return image;
        const auto n = static_cast<int32_t>(U32At(image, size - 8));
        // Checked before the subtraction below, which is unsigned and would wrap.
        if (n < 0 || size_t(n) > size - 8) return image;
        trailerEnd = size - 8 - size_t(n);
    }
    if (trailerEnd < 12 || U32At(image, trailerEnd - 4) != PackageMagic) return image;
    // The package size in front of the offset is not consulted; the offset alone decides the cut.
    const uint32_t offset = U32At(image, trailerEnd - 8);
    // A trailer pointing past the file is no package trailer.
    if (offset > trailerEnd - 12) return image;
    return std::vector<uint8_t>(image.begin(), image.begin() + offset);
}

std::vector<uint8_t> StripPackage(const std::string& executablePath) {
    return StripPackageBytes(ReadFileBytes(executablePath));
}

std::vector<uint8_t> AssembleExecutableBytes(const std::vector<uint8_t>& barePlayer,
                                             const std::vector<uint8_t>& package,
                                             const std::vector<uint8_t>& block) {
    // An empty package gives an empty result, not the bare player.
    if (package.empty()) return {};
    // Larger sizes are refused before they are narrowed to the 32-bit trailer fields.
    if (barePlayer.size() > INT32_MAX || package.size() > INT32_MAX) throw EWriteError();
    std::vector<uint8_t> out;
    out.reserve(barePlayer.size() + package.size() + 12 + block.size());
    out = barePlayer;
    out.insert(out.end(), package.begin(), package.end());
    PutU32(out, static_cast<uint32_t>(package.size()));
    // The player's size is also the offset at which the package starts, and StripPackageBytes cuts
    // there.
    PutU32(out, static_cast<uint32_t>(barePlayer.size()));
    PutU32(out, PackageMagic);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

void AssembleExecutable(const std::string& playerPath, const std::string& outputPath,
                        const std::vector<uint8_t>& package, const std::vector<uint8_t>& block) {
    const std::vector<uint8_t> image =
        package.empty() ? std::vector<uint8_t>()
                        : AssembleExecutableBytes(StripPackage(playerPath), package, block);
    // The whole image is in memory by now, so the output may be the same path as the player.
    WriteFileAtomically(outputPath, image.data(), image.size());
    // Runs after the write, so a failure throws with the output file already in place.
    if (::chmod(outputPath.c_str(), ExecutableMode()) != 0) throw EWriteError();
}

// ---- PE resources ----

TResTree::TResTree(TStream& image, int64_t base) : FBase(base), FRoot(std::make_unique<TResDir>(*this)) {
    image.SetPosition(base);
    // Directories and entries each add one to the depth: root 1, type entry 2, icon ID entry 4,
    // language entry 6, data leaf 7.
    FRoot->Read(image, 1);
}

void TResDir::Read(TStream& image, int depth) {
    const auto& f = StreamFunc();
    Characteristics = f.ReadUInt32(image);
    TimeDateStamp = f.ReadUInt32(image);
    MajorVersion = f.ReadWord(image);
    MinorVersion = f.ReadWord(image);
    NamedEntries = f.ReadWord(image);
    IDEntries = f.ReadWord(image);
    const int count = NamedEntries + IDEntries;
    for (int i = 0; i < count; ++i) {
        // When TakeNode refuses, reading of this directory ends and the children found so far are
        // kept.
        if (!FTree.TakeNode()) return;
        auto entry = std::make_unique<TResEnt>(FTree);
        if (entry->Read(image, depth + 1)) FChildren.push_back(std::move(entry));
    }
}

bool TResEnt::Read(TStream& image, int depth) {
    const auto& f = StreamFunc();
    NameOrID = f.ReadUInt32(image);
    Offset = f.ReadUInt32(image);
    // Both fields are read before any entry is rejected, so the directory's loop stands at the
    // next entry.
    if (depth > kMaxDepth) return false;
    if (depth == 2 && NameOrID != 3) return false; // only RT_ICON
    // The walk is depth-first, so these tree fields hold the IDs of the current branch when its
    // leaf copies them.
    if (depth == 4) FTree.FIconID = NameOrID;
    if (depth == 6) FTree.FLanguage = NameOrID;
    // The child lies elsewhere in the section, while the parent reads its entries one after
    // another; hence the return to this position at the end.
    const int64_t back = image.Position();
    image.SetPosition(FTree.FBase + (Offset & 0x7FFFFFFF));
    // The top bit marks a subdirectory and the other 31 bits are an offset from the section start:
    // 0x80000030 is a directory at base + 0x30, 0x200 a data entry at base + 0x200.
    if (Offset & 0x80000000) {
        auto dir = std::make_unique<TResDir>(FTree);
        dir->Read(image, depth + 1);
        FChildren.push_back(std::move(dir));
    } else {
        auto data = std::make_unique<TResData>(FTree);
        data->Read(image);
        FChildren.push_back(std::move(data));
    }
    image.SetPosition(back);
    return true;
}

void TResData::Read(TStream& image) {
    const auto& f = StreamFunc();
    DataRVA = f.ReadUInt32(image);
    Size = f.ReadUInt32(image);
    CodePage = f.ReadUInt32(image);
    Reserved = f.ReadUInt32(image);
    IconID = FTree.FIconID;
    Language = FTree.FLanguage;
    // The list only borrows the leaf, which its entry owns, so Leaves() is valid only as long as
    // the tree.
    FTree.FLeaves.push_back(this);
}

// Consumes one 40-byte section header and picks the virtual address at 12, the raw size at 16 and
// the raw file position at 20.
TResourceSection ReadSectionHeader(TStream& image) {
    uint8_t h[40];
    image.ReadBuffer(h, 40);
    auto u32 = [&](int at) {
        return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 |
               uint32_t(h[at + 3]) << 24;
    };
    return {u32(12), u32(16), u32(20)};
}

// On success the stream stands at the header of the resource section, ready for ReadSectionHeader.
bool FindResourceSection(TStream& image) {
    image.SetPosition(0);
    uint8_t dos[64];
    if (image.Read(dos, 64) != 64 || dos[0] != 'M' || dos[1] != 'Z') return false;
    const uint32_t pe =
        uint32_t(dos[60]) | uint32_t(dos[61]) << 8 | uint32_t(dos[62]) << 16 | uint32_t(dos[63]) << 24;
    if (pe > image.Size()) return false;
    image.SetPosition(pe);
    uint8_t sig[4];
    if (image.Read(sig, 4) != 4 || std::memcmp(sig, "PE\0\0", 4) != 0) return false;
    // A 20-byte file header and a 224-byte PE32 optional header; the section table follows
    // directly.
    uint8_t headers[20 + 224];
    if (image.Read(headers, sizeof headers) != int64_t(sizeof headers)) return false;
    const int sections = headers[2] | headers[3] << 8;
    auto u32 = [&](int at) {
        return uint32_t(headers[at]) | uint32_t(headers[at + 1]) << 8 | uint32_t(headers[at + 2]) << 16 |
               uint32_t(headers[at + 3]) << 24;
    };
    // Data directories start at 96 in the PE32 optional header, 8 bytes each; resources are number
    // 2, so 96 + 16 = 112.
    const uint32_t rva = u32(20 + 112), size = u32(20 + 116);
    if (rva == 0 || size == 0) return false;
    for (int i = 0; i < sections; ++i) {
        if (image.Remaining() < 40) return false;
        const TResourceSection s = ReadSectionHeader(image);
        // The sum is made in 64 bits because address plus size can exceed 32.
        if (rva >= s.VirtualAddress && uint64_t(rva) < uint64_t(s.VirtualAddress) + s.SizeOfRawData) {
            // The tree reader takes the start of the section as its base, so a directory further
            // inside is refused.
            if (rva != s.VirtualAddress) throw EIconReplaceError("Resources not at start of Section!");
            // Steps back over the header just read, so that the caller can read it again.
            image.Seek(-40, TSeekOrigin::soCurrent);
            return true;
        }
    }
    return false;
}

bool IsPEImage(const std::vector<uint8_t>& image) {
    return image.size() >= 2 && image[0] == 'M' && image[1] == 'Z';
}

void ReplaceIconBytes(std::vector<uint8_t>& image, const std::vector<uint8_t>& iconFile, uint32_t iconID,
                      const std::string& path) {
    TMemoryStream exe(image);
    if (!FindResourceSection(exe)) throw EIconReplaceError("No resource section exists in\n" + path);
    const TResourceSection section = ReadSectionHeader(exe);
    const TResTree tree(exe, section.PointerToRawData);

    const TResData* leaf = nullptr;
    // The first usable leaf in file order wins, so an icon stored in several languages is replaced
    // in one of them.
    for (const TResData* d : tree.Leaves())
        if (d->IconID == iconID && d->Size != 0 && d->DataRVA != 0) {
            leaf = d;
            break;
        }
    if (!leaf) throw EIconReplaceError("No matching icon exists in\n" + path);
    // Turns a memory address into a file position: address 0x5130 in a section at 0x5000 with raw
    // data at 0x3E00 gives 0x3F30. The result can be negative, which is checked before the copy.
    const int64_t at = int64_t(leaf->DataRVA) + section.PointerToRawData - section.VirtualAddress;

    // Icon file: reserved u16, type u16, count u16, then 16-byte entries
    // whose byte size sits at +8 and file offset at +12.
    const auto u16 = [&](size_t p) { return uint16_t(iconFile[p] | iconFile[p + 1] << 8); };
    if (iconFile.size() < 6 || !(u16(0) == 0 || u16(2) == 1)) throw EIconReplaceError("No matching icon.");
    const int count = u16(4);
    int64_t source = -1;
    for (int i = 0; i < count; ++i) {
        const size_t e = 6 + size_t(i) * 16;
        // A count larger than the entries present ends the search here instead of reading past the
        // file.
        if (e + 16 > iconFile.size()) break;
        // The byte size must match exactly, because the new icon overwrites the old one and no
        // size field is changed.
        if (U32At(iconFile, e + 8) == leaf->Size) {
            source = U32At(iconFile, e + 12);
            break;
        }
    }
    if (source < 0) throw EIconReplaceError("No matching icon.");
    // Both ranges must lie inside their files; a leaf outside the image
    // would otherwise grow it instead of replacing the icon.
    if (uint64_t(source) + leaf->Size > iconFile.size() || at < 0 || uint64_t(at) + leaf->Size > image.size())
        throw EIconReplaceError("Error while copying the icon.");
    // The image keeps its length, so the offsets stored in it, a package trailer's included, still
    // hold.
    std::memcpy(image.data() + at, iconFile.data() + source, leaf->Size);
}

void ReplaceIcon(const std::string& path, const std::vector<uint8_t>& iconFile, uint32_t iconID) {
    std::vector<uint8_t> image = ReadFileBytes(path);
    // Throws when no icon fits, and the file on disk is then not written.
    ReplaceIconBytes(image, iconFile, iconID, path);
    WriteFileAtomically(path, image.data(), image.size());
}
