// The game's dialog windows on their own: captions, sizes, controls and the
// results their buttons give.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "package/HighScore.h"
#include "package/uExecData.h"
#include "platform/BmpCodec.h"
#include "platform/JpegCodec.h"
#include "shell/QtTestSupport.h"
#include "shell/fmBestTopTen.h"
#include "shell/fmHighScore.h"
#include "shell/frmAbout.h"
#include "shell/frmChooseBitmap.h"
#include "shell/frmDifficulty.h"
#include "shell/frmNextBitmap.h"
#include "shell/frmPlayAgain.h"
#include "shell/frmProgressInfo.h"
#include "shell/frmSelectSkin.h"
#include "shell/frmWin.h"

namespace {

// Every test here runs on this fixture because Qt does not allow a widget to be constructed before
// a QApplication exists. SetUp sees to that before the test body creates its first dialog.
class DlgWindows : public ::testing::Test {
protected:
    void SetUp() override { EnsureQtApplication(); }
};

TBitmap32 Filled(int w, int h, TColor32 c) {
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

// Appends the record directly, with the id and name exactly as given, so a test decides the
// position in Pictures by the order of its calls. The picture goes through JPEG, which is lossy,
// so colours read back from a dialog have to be compared with Near instead of for equality.
void AddPicture(TJigsawProject2& project, uint32_t id, const std::string& name, const TBitmap32& picture) {
    auto record = std::make_unique<TPictureRecord>();
    record->ID = id;
    record->Name = name;
    const std::vector<uint8_t> jpeg = EncodeJpeg(picture);
    record->Data.Write(jpeg.data(), int64_t(jpeg.size()));
    project.Pictures.push_back(std::move(record));
}

// Stores the skin as a 24-bit BMP file image, header included, because the dialog under test has
// to decode the stream itself. Skins have no id or name here; their order of insertion is their
// identity.
void AddSkin(TJigsawProject2& project, const TBitmap32& picture) {
    auto skin = std::make_unique<TSkin>();
    const std::vector<uint8_t> bmp = EncodeBmp(picture, TBmpBitDepth::bd24);
    skin->Bitmap.Write(bmp.data(), int64_t(bmp.size()));
    project.Skins.push_back(std::move(skin));
}

// Types text as a keyboard would, one character per key press.
void Type(QWidget* widget, const QString& text) {
    // Each event carries its character as text with an unknown key code, so characters outside
    // Latin-1, such as the euro sign, can be sent too. sendEvent delivers synchronously and does
    // not take ownership, which is why the event can live on the stack and why the characters
    // arrive in order.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

// Compares red, green and blue separately and ignores alpha. With the default tolerance a channel
// of 200 matches 194 to 206 and fails at 193, which leaves room for JPEG rounding but still tells
// the test colours apart.
bool Near(TColor32 a, TColor32 b, int tolerance = 6) {
    return std::abs(RedComponent(a) - RedComponent(b)) <= tolerance &&
           std::abs(GreenComponent(a) - GreenComponent(b)) <= tolerance &&
           std::abs(BlueComponent(a) - BlueComponent(b)) <= tolerance;
}

TEST_F(DlgWindows, DifficultyShowsTheItemOfTheRangeAndReturnsItUnchangedOnOk) {
    struct Case {
        int32_t Min, Max;
        int Shown;
    };
    // The first, second, third, fourth, sixth and seventh rows are the ranges the items stand for.
    // The others are ranges no item has: 120 to 140 shows item 3 and 300 to 400 shows item 5, but
    // 30 to 40 is expected to show item 0, although it lies inside 25 to 50.
    const Case cases[] = {{0, 24, 0},    {25, 50, 1},     {51, 100, 2},  {101, 150, 3}, {120, 140, 3},
                          {151, 200, 4}, {201, 65535, 5}, {300, 400, 5}, {30, 40, 0}};
    for (const Case& c : cases) {
        TfrmDifficulty dialog;
        // The range has to be set before show(), since showing the dialog is what picks the item
        // for it.
        dialog.NumPiecesMin = c.Min;
        dialog.NumPiecesMax = c.Max;
        dialog.show();
        EXPECT_EQ(dialog.cbPieces->currentIndex(), c.Shown) << c.Min << "," << c.Max;
        // Ok without touching the combo box must not round the range to that of the shown item:
        // 120 to 140 comes back as it was, not as 101 to 150.
        dialog.btnOk->click();
        EXPECT_EQ(dialog.ModalResult(), TModalResult::mrOk);
        EXPECT_EQ(dialog.NumPiecesMin, c.Min);
        EXPECT_EQ(dialog.NumPiecesMax, c.Max);
    }
}

TEST_F(DlgWindows, DifficultyLayoutAndAChangedSelection) {
    TfrmDifficulty dialog;
    EXPECT_EQ(dialog.windowTitle(), "Change Difficulty");
    EXPECT_EQ(dialog.size(), QSize(195, 87));
    EXPECT_EQ(dialog.Label1->text(), "Change Your Pieces :");
    EXPECT_EQ(dialog.btnOk->text(), "Ok");
    EXPECT_EQ(dialog.btnCancel->text(), "Cancel");
    // The captions share their limits, but the ranges behind them do not overlap: "25 - 50 pieces"
    // ends at 50 and "50 -100 pieces" stands for 51 to 100. The spacing of the captions is
    // compared exactly.
    const char* items[] = {"< 25 pieces",      "25 - 50 pieces",   "50 -100 pieces",
                           "100 - 150 pieces", "150 - 200 pieces", "> 200 pieces"};
    ASSERT_EQ(dialog.cbPieces->count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dialog.cbPieces->itemText(i), items[i]);
    EXPECT_EQ(dialog.NumPiecesMin, 0); // set on creation
    EXPECT_EQ(dialog.NumPiecesMax, 24);

    dialog.NumPiecesMin = 151;
    dialog.NumPiecesMax = 200;
    dialog.show();
    EXPECT_EQ(dialog.cbPieces->currentText(), "150 - 200 pieces");
    // Choosing an item writes its range into the two fields at once, before any button is pressed.
    // Index 2 replaces 151 to 200 with 51 to 100.
    dialog.cbPieces->setCurrentIndex(2);
    EXPECT_EQ(dialog.NumPiecesMin, 51);
    EXPECT_EQ(dialog.NumPiecesMax, 100);
    dialog.btnCancel->click();
    EXPECT_EQ(dialog.ModalResult(), TModalResult::mrCancel);
}

TEST_F(DlgWindows, ChooserListsPuzzlePicturesOnlyAndReportsTheSelection) {
    TJigsawProject2 project;
    // The ids decide what is listed: 65535, the largest 16-bit value, appears, while 0x30000 is
    // left out. The left-out picture sits between two listed ones, so list rows and positions in
    // Pictures drift apart from row 1 onwards.
    AddPicture(project, 7, "Harbour", Filled(40, 20, Color32(200, 30, 30)));
    AddPicture(project, 0x30000, "Wallpaper", Filled(8, 8, Color32(0, 0, 0)));
    AddPicture(project, 65535, "Meadow", Filled(20, 40, Color32(30, 200, 30)));
    // The name is stored as eight-bit text, where the single byte E9 is an e with an acute accent.
    // The list must show it as that Unicode character.
    AddPicture(project, 3, "Caf\xE9", Filled(30, 30, Color32(30, 30, 200)));

    TfrmChooseBitmap dialog;
    EXPECT_EQ(dialog.windowTitle(), "Choose Image to Play");
    EXPECT_EQ(dialog.size(), QSize(427, 286));
    EXPECT_EQ(dialog.Label1->text(), "Bitmap List :");
    EXPECT_EQ(dialog.Label2->text(), "Preview :");
    EXPECT_EQ(dialog.lbBitmaps->size(), QSize(144, 226));
    EXPECT_EQ(dialog.imgPreview->size(), QSize(253, 253));
    EXPECT_EQ(dialog.btnPlay->text(), "Play");
    dialog.project = &project;
    dialog.show();

    ASSERT_EQ(dialog.lbBitmaps->count(), 3);
    EXPECT_EQ(dialog.lbBitmaps->item(0)->text(), "Harbour");
    EXPECT_EQ(dialog.lbBitmaps->item(1)->text(), "Meadow");
    EXPECT_EQ(dialog.lbBitmaps->item(2)->text(), QString::fromUtf8("Caf\u00E9"));
    // Showing the dialog selects the first row by itself, so there is a preview before the player
    // clicks anything.
    EXPECT_EQ(dialog.lbBitmaps->currentRow(), 0);
    // scaled to fit and centred on white: 253 x 126 across the middle
    const TBitmap32& preview = dialog.PreviewBitmap();
    // The 40 x 20 picture is enlarged by 253 / 40 = 6.325, which gives a band of about 126 rows,
    // from roughly y = 63 to y = 189. The centre is therefore picture and y = 10 is margin. The
    // margin never went through JPEG, so it is compared exactly.
    ASSERT_EQ(preview.Width(), 253);
    EXPECT_TRUE(Near(preview.Pixel(126, 126), Color32(200, 30, 30)));
    EXPECT_EQ(preview.Pixel(126, 10), Color32(255, 255, 255));

    // The 20 x 40 picture is the upright case: it fills the height and is about 126 pixels wide,
    // so the white margin is now at the left, at x = 10.
    dialog.lbBitmaps->setCurrentRow(1);
    EXPECT_TRUE(Near(dialog.PreviewBitmap().Pixel(126, 126), Color32(30, 200, 30)));
    EXPECT_EQ(dialog.PreviewBitmap().Pixel(10, 126), Color32(255, 255, 255));
    dialog.btnPlay->click();
    EXPECT_EQ(dialog.ModalResult(), TModalResult::mrOk);
    // BitmapIndex is a position in project.Pictures, not a list row. Row 1 is "Meadow", which is
    // at index 2 because the unlisted wallpaper takes index 1; in the same way row 2 gives 3
    // further down.
    EXPECT_EQ(dialog.BitmapIndex, 2);

    // closed without "Play": the selection is still reported
    dialog.show();
    dialog.lbBitmaps->setCurrentRow(2);
    dialog.reject();
    EXPECT_EQ(dialog.ModalResult(), TModalResult::mrCancel);
    EXPECT_EQ(dialog.BitmapIndex, 3);
}

TEST_F(DlgWindows, ChooserWithAnUnreadablePictureShowsAnEmptyPreview) {
    TJigsawProject2 project;
    auto record = std::make_unique<TPictureRecord>();
    record->ID = 1;
    record->Name = "Broken";
    // FF D8 is the marker a JPEG file starts with, so the data looks like a JPEG at first and
    // fails only when it is decoded. The record is built by hand because AddPicture would always
    // encode a valid picture.
    record->Data.Write("\xFF\xD8 not really", 12);
    project.Pictures.push_back(std::move(record));
    TfrmChooseBitmap dialog;
    dialog.project = &project;
    dialog.show();
    EXPECT_EQ(dialog.PreviewBitmap().Pixel(126, 126), Color32(255, 255, 255));
    // A picture that cannot be previewed can still be chosen, and its index is reported as usual.
    dialog.btnPlay->click();
    EXPECT_EQ(dialog.BitmapIndex, 0);
}

TEST_F(DlgWindows, QuestionsAnswerWithTheirButtonsResults) {
    TfrmNextBitmap next;
    EXPECT_EQ(next.windowTitle(), "Next Bitmap");
    EXPECT_EQ(next.size(), QSize(414, 148));
    EXPECT_EQ(next.Label1->text(), "Continue With Next Bitmap ?");
    EXPECT_EQ(next.Label1->font().family(), "Times New Roman");
    // 20 pt is 27 pixels; a wider substitute font is made smaller to fit
    EXPECT_LE(next.Label1->font().pixelSize(), 27);
    // The lower limit keeps the shrinking within bounds: the text must fit its label without
    // dropping below 18 pixels, whichever font stands in for Times New Roman.
    EXPECT_GE(next.Label1->font().pixelSize(), 18);
    EXPECT_LE(QFontMetrics(next.Label1->font()).horizontalAdvance(next.Label1->text()), next.Label1->width());
    EXPECT_TRUE(next.Label1->font().bold());
    const std::pair<QPushButton*, TModalResult> nextButtons[] = {{next.btnNext, TModalResult::mrOk},
                                                                 {next.btnCurrent, TModalResult::mrYes},
                                                                 {next.btnStop, TModalResult::mrCancel}};
    EXPECT_EQ(next.btnNext->text(), "Play Next Bitmap");
    EXPECT_EQ(next.btnCurrent->text(), "Play Current Bitmap");
    EXPECT_EQ(next.btnStop->text(), "Stop");
    for (auto [button, result] : nextButtons) {
        // One dialog serves all the rounds, so showing it again after an answer must work. Each
        // expected result differs from that of the round before, so a result left over from the
        // last click cannot pass.
        next.show();
        button->click();
        EXPECT_EQ(next.ModalResult(), result) << button->text().toStdString();
    }
    next.show();
    next.close(); // the title bar's close button
    EXPECT_EQ(next.ModalResult(), TModalResult::mrCancel);

    TfrmPlayAgain again;
    EXPECT_EQ(again.windowTitle(), "Play");
    EXPECT_EQ(again.size(), QSize(392, 153));
    EXPECT_EQ(again.Label1->text(), "Play Again ?");
    EXPECT_EQ(again.Label1->font().pixelSize(), 48); // 36 pt
    EXPECT_EQ(again.btnPlayAgain->text(), "Play Again");
    // The buttons set their results even though this dialog has not been shown, and a later click
    // replaces the earlier result.
    again.btnPlayAgain->click();
    EXPECT_EQ(again.ModalResult(), TModalResult::mrOk);
    again.btnStop->click();
    EXPECT_EQ(again.ModalResult(), TModalResult::mrCancel);
}

TEST_F(DlgWindows, WinDialogTakesTheCallersTextsAndTellsAboutPrint) {
    TfrmWin dialog;
    EXPECT_EQ(dialog.windowTitle(), "You Win!");
    EXPECT_EQ(dialog.size(), QSize(384, 148));
    EXPECT_EQ(dialog.lblBig->text(), "You Win");
    EXPECT_EQ(dialog.lblSmall->text(), "Time To Complete Puzzle :");
    EXPECT_EQ(dialog.pnlClock->size(), QSize(100, 21));
    TWinDialogTexts texts;
    texts.Caption = "Time Is Up!";
    texts.BigLabel = "You Lose";
    texts.BigLabelSize = 28;
    texts.ClockText = "00:01:05";
    dialog.SetTexts(texts);
    EXPECT_EQ(dialog.windowTitle(), "Time Is Up!");
    EXPECT_EQ(dialog.lblBig->text(), "You Lose");
    // Sizes are given in points and applied as pixels at 96 dpi: 28 x 96 / 72 = 37.3, which
    // becomes 37.
    EXPECT_EQ(dialog.lblBig->font().pixelSize(), 37);
    EXPECT_EQ(dialog.pnlClock->text(), "00:01:05");
    texts.BigLabel = "Time Is Up - Better Luck Next Time";
    texts.BigLabelSize = 36;
    dialog.SetTexts(texts);
    // At 36 points the font would be 48 pixels high. This caption is too wide for the label at
    // that size, so SetTexts has to choose a smaller font until the text fits.
    EXPECT_LT(dialog.lblBig->font().pixelSize(), 48);
    EXPECT_LE(QFontMetrics(dialog.lblBig->font()).horizontalAdvance(dialog.lblBig->text()),
              dialog.lblBig->width());
    dialog.btnOk->click();
    // Ok is tried first, while the flag is still false; after the Print click it would no longer
    // show that Ok leaves it alone. Print also ends with mrOk, so a caller can tell the two apart
    // only by PrintRequested.
    EXPECT_FALSE(dialog.PrintRequested);
    dialog.btnPrint->click();
    EXPECT_TRUE(dialog.PrintRequested);
    EXPECT_EQ(dialog.ModalResult(), TModalResult::mrOk);

    texts.PrintVisible = false;
    dialog.SetTexts(texts);
    EXPECT_TRUE(dialog.btnPrint->isHidden());
}

TEST_F(DlgWindows, NameEntryReturnsTheTypedNameAsEightBitText) {
    TfmBestTopTen dialog;
    EXPECT_EQ(dialog.windowTitle(), "Best Top Ten");
    EXPECT_EQ(dialog.size(), QSize(402, 59));
    EXPECT_EQ(dialog.Label1->text(), "Enter Your Name :");
    EXPECT_EQ(dialog.edName->width(), 310);
    dialog.show();
    // Sent through Type because the text has characters beyond Latin-1. In Windows-1252 the e with
    // diaeresis is EB and the euro sign is 80, so five characters are accepted and the sixth is
    // dropped.
    Type(dialog.edName, QString::fromUtf8("Zo\u00EB \u20AC\u4E2D"));
    EXPECT_EQ(dialog.Name(), "Zo\xEB \x80"); // the character Windows-1252 lacks is refused
    dialog.edName->clear();
    // Forty characters are typed and thirty remain, so the field stops taking input at its limit.
    // It is cleared first so that the count starts from nothing.
    QTest::keyClicks(dialog.edName, QString(40, QLatin1Char('x')));
    EXPECT_EQ(dialog.Name(), std::string(30, 'x'));
    QTest::keyClick(dialog.edName, Qt::Key_Return);
    EXPECT_EQ(dialog.ModalResult(), TModalResult::mrOk);
}

TEST_F(DlgWindows, HighScoreListShowsTheOccupiedPlacesOfOneCategory) {
    THighScore table;
    // An entry is a name, a time in seconds and a category. They are added out of order, and the
    // best time of all, Dee's 10 seconds, belongs to another category, so both the sorting and the
    // filter are put to use.
    table.AddEntry({"Ann", 65, 1});
    table.AddEntry({"Bob", 3725, 1});
    table.AddEntry({"Cy", 30, 1});
    table.AddEntry({"Dee", 10, 2});
    TfmHighScore dialog;
    EXPECT_EQ(dialog.windowTitle(), "High Score");
    EXPECT_EQ(dialog.size(), QSize(425, 283));
    EXPECT_EQ(dialog.btnOk->text(), "OK");
    QTreeWidgetItem* header = dialog.lvScores->headerItem();
    EXPECT_EQ(header->text(0), "No");
    EXPECT_EQ(header->text(1), "Name");
    EXPECT_EQ(header->text(2), "Time");
    EXPECT_EQ(dialog.lvScores->columnWidth(0), 40);
    EXPECT_EQ(dialog.lvScores->columnWidth(1), 250);
    EXPECT_EQ(dialog.lvScores->columnWidth(2), 120);
    dialog.Fill(table, 1);
    ASSERT_EQ(dialog.lvScores->topLevelItemCount(), 3);
    // The shortest time comes first, and the places are numbered from 1 within the category. Bob's
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds.
    const char* rows[3][3] = {{"1", "Cy", "00:00:30"}, {"2", "Ann", "00:01:05"}, {"3", "Bob", "01:02:05"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(dialog.lvScores->topLevelItem(r)->text(c), rows[r][c]);
    EXPECT_EQ(dialog.lvScores->topLevelItem(0)->textAlignment(2), int(Qt::AlignCenter));
    // No entry has category 3, so this second call must also remove the three rows of the first
    // one.
    dialog.Fill(table, 3);
    EXPECT_EQ(dialog.lvScores->topLevelItemCount(), 0);
}

TEST_F(DlgWindows, SkinDialogListsEverySkinWithItsPicture) {
    TJigsawProject2 project;
    const TColor32 colours[] = {Color32(220, 40, 40), Color32(40, 220, 40), Color32(40, 40, 220)};
    // The three skins differ in shape on purpose: wider than high, much higher than wide, and
    // smaller than the 128 x 128 list image. The corner checks below expect each of them to cover
    // its list image completely.
    AddSkin(project, Filled(300, 200, colours[0]));
    AddSkin(project, Filled(64, 256, colours[1]));
    AddSkin(project, Filled(10, 10, colours[2]));
    TfrmSelectSkin dialog;
    EXPECT_EQ(dialog.windowTitle(), "Select Skin");
    EXPECT_EQ(dialog.size(), QSize(403, 197));
    EXPECT_EQ(dialog.lbSkins->size(), QSize(147, 161));
    EXPECT_EQ(dialog.imgPreview->size(), QSize(245, 161));
    EXPECT_EQ(dialog.btnOk->text(), "&OK");
    EXPECT_EQ(dialog.btnCancel->text(), "Cancel");
    dialog.project = &project;
    // The selection is handed in before show(), which turns it into the current row. The field
    // counts from 0 while the captions start at "Skin #1".
    dialog.SelectedIndex = 1;
    dialog.show();

    ASSERT_EQ(dialog.lbSkins->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialog.lbSkins->item(i)->text(), QString("Skin #%1").arg(i + 1));
        const TBitmap32& image = dialog.ImageList()[size_t(i)];
        ASSERT_EQ(image.Width(), 128);
        ASSERT_EQ(image.Height(), 128);
        EXPECT_TRUE(Near(image.Pixel(0, 0), colours[i]));
        EXPECT_TRUE(Near(image.Pixel(127, 127), colours[i]));
    }
    EXPECT_EQ(dialog.lbSkins->currentRow(), 1);
    const TBitmap32& preview = dialog.PreviewBitmap();
    EXPECT_TRUE(Near(preview.Pixel(preview.Width() / 2, preview.Height() / 2), colours[1]));
    EXPECT_EQ(preview.Pixel(2, preview.Height() / 2), Color32(171, 171, 171)); // work-space colour beside it

    dialog.lbSkins->setCurrentRow(2);
    // The skin is only 10 x 10, yet its colour is expected 20 pixels from the top, so drawing it
    // once at its own size in the middle would not be enough.
    EXPECT_TRUE(Near(dialog.PreviewBitmap().Pixel(preview.Width() / 2, 20), colours[2]));
    dialog.btnCancel->click();
    // Moving the selection does not touch SelectedIndex; only OK copies the row into it. Cancel
    // therefore leaves the 1 that was handed in, unlike the picture chooser, which reports its
    // selection in either case.
    EXPECT_EQ(dialog.SelectedIndex, 1);
    dialog.btnOk->click();
    EXPECT_EQ(dialog.ModalResult(), TModalResult::mrOk);
    EXPECT_EQ(dialog.SelectedIndex, 2);
}

TEST_F(DlgWindows, AboutWindowInItsThreeUses) {
    {
        TfrmAbout plain;
        plain.SetUpPlain();
        plain.show();
        EXPECT_EQ(plain.windowTitle(), "About");
        EXPECT_EQ(plain.size(), QSize(300, 236));
        EXPECT_FALSE(plain.Image1->isVisible());
        EXPECT_TRUE(plain.pnlBottom->isVisible());
        EXPECT_TRUE(plain.lblSystems->isVisible());
        EXPECT_EQ(plain.btnOk->text(), "OK");
        EXPECT_FALSE(plain.windowFlags() & Qt::FramelessWindowHint);
        QTest::keyClick(&plain, Qt::Key_Escape);
        EXPECT_FALSE(plain.isVisible());
    }
    const TBitmap32 picture = Filled(320, 180, Color32(10, 120, 200));
    {
        TfrmAbout about;
        about.SetUpPicture(picture);
        about.PlaceOn(MakeRect(100, 50, 100 + 400, 50 + 300));
        // The window is centred on the given rectangle before it is shown, so its size must
        // already be that of the picture. Here that gives x = 100 + 40 = 140 and y = 50 + 60 =
        // 110.
        EXPECT_EQ(about.pos(), QPoint(100 + (400 - 320) / 2, 50 + (300 - 180) / 2));
        about.show();
        EXPECT_EQ(about.size(), QSize(320, 180));
        EXPECT_EQ(about.Image1->geometry(), QRect(0, 0, 320, 180));
        EXPECT_FALSE(about.pnlBottom->isVisible());
        EXPECT_FALSE(about.lblProduct->isVisible());
        EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
        QTest::mouseClick(about.Image1, Qt::LeftButton, {}, QPoint(30, 30));
        EXPECT_FALSE(about.isVisible());
    }
    {
        TfrmAbout splash;
        splash.SetUpSplash(picture);
        splash.show();
        EXPECT_EQ(splash.Tag, 1);
        EXPECT_EQ(splash.size(), QSize(320, 180));
        // The same click and key that close the other two forms must leave the splash window open,
        // so whoever shows it has to close it.
        QTest::mouseClick(splash.Image1, Qt::LeftButton, {}, QPoint(30, 30));
        QTest::keyClick(&splash, Qt::Key_Escape);
        EXPECT_TRUE(splash.isVisible());
        const QImage shot = splash.grab().toImage();
        // The mask drops alpha. 0A 78 C8 is 10, 120, 200 in hexadecimal, the colour of the
        // picture, taken from the middle of the window.
        EXPECT_EQ(shot.pixel(160, 90) & 0xFFFFFF, 0x0A78C8u);
    }
}

TEST_F(DlgWindows, ProgressWindowShowsTextAndBar) {
    TfrmProgressInfo progress;
    EXPECT_EQ(progress.windowTitle(), "Creating Pieces Data...");
    EXPECT_EQ(progress.size(), QSize(406, 57));
    EXPECT_TRUE(progress.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(progress.lblInfo->text(), "Building ...");
    EXPECT_TRUE(progress.lblInfo->font().bold());
    EXPECT_EQ(progress.lblInfo->width(), 382);
    EXPECT_EQ(progress.pbProgress->width(), 385);
    progress.show();
    progress.SetProgress("Creating shadows ...", 40);
    EXPECT_EQ(progress.lblInfo->text(), "Creating shadows ...");
    EXPECT_EQ(progress.pbProgress->value(), 40);
    // A value beyond the end of the bar is held at 100 instead of being refused.
    progress.SetProgress("Done", 250);
    EXPECT_EQ(progress.pbProgress->value(), 100);
}

// A build reports every piece: the window keeps every value but paints only
// when something shown changed and not more often than every 30 ms.
TEST_F(DlgWindows, ProgressWindowPaintsThrottled) {
    TfrmProgressInfo progress;
    progress.show();
    // The first paints caused by showing the window must be over before counting starts, so the
    // test waits for exposure and then drains the event queue.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
    QCoreApplication::processEvents();
    struct PaintCounter : QObject {
        int paints = 0;
        // Returning false passes the event on, so the bar is still painted as usual while it is
        // being counted.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    progress.pbProgress->installEventFilter(&counter);

    QElapsedTimer took;
    took.start();
    // The text changes on every call but the percentage only on every third: i / 3 runs from 0 to
    // 100. The last value and text must be there afterwards, even if they were never painted.
    for (int i = 1; i <= 300; ++i)
        progress.SetProgress(std::to_string(i) + " of 300", i / 3);
    const qint64 elapsed = took.elapsed();
    EXPECT_EQ(progress.pbProgress->value(), 100);
    EXPECT_EQ(progress.lblInfo->text(), "300 of 300");
    EXPECT_GE(counter.paints, 1);
    // One paint may come at once and one more for each full interval that passed. With an interval
    // of 30 ms, a loop of 95 ms allows 1 + 3 = 4.
    EXPECT_LE(counter.paints, 1 + elapsed / TfrmProgressInfo::kPaintInterval);

    // the same value again paints nothing, even after the interval
    QTest::qWait(TfrmProgressInfo::kPaintInterval + 10);
    // Reset only after the wait, because the wait runs the event loop and could still deliver a
    // paint left over from the loop above.
    counter.paints = 0;
    progress.SetProgress("300 of 300", 100);
    EXPECT_EQ(counter.paints, 0);
    // a change after the interval is painted at once, without the event loop
    progress.SetProgress("Finish", 100);
    // Only the text is new, yet the counter watches the bar, so one change repaints the bar as
    // well. No events are processed in between, which shows that the paint happens inside
    // SetProgress.
    EXPECT_EQ(counter.paints, 1);
}

} // namespace
