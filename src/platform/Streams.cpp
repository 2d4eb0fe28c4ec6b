/*
 * Two seekable streams, one over a growable byte vector and one over a C FILE, with whole-file
 * helpers around them. Each subclass supplies Read, Write and Seek that may move less than asked;
 * the base class turns these into all-or-nothing transfers and a chunked copy. Failures leave as
 * exceptions derived from EStreamError, except in the cleanup functions, which skip what they
 * cannot handle. Atomic saves work on a raw descriptor, and their temporary name pattern is what
 * the cleanup at the end looks for.
 */
#include "platform/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

EFOpenError::EFOpenError(const std::string& fileName, const std::string& reason)
    : EStreamError("Cannot open file \"" + fileName + "\". " + reason) {}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    // A zero count succeeds without calling Read, so an empty vector's null pointer is not passed
    // on.
    if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError();
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    if (count < 0) throw EReadError();
    constexpr int64_t kChunk = 64 * 1024;
    // The buffer is never larger than the copy: 100 bytes allocate 100, while 150000 bytes travel
    // as 65536, 65536 and 18928.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, kChunk)));
    int64_t left = count;
    while (left > 0) {
        const int64_t n = std::min(left, kChunk);
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // Seek may leave the position past the end; stopping here keeps the subtraction below
    // positive.
    if (count <= 0 || FPosition >= Size()) return 0;
    const int64_t n = std::min(count, Size() - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const int64_t end = FPosition + count;
    // Only a write that passes the end grows the data. With 10 bytes and the position at 15,
    // writing 5 gives a size of 20, and resize fills the gap with zeros.
    if (end > Size()) FData.resize(static_cast<size_t>(end));
    std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent) base = FPosition;
    if (origin == TSeekOrigin::soEnd) base = Size();
    const int64_t pos = base + offset;
    if (pos < 0) throw EStreamError("Stream seek error");
    FPosition = pos;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize) {
    if (newSize < 0) throw EStreamError("Stream size error");
    FData.resize(static_cast<size_t>(newSize));
    FPosition = std::min(FPosition, newSize);
}

void TMemoryStream::Clear() {
    FData.clear();
    // clear() alone keeps the capacity; this asks for the memory back.
    FData.shrink_to_fit();
    FPosition = 0;
}

std::vector<uint8_t> TMemoryStream::TakeBytes() {
    FPosition = 0;
    return std::exchange(FData, {});
}

void TMemoryStream::Assign(std::vector<uint8_t> bytes) {
    FData = std::move(bytes);
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const int64_t n = source.Size();
    // The old content is gone before the read starts, so a failed read does not restore it.
    FData.assign(static_cast<size_t>(n), 0);
    FPosition = 0;
    source.ReadBuffer(FData.data(), n);
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    // A failed read throws before the assignment, which leaves the previous content and position
    // intact.
    FData = ReadFileBytes(fileName);
    FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) const {
    dest.WriteBuffer(FData.data(), Size());
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
    TFileStream f(fileName, TFileMode::fmCreate);
    SaveToStream(f);
    // Reports a failed flush or sync as EWriteError; the destructor ignores the result of fclose.
    f.Flush();
}

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : FFileName(fileName) {
    const char* m = mode == TFileMode::fmOpenRead ? "rb" : mode == TFileMode::fmOpenReadWrite ? "r+b" : "w+b";
    FFile = std::fopen(fileName.c_str(), m);
    if (!FFile) throw EFOpenError(fileName, std::strerror(errno));
    struct stat st {};
    // Opening a folder for reading can succeed on POSIX systems and fail only at the first read.
    // The handle is closed by hand because a throwing constructor does not run the destructor.
    if (fstat(fileno(FFile), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(FFile);
        FFile = nullptr;
        throw EFOpenError(fileName, "It is a folder.");
    }
}

TFileStream::~TFileStream() {
    if (FFile) std::fclose(FFile);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), FFile));
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    return static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), FFile));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    if (fseeko(FFile, static_cast<off_t>(offset), whence) != 0) throw EStreamError("Stream seek error");
    return static_cast<int64_t>(ftello(FFile));
}

