// The photo-puzzle windows: the chooser ("New Puzzle") and the puzzle
// library ("Puzzles"), through the dialog service as the flow opens them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "shell/PhotoTestSupport.h"
#include "shell/QtDialogService.h"
#include "shell/QtTestSupport.h"
#include "shell/frmPhotoChooser.h"
#include "shell/frmPhotoLibrary.h"

namespace fs = std::filesystem;

namespace {

class PhotoDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        // A fresh folder means that no choice is remembered when a test begins. QSettings::setPath
        // acts on the whole process and on settings objects made afterwards, so it has to come
        // before the first dialog.
        Folder = FreshTestFolder("photo-dialogs");
        // the remembered choice goes to a settings file of this test
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((Folder / "config").string()));
    }
    void TearDown() override { fs::remove_all(Folder); }

    fs::path Folder;
    TQtDialogService Service;
};

// Clicks, in the message boxes that open one after the other, the buttons
// named by answers; each box's text and informative text go to texts.
void AnswerBoxes(QStringList answers, QStringList* texts = nullptr) {
    // Ends the recursion: each answered box arms the handler for the next one with the answers
    // that remain, and an empty list arms none.
    if (answers.isEmpty()) return;
    // The handler owns its copy of the answers and is mutable because takeFirst shortens it. texts
    // is a bare pointer, so the caller's list has to live until the last box has been answered.
    WhenModal([answers, texts](QWidget* w) mutable {
        auto* box = dynamic_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        if (texts) *texts << box->text() + "\n" + box->informativeText();
        const QString answer = answers.takeFirst();
        AnswerBoxes(answers, texts); // the next box is up once this one has gone
        // Button texts may carry an ampersand that marks the shortcut letter; it is removed before
        // comparing. A match leaves the handler here, so the failure below is reached when no
        // button fits.
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove(QLatin1Char('&')) == answer) return b->click();
        ADD_FAILURE() << "no button " << answer.toStdString();
        // Closes the box after a failure, since the code that opened it would otherwise go on
        // waiting.
        box->reject();
    });
}

// A count of 0 stands for no count asked, which makes the chooser fall back on the remembered
// choice. The seed has a fixed value so that a test can see it come back unchanged.
TPhotoChoice Asked(int32_t pieces, bool rotation = false, uint64_t seed = 7) {
    TPhotoChoice choice;
    choice.Pieces = pieces;
    choice.Rotation = rotation;
    choice.Seed = seed;
    return choice;
}

TEST_F(PhotoDialogs, TheSliderRunsOverTheOfferedGridsAndStartReturnsTheGridShown) {
    // large enough for every step up to 10,000 pieces
    const TBitmap32 picture = SamplePhoto(1600, 1200);
    const std::vector<TPhotoGrid> offered = OfferedPhotoGrids(1600, 1200);
    // Position 2 is chosen further down, so the list must reach at least that far.
    ASSERT_GT(offered.size(), 3u);
    TPhotoChoice choice = Asked(500, true);
    // Armed before the dialog is opened, because ChoosePhotoPuzzle does not return until the
    // dialog closes; the handler runs in between.
    WhenModal([&](QWidget* w) {
        auto* d = dynamic_cast<TfrmPhotoChooser*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "New Puzzle");
        EXPECT_EQ(d->Grids(), offered);
        // the grid nearest to what was asked, and the rotation asked
        for (const TPhotoGrid g : offered)
            EXPECT_LE(std::abs(d->SelectedGrid().Count() - 500), std::abs(g.Count() - 500));
        EXPECT_TRUE(d->cbRotation->isChecked());
        // The slider's value is an index into the offered grids and not a number of pieces, so
        // each step has to show and select the grid of the same index.
        for (int i = 0; i < int(offered.size()); ++i) {
            d->sldPieces->setValue(i);
            EXPECT_EQ(d->lblCount->text().toStdString(), PhotoGridText(offered[size_t(i)]));
            EXPECT_EQ(d->SelectedGrid(), offered[size_t(i)]);
        }
        // the keyboard: Home, then a page up
        QTest::keyClick(d->sldPieces, Qt::Key_Home);
        EXPECT_EQ(d->sldPieces->value(), 0);
        QTest::keyClick(d->sldPieces, Qt::Key_PageUp);
        EXPECT_EQ(d->sldPieces->value(), d->sldPieces->pageStep());
        d->sldPieces->setValue(2);
        // the knobs replace the straight lines once drawn
        EXPECT_TRUE(RunUntil([d] { return d->OutlineShown(); }));
        // Rotation was asked for as true; switching it off shows that the result comes from the
        // check box and not from the request.
        d->cbRotation->setChecked(false);
        d->btnStart->click();
    });
    ASSERT_EQ(Service.ChoosePhotoPuzzle("harbour.jpg", picture, choice), TModalResult::mrOk);
    EXPECT_EQ(choice.Grid, offered[2]);
    EXPECT_FALSE(choice.Rotation);
    EXPECT_EQ(choice.Seed, 7u);

    // cancelled: the choice stays as it was
    WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    // The grid starts empty, so it would no longer be empty if a cancelled dialog wrote its
    // selection back.
    TPhotoChoice other = Asked(100);
    EXPECT_EQ(Service.ChoosePhotoPuzzle("harbour.jpg", picture, other), TModalResult::mrCancel);
    EXPECT_TRUE(other.Grid.IsEmpty());
}

