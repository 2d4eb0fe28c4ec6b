/*
 * Carries a whole project across the system clipboard as one block of bytes: copying serializes
 * it, hands it over and reads the clipboard back to see that it arrived, while pasting looks for
 * the format first and only then loads.
 */
#include "shell/ProjectClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>
#include <vector>

#include "package/uExecData.h"

const char* const ProjectClipboardFormat = "VelmoraPRJX";

namespace {
QClipboard* Clipboard() {
    return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
}

const char* const kCopyFailed = "Unable to copy data to clipboard";
} // namespace

void CopyProjectToClipboard(TJigsawProject2& Project) {
    // Done before the clipboard is touched, so a failure to save leaves its old content alone.
    const std::vector<uint8_t> bytes = Project.SaveToBytes();
    QClipboard* clipboard = Clipboard();
    if (!clipboard) throw EExecDataError(kCopyFailed);
    auto data = std::make_unique<QMimeData>();
    data->setData(ProjectClipboardFormat,
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    clipboard->setMimeData(data.release()); // the clipboard owns it now
    // a clipboard that refused the data holds something else
    const QMimeData* held = clipboard->mimeData();
    // Only the format and the size are compared, not the bytes themselves.
    if (!held || !held->hasFormat(ProjectClipboardFormat) ||
        held->data(ProjectClipboardFormat).size() != qsizetype(bytes.size()))
        throw EExecDataError(kCopyFailed);
}

bool ClipboardHasProject() {
    QClipboard* clipboard = Clipboard();
    const QMimeData* held = clipboard ? clipboard->mimeData() : nullptr;
    return held && held->hasFormat(ProjectClipboardFormat);
}

bool PasteProjectFromClipboard(TJigsawProject2& Project) {
    // Besides finding no project, this rules out a missing clipboard and null mime data for the
    // next line.
    if (!ClipboardHasProject()) return false;
    const QByteArray data = Clipboard()->mimeData()->data(ProjectClipboardFormat);
    Project.LoadFromBytes(std::vector<uint8_t>(data.begin(), data.end()));
    return true;
}
