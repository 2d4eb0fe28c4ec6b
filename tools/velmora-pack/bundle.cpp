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
#include "package/uExeOutput.h"
#include "package/uExecData.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPlayerName = "velmora-jigsaw";

std::string LowerExtension(const std::string& name) {
    std::string ext = fs::path(name).extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// The player beside this tool (both are installed into one folder), else
// the first one on PATH.
std::string FindPlayer() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = self.parent_path() / kPlayerName;
        if (fs::is_regular_file(beside, ec)) return beside.string();
    }
    if (const char* path = std::getenv("PATH")) {
        std::string dirs = path;
        for (size_t start = 0; start <= dirs.size();) {
            const size_t end = std::min(dirs.find(':', start), dirs.size());
            const fs::path candidate = fs::path(dirs.substr(start, end - start)) / kPlayerName;
            if (end > start && fs::is_regular_file(candidate, ec)) return candidate.string();
            start = end + 1;
        }
    }
    throw std::runtime_error(std::string("cannot find the player ") + kPlayerName + " (give --player FILE)");
}

int RunBundle(const std::vector<std::string>& args) {
    std::string packagePath, outputPath, playerPath;
    std::vector<std::string> images;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
        else if (!a.empty() && a[0] == '-')
            throw std::runtime_error("bundle: unknown option \"" + a + "\"");
        else if (packagePath.empty())
            packagePath = a;
        else
            throw std::runtime_error("bundle: more than one package given");
    }
    if (packagePath.empty() || outputPath.empty())
        throw std::runtime_error("usage: velmora-pack bundle PACKAGE [--image FILE...] -o GAME");
    if (playerPath.empty()) playerPath = FindPlayer();

    std::vector<std::string> inputs = images;
    inputs.push_back(packagePath);
    inputs.push_back(playerPath);
    for (const auto& in : inputs)
        if (SameFile(in, outputPath))
            throw std::runtime_error(outputPath + ": the output would overwrite an input");
    for (const auto& image : images) {
        const std::string ext = LowerExtension(image);
        if (ext != ".bmp" && ext != ".jpg")
            throw std::runtime_error(image + ": only .bmp and .jpg pictures can be bundled");
    }

    // The package must load: a game that cannot start is no game.
    const std::vector<uint8_t> package = ReadFileBytes(packagePath);
    TJigsawProject2 project;
    try {
        project.LoadFromBytes(package);
    } catch (const std::exception& e) {
        throw std::runtime_error(packagePath + ": not a game package (" + e.what() + ")");
    }

    std::vector<uint8_t> block;
    if (!images.empty()) {
        std::set<uint32_t> given; // IDs of this block differ from each other too
        block = BuildExtraImagesBlock(images, [&] {
            uint32_t id;
            do
                id = project.NewPictureID(pkPuzzle);
            while (!given.insert(id).second);
            return id;
        });
    }
    AssembleExecutable(playerPath, outputPath, package, block);

    if (project.Icon.Size() > 0) {
        if (IsPEImage(StripPackage(playerPath)))
            ReplaceIcon(outputPath, project.Icon.Bytes());
        else
            std::fprintf(stderr,
                         "velmora-pack: note: the player is not a Windows executable; the package icon is "
                         "not applied\n");
    }
    std::printf("%s: %zu-byte package, %zu extra picture%s\n", outputPath.c_str(), package.size(),
                images.size(), images.size() == 1 ? "" : "s");
    return 0;
}

const bool registered = RegisterPackCommand(
    {"bundle", "bundle PACKAGE [--image FILE...] [--player PLAYER] -o GAME",
     "writes a game executable: the bare player, the package and its trailer, and an extra-images block "
     "holding the pictures given (.bmp or .jpg), which replace the package's puzzle pictures",
     &RunBundle});

} // namespace