TEST_F(PhotoDialogs, TheLastChoiceStartedComesBackWhenNoCountIsAsked) {
    const TBitmap32 picture = SamplePhoto(1200, 900);
    const std::vector<TPhotoGrid> offered = OfferedPhotoGrids(1200, 900);
    TPhotoGrid first;
    {
        // nothing remembered yet: about 100 pieces, no rotation
        TfrmPhotoChooser d("a.jpg", picture, Asked(0));
        first = d.SelectedGrid();
        // The picture's shape decides which grids exist, so any count from 90 to 110 passes as
        // about 100.
        EXPECT_NEAR(first.Count(), 100, 10);
        EXPECT_FALSE(d.cbRotation->isChecked());
    }
    // The last but one entry, so that a chooser that merely jumps to either end of the slider does
    // not pass.
    const int chosen = int(offered.size()) - 2;
    TfrmPhotoChooser started("a.jpg", picture, Asked(0));
    started.sldPieces->setValue(chosen);
    started.cbRotation->setChecked(true);
    started.btnStart->click();
    EXPECT_EQ(started.ModalResult(), TModalResult::mrOk);

    // Another picture name but the same size: the remembered choice is not tied to the picture it
    // was made with.
    TfrmPhotoChooser cancelled("b.jpg", picture, Asked(0));
    EXPECT_EQ(cancelled.SelectedGrid(), offered[size_t(chosen)]);
    EXPECT_TRUE(cancelled.cbRotation->isChecked());
    // Both settings are changed before cancelling. The next chooser must still show the started
    // choice, which proves that Cancel stores nothing.
    cancelled.sldPieces->setValue(0);
    cancelled.cbRotation->setChecked(false);
    cancelled.btnCancel->click();

    // a count asked for wins over the remembered one
    TfrmPhotoChooser again("b.jpg", picture, Asked(0));
    EXPECT_EQ(again.SelectedGrid(), offered[size_t(chosen)]);
    EXPECT_TRUE(again.cbRotation->isChecked());
    // Rotation false comes with the count and has to beat the remembered true; with no count
    // asked, the same false gave way to it above.
    TfrmPhotoChooser asked("b.jpg", picture, Asked(first.Count(), false));
    EXPECT_EQ(asked.SelectedGrid(), first);
    EXPECT_FALSE(asked.cbRotation->isChecked());
}

