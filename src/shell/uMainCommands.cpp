// The numbered commands every menu entry, skin button, banner and script
// reaches, and the two menus built from the project's menu entries.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QUrl>

#include <cstdio>
#include <filesystem>
#include <set>

#include "gui/uQXGraphicEngine.h"
#include "package/uPackageContainer.h"
#include "platform/ImageCodec.h"
#include "shell/uCommandCaptions.h"
#include "shell/uExeWriter.h"
#include "shell/uHtml.h"
#include "shell/uHtmlPages.h"
#include "shell/uMain.h"
#include "shell/uPageFolder.h"

#include "shell/uMainLayout.h"

// Carries out numbered commands through one switch and builds the main menu and the popup from the
// same list of project entries. BuildMenu records each scripted leaf item in FMenuActions, which
// lets SetSenderChecked tell a menu item from another kind of sender, and each visible one in
// FShortcutCarriers, from which AssignShortcuts hands out keys. Both records hold raw item
// pointers, so they are pruned whenever a menu is rebuilt. The popup has to be built before
// SetUpMenus runs, because the shortcuts are shared out there over both menus.
void TfrmMain::SetSenderChecked(void* Sender, bool Checked) {
    // The cast below is valid only for pointers recorded in FMenuActions; the lookup compares
    // addresses and never touches the object behind Sender.
    if (!Sender || FMenuActions.count(Sender) == 0) return;
    auto* action = static_cast<QAction*>(Sender);
    // Items are created plain and become checkable at their first toggle. Qt flips a checkable
    // action by itself when it is triggered, so the state is then set outright to match the
    // game's.
    action->setCheckable(true);
    action->setChecked(Checked);
}

