// The two menus built from the project's menu entries, and the keys of
// their commands.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <set>

#include "gui/uQXGraphicEngine.h"
#include "shell/CommandCaptions.h"
#include "shell/frmMain.h"

#include "shell/MainLayout.h"

// Sender is only an address until it is found in FMenuActions, so null, or a pointer that set does
// not hold, is ignored before the cast.
void TfrmMain::CheckSender(void* Sender, bool Checked) {
    if (!Sender || FMenuActions.count(Sender) == 0) return;
    auto* action = static_cast<QAction*>(Sender);
    // Only a checkable action shows a mark, so this has to be set before the state.
    action->setCheckable(true);
    action->setChecked(Checked);
}

// ---------------------------------------------------------------- menus

void TfrmMain::BuildMenu(uint8_t Kind, QMenu* TargetMenu, QMenuBar* TargetBar, const TMenuList& Entries) {
    // Exactly one target is used: the bar when given, otherwise TargetMenu, which must then not be
    // null. The recursion passes no bar, so topLevel holds for the first level only.
    const bool topLevel = TargetBar != nullptr;
    for (const auto& entry : Entries) {
        if (!entry || entry->Kind != Kind) continue;
        const QString caption = QString::fromStdString(entry->Caption.empty() ? entry->Name : entry->Caption);
        // An ID of -1 counts as no script. The pointer stays owned by the entry, so Entries must
        // outlive the connections made below.
        TScriptItem* script = entry->Script && entry->Script->ID != -1 ? entry->Script.get() : nullptr;
        if (!entry->Children.empty()) {
            QMenu* sub = TargetBar ? TargetBar->addMenu(caption) : TargetMenu->addMenu(caption);
            QAction* item = sub->menuAction();
            // A menu directly on the bar is shown whatever its entry says; a nested one follows
            // its Visible flag.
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
                script->ActualSender = item;
                FMenuActions.insert(item);
                // Only the item's own flag counts here: an entry built hidden gets no key.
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

// Overwrites the flag of each action down the submenus, so passing true also reveals items that
// were built hidden.
void SetActionsVisible(const QList<QAction*>& Actions, bool Visible) {
    for (QAction* action : Actions) {
        action->setVisible(Visible);
        if (QMenu* sub = action->menu()) SetActionsVisible(sub->actions(), Visible);
    }
}

// Looks at the given level only; separators do not count, and an empty list gives false.
bool AnyVisible(const QList<QAction*>& Actions) {
    for (const QAction* action : Actions)
        if (action->isVisible() && !action->isSeparator()) return true;
    return false;
}

} // namespace

void TfrmMain::UpdateMenuBar() {
    const TJigsawProject2* project = FGame->Project.get();
    const bool skin = project && project->WindowMode == 19;
    menuBar()->setVisible(!skin && AnyVisible(menuBar()->actions()));
}

void TfrmMain::SetMenuVisible(bool Visible) {
    SetActionsVisible(menuBar()->actions(), Visible);
    // an empty bar would still take its height
    menuBar()->setVisible(AnyVisible(menuBar()->actions()));
}

// The old items leave both lists before clear() can delete them, so neither keeps their addresses.
// Keys are not assigned here; the new items get theirs at the next AssignShortcuts.
void TfrmMain::BuildPopupMenu(const TMenuList& Entries) {
    std::erase_if(FShortcutCarriers, [](const TShortcutCarrier& c) { return c.Kind == 1; });
    for (QAction* action : PopupMenu->actions())
        FMenuActions.erase(action);
    PopupMenu->clear();
    BuildMenu(1, PopupMenu, nullptr, Entries);
    GraphicEngine().SetPopupMenu(PopupMenu->actions().isEmpty() ? nullptr : FPopupMenuHook.get());
}

// Runs after BuildPopupMenu, which empties the popup; otherwise a second About item would be added
// below.
void TfrmMain::SetUpMenus(TJigsawProject2& P) {
    const uint16_t mode = P.WindowMode;
    if (mode == 15 || mode == 20 || mode == 21) {
        SetMenuVisible(true);
        StatusBar1->show();
    } else if (mode == 19) {
        setWindowFlag(Qt::FramelessWindowHint, true);
        StatusBar1->hide();
    }
    // A project without menus keeps the bar as it stands, with its items and key carriers.
    if (!P.Menus.empty()) {
        for (QAction* action : menuBar()->actions()) {
            FMenuActions.erase(action);
            if (QMenu* sub = action->menu()) {
                // findChildren searches recursively, so items of nested submenus are forgotten
                // too.
                for (QAction* child : sub->findChildren<QAction*>())
                    FMenuActions.erase(child);
                // Clearing the bar does not delete its submenus; deleteLater waits for the event
                // loop, in case one is still in use.
                sub->deleteLater();
            }
        }
        menuBar()->clear();
        std::erase_if(FShortcutCarriers, [](const TShortcutCarrier& c) { return c.Kind == 0; });
        ClockMenuItem = nullptr;
        BuildMenu(0, nullptr, menuBar(), P.Menus);
    }
    // The rebuild gave the items their own flags again, so they are hidden after it.
    if (mode == 19) SetMenuVisible(false);
    UpdateMenuBar();

    AssignShortcuts();

    PopupMenu->addSeparator();
    QAction* about = PopupMenu->addAction("About Velmora Jigsaw");
    connect(
        about, &QAction::triggered, this, [this] { FGame->ShowAboutFromPopup(); }, Qt::QueuedConnection);
}

void TfrmMain::AssignShortcuts() {
    // Deleting the old actions first frees their keys; two live actions with one key would be
    // ambiguous and neither would trigger.
    FKeyActions.clear();
    // The action is also the connection's context, so a queued call is dropped if the action is
    // deleted first. FKeyActions owns the result, valid until the next clear.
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
            const TScriptParameter& parameter = carrier.Script->Parameter();
            // The first parameter, if an integer, tells apart items sharing a command ID;
            // otherwise 0 is used.
            const int32_t number = parameter.Count() >= 1 && parameter.Items(0).Kind == spkInteger
                                       ? parameter.Items(0).AsInteger()
                                       : 0;
            QList<QKeySequence> keys = StandardShortcuts(carrier.Script->ID, number);
            // insert() reports false for a key already claimed. If a main menu item holds Ctrl+S,
            // a popup item with the same key loses it, and is skipped if no other key remains.
            keys.removeIf([&taken](const QKeySequence& key) { return !taken.insert(key).second; });
            if (keys.isEmpty()) continue;
            carrier.Item->setShortcuts(keys);
            // Keeps the item's displayed key from competing with the window action that really
            // takes it.
            carrier.Item->setShortcutContext(Qt::WidgetShortcut);
            TScriptItem* script = carrier.Script;
            for (const QKeySequence& key : keys)
                addKey(key, [script] { script->Execute(); });
        }
    // A full-screen window has no frame to leave it by.
    const TJigsawProject2* project = FGame->Project.get();
    if (project && (project->WindowMode == 49 || project->WindowMode == 50)) {
        // Made without a handler because set, which the handler calls, needs this pointer first.
        QAction* escape = addKey(QKeySequence(Qt::Key_Escape), nullptr);
        escape->setEnabled(FLayout->FullScreen());
        // Escape follows what the layout reports after the call, not the requested value.
        auto set = [this, escape](bool On) {
            FLayout->SetFullScreen(On);
            // out of full screen, Escape is the board's again
            escape->setEnabled(FLayout->FullScreen());
        };
        connect(
            escape, &QAction::triggered, escape, [set] { set(false); }, Qt::QueuedConnection);
        // Toggles: from windowed, F11 passes true and Escape is enabled once FullScreen() holds;
        // pressed again, it passes false and Escape is released.
        addKey(QKeySequence(Qt::Key_F11), [this, set] { set(!FLayout->FullScreen()); });
    }
}
