// Writing game executables: the bare player, the package with its 12-byte
// trailer, and an optional block of extra images; and replacing the icon
// image inside a Windows (PE) player. Our own player is an ELF, so the icon
// replacement only ever applies to PE images.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "package/PackageSource.h" // PackageMagic, ExtraImagesMagic
#include "platform/Bitmap32.h"
#include "platform/Streams.h"

// Records of the extra-images block.
namespace ExtraImageTags {
constexpr uint16_t Start = 3240; // u16 marker
constexpr uint16_t Image = 3242; // u16 tag, i32 n, ImageID u32, ImgType u8, ImgFormat u8, n bytes
constexpr uint16_t End = 3241;   // u16 tag, i32 0
} // namespace ExtraImageTags

// Failures of the icon replacement, with the messages shown to the user.
class EIconReplaceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes a picture file of a kind our codecs do not read, by its lower-case
// extension (".png"); nullopt when it takes no such kind. Failures raise.
using TOtherPictureDecoder =
    std::function<std::optional<TBitmap32>(const std::string& fileName, const std::string& extension)>;

// One picture of the extra-images block as it is stored: a BMP file
// (Format 0) or a JPEG file (Format 1).
struct TExtraPicture {
    std::vector<uint8_t> Data;
    uint8_t Format = 1;
};

// The extra-images block of these pictures, each with a new puzzle-picture
// ID from newPictureID, ending with the block length and ExtraImagesMagic.
std::vector<uint8_t> BuildExtraImagesBlock(const std::vector<TExtraPicture>& pictures,
                                           const std::function<uint32_t()>& newPictureID);

// Builds the extra-images block from picture files: a ".bmp" file is loaded
// and saved again as a bitmap file (format 0), a ".jpg" or ".jpeg" file as
// JPEG (format 1), and what decodeOther decodes as a bitmap file; other
// extensions add nothing. newPictureID gives each record its puzzle-picture
// ID. The result ends with the block length and ExtraImagesMagic, ready to
// be appended behind the package trailer.
std::vector<uint8_t> BuildExtraImagesBlock(const std::vector<std::string>& fileNames,
                                           const std::function<uint32_t()>& newPictureID,
                                           const TOtherPictureDecoder& decodeOther = nullptr);

// The bare player inside an executable image: everything before the package
// when the image ends in a package trailer (possibly followed by an
// extra-images block), else the whole image.
std::vector<uint8_t> StripPackageBytes(const std::vector<uint8_t>& image);
std::vector<uint8_t> StripPackage(const std::string& executablePath);

// The executable image: bare player, package, trailer, block (when not empty).
std::vector<uint8_t> AssembleExecutableBytes(const std::vector<uint8_t>& barePlayer,
                                             const std::vector<uint8_t>& package,
                                             const std::vector<uint8_t>& block);
// Writes the game executable made from the player at playerPath (its own
// package, if any, is dropped). An empty package gives an empty output
// file. The output replaces any file of that name only once it is fully
// written, and is marked executable.
void AssembleExecutable(const std::string& playerPath, const std::string& outputPath,
                        const std::vector<uint8_t>& package, const std::vector<uint8_t>& block);

// ---- PE resources ----

class TResTree;

// A node of the resource tree: a directory, a directory entry or a data leaf.
class TRes {
public:
    explicit TRes(TResTree& tree) : FTree(tree) {}
    virtual ~TRes() = default;
    TRes(const TRes&) = delete;
    TRes& operator=(const TRes&) = delete;

    const std::vector<std::unique_ptr<TRes>>& Children() const { return FChildren; }
    TResTree& Tree() const { return FTree; }

protected:
    std::vector<std::unique_ptr<TRes>> FChildren;
    TResTree& FTree;
};

class TResDir : public TRes {
public:
    using TRes::TRes;
    uint32_t Characteristics = 0, TimeDateStamp = 0;
    uint16_t MajorVersion = 0, MinorVersion = 0, NamedEntries = 0, IDEntries = 0;
    void Read(TStream& image, int depth);
};

class TResEnt : public TRes {
public:
    using TRes::TRes;
    uint32_t NameOrID = 0;
    uint32_t Offset = 0; // high bit: a subdirectory
    // False when the entry gets no child and is dropped.
    bool Read(TStream& image, int depth);
};

class TResData : public TRes {
public:
    using TRes::TRes;
    uint32_t DataRVA = 0, Size = 0, CodePage = 0, Reserved = 0;
    uint32_t IconID = 0, Language = 0; // of the branch the leaf hangs on
    void Read(TStream& image);
};

class TResTree {
public:
    // Reads the tree of the resource section that starts at base. Only the
    // icon branch (type 3) is followed.
    TResTree(TStream& image, int64_t base);

    int64_t Base() const { return FBase; }
    const TResDir& Root() const { return *FRoot; }
    const std::vector<TResData*>& Leaves() const { return FLeaves; }

private:
    friend class TResDir;
    friend class TResEnt;
    friend class TResData;
    // Damaged or hostile directories may loop or fan out without end; the
    // walk stops after this many nodes.
    static constexpr int kMaxNodes = 65536;
    bool TakeNode() { return ++FNodeCount <= kMaxNodes; }

    int64_t FBase;
    std::unique_ptr<TResDir> FRoot;
    std::vector<TResData*> FLeaves;
    uint32_t FIconID = 0, FLanguage = 0;
    int FNodeCount = 0;
};

struct TResourceSection {
    uint32_t VirtualAddress = 0, SizeOfRawData = 0, PointerToRawData = 0;
};

// Finds the section that holds the resource directory of a 32-bit PE
// image; on success the stream stands at that section's header. False for
// anything that is not such an image or has no resources;
// EIconReplaceError when the resources do not start their section.
bool FindResourceSection(TStream& image);
// Reads the 40-byte section header at the stream's position.
TResourceSection ReadSectionHeader(TStream& image);

// Replaces, in the PE image at path, the icon image of iconID by the image
// of the same byte size from an icon file; EIconReplaceError otherwise.
void ReplaceIconBytes(std::vector<uint8_t>& image, const std::vector<uint8_t>& iconFile, uint32_t iconID,
                      const std::string& path);
void ReplaceIcon(const std::string& path, const std::vector<uint8_t>& iconFile, uint32_t iconID = 1);
// True for images that start like a PE file ("MZ"); an ELF player has no
// icon resources to replace.
bool IsPEImage(const std::vector<uint8_t>& image);
