// The dialog service with the real windows, driven while they are modal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "package/HighScore.h"
#include "package/uExecData.h"
#include "platform/BmpCodec.h"
#include "shell/QtDialogService.h"
#include "shell/QtTestSupport.h"
#include "shell/fmBestTopTen.h"
#include "shell/frmAbout.h"
#include "shell/frmDifficulty.h"
#include "shell/frmNextBitmap.h"
#include "shell/frmProgressInfo.h"
#include "shell/frmSelectSkin.h"
#include "shell/frmSettings.h"
#include "shell/frmWin.h"

namespace {

// Settings unlike the defaults in every field.
TPhotoSettings ChangedPhotoSettings() {
    // A field left at its default could not show whether it was stored, loaded or passed on at
    // all. The values must also lie within the allowed ranges, since the tests expect them back
    // unaltered.
    TPhotoSettings s;
    s.SnapTolerance = 35;
    s.Background = "linen";
    s.Highlight = "high-contrast";
    s.Rotation = true;
    s.Sounds = false;
    s.SnapAnimation = false;
    s.SpreadBuried = false;
    s.AutosaveMs = 10000;
    return s;
}

// Googletest makes a new fixture for each test and constructs its members before calling SetUp.
// The service therefore exists before the application is ensured, and its constructor must not
// depend on one.
class DlgService : public ::testing::Test {
protected:
    void SetUp() override { EnsureQtApplication(); }
    TQtDialogService Service;
};

// A plain test without the fixture, because it only converts strings and opens no window.
TEST(DlgServiceFilters, NameFiltersFromTheBarSeparatedForm) {
    struct Case {
        const char* In;
        QStringList Out;
    };
    // Labels that already show their pattern are kept as they are. "Pictures" shows none, so its
    // patterns are added in brackets, with the semicolon between them turned into a space. An
    // empty string gives an empty list.
    const Case cases[] = {
        {"Jigsaw Saved Data (*.jsw)|*.jsw", {"Jigsaw Saved Data (*.jsw)"}},
        {"Windows Bitmap (*.bmp)|*.bmp|JPEG Image (*.jpg)|*.jpg|GIF Image (*.gif)|*.gif",
         {"Windows Bitmap (*.bmp)", "JPEG Image (*.jpg)", "GIF Image (*.gif)"}},
        {"Pictures|*.bmp;*.jpg", {"Pictures (*.bmp *.jpg)"}},
        {"All (*.*)|*.*|Odd", {"All (*.*)"}}, // a text without a pattern is dropped
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtNameFilters(c.In), c.Out) << c.In;
}

TEST_F(DlgService, DifficultyComesBackAsChosen) {
    int32_t min = 25, max = 50;
    // The handler is set up before the service call, since that call returns only when the dialog
    // has closed. For the same reason each handler has to close its dialog, or the test would wait
    // on it.
    WhenModal([](QWidget* w) {
        auto* dialog = dynamic_cast<TfrmDifficulty*>(w);
        ASSERT_NE(dialog, nullptr);
        // The range 25 to 50 passed in selects entry 1 of the list.
        EXPECT_EQ(dialog->cbPieces->currentIndex(), 1);
        dialog->cbPieces->setCurrentIndex(4);
        dialog->btnOk->click();
    });
    EXPECT_EQ(Service.ChooseDifficulty(min, max), TModalResult::mrOk);
    // Entry 4 stands for 151 to 200, and both bounds are written back through the reference
    // arguments.
    EXPECT_EQ(min, 151);
    EXPECT_EQ(max, 200);

    WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(Service.ChooseDifficulty(min, max), TModalResult::mrCancel);
}

TEST_F(DlgService, QuestionsWinAndNameEntry) {
    // Answers with the button for the current picture, which the service reports as mrYes.
    WhenModal([](QWidget* w) { dynamic_cast<TfrmNextBitmap*>(w)->btnCurrent->click(); });
    EXPECT_EQ(Service.AskNextPicture(), TModalResult::mrYes);
    WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(Service.AskPlayAgain(), TModalResult::mrCancel);

    TWinDialogTexts texts;
    texts.ClockText = "00:00:42";
    WhenModal([](QWidget* w) {
        auto* dialog = dynamic_cast<TfrmWin*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->pnlClock->text(), "00:00:42");
        // Pressing Ctrl+P both closes the dialog and makes the call return true, so no button is
        // clicked here.
        QTest::keyClick(dialog, Qt::Key_P, Qt::ControlModifier); // the print key is the button's
    });
    EXPECT_TRUE(Service.ShowWinDialog(texts));

