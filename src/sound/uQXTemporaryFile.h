// Temporary files for sounds that a device can only play from a file, and
// the memory of which of them still have to be deleted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A name/value list; only persisted entries are read back.
class TQXSettingsStore {
public:
    struct TEntry {
        std::string Name;
        std::string Value;
        bool Persisted = false;
    };

    // The value of the last persisted entry of that name (ignoring case).
    std::string GetValue(const std::string& name, const std::string& defaultValue) const;
    // Sets the last entry of that name (ignoring case), or a new one.
    void SetValue(const std::string& name, const std::string& value);

    std::vector<TEntry> Entries;
};

// Comma text of a string list: items separated by commas, quoted with '"'
// when they hold spaces, commas or quotes (quotes doubled inside).
std::string CommaText(const std::vector<std::string>& items);
std::vector<std::string> ParseCommaText(const std::string& text);

// The system's temporary folder with a trailing "/": TMPDIR, else /tmp.
std::string SystemTemporaryFolder();
// Deletes the sound files that runs ended by force left in folder: names of
// our pattern ("0_", a number, ".", a sound extension) older than a minute.
void RemoveStaleTemporaryFiles(const std::string& folder = SystemTemporaryFolder());
// Deletes every temporary file this process made and has not deleted yet;
// for an end that frees no owner (a termination signal).
void DeleteLiveTemporaryFiles();

class TQXTemporaryFiles {
public:
    explicit TQXTemporaryFiles(TQXSettingsStore* store = nullptr);
    // Cleanup.
    ~TQXTemporaryFiles();
    TQXTemporaryFiles(const TQXTemporaryFiles&) = delete;
    TQXTemporaryFiles& operator=(const TQXTemporaryFiles&) = delete;

    TQXSettingsStore* Store() const { return FStore; }
    void SetStore(TQXSettingsStore* store);
    void LoadLists();
    void SaveLists();
    // Deletes every listed file and (empty) folder that can be deleted.
    void Cleanup();

    // The temporary folder, "0_", a random number below 65535, "." and the
    // extension, not naming an existing file.
    std::string MakeTempName(const std::string& extension);
    // Creates a new file of such a name, only for the owner, never opening
    // one that exists, and writes count bytes to it. A file that cannot be
    // created raises EFOpenError; one that cannot be written is reported in
    // an error box, deleted, and "" is returned.
    std::string CreateTempFile(const std::string& extension, const void* bytes, int64_t count);

    std::vector<std::string> FileList;
    std::vector<std::string> FolderList;

private:
    std::string TempFolder() const;

    TQXSettingsStore* FStore = nullptr;
};
