// A clean win entering the high-score table.
#include <cstdio>

#include "shell/uMain.h"

void TfrmMain::EnterHighScore() {
    if (!Project || !GameApp || !HighScores) return;
    int32_t mn = Project->NumPiecesMin, mx = Project->NumPiecesMax;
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

    if (Project->HtmlEntry) {
        std::fprintf(stderr,
                     "velmora-jigsaw: entering a name on an HTML page is not available in this version\n");
        return;
    }
    const std::string name = FDialogs->EnterHighScoreName();
    HighScores->AddEntry(THighScoreData{name, GameApp->Time, category});
    PlayerName = name;
    if (Project->HtmlShowList) FDialogs->ShowHighScores(*HighScores, category);
}
