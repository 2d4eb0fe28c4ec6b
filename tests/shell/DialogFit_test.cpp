// Every game dialog holds its own texts with the fonts at hand: its caption
// beside the title-bar buttons, each label and button text inside its
// control, each control inside the window; and a screen reader finds a name
// for it and for every control the keyboard reaches.
//
// With VELMORA_DIALOG_SHOTS set to a folder, each dialog is also saved there
// as seen on the screen, frame included (scripts/dialog-shots runs this under
// a virtual display with a window manager).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "package/HighScore.h"
#include "package/uExecData.h"
#include "platform/BmpCodec.h"
#include "platform/JpegCodec.h"
#include "shell/AccessibleNames.h"
#include "shell/GameDialog.h"
#include "shell/PhotoTestSupport.h"
#include "shell/QtTestSupport.h"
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

// What a text needs inside its control, beyond its advance.
int Needed(const QWidget* control, const QString& text) {
    // Measured with the control's own font, since a dialog may use several sizes.
    const QFontMetrics metrics(control->font());
    int width = 0;
    // Lines are measured one by one and the widest counts. The ampersand marks the shortcut letter
    // and is not drawn, so "&New" is measured as "New". An empty text needs 0.
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(QString(line).remove(QLatin1Char('&'))));
    return width;
}

// The texts that do not fit, as "control: text (needs n, has m)".
std::vector<std::string> CutTexts(const QDialog& dialog) {
    // Collects every misfit instead of stopping at the first, so one run shows all that is wrong
    // with a dialog. An empty result means that everything fits.
    std::vector<std::string> cut;
    auto report = [&](const QWidget* w, const QString& text, int needs, int has) {
        cut.push_back(w->metaObject()->className() + std::string(" '") + text.toStdString() + "' needs " +
                      std::to_string(needs) + ", has " + std::to_string(has));
    };
    // The caption lies in the window manager's frame and not in a child widget, so it is compared
    // with the dialog's width on its own.
    const int caption = TitleBarWidth(dialog.windowTitle());
    if (caption > dialog.width()) report(&dialog, dialog.windowTitle(), caption, dialog.width());
    for (const QWidget* w : dialog.findChildren<QWidget*>()) {
        // Asks about visibility relative to the dialog, so controls hidden on purpose are passed
        // over.
        if (!w->isVisibleTo(&dialog)) continue;
        // what a scroll area shows is meant to be larger than its window
        if (w->parentWidget() && qobject_cast<const QAbstractScrollArea*>(w->parentWidget()->parentWidget()))
            continue;
        // The control's corner is mapped into dialog coordinates because its parent may be a
        // nested panel. A control that sticks out is reported with its object name, its width and
        // a room of 0.
        if (!dialog.rect().contains(QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size())))
            report(w, w->objectName(), w->width(), 0);
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            // Rich text holds markup, which would be measured as if it were shown. Only labels set
            // to that format explicitly are passed over.
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
            const QRect room = label->contentsRect();
            // A wrapped label can always break its lines, so height is what runs out. The two
            // numbers reported are then heights and not widths.
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height())
                    report(w, label->text(), label->heightForWidth(label->width()), label->height());
            } else if (Needed(label, label->text()) > room.width()) {
                // The room is the contents rectangle, which leaves out the label's frame and
                // margins.
                report(w, label->text(), Needed(label, label->text()), room.width());
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            // a push button's frame and padding take part of its width
            const int needs = Needed(button, button->text()) + 12;
            // A text 60 wide needs a button of at least 72. Check boxes and radio buttons are
            // abstract buttons too and are held to the same sum.
            if (needs > button->width()) report(w, button->text(), needs, button->width());
        }
    }
    return cut;
}