void TfrmMain::ExecuteCommand(void* Sender, int32_t Command, const TScriptParameter& Parameter) {
    // The cases below use GameApp without testing it again; the board may still be null and is
    // tested where it is needed.
    if (FInstance != this || !GameApp) return;
    TQXJigsawBoard* board = Board();
    switch (Command) {
    case 1:
        tbxOpenFromProjectClick();
        break;
    case 2:
        tbxSaveClick();
        break;
    case 3:
        Exit(true);
        break;
    case 4:
        tbxHelpContentClick();
        break;
    case 5:
        tbxAboutClick();
        break;
    case 6:
        if (!Playing()) break;
        GameApp->PlaySound(104, 1);
        if (TQXGUIForm* preview = GameApp->PreviewForm()) {
            preview->SetVisible(!preview->Visible());
            if (GameApp->Workspace()) GameApp->Workspace()->Invalidate();
        }
        break;
    case 7:
    case 19:
        // The two commands differ only in the argument to SolveAll, 1 for command 7 and 0 for
        // command 19.
        if (!Playing() || !board) break;
        // The count changes only when the solver really starts: a refused
        // question, or a board already busy, is no solving aid.
        if (!board->IsBusy()) {
            board->SolveAll(Command == 7 ? 1 : 0);
            // Setting the count to the full number of pieces is what makes ShowWinDialog report an
            // auto solve instead of a win with cheats.
            if (board->IsBusy()) CheatCount = board->PieceCount();
        }
        break;
    case 8:
        GameApp->SetSoundOn(!GameApp->SoundOn());
        SetSenderChecked(Sender, GameApp->SoundOn());
        break;
    case 9:
        SelectSkin();
        break;
    case 10:
        if (!Playing() || !board) break;
        if (!board->IsBusy()) {
            board->SolveOnePiece();
            // Each solved piece adds one: three of them in a game make the win dialog say "cheat
            // 3X", and any count above zero keeps the win out of EnterHighScore.
            if (board->IsBusy()) ++CheatCount;
        }
        break;
    case 11:
    case 17:
        // the desktop gets only web and mail addresses and the game's own
        // files; anything else a package names is refused without a word
        if (Parameter.Count() == 1 && Parameter.Items(0).Kind == spkText && OpenDocument) {
            const QUrl target = DesktopTarget(Parameter.Items(0).AsText(), HtmlBase());
            if (!target.isEmpty())
                OpenDocument(target.toString(QUrl::FullyEncoded).toStdString(), Command == 17);
        }
        break;
    case 12:
        GameApp->PauseGame();
        FDialogs->ShowHighScores(*HighScores, ScoreLevel);
        GameApp->ResumeGame();
        break;
    case 13: {
        THtmlPageContext context;
        context.HighScores = HighScores.get();
        context.Time = GameApp->Time;
        context.PictureName = GameApp->PictureName;
        context.PlayerName = PlayerName;
        context.ScoreLevel = ScoreLevel;
        context.BaseFolder = HtmlBase();
        context.InStartActions = InStartActions;
        // A page at start-up waits for the player: the clock does not count
        // the time it is read.
        struct THold {
            // Null when no start actions are running; the game is then neither held nor released.
            TQXJigsawApplication* App;
            ~THold() {
                if (App) App->ReleaseGame();
            }
        } hold{InStartActions ? GameApp.get() : nullptr};
        // The release sits in the destructor so that it follows on every way out, also when an
        // exception other than EConvertError leaves this function.
        if (hold.App) hold.App->HoldGame();
        try {
            HtmlPages().ShowPage(PageWindow, Parameter, context, CloseHtmlAfterCommand);
        } catch (const EConvertError& e) {
            FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", e.what(), TMsgDlgButtons::mbOK);
        }
        break;
    }
    case 14:
        PlayPictureNumber(Parameter);
        break;
    case 15:
        NewGame();
        break;
    case 16:
        Exit(false);
        break;
    case 20:
        if (!Playing()) break;
        GameApp->SetClockStopped(!GameApp->ClockStopped);
        SetSenderChecked(Sender, GameApp->ClockStopped);
        break;
    case 21:
        SavePicture();
        break;
    case 22:
        if (!Project) break;
        try {
            WriteGameExecutable(*FDialogs, *Project, RunningExecutablePath());
        } catch (const std::exception& e) {
            FDialogs->ShowMessageBox(TMsgDlgType::mtError, "Error", e.what(), TMsgDlgButtons::mbOK);
        }
        break;
    case 23:
        ChangeDifficulty();
        break;
    case 24:
        // Only a running game is paused; any other state takes the resume branch. The check mark
        // is then read back from the state instead of being assumed.
        if (Playing())
            GameApp->PauseGame();
        else
            GameApp->ResumeGame();
        SetSenderChecked(Sender, GameApp->State() == gsPaused);
        break;
    case 25:
        if (Playing() && board) board->MarkAll();
        break;
    case 26:
        if (Playing() && board) board->UnmarkAll();
        break;
    case 27: {
        const bool shown = GameApp->ToggleGuide();
        SetSenderChecked(Sender, shown);
        break;
    }
    case 28:
        GameApp->SetEdgesOnly(!GameApp->EdgesOnly());
        SetSenderChecked(Sender, GameApp->EdgesOnly());
        break;
    default:
        break;
    }
    // Cases end with break and not return so that every command gets here, even an unknown number.
    // The flag passed on may have been changed by the command itself: a cancelled open dialog
    // clears it, a started picture sets it.
    if (PageWindow) HtmlPages().CloseHtmlPageAfterCommand(PageWindow.get(), CloseHtmlAfterCommand);
}

std::string TfrmMain::HtmlBase() const {
    std::string exe = FOptions.ExePath;
    std::error_code error;
    // the running executable is named by a link to it
    const std::filesystem::path real = std::filesystem::canonical(exe, error);
    // With an error code canonical() does not throw; if the path cannot be resolved, the one from
    // the options stays in use.
    if (!error) exe = real.string();
    return HtmlBaseFolder(PackageEmbedded, exe, FOptions.Args);
}