    WhenModal([](QWidget* w) {
        auto* dialog = dynamic_cast<TfmBestTopTen*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->edName->setText(QString::fromUtf8("J\u00FCrgen"));
        dialog->reject(); // closed without OK: the name still counts
    });
    // The name typed as Unicode comes back in Windows-1252, where the accented letter is the
    // single byte 0xFC and not the two bytes of UTF-8.
    EXPECT_EQ(Service.EnterHighScoreName(), "J\xFCrgen");
}

TEST_F(DlgService, MessageBoxesAnswerWithTheButtonPressed) {
    WhenModal([](QWidget* w) {
        auto* box = dynamic_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        // The title passed in is empty, so the box takes one that suits its type.
        EXPECT_EQ(box->windowTitle(), "Confirm");
        EXPECT_EQ(box->text(), "Quit Velmora Jigsaw?");
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(Service.ShowMessageBox(TMsgDlgType::mtConfirmation, "", "Quit Velmora Jigsaw?",
                                     TMsgDlgButtons::mbYesNo),
              TModalResult::mrYes);

    WhenModal([](QWidget* w) {
        auto* box = dynamic_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Velmora Jigsaw");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        // Closing the box without a button counts as Cancel, which is among the buttons asked for.
        box->reject();
    });
    EXPECT_EQ(Service.ShowMessageBox(TMsgDlgType::mtWarning, "Velmora Jigsaw", "Old format",
                                     TMsgDlgButtons::mbYesNoCancel),
              TModalResult::mrCancel);
}

TEST_F(DlgService, PackageTextsAreWindows1252AndFileNamesUtf8) {
    // the same "é" as a package writes it and as a file name holds it
    struct Case {
        bool Utf8;
        std::string Text;
    };
    // The first text is not valid UTF-8, as 0xE9 stands alone, so reading it the wrong way would
    // show. The second literal is split after \x9C because a hex escape takes in all hex digits
    // that follow, and "be" would become part of it.
    for (const Case& c :
         {Case{false, "Caf\xE9 is solved"}, Case{true, "/home/ann/Hafen-\xC3\x9C"
                                                       "berfahrt \xC3\xA9.jpg: not a picture"}}) {
        SCOPED_TRACE(c.Text);
        // Kept outside the handler so that the text can be compared after the box has closed.
        QString shown;
        WhenModal([&](QWidget* w) {
            auto* box = dynamic_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            shown = box->text();
            box->accept();
        });
        // The two functions differ in how they read the bytes; the caller has to know which
        // encoding its text is in.
        if (c.Utf8)
            Service.ShowUtf8MessageBox(TMsgDlgType::mtError, "Error", c.Text, TMsgDlgButtons::mbOK);
        else
            Service.ShowMessageBox(TMsgDlgType::mtError, "Error", c.Text, TMsgDlgButtons::mbOK);
        EXPECT_EQ(shown, c.Utf8 ? QString::fromUtf8(u8"/home/ann/Hafen-Überfahrt é.jpg: not a picture")
                                : QString::fromUtf8(u8"Café is solved"));
    }
}

TEST_F(DlgService, FileDialogsTakeTitleAndFiltersAndGiveTheChosenFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString saved = folder.filePath("game.jsw");
    {
        // The block closes the file before the dialog opens. The file has to exist, because it is
        // to be chosen for opening.
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    WhenModal([&](QWidget* w) {
        auto* dialog = dynamic_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Open Saved Game");
        EXPECT_EQ(dialog->nameFilters(), QStringList{"Jigsaw Saved Data (*.jsw)"});
        dialog->selectFile(saved);
        // Called through QDialog because QFileDialog declares its own accept as protected. The
        // call is virtual, so the file dialog's version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    std::string name;
    ASSERT_TRUE(Service.OpenFileName("Open Saved Game", "Jigsaw Saved Data (*.jsw)|*.jsw", name));
    EXPECT_EQ(name, saved.toStdString());

    WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(Service.OpenFileName("Open Saved Game", "Jigsaw Saved Data (*.jsw)|*.jsw", name));
    // A cancelled dialog leaves the name from the successful call in place.
    EXPECT_EQ(name, saved.toStdString());

    // a name typed without extension takes the one of the filter chosen
    WhenModal([&](QWidget* w) {
        auto* dialog = dynamic_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // The filter index counts from 1, so the 1 passed in selects the first filter.
        EXPECT_EQ(dialog->selectedNameFilter(), "Windows Bitmap (*.bmp)");
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        // Setting the index from code does not send the activated signals, so they are sent by
        // hand below. Without them the dialog would not learn that the filter has changed.
        types->setCurrentIndex(1);
        emit types->activated(1); // what a choice in the list sends
        emit types->textActivated(types->itemText(1));
        dialog->selectFile(folder.filePath("surface"));
        static_cast<QDialog*>(dialog)->accept();
    });
    int filterIndex = 1;
    // Cleared so that the path chosen above does not serve as the starting name.
    name.clear();
    ASSERT_TRUE(Service.SaveFileName("Save Picture As",
                                     "Windows Bitmap (*.bmp)|*.bmp|JPEG Image (*.jpg)|*.jpg", "bmp", name,
                                     filterIndex));
    // The second filter comes back as 2, and its extension wins over the default "bmp" passed in:
    // "surface" becomes "surface.jpg".
    EXPECT_EQ(filterIndex, 2);
    EXPECT_EQ(name, folder.filePath("surface.jpg").toStdString());
}

TEST_F(DlgService, FileDialogsStartWhereTheyAreToldAndExecutablesTakeNoSuffix) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The trailing slash marks the whole text as a folder with no file name after it.
    const std::string start = folder.path().toStdString() + "/";
    WhenModal([&](QWidget* w) {
        auto* dialog = dynamic_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->directory().absolutePath(), folder.path());
        static_cast<QDialog*>(dialog)->reject();
    });
    std::string name = start;
    EXPECT_FALSE(Service.OpenFileName("Open Image", "PNG Image (*.png)|*.png", name));

    WhenModal([&](QWidget* w) {
        auto* dialog = dynamic_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->directory().absolutePath(), folder.path());
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        // Here the text after the last slash is the proposed file name, and the part before it is
        // the starting folder.
        EXPECT_EQ(edit->text(), "holiday");
        static_cast<QDialog*>(dialog)->accept();
    });
    name = start + "holiday";
    int filterIndex = 1;
    // With an empty default extension and the bare pattern "*" there is nothing to append, so
    // "holiday" stays as typed.
    ASSERT_TRUE(
        Service.SaveFileName("Save Executable Output As", "Game Executable (*)|*", "", name, filterIndex));
    EXPECT_EQ(name, start + "holiday");
}

TEST_F(DlgService, SkinChoiceKeepsTheIndexWhenCancelled) {
    TJigsawProject2 project;
    for (int i = 0; i < 2; ++i) {
        auto skin = std::make_unique<TSkin>();
        TBitmap32 picture(16, 16);
        // The red part is 0 for the first skin and 100 for the second, so the two bitmaps differ.
        picture.Clear(Color32(uint8_t(100 * i), 50, 50));
        const std::vector<uint8_t> bmp = EncodeBmp(picture, TBmpBitDepth::bd24);
        skin->Bitmap.Write(bmp.data(), int64_t(bmp.size()));
        project.Skins.push_back(std::move(skin));
    }
    int32_t index = 0;
    WhenModal([](QWidget* w) {
        auto* dialog = dynamic_cast<TfrmSelectSkin*>(w);
        ASSERT_NE(dialog, nullptr);
        // The selection moves before Cancel is clicked. An index written as soon as the row
        // changes, and not on OK, would come back as 1 and fail the check below.
        dialog->lbSkins->setCurrentRow(1);
        dialog->btnCancel->click();
    });
    EXPECT_EQ(Service.SelectSkin(project, index), TModalResult::mrCancel);
    EXPECT_EQ(index, 0);
    WhenModal([](QWidget* w) {
        auto* dialog = dynamic_cast<TfrmSelectSkin*>(w);
        dialog->lbSkins->setCurrentRow(1);
        dialog->btnOk->click();
    });
    EXPECT_EQ(Service.SelectSkin(project, index), TModalResult::mrOk);
    // The same move confirmed with OK does reach the caller's index.
    EXPECT_EQ(index, 1);
}

TEST_F(DlgService, AboutWithoutAPictureIsThePlainBox) {
    WhenModal([](QWidget* w) {
        auto* about = dynamic_cast<TfrmAbout*>(w);
        ASSERT_NE(about, nullptr);
        EXPECT_TRUE(about->pnlBottom->isVisible());
        // The rectangle from (10, 20) to (510, 420) is 500 by 400. A box of 300 by 236 centred in
        // it starts at 10 + 100 and 20 + 82, which is (110, 102).
        EXPECT_EQ(about->pos(), QPoint(10 + (500 - 300) / 2, 20 + (400 - 236) / 2));
        about->btnOk->click();
    });
    // The picture kind is asked for but no picture is given, which leads to the plain box.
    Service.ShowAbout(TAboutKind::Picture, nullptr, MakeRect(10, 20, 510, 420));
}

TEST_F(DlgService, SplashAndProgressStayUpUntilClosed) {
    TBitmap32 picture(50, 30);
    picture.Clear(Color32(1, 2, 3));
    // Unlike the dialogs above, the splash is not modal: the call returns while the window stays
    // up, so no handler is needed.
    Service.ShowSplash(picture);
    ASSERT_NE(Service.Splash(), nullptr);
    EXPECT_TRUE(Service.Splash()->isVisible());
    // The window takes exactly the size of the picture.
    EXPECT_EQ(Service.Splash()->size(), QSize(50, 30));
    Service.CloseSplash();
    // Closing also resets the pointer, so a pointer fetched earlier must not be used after this.
    EXPECT_EQ(Service.Splash(), nullptr);

    EXPECT_FALSE(Service.ProgressShown());
    Service.UpdateProgress("ignored", 10); // nothing shown: nothing to update
    Service.ShowProgress("Building ...");
    ASSERT_TRUE(Service.ProgressShown());
    EXPECT_TRUE(Service.Progress()->isVisible());
    Service.UpdateProgress("Creating pieces ...", 60);
    // The text given to ShowProgress is replaced, and text and bar change in the same call.
    EXPECT_EQ(Service.Progress()->lblInfo->text(), "Creating pieces ...");
    EXPECT_EQ(Service.Progress()->pbProgress->value(), 60);
    Service.CloseProgress();
    EXPECT_FALSE(Service.ProgressShown());

    // over a main window they are still windows of their own
    QWidget main;
    main.resize(300, 200);
    main.show();
    // Declared after the main window, so it is destroyed before the window it was given.
    TQtDialogService over(&main);
    over.ShowSplash(picture);
    over.ShowProgress("Building ...");
    EXPECT_TRUE(over.Splash()->isWindow());
    EXPECT_TRUE(over.Progress()->isWindow());
    // The progress window keeps its size of 406 by 57 although the main window is only 300 wide,
    // so it is not fitted into its parent.
    EXPECT_EQ(over.Progress()->size(), QSize(406, 57));
}

// The settings of photo puzzles kept with QSettings: read back as they were,
// damaged values read back in range.
TEST(DlgServiceSettings, KeptWithQSettingsAndReadBackInRange) {
    EnsureQtApplication();
    QTemporaryDir dir;
    const QString file = dir.filePath("player.conf");
    {
        // Each block has its own QSettings object, whose destructor writes out pending changes.
        // The next block thus starts from what the one before has stored.
        QSettings stored(file, QSettings::IniFormat);
        EXPECT_EQ(LoadPhotoSettings(stored), TPhotoSettings{}); // nothing stored: the defaults
        StorePhotoSettings(stored, ChangedPhotoSettings());
    }
    {
        QSettings stored(file, QSettings::IniFormat);
        EXPECT_EQ(LoadPhotoSettings(stored), ChangedPhotoSettings());
        // the rotation default is the photo chooser's own remembered choice
        EXPECT_EQ(stored.value("PhotoChooser/Rotation").toBool(), true);
        // a file edited by hand, or by a later version
        stored.setValue("Settings/SnapTolerance", 400);
        // Background gets an unknown name and Highlight a number in place of a name. Both must
        // fall back to a valid choice, "look" and "sky-blue".
        stored.setValue("Settings/Background", "plaid");
        stored.setValue("Settings/Highlight", 17);
        stored.setValue("Settings/AutosaveMs", "soon");
    }
    QSettings stored(file, QSettings::IniFormat);
    const TPhotoSettings got = LoadPhotoSettings(stored);
    // A tolerance of 400 is cut to the maximum and not replaced by the default. The autosave text
    // "soon" is no number and ends at the minimum.
    EXPECT_EQ(got.SnapTolerance, TPhotoSettings::kMaxTolerance);
    EXPECT_EQ(got.Background, "look");
    EXPECT_EQ(got.Highlight, "sky-blue");
    EXPECT_EQ(got.AutosaveMs, TPhotoSettings::kMinAutosaveMs);
    // The rotation was not touched, so one damaged value does not reset the others.
    EXPECT_EQ(got.Rotation, true);
}

TEST_F(DlgService, TheTestsKeepThePlayersSettingsOutOfTheUsersOwn) {
    // (a test may have moved them to a folder of its own since)
    const QString file = PlayerSettings()->fileName();
    EXPECT_FALSE(file.startsWith(QDir::homePath() + "/.config/")) << file.toStdString();
}

TEST_F(DlgService, SettingsShowEditAndStoreThem) {
    QTemporaryDir dir;
    // The new path holds for QSettings objects made from now on and stays set for the rest of the
    // process, so tests that run later see it as well.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    // With a fresh folder nothing is stored yet, so the defaults must come back.
    EXPECT_EQ(Service.StoredPhotoSettings(), TPhotoSettings{});

    TPhotoSettings settings = ChangedPhotoSettings();
    WhenModal([](QWidget* w) {
        auto* dialog = dynamic_cast<TfrmSettings*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Settings(), ChangedPhotoSettings()); // what it was given
        dialog->spnTolerance->setValue(15);
        // Finds the entry by its stored key and not by the text shown, which may be worded
        // differently.
        dialog->cbBackground->setCurrentIndex(dialog->cbBackground->findData("green-felt"));
        dialog->chkSounds->setChecked(true);
        dialog->chkSnapAnimation->setChecked(true);
        dialog->chkSpreadBuried->setChecked(true);
        dialog->btnBox->button(QDialogButtonBox::Ok)->click();
    });
    ASSERT_EQ(Service.EditPhotoSettings(settings), TModalResult::mrOk);
    // The expected result starts from what the dialog was given, so the rotation, highlight and
    // autosave fields, which the handler leaves alone, must come through unchanged.
    TPhotoSettings want = ChangedPhotoSettings();
    want.SnapTolerance = 15;
    want.Background = "green-felt";
    want.Sounds = true;
    want.SnapAnimation = true;
    want.SpreadBuried = true;
    EXPECT_EQ(settings, want);
    // Pressing OK updates the caller's settings and also stores them, so both are compared.
    EXPECT_EQ(Service.StoredPhotoSettings(), want);

    // "Restore Defaults" then Cancel: nothing changes, nothing is stored
    WhenModal([](QWidget* w) {
        auto* dialog = static_cast<TfrmSettings*>(w);
        dialog->btnBox->button(QDialogButtonBox::RestoreDefaults)->click();
        // Restoring defaults changes only the controls. The dialog stays open, and the caller's
        // copy and the stored settings must still hold the earlier values after the rejection.
        EXPECT_EQ(dialog->Settings(), TPhotoSettings{});
        dialog->reject();
    });
    EXPECT_EQ(Service.EditPhotoSettings(settings), TModalResult::mrCancel);
    EXPECT_EQ(settings, want);
    EXPECT_EQ(Service.StoredPhotoSettings(), want);
}

} // namespace
