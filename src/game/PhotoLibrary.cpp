/*
 * Creates, lists, restarts and removes puzzles on disk, one folder for each, and scales pictures
 * down for thumbnails. Nothing is held in memory between calls: the functions take a path, and the
 * folder with its save file is the only state. Creating and restarting send the puzzle through the
 * same reset before SavePhotoPuzzle, so both begin alike. Reading the library collects failures as
 * problems in its result, while creating, restarting and removing throw EPhotoSaveError.
 */
#include "game/PhotoLibrary.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "game/PhotoCutCache.h"
#include "platform/Resampler.h"
#include "platform/Sha256.h"
#include "platform/Streams.h"

namespace fs = std::filesystem;

namespace {

constexpr int kThumbnailWidth = 240, kThumbnailHeight = 160;

// The names of our own copies, whatever the picture's format.
const char* const kCopyExtensions[] = {".jpg", ".jpeg", ".png", ".bmp", ".gif", ".webp"};

// Only a listed extension is passed on, so that RemovePhotoPuzzle can find the copy by name when
// the save cannot be read: "Photo.JPG" gives ".jpg", "scan.tiff" gives ".img". A new extension
// belongs in kCopyExtensions, which both functions use.
std::string LowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : kCopyExtensions)
        if (ext == known) return ext;
    return ".img";
}

// A folder name from the picture's: letters, digits, '-' and '_' kept, other
// runs become one '-', at most 40 characters.
std::string FolderStem(const std::string& picturePath) {
    // "My photo (1).jpg" gives "My-photo-1": the space becomes '-', the bracket after it adds no
    // second one, and the '-' from the closing bracket is trimmed at the end.
    std::string stem;
    for (const char c : fs::path(picturePath).stem().string()) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')
            stem += c;
        else if (!stem.empty() && stem.back() != '-')
            stem += '-';
        if (stem.size() >= 40) break;
    }
    while (!stem.empty() && stem.back() == '-')
        stem.pop_back();
    // A name with no usable character, such as "(!).png", would otherwise name the puzzles folder
    // itself.
    return stem.empty() ? "puzzle" : stem;
}

void RemoveOurFile(const fs::path& file) {
    std::error_code ec;
    // A file that is not there counts as removed, so callers can try every name a copy might have
    // without looking first.
    if (!fs::remove(file, ec) && ec && ec != std::errc::no_such_file_or_directory)
        throw EPhotoSaveError(file.string() + ": cannot be removed (" + ec.message() + ")");
}

// What a puzzle is before its first deal: no pieces, no time, the board the
// size of the picture and the view on its centre.
void ResetToFreshDeal(TPhotoPuzzle& p) {
    // Stacking and history refer to pieces by index, so they must go together with the pieces:
    // CheckPhotoPuzzle refuses either one when it names pieces that are gone.
    p.Pieces.clear();
    p.Stacking.clear();
    p.History = {};
    p.PlayedMs = 0;
    p.Finished = false;
    p.BoardWidth = p.WorkingWidth;
    p.BoardHeight = p.WorkingHeight;
    p.Zoom = 1;
    p.ViewX = p.WorkingWidth / 2.0;
    p.ViewY = p.WorkingHeight / 2.0;
}

} // namespace

TPhotoLibrary ReadPhotoLibrary(const std::string& folder) {
    TPhotoLibrary library;
    std::error_code ec;
    // False without an error means the folder is missing. With an error the answer is unknown, and
    // opening the folder below reports the reason.
    if (!fs::exists(folder, ec) && !ec) return library;
    fs::directory_iterator it(folder, ec), end;
    if (ec) {
        library.Problems.push_back({fs::path(folder).filename().string(),
                                    folder + ": the puzzles folder cannot be read (" + ec.message() + ")",
                                    ""});
        return library;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            library.Problems.push_back({fs::path(folder).filename().string(),
                                        folder + ": reading stopped (" + ec.message() + ")", ""});
            break;
        }
        const std::string name = it->path().filename().string();
        // Kept apart from ec, which belongs to the iteration. An entry whose type cannot be found
        // out is passed over like a file.
        std::error_code typeError;
        if (name.empty() || name[0] == '.' || !it->is_directory(typeError)) continue;
        try {
            library.Entries.push_back(
                {name, it->path().string(), LoadPhotoPuzzle((it->path() / kPhotoSaveName).string())});
        } catch (const EPhotoSaveError& e) {
            library.Problems.push_back({name, e.what(), it->path().string()});
        }
    }
    std::sort(library.Entries.begin(), library.Entries.end(), [](const auto& a, const auto& b) {
        // Names are unique within the folder, so equal times still give a fixed order, whatever
        // order the directory is read in.
        if (a.Puzzle.LastPlayed != b.Puzzle.LastPlayed) return a.Puzzle.LastPlayed > b.Puzzle.LastPlayed;
        return a.Name < b.Name;
    });
    std::sort(library.Problems.begin(), library.Problems.end(),
              [](const auto& a, const auto& b) { return a.Name < b.Name; });
    return library;
}