int64_t TFileStream::Size() const {
    // Bytes still in the FILE buffer are not in st_size until they are flushed.
    std::fflush(FFile);
    struct stat st {};
    if (fstat(fileno(FFile), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

void TFileStream::SetSize(int64_t newSize) {
    // Pending writes must land before the cut, or a later flush could lengthen the file again. The
    // position stays where it was, unlike in TMemoryStream.
    std::fflush(FFile);
    if (newSize < 0 || ftruncate(fileno(FFile), static_cast<off_t>(newSize)) != 0) throw EWriteError();
}

void TFileStream::Flush() {
    if (std::fflush(FFile) != 0 || fsync(fileno(FFile)) != 0) throw EWriteError();
}

std::vector<uint8_t> ReadFileBytes(const std::string& fileName) {
    TFileStream f(fileName, TFileMode::fmOpenRead);
    std::vector<uint8_t> bytes(static_cast<size_t>(f.Size()));
    f.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

void WriteFileAtomically(const std::string& fileName, const void* data, size_t size) {
    // The same folder means the same file system as a rule, which rename needs to replace the
    // target in one step.
    std::string tmpl = fileName + ".XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) throw EFOpenError(fileName, std::strerror(errno));
    const auto* p = static_cast<const uint8_t*>(data);
    size_t left = size;
    bool ok = true;
    while (left > 0 && ok) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        // A short write goes round again with the rest; a result of 0 counts as failure, so the
        // loop cannot spin.
        ok = n > 0;
        if (ok) {
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    // The data is synced before the rename, so the final name is not given to content still
    // waiting to be written.
    ok = ok && fsync(fd) == 0;
    // keep the permissions an existing file had, else the usual 0644 (umask applied)
    struct stat st {};
    // mkstemp creates the file with mode 0600, hence the explicit mode. umask can only be read by
    // setting it, so it is put back at once; a mask of 022 gives 0644.
    const mode_t mode = stat(fileName.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0666 & ~[] {
        const mode_t m = umask(0);
        umask(m);
        return m;
    }();
    // The call stands before "&& ok" here and for close, so both run even after an earlier failure
    // and the descriptor is released.
    ok = fchmod(fd, mode) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmpl.c_str(), fileName.c_str()) != 0) {
        ::unlink(tmpl.c_str());
        throw EWriteError();
    }
}

void RemoveStaleFiles(const std::string& folder, const std::function<bool(const std::string&)>& matches,
                      int maxAgeSeconds) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const int fd = dirfd(dir);
    const time_t limit = std::time(nullptr) - maxAgeSeconds;
    // Names are gathered first and removed after the scan, so the folder does not change under
    // readdir.
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!matches(name)) continue;
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_mtime < limit) stale.push_back(name);
    }
    for (const std::string& name : stale)
        unlinkat(fd, name.c_str(), 0);
    closedir(dir);
}

void RemoveStaleAtomicSaves(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    // The slash is kept so that a file directly under the root gives "/" and not an empty folder.
    const std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash + 1);
    const std::string base = (slash == std::string::npos ? fileName : fileName.substr(slash + 1)) + ".";
    // A lone dot means the path was empty or ended in a slash: there is no file name to match.
    if (base.size() < 2) return;
    // mkstemp's six letters and digits, nothing else
    RemoveStaleFiles(folder, [&](const std::string& name) {
        // For "save.dat" the base is "save.dat." with 9 characters, so only names of 15 qualify.
        // Testing the length first keeps the iterator offset below in range.
        return name.size() == base.size() + 6 && name.compare(0, base.size(), base) == 0 &&
               std::all_of(name.begin() + static_cast<std::ptrdiff_t>(base.size()), name.end(), [](char c) {
                   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
               });
    });
}
