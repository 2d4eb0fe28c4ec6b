// velmora-pack resave IN OUT: loads a package (or the package of a game
// executable) and writes it again; a game executable keeps its bare player
// and its extra-images block. A saved game is written again as version 6,
// with its records as read.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

#include "PackCommands.h"
#include "examine_data.h"
#include "package/ExeOutput.h"
#include "package/PackageSource.h"
#include "package/uExecData.h"
#include "package/uLoadSave.h"

namespace {

// Compares the last four bytes with the two trailer magics, using memcpy because that position may
// be unaligned. A match only picks the executable route in Resave; FindEmbeddedPackage still has
// to find the package.
bool EndsInTrailer(const std::vector<uint8_t>& b) {
    if (b.size() < 16) return false;
    uint32_t tail;
    std::memcpy(&tail, b.data() + b.size() - 4, 4);
    return tail == PackageMagic || tail == ExtraImagesMagic;
}

// Compares the files themselves, not the path strings, so a second spelling or a link to the input
// is caught as well. An output that does not exist yet cannot be the input, and the comparison is
// skipped.
void CheckNotSameFile(const std::string& in, const std::string& out) {
    std::error_code ec;
    if (std::filesystem::exists(out, ec) && std::filesystem::equivalent(in, out, ec))
        throw std::runtime_error("the output would overwrite the input \"" + in + "\"");
}

void Resave(const std::string& in, const std::string& out, const std::string& templates) {
    std::vector<uint8_t> bytes = ReadFileBytes(in);

    if (DetectDataFile(bytes) == TDataFileKind::SavedGame) {
        // What Resave does in place, from one file into another.
        TJigsawFile game;
        // Set before loading, so that the records go out as they were read.
        game.KeepRecords = true;
        game.LoadFromFile(in);
        game.SaveToFile(out);
        return;
    }
    TJigsawProject2 project;
    project.TemplateLibraryFile = templates;
    if (EndsInTrailer(bytes)) {
        TMemoryStream package, extra;
        if (!FindEmbeddedPackage(in, package, extra))
            throw std::runtime_error("the game executable carries no package");
        project.LoadFromStream(package);
        std::vector<uint8_t> block;
        // Rebuilds the extra-images block as data, then its length, then the magic, both numbers
        // least significant byte first. A length of 300 (0x12C) is written as 2C 01 00 00. Without
        // extra images the block stays empty.
        if (extra.Size() > 0) {
            block = extra.Bytes();
            auto n = static_cast<uint32_t>(extra.Size());
            for (int i = 0; i < 4; ++i)
                block.push_back(uint8_t(n >> (8 * i)));
            for (int i = 0; i < 4; ++i)
                block.push_back(uint8_t(ExtraImagesMagic >> (8 * i)));
        }
        // The old package is stripped from the player before the new one is joined on, so the
        // output does not carry both.
        std::vector<uint8_t> image =
            AssembleExecutableBytes(StripPackageBytes(bytes), project.SaveToBytes(), block);
        WriteFileAtomically(out, image.data(), image.size());
        ::chmod(out.c_str(), 0755);
        return;
    }
    try {
        project.LoadFromBytes(bytes);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("not a package that loads: ") + e.what());
    }
    // Saving stays outside the try, so a failure here is not reported as a package that does not
    // load.
    std::vector<uint8_t> package = project.SaveToBytes();
    WriteFileAtomically(out, package.data(), package.size());
}

int RunResave(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::string templates;
    for (size_t i = 0; i < args.size(); ++i) {
        // A --templates without a value fails this test and falls through to the usage error, as
        // does any other argument that starts with a dash.
        if (args[i] == "--templates" && i + 1 < args.size())
            templates = args[++i];
        else if (!args[i].empty() && args[i][0] == '-')
            throw std::runtime_error("usage: velmora-pack resave IN OUT [--templates all.qxjc]");
        else
            files.push_back(args[i]);
    }
    if (files.size() != 2)
        throw std::runtime_error("usage: velmora-pack resave IN OUT [--templates all.qxjc]");
    const std::string& in = files[0];
    const std::string& out = files[1];
    CheckNotSameFile(in, out);
    try {
        Resave(in, out, templates);
    } catch (const std::exception& e) {
        throw std::runtime_error(in + ": " + e.what());
    }
    return 0;
}

// The initialiser runs during static initialisation, which adds the command without main having to
// name it.
const bool registered = RegisterPackCommand(
    {"resave", "resave IN OUT [--templates all.qxjc]",
     "loads a package, game executable or saved game and writes it again (a package's templates from "
     "all.qxjc beside velmora-pack)",
     &RunResave});

} // namespace
