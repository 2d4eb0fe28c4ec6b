/*
 * Finds the package to load, either inside the player executable or named on the command line, and
 * the folder that relative names are resolved against. The executable is read from its end
 * backwards: first an optional extra-images block, then the trailer in front of it, which holds
 * the offset and size of the package. The two readers pass the stream position between them, so
 * the block has to be read before the trailer.
 */
#include "package/PackageSource.h"

#include <climits>
#include <unistd.h>

namespace {

uint32_t ReadU32At(TStream& file, int64_t pos) {
    uint8_t b[4];
    file.SetPosition(pos);
    file.ReadBuffer(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

int32_t ReadI32At(TStream& file, int64_t pos) {
    return static_cast<int32_t>(ReadU32At(file, pos));
}

// Copies exactly count bytes starting at pos; the range is checked against the
// file first so a forged length never allocates more than the file holds.
void CopyRange(TStream& file, int64_t pos, int64_t count, TMemoryStream& dest) {
    if (pos < 0 || count < 0 || pos > file.Size() - count) throw EReadError();
    if (count == 0) return; // CopyFrom would take 0 as "the whole stream"
    file.SetPosition(pos);
    dest.SetSize(count);
    dest.SetPosition(0);
    file.ReadBuffer(dest.Memory(), count);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

std::string RunningExecutablePath() {
    std::string buf(PATH_MAX, '\0');
    const ssize_t n = ::readlink(RunningExecutableLink, buf.data(), buf.size());
    // readlink cuts a long path without an error, so a completely filled buffer may hold only part
    // of it; the link itself is returned then.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return RunningExecutableLink;
    buf.resize(static_cast<size_t>(n));
    return buf;
}

int32_t ReadExtraImagesBlock(TStream& file, TMemoryStream& extraBuffer) {
    extraBuffer.Clear();
    const int64_t end = file.Size();
    if (end < 4) throw EReadError();
    if (ReadU32At(file, end - 4) != ExtraImagesMagic) {
        file.Seek(0, TSeekOrigin::soEnd);
        return 0;
    }
    if (end < 8) throw EReadError();
    const int32_t n = ReadI32At(file, end - 8);
    // In a file of 1720 bytes with n = 200 the block starts at 1720 - 8 - 200 = 1512, which is
    // also where the package trailer ends.
    const int64_t start = end - 8 - int64_t(n);
    CopyRange(file, start, n, extraBuffer);
    extraBuffer.SetPosition(0);
    file.SetPosition(start);
    return n;
}

bool ReadPackageTrailer(TStream& file, TMemoryStream& packageBuffer, int32_t n) {
    packageBuffer.Clear();
    // With a block, the position left by ReadExtraImagesBlock marks the end of the trailer.
    const int64_t t = n == 0 ? file.Size() : file.Position();
    if (t < 4) throw EReadError();
    if (ReadU32At(file, t - 4) != PackageMagic) return false;
    if (t < 12) throw EReadError();
    const int32_t offset = ReadI32At(file, t - 8);
    const int32_t size = ReadI32At(file, t - 12);
    // The package need not end where the trailer begins; it only has to lie
    // inside the file.
    CopyRange(file, offset, size, packageBuffer);
    return true;
}

bool FindEmbeddedPackage(const std::string& exePath, TMemoryStream& packageBuffer,
                         TMemoryStream& extraBuffer) {
    TFileStream file(exePath, TFileMode::fmOpenRead);
    const int32_t n = ReadExtraImagesBlock(file, extraBuffer);
    return ReadPackageTrailer(file, packageBuffer, n);
}

TPackageSource LocatePackage(const std::string& exePath, const std::vector<std::string>& args) {
    TPackageSource source;
    // An embedded package takes precedence over the arguments. A damaged block or trailer raises
    // EReadError out of this function and does not fall back to them.
    if (FindEmbeddedPackage(exePath, *source.PackageBuffer, *source.ExtraBuffer)) {
        source.PackageBuffer->SetPosition(0);
        source.Kind = TPackageKind::Embedded;
        return source;
    }
    // an extra-images block without a package belongs to nothing
    source.ExtraBuffer->Clear();
    if (args.empty()) return source;
    source.Kind = TPackageKind::CommandLineFile;
    source.FileName = args[0];
    source.DeleteAfterLoad = args.size() >= 2 && args[1] == "-T";
    return source;
}

std::string HtmlBaseFolder(bool embedded, const std::string& exePath, const std::vector<std::string>& args) {
    if (embedded) return FolderOf(exePath);
    // Exactly three arguments make the third one the source of the folder; with any other number
    // it is the first.
    if (args.size() == 3) return FolderOf(args[2]);
    if (!args.empty()) return FolderOf(args[0]);
    return {};
}

std::string ResolvePagePath(const std::string& name, const std::string& base) {
    if (name.starts_with('/') || name.find(":\\") != std::string::npos) return name;
    // Joined without a separator, so base must be empty or end in a slash, as FolderOf leaves it.
    return base + name;
}
