// The dialog service with the real windows: Qt message boxes and file
// dialogs, and the game's own dialogs, each created for one use.
#pragma once

#include <QPointer>
#include <QStringList>

#include <memory>
#include <string>

#include "game/DialogService.h"

class QWidget;
class TfrmAbout;
class TfrmProgressInfo;

// "Text|pattern|Text|pattern" as Qt's name filters "Text (pattern)"; the
// patterns of one entry are separated by ';' in the first form, by spaces
// in the second. A text that already ends with its patterns is kept.
QStringList QtNameFilters(const std::string& filter);

class TQtDialogService : public IDialogService {
public:
    // parent, when given, keeps the dialogs above that window; it is not owned.
    explicit TQtDialogService(QWidget* parent = nullptr);
    ~TQtDialogService() override;

    TModalResult ShowMessageBox(TMsgDlgType type, const std::string& caption, const std::string& text,
                                TMsgDlgButtons buttons) override;
    TModalResult ShowUtf8MessageBox(TMsgDlgType type, const std::string& caption, const std::string& text,
                                    TMsgDlgButtons buttons) override;
    bool OpenFileName(const std::string& title, const std::string& filter, std::string& fileName) override;
    bool SaveFileName(const std::string& title, const std::string& filter, const std::string& defaultExt,
                      std::string& fileName, int& filterIndex) override;

    TModalResult ChooseDifficulty(int32_t& numPiecesMin, int32_t& numPiecesMax) override;
    TModalResult ChoosePicture(const TJigsawProject2& project, int32_t& bitmapIndex) override;
    TModalResult ChoosePhotoPuzzle(const std::string& pictureName, const TBitmap32& picture,
                                   TPhotoChoice& choice) override;
    TPhotoLibraryRequest ShowPhotoLibrary(const std::string& folder) override;
    TModalResult AskNextPicture() override;
    TModalResult AskPlayAgain() override;
    bool ShowWinDialog(const TWinDialogTexts& texts) override;
    std::string EnterHighScoreName() override;
    void ShowHighScores(const THighScore& table, uint8_t category) override;
    TModalResult SelectSkin(const TJigsawProject2& project, int32_t& selectedIndex) override;
    void ShowAbout(TAboutKind kind, const TBitmap32* picture, std::optional<TRect> placeArea) override;
    void ShowHelp() override;
    TModalResult EditPhotoSettings(TPhotoSettings& settings) override;
    TPhotoSettings StoredPhotoSettings() override;

    void ShowSplash(const TBitmap32& picture) override;
    void CloseSplash() override;
    void ShowProgress(const std::string& text) override;
    void UpdateProgress(const std::string& text, int percent) override;
    void CloseProgress() override;
    bool ProgressShown() const override;

    // The windows shown without waiting (null when closed), for checks.
    TfrmAbout* Splash() const { return FSplash.get(); }
    TfrmProgressInfo* Progress() const { return FProgress.get(); }

private:
    TModalResult ShowBox(TMsgDlgType type, const QString& caption, const QString& text,
                         TMsgDlgButtons buttons);

    QPointer<QWidget> FParent;
    std::unique_ptr<TfrmAbout> FSplash;
    std::unique_ptr<TfrmProgressInfo> FProgress;
};
