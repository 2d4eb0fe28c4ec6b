// A dialog service with scripted answers for game-flow tests. Every call is
// logged (kind, caption, text); answers are taken from per-kind queues, and
// when a queue is empty the default answer of that kind is given. A hook per
// call lets a test act while a "modal" dialog is up.
//
//   TFakeDialogs dialogs;
//   dialogs.MessageAnswers.push_back(TModalResult::mrYes);   // next box: Yes
//   dialogs.NextPictureAnswers.push_back(TModalResult::mrOk); // play next
//   ... run ...
//   EXPECT_TRUE(dialogs.Saw("MessageBox", "No more image to play. Play again from first image?"));
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/DialogService.h"
#include "package/HighScore.h"

class TFakeDialogs : public IDialogService {
public:
    struct TCall {
        std::string Kind;    // "MessageBox", "OpenFile", "SaveFile", "Difficulty", "ChoosePicture",
                             // "NextPicture", "PlayAgain", "Win", "Name", "HighScores", "SelectSkin",
                             // "About", "Help", "Settings", "Splash", "Progress"
        std::string Caption; // message box caption, file dialog title, win dialog caption
        std::string Text;    // message text, win dialog big label, ...
        TMsgDlgType Type = TMsgDlgType::mtInformation;
        int Number = 0;    // category, bitmap index, percent... as fits the kind
        bool Utf8 = false; // a message box's text is UTF-8, not Windows-1252
    };
    std::vector<TCall> Log;

    // ---- scripted answers (front first)
    std::deque<TModalResult> MessageAnswers;
    // Empty queue: OK boxes answer mrOk, questions DefaultQuestionAnswer.
    TModalResult DefaultQuestionAnswer = TModalResult::mrNo;
    std::deque<std::optional<std::string>> OpenAnswers;                       // nullopt cancels
    std::deque<std::optional<std::pair<std::string, int>>> SaveAnswers;       // name, filter index
    std::deque<std::optional<std::pair<int32_t, int32_t>>> DifficultyAnswers; // nullopt cancels
    std::deque<std::pair<TModalResult, int32_t>> ChooseAnswers; // result, index (-1 keeps the offered one)
    std::deque<TModalResult> NextPictureAnswers;                // default mrCancel
    std::deque<TModalResult> PlayAgainAnswers;                  // default mrCancel
    std::deque<bool> WinPrintAnswers;                           // default false
    std::deque<std::string> NameAnswers;                        // default "Player"
    std::deque<std::optional<int32_t>> SkinAnswers;             // nullopt cancels
    // Photo chooser: nullopt cancels; a choice's Grid is kept as given, an
    // empty one becomes the nearest grid to Pieces (default: cancel).
    std::deque<std::optional<TPhotoChoice>> PhotoChoiceAnswers;
    std::deque<TPhotoLibraryRequest> LibraryAnswers; // default Close
    // Settings: what OK gives (and stores); nullopt or none cancels.
    std::deque<std::optional<TPhotoSettings>> SettingsAnswers;
    TPhotoSettings StoredSettings;

    // Called after the call is logged and before it returns.
    std::function<void(const TCall&)> OnCall;

    // The names the file dialogs started at, in order.
    std::vector<std::string> OfferedFileNames;
    // What the last dialogs were given.
    TWinDialogTexts LastWin;
    int32_t LastDifficultyMin = 0, LastDifficultyMax = 0;
    std::vector<THighScoreData> LastHighScores;
    bool SplashShown = false;
    bool ProgressVisible = false;
    int LastProgress = -1;

