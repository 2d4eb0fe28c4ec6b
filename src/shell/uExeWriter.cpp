/*
 * Writes a new game executable from the player file, the project saved to bytes and a block
 * holding the chosen picture. WriteGameExecutable asks for the picture and then for the output
 * name, and ends before anything is written if either question is left unanswered. DecodePng is
 * handed to the block builder as its decoder for PNG files. The icon is replaced last because that
 * step works on the assembled output file.
 */
#include "shell/uExeWriter.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "framework/uQXFunc.h"
#include "game/DialogService.h"
#include "game/GameFlow.h"
#include "package/uExeOutput.h"
#include "package/uExecData.h"
#include "platform/ImageCodec.h"
#include "shell/uDlgCommon.h"

namespace {

// A missing or shorter file yields fewer than two bytes and so counts as no PE image, without an
// error.
bool FileIsPEImage(const std::string& Path) {
    std::ifstream file(Path, std::ios::binary);
    std::vector<uint8_t> head(2, 0);
    file.read(reinterpret_cast<char*>(head.data()), 2);
    return file.gcount() == 2 && IsPEImage(head);
}

// PNG pictures are read by Qt's reader; its size is checked before any
// pixels are decoded.
std::optional<TBitmap32> DecodePng(const std::string& FileName, const std::string& Extension) {
    // An empty result means the extension is not handled here, while a PNG that cannot be read
    // throws.
    if (Extension != ".png") return std::nullopt;
    QImageReader reader(QFile::decodeName(QByteArray::fromStdString(FileName)), "png");
    const QSize size = reader.size();
    if (!size.isValid()) throw EImageError("PNG: " + reader.errorString().toStdString());
    CheckPictureSize(size.width(), size.height(), kMaxPicturePixels, "PNG");
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    // The decoded size must equal the one checked above, or the pixel limit would not cover what
    // is copied below.
    if (image.isNull() || image.size() != size)
        throw EImageError("PNG: " + reader.errorString().toStdString());
    TBitmap32 picture(image.width(), image.height());
    // Format_ARGB32 takes four bytes a pixel, so a row 100 pixels wide copies 400 bytes. Going row
    // by row leaves each side to find its own line starts.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(picture.ScanLine(y), image.constScanLine(y), size_t(image.width()) * 4);
    return picture;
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
    // The package bytes are already taken at this point, so drawing a new picture ID from the
    // project cannot alter them.
    const std::vector<uint8_t> block = BuildExtraImagesBlock(
        {image}, [&Project] { return Project.NewPictureID(pkPuzzle); }, DecodePng);
    AssembleExecutable(PlayerPath, output, package, block);

    if (Project.Icon.Size() > 0 && FileIsPEImage(output)) ReplaceIcon(output, Project.Icon.Bytes(), 1);

    Dialogs.ShowMessageBox(TMsgDlgType::mtInformation, "Information", output + " is created successfuly.",
                           TMsgDlgButtons::mbOK);
}