void TfrmMain::HidePageWindow() {
    // While the start actions run, a visible page is left alone, since it may be the one the
    // player is meant to read.
    if (PageWindow && PageWindow->isVisible() && !InStartActions) PageWindow->hide();
}

void TfrmMain::Exit(bool Ask) {
    // Both flags are set before the close begins, so they already hold when it is handled. Command
    // 3 passes true, command 16 false.
    CloseWithoutConfirm = !Ask;
    ExitRequested = true;
    CloseMainWindow();
}

void TfrmMain::tbxHelpContentClick() {
    // The help file is looked for beside the running executable. Our own help appears if the file
    // is missing, if no viewer takes it, or if OpenDocument reports failure.
    const std::filesystem::path help =
        std::filesystem::path(RunningExecutablePath()).parent_path() / "jigsawhelp.hlp";
    std::error_code error;
    // the package's help where the desktop has a viewer for it; our own otherwise
    if (std::filesystem::is_regular_file(help, error) && OpenDocument && CanShowDocument &&
        CanShowDocument(help.string())) {
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(help.string()));
        if (OpenDocument(url.toString(QUrl::FullyEncoded).toStdString(), true)) return;
    }
    if (GameApp) GameApp->PauseGame();
    FDialogs->ShowHelp();
    if (GameApp) GameApp->ResumeGame();
}