void RemovePhotoPuzzle(const std::string& puzzleFolder) {
    const fs::path dir(puzzleFolder);
    const fs::path save = dir / kPhotoSaveName;
    std::string copy;
    try {
        // The save is read only to learn the copy's name. When that fails, copy stays empty and
        // the fixed names below have to do.
        copy = LoadPhotoPuzzle(save.string()).PictureCopy; // a plain name: checked by the reader
    } catch (const EPhotoSaveError&) {
        // damaged or missing: our copies are known by their names alone
    }
    if (!copy.empty()) RemoveOurFile(dir / copy);
    for (const char* ext : kCopyExtensions)
        RemoveOurFile(dir / (std::string("picture") + ext));
    RemoveOurFile(dir / "picture.img");
    RemoveOurFile(dir / kPhotoCutCacheName);
    // temporary files of a save (or of the cut's cache) that was interrupted:
    // "puzzle.vjpz.XXXXXX"
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (const char* ours : {kPhotoSaveName, kPhotoCutCacheName}) {
            const std::string prefix = std::string(ours) + ".";
            // "puzzle.vjpz." has 12 characters, so only names of exactly 18 that begin with it
            // match; "puzzle.vjpz.old" stays.
            if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
                RemoveOurFile(it->path());
        }
    }
    // The save goes after the other files: if one of them cannot be removed, the puzzle is still
    // listed and the removal can be tried again.
    RemoveOurFile(save);
    // only when empty: whatever else someone put there stays
    fs::remove(dir, ec);
}

void RestartPhotoPuzzle(const std::string& puzzleFolder) {
    const std::string save = (fs::path(puzzleFolder) / kPhotoSaveName).string();
    // An unreadable save throws here, before anything is written over it.
    TPhotoPuzzle p = LoadPhotoPuzzle(save);
    ResetToFreshDeal(p);
    SavePhotoPuzzle(save, p);
}

TBitmap32 PhotoScaledToFit(const TBitmap32& picture, int maxWidth, int maxHeight) {
    TBitmap32 thumb;
    if (picture.Width() <= 0 || picture.Height() <= 0) return thumb;
    // 6000 x 4000 into 240 x 160 gives 0.04 and so 240 x 160. The 1.0 keeps small pictures at
    // their size. At 10000 x 20 the height rounds to 0, which the max below lifts to 1.
    const double scale =
        std::min({1.0, double(maxWidth) / picture.Width(), double(maxHeight) / picture.Height()});
    const int w = std::max(1, int(picture.Width() * scale + 0.5));
    const int h = std::max(1, int(picture.Height() * scale + 0.5));
    // on the workers: from a 24 MP picture that is tens of milliseconds
    return StretchedInBands(picture, w, h, TResamplerKind::rkLinear);
}

TBitmap32 MakePhotoThumbnail(const TBitmap32& picture) {
    return PhotoScaledToFit(picture, kThumbnailWidth, kThumbnailHeight);
}

std::string CreatePhotoPuzzle(const std::string& folder, const std::string& picturePath,
                              TPhotoPuzzle settings, bool copyIn) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw EPhotoSaveError(folder + ": the puzzles folder cannot be made (" + ec.message() + ")");
    const std::string stem = FolderStem(picturePath);
    fs::path dir;
    for (int n = 1;; ++n) {
        dir = fs::path(folder) / (n == 1 ? stem : stem + "-" + std::to_string(n));
        // Making the folder is also the test whether the name is free: false without an error
        // means it exists already, and the next number is tried. Checking first and making later
        // could let two callers take the same folder.
        if (fs::create_directory(dir, ec)) break;
        if (ec) throw EPhotoSaveError(dir.string() + ": cannot be made (" + ec.message() + ")");
    }
    try {
        std::vector<uint8_t> bytes;
        try {
            // Size, hash and copy all come from this one read, so they agree with each other even
            // if the file changes meanwhile.
            bytes = ReadFileBytes(picturePath);
        } catch (const EStreamError&) {
            throw EPhotoSaveError(picturePath + ": the picture cannot be read");
        }
        // An absolute path still finds the picture when the program is later started from another
        // directory.
        settings.PictureSource = fs::absolute(picturePath, ec).string();
        if (ec) settings.PictureSource = picturePath;
        settings.PictureBytes = bytes.size();
        settings.PictureHash = Sha256(bytes.data(), bytes.size());
        settings.PictureCopy.clear();
        if (copyIn) {
            settings.PictureCopy = "picture" + LowerExtension(picturePath);
            const std::string copy = (dir / settings.PictureCopy).string();
            try {
                WriteFileAtomically(copy, bytes.data(), bytes.size());
            } catch (const EStreamError&) {
                throw EPhotoSaveError(copy + ": the picture cannot be copied");
            }
        }
        // Takes board and view from the working size, which the caller must have set in settings.
        ResetToFreshDeal(settings);
        SavePhotoPuzzle((dir / kPhotoSaveName).string(), settings);
    } catch (...) {
        fs::remove_all(dir, ec); // our own new folder: nothing of the user's is in it
        throw;
    }
    return dir.string();
}