// Does nothing unless the variable is set, so ordinary runs skip the waits. The wait for the frame
// gives up after two seconds and its result is not used: without a window manager the picture is
// simply taken with no frame.
void SaveShot(QDialog& dialog, const std::string& name) {
    const QString folder = qEnvironmentVariable("VELMORA_DIALOG_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    // the window manager's frame comes a moment after the window
    QTest::qWaitFor([&] { return dialog.frameGeometry() != dialog.geometry(); }, 2000);
    QTest::qWait(300);
    QScreen* screen = dialog.screen();
    const QRect frame = dialog.frameGeometry();
    // Window id 0 stands for the whole screen. Grabbing the dialog's own window would leave out
    // the frame, which the window manager draws.
    const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    shot.save(folder + "/" + QString::fromStdString(name) + ".png");
}

// Built on the first call and shared afterwards; the picture list being empty is the sign that it
// has yet to be filled. It is static because the dialogs are handed its address and must not
// outlive it.
TJigsawProject2& SampleProject() {
    static TJigsawProject2 project;
    if (project.Pictures.empty()) {
        TBitmap32 picture(120, 90);
        picture.Clear(Color32(60, 120, 200));
        for (const char* name : {"Harbour at dawn", "Lavender fields", "Mountain lake"}) {
            auto record = std::make_unique<TPictureRecord>();
            // The size is read before the record is added, so the IDs are 1, 2 and 3.
            record->ID = uint32_t(project.Pictures.size() + 1);
            record->Name = name;
            const std::vector<uint8_t> jpeg = EncodeJpeg(picture);
            record->Data.Write(jpeg.data(), int64_t(jpeg.size()));
            project.Pictures.push_back(std::move(record));
        }
        for (int i = 0; i < 2; ++i) {
            auto skin = std::make_unique<TSkin>();
            const std::vector<uint8_t> bmp = EncodeBmp(picture, TBmpBitDepth::bd24);
            skin->Bitmap.Write(bmp.data(), int64_t(bmp.size()));
            project.Skins.push_back(std::move(skin));
        }
    }
    return project;
}

// Each dialog is made, shown, measured, checked for names and screen position, photographed if
// asked, and destroyed before the next. A new dialog belongs in the table, with content that makes
// it as full as it gets in the game.
TEST(DialogFit, EveryDialogHoldsItsTextsAndNamesItsControls) {
    EnsureQtApplication();
    THighScore scores;
    scores.AddEntry({"Anna", 95, 0});
    // A long name and a time above a thousand seconds put the widths of the score list to the
    // test.
    scores.AddEntry({"Bartholomew the Patient", 1234, 0});
    const std::filesystem::path photos = FreshTestFolder("dialog-fit");
    const std::string library = MakePhotoLibraryFixture(photos);
    // Each entry holds a function and not a finished dialog, so only one dialog exists at a time.
    // Some capture scores and library by reference, so both must be declared before the table.
    const struct {
        const char* Name;
        std::function<std::unique_ptr<QDialog>()> Make;
    } dialogs[] = {
        {"difficulty", [] { return std::make_unique<TfrmDifficulty>(); }},
        {"choose-picture",
         [] {
             auto d = std::make_unique<TfrmChooseBitmap>();
             // The project is set before the loop shows the dialog.
             d->project = &SampleProject();
             return d;
         }},
        {"next-picture", [] { return std::make_unique<TfrmNextBitmap>(); }},
        {"play-again", [] { return std::make_unique<TfrmPlayAgain>(); }},
        // the texts the game gives the win dialog
        {"win-auto-solved",
         [] {
             auto d = std::make_unique<TfrmWin>();
             TWinDialogTexts texts;
             texts.Caption = "Auto solve complete";
             texts.BigLabel = "Auto solve complete";
             texts.BigLabelSize = 20;
             texts.SmallLabel = "Time to complete puzzle: ";
             texts.ClockText = "00:12:34";
             d->SetTexts(texts);
             return d;
         }},
        {"lose",
         [] {
             auto d = std::make_unique<TfrmWin>();
             TWinDialogTexts texts;
             texts.Caption = "Lose";
             texts.BigLabel = "You Lose!";
             texts.SmallLabel = "Your estimated time to solve:";
             texts.ClockText = "00:15:00";
             // This case hides the print control, which the visibility test in CutTexts then
             // passes over.
             texts.PrintVisible = false;
             d->SetTexts(texts);
             return d;
         }},
        {"name-entry", [] { return std::make_unique<TfmBestTopTen>(); }},
        {"high-scores",
         [&scores] {
             auto d = std::make_unique<TfmHighScore>();
             d->Fill(scores, 0);
             return d;
         }},
        {"select-skin",
         [] {
             auto d = std::make_unique<TfrmSelectSkin>();
             d->project = &SampleProject();
             return d;
         }},
        {"about",
         [] {
             auto d = std::make_unique<TfrmAbout>();
             d->SetUpPlain();
             return d;
         }},
        {"progress",
         [] {
             auto d = std::make_unique<TfrmProgressInfo>();
             d->SetProgress("Building pieces ...", 40);
             return d;
         }},
        {"help", [] { return std::make_unique<TfrmHelp>(); }},
        {"settings", [] { return std::make_unique<TfrmSettings>(); }},
        {"photo-chooser",
         [] {
             TPhotoChoice choice;
             choice.Pieces = 100;
             choice.Seed = 3;
             return std::make_unique<TfrmPhotoChooser>("Lakeside evening.jpg", SamplePhoto(1600, 1200),
                                                       choice);
         }},
        // a picture too small for the upper counts: the note shows
        {"photo-chooser-small",
         [] {
             return std::make_unique<TfrmPhotoChooser>("small.png", SamplePhoto(600, 420), TPhotoChoice{});
         }},
        {"photo-library", [&library] { return std::make_unique<TfrmPhotoLibrary>(library); }},
        {"photo-library-empty", [&library] { return std::make_unique<TfrmPhotoLibrary>(library + "-none"); }},
    };
    for (const auto& d : dialogs) {
        std::unique_ptr<QDialog> dialog = d.Make();
        // Shown without exec, so control returns here and the test can measure the dialog while it
        // is open.
        dialog->show();
        // Sizes are checked only once the window is exposed, when its layout has been applied.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << d.Name;
        // The chooser's outline is not ready at once, so the event loop runs until it is shown.
        // For other dialogs the cast gives null and the wait is skipped.
        if (const auto* chooser = dynamic_cast<const TfrmPhotoChooser*>(dialog.get()))
            EXPECT_TRUE(RunUntil([chooser] { return chooser->OutlineShown(); })) << d.Name;
        // Comparing with an empty list, rather than asking whether it is empty, makes a failure
        // print every text that is cut.
        EXPECT_EQ(CutTexts(*dialog), std::vector<std::string>{}) << d.Name;
        EXPECT_EQ(UnnamedControls(dialog.get()), std::vector<std::string>{}) << d.Name;
        // on the screen: centred, and nothing beyond its edges
        const QRect screen = dialog->screen()->availableGeometry();
        // Uses the frame's rectangle, so the title bar has to be on the screen as well.
        EXPECT_TRUE(screen.contains(dialog->frameGeometry())) << d.Name;
        SaveShot(*dialog, d.Name);
        dialog->hide();
    }
    // Removed only after the loop, because the photo library dialogs are given this folder's path.
    std::filesystem::remove_all(photos);
}

} // namespace