TEST_F(PhotoDialogs, ASmallPictureEndsTheListWithItsLargestGridAndSaysSo) {
    const TBitmap32 picture = SamplePhoto(200, 150);
    // Asks for far more than the picture can give: at 24 pixels a side, 200 x 150 has room for no
    // more than 8 x 6 = 48 pieces.
    TfrmPhotoChooser d("small.png", picture, Asked(kMaxOfferedPieces));
    const TPhotoGrid largest = LargestPhotoGrid(200, 150, kMaxOfferedPieces);
    ASSERT_FALSE(d.Grids().empty());
    EXPECT_EQ(d.Grids().back(), largest);
    EXPECT_EQ(d.SelectedGrid(), largest); // the nearest to the count asked
    // The dialog is not shown here, so isVisible() would be false for all its parts. isVisibleTo
    // tells whether the note would appear together with the dialog.
    EXPECT_TRUE(d.lblNote->isVisibleTo(&d));
    EXPECT_EQ(d.lblNote->text().toStdString(), "This picture gives at most " +
                                                   std::to_string(largest.Count()) +
                                                   " pieces of at least 24 pixels.");

    // large enough for every count: no note
    const int width = int(std::ceil(std::sqrt(kMaxOfferedPieces * 4.0 / 3))) * kMinPhotoPieceSide * 5 / 4;
    TfrmPhotoChooser large("large.jpg", SamplePhoto(width, width * 3 / 4), Asked(0));
    EXPECT_FALSE(large.lblNote->isVisibleTo(&large));
    // Rows and columns are whole numbers, so the largest grid may miss the maximum a little; nine
    // tenths of it is enough.
    EXPECT_GE(large.Grids().back().Count(), kMaxOfferedPieces * 9 / 10);

    // too small for any: nothing to start
    TfrmPhotoChooser tiny("tiny.png", SamplePhoto(20, 15), Asked(0));
    // At 20 x 15 the picture is smaller than a single piece of 24 pixels in both directions.
    EXPECT_TRUE(tiny.Grids().empty());
    EXPECT_FALSE(tiny.btnStart->isEnabled());
    EXPECT_TRUE(tiny.lblNote->isVisibleTo(&tiny));
}

TEST(PhotoCutOutline, KnobsStandOffTheCellLinesAndTheBorderStaysClear) {
    EnsureQtApplication();
    // Four columns and three rows on 400 x 300 make cells of 100 x 100, which the pixel positions
    // below count on.
    const QImage outline = DrawPhotoCutOutline({4, 3}, 5, QSize(400, 300), 1);
    ASSERT_EQ(outline.size(), QSize(400, 300));
    // The alpha limit skips faint pixels at the edges of a smoothed line.
    const auto lit = [&](int x, int y) { return qAlpha(outline.pixel(x, y)) > 100; };
    // Both ends of each range count, so equal values for y0 and y1 search a single row.
    const auto litNear = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (lit(x, y)) return true;
        return false;
    };
    for (int c = 1; c < 4; ++c)
        for (int r = 0; r < 3; ++r) {
            // x is the cell line between two columns and y the top of the row. For c = 2 and r = 1
            // the line is looked for at x 196 to 204 on y 112, and the knob at x 160 to 190 or 210
            // to 240 with y 120 to 180. The gap of 9 pixels around x keeps the line itself from
            // passing as a knob.
            const int x = 100 * c, y = 100 * r;
            // near the corners the edge follows the cell line
            EXPECT_TRUE(litNear(x - 4, x + 4, y + 12, y + 12)) << c << "," << r;
            // across the middle of the edge a knob reaches out to one side
            EXPECT_TRUE(litNear(x - 40, x - 10, y + 20, y + 80) || litNear(x + 10, x + 40, y + 20, y + 80))
                << c << "," << r;
        }
    // on the border only the ends of the inner edges: 3 on top, 2 on the left
    int top = 0, left = 0;
    for (int x = 0; x < 400; ++x)
        top += lit(x, 0);
    for (int y = 0; y < 300; ++y)
        left += lit(0, y);
    // Allows four lit pixels for each inner edge that meets the border, so 12 on top and 8 on the
    // left; a line drawn along the border would give hundreds.
    EXPECT_LE(top, 3 * 4);
    EXPECT_LE(left, 2 * 4);
    // Saves the outline for looking at when the variable names a file; no check depends on it.
    if (qEnvironmentVariableIsSet("VELMORA_OUTLINE_SHOT"))
        outline.save(qEnvironmentVariable("VELMORA_OUTLINE_SHOT"));
    // the same seed draws the same cut; another seed another one
    EXPECT_EQ(DrawPhotoCutOutline({4, 3}, 5, QSize(400, 300), 1), outline);
    EXPECT_NE(DrawPhotoCutOutline({4, 3}, 6, QSize(400, 300), 1), outline);
}

