// Seekable byte streams: the layer every reader and writer of the game's
// formats stands on. Positions and sizes are 64-bit; a short exact read
// raises EReadError, so a truncated file fails its load as a whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EReadError : public EStreamError {
public:
    EReadError() : EStreamError("Stream read error") {}
};

class EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError("Stream write error") {}
};

class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const std::string& fileName, const std::string& reason);
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Reads or writes up to count bytes; returns how many were moved.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position; returns the new position. Seeking before 0 fails
    // with EStreamError; seeking past the end is allowed (reads then fail).
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size() const = 0;
    virtual void SetSize(int64_t newSize) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
    int64_t Remaining() { return Size() - Position(); }

    // Exactly count bytes, or EReadError / EWriteError.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);

    // Copies count bytes from source's current position; count 0 copies the
    // whole of source from its first byte. Returns the bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count);
};

// The whole content is one contiguous buffer (Memory()).
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : FData(std::move(bytes)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() const override { return static_cast<int64_t>(FData.size()); }
    void SetSize(int64_t newSize) override;

    void Clear();
    uint8_t* Memory() { return FData.data(); }
    const uint8_t* Memory() const { return FData.data(); }
    const std::vector<uint8_t>& Bytes() const { return FData; }
    std::vector<uint8_t> TakeBytes();
    // The bytes become the whole content, without a copy; position 0.
    void Assign(std::vector<uint8_t> bytes);

    void LoadFromStream(TStream& source); // whole of source, position 0 after
    void LoadFromFile(const std::string& fileName);
    void SaveToStream(TStream& dest) const; // whole content
    void SaveToFile(const std::string& fileName) const;

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

enum class TFileMode {
    fmOpenRead,      // existing file, read only, others may read and write
    fmOpenReadWrite, // existing file
    fmCreate         // created or truncated, read and write
};

class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, TFileMode mode);
    ~TFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() const override;
    void SetSize(int64_t newSize) override;

    const std::string& FileName() const { return FFileName; }
    void Flush(); // writes buffered bytes to the file and syncs it; EWriteError on failure

private:
    std::string FFileName;
    std::FILE* FFile = nullptr;
};

// Reads a whole file; EFOpenError when it cannot be opened.
std::vector<uint8_t> ReadFileBytes(const std::string& fileName);
// Writes bytes to a temporary file beside fileName (fileName and ".XXXXXX")
// and renames it into place, so a failed write never destroys an existing file.
void WriteFileAtomically(const std::string& fileName, const void* data, size_t size);

// Deletes what a run killed in the middle left in folder: the regular files
// of this user whose names matches accepts and that were last changed more
// than maxAgeSeconds ago. Links, folders and anything younger stay; errors
// are ignored.
void RemoveStaleFiles(const std::string& folder, const std::function<bool(const std::string&)>& matches,
                      int maxAgeSeconds = 60);
// The temporary files that interrupted WriteFileAtomically(fileName) calls left.
void RemoveStaleAtomicSaves(const std::string& fileName);