std::optional<TRect> TfrmMain::PositionAbout() const {
    // Without a valid current skin there is no rectangle, and the about dialog is given none.
    if (!Project || SkinIndex < 0 || size_t(SkinIndex) >= Project->Skins.size() ||
        !Project->Skins[size_t(SkinIndex)])
        return std::nullopt;
    TSkin& skin = *Project->Skins[size_t(SkinIndex)];
    try {
        skin.Bitmap.SetPosition(0);
        const std::vector<uint8_t>& bytes = skin.Bitmap.Bytes();
        const TBitmap32 picture = DecodeImage(bytes.data(), bytes.size());
        // The rectangle has the skin picture's size at the window's top left corner: a window at
        // 100, 50 with a 640 by 480 skin gives 100, 50, 740, 530.
        return TRect{x(), y(), x() + picture.Width(), y() + picture.Height()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void TfrmMain::tbxAboutClick() {
    // The popup's own About item sets AboutFromPopup and so gets the plain dialog even when the
    // project has a picture.
    if (Project && Project->AboutImage.Size() > 0 && !AboutFromPopup) {
        TBitmap32 picture;
        try {
            Project->AboutImage.SetPosition(0);
            const std::vector<uint8_t>& bytes = Project->AboutImage.Bytes();
            picture = DecodeImage(bytes.data(), bytes.size());
        } catch (const EImageError&) {
            // An unreadable picture is emptied, so that the test below falls through to the plain
            // dialog.
            picture.SetSize(0, 0);
        }
        if (!picture.Empty()) {
            FDialogs->ShowAbout(TAboutKind::Picture, &picture, PositionAbout());
            CloseHtmlAfterCommand = false;
            return;
        }
    }
    FDialogs->ShowAbout(TAboutKind::Plain, nullptr, PositionAbout());
}

void TfrmMain::SelectSkin() {
    FLayout->SelectSkin();
}

// ---------------------------------------------------------------- menus

void TfrmMain::BuildMenu(uint8_t Kind, QMenu* TargetMenu, QMenuBar* TargetBar, const TMenuList& Entries) {
    // Only the outermost call for the main menu has a bar; the recursion passes null for it, so
    // nested entries go into the submenu.
    const bool topLevel = TargetBar != nullptr;
    for (const auto& entry : Entries) {
        // Kind 0 is the main menu and kind 1 the popup. The same kind is passed down, so the
        // filter holds at every level.
        if (!entry || entry->Kind != Kind) continue;
        const QString caption = QString::fromStdString(entry->Caption.empty() ? entry->Name : entry->Caption);
        // An ID of -1 counts as no script. The connections below capture this raw pointer, so the
        // entries must outlive the items built from them.
        TScriptItem* script = entry->Script && entry->Script->ID != -1 ? entry->Script.get() : nullptr;
        if (!entry->Children.empty()) {
            QMenu* sub = TargetBar ? TargetBar->addMenu(caption) : TargetMenu->addMenu(caption);
            QAction* item = sub->menuAction();
            // A submenu directly on the bar is shown whatever its entry says; deeper ones follow
            // the entry.
            item->setVisible(topLevel ? true : entry->Visible);
            if (script)
                // A menu's own script runs when its menu opens.
                connect(
                    sub, &QMenu::aboutToShow, this, [script] { script->Execute(); }, Qt::QueuedConnection);
            BuildMenu(Kind, sub, nullptr, entry->Children);
        } else if (entry->Caption != "-") {
            QAction* item = TargetBar ? TargetBar->addAction(caption) : TargetMenu->addAction(caption);
            item->setVisible(entry->Visible);
            if (script) {
                // Ties the script to the item that runs it, so that a toggling command can set the
                // check mark on that item.
                script->ActualSender = item;
                FMenuActions.insert(item);
                if (entry->Visible) FShortcutCarriers.push_back({item, script, Kind});
                // Queued, so a command that rebuilds the menus never frees the
                // item while it is still being triggered.
                connect(
                    item, &QAction::triggered, this, [script] { script->Execute(); }, Qt::QueuedConnection);
            }
        } else {
            if (TargetBar)
                TargetBar->addSeparator();
            else
                TargetMenu->addSeparator();
        }
    }
}

namespace {

// Works through all submenus and overwrites the visibility that BuildMenu took from the entries.
void SetActionsVisible(const QList<QAction*>& Actions, bool Visible) {
    for (QAction* action : Actions) {
        action->setVisible(Visible);
        if (QMenu* sub = action->menu()) SetActionsVisible(sub->actions(), Visible);
    }
}

bool AnyVisible(const QList<QAction*>& Actions) {
    for (const QAction* action : Actions)
        if (action->isVisible() && !action->isSeparator()) return true;
    return false;
}

} // namespace

void TfrmMain::UpdateMenuBar() {
    const bool skin = Project && Project->WindowMode == 19;
    menuBar()->setVisible(!skin && AnyVisible(menuBar()->actions()));
}

void TfrmMain::SetMenuVisible(bool Visible) {
    SetActionsVisible(menuBar()->actions(), Visible);
    // an empty bar would still take its height
    menuBar()->setVisible(AnyVisible(menuBar()->actions()));
}

void TfrmMain::BuildPopupMenu(const TMenuList& Entries) {
    // The carriers hold raw pointers to items that clear() deletes, so the popup's go first. Those
    // of kind 0 stay, because the main menu is still standing.
    std::erase_if(FShortcutCarriers, [](const TShortcutCarrier& c) { return c.Kind == 1; });
    for (QAction* action : PopupMenu->actions())
        FMenuActions.erase(action);
    PopupMenu->clear();
    BuildMenu(1, PopupMenu, nullptr, Entries);
    // Decided by the project's entries alone, before SetUpMenus appends the About item.
    GraphicEngine().SetPopupMenu(PopupMenu->actions().isEmpty() ? nullptr : FPopupMenuHook.get());
}

void TfrmMain::SetUpMenus(TJigsawProject2& P) {
    const uint16_t mode = P.WindowMode;
    if (mode == 15 || mode == 20 || mode == 21) {
        // Done before the project's menus are built, so that entries marked invisible are not
        // turned on by it.
        SetMenuVisible(true);
        StatusBar1->show();
    } else if (mode == 19) {
        setWindowFlag(Qt::FramelessWindowHint, true);
        StatusBar1->hide();
    }
    // A project without entries keeps the main menu that is already there.
    if (!P.Menus.empty()) {
        for (QAction* action : menuBar()->actions()) {
            FMenuActions.erase(action);
            if (QMenu* sub = action->menu()) {
                // findChildren searches nested submenus too, so their items are forgotten before
                // the submenu is deleted.
                for (QAction* child : sub->findChildren<QAction*>())
                    FMenuActions.erase(child);
                sub->deleteLater();
            }
        }
        menuBar()->clear();
        std::erase_if(FShortcutCarriers, [](const TShortcutCarrier& c) { return c.Kind == 0; });
        // The item it pointed to is gone with the old menu; ClockTick skips the menu text while
        // this is null.
        ClockMenuItem = nullptr;
        BuildMenu(0, nullptr, menuBar(), P.Menus);
    }
    // Has to follow the build, since new items come with a visibility of their own.
    if (mode == 19) SetMenuVisible(false);
    UpdateMenuBar();

    AssignShortcuts();

    PopupMenu->addSeparator();
    QAction* about = PopupMenu->addAction("About Velmora Jigsaw");
    connect(
        about, &QAction::triggered, this,
        [this] {
            // The call is queued, so the game may be gone by the time it runs.
            if (!GameApp) return;
            GameApp->PauseGame();
            AboutFromPopup = true;
            tbxAboutClick();
            AboutFromPopup = false;
            GameApp->ResumeGame();
        },
        Qt::QueuedConnection);
}

void TfrmMain::AssignShortcuts() {
    // Destroys the old key actions first; two live actions with one key would be ambiguous to Qt,
    // and neither would trigger.
    FKeyActions.clear();
    auto addKey = [this](const QKeySequence& Key, std::function<void()> Run) {
        auto action = std::make_unique<QAction>(this);
        action->setShortcut(Key);
        // queued, like the menu items: a command may rebuild the menus
        if (Run)
            connect(action.get(), &QAction::triggered, action.get(), std::move(Run), Qt::QueuedConnection);
        addAction(action.get());
        FKeyActions.push_back(std::move(action));
        return FKeyActions.back().get();
    };
    // The window's own actions take the keys, so that they work while the
    // menu bar is hidden too; the menu items only show them. Main menu first;
    // a key goes to the first item that runs its command.
    std::set<QKeySequence> taken;
    for (uint8_t kind : {uint8_t(0), uint8_t(1)})
        for (const TShortcutCarrier& carrier : FShortcutCarriers) {
            if (carrier.Kind != kind || !carrier.Item || !carrier.Script) continue;
            const QKeySequence key = StandardShortcut(carrier.Script->ID);
            // An empty key means the command has no standard shortcut. A failed insert means an
            // earlier item has the key: of two main menu items for one command only the first
            // shows it.
            if (key.isEmpty() || !taken.insert(key).second) continue;
            carrier.Item->setShortcut(key);
            // The narrow context keeps the item from competing with the window's action for the
            // same key.
            carrier.Item->setShortcutContext(Qt::WidgetShortcut);
            TScriptItem* script = carrier.Script;
            addKey(key, [script] { script->Execute(); });
        }
    // A full-screen window has no frame to leave it by.
    if (Project && (Project->WindowMode == 49 || Project->WindowMode == 50)) {
        // Made without a handler, because the handler needs the action itself to enable or disable
        // it.
        QAction* escape = addKey(QKeySequence(Qt::Key_Escape), nullptr);
        escape->setEnabled(FLayout->FullScreen());
        auto set = [this, escape](bool On) {
            FLayout->SetFullScreen(On);
            // out of full screen, Escape is the board's again
            escape->setEnabled(FLayout->FullScreen());
        };
        connect(
            escape, &QAction::triggered, escape, [set] { set(false); }, Qt::QueuedConnection);
        addKey(QKeySequence(Qt::Key_F11), [this, set] { set(!FLayout->FullScreen()); });
    }
}