TEST_F(PhotoDialogs, TheLibraryListsLastPlayedFirstAndDamagedSavesAsProblems) {
    const std::string puzzles = MakePhotoLibraryFixture(Folder);
    TfrmPhotoLibrary d(puzzles);
    d.show();
    EXPECT_EQ(d.windowTitle(), "Puzzles");
    // The fixture makes three sound saves and a damaged one. The sound ones come by falling
    // LastPlayed, which puts harbour-2 first and harbour last, and the damaged one follows them.
    ASSERT_EQ(d.lvPuzzles->topLevelItemCount(), 4);
    const struct {
        const char* Name;
        const char* Progress;
        const char* Played;
    } rows[] = {
        {"harbour-2", "Finished", "0:10:00"},
        {"harbour-3", "0 of 12 joined", "0:00:00"},
        {"harbour", "5 of 12 joined", "1:02:03"},
    };
    // Stops before the damaged row, which has a message in place of these columns. The fixture's
    // 3,723,000 ms show as 1:02:03, and its five pieces sharing group 0 as 5 joined.
    for (int i = 0; i < 3; ++i) {
        const QTreeWidgetItem* item = d.lvPuzzles->topLevelItem(i);
        EXPECT_EQ(item->text(0), rows[i].Name);
        EXPECT_EQ(item->text(1), "12 (4 x 3)");
        EXPECT_EQ(item->text(2), rows[i].Progress);
        EXPECT_EQ(item->text(3), rows[i].Played);
        EXPECT_FALSE(item->icon(0).isNull());
    }
    EXPECT_FALSE(d.lblEmpty->isVisibleTo(&d));
    // the damaged save: its message, removable, not to be opened
    d.lvPuzzles->setCurrentItem(d.lvPuzzles->topLevelItem(3));
    EXPECT_TRUE(d.lvPuzzles->topLevelItem(3)->text(0).startsWith("broken\n"));
    EXPECT_TRUE(d.lvPuzzles->topLevelItem(3)->text(0).contains(QString::fromLatin1(kPhotoSaveName) +
                                                               ": not a Velmora Jigsaw photo puzzle save"));
    EXPECT_FALSE(d.btnOpen->isEnabled());
    EXPECT_FALSE(d.btnRestart->isEnabled());
    EXPECT_TRUE(d.btnRemove->isEnabled());
    // Going back to a sound row must enable Open again, so the buttons follow the selection and do
    // not stay disabled.
    d.lvPuzzles->setCurrentItem(d.lvPuzzles->topLevelItem(0));
    EXPECT_TRUE(d.btnOpen->isEnabled());

    // no puzzles at all: how to start one
    TfrmPhotoLibrary empty((Folder / "none").string());
    EXPECT_TRUE(empty.lblEmpty->isVisibleTo(&empty));
    EXPECT_FALSE(empty.lvPuzzles->isVisibleTo(&empty));
    EXPECT_FALSE(empty.btnOpen->isEnabled());
    EXPECT_FALSE(empty.btnRemove->isEnabled());
}

TEST_F(PhotoDialogs, RemoveAndRestartGoThroughOnlyAfterTheQuestion) {
    const std::string puzzles = MakePhotoLibraryFixture(Folder);
    TfrmPhotoLibrary d(puzzles);
    d.show();
    const std::string harbour = puzzles + "/harbour";
    // Rows shift when a puzzle is removed, so the row is looked up by folder before each
    // selection.
    d.lvPuzzles->setCurrentItem(d.lvPuzzles->topLevelItem(d.RowOf(harbour)));

    // The answer is arranged before the click, because the click does not return while the
    // question is open.
    AnswerBoxes({"Cancel"});
    d.btnRemove->click();
    EXPECT_TRUE(fs::exists(harbour + "/" + kPhotoSaveName));
    QStringList texts;
    AnswerBoxes({"Remove"}, &texts);
    d.btnRemove->click();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains("Your picture harbour.jpg is not deleted.")) << texts[0].toStdString();
    // The puzzle's folder goes, while the picture it was made from lies outside that folder and
    // has to stay.
    EXPECT_FALSE(fs::exists(harbour));
    EXPECT_TRUE(fs::exists(Folder / "harbour.jpg"));
    EXPECT_EQ(d.RowOf(harbour), -1);
    EXPECT_EQ(d.lvPuzzles->topLevelItemCount(), 3);

    const std::string finished = puzzles + "/harbour-2";
    d.lvPuzzles->setCurrentItem(d.lvPuzzles->topLevelItem(d.RowOf(finished)));
    AnswerBoxes({"Cancel"});
    d.btnRestart->click();
    // Read back from disk: a cancelled restart must leave the save itself finished, not just the
    // row in the list.
    EXPECT_TRUE(LoadPhotoPuzzle(finished + "/" + kPhotoSaveName).Finished);
    AnswerBoxes({"Restart"});
    d.btnRestart->click();
    const TPhotoPuzzle restarted = LoadPhotoPuzzle(finished + "/" + kPhotoSaveName);
    EXPECT_FALSE(restarted.Finished);
    EXPECT_EQ(restarted.PlayedMs, 0u);
    EXPECT_EQ(d.SelectedFolder(), finished); // still selected, shown anew
    EXPECT_EQ(d.lvPuzzles->currentItem()->text(2), "0 of 12 joined");

    // the damaged one goes too
    const std::string broken = puzzles + "/broken";
    d.lvPuzzles->setCurrentItem(d.lvPuzzles->topLevelItem(d.RowOf(broken)));
    AnswerBoxes({"Remove"});
    d.btnRemove->click();
    EXPECT_FALSE(fs::exists(broken));

    // a save damaged since it was listed: the message names it, and the list
    // shows it as it is now
    const std::string fresh = puzzles + "/harbour-3";
    // The list still holds this row as a sound puzzle, so Restart is enabled and the damage comes
    // to light when the save is read after the question.
    std::ofstream(fresh + "/" + kPhotoSaveName, std::ios::binary | std::ios::trunc) << "damaged";
    d.lvPuzzles->setCurrentItem(d.lvPuzzles->topLevelItem(d.RowOf(fresh)));
    texts.clear();
    // Two boxes follow each other: the question, answered with Restart, and then the error
    // message, closed with OK.
    AnswerBoxes({"Restart", "OK"}, &texts);
    d.btnRestart->click();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[1].startsWith(QString::fromStdString(fresh + "/" + kPhotoSaveName + ": ")))
        << texts[1].toStdString();
    // The failed restart keeps the row selected but lists it anew as damaged, which is why Open is
    // now disabled.
    EXPECT_EQ(d.SelectedFolder(), fresh);
    EXPECT_FALSE(d.btnOpen->isEnabled());
}