    // ---- queries
    int Count(const std::string& kind) const {
        return int(std::count_if(Log.begin(), Log.end(), [&](const TCall& c) { return c.Kind == kind; }));
    }
    bool Saw(const std::string& kind, const std::string& text) const {
        return std::any_of(Log.begin(), Log.end(),
                           [&](const TCall& c) { return c.Kind == kind && c.Text == text; });
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const TCall& c : Log)
            if (c.Kind == "MessageBox") out.push_back(c.Text);
        return out;
    }
    std::vector<std::string> Kinds() const {
        std::vector<std::string> out;
        for (const TCall& c : Log)
            out.push_back(c.Kind);
        return out;
    }

    // ---- IDialogService
    TModalResult ShowMessageBox(TMsgDlgType type, const std::string& caption, const std::string& text,
                                TMsgDlgButtons buttons) override {
        return Box({"MessageBox", caption, text, type, int(buttons)}, buttons);
    }
    // Logged as a message box too (Messages() has both); Utf8 tells them apart.
    TModalResult ShowUtf8MessageBox(TMsgDlgType type, const std::string& caption, const std::string& text,
                                    TMsgDlgButtons buttons) override {
        TCall call{"MessageBox", caption, text, type, int(buttons)};
        call.Utf8 = true;
        return Box(std::move(call), buttons);
    }
    bool OpenFileName(const std::string& title, const std::string& filter, std::string& fileName) override {
        Record({"OpenFile", title, filter});
        OfferedFileNames.push_back(fileName);
        if (OpenAnswers.empty()) return false;
        std::optional<std::string> a = Take(OpenAnswers);
        if (!a) return false;
        fileName = *a;
        return true;
    }
    bool SaveFileName(const std::string& title, const std::string& filter, const std::string& defaultExt,
                      std::string& fileName, int& filterIndex) override {
        Record({"SaveFile", title, filter + "/" + defaultExt});
        OfferedFileNames.push_back(fileName);
        if (SaveAnswers.empty()) return false;
        auto a = Take(SaveAnswers);
        if (!a) return false;
        fileName = a->first;
        filterIndex = a->second;
        return true;
    }
    TModalResult ChooseDifficulty(int32_t& numPiecesMin, int32_t& numPiecesMax) override {
        LastDifficultyMin = numPiecesMin;
        LastDifficultyMax = numPiecesMax;
        Record({"Difficulty", "Change Difficulty",
                std::to_string(numPiecesMin) + "," + std::to_string(numPiecesMax)});
        if (DifficultyAnswers.empty()) return TModalResult::mrCancel;
        auto a = Take(DifficultyAnswers);
        if (!a) return TModalResult::mrCancel;
        numPiecesMin = a->first;
        numPiecesMax = a->second;
        return TModalResult::mrOk;
    }
    TModalResult ChoosePicture(const TJigsawProject2&, int32_t& bitmapIndex) override {
        Record({"ChoosePicture", "Choose Image to Play", "", TMsgDlgType::mtInformation, bitmapIndex});
        if (ChooseAnswers.empty()) return TModalResult::mrOk;
        auto [result, index] = Take(ChooseAnswers);
        if (index >= 0) bitmapIndex = index;
        return result;
    }
    TModalResult ChoosePhotoPuzzle(const std::string& pictureName, const TBitmap32& picture,
                                   TPhotoChoice& choice) override {
        Record({"PhotoChoice", "New Puzzle", pictureName, TMsgDlgType::mtInformation, choice.Pieces});
        if (PhotoChoiceAnswers.empty()) return TModalResult::mrCancel;
        std::optional<TPhotoChoice> a = Take(PhotoChoiceAnswers);
        if (!a) return TModalResult::mrCancel;
        choice = *a;
        if (choice.Grid.IsEmpty())
            choice.Grid =
                NearestPhotoGrid(picture.Width(), picture.Height(), choice.Pieces, kMaxOfferedPieces);
        return TModalResult::mrOk;
    }
    TPhotoLibraryRequest ShowPhotoLibrary(const std::string& folder) override {
        Record({"PhotoLibrary", "Puzzles", folder});
        return LibraryAnswers.empty() ? TPhotoLibraryRequest{} : Take(LibraryAnswers);
    }
    TModalResult AskNextPicture() override {
        Record({"NextPicture", "Next Bitmap", "Continue With Next Bitmap ?"});
        return NextPictureAnswers.empty() ? TModalResult::mrCancel : Take(NextPictureAnswers);
    }
    TModalResult AskPlayAgain() override {
        Record({"PlayAgain", "Play", "Play Again ?"});
        return PlayAgainAnswers.empty() ? TModalResult::mrCancel : Take(PlayAgainAnswers);
    }
    bool ShowWinDialog(const TWinDialogTexts& texts) override {
        LastWin = texts;
        Record({"Win", texts.Caption, texts.BigLabel, TMsgDlgType::mtInformation, texts.BigLabelSize});
        return WinPrintAnswers.empty() ? false : Take(WinPrintAnswers);
    }
    std::string EnterHighScoreName() override {
        Record({"Name", "Best Top Ten", "Enter Your Name :"});
        return NameAnswers.empty() ? std::string("Player") : Take(NameAnswers);
    }
    void ShowHighScores(const THighScore& table, uint8_t category) override {
        LastHighScores.clear();
        for (int i = 0; i < kHighScorePlaces; ++i) {
            THighScoreData e = table.GetEntry(category, i);
            if (e.Time != -1) LastHighScores.push_back(e);
        }
        Record({"HighScores", "High Score", HighScoreCategoryText(category), TMsgDlgType::mtInformation,
                category});
    }
    TModalResult SelectSkin(const TJigsawProject2&, int32_t& selectedIndex) override {
        Record({"SelectSkin", "Select Skin", "", TMsgDlgType::mtInformation, selectedIndex});
        if (SkinAnswers.empty()) return TModalResult::mrCancel;
        auto a = Take(SkinAnswers);
        if (!a) return TModalResult::mrCancel;
        selectedIndex = *a;
        return TModalResult::mrOk;
    }
    void ShowAbout(TAboutKind kind, const TBitmap32*, std::optional<TRect>) override {
        Record({"About", "About", kind == TAboutKind::Plain ? "Plain" : "Picture"});
    }
    void ShowHelp() override { Record({"Help", "Velmora Jigsaw Help", ""}); }
    TModalResult EditPhotoSettings(TPhotoSettings& settings) override {
        Record({"Settings", "Settings", ""});
        if (SettingsAnswers.empty()) return TModalResult::mrCancel;
        std::optional<TPhotoSettings> a = Take(SettingsAnswers);
        if (!a) return TModalResult::mrCancel;
        settings = StoredSettings = a->Clamped();
        return TModalResult::mrOk;
    }
    TPhotoSettings StoredPhotoSettings() override { return StoredSettings; }
    void ShowSplash(const TBitmap32&) override {
        SplashShown = true;
        Record({"Splash", "", "show"});
    }
    void CloseSplash() override {
        SplashShown = false;
        Record({"Splash", "", "close"});
    }
    void ShowProgress(const std::string& text) override {
        ProgressVisible = true;
        LastProgress = 0;
        Record({"Progress", "Creating Pieces Data...", text});
    }
    void UpdateProgress(const std::string&, int percent) override { LastProgress = percent; }
    void CloseProgress() override { ProgressVisible = false; }
    bool ProgressShown() const override { return ProgressVisible; }

private:
    template <class T> static T Take(std::deque<T>& q) {
        T v = std::move(q.front());
        q.pop_front();
        return v;
    }
    TModalResult Box(TCall call, TMsgDlgButtons buttons) {
        Record(std::move(call));
        if (!MessageAnswers.empty()) return Take(MessageAnswers);
        return buttons == TMsgDlgButtons::mbOK ? TModalResult::mrOk : DefaultQuestionAnswer;
    }
    void Record(TCall call) {
        Log.push_back(std::move(call));
        if (OnCall) OnCall(Log.back());
    }
};
