/*
 * Builds a new game file from the player, the serialised project and a block with one chosen
 * picture. Both questions are asked first, so cancelling either dialog writes nothing. The icon is
 * replaced in the finished output, never in the player, and the success message comes last because
 * an exception from any earlier step must skip it.
 */
#include "shell/ExeWriter.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "framework/uQXFunc.h"
#include "game/DialogService.h"
#include "game/GameFlow.h"
#include "package/ExeOutput.h"
#include "package/uExecData.h"
#include "platform/ImageCodec.h"
#include "platform/PngWebpCodec.h"
#include "platform/Streams.h"
#include "shell/GameDialog.h"

namespace {

// A file that cannot be opened or holds fewer than two bytes counts as no PE image, since gcount
// then falls short.
bool FileIsPEImage(const std::string& Path) {
    std::ifstream file(Path, std::ios::binary);
    std::vector<uint8_t> head(2, 0);
    file.read(reinterpret_cast<char*>(head.data()), 2);
    return file.gcount() == 2 && IsPEImage(head);
}

// PNG pictures are read by the platform's reader, which checks the size
// before any pixels are decoded.
std::optional<TBitmap32> DecodePngFile(const std::string& FileName, const std::string& Extension) {
    // Returning nullopt means this decoder does not handle the file; the comparison is exact, so
    // ".PNG" would not match.
    if (Extension != ".png") return std::nullopt;
    const std::vector<uint8_t> bytes = ReadFileBytes(FileName);
    return ::DecodePng(bytes.data(), bytes.size(), kMaxPicturePixels);
}

} // namespace

void WriteGameExecutable(IDialogService& Dialogs, TJigsawProject2& Project, const std::string& PlayerPath) {
    std::string image = DocumentsFileName("");
    if (!Dialogs.OpenFileName("Open Image", kGameImageFilter, image)) return;
    // the new game is named after its picture until the user says otherwise
    std::string output = StandardFunc().DocumentsFolder() + std::filesystem::path(image).stem().string();
    int filterIndex = 1;
    if (!Dialogs.SaveFileName("Save Executable Output As", kGameExecutableFilter, "", output, filterIndex))
        return;

    const std::vector<uint8_t> package = Project.SaveToBytes();
    const std::vector<uint8_t> block = BuildExtraImagesBlock(
        {image}, [&Project] { return Project.NewPictureID(pkPuzzle); }, DecodePngFile);
    AssembleExecutable(PlayerPath, output, package, block);

    // Needs the assembled file on disk, because both the check and the replacement work on output.
    if (Project.Icon.Size() > 0 && FileIsPEImage(output)) ReplaceIcon(output, Project.Icon.Bytes(), 1);

    Dialogs.ShowUtf8MessageBox(TMsgDlgType::mtInformation, "Information", output + " is created successfuly.",
                               TMsgDlgButtons::mbOK);
}
