/*
 * Writes bytes to uniquely named temporary files and sees that they are deleted later. Each file
 * made is recorded three times: in its owner's FileList, in a process-wide set emptied at exit,
 * and, when a settings store is given, as comma text in that store. Cleanup works through the
 * owner's lists and saves what could not be removed, so a later owner with the same store tries
 * again. The process-wide set is guarded by a mutex; the owner's lists are not.
 */
#include "sound/uQXTemporaryFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/uQXFunc.h"
#include "platform/Services.h"
#include "platform/Streams.h"

// ---------------------------------------------------------------- settings store

std::string TQXSettingsStore::GetValue(const std::string& name, const std::string& defaultValue) const {
    // Searched from the back, so the newest of several entries wins; an entry that is not
    // persisted is passed over in favour of an older one that is.
    for (auto it = Entries.rbegin(); it != Entries.rend(); ++it)
        if (it->Persisted && strcasecmp(it->Name.c_str(), name.c_str()) == 0) return it->Value;
    return defaultValue;
}

void TQXSettingsStore::SetValue(const std::string& name, const std::string& value) {
    TEntry* entry = nullptr;
    // Unlike GetValue, this also matches entries that are not persisted and makes them persisted.
    // The entry written is therefore the last of its name, the one GetValue finds.
    for (auto it = Entries.rbegin(); it != Entries.rend() && !entry; ++it)
        if (strcasecmp(it->Name.c_str(), name.c_str()) == 0) entry = &*it;
    if (!entry) entry = &Entries.emplace_back();
    entry->Name = name;
    entry->Value = value;
    entry->Persisted = true;
}

// ---------------------------------------------------------------- comma text

std::string CommaText(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) text += ',';
        const std::string& item = items[i];
        // An empty item must be quoted, or a list holding one empty string would give the same
        // text as an empty list.
        bool quote = item.empty();
        // Read as unsigned, so bytes above 127, as in UTF-8 names, do not count as negative and
        // force quotes.
        for (unsigned char c : item)
            if (c <= ' ' || c == ',' || c == '"') quote = true;
        if (!quote) {
            text += item;
            continue;
        }
        // The items a b and c"d become "a b","c""d".
        text += '"';
        for (char c : item) {
            if (c == '"') text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

// Blanks separate items as commas do, so a b,c gives three items, and a,,b gives a, an empty item
// and b. A quoted item without its closing quote runs to the end of the text.
std::vector<std::string> ParseCommaText(const std::string& text) {
    std::vector<std::string> items;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
            ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    // A doubled quote stands for one quote inside the item; a single one ends it.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ')
                item += text[i++];
        }
        items.push_back(item);
        skipBlanks();
        if (i < text.size() && text[i] == ',') {
            ++i;
            skipBlanks();
            if (i == text.size()) items.emplace_back(); // a trailing comma: one empty item
        }
    }
    return items;
}

// ---------------------------------------------------------------- files left at exit

