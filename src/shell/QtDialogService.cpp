/*
 * Answers the game's requests for dialogs with Qt windows over FParent. A modal dialog lives on
 * the stack for one call: it is given its input, exec() blocks until it closes, and the answer is
 * read before it is destroyed. The splash and progress windows are instead held in members and
 * shown without waiting, until their Close method or another Show call ends them. Message texts,
 * dialog titles and filters arrive as Windows-1252, except in ShowUtf8MessageBox, while file paths
 * go through PathOf in both directions.
 */
#include "shell/QtDialogService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QThread>
#include <QWindow>

#include "shell/fmBestTopTen.h"
#include "shell/fmHighScore.h"
#include "shell/frmAbout.h"
#include "shell/frmChooseBitmap.h"
#include "shell/frmDifficulty.h"
#include "shell/frmHelp.h"
#include "shell/frmNextBitmap.h"
#include "shell/frmPhotoChooser.h"
#include "shell/frmPhotoLibrary.h"
#include "shell/frmPlayAgain.h"
#include "shell/frmProgressInfo.h"
#include "shell/frmSelectSkin.h"
#include "shell/frmSettings.h"
#include "shell/frmWin.h"

namespace {

// Paths are bytes in the encoding Qt uses for file names, not Windows-1252 like the titles. The
// overload below is the way back, so a chosen path can be handed in again.
QString PathOf(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PathOf(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Windows that are shown without waiting get painted before the caller goes
// on with its long piece of work: the window system is given up to 200 ms
// to map the window (input is held back meanwhile), then it is painted.
void PaintNow(QWidget* window) {
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // There is no window handle until the native window is created, and it is exposed only
        // once it is really on screen.
        if (window->windowHandle() && window->windowHandle()->isExposed()) break;
        // A short sleep keeps the wait from occupying the processor.
        QThread::msleep(2);
    } while (waited.elapsed() < 200);
    // Paints at once; update() would wait for an event loop that the caller's long work does not
    // run.
    window->repaint();
}

// The extension of a "*.ext" pattern (the first of several), or "".
QString SuffixOf(const QString& nameFilter) {
    // The extension must be followed by a space or a closing bracket. "Pictures (*.jpg *.bmp)"
    // gives jpg; "All files (*.*)" gives nothing, since a star is no extension character, and the
    // caller then uses its fallback.
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([A-Za-z0-9_]+)[ )]"));
    const QRegularExpressionMatch match = pattern.match(nameFilter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A folder (a name ending in "/") opens the dialog there; a file name is
// offered in its folder.
void StartAt(QFileDialog& dialog, const std::string& fileName) {
    if (fileName.empty()) return;
    if (fileName.back() == '/')
        dialog.setDirectory(PathOf(fileName));
    else
        dialog.selectFile(PathOf(fileName));
}

} // namespace

// Turns a filter of the form text|patterns|text|patterns into Qt's list. "Pictures|*.jpg;*.bmp"
// becomes "Pictures (*.jpg *.bmp)".
QStringList QtNameFilters(const std::string& filter) {
    const QStringList parts = FromWindows1252(filter).split(QLatin1Char('|'));
    QStringList out;
    // Steps by pairs; a last text without patterns is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString text = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        const QString joined = patterns.join(QLatin1Char(' '));
        const QString tail = QStringLiteral("(") + joined + QStringLiteral(")");
        // A text that already ends in its patterns, such as "All files (*.*)", is kept, so they do
        // not show twice.
        out << (text.endsWith(tail) ? text : text + QStringLiteral(" ") + tail);
    }
    return out;
}

TQtDialogService::TQtDialogService(QWidget* parent) : FParent(parent) {}

TQtDialogService::~TQtDialogService() = default;

TModalResult TQtDialogService::ShowMessageBox(TMsgDlgType type, const std::string& caption,
                                              const std::string& text, TMsgDlgButtons buttons) {
    return ShowBox(type, FromWindows1252(caption), FromWindows1252(text), buttons);
}

TModalResult TQtDialogService::ShowUtf8MessageBox(TMsgDlgType type, const std::string& caption,
                                                  const std::string& text, TMsgDlgButtons buttons) {
    return ShowBox(type, QString::fromStdString(caption), QString::fromStdString(text), buttons);
}

TModalResult TQtDialogService::ShowBox(TMsgDlgType type, const QString& caption, const QString& text,
                                       TMsgDlgButtons buttons) {
    QMessageBox::Icon icon = QMessageBox::Information;
    // Used only when the caller gives no caption.
    const char* title = "Information";
    switch (type) {
    case TMsgDlgType::mtWarning:
        icon = QMessageBox::Warning;
        title = "Warning";
        break;
    case TMsgDlgType::mtError:
        icon = QMessageBox::Critical;
        title = "Error";
        break;
    case TMsgDlgType::mtInformation:
        break;
    case TMsgDlgType::mtConfirmation:
        icon = QMessageBox::Question;
        title = "Confirm";
        break;
    }
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    switch (buttons) {
    case TMsgDlgButtons::mbOK:
        break;
    case TMsgDlgButtons::mbOKCancel:
        standard = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case TMsgDlgButtons::mbYesNo:
        standard = QMessageBox::Yes | QMessageBox::No;
        break;
    case TMsgDlgButtons::mbYesNoCancel:
        standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    QMessageBox box(icon, caption.isEmpty() ? QString::fromLatin1(title) : caption, text, standard, FParent);
    box.setFont(DefaultDialogFont());
    switch (box.exec()) {
    case QMessageBox::Ok:
        return TModalResult::mrOk;
    case QMessageBox::Yes:
        return TModalResult::mrYes;
    case QMessageBox::No:
        return TModalResult::mrNo;
    default:
        // closed from the title bar: the box's escape answer
        if (buttons == TMsgDlgButtons::mbOK) return TModalResult::mrOk;
        // A yes/no box closed without an answer counts as no, because its caller does not expect
        // mrCancel.
        if (buttons == TMsgDlgButtons::mbYesNo) return TModalResult::mrNo;
        // The Cancel button also ends here, as it has no case of its own.
        return TModalResult::mrCancel;
    }
}

bool TQtDialogService::OpenFileName(const std::string& title, const std::string& filter,
                                    std::string& fileName) {
    QFileDialog dialog(FParent, FromWindows1252(title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(QtNameFilters(filter));
    StartAt(dialog, fileName);
    // On a cancel fileName keeps what the caller put in.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = PathOf(dialog.selectedFiles().first());
    return true;
}

bool TQtDialogService::SaveFileName(const std::string& title, const std::string& filter,
                                    const std::string& defaultExt, std::string& fileName, int& filterIndex) {
    QFileDialog dialog(FParent, FromWindows1252(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = QtNameFilters(filter);
    dialog.setNameFilters(filters);
    // Serves filters that name no single extension, such as "(*.*)", and an empty filter list.
    const QString fallback = QString::fromStdString(defaultExt);
    // a name typed without an extension takes that of the chosen filter
    auto suffixFor = [&](const QString& nameFilter) {
        const QString suffix = SuffixOf(nameFilter);
        return suffix.isEmpty() ? fallback : suffix;
    };
    // filterIndex counts from 1. With 0 or a number past the end no filter is selected, and the
    // first one supplies the extension.
    if (filterIndex >= 1 && filterIndex <= filters.size()) {
        dialog.selectNameFilter(filters[filterIndex - 1]);
        dialog.setDefaultSuffix(suffixFor(filters[filterIndex - 1]));
    } else {
        dialog.setDefaultSuffix(filters.isEmpty() ? fallback : suffixFor(filters.first()));
    }
    // Keeps the extension in step when the user picks another filter while the dialog is open.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&](const QString& selected) { dialog.setDefaultSuffix(suffixFor(selected)); });
    StartAt(dialog, fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = PathOf(dialog.selectedFiles().first());
    // Found by its text and returned counting from 1, so the third filter gives 3. If the dialog
    // reports a text not in the list, filterIndex stays as it was.
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0) filterIndex = int(chosen) + 1;
    return true;
}

TModalResult TQtDialogService::ChooseDifficulty(int32_t& numPiecesMin, int32_t& numPiecesMax) {
    TfrmDifficulty dialog(FParent);
    dialog.NumPiecesMin = numPiecesMin;
    dialog.NumPiecesMax = numPiecesMax;
    dialog.exec();
    // Copied back however the dialog was closed, so the caller must look at the result before
    // using the numbers.
    numPiecesMin = dialog.NumPiecesMin;
    numPiecesMax = dialog.NumPiecesMax;
    return dialog.ModalResult();
}

TModalResult TQtDialogService::ChoosePicture(const TJigsawProject2& project, int32_t& bitmapIndex) {
    TfrmChooseBitmap dialog(FParent);
    // The dialog gets only the address; the project must stay alive while exec() runs, which this
    // blocking call ensures.
    dialog.project = &project;
    dialog.exec();
    // Written on a cancel too, unlike the index in SelectSkin.
    bitmapIndex = dialog.BitmapIndex;
    return dialog.ModalResult();
}

TModalResult TQtDialogService::AskNextPicture() {
    TfrmNextBitmap dialog(FParent);
    dialog.exec();
    return dialog.ModalResult();
}

TModalResult TQtDialogService::AskPlayAgain() {
    TfrmPlayAgain dialog(FParent);
    dialog.exec();
    return dialog.ModalResult();
}

bool TQtDialogService::ShowWinDialog(const TWinDialogTexts& texts) {
    TfrmWin dialog(FParent);
    dialog.SetTexts(texts);
    dialog.exec();
    return dialog.PrintRequested;
}

std::string TQtDialogService::EnterHighScoreName() {
    TfmBestTopTen dialog(FParent);
    dialog.exec();
    // Returned whichever way the dialog was closed; its result is not looked at here.
    return dialog.Name();
}

void TQtDialogService::ShowHighScores(const THighScore& table, uint8_t category) {
    TfmHighScore dialog(FParent);
    dialog.Fill(table, category);
    dialog.exec();
}

TModalResult TQtDialogService::SelectSkin(const TJigsawProject2& project, int32_t& selectedIndex) {
    TfrmSelectSkin dialog(FParent);
    dialog.project = &project;
    dialog.SelectedIndex = selectedIndex;
    dialog.exec();
    // Any other way out leaves the caller's index alone.
    if (dialog.ModalResult() == TModalResult::mrOk) selectedIndex = dialog.SelectedIndex;
    return dialog.ModalResult();
}

void TQtDialogService::ShowAbout(TAboutKind kind, const TBitmap32* picture, std::optional<TRect> placeArea) {
    // owned here and freed after use; the parent only keeps it above the main window
    TfrmAbout dialog(FParent);
    // Asking for a picture with a null or empty bitmap falls back to the plain form.
    if (kind == TAboutKind::Picture && picture && !picture->Empty())
        dialog.SetUpPicture(*picture);
    else
        dialog.SetUpPlain();
    if (placeArea) dialog.PlaceOn(*placeArea);
    dialog.exec();
}

void TQtDialogService::ShowHelp() {
    TfrmHelp dialog(FParent);
    dialog.exec();
}

TModalResult TQtDialogService::EditPhotoSettings(TPhotoSettings& settings) {
    TfrmSettings dialog(FParent);
    dialog.SetSettings(settings);
    // Leaves before anything is written, so a cancel changes neither the caller's settings nor the
    // stored ones.
    if (dialog.exec() != QDialog::Accepted) return TModalResult::mrCancel;
    settings = dialog.Settings();
    // Goes to the same player settings that StoredPhotoSettings reads, so the next load finds the
    // new values.
    StorePhotoSettings(*PlayerSettings(), settings);
    return TModalResult::mrOk;
}

TPhotoSettings TQtDialogService::StoredPhotoSettings() {
    return LoadPhotoSettings(*PlayerSettings());
}

void TQtDialogService::ShowSplash(const TBitmap32& picture) {
    // Replaces a splash that is still open; the old window is destroyed by the assignment.
    FSplash = std::make_unique<TfrmAbout>(FParent);
    FSplash->SetUpSplash(picture);
    FSplash->show();
    PaintNow(FSplash.get());
    // the flow goes on making pieces at once: what is pending is shown first
    QCoreApplication::processEvents();
}

void TQtDialogService::CloseSplash() {
    // Destroying the window takes it off the screen; without a splash this does nothing.
    FSplash.reset();
}

void TQtDialogService::ShowProgress(const std::string& text) {
    FProgress = std::make_unique<TfrmProgressInfo>(FParent);
    // Set before the window is shown, so that its first painting already has the text and 0
    // percent.
    FProgress->SetProgress(text, 0);
    FProgress->show();
    PaintNow(FProgress.get());
}

void TQtDialogService::UpdateProgress(const std::string& text, int percent) {
    // Work that runs without a progress window may report its progress all the same.
    if (!FProgress) return;
    FProgress->SetProgress(text, percent);
}

void TQtDialogService::CloseProgress() {
    FProgress.reset();
}

bool TQtDialogService::ProgressShown() const {
    // True from ShowProgress to CloseProgress; it tells that the window exists, not that it is
    // visible.
    return FProgress != nullptr;
}

TModalResult TQtDialogService::ChoosePhotoPuzzle(const std::string& pictureName, const TBitmap32& picture,
                                                 TPhotoChoice& choice) {
    TfrmPhotoChooser dialog(pictureName, picture, choice, FParent);
    dialog.exec();
    // Every result except mrOk is reported as mrCancel, and choice gets its new value only after
    // this test.
    if (dialog.ModalResult() != TModalResult::mrOk) return TModalResult::mrCancel;
    choice = dialog.Choice();
    return TModalResult::mrOk;
}

TPhotoLibraryRequest TQtDialogService::ShowPhotoLibrary(const std::string& folder) {
    TfrmPhotoLibrary dialog(folder, FParent);
    dialog.exec();
    // How the window was closed is not passed on; the caller has only the request to go by.
    return dialog.Request();
}
