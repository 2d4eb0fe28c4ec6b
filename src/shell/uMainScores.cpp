// A clean win entering the high-score table.
#include "package/uPackageContainer.h"
#include "shell/uHtml.h"
#include "shell/uHtmlPages.h"
#include "shell/uMain.h"

// ScoreLevel is set before the time is tested, so a win that misses the table still updates it; a
// range that fits no category makes it 0.
void TfrmMain::EnterHighScore() {
    if (!Project || !GameApp || !HighScores) return;
    int32_t mn = Project->NumPiecesMin, mx = Project->NumPiecesMax;
    // Both limits at -1 mean the project itself gives no range, so the range stored for the
    // picture at PictureIndex is used, if there is one. The negative test must precede the cast,
    // which would turn -1 into a huge index.
    if (mn == -1 && mx == -1 && PictureIndex >= 0 && size_t(PictureIndex) < Project->Pictures.size() &&
        Project->Pictures[size_t(PictureIndex)]) {
        if (const TPieceRange* range = Project->FindPieceRange(Project->Pictures[size_t(PictureIndex)]->ID)) {
            mn = range->Min;
            mx = range->Max;
        }
    }
    uint8_t category = 0;
    if (!HighScoreCategoryForRange(mn, mx, category)) {
        ScoreLevel = 0;
        return;
    }
    ScoreLevel = category;
    int32_t position = 0;
    if (!HighScores->Qualifies(GameApp->Time, category, position)) return;
    if (Project->Flags & pfHighScoresOff) return;

    std::string name;
    bool entered = true;
    if (Project->HtmlEntry) {
        THtmlEntryRequest request;
        request.PagePath = ResolvePagePath(Project->HtmlEntryPage, HtmlBase());
        request.PageFolder = HtmlBase();
        request.Width = Project->HtmlWidth;
        request.Height = Project->HtmlHeight;
        request.CurrentName = PlayerName;
        request.CurrentBitmapName = GameApp->PictureName;
        request.TimerCount = GameApp->Time;
        request.Prepare = HtmlEntryPrepare;
        // closed without the entry form's submit: no entry, the name stays
        entered = HtmlPages().HtmlEntryName(request, name);
    } else {
        name = FDialogs->EnterHighScoreName();
    }
    // Only a completed entry changes PlayerName, which the next HTML entry request passes on as
    // CurrentName.
    if (entered) {
        HighScores->AddEntry(THighScoreData{name, GameApp->Time, category});
        PlayerName = name;
    }
    // Reached after a cancelled entry too, but not when the time failed to qualify.
    if (Project->HtmlShowList) FDialogs->ShowHighScores(*HighScores, category);
}
