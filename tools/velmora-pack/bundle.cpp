// velmora-pack bundle: a game executable from the bare player, a package and
// optional pictures that replace the package's puzzle pictures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "PackCommands.h"
#include "Pictures.h"
#include "package/ExeOutput.h"
#include "package/uExecData.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPlayerName = "velmora-jigsaw";

bool SameFile(const std::string& a, const std::string& b) {
    // With an error code, equivalent returns false instead of throwing when the output does not
    // exist yet. It compares the files themselves, so links and different spellings of one path
    // are caught.
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// The player beside this tool (both are installed into one folder), else
// the first one on PATH.
std::string FindPlayer() {
    std::error_code ec;
    // Where this link cannot be read, the search goes straight on to PATH.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = self.parent_path() / kPlayerName;
        if (fs::is_regular_file(beside, ec)) return beside.string();
    }
    if (const char* path = std::getenv("PATH")) {
        std::string dirs = path;
        for (size_t start = 0; start <= dirs.size();) {
            // With no further colon, find returns npos and min turns it into the end of the
            // string, so the last entry is tried too. For "/a:/b" the ranges are 0 to 2 and 3 to
            // 5; start then becomes 6 and the loop ends.
            const size_t end = std::min(dirs.find(':', start), dirs.size());
            const fs::path candidate = fs::path(dirs.substr(start, end - start)) / kPlayerName;
            // An empty entry is skipped; joined with the player's name it would look in the
            // current directory.
            if (end > start && fs::is_regular_file(candidate, ec)) return candidate.string();
            start = end + 1;
        }
    }
    throw std::runtime_error(std::string("cannot find the player ") + kPlayerName + " (give --player FILE)");
}

// A picture for the extra-images block: a JPEG the game can play kept, any
// other picture fitted and stored as JPEG.
TExtraPicture ExtraPicture(const std::string& fileName, const TPictureFit& fit) {
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadFileBytes(fileName);
    } catch (const std::exception&) {
        throw std::runtime_error(fileName + ": cannot read the file");
    }
    return {PlayedPictureAsJpeg(bytes, fileName, fit), 1};
}

const char* const kBundleUsage =
    "bundle PACKAGE [--image FILE...] [--player PLAYER] [--keep-size] [--quiet] -o GAME";

int RunBundle(const std::vector<std::string>& args) {
    std::string packagePath, outputPath, playerPath;
    std::vector<std::string> images;
    TPictureFit fit;
    bool quiet = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Taking the value moves i on, so the loop does not read the file name as an argument of
        // its own. The reference a still names the option in the error message.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::runtime_error(a + " needs a file name");
            return args[++i];
        };
        if (a == "-o")
            outputPath = value();
        else if (a == "--image")
            images.push_back(value());
        else if (a == "--player")
            playerPath = value();
        else if (a == "--keep-size")
            fit.KeepSize = true;
        else if (a == "--quiet")
            quiet = true;
        else if (!a.empty() && a[0] == '-')
            throw std::runtime_error("bundle: unknown option \"" + a + "\"");
        else if (packagePath.empty())
            packagePath = a;
        else
            throw std::runtime_error("bundle: more than one package given");
    }
    if (packagePath.empty() || outputPath.empty())
        throw std::runtime_error(std::string("usage: velmora-pack ") + kBundleUsage);
    // Searched for only after the usage check, so a missing argument is reported before a missing
    // player.
    if (playerPath.empty()) playerPath = FindPlayer();

    // This comparison has to come before AssembleExecutable, which is given outputPath to write
    // and still needs the player.
    std::vector<std::string> inputs = images;
    inputs.push_back(packagePath);
    inputs.push_back(playerPath);
    for (const auto& in : inputs)
        if (SameFile(in, outputPath))
            throw std::runtime_error(outputPath + ": the output would overwrite an input");
    std::vector<TExtraPicture> pictures;
    // Pictures are fitted and the package is loaded before the output is assembled, so a bad input
    // ends the command with no game written.
    for (const auto& image : images)
        pictures.push_back(ExtraPicture(image, fit));

    // The package must load: a game that cannot start is no game.
    const std::vector<uint8_t> package = ReadFileBytes(packagePath);
    // Besides proving that the package loads, the project hands out picture IDs and supplies the
    // icon and the summary. The game itself receives the package bytes as they were read, not a
    // copy saved from the project.
    TJigsawProject2 project;
    try {
        project.LoadFromBytes(package);
    } catch (const std::exception& e) {
        throw std::runtime_error(packagePath + ": not a game package (" + e.what() + ")");
    }

    std::vector<uint8_t> block;
    if (!images.empty()) {
        std::set<uint32_t> given; // IDs of this block differ from each other too
        // The callback supplies picture IDs. given is captured by reference and remembers them
        // between calls: if 7 has been handed out and NewPictureID returns 7 again, insert reports
        // a duplicate and another ID is asked for.
        block = BuildExtraImagesBlock(pictures, [&] {
            uint32_t id;
            do
                id = project.NewPictureID(pkPuzzle);
            while (!given.insert(id).second);
            return id;
        });
    }
    // Without --image the block passed here is empty.
    AssembleExecutable(playerPath, outputPath, package, block);

    if (project.Icon.Size() > 0) {
        // The player decides whether an icon can be set, but the change is made to the output, so
        // this must follow the assembly.
        if (IsPEImage(StripPackage(playerPath)))
            ReplaceIcon(outputPath, project.Icon.Bytes());
        else
            std::fprintf(stderr,
                         "velmora-pack: note: the player is not a Windows executable; the package icon is "
                         "not applied\n");
    }
    if (!quiet) {
        // The game is already written at this point, so a size that cannot be read is passed on as
        // 0 and does not fail the command.
        std::error_code ec;
        const auto size = fs::file_size(outputPath, ec);
        std::printf("%s: %s", outputPath.c_str(), PackageSummary(project, ec ? 0 : size_t(size), 0).c_str());
        // The two endings are opposites: "1 picture of its own replaces them", "2 pictures of its
        // own replace them".
        if (!images.empty())
            std::printf("; %zu picture%s of its own replace%s them", images.size(),
                        images.size() == 1 ? "" : "s", images.size() == 1 ? "s" : "");
        std::printf("\n");
    }
    return 0;
}

// The initialiser exists for its side effect: it registers the command during static
// initialisation, so nothing here has to call RunBundle by name.
const bool registered = RegisterPackCommand(
    {"bundle", kBundleUsage,
     "writes a game executable: the bare player, the package and its trailer, and an extra-images block "
     "holding the pictures given (JPEG, PNG, WebP, BMP or GIF), which replace the package's puzzle pictures",
     &RunBundle});

} // namespace