namespace {

// Every temporary file made and not yet deleted, so that none outlives the
// process even when its owner is never freed.
std::mutex gLiveMutex;
// Created on first use and never freed, so an owner destroyed late in the shutdown can still call
// ForgetLive.
std::set<std::string>* gLiveFiles = nullptr;

void DeleteLiveFiles() {
    std::lock_guard lock(gLiveMutex);
    if (!gLiveFiles) return;
    for (const std::string& name : *gLiveFiles)
        unlink(name.c_str());
    // Emptied so that a second run, at exit after an explicit call, does not unlink the same names
    // again.
    gLiveFiles->clear();
}

void RememberLive(const std::string& name) {
    std::lock_guard lock(gLiveMutex);
    if (!gLiveFiles) {
        gLiveFiles = new std::set<std::string>; // lives to the very end of the process
        std::atexit(DeleteLiveFiles);
    }
    gLiveFiles->insert(name);
}

void ForgetLive(const std::string& name) {
    std::lock_guard lock(gLiveMutex);
    if (gLiveFiles) gLiveFiles->erase(name);
}

bool PathExists(const std::string& name) {
    struct stat st {};
    // lstat looks at a link itself, so a dangling link counts as taken for a new name and as
    // something for Cleanup to unlink.
    return lstat(name.c_str(), &st) == 0;
}

bool FolderExists(const std::string& name) {
    struct stat st {};
    // stat follows links, and anything that is not a folder counts as absent; Cleanup then drops
    // the entry without touching the path.
    return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Bounds both the draws in MakeTempName and the creation attempts in CreateTempFile, so a full
// folder ends in an error instead of an endless loop.
constexpr int kMaxNameTries = 100000;

} // namespace

// ---------------------------------------------------------------- TQXTemporaryFiles

TQXTemporaryFiles::TQXTemporaryFiles(TQXSettingsStore* store) {
    StandardFunc().Randomize();
    SetStore(store);
}

TQXTemporaryFiles::~TQXTemporaryFiles() {
    try {
        Cleanup();
    } catch (...) {
        // a store that cannot take the lists changes nothing on disk
    }
}

void TQXTemporaryFiles::SetStore(TQXSettingsStore* store) {
    FStore = store;
    // Loading must come before Cleanup, which ends by saving the lists and would otherwise
    // overwrite the stored names of files still to be deleted. Without a store the lists in memory
    // are kept.
    LoadLists();
    Cleanup();
}

void TQXTemporaryFiles::LoadLists() {
    if (!FStore) return;
    // The names differ in case from those in SaveLists; the store ignores case, so they reach the
    // same entries.
    FileList = ParseCommaText(FStore->GetValue("deletelist", ""));
    FolderList = ParseCommaText(FStore->GetValue("deletefolder", ""));
}

void TQXTemporaryFiles::SaveLists() {
    if (!FStore) return;
    FStore->SetValue("DeleteList", CommaText(FileList));
    FStore->SetValue("DeleteFolder", CommaText(FolderList));
}

void TQXTemporaryFiles::Cleanup() {
    // After each removal the walk starts again from the first entry.
    size_t i = 0;
    while (i < FileList.size()) {
        // A copy, because the name is still needed after its list entry is erased.
        const std::string name = FileList[i];
        if (!PathExists(name) || unlink(name.c_str()) == 0) {
            FileList.erase(FileList.begin() + static_cast<std::ptrdiff_t>(i));
            ForgetLive(name);
            // Entries that failed are tried again after each success. With A stuck and B
            // removable, A fails, B goes, A fails once more and the walk ends; it must end because
            // each restart has a shorter list.
            i = 0;
        } else {
            ++i;
        }
    }
    // Folders come after files, since rmdir takes only empty ones.
    i = 0;
    while (i < FolderList.size()) {
        const std::string& name = FolderList[i];
        if (!FolderExists(name) || rmdir(name.c_str()) == 0) {
            FolderList.erase(FolderList.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;
        } else {
            ++i;
        }
    }
    SaveLists();
}

std::string SystemTemporaryFolder() {
    const char* env = std::getenv("TMPDIR");
    // An unset, empty or over-long TMPDIR falls back to /tmp, so the text is never empty and
    // back() below is valid.
    std::string folder = env && *env && std::strlen(env) <= 255 ? env : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

void RemoveStaleTemporaryFiles(const std::string& folder) {
    RemoveStaleFiles(folder, [](const std::string& name) {
        // "0_" and 0..65534, then the extension of a sound format or none
        size_t digits = 0;
        while (2 + digits < name.size() && name[2 + digits] >= '0' && name[2 + digits] <= '9')
            ++digits;
        // For 0_123.wav, three digits are counted, the dot is at index 5 and the extension starts
        // at 6. When the digits end the name, the index equals its length and reads a null
        // character, which is not a dot.
        if (name.compare(0, 2, "0_") != 0 || digits == 0 || digits > 5 || name[2 + digits] != '.')
            return false;
        const std::string ext = name.substr(3 + digits);
        return ext.empty() || ext == "wav" || ext == "mid" || ext == "wma" || ext == "mp3";
    });
}

void DeleteLiveTemporaryFiles() {
    DeleteLiveFiles();
}

std::string TQXTemporaryFiles::TempFolder() const {
    std::string folder;
    if (FStore) folder = FStore->GetValue("TemporaryFolder", "");
    if (folder.empty()) return SystemTemporaryFolder();
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string TQXTemporaryFiles::MakeTempName(const std::string& extension) {
    const std::string folder = TempFolder();
    // Both .wav and wav give names like 0_123.wav; an empty extension gives 0_123. with the dot
    // kept.
    const std::string ext = !extension.empty() && extension[0] == '.' ? extension.substr(1) : extension;
    for (int tries = 0; tries < kMaxNameTries; ++tries) {
        const std::string name = folder + "0_" + std::to_string(StandardFunc().Random(65535)) + "." + ext;
        if (!PathExists(name)) return name;
    }
    throw EFOpenError(folder + "0_*." + ext, "Every temporary file name is taken.");
}

std::string TQXTemporaryFiles::CreateTempFile(const std::string& extension, const void* bytes,
                                              int64_t count) {
    // Exclusive creation: a name that appeared since MakeTempName (or a link
    // planted there) is never opened, another name is drawn instead.
    std::string name;
    int fd = -1;
    for (int tries = 0; fd < 0; ++tries) {
        name = MakeTempName(extension);
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Only a name that already exists is worth another draw; a missing folder or a refused
        // permission would fail the same way each time, so it raises at once.
        if (fd < 0 && (errno != EEXIST || tries + 1 >= kMaxNameTries))
            throw EFOpenError(name, std::strerror(errno));
    }
    const char* at = static_cast<const char*>(bytes);
    int64_t left = count < 0 ? 0 : count;
    bool written = true;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. 2,500,000
    // bytes need at least three calls: 1,048,576 twice, then 402,848.
    while (left > 0) {
        const ssize_t n = write(fd, at, static_cast<size_t>(std::min<int64_t>(left, 1 << 20)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        at += n;
        left -= n;
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (close(fd) != 0) written = false;
    if (!written) {
        // A half-written sound is of no use to anyone: it goes at once.
        unlink(name.c_str());
        Services().MessageBoxes().Show(TMsgDlgType::mtError, "Error", "Error creating temporary file",
                                       TMsgDlgButtons::mbOK);
        return "";
    }
    FileList.push_back(name);
    RememberLive(name);
    SaveLists();
    return name;
}
