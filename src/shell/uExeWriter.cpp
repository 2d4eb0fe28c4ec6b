#include "shell/uExeWriter.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include "package/uExeOutput.h"
#include "package/uExecData.h"
#include "shell/uDialogService.h"

namespace {
bool FileIsPEImage(const std::string& Path) {
    std::ifstream file(Path, std::ios::binary);
    std::vector<uint8_t> head(2, 0);
    file.read(reinterpret_cast<char*>(head.data()), 2);
    return file.gcount() == 2 && IsPEImage(head);
}
} // namespace

void WriteGameExecutable(IDialogService& Dialogs, TJigsawProject2& Project, const std::string& PlayerPath) {
    std::string image;
    if (!Dialogs.OpenFileName("Open Image",
                              "Windows Bitmap (*.bmp)|*.bmp|JPEG Image (*.jpg)|*.jpg|GIF Image (*.gif)|*.gif",
                              image))
        return;
    std::string output;
    int filterIndex = 1;
    if (!Dialogs.SaveFileName("Save Executable Output As", "Windows Executable (*.exe)|*.exe", "", output,
                              filterIndex))
        return;

    const std::vector<uint8_t> package = Project.SaveToBytes();
    const std::vector<uint8_t> block =
        BuildExtraImagesBlock({image}, [&Project] { return Project.NewPictureID(pkPuzzle); });
    AssembleExecutable(PlayerPath, output, package, block);

    if (Project.Icon.Size() > 0 && FileIsPEImage(output)) ReplaceIcon(output, Project.Icon.Bytes(), 1);

    Dialogs.ShowMessageBox(TMsgDlgType::mtInformation, "Information", output + " is created successfuly.",
                           TMsgDlgButtons::mbOK);
}
