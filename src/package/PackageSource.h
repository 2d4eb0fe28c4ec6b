// The game package carried at the end of the player's own file, or named on
// the command line.
//
// Container layout (little-endian), from the end of the file backwards:
//   [bare player][package: SIZE bytes at OFFSET][SIZE i32][OFFSET i32][PackageMagic u32]
//   optionally followed by [block: N bytes][N i32][ExtraImagesMagic u32]
#pragma once

#include "platform/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t PackageMagic = 250577;
constexpr uint32_t ExtraImagesMagic = 100100;

enum class TPackageKind { Embedded, CommandLineFile, None };

struct TPackageSource {
    TPackageKind Kind = TPackageKind::None;
    // Embedded: the package bytes, position 0.
    std::unique_ptr<TMemoryStream> PackageBuffer = std::make_unique<TMemoryStream>();
    // CommandLineFile: argument 1.
    std::string FileName;
    // Embedded: the extra-images block contents, empty when there is none.
    std::unique_ptr<TMemoryStream> ExtraBuffer = std::make_unique<TMemoryStream>();
    // CommandLineFile: argument 2 is exactly "-T"; the caller deletes the file
    // only after it has loaded it.
    bool DeleteAfterLoad = false;
};

// The path of the running executable as the kernel sees it; opening it works
// even when the file has been renamed or replaced since the start.
inline constexpr const char* RunningExecutableLink = "/proc/self/exe";

// The running executable's real path (for its folder); the link itself when it
// cannot be resolved.
std::string RunningExecutablePath();

// args are the command-line arguments without the program name (args[0] is
// argument 1). An embedded package wins over any argument. A broken trailer in
// the executable raises EReadError rather than falling back to the arguments.
TPackageSource LocatePackage(const std::string& exePath, const std::vector<std::string>& args);

// Opens the file read-only and reads its extra-images block and package
// trailer; true when the file carries a package.
bool FindEmbeddedPackage(const std::string& exePath, TMemoryStream& packageBuffer,
                         TMemoryStream& extraBuffer);

// Reads the extra-images block at the end of the file into extraBuffer and
// leaves the file at the block's first byte; returns N, or 0 when the file
// does not end in ExtraImagesMagic (the file is then left at its end).
int32_t ReadExtraImagesBlock(TStream& file, TMemoryStream& extraBuffer);

// Reads the package trailer that ends at the file's end (n == 0) or at the
// file's current position (n != 0, the start of the extra-images block) and
// copies the package into packageBuffer. False when the magic is not there;
// EReadError when the trailer points outside the file.
bool ReadPackageTrailer(TStream& file, TMemoryStream& packageBuffer, int32_t n);

// The folder that relative HTML page names are resolved against, ending in
// "/" (empty for a bare file name, which then resolves against the working
// folder): the executable's folder for an embedded package, else the folder
// of argument 3 when there are exactly three arguments, else of argument 1.
std::string HtmlBaseFolder(bool embedded, const std::string& exePath, const std::vector<std::string>& args);

// name unchanged when it is absolute (starts with "/" or holds ":\"),
// otherwise base + name.
std::string ResolvePagePath(const std::string& name, const std::string& base);