TEST_F(PhotoDialogs, TheLibraryClosesWithWhatTheUserAskedFor) {
    const std::string puzzles = MakePhotoLibraryFixture(Folder);
    // Act runs inside the open dialog, and Action and Folder are what the service must return
    // afterwards. The folder is filled for Open alone.
    const struct {
        const char* Name;
        std::function<void(TfrmPhotoLibrary*)> Act;
        TPhotoLibraryAction Action;
        std::string Folder;
    } cases[] = {
        {"Return",
         [](TfrmPhotoLibrary* d) {
             // Row 1 is harbour-3. The next case selects nothing and expects harbour-2, so the
             // library has to open with its first row selected.
             d->lvPuzzles->setCurrentItem(d->lvPuzzles->topLevelItem(1));
             QTest::keyClick(d->lvPuzzles, Qt::Key_Return);
         },
         TPhotoLibraryAction::Open, puzzles + "/harbour-3"},
        {"Open", [](TfrmPhotoLibrary* d) { d->btnOpen->click(); }, TPhotoLibraryAction::Open,
         puzzles + "/harbour-2"},
        {"Ctrl+N", [](TfrmPhotoLibrary* d) { QTest::keyClick(d, Qt::Key_N, Qt::ControlModifier); },
         TPhotoLibraryAction::NewPuzzle, ""},
        {"Escape", [](TfrmPhotoLibrary* d) { QTest::keyClick(d, Qt::Key_Escape); },
         TPhotoLibraryAction::Close, ""},
        {"Close", [](TfrmPhotoLibrary* d) { d->btnClose->click(); }, TPhotoLibraryAction::Close, ""},
    };
    for (const auto& c : cases) {
        // c can be captured by reference because ShowPhotoLibrary below runs the handler and
        // returns within the same pass of the loop.
        WhenModal([&c](QWidget* w) {
            auto* d = dynamic_cast<TfrmPhotoLibrary*>(w);
            ASSERT_NE(d, nullptr);
            // shortcuts reach the active window only
            if (!QTest::qWaitForWindowActive(d)) {
                ADD_FAILURE() << c.Name << ": the window did not become active";
                // Closes the dialog so that ShowPhotoLibrary returns and the remaining cases still
                // run.
                return d->reject();
            }
            c.Act(d);
        });
        const TPhotoLibraryRequest request = Service.ShowPhotoLibrary(puzzles);
        EXPECT_EQ(request.Action, c.Action) << c.Name;
        EXPECT_EQ(request.Folder, c.Folder) << c.Name;
    }
}

} // namespace
